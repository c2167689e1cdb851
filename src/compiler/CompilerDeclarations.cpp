/*
 * Lays out declarations in the runtime variable table. evaluateBounds fixes array bounds, word
 * sizes and struct field offsets. getDefaultInitialiser and compileInitialisers flatten a
 * declaration's initial value into a list of cells. compileDeclaration then walks the Symbol tree,
 * takes one cell per scalar and appends clocks, channels, constants, and state and meta variables,
 * registering each variable with scalarInfo under its array index scope. For a Symbol they must
 * run in that order, since later steps read the bounds and the cell cursor that earlier steps set.
 */
#include "compiler/Compiler.h"

#include "base/Exceptions.h"
#include "model/Declarations.h"
#include "model/Instance.h"
#include "runtime/ChannelTable.h"

#include <cstdint>
#include <limits>
#include <new>
#include <string>

// Declarations: array bounds and sizes, initial values, and the allocation
// of every declared name's run of variable-table entries.

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    /** The name of element index of an array; never cut, so elements never share a name. */
    std::string elementName(const std::string& array, int64_t index)
    {
        // For array "buf" and index -2 this gives "buf[-2]". The reserve covers the brackets and
        // the digits of any int32 index.
        std::string name;
        name.reserve(array.size() + 13);
        name += array;
        name += '[';
        name += std::to_string(index);
        name += ']';
        return name;
    }

    bool hasRange(const type_t& type)
    {
        // A type has a range only when both bound expressions are present; callers check bounds
        // only in that case.
        const std::pair<expression_t, expression_t> range = type.getRange();
        return !range.first.empty() && !range.second.empty();
    }
}

void Compiler::evaluateBounds(Symbol* symbol)
{
    const type_t& type = symbol->type;
    // A reference occupies one word, the address it holds, whatever its target's size; its
    // target's layout is still evaluated.
    if (symbol->isReference) {
        if (symbol->firstChild) {
            evaluateBounds(symbol->firstChild.get());
        }
        symbol->size = 1;
    } else if (type.is(STRUCT)) {
        // Fields are laid out one after another. For struct { int a; int b[3]; }, a gets offset 0,
        // b gets offset 1 and the struct size is 4. The running total is checked after each field,
        // so an oversized struct fails before the cast to 32 bits.
        int64_t size = 0;
        for (Symbol* field = symbol->firstChild.get(); field != nullptr; field = field->nextSibling.get()) {
            evaluateBounds(field);
            field->offset = static_cast<int32_t>(size);
            size += field->size;
            if (size > variableLimit) {
                throw std::bad_alloc();
            }
        }
        symbol->size = static_cast<int32_t>(size);
    } else if (type.is(ARRAY)) {
        Symbol* element = symbol->firstChild.get();
        evaluateBounds(element);
        const std::pair<int32_t, int32_t> bounds = evaluateRange(type.getArraySize());
        symbol->arrayLower = bounds.first;
        symbol->arrayUpper = bounds.second;
        // Reversed bounds give an empty array with count 0. With element size 4 and the default
        // limit 1048576, more than 262144 elements are refused; dividing the limit avoids
        // overflowing count * size.
        const int64_t count = std::max<int64_t>(0, int64_t(bounds.second) - int64_t(bounds.first) + 1);
        // Sizes are counted in 64 bits; a layout beyond the table's limit is refused before anything is made.
        if (element->size > 0 && count > variableLimit / element->size) {
            throw std::bad_alloc();
        }
        symbol->size = static_cast<int32_t>(count * element->size);
        symbol->offset = 0;
    } else if (type.is(PROCESS_SET)) {
        auto* instance = static_cast<instance_t*>(symbol->data);
        Symbol* level = symbol;
        // Each unbound parameter of the instance gives the bounds of one nesting level: the set
        // itself for the first parameter, then its first child, and so on down the chain.
        for (int32_t i = 0; instance != nullptr && level != nullptr && i < instance->unboundCount; ++i) {
            const std::pair<int32_t, int32_t> bounds =
                evaluateRange(instance->parameters[static_cast<uint32_t>(i)].getType());
            level->arrayLower = bounds.first;
            level->arrayUpper = bounds.second;
            level = level->firstChild.get();
        }
    } else if (!symbol->firstChild) {
        symbol->size = 1;
    }
}

