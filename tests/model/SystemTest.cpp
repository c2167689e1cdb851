/*
 * Exercises TimedAutomataSystem through gtest, each test on its own fresh fixture system. The
 * tests cover a new system's global clock and flags, and name clashes, which throw a TypeException
 * only after the clashing record has been stored. They also cover priorities, per-template
 * numbering of locations, edges and chart parts, and record addresses that hold while many more
 * records are added. The rest check argument binding for templates, instances and instance lines,
 * process declaration and removal, variable copying, and how diagnostics attach line records. The
 * refusal helper turns an expected throw into a message string that can be compared.
 */
#include "model/Records.h"
#include "model/System.h"
#include "model/TypeException.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    // An end offset past every position record; an error spanning 0 to noEnd takes the last added
    // record (offset 30 below) as its end line.
    const int32_t noEnd = std::numeric_limits<int32_t>::max();

    // Each test gets its own TimedAutomataSystem, so nothing declared in one test is seen by
    // another.
    class SystemTest : public ::testing::Test
    {
    protected:
        static type_t integer() { return type_t::create(INT); }
        static expression_t num(int32_t value) { return expression_t::createConstant(value); }

        /** A frame of int parameters with the given names. */
        static frame_t parameters(const std::vector<std::string>& names)
        {
            // The frame has no parent and holds one int symbol per name, in order, so frame[i] is
            // names[i]; addInstance extends the frame it is given, so build a fresh one per call.
            frame_t frame = frame_t::createFrame();
            for (const std::string& name : names) {
                frame.addSymbol(name, type_t::create(INT));
            }
            return frame;
        }

        // Returns the live global frame by reference, so sizes read after a call include what that
        // call declared.
        frame_t& globalFrame() { return system.getGlobalDeclarations().frame; }

        symbol_t resolve(const frame_t& frame, const std::string& name)
        {
            symbol_t found;
            // EXPECT rather than ASSERT, because gtest's ASSERT macros need a void function; on
            // failure the name is logged and a default symbol is returned.
            EXPECT_TRUE(frame.resolve(name, found)) << name;
            return found;
        }

        /** Runs the call and answers the message of the TypeException it throws. */
        template <typename Call>
        static std::string refusal(Call call)
        {
            // Exceptions of other types propagate and fail the test; a call that throws nothing
            // yields a sentinel string, so the string comparison fails instead of passing.
            try {
                call();
            } catch (const TypeException& e) {
                return e.what();
            }
            return "(nothing thrown)";
        }

        TimedAutomataSystem system;
    };
}

TEST_F(SystemTest, NewSystemHoldsOnlyTheGlobalClock)
{
    // Checked at compile time; symbols inside the system point back at records in its own
    // containers, as the getData check on the clock shows.
    static_assert(!std::is_copy_constructible<TimedAutomataSystem>::value, "a system is never copied");

    declarations_t& globals = system.getGlobalDeclarations();
    ASSERT_EQ(globals.variables.size(), 1u);
    const variable_t& clock = globals.variables.front();
    // The single predeclared variable is a clock with no initialiser, and its symbol's data points
    // back at its own record.
    EXPECT_EQ(clock.symbol.getName(), "t(0)");
    EXPECT_EQ(clock.symbol.getType().getKind(), CLOCK);
    EXPECT_EQ(clock.symbol.getData(), &clock);
    EXPECT_TRUE(clock.initialiser.empty());
    // One symbol for the one variable and no parent, so this is the root frame that template
    // frames chain to.
    EXPECT_EQ(globals.frame.getSize(), 1u);
    EXPECT_FALSE(globals.frame.hasParent());
    EXPECT_TRUE(globals.functions.empty());

    EXPECT_FALSE(system.hasErrors());
    EXPECT_FALSE(system.hasWarnings());
    EXPECT_EQ(system.syncUsage, 0);
    EXPECT_FALSE(system.urgentClockGuards);
    EXPECT_FALSE(system.hasPriorities());
    EXPECT_FALSE(system.usesStrictInvariants());
    EXPECT_FALSE(system.usesClockRates());
    EXPECT_FALSE(system.usesStrictControllableLowerBounds());
    EXPECT_FALSE(system.guardedBroadcastReceivers);
    EXPECT_FALSE(system.getAuxiliaryFlag());
    EXPECT_TRUE(system.getBeforeUpdate().empty());
    EXPECT_TRUE(system.getAfterUpdate().empty());
    EXPECT_TRUE(system.getTemplates().empty());
    EXPECT_TRUE(system.getProcesses().empty());
    EXPECT_TRUE(system.getChanPriorities().empty());

    // Each set call turns its flag on; setAuxiliaryFlag takes the value to store.
    system.setStrictInvariantFlag();
    system.setClockRateFlag();
    system.setStrictControllableLowerBoundFlag();
    system.setAuxiliaryFlag(true);
    EXPECT_TRUE(system.usesStrictInvariants() && system.usesClockRates()
                && system.usesStrictControllableLowerBounds() && system.getAuxiliaryFlag());
}

