/*
 * Checks parsed queries and records them as entries. The parser calls property for each complete
 * query. The formula is type-checked, tested against what the checkers support on this model, and
 * appended with its line and property type; refusals are thrown as TypeException. parse and
 * parseFile empty the list, lift the shared scanner position above the model's line table and then
 * run the parser. Declarations inside query text are refused.
 */
#include "runtime/PropertyBuilder.h"

#include "model/TypeException.h"
#include "parser/NotSupportedException.h"
#include "parser/ParseEntries.h"
#include "parser/ScannerState.h"
#include "runtime/ChannelTable.h"

#include <boost/format.hpp>

#include <limits>

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    /** The PropertyType of a formula's top kind; -1 for none. */
    int32_t propertyTypeOf(kind_t kind)
    {
        // Any kind not listed maps to -1, which property refuses only after recording the entry.
        switch (kind) {
        case AG: return PT_AG;
        case EF: return PT_EF;
        case EG: return PT_EG;
        case AF: return PT_AF;
        case LEADSTO: return PT_LEADSTO;
        case AG_MULT: return PT_AG_ROBUST;
        case EF_MULT: return PT_EF_ROBUST;
        case PROBA_MIN_BOX: return PT_PROB_TEST_BOX;
        case PROBA_MIN_DIAMOND: return PT_PROB_TEST_DIAMOND;
        case PROBA_BOX: return PT_PROB_ESTIMATE_BOX;
        case PROBA_DIAMOND: return PT_PROB_ESTIMATE_DIAMOND;
        case PROBA_CMP: return PT_PROB_COMPARE;
        case PROBA_EXP: return PT_EXPECTATION;
        case SIMULATE: return PT_SIMULATE;
        case SIMULATE_WITH_PREDICATE: return PT_SIMULATE_FILTER;
        case SUP: return PT_SUP;
        case INF: return PT_INF;
        case SCENARIO: case SCENARIO_BOUNDS: return PT_SCENARIO;
        case MITL_FORMULA: return PT_MITL;
        default: return -1;
        }
    }

    bool isStatistical(int32_t type)
    {
        // Every code from PT_PROB_TEST_BOX to PT_SIMULATE_FILTER counts as statistical, so those
        // types must stay contiguous in PropertyType.
        return type >= PT_PROB_TEST_BOX && type <= PT_SIMULATE_FILTER;
    }

    /** The CSP value of the synchronisation usage the type checker records. */
    constexpr int32_t CSP_SYNCHRONISATION = 2;
}

bool containsDeadlock(const expression_t& expr)
{
    // An empty expression has no kind to test and no children.
    if (expr.empty()) {
        return false;
    }
    if (expr.getKind() == DEADLOCK) {
        return true;
    }
    // Searches depth-first over all sub-expressions and stops at the first deadlock.
    for (uint32_t i = 0; i < expr.getSize(); ++i) {
        if (containsDeadlock(expr[i])) {
            return true;
        }
    }
    return false;
}

PropertyBuilder::PropertyBuilder(TimedAutomataSystem* system) : StatementBuilder(system), checker(system, false)
{}

PropertyBuilder::~PropertyBuilder() = default;

void PropertyBuilder::typeCheck(const expression_t& formula)
{
    checker.checkProperty(formula);
}

void PropertyBuilder::property()
{
    const expression_t formula = popExpression();
    checker.checkProperty(formula);
    // A failed type check leaves its errors in the model and adds no entry.
    if (system->hasErrors()) {
        return;
    }
    const kind_t kind = formula.getKind();
    if (system->hasPriorities() || system->guardedBroadcastReceivers) {
        if (kind == EF_MULT || kind == AG_MULT || kind == SCENARIO || kind == SCENARIO_BOUNDS) {
            throw TypeException("$Cannot_handle_this_formula_for_models_with_priorities_or_guarded_broadcast_receivers");
        }
        if (containsDeadlock(formula)) {
            throw TypeException("$Cannot_handle_deadlock_predicate_for_models_with_priorities_or_guarded_broadcast_receivers");
        }
    }
    // On any model, deadlock is accepted only in a query whose top kind is EF or AG.
    if (kind != EF && kind != AG && containsDeadlock(formula)) {
        throw TypeException("$Cannot_handle_this_deadlock_predicate");
    }

    // Queries read without a line table (no text was parsed) sit on no line.
    const int32_t line =
        system->getPositions().size() == 0
            ? 0
            : static_cast<int32_t>(system->findPosition(static_cast<uint32_t>(position.start)).line);
    const int32_t type = propertyTypeOf(kind);
    // The entry is appended before the checks below, so a query they refuse stays in the list;
    // with an unknown kind it stays with type -1.
    properties.push_back(entry_t{line, static_cast<int32_t>(properties.size()), type, formula});
    if (type < 0) {
        throw TypeException("$Invalid_property_type");
    }
    if (isStatistical(type)) {
        if (system->hasPriorities()) {
            throw TypeException("Priorities are not supported");
        }
        // Channels are numbered 1 to getChannelCount(), and any non-broadcast channel refuses a
        // statistical query.
        for (size_t c = 1; c <= getChannelCount(); ++c) {
            if (!getChannel(static_cast<int32_t>(c)).broadcast) {
                throw TypeException("All channels must be broadcast");
            }
        }
    }
    if (system->syncUsage == CSP_SYNCHRONISATION && system->hasPriorities()) {
        throw TypeException("CSP synchronization is not implemented with priorities.");
    }
}

void PropertyBuilder::scenario(const char* name)
{
    // Refused as every other query fault: recorded at the query's range.
    symbol_t symbol;
    // An unknown name and a name that is not an LSC instance are both refused, with the name in
    // the message.
    if (!resolve(name, symbol)) {
        throw TypeException(boost::format("$No_such_scenario: %1%") % name);
    }
    if (symbol.getType().getKind() != LSC_INSTANCE) {
        throw TypeException(boost::format("$Not_a_LSC_template: %1%") % symbol.getName());
    }
}

namespace
{
    // The scanner's position is shared by every text the process reads: a
    // document read after this model (a refused one too) may have left it
    // below the model's own line table, which may only grow.
    void continuePositions(const TimedAutomataSystem& model)
    {
        const Positions& table = model.getPositions();
        if (table.size() == 0) {
            return;
        }
        // Example: a table ending at 120 lifts the scanner to 121; an end at or above INT32_MAX is
        // clamped to INT32_MAX, so the cast stays in range.
        constexpr uint32_t limit = std::numeric_limits<int32_t>::max();
        const uint32_t last = table.back().position;
        const int32_t above = static_cast<int32_t>(last < limit ? last + 1 : limit);
        // Only ever raises the position; a scanner already beyond the table is left where it is.
        if (characterPosition() < above) {
            setCharacterPosition(above);
        }
    }
}

int32_t PropertyBuilder::parse(const char* text)
{
    // Each call yields only the queries of this text, and the position is continued first so the
    // query text lands after the model's line table.
    properties.clear();
    continuePositions(*system);
    return parseProperty(text, this);
}

int32_t PropertyBuilder::parseFile(FILE* stream)
{
    properties.clear();
    continuePositions(*system);
    return parseProperty(stream, this);
}

bool PropertyBuilder::allowProcessReferences()
{
    return true;
}

variable_t* PropertyBuilder::addVariable(type_t, const char*, expression_t)
{
    // Query text may not declare variables or functions; both kinds of declaration are refused at
    // once.
    throw NotSupportedException("addVariable is not supported");
}

bool PropertyBuilder::addFunction(type_t, const char*)
{
    throw NotSupportedException("addFunction is not supported");
}
