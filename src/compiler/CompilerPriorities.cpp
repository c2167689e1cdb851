/*
 * Channel priorities become an n by n table of flags, where n is the channel count plus one and
 * entry 0 is the default entry. Each declaration is split at every "<" into groups, and each group
 * is set above the group before it. When a full priority order is forced, only one declaration is
 * allowed, and its first group goes above the default entry unless the declaration names the
 * default itself. The table is then expanded for the default entry where it took part and checked
 * as a whole. Progress measures become pairs of an optional guard and a measure, both compiled as
 * integer expressions.
 */
#include "compiler/Compiler.h"

#include "base/Exceptions.h"
#include "runtime/ChannelTable.h"

#include <limits>

// Channel priorities and progress measures, compiled after every process,
// when every channel has its number and every variable its index.

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    // The range from 0 to the largest int32_t is used because the message belongs to no single
    // expression.
    [[noreturn]] void refuseWithoutPosition(const std::string& message)
    {
        throw CompileError(message, 0, std::numeric_limits<int32_t>::max());
    }
}

void Compiler::compilePriorities(const expression_t& channel, std::vector<int32_t>& group, std::vector<bool>& seen)
{
    // An empty channel expression is how the declaration names the default entry, which is number
    // 0.
    if (channel.empty()) {
        seen[0] = true; // the default entry
        group.push_back(0);
        return;
    }
    std::vector<int32_t> values;
    evaluateInto(channel, values, false);
    // A channel expression that yields no value cannot name a channel.
    if (values.empty()) {
        const position_t& position = channel.getPosition();
        throw CompileError("$Cannot_build_expression", position.start, position.end);
    }
    enumerateChannels(values.front(), channel.getType(), group, seen);
}

// Array channels are numbered one after another, so this recurses into the element type and hands
// back the next free number: an array of two by three channels starting at 5 pushes 5 to 10 and
// returns 11.
int32_t Compiler::enumerateChannels(int32_t first, const type_t& type, std::vector<int32_t>& group,
                                    std::vector<bool>& seen)
{
    if (type.is(ARRAY)) {
        const std::pair<int32_t, int32_t> range = evaluateRange(type.getArraySize());
        int32_t next = first;
        // The count is kept in 64 bits so that an upper bound of INT32_MAX does not overflow the
        // loop.
        for (int64_t k = range.first; k <= int64_t(range.second); ++k) {
            next = enumerateChannels(next, type.getElementType(), group, seen);
        }
        return next;
    }
    // Number 0 is the default entry, so only numbers 1 to n-1 are real channels.
    if (first <= 0 || static_cast<size_t>(first) >= seen.size()) {
        throw Bug("Channel beyond the channel table");
    }
    seen[static_cast<size_t>(first)] = true;
    group.push_back(first);
    return first + 1;
}

void Compiler::compileChannelPriorities()
{
    const size_t n = getChannelCount() + 1;
    system->priorities.assign(n * n, false);
    std::vector<bool> seen(n, false);
    const std::list<chan_priority_t>& declarations = model->getChanPriorities();
    // The seen flags are shared by all declarations, but the previous group starts out empty for
    // each one.
    for (const chan_priority_t& declaration : declarations) {
        std::vector<int32_t> current;
        std::vector<int32_t> previous;
        compilePriorities(declaration.head, current, seen);
        for (const chan_priority_t::entry_t& entry : declaration.tail) {
            // A "<" closes the current group, which is set above the one before it and then
            // becomes the new previous group.
            if (entry.separator == '<') {
                system->setChannelPriority(current, previous);
                previous = current;
                current.clear();
            }
            compilePriorities(entry.channel, current, seen);
        }
        // The group after the last "<" has no separator after it and is set here.
        system->setChannelPriority(current, previous);
    }
    if (forceFullPriorityOrder) {
        if (declarations.size() > 1) {
            refuseWithoutPosition("$Priority_declaration_must_be_on_single_line");
        }
        if (!declarations.empty() && !seen[0]) {
            // The whole first group (every entry before the first "<") lies
            // above the default entry, as a leading "default <" would say.
            const chan_priority_t& declaration = declarations.front();
            std::vector<int32_t> group;
            compilePriorities(declaration.head, group, seen);
            for (const chan_priority_t::entry_t& entry : declaration.tail) {
                if (entry.separator == '<') {
                    break;
                }
                compilePriorities(entry.channel, group, seen);
            }
            system->setChannelPriority(group, {0});
            seen[0] = true;
        }
    }
    // Only if the default entry appeared anywhere do its flags get spread to the channels that
    // were never named.
    if (seen[0]) {
        system->expandDefaultPriority(seen);
    }
    std::string error;
    if (!system->checkChannelPriorities(error)) {
        refuseWithoutPosition(error);
    }
    if (forceFullPriorityOrder && !system->totalPriorityOrder) {
        // The model's declarations are at fault, not the compiler.
        refuseWithoutPosition("Priority-order not total");
    }
}

void Compiler::compileProgressMeasures(const std::list<progress_t>& measures)
{
    for (const progress_t& progress : measures) {
        base::Pointer<Expression> guard;
        // An absent guard leaves the guard pointer empty.
        if (!progress.guard.empty()) {
            guard = compileExpression(progress.guard, 0);
        }
        base::Pointer<Expression> measure = compileExpression(progress.measure, 0);
        system->progressMeasures.push_back({guard, measure});
    }
}
