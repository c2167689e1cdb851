/*
 * Checks PriorityFilter against LiteralPriorityFilter, a reference that applies the priority rule
 * by brute force, over states sampled from a generated three-process model. For each sampled
 * state, both stages sit behind a TransitionFilter and in front of a PassedRecorder. The two
 * recorded lists must be equal: one string triple per passed item, plus a flush marker. Each case
 * pairs one channel or process priority declaration with a clock or clock-free variant of the
 * model. Every state runs on the model's own path, then on the pairwise path, by toggling
 * totalPriorityOrder on the shared System, which is restored at the end.
 */
#include "FilterNetwork.h"

#include "../../bench/filters/SampleChain.h"
#include "../../bench/models/ModelGenerator.h"

#include "base/PropertyKeys.h"
#include "filters/PriorityFilter.h"
#include "filters/TransitionFilter.h"
#include "runtime/ChannelTable.h"
#include "runtime/ClockExpression.h"

#include <deque>
#include <tuple>

namespace
{
    using benchmodels::EdgeText;

    /**
     * The priority rule applied as literally as it reads: every transition
     * compared with every other, each dominated one with its own condition.
     * The filter resolves classes of transitions instead and must pass on
     * exactly the same.
     */
    class LiteralPriorityFilter : public pipeline::AbstractFilter<Successor, Successor>
    {
    public:
        // Transitions arrive first and are only buffered. The end marker, whose first edge is
        // null, carries the source state and triggers the decision. After that the buffer is
        // cleared and a null flush goes downstream, so the sink sees all survivors before the
        // flush.
        bool tryPut(Successor* successor) override
        {
            if (successor->edges[0] != nullptr) {
                // The recorder prints the edge array's address, so the reference must pass on the
                // same interned array that the filter under test passes on.
                pending.push_back(successor->edges.intern());
                return true;
            }
            SymbolicState* source = successor->state;
            const bool clocks = source->zone.getDimension() >= 2;
            // On the total path the clock flag is passed in. On the pairwise path it picks between
            // dropping dominated transitions outright and guarding them with a condition.
            if (!pairwise) {
                total(source, clocks);
            } else if (clocks) {
                pairwiseWithClocks(source);
            } else {
                pairwiseWithoutClocks(source);
            }
            pending.clear();
            sink->tryPut(nullptr);
            return true;
        }

        // The test sets this to the opposite of the system's totalPriorityOrder, so the reference
        // follows the same path as the filter under test.
        bool pairwise = true;

    private:
        // The Successor lives on the stack only for the sink's call, so the sink must take what it
        // needs from it before returning.
        void emit(SymbolicState* state, ConstEdgeArray t, const base::Pointer<Expression>& extra)
        {
            Successor item(state, t);
            item.extra = extra;
            sink->tryPut(&item);
        }

        // Without clocks, dominance is decided outright, so each transition either passes whole or
        // not at all.
        void pairwiseWithoutClocks(SymbolicState* s)
        {
            // The last survivor is held back so it can take the source state itself, while earlier
            // survivors get clones. For example, survivors t1 and t3 give t1 a clone and t3 the
            // source. With no survivor, the source goes back to the pool.
            ConstEdgeArray held;
            for (ConstEdgeArray t : pending) {
                bool dominated = false;
                for (ConstEdgeArray q : pending) {
                    dominated = dominated || PriorityFilter::dominates(q, t, s);
                }
                if (dominated) {
                    continue;
                }
                if (!held.isNull()) {
                    emit(s->clone(), held, nullptr);
                }
                held = t;
            }
            if (held.isNull()) {
                s->recycle();
            } else {
                emit(s, held, nullptr);
            }
        }

        // With clocks, a dominated transition may still fire wherever every transition dominating
        // it is disabled. Its condition is therefore the conjunction of those transitions'
        // notEnabled expressions.
        void pairwiseWithClocks(SymbolicState* s)
        {
            for (ConstEdgeArray t : pending) {
                SymbolicState* c = s->clone();
                base::Pointer<Expression> cond;
                for (ConstEdgeArray q : pending) {
                    if (PriorityFilter::dominates(q, t, s)) {
                        cond = makeConjunction(cond, PriorityFilter::notEnabled(q, s));
                    }
                }
                // No condition means nothing dominates t, so it passes unrestricted. A condition
                // that evaluates to zero on the clone leaves nothing, so the clone is recycled
                // instead. The source itself is never passed on, hence the recycle after the loop.
                if (!cond || cond->evaluate(c) != 0) {
                    emit(c, t, cond);
                } else {
                    c->recycle();
                }
            }
            s->recycle();
        }

