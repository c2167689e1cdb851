/*
 * Process sets are unfolded one free parameter at a time, and each full combination of values is
 * instantiated as its own Process. A Process gets its parameters bound to constants, its
 * declarations compiled under the prefix "name.", and its edges. Select labels are expanded into
 * one copy per value combination, and each edge into a branchpoint is joined with every branch
 * leaving it. compileEdge and compileLocation compile labels into code pieces. In compile-only
 * mode they also write dump rows that hold the code addresses taken just before each piece is
 * emitted. Variable offsets are the variable count at the moment a symbol is reached, so the order
 * of compilation fixes the layout.
 */
#include "compiler/Compiler.h"

#include "base/Exceptions.h"
#include "model/Template.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"

#include <deque>
#include <limits>

// Process instantiation: every member of a process set becomes a Process
// with its own variables, locations and edges; selects and branchpoints
// are unfolded into one Edge per combination.

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    /** "(a,b)" with the values as unsigned decimal numbers. */
    std::string argumentText(const std::vector<int32_t>& values)
    {
        // Values are printed as unsigned numbers, so {1, -1} gives "(1,4294967295)";
        // compileIODeclarations builds names the same way so they match.
        std::string text = "(";
        for (size_t k = 0; k < values.size(); ++k) {
            if (k > 0) {
                text += ",";
            }
            text += std::to_string(static_cast<uint32_t>(values[k]));
        }
        return text + ")";
    }

    expression_t orConstantOne(const expression_t& expr)
    {
        // Used for absent labels: a missing guard, probability, invariant or update becomes the
        // constant 1.
        return expr.empty() ? expression_t::createConstant(1) : expr;
    }

    /** Restores the compiler's current location however its compilation ends. */
    struct LocationScope
    {
        Location*& current;
        LocationScope(Location*& current, Location* location) : current(current) { current = location; }
        // On leaving, the current location is set to null whatever it held before the scope began.
        ~LocationScope() { current = nullptr; }
        LocationScope(const LocationScope&) = delete;
        LocationScope& operator=(const LocationScope&) = delete;
    };
}

void Compiler::compileProcess(std::string name, Symbol* symbol, std::vector<int32_t>& arguments)
{
    // The offset is the variable count before this set, and the size at the end is every variable
    // the whole set added.
    symbol->setOffset(static_cast<int32_t>(system->variables.size()));
    auto* instance = static_cast<instance_t*>(symbol->data);
    if (instance == nullptr || instance->templateRef == nullptr) {
        throw Bug("Process without template");
    }
    // The bound count is the number of parameters that already have values on this path.
    const size_t bound = arguments.size();
    if (bound < static_cast<size_t>(instance->unboundCount)) {
        // One level of the set: a member per value of the next free parameter.
        const type_t type = instance->parameters[static_cast<uint32_t>(bound)].getType();
        scalarInfo.pushScope(type);
        // Every value from arrayLower to arrayUpper gets a member, with the count kept in 64 bits;
        // for P(i : int[0,1], j : int[0,2]) this yields six instances, P(0,0) to P(1,2).
        for (int64_t v = symbol->arrayLower; v <= int64_t(symbol->arrayUpper); ++v) {
            arguments.push_back(static_cast<int32_t>(v));
            scalarInfo.pushIndex(static_cast<int32_t>(v));
            // The base name stays unchanged; the values collected in arguments are appended only
            // in instantiate.
            compileProcess(name, symbol->firstChild.get(), arguments);
            scalarInfo.popIndex();
            arguments.pop_back();
        }
        scalarInfo.popScope();
    } else {
        instantiate(name, symbol, *instance, arguments);
    }
    symbol->size = static_cast<int32_t>(system->variables.size()) - symbol->getOffset();
}