expression_t Compiler::getDefaultInitialiser(Symbol* symbol)
{
    const type_t& type = symbol->type;
    // A ranged integer defaults to 0 when 0 lies in its range and otherwise to the lower bound:
    // int[3,7] gives 3, and int[-5,-1] gives -5.
    if (type.is(INT) || type.is(SCALAR)) {
        int32_t value = 0;
        if (hasRange(type)) {
            const std::pair<int32_t, int32_t> bounds = evaluateRange(type);
            value = bounds.first <= 0 && 0 <= bounds.second ? 0 : bounds.first;
        }
        return expression_t::createConstant(value);
    }
    if (type.is(STRUCT)) {
        std::vector<expression_t> fields;
        for (Symbol* field = symbol->firstChild.get(); field != nullptr; field = field->nextSibling.get()) {
            fields.push_back(getDefaultInitialiser(field));
        }
        return expression_t::createNary(LIST, fields, position_t(), type_t());
    }
    // Reads arrayLower and arrayUpper, so evaluateBounds must have run first. The list repeats the
    // element default count times and is checked against the limit before it is built.
    if (type.is(ARRAY)) {
        const int64_t count = std::max<int64_t>(0, int64_t(symbol->arrayUpper) - int64_t(symbol->arrayLower) + 1);
        if (count > variableLimit) {
            throw std::bad_alloc();
        }
        const expression_t element = getDefaultInitialiser(symbol->firstChild.get());
        return expression_t::createNary(LIST, std::vector<expression_t>(static_cast<size_t>(count), element),
                                        position_t(), type_t());
    }
    // Everything else, bool included, defaults to 0.
    return expression_t::createConstant(0);
}

void Compiler::compileInitialisers(Symbol* symbol)
{
    initialisers.clear();
    // An explicit initial value takes precedence over the default. For a reference, evaluateInto
    // is asked for an address.
    const expression_t init = symbol->value.empty() ? getDefaultInitialiser(symbol) : symbol->value;
    std::vector<int32_t> values;
    const bool isAddress = evaluateInto(init, values, symbol->isReference);
    const position_t& position = init.getPosition();
    initialisers.reserve(values.size());
    for (int32_t value : values) {
        initialisers.push_back(Initialiser{value, position});
    }
    // When a reference is bound to a value, its cells become new constants at the end of the
    // table. The single remaining cell is the index of the first of them, which compileDeclaration
    // stores as the reference.
    if (symbol->isReference && !isAddress) {
        // A value bound to a reference: the reference denotes fresh constants holding it.
        const int32_t first = static_cast<int32_t>(system->variables.size());
        checkVariableCount(static_cast<int64_t>(initialisers.size()));
        for (const Initialiser& cell : initialisers) {
            system->addConstant(cell.value);
        }
        initialisers.assign(1, Initialiser{first, position});
    }
    // The cursor restarts so that compileDeclaration consumes the cells from the first.
    initialiserCursor = 0;
}

