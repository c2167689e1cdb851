/*
 * Turns the parsed model into a System and its bytecode Program: prepare makes fresh ones and
 * empties the dump recorders, compileSteps compiles declarations, processes, I/O, progress and
 * Gantt sections, system updates and priorities, then copies the model's flags, and compile turns
 * evaluation errors raised on the way into compile errors. Helpers switch the scope of compiler
 * and analyser together, look for clock assignments that may be non-zero and substitute constants
 * into expressions. Environment switches read at start-up print the tables, or write the dump and
 * exit.
 */
#include "compiler/Compiler.h"

#include "base/Exceptions.h"
#include "compiler/CompileTimeState.h"
#include "model/Template.h"
#include "runtime/ChannelTable.h"

#include <cstdlib>
#include <iostream>
#include <limits>

using namespace ZALT;
using namespace ZALT::Constants;

// Read once, in this order, during static initialisation; a switch is set
// when the variable exists, whatever its value.
const bool Compiler::debugVm = std::getenv("KORVAL_DEBUG_VM") != nullptr;
const bool Compiler::compileOnly = std::getenv("KORVAL_COMPILE_ONLY") != nullptr;
const bool Compiler::forceFullPriorityOrder = std::getenv("KORVAL_FORCE_FULL_PRIORITY_ORDER") != nullptr;

namespace
{
    // The dump recorders live from before main to the end of the process:
    // a process ended by the dump (or by quit) never finds them destroyed
    // while something still runs that could reach them.
    std::ostringstream expressionRowsRecorder;
    std::ostringstream edgeRowsRecorder;
    std::ostringstream locationRowsRecorder;
    std::vector<int32_t> initialLocationsRecorder;
}

std::ostringstream& Compiler::expressionRows()
{
    return expressionRowsRecorder;
}

std::ostringstream& Compiler::edgeRows()
{
    return edgeRowsRecorder;
}

std::ostringstream& Compiler::locationRows()
{
    return locationRowsRecorder;
}

std::vector<int32_t>& Compiler::initialLocations()
{
    return initialLocationsRecorder;
}

Compiler::Compiler(TimedAutomataSystem* model) : scalarInfo(this), model(model) {}

Compiler::~Compiler()
{
    // Members are released in this order: scope, initialisers, analyser, program, and the system
    // last.
    globalScope.reset();
    initialisers.clear();
    analyser.reset();
    program.reset();
    system.reset();
}

void Compiler::prepare()
{
    // Channel numbers restart at 1 for every compilation.
    clearChannels();
    // Rows of an earlier compilation, failed or not, never reach this one's dump.
    expressionRows().str(std::string());
    expressionRows().clear();
    edgeRows().str(std::string());
    edgeRows().clear();
    locationRows().str(std::string());
    locationRows().clear();
    initialLocations().clear();
    system = new System();
    program = new Program(system);
    // The compiler owns the system; the program only refers to it (no cycle).
    program->releaseSystem();
    analyser = new ExpressionAnalyser(this);
    globalScope = new Symbol();
    // The analyser exists by now, so setScope moves it to the global scope as well.
    setScope(globalScope.get());
    globalScope->addFrame(model->getGlobalDeclarations().frame);
}

base::Pointer<System> Compiler::compile()
{
    try {
        prepare();
        // Only evaluation errors are converted; their start and end positions become the compile
        // error's range.
        compileSteps();
    } catch (const CannotEvaluateExpression& error) {
        const auto position = error.getPosition();
        throw CompileError(error.what(), position.first, position.second);
    }
    return system;
}