        // On a total order, transitions form levels. The sort puts dominating ones first, and
        // stable_sort keeps arrival order among equals. A new group starts wherever sorted[first]
        // dominates the current transition.
        void total(SymbolicState* s, bool clocks)
        {
            std::vector<ConstEdgeArray> sorted(pending.begin(), pending.end());
            std::stable_sort(sorted.begin(), sorted.end(),
                             [s](ConstEdgeArray a, ConstEdgeArray b) { return PriorityFilter::dominates(a, b, s); });
            base::Pointer<Expression> blocked;
            base::Pointer<Expression> groupCond;
            size_t first = 0;
            for (size_t i = 0; i < sorted.size(); ++i) {
                // A transition dominated by the first of the current group opens the next lower
                // group. Without clocks the higher group is never disabled, so the walk stops.
                // With clocks, blocked gathers the previous group's notEnabled conditions, and the
                // walk stops if those hold nowhere. Example with levels {a}, {b, c}, {d}: a passes
                // with no condition, b and c with notEnabled(a), and d with notEnabled of a, b and
                // c.
                if (PriorityFilter::dominates(sorted[first], sorted[i], s)) {
                    if (!clocks) {
                        break;
                    }
                    first = i;
                    blocked = makeConjunction(blocked, groupCond);
                    if (groupCond->evaluate(s) == 0) {
                        break;
                    }
                    groupCond = nullptr;
                }
                if (clocks) {
                    groupCond = makeConjunction(groupCond, PriorityFilter::notEnabled(sorted[i], s));
                }
                // Every item gets a clone carrying the whole source zone. The restriction travels
                // only as the extra condition.
                emit(s->clone(), sorted[i], blocked);
            }
            s->recycle();
        }

        // Interned edge arrays of the current source state's transitions, in arrival order,
        // emptied after each end marker.
        std::deque<ConstEdgeArray> pending;
    };

    /** One passed item: its transition, its zone and where its extra condition holds in the source (or "-"). */
    using Passed = std::tuple<std::string, std::string, std::string>;

    /** Records what a priority stage passes on and recycles every state. */
    class PassedRecorder : public pipeline::Sink<Successor>
    {
    public:
        // Null is the flush. Any other item becomes one triple: the edges written as
        // process.source->target#position followed by the array's address, the passed state's
        // zone, and where the extra condition holds ("nothing" if nowhere). Each state is recycled
        // so the pool ends empty.
        bool tryPut(Successor* successor) override
        {
            if (successor == nullptr) {
                items.emplace_back("flush", "", "");
                return true;
            }
            std::string edges;
            for (Edge* const* e = successor->edges.get(); *e != nullptr; ++e) {
                edges += (*e)->process->name + "." + (*e)->source->name + "->" + (*e)->target->name + "#" +
                         std::to_string(e - successor->edges.get()) + " ";
            }
            // With the address included, two items compare equal only if they carry the very same
            // interned edge array.
            edges += std::to_string(reinterpret_cast<uintptr_t>(successor->edges.get()));
            std::string extra = "-";
            if (successor->extra) {
                // Evaluated on a clone of the recorder's source, so conditions are compared as
                // regions of the source zone rather than of the passed state.
                SymbolicState* cut = source->clone();
                extra = successor->extra->evaluate(cut) != 0 ? zoneText(cut) : "nothing";
                cut->recycle();
            }
            items.emplace_back(edges, zoneText(successor->state), extra);
            successor->state->recycle();
            return true;
        }

        // Must be set before any item carrying an extra condition arrives.
        SymbolicState* source = nullptr;
        std::vector<Passed> items;
    };