TEST_F(SystemTest, DuplicateVariableThrowsAfterDeclaringTheSecondWithoutInitialiser)
{
    declarations_t& globals = system.getGlobalDeclarations();
    // The first x lands at frame index 1, after the clock at 0.
    variable_t* first = system.addVariable(globals, integer(), "x", num(1));
    EXPECT_EQ(refusal([&] { system.addVariable(globals, integer(), "x", num(2)); }), "$Duplicate_definition_of x");

    // Three records (clock, first x, second x): the throw comes after the second x was stored and
    // added to the frame, and that record keeps no initialiser even though num(2) was passed.
    ASSERT_EQ(globals.variables.size(), 3u);
    variable_t& second = globals.variables.back();
    EXPECT_EQ(globalFrame().getSize(), 3u);
    EXPECT_EQ(globalFrame()[1], first->symbol);
    EXPECT_EQ(globalFrame()[2].getName(), "x");
    // In the same frame the later symbol is the one resolve finds.
    EXPECT_EQ(resolve(globalFrame(), "x"), second.symbol);
    EXPECT_EQ(second.symbol.getData(), &second);
    EXPECT_TRUE(second.initialiser.empty());
    EXPECT_EQ(first->initialiser.getValue(), 1);

    // A template's own x hides the global one.
    template_t* t = system.addTemplate("T", parameters({}), true, "", "");
    // No throw, because the global x lives in the parent frame, and resolving from the template
    // frame stops at the local one.
    variable_t* local = system.addVariable(*t, integer(), "x", num(3));
    EXPECT_EQ(resolve(t->frame, "x"), local->symbol);
}

TEST_F(SystemTest, DuplicatesAmongLocationsParametersLocalsAndFunctions)
{
    // Parameter p is declared in the template's own frame, so locations and locals clash with it.
    template_t* t = system.addTemplate("T", parameters({"p"}), true, "", "");
    system.addVariable(*t, integer(), "v", expression_t());
    EXPECT_EQ(refusal([&] { t->addLocation("p", expression_t(), expression_t()); }), "$Duplicate_definition_of p");
    EXPECT_EQ(refusal([&] { t->addLocation("v", expression_t(), expression_t()); }), "$Duplicate_definition_of v");
    EXPECT_EQ(refusal([&] { t->addBranchpoint("v"); }), "$Duplicate_definition_of v");
    // The refused declarations stay, numbered.
    ASSERT_EQ(t->states.size(), 2u);
    // Both refused locations were stored and numbered 0 and 1; the refused branchpoint was stored
    // too, and v now resolves to it.
    EXPECT_EQ(t->states[1].number, 1);
    EXPECT_EQ(resolve(t->frame, "v").getType().getKind(), BRANCHPOINT);

    // Functions report duplicates by their answer.
    const type_t ftype = type_t::createFunction(type_t::create(VOID_TYPE), {}, {});
    function_t* f = nullptr;
    // On success the out-pointer is set to the new record, whose body starts null.
    EXPECT_TRUE(t->addFunction(ftype, "f", f));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->symbol.getData(), f);
    EXPECT_EQ(f->body, nullptr);
    function_t* again = nullptr;
    // A clash answers false instead of throwing, yet a second record is still appended and handed
    // back, so functions holds two.
    EXPECT_FALSE(t->addFunction(ftype, "f", again));
    EXPECT_NE(again, f);
    EXPECT_EQ(t->functions.size(), 2u);

    // Locals: only the scope frame is searched.
    frame_t scope = frame_t::createFrame(t->frame);
    system.addLocalVariable(*f, scope, integer(), "v", expression_t());
    // The second v in the same scope throws after being stored; it keeps no initialiser, so f
    // holds two variables.
    EXPECT_EQ(refusal([&] { system.addLocalVariable(*f, scope, integer(), "v", num(1)); }),
              "$Duplicate_definition_of v");
    EXPECT_EQ(f->variables.size(), 2u);
    EXPECT_TRUE(f->variables.back().initialiser.empty());
}

