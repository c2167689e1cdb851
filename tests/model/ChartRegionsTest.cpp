/*
 * Tests how a scenario chart groups its messages, conditions and updates into simulation regions,
 * and how cuts of regions behave. The Chart helper adds a template to the fixture's system and
 * gives it three instance lines, so parts can be added by line index. getSimregions on the chart
 * pairs parts that share a location and numbers the regions from 0, and each instance line then
 * picks and sorts the regions that touch it. Later tests cover the location and prechart rules of
 * a region, the lifetime of placeholders, lookups by line, location and number, the invariant mode
 * of a template, and cut equality, erasure and prechart checks.
 */
#include "model/Records.h"
#include "model/System.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    /** Builds a scenario chart with three instance lines 0, 1 and 2. */
    struct Chart
    {
        // Adds the template to the system, passing false for the timed-automaton flag, then three
        // instance lines. Each line gets a symbol of INSTANCE_LINE type in the chart's frame that
        // refers back to the line, so lines[i] names the i-th line.
        Chart(TimedAutomataSystem& system, const std::string& name, const std::string& mode = "")
            : chart(system.addTemplate(name, frame_t::createFrame(), false, "", mode))
        {
            for (const char* lineName : {"L0", "L1", "L2"}) {
                instanceLine_t* line = chart->addInstanceLine();
                line->symbol = chart->frame.addSymbol(lineName, type_t::create(INSTANCE_LINE), line);
                lines.push_back(line->symbol);
            }
        }

        // Indexes instanceLines directly, so i must be 0, 1 or 2, in the order the constructor
        // added the lines.
        instanceLine_t* line(int i) { return &chart->instanceLines[static_cast<size_t>(i)]; }

        // Adds a message from line from to line to at the given location. Setting prechart puts
        // the message in the prechart.
        message_t* message(int from, int to, int32_t location, bool prechart = false)
        {
            return chart->addMessage(lines[static_cast<size_t>(from)], lines[static_cast<size_t>(to)], location,
                                     prechart);
        }
        // Keeps the anchors in the given order. Order matters: in RegionsOfAWholeChart, c2's
        // update is found only through its second line.
        condition_t* condition(const std::vector<int>& anchors, int32_t location, bool prechart = false)
        {
            std::vector<symbol_t> symbols;
            for (int anchor : anchors) {
                symbols.push_back(lines[static_cast<size_t>(anchor)]);
            }
            return chart->addCondition(symbols, location, prechart, false);
        }
        update_t* update(int anchor, int32_t location, bool prechart = false)
        {
            return chart->addUpdate(lines[static_cast<size_t>(anchor)], location, prechart);
        }

        // The template the system holds; every helper above adds to it.
        template_t* chart;
        // Symbols of the three instance lines, indexed by line number.
        std::vector<symbol_t> lines;
    };

    class ChartRegionsTest : public ::testing::Test
    {
    protected:
        /** The numbers of the parts of a region, -1 for each absent one. */
        static std::vector<int32_t> parts(const simregion_t& region)
        {
            // Dereferences all three pointers, so it relies on getSimregions filling absent parts
            // with placeholder records rather than null.
            return {region.message->number, region.condition->number, region.update->number};
        }

        // Keeps the order of the regions, so comparisons check the order as well as the values.
        static std::vector<int32_t> locations(const std::vector<simregion_t>& regions)
        {
            std::vector<int32_t> result;
            for (const simregion_t& region : regions) {
                result.push_back(region.getLocation());
            }
            return result;
        }

        // Builds a cut whose regions carry nothing but their numbers, duplicates included. The cut
        // tests compare, find and erase by number alone, so the other fields can stay at their
        // defaults.
        static simregion_cut_t cut(const std::vector<int32_t>& numbers)
        {
            simregion_cut_t result;
            for (int32_t number : numbers) {
                simregion_t region;
                region.number = number;
                result.simregions.push_back(region);
            }
            return result;
        }

        // Reads the numbers back in stored order, so the erase test can see which duplicate was
        // removed.
        static std::vector<int32_t> numbers(const simregion_cut_t& cut)
        {
            std::vector<int32_t> result;
            for (const simregion_t& region : cut.simregions) {
                result.push_back(region.number);
            }
            return result;
        }

        // Shared by every Chart a test builds. Each template added to it gets a distinct name.
        TimedAutomataSystem system;
    };
}

