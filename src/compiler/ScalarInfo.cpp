/*
 * Collects which processes, clocks, variables and meta variables belong to each element of each
 * scalar set, while the compiler lays out the model. pushScope opens a level that points at a
 * scalar set, or at nothing for other types, and pushIndex selects the element within it. Every
 * add call records the item in the current element of every open level. popScope then appends what
 * its level gathered onto the set's own elements. Set records live in a list, so the pointers kept
 * in levels stay valid as more sets are created.
 */
#include "compiler/ScalarInfo.h"

#include "compiler/Compiler.h"

#include <new>

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    // As many elements as a location table may have processes.
    constexpr int64_t maxScalarsetSize = 16777216;
}

void ScalarInfo::pushScope(const type_t& type)
{
    // A non-scalar dimension still opens a level, so level numbers keep matching index positions;
    // popScope files nothing for it.
    levels.push_back(type.is(SCALAR) ? getScalarset(type) : nullptr);
    elementMaps.emplace_back();
}

void ScalarInfo::popScope()
{
    scalarset_t* set = levels.back();
    if (set != nullptr) {
        for (auto& entry : elementMaps.back()) {
            if (entry.first >= set->elements.size()) {
                continue; // an index outside the set records nothing
            }
            element_t& target = set->elements[entry.first];
            element_t& recorded = entry.second;
            target.locations.insert(target.locations.end(), recorded.locations.begin(), recorded.locations.end());
            target.clocks.insert(target.clocks.end(), recorded.clocks.begin(), recorded.clocks.end());
            target.variables.insert(target.variables.end(), recorded.variables.begin(), recorded.variables.end());
            target.metaVariables.insert(target.metaVariables.end(), recorded.metaVariables.begin(),
                                        recorded.metaVariables.end());
        }
    }
    levels.pop_back();
    elementMaps.pop_back();
}

ScalarInfo::element_t& ScalarInfo::currentElement(size_t level)
{
    // A level with no index pushed yet records into element 0; operator[] creates the map entry on
    // first use.
    const uint32_t index = level < indices.size() ? indices[level] : 0;
    element_t& element = elementMaps[level][index];
    element.index = index;
    return element;
}

void ScalarInfo::addClock(int32_t clock)
{
    for (size_t l = 0; l < levels.size(); ++l) {
        currentElement(l).clocks.push_back(clock);
    }
}

void ScalarInfo::addLocation(int32_t process)
{
    for (size_t l = 0; l < levels.size(); ++l) {
        currentElement(l).locations.push_back(process);
    }
}

void ScalarInfo::addVariable(const type_t& type, Variable* variable)
{
    if (type.is(SCALAR)) {
        getScalarset(type)->data.push_back(variable);
    }
    for (size_t l = 0; l < levels.size(); ++l) {
        currentElement(l).variables.push_back(variable);
    }
}

void ScalarInfo::addMetaVariable(const type_t& type, Variable* variable)
{
    if (type.is(SCALAR)) {
        getScalarset(type)->metadata.push_back(variable);
    }
    for (size_t l = 0; l < levels.size(); ++l) {
        currentElement(l).metaVariables.push_back(variable);
    }
}

ScalarInfo::scalarset_t* ScalarInfo::getScalarset(const type_t& type)
{
    for (scalarset_t& set : scalarsets) {
        if (sameScalarsetType(set.type, type)) {
            return &set;
        }
    }
    // The size is upper - lower + 1 from the evaluated bounds: a range 0..4 gives 5, an inverted
    // range gives 0, and a type without bounds gives 0.
    const std::pair<expression_t, expression_t> range = type.getRange();
    int64_t size = 0;
    if (!range.first.empty() && !range.second.empty()) {
        const int64_t lower = compiler->evaluate(range.first);
        const int64_t upper = compiler->evaluate(range.second);
        size = upper < lower ? 0 : upper - lower + 1;
    }
    // A set over the limit is refused like a failed allocation, before any element vector is
    // sized.
    if (size > maxScalarsetSize) {
        throw std::bad_alloc();
    }
    scalarsets.emplace_back();
    scalarset_t& set = scalarsets.back();
    set.type = type;
    set.size = static_cast<uint32_t>(size);
    set.elements.resize(static_cast<size_t>(size));
    for (uint32_t i = 0; i < set.size; ++i) {
        set.elements[i].index = i;
    }
    return &set;
}

bool ScalarInfo::sameScalarsetType(const type_t& a, const type_t& b)
{
    const kind_t ka = a.getKind();
    const kind_t kb = b.getKind();
    // Reference, const and meta wrappers on either side are peeled off first, so the ref and const
    // forms of one set compare equal.
    if ((ka == REF || ka == CONSTANT || ka == META) && a.size() > 0) {
        return sameScalarsetType(a[0], b);
    }
    if ((kb == REF || kb == CONSTANT || kb == META) && b.size() > 0) {
        return sameScalarsetType(a, b[0]);
    }
    if (ka != LABEL || kb != LABEL || a.size() == 0 || b.size() == 0 || a.getLabel(0) != b.getLabel(0)) {
        return false;
    }
    // The whole chain of names must agree: a scalar set declared in a
    // template carries the template's name outside its own, and one type
    // name may stand for another set in another scope.
    const auto named = [](type_t t) {
        while ((t.getKind() == REF || t.getKind() == CONSTANT || t.getKind() == META) && t.size() > 0) {
            t = t[0];
        }
        return t.getKind() == LABEL;
    };
    // When neither inner type is itself a name, both chains have ended together; otherwise the
    // comparison continues one name further in.
    if (!named(a[0]) && !named(b[0])) {
        return true;
    }
    return sameScalarsetType(a[0], b[0]);
}
