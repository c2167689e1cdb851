/*
 * Builds a template's contents: locations and branchpoints, which also get a symbol in the
 * template's frame, edges between them, and the instance lines, messages, updates and conditions
 * of a scenario chart. Locations, branchpoints and instance lines are numbered by their position
 * in their deque; edges and chart parts are numbered as the last record's number plus one. Each
 * add returns a pointer into a deque that only grows at its end, so earlier records and the
 * pointers to them stay valid as more are added.
 */
#include "model/Template.h"

#include "model/TypeException.h"

#include <cassert>

namespace ZALT
{
    using namespace Constants;

    namespace
    {
        /** The number after the last record of the queue; 0 for the first. */
        template <typename Queue>
        int32_t nextNumber(const Queue& queue)
        {
            // For example, with parts numbered 0, 1 and 4 the next is 5; an empty queue gives 0.
            return queue.empty() ? 0 : queue.back().number + 1;
        }

        /** Appends a chart part (message, update or condition), numbered and placed. */
        template <typename Queue>
        typename Queue::reference appendPart(Queue& queue, int32_t location, bool prechart)
        {
            // The number is read before emplace_back, which would otherwise make the new,
            // still-unnumbered record the back.
            const int32_t number = nextNumber(queue);
            queue.emplace_back();
            typename Queue::reference part = queue.back();
            part.number = number;
            part.location = location;
            part.prechart = prechart;
            return part;
        }

        // The symbol must carry an instanceLine_t record, as visitFrame also assumes for
        // INSTANCE_LINE symbols.
        instanceLine_t* lineOf(const symbol_t& symbol)
        {
            return static_cast<instanceLine_t*>(const_cast<void*>(symbol.getData()));
        }
    }

    state_t* template_t::addLocation(const std::string& name, const expression_t& invariant,
                                     const expression_t& exponentialRate)
    {
        // Checked before addSymbol, since afterwards the frame holds the name in any case; the
        // location is still stored, numbered and given its symbol before the throw, so the
        // exception leaves it in the template.
        const bool duplicate = frame.getIndexOf(name) != -1;
        states.emplace_back();
        state_t& state = states.back();
        state.symbol = frame.addSymbol(name, type_t::create(LOCATION), &state);
        // This is the location's index: the third location gets number 2.
        state.number = static_cast<int32_t>(states.size()) - 1;
        state.invariant = invariant;
        state.exponentialRate = exponentialRate;
        if (duplicate) {
            throwDuplicateDefinition(name);
        }
        return &state;
    }

    branchpoint_t* template_t::addBranchpoint(const std::string& name)
    {
        const bool duplicate = frame.getIndexOf(name) != -1;
        branchpoints.emplace_back();
        branchpoint_t& branchpoint = branchpoints.back();
        branchpoint.symbol = frame.addSymbol(name, type_t::create(BRANCHPOINT), &branchpoint);
        branchpoint.number = static_cast<int32_t>(branchpoints.size()) - 1;
        if (duplicate) {
            throwDuplicateDefinition(name);
        }
        return &branchpoint;
    }

    edge_t* template_t::addEdge(const symbol_t& source, const symbol_t& target, bool controllable,
                                const std::string& actionName)
    {
        // As in appendPart, the number is taken before the new edge becomes the back of the queue.
        const int32_t number = nextNumber(edges);
        edges.emplace_back();
        edge_t& edge = edges.back();

        void* from = const_cast<void*>(source.getData());
        if (source.getType().is(LOCATION)) {
            edge.source = static_cast<state_t*>(from);
        } else {
            // An end that is not a location must be a branchpoint; the other pointer of the pair
            // stays null.
            assert(source.getType().is(BRANCHPOINT));
            edge.sourceBranchpoint = static_cast<branchpoint_t*>(from);
        }
        void* to = const_cast<void*>(target.getData());
        if (target.getType().is(LOCATION)) {
            edge.target = static_cast<state_t*>(to);
        } else {
            assert(target.getType().is(BRANCHPOINT));
            edge.targetBranchpoint = static_cast<branchpoint_t*>(to);
        }

        edge.controllable = controllable;
        edge.actionName = actionName;
        edge.number = number;
        return &edge;
    }

    instanceLine_t* template_t::addInstanceLine()
    {
        instanceLines.emplace_back();
        instanceLine_t& line = instanceLines.back();
        line.instanceNumber = static_cast<int32_t>(instanceLines.size()) - 1;
        return &line;
    }

    message_t* template_t::addMessage(const symbol_t& source, const symbol_t& target, int32_t location,
                                      bool prechart)
    {
        message_t& message = appendPart(messages, location, prechart);
        message.source = lineOf(source);
        message.target = lineOf(target);
        return &message;
    }

    update_t* template_t::addUpdate(const symbol_t& anchor, int32_t location, bool prechart)
    {
        update_t& update = appendPart(updates, location, prechart);
        update.anchor = lineOf(anchor);
        return &update;
    }

    condition_t* template_t::addCondition(const std::vector<symbol_t>& anchors, int32_t location,
                                          bool prechart, bool hot)
    {
        condition_t& condition = appendPart(conditions, location, prechart);
        condition.hot = hot;
        condition.anchors.reserve(anchors.size());
        for (const symbol_t& anchor : anchors) {
            condition.anchors.push_back(lineOf(anchor));
        }
        return &condition;
    }
}