    /** Transitions and flushes of one source state through a priority stage, recorded. */
    std::vector<Passed> passedThrough(pipeline::Filter<Successor, Successor>& priority, System* system,
                                      SymbolicState* source)
    {
        // Both stages get the system and their sinks before prepare. The source is fed as a clone
        // so the caller can run it again through another stage.
        TransitionFilter transition;
        PassedRecorder recorder;
        recorder.source = source;
        transition.setProperty(&base::keys::SYSTEM, system);
        priority.setProperty(&base::keys::SYSTEM, system);
        transition.setSink(&priority);
        priority.setSink(&recorder);
        transition.prepare();
        priority.prepare();
        transition.tryPut(source->clone());
        return recorder.items;
    }

    /** Counts the transitions of a state; they all carry the source state, which the end marker hands over. */
    class TransitionCounter : public pipeline::Sink<Successor>
    {
    public:
        // Transitions are only counted. The end marker alone owns a state, which is recycled here.
        bool tryPut(Successor* successor) override
        {
            if (successor->edges[0] == nullptr) {
                successor->state->recycle();
            } else {
                ++count;
            }
            return true;
        }

        size_t count = 0;
    };

    // The number of transitions TransitionFilter yields for the state before any priority applies.
    // The state is fed as a clone, so the sampled state survives.
    size_t transitionCount(System* system, SymbolicState* source)
    {
        TransitionFilter transition;
        TransitionCounter counter;
        transition.setProperty(&base::keys::SYSTEM, system);
        transition.setSink(&counter);
        transition.prepare();
        transition.tryPut(source->clone());
        return counter.count;
    }

    // One parameter case; name feeds the test name and PrintTo.
    struct PriorityCase
    {
        const char* name;
        bool clocks;
        std::string priorities; // the channel priority declaration, or empty
        std::string system;     // the system line, with process priorities
    };

    /**
     * Three processes: P offers handshakes on a and b, a broadcast on d
     * and a local step; Q receives a and b with selects; R answers c and
     * receives d, with a local step of its own. Guards on clocks (or on v without them) make the
     * dominating transitions enabled on part of the zone only.
     */
    void PrintTo(const PriorityCase& c, std::ostream* out)
    {
        *out << c.name << (c.clocks ? " with clocks" : " without clocks");
    }

    // The pick helper chooses a clock guard or its data counterpart, so both variants keep the
    // same edges. The declaration adds clock x only in the clock variant and appends the case's
    // channel priorities. Process priorities ride on the system line.
    std::string priorityNetwork(const PriorityCase& c)
    {
        const auto pick = [&c](const char* clockGuard, const char* dataGuard) {
            return std::string(c.clocks ? clockGuard : dataGuard);
        };
        std::string templates = benchmodels::templateXml(
            "P", "", "", {{"A", "", false}, {"B", "", false}, {"C", "", false}}, "A",
            {{"A", "B", pick("x >= 2", "v == 0"), "a!", ""},
             {"A", "B", pick("x >= 1", ""), "b!", ""},
             {"A", "C", pick("x > 3", "v > 1"), "d!", ""},
             {"A", "A", pick("x < 4 && v < 3", "v < 3"), "", "v = v + 1"},
             {"B", "A", "", "c!", ""},
             {"C", "A", pick("x >= 5", ""), "", pick("x = 0", "v = 0")}});
        templates += benchmodels::templateXml(
            "Q", "", "", {{"A", "", false}, {"B", "", false}}, "A",
            {EdgeText{"A", "B", pick("x > k", "v >= k"), "a?", "", "k : int[0,2]"},
             EdgeText{"A", "B", pick("x <= k + 2", ""), "b?", "", "k : int[0,1]"},
             {"B", "A", "", "c?", ""},
             {"A", "A", "", "d?", ""}});
        templates += benchmodels::templateXml(
            "R", "", "", {{"A", "", false}, {"B", "", false}}, "A",
            {{"A", "B", pick("x >= 1", ""), "c!", ""},
             {"A", "A", "", "d?", ""},
             {"A", "A", pick("x >= 3", "v == 2"), "", ""},
             {"B", "A", "", "", ""}});
        const std::string declaration = std::string(c.clocks ? "clock x; " : "") +
                                        "int[0,3] v; chan a, b, c; broadcast chan d; " + c.priorities;
        return benchmodels::document(declaration, templates, "", c.system);
    }

