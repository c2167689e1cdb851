/*
 * Runs a transition filter, a lazy copy filter and a broadcast successor filter over small
 * networks of one sender and several receivers, and checks, in order, each successor the broadcast
 * stage emits. The fixture is itself the last sink. Its tryPut turns each successor into an
 * Emitted record of edge names, zone text and the zone where its extra condition holds, then
 * recycles the state. Edges get names through add and guards through atLeast, atMost and within.
 * run wires and prepares the three stages and pushes one delayed initial state, so every successor
 * is recorded by the time it returns.
 */
#include "FilterNetwork.h"

#include "base/PropertyKeys.h"
#include "filters/LazyCopyFilter.h"
#include "filters/SuccessorFilter.h"
#include "filters/TransitionFilter.h"
#include "runtime/ClockExpression.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace
{
    /** x_i - x_j within an encoded bound; its negation is the opposite bound, as a compiled guard's is. */
    class Bound : public Expression
    {
    public:
        // isTrivial is cleared for every Bound, whatever its numbers, including the guards that
        // hold everywhere and nowhere used below.
        Bound(uint32_t i, uint32_t j, int32_t bound) : constraint{i, j, bound} { isTrivial = false; }
        void accept(::ExpressionVisitor&) override {}
        // Swaps the two clocks and maps the encoded bound to 1 - bound. The expectations show the
        // result as the complement, so the negation of atLeast(2) appears as x<2 on a left-out
        // choice.
        base::Pointer<Expression> negate() override { return new Bound(constraint.j, constraint.i, 1 - constraint.bound); }
        // Narrows the given state's zone in place by the one constraint and answers 1 when tighten
        // succeeds, 0 otherwise; tryPut evaluates on a clone for this reason.
        int32_t evaluate(PublicState* state) override { return state->tighten(&constraint, 1) ? 1 : 0; }

    private:
        constraint_t constraint;
    };

    /** What the stage emitted: the transition, its zone ("" when unconstrained) and where its condition holds. */
    struct Emitted
    {
        std::vector<std::string> edges;
        std::string zone;
        std::string extra; // "-" without a condition

        bool operator==(const Emitted& other) const
        {
            return edges == other.edges && zone == other.zone && extra == other.extra;
        }
    };

    // Prints the edge names, then zone and condition, so a failing EXPECT_EQ on two vectors shows
    // every record readably.
    std::ostream& operator<<(std::ostream& out, const Emitted& e)
    {
        for (const std::string& edge : e.edges) {
            out << edge << ' ';
        }
        return out << "on [" << e.zone << "] if [" << e.extra << "]";
    }

    /**
     * transition -> copy -> broadcast successor filter -> here: records each
     * successor with its condition evaluated on the unconstrained delayed zone.
     */
    class BroadcastSuccessorFilterTest : public FilterNetworkTest, public pipeline::Sink<Successor>
    {
    protected:
        // The edge array ends with a null pointer, and names.at throws for any edge not registered
        // through add. Every successor is accepted.
        bool tryPut(Successor* successor) override
        {
            Emitted e;
            for (Edge* const* edge = successor->edges.get(); *edge != nullptr; ++edge) {
                e.edges.push_back(names.at(*edge));
            }
            e.zone = zoneOf(successor->state);
            e.extra = "-";
            if (successor->extra) {
                // The condition is evaluated on a clone whose zone is reset to zero and then
                // delayed. The recorded text is therefore where the condition holds on the
                // unconstrained delayed zone, independent of the successor's own zone, and the
                // successor's state is left untouched.
                SymbolicState* probe = successor->state->clone();
                probe->zone.setToZero();
                probe->delay();
                // A condition that fails on the probe is recorded as false rather than as zone
                // text.
                e.extra = successor->extra->evaluate(probe) != 0 ? zoneText(probe) : "false";
                probe->recycle();
            }
            emitted.push_back(e);
            // Once recorded, the successor's state goes straight back to the pool; the probe was
            // recycled just before.
            successor->state->recycle();
            return true;
        }

        /** An edge from location 0 to 1 with a sync and a guard x - 0 within bound (or x >= -bound for lower). */
        EdgeSpec on(int32_t sync, base::Pointer<Expression> guard = nullptr) { return {0, 1, sync, true, guard}; }
        // Clock 1 is x and clock 0 the reference, so atLeast(2) bounds 0 - x and shows as x>=2 in
        // the expectations, while atMost(5) bounds x - 0 and shows as x<=5.
        base::Pointer<Expression> atLeast(int32_t c) { return new Bound(0, 1, le(-c)); }
        base::Pointer<Expression> atMost(int32_t c) { return new Bound(1, 0, le(c)); }
        // Both bounds must hold, so within(1, 2) shows as x>=1, x<=2.
        base::Pointer<Expression> within(int32_t low, int32_t high) { return new AndExpr(atLeast(low), atMost(high)); }

        /** Names edge k of a process "Pk" for the expectations. */
        Process* add(const std::string& name, const std::vector<EdgeSpec>& edges)
        {
            // Every process has locations A and B, and every edge made by on runs from A to B.
            Process* process = addProcess(name, {"A", "B"}, edges);
            for (size_t k = 0; k < edges.size(); ++k) {
                // Edge k of process P is named P followed by k, for example P0 and P1, which is
                // how the expectations name transitions.
                names[edgeOf(process, k)] = name + std::to_string(k);
            }
            return process;
        }

        std::vector<Emitted> run()
        {
            // finish runs first so the stages see the completed system. Each stage then gets its
            // system and sink, and is prepared in chain order.
            finish();
            transition.setProperty(&base::keys::SYSTEM, system.get());
            broadcast.setProperty(&base::keys::SYSTEM, system.get());
            transition.setSink(&copy);
            copy.setSink(&broadcast);
            broadcast.setSink(this);
            transition.prepare();
            copy.prepare();
            broadcast.prepare();
            SymbolicState* state = initial();
            // The initial state is delayed before it enters, and the whole chain runs inside this
            // one call.
            state->delay();
            transition.tryPut(state);
            return emitted;
        }

        // Filled by add and read only by tryPut.
        std::map<Edge*, std::string> names;
        std::vector<Emitted> emitted;
        TransitionFilter transition;
        LazyCopyFilter copy;
        SuccessorFilterBroadcast broadcast;
    };

    // P can receive on either of two edges, enabled from x=2 and from x=4. S with P0 holds from
    // x=2, and S with P1 from x=4. The choice leaving P out holds only where neither guard does,
    // x<2, and carries that as its condition. P1's window is not cut by P0's.
    TEST_F(BroadcastSuccessorFilterTest, ReceiversAlternativesSplitTheZoneAndTheLeftOutCarryTheirNegatedGuards)
    {
        const int32_t b = addChannel(false, true, "b");
        add("S", {on(b)});
        add("P", {on(-b, atLeast(2)), on(-b, atLeast(4))});
        const std::vector<Emitted> expected{
            {{"S0", "P0"}, "x>=2", "-"},
            {{"S0"}, "x<2", "x<2"},
            {{"S0", "P1"}, "x>=4", "-"},
        };
        EXPECT_EQ(run(), expected);
    }

    TEST_F(BroadcastSuccessorFilterTest, OnlyChoicesOfTheSameSenderEdgeCompete)
    {
        const int32_t b = addChannel(false, true, "b");
        // S's second edge adds x<=5 to each of its choices. S0's three choices come first and S1's
        // three after, each split alike, so choices of different sender edges do not cut each
        // other.
        add("S", {on(b), on(b, atMost(5))});
        add("P", {on(-b, atLeast(2)), on(-b, atLeast(4))});
        const std::vector<Emitted> expected{
            {{"S0", "P0"}, "x>=2", "-"},
            {{"S0"}, "x<2", "x<2"},
            {{"S0", "P1"}, "x>=4", "-"},
            {{"S1", "P0"}, "x>=2, x<=5", "-"},
            {{"S1"}, "x<2", "x<2"},
            {{"S1", "P1"}, "x>=4, x<=5", "-"},
        };
        EXPECT_EQ(run(), expected);
    }

    TEST_F(BroadcastSuccessorFilterTest, ChoicesOfSeveralReceivingProcesses)
    {
        const int32_t b = addChannel(false, true, "b");
        add("S", {on(b)});
        add("P", {on(-b, atLeast(2)), on(-b, atLeast(6))});
        add("Q", {on(-b, atMost(4))});
        add("R", {on(-b)}); // always enabled: in every choice
        // Where Q is left out, its negated guard x>4 is the condition. For P1 with R the zone is
        // x>=6 while the condition is still x>4. No choice joins Q with P1, since x<=4 and x>=6 do
        // not meet.
        const std::vector<Emitted> expected{
            {{"S0", "P0", "R0"}, "x>4", "x>4"},
            {{"S0", "P0", "Q0", "R0"}, "x>=2, x<=4", "-"},
            {{"S0", "Q0", "R0"}, "x<2", "x<2"},
            {{"S0", "P1", "R0"}, "x>=6", "x>4"},
        };
        EXPECT_EQ(run(), expected);
    }

    TEST_F(BroadcastSuccessorFilterTest, AlternativesOfTwoReceivingProcessesCutEachOtherInGroupOrder)
    {
        const int32_t b = addChannel(false, true, "b");
        add("S", {on(b)});
        add("P", {on(-b, atLeast(2)), on(-b, atLeast(5))});
        add("Q", {on(-b, atMost(3)), on(-b, atMost(6))});
        // Choices are listed in group order. Each choice that leaves a process out is cut by the
        // other choices of its group, leaving x<2 where P is missing and x>6 where Q is missing.
        const std::vector<Emitted> expected{
            {{"S0", "P0", "Q0"}, "x>=2, x<=3", "-"},
            {{"S0", "Q0"}, "x<2", "x<2"},
            {{"S0", "P0"}, "x>6", "x>6"},
            {{"S0", "P0", "Q1"}, "x>=2, x<=6", "-"},
            {{"S0", "Q1"}, "x<2", "x<2"},
            {{"S0", "P1"}, "x>6", "x>6"},
            {{"S0", "P1", "Q1"}, "x>=5, x<=6", "-"},
        };
        EXPECT_EQ(run(), expected);
    }

    TEST_F(BroadcastSuccessorFilterTest, ChoicesLeavingOutDifferentProcessesCutInGroupOrder)
    {
        // Every choice without P or Q loses the windows of the choices with
        // them, met in group order across both processes: the pieces left,
        // and their order, show the order of the cuts.
        const int32_t b = addChannel(false, true, "b");
        add("S", {on(b)});
        // P's and Q's windows are disjoint, so no choice holds both, and every choice leaves at
        // least one of them out.
        add("P", {on(-b, within(1, 2)), on(-b, within(5, 6))});
        add("Q", {on(-b, within(3, 4)), on(-b, within(7, 8))});
        const std::vector<Emitted> expected{
            {{"S0", "Q0"}, "x>=3, x<=4", "(x<1) or (x>2, x<5) or (x>6)"},
            {{"S0", "P0"}, "x>=1, x<=2", "(x<3) or (x>4, x<7) or (x>8)"},
            {{"S0"},
             "(x>2, x<3) or (x<1) or (x>4, x<5) or (x>6, x<7) or (x>8)",
             "(x<1) or (x>4, x<5) or (x>6, x<7) or (x>8) or (x>2, x<3)"},
            {{"S0", "Q1"}, "x>=7, x<=8", "(x<1) or (x>6) or (x>2, x<5)"},
            {{"S0", "P1"}, "x>=5, x<=6", "(x<3) or (x>4)"},
        };
        EXPECT_EQ(run(), expected);
    }

    TEST_F(BroadcastSuccessorFilterTest, ManyAlternativesOfOneReceiverKeepOneChoiceWithoutIt)
    {
        const int32_t b = addChannel(false, true, "b");
        add("S", {on(b)});
        std::vector<EdgeSpec> receivers;
        // P0 to P5 are enabled from x=1 up to x=6.
        for (int32_t k = 1; k <= 6; ++k) {
            receivers.push_back(on(-b, atLeast(k)));
        }
        // Guards holding everywhere and nowhere: never split, never left out with a condition.
        receivers.push_back(on(-b, atLeast(0)));
        receivers.push_back(on(-b, atMost(-1)));
        add("P", receivers);
        std::vector<Emitted> expected;
        for (int k = 1; k <= 6; ++k) {
            // S0 with each of P0 to P5 on x>=k. P6 then follows on the unconstrained zone, shown
            // as empty text. Neither P7 nor a choice without P is emitted.
            expected.push_back({{"S0", "P" + std::to_string(k - 1)}, "x>=" + std::to_string(k), "-"});
        }
        expected.push_back({{"S0", "P6"}, "", "-"});
        const std::vector<Emitted> got = run();
        EXPECT_EQ(got, expected);
    }

    TEST_F(BroadcastSuccessorFilterTest, AChoiceLeftWithoutCandidatesReturnsAStateTheInitialStateCanReuse)
    {
        // P's second choice holds nowhere and the first everywhere, so the
        // choice without P loses all of its zone to the first one.
        const int32_t b = addChannel(false, true, "b");
        add("S", {on(b)});
        add("P", {on(-b, atLeast(0)), on(-b, atMost(-1))});
        const std::vector<Emitted> expected{{{"S0", "P0"}, "", "-"}};
        EXPECT_EQ(run(), expected);
        // Every pooled state, the emptied choice's included, must still have one dimension per
        // clock.
        for (SymbolicState* pooled : system->statePool) {
            EXPECT_EQ(pooled->zone.getDimension(), system->clocks.size());
        }
        // initial() takes a state from the pool, and it must come out with the zero zone even if
        // that state was last used by the emptied choice.
        SymbolicState* state = initial();
        dbm::fed_t zero(static_cast<uint32_t>(system->clocks.size()));
        zero.setToZero();
        EXPECT_EQ(state->zone.relation(zero), dbm::Equal);
        state->recycle();
    }
}