TEST_F(SystemTest, ProcessPrioritiesAndChannelPriorities)
{
    // Priority 0 for a new name leaves hasPriorities off, and a non-zero value turns it on.
    system.setProcPriority("P", 0);
    EXPECT_FALSE(system.hasPriorities());
    system.setProcPriority("Q", 3);
    EXPECT_TRUE(system.hasPriorities());
    // Setting a priority back to 0 does not turn hasPriorities off again.
    system.setProcPriority("Q", 0);
    EXPECT_TRUE(system.hasPriorities());
    EXPECT_EQ(system.getProcPriority("Q"), 0);
    system.setProcPriority("R", -2);
    EXPECT_EQ(system.getProcPriority("R"), -2);
    // Unknown names answer 0; negative priorities are kept as given.
    EXPECT_EQ(system.getProcPriority("never"), 0);

    // A second system, so the channel checks start with no priorities at all.
    TimedAutomataSystem other;
    // An add before any begin throws and stores no declaration.
    EXPECT_THROW(other.addChanPriority('<', num(1)), TypeException);
    EXPECT_TRUE(other.getChanPriorities().empty());
    other.beginChanPriority(expression_t());  // default < 1, 2
    EXPECT_TRUE(other.hasPriorities());
    // Each add appends one tail entry holding its separator and channel expression; the
    // declaration begun with an empty expression has an empty head.
    other.addChanPriority('<', num(1));
    other.addChanPriority(',', num(2));
    const chan_priority_t& declaration = other.getChanPriorities().back();
    EXPECT_TRUE(declaration.head.empty());
    ASSERT_EQ(declaration.tail.size(), 2u);
    EXPECT_EQ(declaration.tail.front().separator, '<');
    EXPECT_EQ(declaration.tail.back().separator, ',');
    EXPECT_EQ(declaration.tail.back().channel.getValue(), 2);
}

namespace
{
    /** A chart's instance line, declared in its frame as the reader does. */
    symbol_t declareLine(template_t& chart, const std::string& name)
    {
        // addInstanceLine only creates the record; the symbol, with data pointing at the line, is
        // what messages, updates and conditions take to find their lines.
        instanceLine_t* line = chart.addInstanceLine();
        line->symbol = chart.frame.addSymbol(name, type_t::create(INSTANCE_LINE), line);
        return line->symbol;
    }
}