void Compiler::compileSteps()
{
    // Global declarations, in frame order.
    bool globalState = false;
    for (Symbol* child = globalScope->firstChild.get(); child != nullptr; child = child->nextSibling.get()) {
        // Array bounds are evaluated before the initialisers and the declaration; globalState
        // turns true once any declaration reports true.
        evaluateBounds(child);
        compileInitialisers(child);
        if (compileDeclaration(nullptr, std::string(), child)) {
            globalState = true;
        }
    }

    // Reserve the location table: a process set counts once per member.
    uint64_t total = 0;
    for (instance_t& process : model->getProcesses()) {
        Symbol* level = currentScope->resolve(process.symbol);
        uint64_t members = 1;
        for (int32_t i = 0; i < process.unboundCount && level != nullptr; ++i) {
            const int64_t width = int64_t(level->arrayUpper) - int64_t(level->arrayLower) + 1;
            // Each unbound parameter multiplies by one set level's width: levels [0,2] and [1,4]
            // give 3 * 4 = 12 members; an inverted range gives 0, and the product is capped at
            // 2^40.
            members = width <= 0 ? 0 : std::min<uint64_t>(members * uint64_t(width), uint64_t(1) << 40);
            level = level->firstChild.get();
        }
        // One slot per location of the template for each member; a process without a template adds
        // none.
        const uint64_t count = process.templateRef != nullptr ? process.templateRef->states.size() : 0;
        total = std::min<uint64_t>(total + members * count, uint64_t(1) << 40);
    }
    system->reserveLocations(static_cast<size_t>(total));

    for (instance_t& process : model->getProcesses()) {
        Symbol* symbol = currentScope->resolve(process.symbol);
        // A process that does not resolve in the current scope is an internal error, not a model
        // error.
        if (symbol == nullptr) {
            throw Bug("Process without layout");
        }
        std::vector<int32_t> arguments;
        compileProcess(symbol->name, symbol, arguments);
    }
    compileIODeclarations(model->getGlobalDeclarations().ioDecls);

    system->syncKind = model->syncUsage;
    compileProgressMeasures(model->getGlobalDeclarations().progressMeasures);
    compileGanttChart(model->getGlobalDeclarations().ganttCharts);

    // The system-level updates run before and after every transition.
    if (!model->getBeforeUpdate().empty()) {
        system->addBeforeUpdate(compileUpdate(model->getBeforeUpdate()));
    }
    if (!model->getAfterUpdate().empty()) {
        system->addAfterUpdate(compileUpdate(model->getAfterUpdate()));
    }

    if (model->hasPriorities()) {
        system->hasPriorities = true;
        compileChannelPriorities();
    }

    // globalState comes from the declaration loop; the remaining flags are copied from the model
    // as they are.
    system->hasGlobalDeclarations = globalState;
    system->usesClockRates = model->usesClockRates();
    system->guardedBroadcastReceivers = model->guardedBroadcastReceivers;
    system->strictInvariants = model->usesStrictInvariants();
    system->strictControllableLowerBounds = model->usesStrictControllableLowerBounds();
    system->urgentClockGuards = model->urgentClockGuards;

    // debugVm takes precedence: with both switches set the tables are printed and compilation
    // carries on without the dump or exit.
    if (debugVm) {
        currentScope->print(std::string(), std::cout);
        system->printVariableTable(std::cout);
        std::cout << "\n" << *program << "\n";
        std::cout.flush();
    } else if (compileOnly) {
        writeDump(std::cout);
        std::cout.flush();
        std::exit(0);
    }
}

void Compiler::writeDump(std::ostream& out) const
{
    out << "layout\n"
        << "#index:const:value\n#index:clock:nr:name\n#index:var:min:max:init:nr:name\n"
        << "#index:meta:min:max:init:nr:name\n#index:cost\n#index:location:flags:name\n"
        << "#index:static:min:max:name\n";
    system->printVariableTable(out);
    out << "\ninstructions\n#address: opcode\n" << *program << "\n";
    out << "processes\n#index:initial:name\n";
    const std::vector<int32_t>& initial = initialLocations();
    for (size_t i = 0; i < system->processes.size(); ++i) {
        // A process beyond the recorded initial locations is written with -1.
        out << i << ':' << (i < initial.size() ? initial[i] : -1) << ':' << system->processes[i]->name << '\n';
    }
    out << "\nlocations\n#index:process:invariant\n" << locationRows().str();
    out << "\nedges\n#process:source:target:guard:sync:update\n" << edgeRows().str();
    out << "\nexpressions\n#address:reads:writes:text\n" << expressionRows().str();
}