TEST_F(ChartRegionsTest, MessageConditionAndUpdateAtOneLocationFormOneRegion)
{
    // The condition on the message's target line, then on its source line:
    // both pair with it.
    for (int conditionLine : {1, 0}) {
        SCOPED_TRACE(conditionLine);
        // Each run adds a new template to the same system, named C1 or C0.
        Chart c(system, "C" + std::to_string(conditionLine));
        message_t* m = c.message(0, 1, 10);
        condition_t* k = c.condition({conditionLine}, 10);
        update_t* u = c.update(0, 10);
        // Message, condition and update are all at location 10, so exactly one region, numbered 0,
        // is expected.
        const std::vector<simregion_t> regions = c.chart->getSimregions();
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_EQ(regions[0].number, 0);
        EXPECT_EQ(regions[0].message, m);
        EXPECT_EQ(regions[0].condition, k);
        EXPECT_EQ(regions[0].update, u);
        EXPECT_EQ(regions[0].placeholders, nullptr);  // nothing absent, nothing allocated
        EXPECT_EQ(regions[0].getLocation(), 10);
    }
}

TEST_F(ChartRegionsTest, RegionsOfAWholeChart)
{
    Chart c(system, "C");
    c.message(0, 1, 10);             // m0
    c.message(1, 2, 20);             // m1: nothing else at 20
    c.condition({0}, 10);            // c0: on the source line of m0
    c.condition({1}, 10);            // c1: on the target line of m0, preferred
    c.condition({2, 0}, 30);         // c2: no message at 30
    c.update(0, 10);                 // u0: on the source line of m0
    c.update(0, 30);                 // u1: found for c2 through its second line
    c.update(1, 40);                 // u2: alone

    // Regions come out as messages first, then the conditions no message took, then the updates no
    // earlier region took, numbered 0 to 4 in that order.
    const std::vector<simregion_t> regions = c.chart->getSimregions();
    const std::vector<std::vector<int32_t>> expected = {
        {0, 1, 0},    // m0 with c1 and u0
        {1, -1, -1},  // m1 alone
        {-1, 0, 0},   // c0, unclaimed, finds u0 again: a part can be in two regions
        {-1, 2, 1},   // c2 with u1
        {-1, -1, 2},  // u2, the only update left
    };
    // Five regions from eight parts: m0 takes c1 and u0, and c2 takes u1.
    ASSERT_EQ(regions.size(), expected.size());
    for (size_t i = 0; i < regions.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(regions[i].number, static_cast<int32_t>(i));
        EXPECT_EQ(parts(regions[i]), expected[i]);
    }
    // Locations follow region order rather than being sorted: c0's region at 10 comes after m1's
    // at 20.
    EXPECT_EQ(locations(regions), (std::vector<int32_t>{10, 20, 10, 30, 40}));

    // Every absent part has a placeholder of its own.
    EXPECT_NE(regions[1].condition, regions[4].condition);
    // Two regions that lack the same kind of part still hold different placeholder objects.
    EXPECT_NE(regions[2].message, regions[3].message);

    // Per line, in location order whatever the order given.
    std::vector<simregion_t> reversed(regions.rbegin(), regions.rend());
    // Expected locations per instance line. A region counts for every line it touches: a message
    // for both its lines, and a condition for each of its anchors.
    const struct
    {
        int line;
        std::vector<int32_t> locations;
    } perLine[] = {
        {0, {10, 10, 30}},  // m0 from it; c0 and u0; c2 and u1
        {1, {10, 20, 40}},  // m0 to it; m1 from it; u2
        {2, {20, 30}},      // m1 to it; c2 spans it
    };
    for (const auto& expectation : perLine) {
        SCOPED_TRACE(expectation.line);
        // Running this with the reversed input and with the original input shows the result is
        // sorted by location whatever order the input had.
        EXPECT_EQ(locations(c.line(expectation.line)->getSimregions(reversed)), expectation.locations);
        EXPECT_EQ(locations(c.line(expectation.line)->getSimregions(regions)), expectation.locations);
    }
    // Only the forward input is checked here. Regions 0 and 2 share location 10, so their relative
    // order comes from this call alone.
    std::vector<int32_t> onLine0;
    for (const simregion_t& region : c.line(0)->getSimregions(regions)) {
        onLine0.push_back(region.number);
    }
    EXPECT_EQ(onLine0, (std::vector<int32_t>{0, 2, 3}));
}