void Compiler::instantiate(const std::string& baseName, Symbol* symbol, instance_t& instance,
                           const std::vector<int32_t>& arguments)
{
    template_t& tmpl = *instance.templateRef;
    // Declarations are resolved in the instance's own scope, and the parent scope is set again
    // near the end.
    setScope(symbol);
    const std::string name = arguments.empty() ? baseName : baseName + argumentText(arguments);

    // The process has one slot per template state, filled later as its locations are compiled.
    base::Pointer<Process> process(new Process(tmpl.states.size(), name));
    process->templateName = tmpl.symbol.getName();
    system->addProcess(process);
    // The priority is looked up by the base name, so every member of a set gets the same one.
    process->priority = model->getProcPriority(baseName);

    // The free parameters take this member's values.
    for (size_t i = 0; i < arguments.size(); ++i) {
        // Binding the parameters before the declarations are compiled lets bounds and initialisers
        // below use this member's values.
        if (Symbol* parameter = symbol->resolve(instance.parameters[static_cast<uint32_t>(i)])) {
            parameter->value = expression_t::createConstant(arguments[i]);
        }
    }

    for (Symbol* child = symbol->firstChild.get(); child != nullptr; child = child->nextSibling.get()) {
        evaluateBounds(child);
        if (child->isParameter) {
            process->parameters.emplace_back(child->name, child->value.toString());
        }
        compileInitialisers(child);
        compileDeclaration(process.get(), name + ".", child);
    }

    Process::EdgeList edges;
    for (const edge_t& edge : tmpl.edges) {
        // Edges leaving a branchpoint are compiled only when joined with an edge entering it,
        // below.
        if (edge.sourceBranchpoint != nullptr) {
            continue;
        }
        // For an ordinary edge, every select combination becomes its own Edge, and branch 0 marks
        // it as not coming from a branchpoint.
        if (edge.target != nullptr) {
            for (const edge_t& copy : unfoldSelect(edge)) {
                base::Pointer<Edge> compiled = (compileEdge(*process, copy));
                compiled->addModelEdge(edge.number);
                compiled->branch = 0;
                edges.push_back(compiled);
            }
        } else if (edge.targetBranchpoint != nullptr) {
            const std::deque<edge_t> incoming = unfoldSelect(edge);
            for (const edge_t& branch : tmpl.edges) {
                if (branch.sourceBranchpoint != edge.targetBranchpoint) {
                    continue;
                }
                const std::deque<edge_t> outgoing = unfoldSelect(branch);
                for (const edge_t& in : incoming) {
                    for (const edge_t& out : outgoing) {
                        base::Pointer<Edge> compiled = (compileBranchEdge(*process, in, out));
                        compiled->addModelEdge(edge.number);
                        compiled->addModelEdge(branch.number);
                        compiled->branch = edge.number + 1;
                        edges.push_back(compiled);
                    }
                }
            }
        }
    }
    process->setEdges(edges);
    // A template without an initial state leaves the process's initial location unset.
    const auto* initial = tmpl.initial == symbol_t() ? nullptr : static_cast<const state_t*>(tmpl.initial.getData());
    if (initial != nullptr) {
        process->initial = process->locations[static_cast<size_t>(initial->number)];
    }
    if (compileOnly) {
        Symbol* location = initial != nullptr ? currentScope->resolve(tmpl.initial) : nullptr;
        // The dump gets the offset of the initial location's symbol, or -1 if there is none.
        initialLocations().push_back(location != nullptr ? location->getOffset() : -1);
    }
    setScope(symbol->parent);
    scalarInfo.addLocation(process->index);
}

// Builds one copy of the edge per value combination of its select. The guard, update, sync and
// probability of each copy are substituted, while source and target are kept. The do-while starts
// at the lower values and advances until the domain is used up.
std::deque<edge_t> Compiler::unfoldSelect(const edge_t& edge)
{
    std::deque<edge_t> copies;
    const ParameterDomain domain = evaluateDomain(edge.select, maxSelectCopies);
    // Every copy costs code; more copies than the program can hold are out of memory.
    if (domain.size > maxSelectCopies) {
        throw std::bad_alloc();
    }
    if (domain.empty()) {
        return copies; // an empty select range: no such edge
    }
    std::vector<int64_t> value(domain.lower);
    do {
        edge_t copy = edge;
        for (expression_t* label : {&copy.guard, &copy.update, &copy.sync, &copy.probability}) {
            *label = domain.substitute(*label, value);
        }
        copies.push_back(copy);
    } while (domain.advance(value));
    return copies;
}