bool Compiler::compileDeclaration(Process* process, const std::string& prefix, Symbol* symbol)
{
    const std::string name = prefix + symbol->name;
    // The offset is the table index of the symbol's first entry; the size is fixed at the end from
    // how many entries were appended.
    symbol->setOffset(static_cast<int32_t>(system->variables.size()));
    const type_t& type = symbol->type;

    // Cells are taken strictly in order, so this walk must visit fields and elements in the order
    // evaluateInto flattened them. Running short is an internal error.
    auto takeCell = [this]() -> const Initialiser& {
        if (initialiserCursor >= initialisers.size()) {
            throw Bug("Initialiser has too few values");
        }
        return initialisers[initialiserCursor++];
    };

    bool result = false;
    if (symbol->isReference) {
        checkVariableCount(1);
        system->addConstant(takeCell().value);
    } else if (type.is(CLOCK)) {
        checkVariableCount(1);
        ClockVariable* clock = system->addClock(name);
        if (process != nullptr) {
            process->clocks.push_back(clock);
        }
        scalarInfo.addClock(static_cast<int32_t>(system->clocks.size()) - 1);
        // Every clock makes the result true except one whose full name is "t(0)".
        result = name != "t(0)";
    } else if (type.is(CHANNEL)) {
        checkVariableCount(1);
        // A channel is a constant entry holding the number addChannel returns for it.
        system->addConstant(addChannel(type.is(URGENT), type.is(BROADCAST), name));
    } else if (type.is(INT) || type.is(SCALAR) || type.is(BOOL)) {
        checkVariableCount(1);
        const Initialiser& cell = takeCell();
        int32_t value = cell.value;
        int32_t lower = std::numeric_limits<int32_t>::min();
        int32_t upper = std::numeric_limits<int32_t>::max();
        // A bool stores 0 or 1 with bounds [0,1], so an initial 5 becomes 1. A ranged integer
        // needs lower <= upper and an initial value inside that range. An integer without a range
        // keeps the full int32 bounds.
        if (type.is(BOOL)) {
            value = value != 0 ? 1 : 0;
            lower = 0;
            upper = 1;
        } else if (hasRange(type)) {
            const std::pair<int32_t, int32_t> bounds = evaluateRange(type);
            lower = bounds.first;
            upper = bounds.second;
            if (upper < lower) {
                const position_t& position = type.getPosition();
                throw CompileError("$Upper_bound_must_be_larger_than_lower_bound", position.start, position.end);
            }
            if (value < lower || value > upper) {
                throw CompileError("$Initial_value_out_of_range", cell.position.start, cell.position.end);
            }
        }
        // Constants become constant entries and do not set the result; meta and ordinary variables
        // do, and each is registered with scalarInfo.
        if (type.is(CONSTANT)) {
            system->addConstant(value);
        } else if (type.is(META)) {
            scalarInfo.addMetaVariable(type, system->addMetaVariable(name, lower, upper, value));
            result = true;
        } else {
            scalarInfo.addVariable(type, system->addStateVariable(name, lower, upper, value));
            result = true;
        }
    } else if (type.is(STRUCT)) {
        for (Symbol* field = symbol->firstChild.get(); field != nullptr; field = field->nextSibling.get()) {
            if (compileDeclaration(process, name + ".", field)) {
                result = true;
            }
        }
    } else if (type.is(ARRAY)) {
        const int64_t lower = symbol->arrayLower;
        const int64_t upper = symbol->arrayUpper;
        // The whole array's size is checked once before any element is added.
        checkVariableCount(symbol->size);
        const type_t elementType = type.getElementType();
        // A non-constant bool array is added in one call from its list of initial bits, taken from
        // lower to upper. Each element is then registered with scalarInfo with its index pushed
        // inside the array's scope.
        if (elementType.is(BOOL) && !type.isConstant()) {
            std::vector<bool> bits;
            bits.reserve(static_cast<size_t>(std::max<int64_t>(0, upper - lower + 1)));
            for (int64_t j = lower; j <= upper; ++j) {
                bits.push_back(takeCell().value != 0);
            }
            const bool meta = elementType.is(META);
            const std::vector<Variable*> elements = meta
                ? system->addMetaBitVariables(name, static_cast<int32_t>(lower), bits)
                : system->addStateBitVariables(name, static_cast<int32_t>(lower), bits);
            scalarInfo.pushScope(type.getArraySize());
            for (int64_t j = lower; j <= upper; ++j) {
                scalarInfo.pushIndex(static_cast<int32_t>(j));
                Variable* element = elements[static_cast<size_t>(j - lower)];
                if (meta) {
                    scalarInfo.addMetaVariable(elementType, element);
                } else {
                    scalarInfo.addVariable(elementType, element);
                }
                scalarInfo.popIndex();
            }
            scalarInfo.popScope();
            result = true;
        } else {
            scalarInfo.pushScope(type.getArraySize());
            // Other arrays recurse once per index from lower to upper, naming each element as in
            // a[2], with the index pushed on scalarInfo for the element's registration.
            for (int64_t i = lower; i <= upper; ++i) {
                scalarInfo.pushIndex(static_cast<int32_t>(i));
                if (compileDeclaration(process, elementName(name, i), symbol->firstChild.get())) {
                    result = true;
                }
                scalarInfo.popIndex();
            }
            scalarInfo.popScope();
        }
    } else if (type.is(LOCATION)) {
        compileLocation(symbol);
    } else if (type.is(FUNCTION)) {
        compileFunction(symbol);
    } else if (type.is(COST)) {
        system->addCost();
    }
    // The size counts every entry appended for this symbol, nested fields and elements included;
    // for example, a struct of one clock and an int array [0,2] covers 4 entries.
    symbol->size = static_cast<int32_t>(system->variables.size()) - symbol->getOffset();
    // Declarations inside a process always report false, so the result only says whether a global
    // allocated state.
    return process == nullptr ? result : false;
}