TEST_F(ChartRegionsTest, AnUpdateAloneIsARegionAtItsLocation)
{
    Chart c(system, "C");
    update_t* u = c.update(2, 7, true);
    const std::vector<simregion_t> regions = c.chart->getSimregions();
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(parts(regions[0]), (std::vector<int32_t>{-1, -1, 0}));
    EXPECT_EQ(regions[0].update, u);
    EXPECT_EQ(regions[0].getLocation(), 7);
    EXPECT_TRUE(regions[0].inPrechart());

    // A chart with no parts gives no regions. The temporary Chart adds a template named Empty to
    // the system.
    EXPECT_TRUE(Chart(system, "Empty").chart->getSimregions().empty());
}

TEST_F(ChartRegionsTest, RegionsOwnTheirPlaceholders)
{
    // Declared outside the block so that it outlives the chart and the regions built inside.
    simregion_cut_t kept;
    {
        Chart c(system, "C");
        c.message(0, 1, 5);
        // No message is at location 6, so this condition forms region 1 with a placeholder message
        // and a placeholder update.
        c.condition({2}, 6);
        std::vector<simregion_t> regions = c.chart->getSimregions();
        ASSERT_EQ(regions.size(), 2u);
        kept.simregions.push_back(regions[1]);
        // Built again and again, the placeholders of dropped regions go with
        // them (the leak checker of the sanitizer build sees any that stay).
        for (int i = 0; i < 100; ++i) {
            // Each assignment replaces the vector, dropping the regions of the previous build
            // together with their placeholders.
            regions = c.chart->getSimregions();
        }
    }
    // A copy keeps the placeholders alive after the regions it came from.
    EXPECT_EQ(kept.simregions[0].message->number, -1);
    // The copied region's placeholders still read -1 after the chart's regions are gone.
    EXPECT_EQ(kept.simregions[0].update->number, -1);
    EXPECT_EQ(kept.simregions[0].getLocation(), 6);
}

TEST_F(ChartRegionsTest, LocationAndPrechartOfTheFirstPresentPart)
{
    // Records built outside any chart. Number 0 marks each one as present, while the
    // default-constructed no* records count as absent.
    message_t message;
    message.number = 0;
    message.location = 3;
    message.prechart = false;
    condition_t condition;
    condition.number = 0;
    condition.location = 4;
    condition.prechart = true;
    update_t update;
    update.number = 0;
    update.location = 5;
    update.prechart = true;
    message_t noMessage;
    condition_t noCondition;
    update_t noUpdate;

    // Location and prechart come from the first present part, in the order message, condition,
    // update, and a null part counts as absent. In the second row the message is absent, so the
    // condition gives 4 and true. With no part present the result is -1 and false.
    const struct Case
    {
        message_t* message;
        condition_t* condition;
        update_t* update;
        int32_t location;
        bool prechart;
    } cases[] = {
        {&message, &condition, &update, 3, false},
        {&noMessage, &condition, &update, 4, true},
        {&noMessage, &noCondition, &update, 5, true},
        {nullptr, &noCondition, &update, 5, true},
        {&noMessage, &noCondition, &noUpdate, -1, false},
        {nullptr, nullptr, nullptr, -1, false},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(i);
        simregion_t region;
        region.message = cases[i].message;
        region.condition = cases[i].condition;
        region.update = cases[i].update;
        EXPECT_EQ(region.getLocation(), cases[i].location);
        EXPECT_EQ(region.inPrechart(), cases[i].prechart);
    }

    simregion_t early;
    early.update = &update;
    simregion_t late;
    late.message = &message;
    // late.message points at message, so this also moves message to location 9. It runs after the
    // case loop, so the cases above are unaffected.
    late.message->location = 9;
    // compare_simregion orders by location (5 before 9) and is strict, so a region is never less
    // than itself.
    EXPECT_TRUE(compare_simregion()(early, late));
    EXPECT_FALSE(compare_simregion()(late, early));
    EXPECT_FALSE(compare_simregion()(early, early));
}