// The joined edge keeps the incoming edge's source, guard and sync, and takes the branch's target
// and probability. The updates run incoming first, joined by a comma, and either one alone is used
// when the other is empty.
base::Pointer<Edge> Compiler::compileBranchEdge(Process& process, const edge_t& in, const edge_t& out)
{
    edge_t joined = in;
    joined.target = out.target;
    joined.targetBranchpoint = nullptr;
    joined.probability = out.probability;
    if (in.update.empty()) {
        joined.update = out.update;
    } else if (!out.update.empty()) {
        joined.update = expression_t::createBinary(COMMA, in.update, out.update, position_t(), out.update.getType());
    }
    return compileEdge(process, joined);
}

// Labels are compiled in a fixed order: probability, guard, update, sync. Each dump address is
// taken just before the code it names, so a row points at the start of the guard, sync and update
// code.
base::Pointer<Edge> Compiler::compileEdge(Process& process, const edge_t& edge)
{
    base::Pointer<Edge> result(new Edge());
    result->source = process.locations[static_cast<size_t>(edge.source->number)];
    result->target = process.locations[static_cast<size_t>(edge.target->number)];
    result->controllable = edge.controllable;

    const expression_t probability = orConstantOne(edge.probability);
    result->setProbability(compileExpression(probability, 0), probability.toString());

    const expression_t guard = orConstantOne(edge.guard);
    // The data guard is the whole guard, while the symbolic guard holds only its clock conjuncts,
    // or the constant 1 when there are none.
    expression_t clockPart = splitGuard(guard);
    if (clockPart.empty()) {
        clockPart = expression_t::createConstant(1);
    }
    const int32_t guardAddress = program->newLabel();
    base::Pointer<Expression> dataGuard = compileExpression(guard, 0);
    base::Pointer<Expression> symbolicGuard = compileSymbolicExpression(clockPart, nullptr);
    result->setGuard(dataGuard, symbolicGuard, guard.toString());

    const expression_t update = orConstantOne(edge.update);
    const int32_t updateAddress = program->newLabel();
    result->setAssignment(compileUpdate(update), update.toString());

    int32_t syncAddress;
    if (edge.sync.empty()) {
        syncAddress = program->newLabel();
        // An edge without a sync gets the constant 0 as its sync, no channels, and the label
        // "tau".
        result->setSync(compileExpression(expression_t::createConstant(0), 0), {}, "tau");
    } else {
        ExpressionAnalyser::cellset_t cells;
        // The channel set lists every channel the channel expression could index.
        analyser->collectPossibleIndex(edge.sync[0], cells);
        std::set<int32_t> values;
        collectCellValues(cells, values);
        std::set<int32_t> channels;
        const bool receive = edge.sync.getSync() == 0;
        for (int32_t c : values) {
            // Receiving channels are stored negated, so a receive on channel 3 gives -3; the
            // negation is done on unsigned values so it cannot overflow.
            channels.insert(receive ? static_cast<int32_t>(0u - static_cast<uint32_t>(c)) : c);
        }
        syncAddress = program->newLabel();
        result->setSync(compileExpression(edge.sync, 0), channels, edge.sync.toString());
    }

    if (compileOnly) {
        Symbol* source = currentScope->resolve(edge.source->symbol);
        Symbol* target = currentScope->resolve(edge.target->symbol);
        // Row fields: process index, source and target offsets (or -1), then the guard, sync and
        // update addresses.
        edgeRows() << (system->processes.size() - 1) << ':' << (source != nullptr ? source->getOffset() : -1) << ':'
                   << (target != nullptr ? target->getOffset() : -1) << ':' << guardAddress << ':' << syncAddress
                   << ':' << updateAddress << '\n';
    }
    return result;
}

