// Breadth-first searches of small generated protocols through the real
// successor stages and each extrapolation stage. Extrapolation must neither
// lose nor invent reachable discrete states: a constant too small shows up
// as a location vector the protocol cannot reach (two processes in Fischer's
// critical section), one missing as a state never found.

#include "../../bench/models/CompiledModel.h"
#include "../../bench/models/ModelGenerator.h"

#include "base/PropertyKeys.h"
#include "filters/DelayFilter.h"
#include "filters/ExtrapolationFilter.h"
#include "filters/LULocalExtrapolationFilter.h"
#include "filters/LazyCopyFilter.h"
#include "filters/LocalExtrapolationFilter.h"
#include "filters/SuccessorFilter.h"
#include "filters/TransitionFilter.h"
#include "runtime/ChannelTable.h"
#include "runtime/Location.h"
#include "runtime/SymbolicState.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace
{
    using Discrete = std::vector<int32_t>;
    using Stage = pipeline::AbstractFilter<Successor, Successor>;

    /** Location ids, then the integer variables. */
    Discrete discretePart(const SymbolicState& state)
    {
        Discrete key;
        for (int32_t p = 0; p < state.getProcessCount(); ++p) {
            key.push_back(state.getLocationOf(p)->id);
        }
        const IntArray& variables = state.readVariableArray();
        key.insert(key.end(), variables.data, variables.data + variables.count);
        return key;
    }

    /**
     * A passed/waiting list in the simplest form: per discrete part the union
     * of the zones seen; a successor is new unless that union holds its zone.
     */
    class PassedWaiting : public pipeline::Sink<Successor>
    {
    public:
        bool tryPut(Successor* successor) override
        {
            SymbolicState* state = successor->state;
            auto [entry, added] = passed.try_emplace(discretePart(*state), state->zone.getDimension());
            if (!added && state->zone.isSubsetOf(entry->second)) {
                state->recycle();
                return false;
            }
            entry->second.unionWith(state->zone);
            waiting.push_back(state);
            return true;
        }

        std::map<Discrete, dbm::fed_t> passed;
        std::deque<SymbolicState*> waiting;
    };

    /** The discrete parts a full search reaches with the stage (none: exact zones, which must stay finite). */
    std::set<Discrete> reachable(System* system, Stage* extrapolation, size_t limit)
    {
        TransitionFilter transition;
        LazyCopyFilter copy;
        SuccessorFilter successor;
        DelayFilter delay;
        PassedWaiting list;
        transition.setProperty(&base::keys::SYSTEM, system);
        transition.setSink(&copy);
        copy.setSink(&successor);
        successor.setSink(&delay);
        if (extrapolation != nullptr) {
            ExtrapolationInfo property;
            bool lowerUpper = true;
            extrapolation->setProperty(&base::keys::SYSTEM, system);
            extrapolation->setProperty(&base::keys::EXPRESSION_INFO, &property);
            extrapolation->setProperty(&base::keys::EXTRAPOLATE_LU, &lowerUpper);
            extrapolation->setSink(&list);
            extrapolation->prepare();
            delay.setSink(extrapolation);
        } else {
            delay.setSink(&list);
        }
        transition.prepare();

        Edge* const none[1] = {nullptr};
        Successor first(system->getInitialState(nullptr), ConstEdgeArray(none));
        delay.tryPut(&first);
        size_t explored = 0;
        while (!list.waiting.empty() && explored < limit) {
            SymbolicState* state = list.waiting.front();
            list.waiting.pop_front();
            ++explored;
            transition.tryPut(state);
        }
        EXPECT_TRUE(list.waiting.empty()) << "the search did not end";
        for (SymbolicState* state : list.waiting) {
            state->recycle();
        }
        std::set<Discrete> reached;
        for (const auto& entry : list.passed) {
            reached.insert(entry.first);
        }
        return reached;
    }

    struct Variant
    {
        const char* name;
        Stage* (*make)();
    };

    const Variant variants[] = {
        {"global", [] { return static_cast<Stage*>(ExtrapolationFilter::newInstance()); }},
        {"local", [] { return static_cast<Stage*>(LocalExtrapolationFilter::newInstance()); }},
        {"lower/upper", [] { return static_cast<Stage*>(LULocalExtrapolationFilter::newInstance()); }},
    };

    class ExtrapolationSearchTest : public ::testing::Test
    {
    protected:
        ExtrapolationSearchTest() { clearChannels(); }
        ~ExtrapolationSearchTest() override { clearChannels(); }
    };

    TEST_F(ExtrapolationSearchTest, FischerStaysMutuallyExclusiveAndReachesTheSameLocations)
    {
        benchmodels::CompiledModel compiled(benchmodels::fischer(3));
        System* system = compiled.system.get();
        std::set<Discrete> expected;
        for (const Variant& variant : variants) {
            SCOPED_TRACE(variant.name);
            std::unique_ptr<Stage> stage(variant.make());
            const std::set<Discrete> reached = reachable(system, stage.get(), 100000);
            for (const Discrete& key : reached) {
                int critical = 0;
                for (int32_t p = 0; p < 3; ++p) {
                    critical += system->getLocationAt(static_cast<size_t>(key[static_cast<size_t>(p)]))->name == "cs";
                }
                EXPECT_LE(critical, 1);
            }
            if (expected.empty()) {
                expected = reached;
                // Every process can enter its critical section.
                EXPECT_GT(reached.size(), 20u);
            }
            EXPECT_EQ(reached, expected);
        }
    }

    // After B, y - x is 2 for ever: C (x > 3, y < 5) is out of reach, but
    // only as long as the constants keep that difference.
    TEST_F(ExtrapolationSearchTest, ADifferenceThatOutlivesTheGuardsStaysExact)
    {
        using benchmodels::templateXml;
        benchmodels::CompiledModel compiled(benchmodels::document(
            "", templateXml("T", "", "clock x, y;", {{"A", "", false}, {"B", "", false}, {"C", "", false}}, "A",
                            {{"A", "B", "y == 2", "", "x = 0"}, {"B", "C", "x > 3 && y < 5", "", ""}}),
            "", "T"));
        System* system = compiled.system.get();
        const std::set<Discrete> expected{{0}, {1}};
        EXPECT_EQ(reachable(system, nullptr, 1000), expected);
        for (const Variant& variant : variants) {
            SCOPED_TRACE(variant.name);
            std::unique_ptr<Stage> stage(variant.make());
            EXPECT_EQ(reachable(system, stage.get(), 1000), expected);
        }
    }

    // CSMA/CD keeps its clocks bounded (every location but Wait and Idle has
    // an invariant, and those reset the clock on leaving), so the exact zone
    // graph is finite and serves as the reference.
    TEST_F(ExtrapolationSearchTest, CsmaCdReachesWhatTheExactSearchReaches)
    {
        benchmodels::CompiledModel compiled(benchmodels::csmacd(3));
        System* system = compiled.system.get();
        const std::set<Discrete> exact = reachable(system, nullptr, 200000);
        EXPECT_GT(exact.size(), 10u);
        for (const Variant& variant : variants) {
            SCOPED_TRACE(variant.name);
            std::unique_ptr<Stage> stage(variant.make());
            EXPECT_EQ(reachable(system, stage.get(), 200000), exact);
        }
    }
}