TEST_F(SystemTest, NumberingRestartsInEveryTemplateAndEdgesFindTheirEnds)
{
    // Numbers restart at 0 in every template, so both passes expect the same values.
    for (const char* name : {"A", "B"}) {
        template_t* t = system.addTemplate(name, parameters({}), false, "", "");
        const symbol_t l0 = t->addLocation("l0", expression_t(), expression_t())->symbol;
        const symbol_t l1 = t->addLocation("l1", expression_t(), expression_t())->symbol;
        const symbol_t b = t->addBranchpoint("b")->symbol;
        // Locations and branchpoints are numbered separately, so b is branchpoint 0 though it is
        // the third symbol; an end that is a location sets source or target and leaves the
        // branchpoint pointer null, and the other way round.
        edge_t* e0 = t->addEdge(l0, b, true, "act");
        edge_t* e1 = t->addEdge(b, l1, false, "");
        edge_t* e2 = t->addEdge(l1, l0, false, "");
        // Edges are numbered in the order added: 0, 1, 2.
        EXPECT_EQ(e0->number, 0);
        EXPECT_EQ(e2->number, 2);
        EXPECT_EQ(t->states[1].number, 1);
        EXPECT_EQ(t->branchpoints[0].number, 0);

        EXPECT_EQ(e0->source, &t->states[0]);
        EXPECT_EQ(e0->sourceBranchpoint, nullptr);
        EXPECT_EQ(e0->target, nullptr);
        EXPECT_EQ(e0->targetBranchpoint, &t->branchpoints[0]);
        EXPECT_TRUE(e0->controllable);
        EXPECT_EQ(e0->actionName, "act");
        EXPECT_EQ(e1->source, nullptr);
        EXPECT_EQ(e1->sourceBranchpoint, &t->branchpoints[0]);
        EXPECT_EQ(e1->target, &t->states[1]);
        EXPECT_EQ(e1->targetBranchpoint, nullptr);
        EXPECT_TRUE(e1->guard.empty() && e1->sync.empty() && e1->update.empty() && e1->probability.empty());
        // Parts the edge was not given stay empty, and select is a default frame.
        EXPECT_EQ(e1->select, frame_t());

        const symbol_t m = declareLine(*t, "M");
        const symbol_t n = declareLine(*t, "N");
        // instanceNumber is the line's index among the chart's lines.
        EXPECT_EQ(t->instanceLines[1].instanceNumber, 1);
        // Messages, updates and conditions each keep their own count from 0; each symbol is
        // resolved to its line record.
        message_t* msg = t->addMessage(m, n, 10, true);
        message_t* msg2 = t->addMessage(n, m, 20, false);
        EXPECT_EQ(msg->number, 0);
        EXPECT_EQ(msg2->number, 1);
        EXPECT_EQ(msg->source, &t->instanceLines[0]);
        EXPECT_EQ(msg->target, &t->instanceLines[1]);
        EXPECT_EQ(msg->location, 10);
        EXPECT_TRUE(msg->prechart);
        EXPECT_TRUE(msg->label.empty());
        update_t* upd = t->addUpdate(n, 10, false);
        EXPECT_EQ(upd->number, 0);
        EXPECT_EQ(upd->anchor, &t->instanceLines[1]);
        condition_t* cond = t->addCondition({n, m}, 30, false, true);
        EXPECT_EQ(cond->number, 0);
        EXPECT_EQ(cond->anchors, (std::vector<instanceLine_t*>{&t->instanceLines[1], &t->instanceLines[0]}));
        EXPECT_TRUE(cond->hot);
        EXPECT_EQ(cond->location, 30);
    }
}

TEST_F(SystemTest, DefaultChartPartsAreAbsent)
{
    // Default-constructed chart parts carry -1, which no added part gets, since numbering starts
    // at 0.
    EXPECT_EQ(message_t().number, -1);
    EXPECT_EQ(update_t().number, -1);
    EXPECT_EQ(condition_t().number, -1);
}

TEST_F(SystemTest, RecordsKeepTheirAddressesWhileMoreAreAdded)
{
    // Pointers to the first record of each kind are taken before 10000 more of every kind are
    // added.
    declarations_t& globals = system.getGlobalDeclarations();
    template_t* t = system.addTemplate("T", parameters({}), false, "", "");
    state_t* l0 = t->addLocation("l0", expression_t(), expression_t());
    branchpoint_t* b0 = t->addBranchpoint("b0");
    edge_t* e0 = t->addEdge(l0->symbol, b0->symbol, false, "");
    const symbol_t line = declareLine(*t, "L0");
    instanceLine_t* line0 = &t->instanceLines[0];
    message_t* m0 = t->addMessage(line, line, 0, false);
    update_t* u0 = t->addUpdate(line, 0, false);
    condition_t* c0 = t->addCondition({line}, 0, false, false);
    variable_t* v0 = system.addVariable(globals, integer(), "v0", expression_t());
    function_t* f0 = nullptr;
    globals.addFunction(type_t::create(FUNCTION), "f0", f0);
    instance_t* i0 = system.addInstance("I0", *t, parameters({}), {});

    const int more = 10000;
    for (int k = 1; k <= more; ++k) {
        const std::string suffix = std::to_string(k);
        const symbol_t l = t->addLocation("l" + suffix, expression_t(), expression_t())->symbol;
        const symbol_t b = t->addBranchpoint("b" + suffix)->symbol;
        t->addEdge(l, b, false, "");
        const symbol_t newLine = declareLine(*t, "L" + suffix);
        t->addMessage(newLine, line, k, false);
        t->addUpdate(newLine, k, false);
        t->addCondition({newLine}, k, false, false);
        system.addVariable(globals, integer(), "v" + suffix, expression_t());
        function_t* f = nullptr;
        globals.addFunction(type_t::create(FUNCTION), "f" + suffix, f);
        system.addInstance("I" + suffix, *t, parameters({}), {});
        // New templates are added too, so the system's template container also grows past the
        // first template.
        system.addTemplate("T" + suffix, parameters({}), true, "", "");
    }

    // Each first record is still at its original address, so growth never moves stored records,
    // and pointers held in edges, messages, symbols and instances stay valid.
    EXPECT_EQ(&t->states.front(), l0);
    EXPECT_EQ(&t->branchpoints.front(), b0);
    EXPECT_EQ(&t->edges.front(), e0);
    EXPECT_EQ(&t->instanceLines.front(), line0);
    EXPECT_EQ(&t->messages.front(), m0);
    EXPECT_EQ(&t->updates.front(), u0);
    EXPECT_EQ(&t->conditions.front(), c0);
    EXPECT_EQ(&system.getTemplates().front(), t);
    EXPECT_EQ(e0->source, l0);
    EXPECT_EQ(e0->targetBranchpoint, b0);
    EXPECT_EQ(m0->source, line0);
    EXPECT_EQ(l0->symbol.getData(), l0);
    EXPECT_EQ(v0->symbol.getData(), v0);
    EXPECT_EQ(f0->symbol.getData(), f0);
    EXPECT_EQ(i0->symbol.getData(), i0);
    EXPECT_EQ(i0->templateRef, t);
    // l0 is number 0 and the loop adds 1 to 10000, so the last state, edge and condition are
    // numbered 10000.
    EXPECT_EQ(t->states.back().number, more);
    EXPECT_EQ(t->edges.back().number, more);
    EXPECT_EQ(t->conditions.back().number, more);
}

