/*
 * Tests how the compiler turns declared model variables into runtime variables. It covers default
 * initial values, bound and initialiser checks, array, record and bit layout, and reference
 * parameters. It also covers the total variable and location limits, feature flags copied to the
 * system, and scalarset records. Most tests declare through the ModelFixture, call compile(), and
 * then inspect the resulting system or compiler. Tests that must see a failing compile build their
 * own TimedAutomataSystem and Compiler, so each case starts from an empty model.
 */
#include "ModelFixture.h"

#include "runtime/Variable.h"

#include <new>

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    class DeclarationTest : public ModelFixture
    {
    protected:
        // Returns whatever findVariable gives back; the tests read nullptr as "no variable of that
        // name exists".
        Variable* variable(const std::string& name) const { return system->findVariable(name); }
    };

    TEST_F(DeclarationTest, DefaultInitialValues)
    {
        // The default initial value is 0 when 0 lies in the range, otherwise the lower bound. So a
        // starts at 3, b at 0, and c at -5, not at -1, the value nearest zero.
        declare("a", range(3, 7));
        declare("b", range(-2, 2));
        declare("c", range(-5, -1));
        declare("d", boolType());
        declare("e", intType());
        compile();
        EXPECT_EQ(3, variable("a")->getInitialValue());
        EXPECT_EQ(0, variable("b")->getInitialValue());
        EXPECT_EQ(-5, variable("c")->getInitialValue());
        EXPECT_EQ(0, variable("d")->getInitialValue());
        EXPECT_EQ(0, variable("e")->getInitialValue());
        EXPECT_EQ(-2, variable("b")->getLower());
        // An unbounded int gets the full 32-bit upper bound.
        EXPECT_EQ(2147483647, variable("e")->getUpper());
    }

    TEST_F(DeclarationTest, RangeChecks)
    {
        // One rejected declaration. It holds a label for failure messages, the type, the
        // initialiser (an empty expr for none), the expected message, and the start position the
        // error must carry.
        struct Case
        {
            const char* what;
            type t;
            expr init;
            std::string message;
            int32_t start;
        };
        // The last case gives an empty range and also a value outside it, yet expects the bound
        // error at the range's position. The bounds are thus checked before the initial value.
        const std::vector<Case> cases = {
            {"value above the range", range(0, 3), num(5, position_t(11, 12)), "$Initial_value_out_of_range", 11},
            {"constant above its range", constant(range(0, 5)), num(7, position_t(13, 14)),
             "$Initial_value_out_of_range", 13},
            {"empty range", range(3, 1, position_t(4, 9)), expr(), "$Upper_bound_must_be_larger_than_lower_bound", 4},
            {"empty range with a value", range(3, 1, position_t(4, 9)), num(9),
             "$Upper_bound_must_be_larger_than_lower_bound", 4},
        };
        for (const Case& c : cases) {
            // A fresh system per case, so one case's declaration cannot affect the next.
            TimedAutomataSystem m;
            m.addVariable(m.getGlobalDeclarations(), c.t, "v", c.init);
            base::Pointer<Compiler> k(new Compiler(&m));
            try {
                k->compile();
                // Reaching this line means an invalid declaration was accepted.
                ADD_FAILURE() << c.what << ": compiled";
            } catch (const CompileError& error) {
                EXPECT_EQ(c.message, error.what()) << c.what;
                EXPECT_EQ(c.start, error.getPosition().first) << c.what;
            }
        }
    }

    TEST_F(DeclarationTest, ArraysRecordsAndBits)
    {
        // Two elements, indices 0 and 1, initialised to 4 and 5.
        const sym a = declare("a", array(range(0, 9), 0, 1), list({num(4), num(5)}));
        declare("r", record({intType(), boolType()}, {"x", "y"}));
        // The element initialised to 7 is a bool, so it is expected to read back as 1.
        declare("flags", array(boolType(), 0, 2), list({num(0), num(1), num(7)}));
        declare("fixed", constant(array(boolType(), 0, 1)), list({num(1), num(0)}));
        compile();
        Variable* a0 = variable("a[0]");
        Variable* a1 = variable("a[1]");
        ASSERT_NE(nullptr, a0);
        ASSERT_NE(nullptr, a1);
        EXPECT_EQ(4, a0->getInitialValue());
        EXPECT_EQ(5, a1->getInitialValue());
        // Array elements get consecutive indices, as do record fields.
        EXPECT_EQ(a0->getIndex() + 1, a1->getIndex());
        EXPECT_EQ(2, node(a)->size);
        EXPECT_EQ(variable("r.x")->getIndex() + 1, variable("r.y")->getIndex());

        for (const char* name : {"flags[0]", "flags[1]", "flags[2]"}) {
            // Each element of a bool array becomes a StateBitVariable.
            EXPECT_NE(nullptr, dynamic_cast<StateBitVariable*>(variable(name))) << name;
        }
        EXPECT_EQ(1, variable("flags[2]")->getInitialValue());
        // Constant elements are constants, without names of their own.
        EXPECT_EQ(nullptr, variable("fixed[0]"));
        // The state holds 2 elements of a, 2 fields of r and 3 flags, i.e. 7. The constant array
        // fixed adds nothing.
        EXPECT_EQ(system->stateVariables.size(), 2u + 2u + 3u);
    }

    // A constant and a channel alone do not count as global declarations. Adding the range
    // variable n and compiling again does.
    TEST_F(DeclarationTest, GlobalDeclarationsFlag)
    {
        declare("k", constant(intType()), num(3));
        declare("c", chanType());
        compile();
        EXPECT_FALSE(system->hasGlobalDeclarations);
        declare("n", range(0, 1));
        compile();
        EXPECT_TRUE(system->hasGlobalDeclarations);
    }

    // A reference parameter given a value is backed by a new constant variable holding it. One
    // given a variable resolves to that variable's offset.
    TEST_F(DeclarationTest, ReferencesDenoteVariablesOrFreshConstants)
    {
        // A process parameter bound to a value and one bound to a variable.
        const sym target = declare("target", range(0, 9));
        frame_t parameters = frame_t::createFrame();
        const sym byValue = parameters.addSymbol("v", ref(intType()), nullptr);
        const sym byName = parameters.addSymbol("w", ref(intType()), nullptr);
        template_t* t = model.addTemplate("T", parameters, true, "", "");
        t->addLocation("L", expr(), expr());
        instance_t* p = model.addInstance("P", *t, frame_t::createFrame(), {num(6), id(target)});
        model.addProcess(*p);
        compile();
        // The process is the last symbol added to the global scope, since it was added last.
        Symbol* process = compiler->getGlobalScope()->lastChild.get();
        Symbol* v = process->resolve(byValue);
        ASSERT_NE(nullptr, v);
        // Bounds are evaluated before the initialisers are compiled for the same symbol.
        compiler->evaluateBounds(v);
        compiler->compileInitialisers(v);
        ASSERT_EQ(1u, compiler->getInitialisers().size());
        Variable* fresh = system->variables[compiler->getInitialisers()[0].value].get();
        EXPECT_TRUE(fresh->isConstant());
        EXPECT_EQ(6, fresh->evaluate(nullptr));
        Symbol* w = process->resolve(byName);
        // Entry 0 is read again, so the initialisers of this second call are expected at the
        // front.
        compiler->compileInitialisers(w);
        EXPECT_EQ(offsetOf(target), compiler->getInitialisers()[0].value);
    }

    TEST_F(DeclarationTest, LongNamesAreNeverCut)
    {
        // With a 300-character name, "n…[1]" and "n…[10]" stay distinct only if names are kept
        // whole.
        const std::string name(300, 'n');
        declare(name, array(range(0, 1), 0, 11));
        compile();
        EXPECT_NE(nullptr, variable(name + "[10]"));
        EXPECT_NE(nullptr, variable(name + "[1]"));
        EXPECT_NE(variable(name + "[1]"), variable(name + "[10]"));
    }

    TEST_F(DeclarationTest, SizesAreCountedInSixtyFourBits)
    {
        // An empty index range gives no elements; a huge one is refused before anything is made.
        const sym none = declare("none", array(range(0, 1), 5, 4));
        compile();
        EXPECT_EQ(0, node(none)->size);

        TimedAutomataSystem huge;
        // 2147483647 elements of range 0..1, then four such arrays: 8589934588 elements in all.
        // This exceeds 32 bits, so counting must be done in 64 bits for the refusal to happen.
        const type wide = type::createArray(range(0, 1), range(0, 2147483647 - 1));
        huge.addVariable(huge.getGlobalDeclarations(), type::createArray(wide, range(0, 3)), "h", expr());
        base::Pointer<Compiler> k(new Compiler(&huge));
        EXPECT_THROW(k->compile(), std::bad_alloc);
        // Fewer than 10 variables exist, so the refusal came before the elements were created.
        EXPECT_LT(k->getSystem()->variables.size(), 10u);
    }

    // Lowers the variable limit for one test.
    class VariableLimit
    {
    public:
        explicit VariableLimit(int64_t limit) { Compiler::setVariableLimit(limit); }
        ~VariableLimit() { Compiler::setVariableLimit(0); }
        VariableLimit(const VariableLimit&) = delete;
        VariableLimit& operator=(const VariableLimit&) = delete;
    };

    TEST_F(DeclarationTest, VariablesBeyondTheLimitAreRefusedBeforeTheyAreLaidOut)
    {
        // The limit counts every variable of the model, not each array alone.
        VariableLimit limit(100);
        declare("few", array(range(0, 1), 0, 9));
        declare("many", array(range(0, 1), 0, 90));
        EXPECT_THROW(compile(), std::bad_alloc);
        // Fewer than 20 variables exist, so the arrays were refused before they were laid out.
        EXPECT_LT(compiler->getSystem()->variables.size(), 20u);
    }

    TEST_F(DeclarationTest, VariablesUpToTheLimitAreLaidOut)
    {
        // The limit counts the system's own variables too: measure them all.
        declare("few", array(range(0, 1), 0, 9));
        declare("many", array(range(0, 1), 0, 89));
        compile();
        const int64_t total = static_cast<int64_t>(system->variables.size());
        {
            VariableLimit limit(total);
            compile();
            EXPECT_NE(nullptr, variable("many[89]"));
        }
        // One below the measured total must fail. This limit is restored when the test ends.
        VariableLimit limit(total - 1);
        EXPECT_THROW(compile(), std::bad_alloc);
    }

    TEST(VariableLimitTest, ALimitAboveTheMostOrNoneRestoresTheMost)
    {
        // 0, negative values and anything above maxVariables all map back to maxVariables.
        for (int64_t asked : {int64_t(0), int64_t(-1), Compiler::maxVariables + 1}) {
            Compiler::setVariableLimit(asked);
            EXPECT_EQ(Compiler::maxVariables, Compiler::getVariableLimit()) << asked;
        }
        Compiler::setVariableLimit(5);
        EXPECT_EQ(5, Compiler::getVariableLimit());
        // Restores the maximum so later tests are unaffected.
        Compiler::setVariableLimit(0);
    }

    TEST_F(DeclarationTest, LocationTotalAboveTheLimitIsRefused)
    {
        frame_t parameters = frame_t::createFrame();
        // Each parameter takes 100000 values. Together they give 10^10 unbound combinations of a
        // one-location template, far beyond the 16777216 in the message.
        parameters.addSymbol("i", range(0, 99999), nullptr);
        parameters.addSymbol("j", range(0, 99999), nullptr);
        template_t* t = model.addTemplate("T", parameters, true, "", "");
        t->addLocation("L", expr(), expr());
        model.addProcess(*t);
        base::Pointer<Compiler> k(new Compiler(&model));
        EXPECT_EQ("Cannot handle systems with more than 16777216 locations",
                  failure<RuntimeError>([&] { k->compile(); }));
    }

    TEST_F(DeclarationTest, DriverWithoutProcessesAndFailingBounds)
    {
        declare("x", clockType());
        compile();
        // With no processes the system has no locations. It still has two clocks: x and one more
        // of the system's own.
        EXPECT_EQ(0u, system->getNumberOfLocations());
        EXPECT_EQ(2u, system->clocks.size());

        TimedAutomataSystem bad;
        // Dividing by zero in the array bound spanning 20..25 must surface as a CompileError
        // carrying both ends of that span.
        const expr failing = bin(DIV, num(1), num(0), intType(), position_t(20, 25));
        bad.addVariable(bad.getGlobalDeclarations(), type::createArray(intType(), rangeOf(num(0), failing)), "a",
                        expr());
        base::Pointer<Compiler> k(new Compiler(&bad));
        try {
            k->compile();
            FAIL() << "compiled";
        } catch (const CompileError& error) {
            EXPECT_STREQ("Division by zero", error.what());
            EXPECT_EQ(20, error.getPosition().first);
            EXPECT_EQ(25, error.getPosition().second);
        }
    }

    TEST_F(DeclarationTest, FeatureFlagsAreCopied)
    {
        // The model's flags are copied to the system as they are: a syncUsage of -1 becomes a
        // syncKind of -1. Flags never set stay false.
        model.syncUsage = -1;
        model.urgentClockGuards = true;
        model.setStrictInvariantFlag();
        compile();
        EXPECT_EQ(-1, system->syncKind);
        EXPECT_TRUE(system->urgentClockGuards);
        EXPECT_TRUE(system->strictInvariants);
        EXPECT_FALSE(system->guardedBroadcastReceivers);
        EXPECT_FALSE(system->usesClockRates);
    }

    TEST_F(DeclarationTest, ScalarSetsAreRecorded)
    {
        compile();
        // A model without scalarset types records none.
        EXPECT_FALSE(compiler->hasScalarsets());

        const type set = scalar("S", 3);
        // The index type is the set S of size 3, so this declares 3 elements. Each element is
        // recorded under the set's element i, while who is recorded as data of that set.
        declare("perElement", type::createArray(range(0, 9), set));
        declare("who", set);
        compile();
        ASSERT_TRUE(compiler->hasScalarsets());
        const ScalarInfo::scalarset_t& recorded = compiler->getScalarInfo()->getScalarsets().front();
        EXPECT_EQ(3u, recorded.size);
        ASSERT_EQ(3u, recorded.elements.size());
        for (uint32_t i = 0; i < 3; ++i) {
            ASSERT_EQ(1u, recorded.elements[i].variables.size());
            EXPECT_EQ("perElement[" + std::to_string(i) + "]", recorded.elements[i].variables[0]->getName());
        }
        ASSERT_EQ(1u, recorded.data.size());
        EXPECT_EQ("who", recorded.data[0]->getName());
        // Both declarations share the named type S, so only one set is recorded.
        EXPECT_EQ(1u, compiler->getScalarInfo()->getScalarsets().size());

        // Named types match through const and meta prefixes; unnamed ones never match.
        const type unnamed = type::createRange(type::create(SCALAR), num(0), num(1));
        EXPECT_TRUE(ScalarInfo::sameScalarsetType(constant(set), meta(set)));
        EXPECT_FALSE(ScalarInfo::sameScalarsetType(set, scalar("Other", 3)));
        // An unnamed scalarset does not match even itself.
        EXPECT_FALSE(ScalarInfo::sameScalarsetType(unnamed, unnamed));
        declare("u1", unnamed);
        declare("u2", unnamed);
        compile();
        // u1 and u2 each get a set of their own, giving 1 + 2 = 3.
        EXPECT_EQ(3u, compiler->getScalarInfo()->getScalarsets().size());
    }
}