    class PriorityReferenceTest : public ::testing::TestWithParam<PriorityCase>
    {
    };

    TEST_P(PriorityReferenceTest, TheFilterPassesOnWhatThePairByPairRuleGives)
    {
        // The channel table is cleared before building and again at the end, so each case starts
        // from an empty one.
        clearChannels();
        // Every transition taken whatever its priority: states the rule must handle.
        benchfilters::Chain chain(priorityNetwork(GetParam()));
        System* system = chain.system.get();
        // Every case declares a channel or a process priority, so the model must report
        // priorities.
        ASSERT_TRUE(system->hasPriorities);
        const bool total = system->totalPriorityOrder;
        // Up to 40 states. At least 10 are required for the comparison to cover enough situations.
        const std::vector<SymbolicState*> states = chain.sample(40);
        ASSERT_GE(states.size(), 10u);
        size_t dropped = 0;
        size_t restricted = 0;
        // The model's own path, then the pairwise path on a total order too.
        for (bool forcePairwise : {false, true}) {
            // On the second round the pairwise path is forced even on a total order, so both paths
            // of PriorityFilter meet the reference.
            system->totalPriorityOrder = total && !forcePairwise;
            for (size_t k = 0; k < states.size(); ++k) {
                PriorityFilter filter;
                LiteralPriorityFilter literal;
                literal.pairwise = !system->totalPriorityOrder;
                std::vector<Passed> got = passedThrough(filter, system, states[k]);
                std::vector<Passed> expected = passedThrough(literal, system, states[k]);
                // The order is only free on the total path. On the pairwise path it must match
                // exactly.
                if (!literal.pairwise) {
                    // The order among transitions of equal priority is free on the total path.
                    std::sort(got.begin(), got.end());
                    std::sort(expected.begin(), expected.end());
                }
                EXPECT_EQ(expected, got) << "state " << k << (literal.pairwise ? ", pairwise" : ", total order");
                // expected ends with one flush item, hence the minus one; the rest is how many
                // transitions the rule removed. Example: 5 transitions and 3 survivors give an
                // expected size of 4, so dropped grows by 5 - 3 = 2.
                dropped += transitionCount(system, states[k]) - (expected.size() - 1);
                for (const Passed& item : expected) {
                    // An item counts as restricted when it carries a condition whose region
                    // differs from the whole source zone.
                    restricted += std::get<2>(item) != "-" && std::get<2>(item) != zoneText(states[k]) ? 1 : 0;
                }
            }
        }
        // The System is shared with the sampling chain, so its flag is restored before the states
        // are recycled.
        system->totalPriorityOrder = total;
        for (SymbolicState* state : states) {
            state->recycle();
        }
        clearChannels();
        // The network must exercise the rule: with clocks some transitions
        // pass only on part of their source zone, without them some are
        // dropped.
        EXPECT_GT(GetParam().clocks ? restricted : dropped, 0u);
    }

    // Six priority setups, each with and without clocks, give twelve cases.
    std::vector<PriorityCase> priorityCases()
    {
        std::vector<PriorityCase> cases;
        const std::vector<std::tuple<const char*, std::string, std::string>> orders{
            {"PartialChannelOrder", "chan priority a < b;", "P, Q, R"},
            {"TotalChannelOrder", "chan priority default < a < b, d < c;", "P, Q, R"},
            {"DefaultLevelBelow", "chan priority default < b;", "P, Q, R"},
            {"DefaultLevelAbove", "chan priority c < default;", "P, Q, R"},
            {"ProcessPriorities", "", "P < Q, R"},
            {"BothPartial", "chan priority a < b;", "R < P < Q"},
        };
        for (const auto& [name, priorities, system] : orders) {
            for (bool clocks : {true, false}) {
                cases.push_back({name, clocks, priorities, system});
            }
        }
        return cases;
    }

    // Each test name is the case name plus Clocks or NoClocks, for example
    // PartialChannelOrderClocks.
    INSTANTIATE_TEST_SUITE_P(Orders, PriorityReferenceTest, ::testing::ValuesIn(priorityCases()),
                             [](const ::testing::TestParamInfo<PriorityCase>& info) {
                                 return std::string(info.param.name) + (info.param.clocks ? "Clocks" : "NoClocks");
                             });
}