TEST_F(SystemTest, TemplatesAreTheirOwnInstancesInTheirOwnFrame)
{
    // A template is an instance of itself, with both parameters free (unboundCount 2) and no
    // arguments.
    template_t* t = system.addTemplate("T", parameters({"a", "b"}), true, "", "");
    EXPECT_EQ(t->templateRef, t);
    EXPECT_EQ(t->unboundCount, 2);
    EXPECT_EQ(t->argumentCount, 0);
    EXPECT_TRUE(t->isTimedAutomaton);
    // The symbol's data is the template seen through its instance_t base, and its INSTANCE type
    // has one entry per parameter.
    EXPECT_EQ(t->symbol.getData(), static_cast<instance_t*>(t));
    EXPECT_EQ(t->symbol.getType().getKind(), INSTANCE);
    EXPECT_EQ(t->symbol.getType().size(), 2u);
    EXPECT_EQ(t->frame.getParent(), globalFrame());
    EXPECT_EQ(resolve(t->frame, "a"), t->parameters[0]);  // parameters resolve as local names
    // Global names resolve through the parent frame.
    EXPECT_EQ(resolve(t->frame, "t(0)"), globalFrame()[0]);

    // isTimedAutomaton false gives the LSC_INSTANCE kind and keeps the chart type and mode
    // strings.
    template_t* chart = system.addTemplate("T", parameters({}), false, "universal", "Invariant");
    EXPECT_EQ(chart->symbol.getType().getKind(), LSC_INSTANCE);
    EXPECT_FALSE(chart->isTimedAutomaton);
    EXPECT_EQ(chart->chartType, "universal");
    EXPECT_EQ(chart->chartMode, "Invariant");
    // No duplicate check: the later template wins the name.
    EXPECT_EQ(resolve(globalFrame(), "T"), chart->symbol);
}

