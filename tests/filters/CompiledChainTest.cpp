/*
 * Compiles a small network from XML and runs its initial state through a transition filter alone,
 * then through a chain of transition, lazy copy, successor and delay filters into a collector. The
 * tests check transition order, successor zones, variable values, and that states return to the
 * system's pool. A last test only checks that generated fischer and csmacd models compile with the
 * expected process count.
 */
#include "CompiledModel.h"
#include "FilterNetwork.h"

#include "../../bench/models/ModelGenerator.h"

#include "base/PropertyKeys.h"
#include "filters/DelayFilter.h"
#include "filters/LazyCopyFilter.h"
#include "filters/SuccessorFilter.h"
#include "filters/TransitionFilter.h"

namespace
{
    using benchmodels::templateXml;

    /** "P.A->B" for every edge of a transition, blank separated. */
    std::string nameOf(const std::vector<Edge*>& edges)
    {
        // Parts are joined with single spaces, so an empty edge list gives an empty string, which
        // is how the end marker shows.
        std::string text;
        for (Edge* edge : edges) {
            text += (text.empty() ? "" : " ") + edge->process->name + "." + edge->source->name + "->" +
                    edge->target->name;
        }
        return text;
    }

    std::string network()
    {
        // S's A->A sets v=1, its c! edge needs v==0 and resets x, and its b! edge leads to the
        // committed C. R answers c, and b under v==0. Q answers b, and loops on c.
        std::string xml = "<nta><declaration>chan c; broadcast chan b; int v;</declaration>";
        xml += templateXml("S", "", "clock x;", {{"A", "", false}, {"B", "x <= 5", false}, {"C", "", true}}, "A",
                           {{"A", "A", "x >= 3", "", "v = 1"},
                            {"A", "B", "v == 0", "c!", "x = 0"},
                            {"A", "C", "", "b!", ""}});
        xml += templateXml("R", "", "", {{"A", "", false}, {"B", "", false}}, "A",
                           {{"A", "B", "", "c?", ""}, {"A", "B", "v == 0", "b?", ""}});
        xml += templateXml("Q", "", "", {{"A", "", false}, {"B", "", false}}, "A",
                           {{"A", "B", "", "b?", ""}, {"A", "A", "", "c?", ""}});
        return xml + "<system>system S, R, Q;</system></nta>";
    }

    class CompiledChainTest : public ::testing::Test
    {
    protected:
        // Only the transition filter is given the system and a prepare call here.
        void chain(System* system)
        {
            transition.setProperty(&base::keys::SYSTEM, system);
            transition.setSink(&copy);
            copy.setSink(&successor);
            successor.setSink(&delay);
            delay.setSink(&out);
            transition.prepare();
        }

        std::vector<std::string> namesReceived() const
        {
            std::vector<std::string> names;
            for (const Item& item : out.items) {
                // Flush items show as flush. Others show by nameOf, so the end marker shows as an
                // empty name.
                names.push_back(item.flush ? "flush" : nameOf(item.edges));
            }
            return names;
        }

        TransitionFilter transition;
        LazyCopyFilter copy;
        SuccessorFilter successor;
        DelayFilter delay;
        Collector out;
    };

    TEST_F(CompiledChainTest, TransitionsOfACompiledNetworkInOrder)
    {
        CompiledModel compiled(network());
        ASSERT_EQ(compiled.faults, std::vector<std::string>{});
        System* system = compiled.system.get();
        transition.setProperty(&base::keys::SYSTEM, system);
        transition.setSink(&out);
        transition.prepare();

        SymbolicState* state = system->getInitialState(nullptr);
        state->delay();
        transition.tryPut(state);
        // S's local step, the c handshake with R, then with Q, then the broadcast received by both
        // R and Q, then the end marker.
        const std::vector<std::string> expected{"S.A->A", "S.A->B R.A->B", "S.A->B Q.A->A", "S.A->C R.A->B Q.A->B", ""};
        EXPECT_EQ(namesReceived(), expected);
        out.release();
        // Every item referred to the one initial state, so releasing returns just that state to
        // the pool.
        EXPECT_EQ(system->statePool.size(), 1u);
    }

    TEST_F(CompiledChainTest, SuccessorsOfACompiledNetworkAreDelayedTargetStates)
    {
        CompiledModel compiled(network());
        ASSERT_EQ(compiled.faults, std::vector<std::string>{});
        System* system = compiled.system.get();
        chain(system);

        SymbolicState* state = system->getInitialState(nullptr);
        // A successor with no edges takes the initial state through the delay filter alone. The
        // item is then cleared without release, because the same state is put into the transition
        // filter next.
        Edge* const none[1] = {nullptr};
        Successor initial(state, ConstEdgeArray(none));
        ASSERT_TRUE(delay.tryPut(&initial));
        ASSERT_EQ(out.items.size(), 1u);
        out.items.clear();

        transition.tryPut(state);
        // The broadcast enters a committed location: no delay there.
        const std::vector<std::string> expected{"S.A->A", "S.A->B R.A->B", "S.A->B Q.A->A", "S.A->C R.A->B Q.A->B"};
        EXPECT_EQ(namesReceived(), expected);
        ASSERT_EQ(out.items.size(), 4u);
        // S's guard gives x>=3, and its assignment leaves v, the first variable, at 1.
        EXPECT_EQ(out.items[0].zone, "S.x>=3");
        EXPECT_EQ(out.items[0].state->readVariables()[0], 1);
        // x is reset and then delayed up to B's invariant.
        EXPECT_EQ(out.items[1].zone, "S.x<=5");
        EXPECT_EQ(out.items[3].state->getLocationOf(0)->name, "C");
        EXPECT_EQ(out.items[3].zone, "");
        const size_t states = out.items.size();
        out.release();
        // Each of the four successors brings its own state back to the pool.
        EXPECT_EQ(system->statePool.size(), states);
    }

    TEST(GeneratedModelCompileTest, BothProtocolsCompile)
    {
        for (int n : {2, 10}) {
            SCOPED_TRACE(n);
            for (const std::string& xml : {benchmodels::fischer(n), benchmodels::csmacd(n)}) {
                CompiledModel compiled(xml);
                ASSERT_EQ(compiled.faults, std::vector<std::string>{});
                ASSERT_TRUE(compiled.system);
                // A model with a Bus template has one process more than n.
                EXPECT_EQ(compiled.system->processes.size(), static_cast<size_t>(xml.find("Bus") == std::string::npos ? n : n + 1));
            }
        }
    }
}