TEST_F(ChartRegionsTest, LookUpsByLineLocationAndNumber)
{
    Chart c(system, "C");
    c.condition({0, 2}, 5);   // c0
    c.condition({1}, 5);      // c1
    c.update(1, 5);           // u0
    c.update(0, 5);           // u1
    c.update(0, 8);           // u2
    c.message(0, 1, 5);       // m0
    c.message(1, 0, 8);       // m1

    condition_t* foundCondition = nullptr;
    EXPECT_TRUE(c.chart->findCondition(c.line(2), 5, foundCondition));
    EXPECT_EQ(foundCondition->number, 0);
    EXPECT_TRUE(c.chart->findCondition(c.line(1), 5, foundCondition));
    EXPECT_EQ(foundCondition->number, 1);
    // Reset, so that the checks below show a failed lookup leaves the out-parameter untouched.
    foundCondition = nullptr;
    EXPECT_FALSE(c.chart->findCondition(c.line(1), 8, foundCondition));
    // A null line finds nothing and returns false.
    EXPECT_FALSE(c.chart->findCondition(nullptr, 5, foundCondition));
    EXPECT_EQ(foundCondition, nullptr);

    // Lines are told apart by their numbers, not their addresses.
    instanceLine_t likeLine2;
    // Only instanceNumber is set, yet the lookup matches c0. This shows the match uses the number,
    // not the line's address.
    likeLine2.instanceNumber = 2;
    EXPECT_TRUE(c.chart->findCondition(&likeLine2, 5, foundCondition));
    EXPECT_EQ(foundCondition->number, 0);

    update_t* foundUpdate = nullptr;
    EXPECT_TRUE(c.chart->findUpdate(c.line(0), 8, foundUpdate));
    EXPECT_EQ(foundUpdate->number, 2);
    EXPECT_FALSE(c.chart->findUpdate(c.line(2), 5, foundUpdate));
    // Over several lines: the lines in their order decide, not the queue.
    EXPECT_TRUE(c.chart->findUpdate(std::vector<instanceLine_t*>{c.line(2), c.line(0), c.line(1)}, 5, foundUpdate));
    EXPECT_EQ(foundUpdate->number, 1);
    EXPECT_FALSE(c.chart->findUpdate(std::vector<instanceLine_t*>{c.line(2)}, 5, foundUpdate));
    // An empty list of lines finds nothing.
    EXPECT_FALSE(c.chart->findUpdate(std::vector<instanceLine_t*>{}, 5, foundUpdate));

    // These return iterators into the chart's vectors. Parts are numbered in the order they were
    // added, so number n sits at index n, and an unknown number gives end().
    EXPECT_EQ(c.chart->findMessageByNumber(1), c.chart->messages.begin() + 1);
    EXPECT_EQ(c.chart->findMessageByNumber(2), c.chart->messages.end());
    EXPECT_EQ(c.chart->findUpdateByNumber(2), c.chart->updates.begin() + 2);
    EXPECT_EQ(c.chart->findUpdateByNumber(-1), c.chart->updates.end());
    EXPECT_EQ(c.chart->findConditionByNumber(0), c.chart->conditions.begin());
    EXPECT_EQ(c.chart->findConditionByNumber(5), c.chart->conditions.end());
}