TEST_F(SystemTest, InstancesBindArgumentsOverEarlierBindings)
{
    template_t* t = system.addTemplate("T", parameters({"a", "b"}), true, "", "");
    const symbol_t a = t->parameters[0];
    const symbol_t b = t->parameters[1];

    // P(int x) = T(x, 5)
    frame_t own = parameters({"x"});
    const symbol_t x = own[0];
    const expression_t xArg = expression_t::createIdentifier(x);
    // Binding is positional: a maps to the identifier x and b to 5, and only x stays free
    // (unboundCount 1).
    instance_t* p = system.addInstance("P", *t, own, {xArg, num(5)});
    EXPECT_EQ(p->unboundCount, 1);
    EXPECT_EQ(p->argumentCount, 2);
    EXPECT_EQ(p->templateRef, t);
    // The template's parameters a and b are appended after x, so own grows from 1 to 3 symbols.
    ASSERT_EQ(own.getSize(), 3u);  // the caller's frame is the one extended
    EXPECT_EQ(p->parameters, own);
    EXPECT_EQ(own[1], a);
    EXPECT_EQ(p->mapping.at(a), xArg);
    EXPECT_EQ(p->mapping.at(b).getValue(), 5);
    EXPECT_EQ(p->symbol.getType().getKind(), INSTANCE);
    EXPECT_EQ(p->symbol.getType().size(), 1u);  // its own parameters only
    EXPECT_EQ(p->symbol.getData(), p);

    // Q = P(7): the earlier bindings carry over.
    instance_t* q = system.addLscInstance("Q", *p, parameters({}), {num(7)});
    EXPECT_EQ(q->unboundCount, 0);
    EXPECT_EQ(q->argumentCount, 1);
    EXPECT_EQ(q->templateRef, t);
    EXPECT_EQ(q->mapping.size(), 3u);
    EXPECT_EQ(q->mapping.at(x).getValue(), 7);
    EXPECT_EQ(q->mapping.at(b).getValue(), 5);
    EXPECT_EQ(q->symbol.getType().getKind(), LSC_INSTANCE);
    // P's own mapping is not changed by instantiating Q.
    EXPECT_EQ(p->mapping.size(), 2u);

    // Argument counts that do not match the free parameters add nothing.
    const uint32_t declared = globalFrame().getSize();
    frame_t unused = parameters({"u"});
    // T has 2 free parameters and gets 1 argument; P has 1 and gets 2; neither call declares a
    // name or extends the frame it was handed.
    EXPECT_EQ(refusal([&] { system.addInstance("R", *t, unused, {num(1)}); }), "$Too_few_arguments");
    EXPECT_EQ(refusal([&] { system.addInstance("R", *p, unused, {num(1), num(2)}); }), "$Too_many_arguments");
    EXPECT_EQ(globalFrame().getSize(), declared);
    EXPECT_EQ(unused.getSize(), 1u);

    // Instance lines instantiate the same way.
    template_t* chart = system.addTemplate("C", parameters({}), false, "", "");
    instanceLine_t* line = chart->addInstanceLine();
    // Binds a to 1 and b to 2, and the empty frame grows to hold both parameters.
    line->instantiate(*t, parameters({}), {num(1), num(2)});
    EXPECT_EQ(line->templateRef, t);
    EXPECT_EQ(line->mapping.at(a).getValue(), 1);
    EXPECT_EQ(line->parameters.getSize(), 2u);
    instanceLine_t* other = chart->addInstanceLine();
    EXPECT_THROW(other->instantiate(*t, parameters({}), {}), TypeException);
    // A failed instantiate leaves the line unbound.
    EXPECT_EQ(other->templateRef, nullptr);
}

TEST_F(SystemTest, ProcessesAreDeclaredAgainAndCanBeRemoved)
{
    template_t* t = system.addTemplate("T", parameters({"a"}), true, "", "");
    system.addVariable(*t, integer(), "local", expression_t());
    t->addLocation("idle", expression_t(), expression_t());
    instance_t* p = system.addInstance("P", *t, parameters({}), {num(1)});
    instance_t* s = system.addInstance("S", *t, parameters({"i"}), {num(2)});

    // addProcess stores a new record with the instance's mapping, and the process symbol shadows
    // the instance's name in the global frame.
    instance_t* process = system.addProcess(*p);
    EXPECT_NE(process, p);
    EXPECT_EQ(process->mapping, p->mapping);
    const symbol_t named = resolve(globalFrame(), "P");
    EXPECT_EQ(named, process->symbol);
    EXPECT_NE(named, p->symbol);
    EXPECT_EQ(named.getData(), process);
    const type_t type = named.getType();
    EXPECT_EQ(type.getKind(), PROCESS);
    // The PROCESS type's fields are the template frame's symbols in order: a at 0, local at 1,
    // idle at 2.
    ASSERT_EQ(type.size(), t->frame.getSize());  // the template's local names, as fields
    EXPECT_EQ(type.getFieldIndex("local"), 1);
    EXPECT_EQ(type.getFieldIndex("idle"), 2);

    instance_t* set = system.addProcess(*s);
    // S keeps its own free parameter i, so its process is a PROCESS_SET whose type has one entry.
    EXPECT_EQ(set->symbol.getType().getKind(), PROCESS_SET);
    EXPECT_EQ(set->symbol.getType().size(), 1u);
    ASSERT_EQ(system.getProcesses().size(), 2u);

    const uint32_t declared = globalFrame().getSize();
    // Removal takes the symbol out of the global frame and the record out of the process list, so
    // P resolves again to the instance.
    system.removeProcess(named);
    EXPECT_EQ(globalFrame().getSize(), declared - 1);
    ASSERT_EQ(system.getProcesses().size(), 1u);
    EXPECT_EQ(&system.getProcesses().front(), set);
    EXPECT_EQ(resolve(globalFrame(), "P"), p->symbol);
}