bool Compiler::hasNonZeroClockAssignments()
{
    for (instance_t& process : model->getProcesses()) {
        Symbol* previous = currentScope;
        // Each process is searched in its own scope so that the identifiers of its updates
        // resolve; the previous scope comes back on every way out, exceptions included.
        Symbol* scope = currentScope->resolve(process.symbol);
        // The members of a process set keep their declarations below the chain of set levels.
        for (int32_t i = 0; scope != nullptr && i < process.unboundCount && scope->firstChild; ++i) {
            scope = scope->firstChild.get();
        }
        // A process whose scope or template is not found is skipped, not reported.
        if (scope == nullptr || process.templateRef == nullptr) {
            continue;
        }
        setScope(scope);
        bool found = false;
        try {
            for (const edge_t& edge : process.templateRef->edges) {
                if (!edge.update.empty() && isNonZeroClockAssignment(edge.update)) {
                    found = true;
                    break;
                }
            }
        } catch (...) {
            setScope(previous);
            throw;
        }
        setScope(previous);
        if (found) {
            return true;
        }
    }
    return false;
}

bool Compiler::isNonZeroClockAssignment(const expression_t& expr)
{
    if (expr.empty()) {
        return false;
    }
    // A clock assigned a double or real expression counts, as does an integer whose range may
    // exceed 0: with y in [0,3], x = y gives true, while a range of [-5,0] gives false; a
    // clock-to-clock copy does not count here.
    if (expr.getKind() == ASSIGN && expr[0].getType().is(CLOCK)) {
        const type_t valueType = expr[1].getType();
        if (valueType.is(DOUBLE) || valueType.is(REAL_EXPRESSION)) {
            return true;
        }
        if (!valueType.is(CLOCK)) {
            try {
                return analyser->getRange(expr[1]).upper > 0;
            } catch (const UndefinedRangeException&) {
                return true; // nothing known of the value: it may well be non-zero
            }
        }
    }
    // Every subexpression is searched, so assignments nested deeper in the update are found as
    // well.
    for (size_t i = 0; i < expr.getSize(); ++i) {
        if (isNonZeroClockAssignment(expr[static_cast<uint32_t>(i)])) {
            return true;
        }
    }
    return false;
}

void Compiler::setScope(Symbol* scope)
{
    // Before prepare creates the analyser, only the compiler's scope changes.
    currentScope = scope;
    if (analyser) {
        analyser->setScope(scope);
    }
}

Variable* Compiler::getVariable(int32_t index) const
{
    return system->variables[static_cast<size_t>(index)].get();
}

base::Pointer<Expression> Compiler::createConstantExpression(int32_t c)
{
    // Two instructions from a fresh label, push c then halt; both braced arguments are passed
    // empty.
    const int32_t start = program->newLabel();
    program->emit(position_t(), op_t::push, c);
    program->emit(position_t(), op_t::halt);
    return program->createExpression(start, {}, {});
}

void Compiler::collectCellValues(const ExpressionAnalyser::cellset_t& cells, std::set<int32_t>& values)
{
    // With no state, a variable whose evaluation reaches for one throws CannotEvaluateExpression;
    // equal values are kept once.
    CompileTimeState noState{position_t()};
    for (const ExpressionAnalyser::cell_t& cell : cells) {
        values.insert(getVariable(static_cast<int32_t>(cell.second))->evaluate(&noState));
    }
}

void Compiler::checkVariableCount(int64_t more) const
{
    // A negative request, or a total above variableLimit, is reported as bad_alloc: 10 variables
    // plus 5 more with a limit of 12 throws.
    if (more < 0 || int64_t(system->variables.size()) + more > variableLimit) {
        throw std::bad_alloc();
    }
}

expression_t substituteConstant(const expression_t& expr, const symbol_t& symbol, int32_t value)
{
    if (expr.empty()) {
        return expr;
    }
    // Each identifier naming the symbol becomes a constant at its position; for a + i with i the
    // symbol and value 2 the result is a + 2.
    if (expr.getKind() == IDENTIFIER && expr.getSymbol() == symbol) {
        return expression_t::createConstant(value, expr.getPosition());
    }
    const size_t count = expr.getSize();
    if (count == 0) {
        return expr;
    }
    // The clone's children are replaced by substitutions built from the original's children.
    expression_t copy = expr.clone();
    for (size_t i = 0; i < count; ++i) {
        copy[static_cast<uint32_t>(i)] = substituteConstant(expr[static_cast<uint32_t>(i)], symbol, value);
    }
    return copy;
}

void insertCellIndex(std::set<uint32_t>& indices, const ExpressionAnalyser::cell_t& cell)
{
    // Only the cell's second component is kept, the part used as a variable index above; a
    // repeated index is stored once.
    indices.insert(cell.second);
}
