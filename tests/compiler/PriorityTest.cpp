/*
 * Tests how the compiler turns channel priority declarations into the flat priority matrix of
 * System, both with and without Compiler::forceFullPriorityOrder. It also tests how clock bounds
 * are collected for each location. The fixture declares channels a, b and c, which the
 * expectations place at rows 1 to 3 after the default entry at 0. bits reads the matrix back as
 * (higher, lower) pairs, and compileFailure returns the error text. A separate test checks that
 * analyseProcesses gives each location the bounds of its own guards and invariants and of what
 * follows it.
 */
#include "ModelFixture.h"

#include "model/Template.h"
#include "runtime/Location.h"

#include <cmath>
#include <iostream>

using namespace ZALT;
using namespace ZALT::Constants;

// Runs plainly and with KORVAL_FORCE_FULL_PRIORITY_ORDER set (see
// CMakeLists.txt); each test checks what the switch asks for.

namespace
{
    class PriorityOrderSwitchTest : public ModelFixture
    {
    protected:
        void SetUp() override
        {
            a = declare("a", chanType());
            b = declare("b", chanType());
            c = declare("c", chanType());
        }

        std::string compileFailure()
        {
            try {
                compileQuietly();
            } catch (const CompileError& error) {
                // Priority errors are expected to carry the pair (0, 2147483647) rather than a
                // position taken from the source.
                EXPECT_EQ(error.getPosition(), std::make_pair(0, 2147483647)) << "no source position";
                return error.what();
            }
            return "none";
        }

        /** The set bits (higher, lower) of the priority matrix. */
        std::set<std::pair<int32_t, int32_t>> bits() const
        {
            std::set<std::pair<int32_t, int32_t>> result;
            // The matrix is square and stored row by row, so its side is the square root of its
            // size. For example, 16 entries give n = 4, and k = 13 becomes row 3, column 1,
            // meaning c is above a.
            const size_t n = static_cast<size_t>(std::llround(std::sqrt(double(system->priorities.size()))));
            for (size_t k = 0; k < system->priorities.size(); ++k) {
                if (system->priorities[k]) {
                    result.insert({int32_t(k / n), int32_t(k % n)});
                }
            }
            return result;
        }

        sym a, b, c;
    };

    TEST_F(PriorityOrderSwitchTest, GroupsOfOneDeclaration)
    {
        // a, b < c
        model.beginChanPriority(id(a));
        model.addChanPriority(',', id(b));
        model.addChanPriority('<', id(c));
        compileQuietly();
        EXPECT_TRUE(system->hasPriorities);
        // With the switch, every channel of the group is also placed above the default entry 0,
        // which gives a total order. Without it, only c over a and over b is recorded.
        if (Compiler::forceFullPriorityOrder) {
            // The whole first group lies above the default entry: a total order.
            EXPECT_EQ(bits(), (std::set<std::pair<int32_t, int32_t>>{{1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}}));
            EXPECT_TRUE(system->totalPriorityOrder);
        } else {
            EXPECT_EQ(bits(), (std::set<std::pair<int32_t, int32_t>>{{3, 1}, {3, 2}}));
        }
    }

    TEST_F(PriorityOrderSwitchTest, TheDefaultEntryAndChannelArrays)
    {
        const sym cs = declare("cs", array(chanType(), 0, 2)); // channels 4, 5, 6
        // default < a; cs < b
        model.beginChanPriority(expr());
        model.addChanPriority('<', id(a));
        model.beginChanPriority(id(cs));
        model.addChanPriority('<', id(b));
        // When the full order is forced, two separate declarations are refused, so only the plain
        // mode goes on to compile.
        if (Compiler::forceFullPriorityOrder) {
            EXPECT_EQ(compileFailure(), "$Priority_declaration_must_be_on_single_line");
            return;
        }
        compileQuietly();
        const std::set<std::pair<int32_t, int32_t>> found = bits();
        // a above the default, so above every unnamed channel (c) after expansion.
        EXPECT_TRUE(found.count({1, 0}));
        // c is named in no declaration, so it sits at the default level, and a, being above the
        // default, is also above c. b must be above each array element 4 to 6, and c must gain
        // nothing over a.
        EXPECT_TRUE(found.count({1, 3}));
        for (int32_t element : {4, 5, 6}) {
            EXPECT_TRUE(found.count({2, element})) << element;
        }
        EXPECT_FALSE(found.count({3, 1}));
    }