TEST_F(ChartRegionsTest, InvariantMode)
{
    // The mode must be exactly invariant, compared without regard to case. A template built as a
    // timed automaton is not invariant even with that mode.
    const struct
    {
        bool timedAutomaton;
        std::string mode;
        bool invariant;
    } cases[] = {
        {false, "invariant", true},
        {false, "Invariant", true},
        {false, "INVARIANT", true},
        {false, "existential", false},
        {false, "invariants", false},
        {false, "invarian", false},
        {false, "", false},
        {true, "invariant", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Every template goes into the same system, so each gets its own name T0, T1 and so on.
        template_t* t = system.addTemplate("T" + std::to_string(n++), frame_t::createFrame(), c.timedAutomaton,
                                           "", c.mode);
        EXPECT_EQ(t->isInvariant(), c.invariant);
    }
}

TEST_F(ChartRegionsTest, CutsCompareTheirRegionNumbers)
{
    // Equality ignores order but counts duplicates: {1, 1, 2} equals {1, 2, 1}, while {1, 1}
    // differs from {1, 2}, and cuts of different sizes differ.
    const struct
    {
        std::vector<int32_t> a;
        std::vector<int32_t> b;
        bool equal;
    } cases[] = {
        {{1, 2}, {2, 1}, true},
        {{1, 1}, {1, 2}, false},
        {{1, 2}, {1, 1}, false},
        {{1, 2}, {1}, false},
        {{}, {}, true},
        {{1, 1, 2}, {1, 2, 1}, true},
        {{3}, {3}, true},
    };
    for (const auto& c : cases) {
        // Prints both number lists when a case fails.
        EXPECT_EQ(cut(c.a).equals(cut(c.b)), c.equal) << ::testing::PrintToString(c.a) << " "
                                                      << ::testing::PrintToString(c.b);
    }
}

TEST_F(ChartRegionsTest, CutsEraseAndFindRegions)
{
    simregion_cut_t regions = cut({1, 2, 1});
    EXPECT_TRUE(regions.contains(2));
    EXPECT_FALSE(regions.contains(3));
    // Removes only the first region numbered 1, leaving {2, 1}.
    regions.erase(1);
    EXPECT_EQ(numbers(regions), (std::vector<int32_t>{2, 1}));
    // Erasing a number the cut lacks changes nothing.
    regions.erase(7);
    EXPECT_EQ(numbers(regions), (std::vector<int32_t>{2, 1}));
    regions.erase(1);
    regions.erase(2);
    EXPECT_TRUE(regions.simregions.empty());
    EXPECT_FALSE(regions.contains(1));
}

TEST_F(ChartRegionsTest, CutsInThePrechart)
{
    Chart c(system, "C");
    // Messages at locations 1 and 2 are in the prechart, and the one at 3 is not. Each message
    // forms its own region, numbered in that order.
    c.message(0, 1, 1, true);
    c.message(1, 2, 2, true);
    c.message(2, 0, 3, false);
    const std::vector<simregion_t> regions = c.chart->getSimregions();
    simregion_cut_t pre;
    // A cut with no regions counts as in the prechart.
    EXPECT_TRUE(pre.inPrechart());  // empty
    // In every case here, the one-argument form gives true only when the cut and the given region
    // are both in the prechart.
    EXPECT_TRUE(pre.inPrechart(regions[0]));
    EXPECT_FALSE(pre.inPrechart(regions[2]));
    pre.simregions = {regions[0], regions[1]};
    EXPECT_TRUE(pre.inPrechart());
    EXPECT_TRUE(pre.inPrechart(regions[1]));
    EXPECT_FALSE(pre.inPrechart(regions[2]));
    pre.simregions.push_back(regions[2]);
    EXPECT_FALSE(pre.inPrechart());
    // Once the cut holds a region outside the prechart, even a prechart region gives false.
    EXPECT_FALSE(pre.inPrechart(regions[0]));
    // A default region has no parts, so it is not in the prechart.
    EXPECT_FALSE(pre.inPrechart(simregion_t()));
}
