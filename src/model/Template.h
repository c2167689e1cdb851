#ifndef KORVAL_MODEL_TEMPLATE_H
#define KORVAL_MODEL_TEMPLATE_H

#include "model/Chart.h"
#include "model/Declarations.h"
#include "model/Expression.h"
#include "model/Instance.h"
#include "model/Symbol.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace ZALT
{
    /** A location of a template. */
    struct state_t
    {
        symbol_t symbol;  // of type LOCATION, in the template's frame
        /** As written; the type checker rewrites it and moves a cost-rate
            equation out of it into costRate. */
        expression_t invariant;
        expression_t exponentialRate;  // empty when none
        expression_t costRate;         // empty until the type checker fills it
        int32_t number = 0;            // position among the template's locations

        /** "LOCATION (name, invariant)", for diagnostics. */
        std::string toString() const;
    };

    /** A probabilistic branchpoint of a template. */
    struct branchpoint_t
    {
        symbol_t symbol;  // of type BRANCHPOINT, in the template's frame
        int32_t number = 0;
    };

    /**
     * An edge of a template. Exactly one of source and sourceBranchpoint is
     * set, and exactly one of target and targetBranchpoint.
     */
    struct edge_t
    {
        int32_t number = 0;  // previous edge's number plus 1, from 0
        bool controllable = false;
        std::string actionName;
        state_t* source = nullptr;
        branchpoint_t* sourceBranchpoint = nullptr;
        state_t* target = nullptr;
        branchpoint_t* targetBranchpoint = nullptr;
        frame_t select;  // select bindings; empty handle when there are none
        expression_t guard;
        expression_t update;
        /** A SYNC node over the channel; its value is the direction (0
            receive, 1 send, 2 CSP). */
        expression_t sync;
        expression_t probability;  // weight; empty when none

        /**
         * "EDGE (source target)", a newline, then a tab and the guard,
         * synchronisation and update separated by ", ", for diagnostics. The
         * ends are written as locations are; a branchpoint end as
         * "BRANCHPOINT (name)".
         */
        std::string toString() const;
    };

    /**
     * A template: a timed automaton or a scenario chart. It is its own
     * instance (the instance_t part) and a scope (the declarations_t part,
     * whose frame holds the parameters, local declarations, locations,
     * branchpoints and instance lines).
     *
     * Locations, edges and chart parts live in deques that only grow at the
     * end, so the pointers that symbols, edges and chart parts hold into
     * them stay valid. A template owns function bodies, so it is not
     * copied.
     */
    struct template_t : instance_t, declarations_t
    {
        symbol_t initial;  // the initial location; empty until named
        std::deque<state_t> states;
        std::deque<branchpoint_t> branchpoints;
        std::deque<edge_t> edges;
        bool isTimedAutomaton = true;
        std::deque<instanceLine_t> instanceLines;
        std::deque<message_t> messages;
        std::deque<update_t> updates;
        std::deque<condition_t> conditions;
        std::string chartType;  // empty for a timed automaton
        std::string chartMode;
        bool hasPrechart = false;

        /** Throws TypeException "$Duplicate_definition_of <name>" after
            adding when the frame held the name already. */
        state_t* addLocation(const std::string& name, const expression_t& invariant,
                             const expression_t& exponentialRate);
        /** As addLocation. */
        branchpoint_t* addBranchpoint(const std::string& name);
        /** Source and target name locations or branchpoints; guard, update,
            synchronisation, select and probability stay empty. */
        edge_t* addEdge(const symbol_t& source, const symbol_t& target, bool controllable,
                        const std::string& actionName);
        instanceLine_t* addInstanceLine();
        /** The label stays empty for the reader to set. */
        message_t* addMessage(const symbol_t& source, const symbol_t& target, int32_t location,
                              bool prechart);
        update_t* addUpdate(const symbol_t& anchor, int32_t location, bool prechart);
        condition_t* addCondition(const std::vector<symbol_t>& anchors, int32_t location,
                                  bool prechart, bool hot);

        // Scenario charts. Lines are compared by their instance numbers; a
        // null line matches nothing.

        /**
         * The simultaneous regions of the chart, numbered from 0 in the
         * order built: one per message, with the condition and update at
         * its location on its target line, else on its source line; then
         * one per condition no message claimed, with an update at its
         * location on one of its lines; then one per update left. The
         * regions own the placeholders that stand for their absent parts.
         */
        std::vector<simregion_t> getSimregions();
        /** The first condition at the location whose anchors include the line. */
        bool findCondition(const instanceLine_t* line, int32_t location, condition_t*& out);
        /** The first update at the location anchored on the line. */
        bool findUpdate(const instanceLine_t* line, int32_t location, update_t*& out);
        /** The first update found for the lines taken in order. */
        bool findUpdate(const std::vector<instanceLine_t*>& lines, int32_t location, update_t*& out);
        /** The first record with the number, or the end of the queue. */
        std::deque<message_t>::iterator findMessageByNumber(int32_t number);
        std::deque<update_t>::iterator findUpdateByNumber(int32_t number);
        std::deque<condition_t>::iterator findConditionByNumber(int32_t number);
        /** A scenario chart whose mode is "invariant", in any letter case. */
        bool isInvariant() const;
    };
}

#endif