    TEST_F(PriorityOrderSwitchTest, InconsistentPrioritiesAreACompileError)
    {
        model.beginChanPriority(id(a));
        model.addChanPriority('<', id(b));
        model.addChanPriority('<', id(a));
        // a appears on both sides of b, so the compiler must reject the cycle.
        EXPECT_EQ(compileFailure(), "$Inconsistent_priorities_for_channels 1 $and 1");
    }

    TEST_F(PriorityOrderSwitchTest, ProcessPrioritiesAloneSizeAndCheckTheMatrix)
    {
        template_t* t = model.addTemplate("P", frame_t::createFrame(), true, "", "");
        t->initial = t->addLocation("A", expr(), expr())->symbol;
        model.addProcess(*t);
        model.setProcPriority("P", 2);
        const sym v = declare("v", range(0, 9));
        model.addProgressMeasure(model.getGlobalDeclarations(), expr(), id(v));
        model.addProgressMeasure(model.getGlobalDeclarations(), bin(LT, id(v), num(5)), bin(PLUS, id(v), num(1)));
        compileQuietly();
        EXPECT_TRUE(system->hasPriorities);
        // A process priority alone still sizes the matrix for three channels plus the default
        // entry, 4 by 4, and leaves every entry clear.
        EXPECT_EQ(system->priorities.size(), 16u); // three channels and the default entry
        EXPECT_TRUE(bits().empty());
        EXPECT_TRUE(system->totalPriorityOrder);
        EXPECT_EQ(system->processes[0]->priority, 2);
        ASSERT_EQ(system->progressMeasures.size(), 2u);
        EXPECT_FALSE(system->progressMeasures.front().guard);
        EXPECT_TRUE(system->progressMeasures.back().guard);
        state.system = system.get();
        // With v at its initial value in the fixture's state, the measure v + 1 evaluates to 1.
        EXPECT_EQ(system->progressMeasures.back().measure->evaluate(&state), 1);
    }

    class ClockBoundsTest : public ModelFixture
    {
    };

    TEST_F(ClockBoundsTest, LocationsHoldTheBoundsOfTheirGuardsAndOfWhatFollows)
    {
        const sym x = declare("x", clockType());
        const sym y = declare("y", clockType());
        template_t* t = model.addTemplate("P", frame_t::createFrame(), true, "", "");
        state_t* A = t->addLocation("A", expr(), expr());
        t->initial = A->symbol;
        state_t* B = t->addLocation("B", bin(LE, id(y), num(5), type::create(INVARIANT)), expr());
        state_t* C = t->addLocation("C", bin(LE, id(x), num(10), type::create(INVARIANT)), expr());
        edge_t* ab = t->addEdge(A->symbol, B->symbol, false, "");
        ab->guard = bin(GT, id(x), num(3), guardType());
        ab->update = assign(ASSIGN, id(y), num(0));
        edge_t* bc = t->addEdge(B->symbol, C->symbol, false, "");
        bc->guard = bin(GE, id(y), num(2), guardType());
        model.addProcess(*t);
        compile(true);
        // Bounds can be read only after analyseProcesses has run on the compiled system.
        system->analyseProcesses();
        // Clock variables evaluate to their clock numbers, which are what the bound lookups take.
        const uint32_t cx = static_cast<uint32_t>(system->variables[offsetOf(x)]->evaluate(nullptr));
        const uint32_t cy = static_cast<uint32_t>(system->variables[offsetOf(y)]->evaluate(nullptr));
        const Process& p = *system->processes[0];
        const ExtrapolationInfo& atA = p.locations[0]->extrapolation;
        const ExtrapolationInfo& atB = p.locations[1]->extrapolation;
        const ExtrapolationInfo& atC = p.locations[2]->extrapolation;
        EXPECT_EQ(atC.getUpperBound(cx), 10);
        // B: its invariant, its guard and C's invariant on x.
        EXPECT_EQ(atB.getUpperBound(cy), 5);
        EXPECT_EQ(atB.getLowerBound(cy), 2);
        EXPECT_EQ(atB.getUpperBound(cx), 10);
        // A: its guard and what follows, except y, which the edge resets.
        EXPECT_EQ(atA.getLowerBound(cx), 3);
        EXPECT_EQ(atA.getUpperBound(cx), 10);
        EXPECT_EQ(atA.getUpperBound(cy), ExtrapolationInfo::noBound);
        EXPECT_EQ(atA.getLowerBound(cy), ExtrapolationInfo::noBound);
    }
}