TEST_F(SystemTest, CopyVariablesSharesTheSourceLocals)
{
    template_t* source = system.addTemplate("A", parameters({}), true, "", "");
    template_t* target = system.addTemplate("B", parameters({}), true, "", "");
    variable_t* v = system.addVariable(*source, integer(), "v", num(4));
    system.addVariable(*source, integer(), "w", expression_t());

    // Each source variable is appended to the target with the same symbol and initialiser, so both
    // templates share it.
    system.copyVariables(*source, *target);
    ASSERT_EQ(target->variables.size(), 2u);
    EXPECT_EQ(target->variables.front().symbol, v->symbol);
    EXPECT_EQ(target->variables.front().initialiser, v->initialiser);
    EXPECT_EQ(resolve(target->frame, "w"), source->variables.back().symbol);
    EXPECT_EQ(v->symbol.getFrame(), source->frame);  // the owner stays

    // The copied list is read while it grows, yet only the two original records are copied,
    // leaving four.
    system.copyVariables(*source, *source);  // onto itself: each one once more
    EXPECT_EQ(source->variables.size(), 4u);
}

TEST_F(SystemTest, DiagnosticsCarryTheirLineRecords)
{
    // Before any line record: kept with empty records.
    system.addError(3, 7, "$early");
    // The warning, like the error, is kept without any line record.
    system.addWarning(0, noEnd, "$early_warning");
    ASSERT_TRUE(system.hasErrors());
    EXPECT_EQ(system.getErrors()[0].message, "$early");
    EXPECT_EQ(system.getErrors()[0].start, 3);
    EXPECT_EQ(system.getErrors()[0].end, 7);
    EXPECT_EQ(system.getErrors()[0].startLine.line, 0u);
    EXPECT_EQ(system.getErrors()[0].endLine.path, "");
    EXPECT_EQ(system.getWarnings()[0].message, "$early_warning");
    // With no records there is no position to answer, so findPosition throws.
    EXPECT_THROW(system.findPosition(0), std::logic_error);

    system.addPosition(0, 0, 1, "/nta/declaration");
    system.addPosition(10, 10, 2, "/nta/declaration");
    system.addPosition(30, 0, 1, "/nta/system");
    // Positions must be added in increasing order; 20 after 30 throws.
    EXPECT_THROW(system.addPosition(20, 0, 1, "/nta"), std::logic_error);
    EXPECT_EQ(system.findPosition(12).line, 2u);

    system.addError(0, noEnd, "$Type_error");
    const ZALT::error_t& whole = system.getErrors().back();
    // Start and end are each looked up: 0 gives the first record, and noEnd gives the last, at 30.
    EXPECT_EQ(whole.startLine.position, 0u);
    EXPECT_EQ(whole.startLine.path, "/nta/declaration");
    EXPECT_EQ(whole.endLine.position, 30u);
    EXPECT_EQ(whole.endLine.path, "/nta/system");
    system.addWarning(12, 31, "$w");
    EXPECT_EQ(system.getWarnings().back().startLine.line, 2u);
    EXPECT_EQ(system.getWarnings().back().endLine.path, "/nta/system");

    // Errors and warnings are cleared separately; clearing errors leaves both warnings.
    system.clearErrors();
    EXPECT_FALSE(system.hasErrors());
    EXPECT_EQ(system.getWarnings().size(), 2u);
    system.clearWarnings();
    EXPECT_FALSE(system.hasWarnings());
}