// Keeps the conjuncts typed as non-integral guards, such as clock constraints, and drops the rest;
// an empty result means there is no such part. For "x < 5 && n == 2" with clock x, only "x < 5" is
// left. Only AND is taken apart, so any other operator is kept or dropped whole. A rebuilt
// conjunction is typed constraint if either side is one, else guard if either side is one, else
// invariant.
expression_t Compiler::splitGuard(const expression_t& guard)
{
    if (guard.empty()) {
        return guard;
    }
    if (guard.getKind() == AND) {
        const expression_t left = splitGuard(guard[0]);
        const expression_t right = splitGuard(guard[1]);
        if (left.empty()) {
            return right;
        }
        if (right.empty()) {
            return left;
        }
        const kind_t type = left.getType().isConstraint() || right.getType().isConstraint() ? CONSTRAINT
            : left.getType().isGuard() || right.getType().isGuard()                         ? GUARD
                                                                                             : INVARIANT;
        return expression_t::createBinary(AND, left, right, position_t(), type_t::create(type));
    }
    if (guard.getType().isGuard() && !guard.getType().isIntegral()) {
        return guard;
    }
    return expression_t();
}

void Compiler::compileLocation(Symbol* symbol)
{
    const auto* state = static_cast<const state_t*>(symbol->data);
    // A location always belongs to the last process added, so at least one must already exist.
    if (state == nullptr || system->processes.empty()) {
        throw Bug("Location outside a process");
    }
    Process& process = *system->processes.back();
    Location* location = system->addLocation(process.index, state->number, symbol->name,
                                             symbol->type.is(COMMITTED), symbol->type.is(URGENT));
    // While this runs, the current location is this location, so expressions compiled here can
    // refer to it.
    LocationScope scope(currentLocation, location);

    const expression_t invariant = orConstantOne(state->invariant);
    // The invariant's text stays empty when the model gave none, even though the constant 1 is
    // compiled.
    location->setInvariant(compileSymbolicExpression(invariant, nullptr),
                           state->invariant.empty() ? std::string() : state->invariant.toString());
    if (!state->exponentialRate.empty()) {
        // The exponential rate is compiled in mode 1, so its result is a double.
        location->setExponentialRate(compileExpression(state->exponentialRate, 1),
                                     state->exponentialRate.toString());
    }
    // An absent cost rate becomes the constant 0.
    location->setCostRate(state->costRate.empty() ? createConstantExpression(0)
                                                   : compileExpression(state->costRate, 0));
    system->addLocationVariable(process.index, location);
    process.setLocation(state->number, location);

    if (compileOnly) {
        // The invariant once more, so the dump can name the address of its code.
        const int32_t address = program->newLabel();
        compileSymbolicExpression(invariant, nullptr);
        locationRows() << (system->variables.size() - 1) << ':' << process.index << ':' << address << '\n';
    }
}

void Compiler::compileIODeclarations(const std::list<iodecl_t>& declarations)
{
    for (const iodecl_t& declaration : declarations) {
        // Parameter values are appended in the same form instantiate uses, so "P" with 1 and 2
        // looks for "P(1,2)".
        std::string name = declaration.instanceName;
        if (!declaration.parameters.empty()) {
            std::vector<int32_t> values;
            for (const expression_t& parameter : declaration.parameters) {
                values.push_back(evaluate(parameter));
            }
            name += argumentText(values);
        }
        Process* process = nullptr;
        for (const base::Pointer<Process>& candidate : system->processes) {
            if (candidate->name == name) {
                process = candidate.get();
                break;
            }
        }
        // A declaration that names no instance is skipped without an error.
        if (process == nullptr) {
            continue;
        }
        for (const expression_t& channel : declaration.inputs) {
            process->addInputChannel(evaluate(channel));
        }
        for (const expression_t& channel : declaration.outputs) {
            process->addOutputChannel(evaluate(channel));
        }
        for (const expression_t& channel : declaration.cspChannels) {
            process->addCspChannel(evaluate(channel));
        }
    }
}
