/*
 * Checks SymmetryFilter, which reduces states that differ only by a permutation of a scalar set's
 * elements to one representative. It does this by permuting the processes, array entries, clocks
 * and set-typed values tied to each element. The fixture compiles a model from the benchmodels XML
 * helpers and gives the filter the system and the compiler's scalar-set information. It then
 * prepares the filter into the collector out and fills the pool with 8 states. Tests either call
 * canonize on a state directly or feed a Successor through tryPut and read the states out takes.
 * TearDown releases out and expects all 8 states back in the pool.
 */
#include "../../bench/models/ModelGenerator.h"
#include "CompiledModel.h"
#include "FilterNetwork.h"

#include "base/PropertyKeys.h"
#include "dbm/Bound.h"
#include "filters/SymmetryFilter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
    using benchmodels::document;
    using benchmodels::templateXml;

    /** A model's symmetry stage, fed by hand and ending in a collector. */
    class SymmetryFilterTest : public ::testing::Test
    {
    protected:
        static constexpr size_t poolSize = 8;

        void load(const std::string& xml)
        {
            model = std::make_unique<CompiledModel>(xml);
            ASSERT_TRUE(model->faults.empty()) << model->faults.front();
            system = model->system;
            filter.setProperty(&base::keys::SYSTEM, system.get());
            // The scalar-set information is set alongside the system before prepare; the tests
            // later read the resulting sets through set().
            filter.setProperty(&base::keys::SCALARSET_INFO, model->compiler->getScalarInfo());
            filter.setSink(&out);
            filter.prepare();
            fillStatePool(system.get(), poolSize);
        }

        void TearDown() override
        {
            out.release();
            if (system) {
                EXPECT_EQ(system->statePool.size(), poolSize);
            }
        }

        // The k-th scalar set found by the filter; at() throws when there are fewer.
        const SymmetryFilter::scalarset_t& set(size_t k = 0) const { return filter.getScalarsets().at(k); }

        SymbolicState* initial() { return system->getInitialState(nullptr); }

        /** The state with the zone of its clocks freed and then constrained by the (i, j, bound) list. */
        SymbolicState* withZone(const std::vector<dbm::constraint_t>& constraints)
        {
            SymbolicState* state = initial();
            // up() removes the upper bounds, and unconstrainClock frees each clock from index 1
            // on, index 0 being the reference. Only the listed constraints then shape the zone.
            state->zone.up();
            for (uint32_t c = 1; c < state->zone.getDimension(); ++c) {
                state->zone.unconstrainClock(c);
            }
            for (const dbm::constraint_t& k : constraints) {
                // constrain answers false when the zone turns empty, and every listed zone is
                // expected to stay non-empty.
                EXPECT_TRUE(state->zone.constrain(k.i, k.j, k.bound));
            }
            return state;
        }

        /** Feeds the state alone, without edges; the collector takes what comes out. */
        bool feed(SymbolicState* state)
        {
            // The state alone, with the edge list that is only its null end.
            Successor item(state, ConstEdgeArray(noEdges));
            return filter.tryPut(&item);
        }

        static Edge* const noEdges[1];

        std::unique_ptr<CompiledModel> model;
        base::Pointer<System> system;
        SymmetryFilter filter;
        Collector out;
    };

    Edge* const SymmetryFilterTest::noEdges[1] = {nullptr};

    /** Template P over a scalar set of size 2, instantiated for both elements; locations A, B, C. */
    std::string twoProcesses(const std::string& declaration = "", const std::string& local = "")
    {
        // Two instances, one per element of id_t, each with locations A, B and C and a self loop
        // on A.
        return document("typedef scalar[2] id_t;\n" + declaration,
                        templateXml("P", "const id_t i", local, {{"A", ""}, {"B", ""}, {"C", ""}}, "A",
                                    {{"A", "A", "", "", ""}}),
                        "", "P");
    }

    /** The location numbers of the processes. */
    std::vector<int32_t> locationNumbers(SymbolicState* state)
    {
        std::vector<int32_t> numbers;
        for (int32_t p = 0; p < state->getProcessCount(); ++p) {
            // Each process must still sit in one of its own locations; a swap that moved a
            // location to the wrong process would show here.
            EXPECT_EQ(state->getLocationOf(p)->process, p);
            numbers.push_back(state->getLocationOf(p)->number);
        }
        return numbers;
    }

    TEST_F(SymmetryFilterTest, ProcessesOfAScalarSetAreOrderedByTheirLocations)
    {
        load(twoProcesses());
        // One permuted set, whose element 0 lists process 0 and element 1 lists process 1.
        ASSERT_EQ(filter.getPermutedCount(), 1u);
        ASSERT_EQ(set().elements[0].locations, std::vector<int32_t>{0});
        ASSERT_EQ(set().elements[1].locations, std::vector<int32_t>{1});
        // Processes are reordered so that location numbers ascend: {1, 0} becomes {0, 1} and {2,
        // 0} becomes {0, 2}, while equal locations {1, 1} stay as they are.
        const struct
        {
            std::vector<int> before;
            std::vector<int32_t> after;
        } cases[] = {
            {{0, 1}, {0, 1}},
            {{1, 0}, {0, 1}},
            {{2, 0}, {0, 2}},
            {{2, 1}, {1, 2}},
            {{1, 1}, {1, 1}},
        };
        for (const auto& c : cases) {
            SymbolicState* state = initial();
            for (size_t p = 0; p < 2; ++p) {
                state->setLocation(static_cast<int32_t>(p),
                                   system->processes[p]->locations[static_cast<size_t>(c.before[p])]);
            }
            filter.canonize(state);
            EXPECT_EQ(locationNumbers(state), c.after) << c.before[0] << " " << c.before[1];
            state->recycle();
        }
    }

    TEST_F(SymmetryFilterTest, ArrayIndexedByTheSetIsSortedAndValuesOfTheSetFollowTheirElements)
    {
        // One set of three elements. a[S] gives each element one variable, and v is the set's one
        // data variable that names an element.
        load(document("typedef scalar[3] S;\nint a[S];\nS v;\n",
                      templateXml("T", "", "", {{"A", ""}}, "A", {}), "Q = T();", "Q"));
        ASSERT_EQ(set().data.size(), 1u);
        for (const SymmetryFilter::element_t& element : set().elements) {
            ASSERT_EQ(element.variables.size(), 1u);
        }
        // v names element 0, the 5; naming a 2 it ends at the first 2.
        const struct
        {
            int32_t v;
            int32_t after;
        } cases[] = {{0, 2}, {1, 0}, {2, 0}};
        // Element 0 holds 5, and elements 1 and 2 hold 2.
        const int32_t values[] = {5, 2, 2};
        for (const auto& c : cases) {
            SymbolicState* state = initial();
            for (size_t e = 0; e < 3; ++e) {
                ASSERT_TRUE(set().elements[e].variables[0]->setValue(state, values[e]));
            }
            ASSERT_TRUE(set().data[0]->setValue(state, c.v));
            // Sorting {5, 2, 2} into {2, 2, 5} moves the 5 from position 0 to 2, so v = 0 must
            // become 2.
            filter.canonize(state);
            std::vector<int32_t> array;
            for (size_t e = 0; e < 3; ++e) {
                array.push_back(set().elements[e].variables[0]->getValue(state));
            }
            EXPECT_EQ(array, (std::vector<int32_t>{2, 2, 5})) << "v = " << c.v;
            EXPECT_EQ(set().data[0]->getValue(state), c.after) << "v = " << c.v;
            state->recycle();
        }
    }

    TEST_F(SymmetryFilterTest, EveryPermutationOfAStateCanonisesToOneRepresentative)
    {
        // Seven elements, each a process with a place of its own in an array,
        // and values of the set's type outside the elements.
        std::vector<benchmodels::LocationText> locations;
        // One location per element, L0 to L6, so every element can take a distinct place.
        for (int k = 0; k < 7; ++k) {
            locations.push_back({"L" + std::to_string(k), ""});
        }
        // int[0,9] a[S] gives each element one bounded value, and v together with q[3] makes four
        // data variables that name elements.
        load(document("typedef scalar[7] S;\nint[0,9] a[S];\nS v;\nS q[3];\n",
                      templateXml("P", "const S i", "", locations, "L0", {{"L0", "L0", "", "", ""}}), "", "P"));
        ASSERT_EQ(filter.getPermutedCount(), 1u);
        ASSERT_EQ(set().data.size(), 4u);
        const size_t m = 7;

        // Element e holds location at[e] and value held[e]; the data name elements.
        const std::vector<int> at{3, 0, 6, 2, 5, 1, 4};
        // at holds each location number 0 to 6 once, so sorting by location leaves no ties.
        const std::vector<int32_t> held{1, 2, 3, 4, 5, 6, 7};
        const std::vector<int32_t> named{2, 6, 0, 3};
        // The state in which element e holds what element from[e] holds above.
        const auto permuted = [&](const std::vector<uint32_t>& from) {
            // Element e takes the location and value of element from[e], and to records that those
            // contents now sit at e. Each datum naming n is then rewritten to to[n], so it still
            // names the same contents.
            SymbolicState* state = initial();
            std::vector<int32_t> to(m);
            for (size_t e = 0; e < m; ++e) {
                const SymmetryFilter::element_t& element = set().elements[e];
                // element.locations lists process numbers, as the first test shows; the first
                // entry is the element's process.
                const auto p = static_cast<size_t>(element.locations.at(0));
                state->setLocation(static_cast<int32_t>(p),
                                   system->processes[p]->locations[static_cast<size_t>(at[from[e]])]);
                EXPECT_TRUE(element.variables.at(0)->setValue(state, held[from[e]]));
                to[from[e]] = static_cast<int32_t>(e);
            }
            for (size_t d = 0; d < named.size(); ++d) {
                EXPECT_TRUE(set().data[d]->setValue(state, to[static_cast<size_t>(named[d])]));
            }
            return state;
        };
        // Locations, array values and data, in that order.
        const auto contents = [&](SymbolicState* state) {
            std::vector<int32_t> all = locationNumbers(state);
            for (const SymmetryFilter::element_t& element : set().elements) {
                all.push_back(element.variables[0]->getValue(state));
            }
            for (Variable* variable : set().data) {
                all.push_back(variable->getValue(state));
            }
            return all;
        };

        // The identity permutation gives the reference representative.
        SymbolicState* state = permuted({0, 1, 2, 3, 4, 5, 6});
        filter.canonize(state);
        const std::vector<int32_t> canonical = contents(state);
        state->recycle();
        // Ordered by location; the values and the names went with their elements.
        std::vector<int32_t> expected{0, 1, 2, 3, 4, 5, 6, 2, 6, 4, 1, 7, 5, 3};
        // Sorting by location yields the element values 2, 6, 4, 1, 7, 5, 3. Because locations are
        // 0 to 6, an element's new position equals its location number, so a datum naming n ends
        // up naming at[n]. For named {2, 6, 0, 3} that appends 6, 4, 3, 2.
        for (int32_t n : named) {
            expected.push_back(at[static_cast<size_t>(n)]);
        }
        EXPECT_EQ(canonical, expected);

        // Every permutation of the same contents must canonise to exactly what the identity gave.
        const std::vector<std::vector<uint32_t>> permutations{
            {1, 2, 3, 4, 5, 6, 0}, // one cycle through all seven
            {6, 0, 1, 2, 3, 4, 5},
            {6, 5, 4, 3, 2, 1, 0}, // three exchanges
            {1, 2, 0, 4, 5, 6, 3}, // a three-cycle and a four-cycle
            {0, 1, 2, 3, 4, 6, 5},
            {1, 6, 3, 2, 5, 4, 0},
        };
        for (const std::vector<uint32_t>& from : permutations) {
            state = permuted(from);
            filter.canonize(state);
            EXPECT_EQ(contents(state), canonical) << "from " << ::testing::PrintToString(from);
            state->recycle();
        }
    }

    TEST_F(SymmetryFilterTest, ClocksOfEqualElementsDecideByTheirOrderInTheZone)
    {
        // y (clock 1) is global, each process has its own x.
        load(twoProcesses("clock y;", "clock x;"));
        // The clock indices of x for elements 0 and 1.
        const uint32_t a = static_cast<uint32_t>(set().elements[0].clocks.at(0));
        const uint32_t b = static_cast<uint32_t>(set().elements[1].clocks.at(0));
        const uint32_t y = 1;
        // y - x_b <= 1 everywhere, so that an exchange shows in the rows and columns.
        const dbm::constraint_t tie{y, b, le(1)};
        // An exchange is expected exactly when x_b is ordered below x_a. Both "neither", where
        // each difference is at most 2, and "equal" leave the order as it is.
        const struct
        {
            const char* name;
            std::vector<dbm::constraint_t> zone;
            bool exchanged;
        } cases[] = {
            {"x_a <= x_b, not equal", {{a, b, le(0)}, {b, a, le(3)}, tie}, false},
            {"x_a < x_b", {{a, b, dbm::lsZero}, tie}, false},
            {"x_b <= x_a, not equal", {{b, a, le(0)}, {a, b, le(3)}, tie}, true},
            {"x_b < x_a", {{b, a, dbm::lsZero}, tie}, true},
            {"neither", {{a, b, le(2)}, {b, a, le(2)}, tie}, false},
            {"equal", {{a, b, le(0)}, {b, a, le(0)}, tie}, false},
        };
        for (const auto& c : cases) {
            SymbolicState* state = withZone(c.zone);
            // The one zone is copied before canonising, since canonize works on the state in
            // place.
            const dbm::zone_t before = *state->zone.begin();
            filter.canonize(state);
            // A single zone stays a single zone.
            ASSERT_EQ(state->zone.size(), 1u);
            const dbm::zone_t& after = *state->zone.begin();
            // moved swaps a and b when an exchange is expected and maps every other index to
            // itself. after(moved(i), moved(j)) must then equal before(i, j).
            const auto moved = [&](uint32_t k) { return !c.exchanged ? k : k == a ? b : k == b ? a : k; };
            for (uint32_t i = 0; i < before.getDimension(); ++i) {
                for (uint32_t j = 0; j < before.getDimension(); ++j) {
                    EXPECT_EQ(after(moved(i), moved(j)), before(i, j)) << c.name << " at " << i << "," << j;
                }
            }
            state->recycle();
        }
    }

    TEST_F(SymmetryFilterTest, EachZoneOfASuccessorBecomesACanonicalSuccessorOfItsOwn)
    {
        load(twoProcesses("clock y;", "clock x;"));
        const uint32_t a = static_cast<uint32_t>(set().elements[0].clocks.at(0));
        const uint32_t b = static_cast<uint32_t>(set().elements[1].clocks.at(0));
        const uint32_t y = 1;
        // Three disjoint zones told apart by y: the first and the third need the exchange.
        SymbolicState* state = withZone({{b, a, le(0)}, {a, b, le(3)}, {y, 0, le(10)}});
        // The first zone has y <= 10 and x_b <= x_a. The loop adds zones with low <= y <= low +
        // 10: for 20 with x_a <= x_b, already in order, and for 40 with x_b <= x_a.
        for (int32_t low : {20, 40}) {
            SymbolicState* part = withZone({{y, 0, le(low + 10)}, {0, y, le(-low)}});
            part->zone.constrain(low == 20 ? a : b, low == 20 ? b : a, le(0));
            state->zone.unionWith(part->zone);
            part->recycle();
        }
        // The three y ranges do not overlap, so the union keeps three zones.
        ASSERT_EQ(state->zone.size(), 3u);
        std::vector<int32_t> lows;
        for (const dbm::zone_t& zone : state->zone) {
            // zone(0, y) bounds 0 - y <= -low, so the negated constant gives each zone's low. The
            // lows are read back because the union decides the order in which zones are kept.
            lows.push_back(-dbm::boundConstant(zone(0, y)));
        }

        Edge* edge = system->processes[0]->edges.at(0).get();
        Edge* const edges[2] = {edge, nullptr};
        Successor item(state, ConstEdgeArray(edges));
        // The collector refuses everything, so the filter's answer is false.
        out.answer = false;
        EXPECT_FALSE(filter.tryPut(&item));

        ASSERT_EQ(out.items.size(), 3u);
        // Zones 2 and 3 on new states first, zone 1 on the state that came in last.
        const int32_t expectedLows[] = {lows[1], lows[2], lows[0]};
        for (size_t k = 0; k < 3; ++k) {
            SymbolicState* result = out.items[k].state;
            // Only the last item uses the incoming state.
            EXPECT_EQ(result == state, k == 2);
            EXPECT_EQ(out.items[k].edges, std::vector<Edge*>{edge});
            ASSERT_EQ(result->zone.size(), 1u);
            const dbm::zone_t& zone = *result->zone.begin();
            EXPECT_EQ(-dbm::boundConstant(zone(0, y)), expectedLows[k]);
            // Every zone comes out with x_a <= x_b, whether or not it needed the exchange.
            EXPECT_LE(zone(a, b), dbm::leZero) << "zone " << k << " keeps x_a <= x_b";
        }
    }

    TEST_F(SymmetryFilterTest, TheAnswerIsTrueWhenAnySplitSuccessorIsTaken)
    {
        load(twoProcesses("", "clock x;"));
        const uint32_t a = static_cast<uint32_t>(set().elements[0].clocks.at(0));
        const uint32_t b = static_cast<uint32_t>(set().elements[1].clocks.at(0));
        // x_a <= x_b - 1 and x_b <= x_a - 1 give two disjoint zones, each calling for a different
        // order.
        SymbolicState* state = withZone({{a, b, le(-1)}});
        SymbolicState* other = withZone({{b, a, le(-1)}});
        state->zone.unionWith(other->zone);
        other->recycle();
        ASSERT_EQ(state->zone.size(), 2u);

        // The collector takes only the first item it sees.
        class FirstOnly : public pipeline::Sink<Successor>
        {
        public:
            // Answers true only for the first successor and false for every later one.
            bool tryPut(Successor* successor) override
            {
                taken.push_back(successor->state);
                return taken.size() == 1;
            }
            std::vector<SymbolicState*> taken;
        } sink;
        filter.setSink(&sink);
        // One accepted successor is enough for true, yet both split successors still reach the
        // sink.
        EXPECT_TRUE(feed(state));
        ASSERT_EQ(sink.taken.size(), 2u);
        // These states went to sink, not to out, so the test recycles them here.
        for (SymbolicState* s : sink.taken) {
            s->recycle();
        }
    }

    TEST_F(SymmetryFilterTest, EveryUnnamedUseOfAScalarSetIsASetOfItsOwn)
    {
        // Two unnamed scalar[2] uses are two sets, and a named S shared by an array and a variable
        // is one set. A template's unnamed sets are shared by its two instances, giving each
        // element two variables. A template typedef S that reuses the global name is still a
        // separate set.
        const struct
        {
            const char* name;
            std::string global;
            std::string local;
            int instances;
            std::vector<uint32_t> sizes;
            std::vector<size_t> variablesPerElement;
        } cases[] = {
            {"two unnamed global arrays", "int a[scalar[2]];\nint b[scalar[2]];", "", 1, {2, 2}, {1, 1}},
            {"one named set for an array and a variable", "typedef scalar[2] S;\nint a[S];\nS v;", "", 1, {2}, {1}},
            {"two unnamed sets in a template", "", "int c[scalar[2]];\nint d[scalar[3]];", 2, {2, 3}, {2, 2}},
            {"a template's set named as a global one", "typedef scalar[2] S;\nint a[S];",
             "typedef scalar[3] S;\nint d[S];", 1, {2, 3}, {1, 1}},
        };
        for (const auto& c : cases) {
            std::string instantiation;
            std::string processes;
            // Builds one "Qk = T();" line per instance and the process list "Q1, Q2".
            for (int k = 1; k <= c.instances; ++k) {
                instantiation += "Q" + std::to_string(k) + " = T();\n";
                processes += std::string(k > 1 ? ", " : "") + "Q" + std::to_string(k);
            }
            CompiledModel compiled(
                document(c.global, templateXml("T", "", c.local, {{"A", ""}}, "A", {}), instantiation, processes));
            ASSERT_TRUE(compiled.faults.empty()) << c.name << ": " << compiled.faults.front();
            // Only the properties are set; the sets are read without prepare or a sink.
            SymmetryFilter stage;
            stage.setProperty(&base::keys::SYSTEM, compiled.system.get());
            stage.setProperty(&base::keys::SCALARSET_INFO, compiled.compiler->getScalarInfo());
            std::vector<uint32_t> sizes;
            std::vector<size_t> variables;
            for (const SymmetryFilter::scalarset_t& s : stage.getScalarsets()) {
                sizes.push_back(s.size);
                // Counts only element 0's variables.
                variables.push_back(s.elements.at(0).variables.size());
            }
            EXPECT_EQ(sizes, c.sizes) << c.name;
            EXPECT_EQ(variables, c.variablesPerElement) << c.name;
            // Every set found here is also counted as permuted.
            EXPECT_EQ(stage.getPermutedCount(), c.sizes.size()) << c.name;
        }
    }
}
