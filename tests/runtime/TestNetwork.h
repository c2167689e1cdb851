/*
 * Hand-built fixtures for runtime tests. Touching is an expression that always evaluates to 1 and
 * carries whatever read and write sets a test gives it. buildProcess registers a process with a
 * System and adds one location per name, with location 0 as the initial location. It then joins
 * the given location numbers by edges whose guard, synchronisation and assignment are constants.
 */
#ifndef KORVAL_TESTS_RUNTIME_TESTNETWORK_H
#define KORVAL_TESTS_RUNTIME_TESTNETWORK_H

#include "runtime/Edge.h"
#include "runtime/Process.h"
#include "runtime/System.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

/** An expression that yields 1 and declares the variables it reads and writes. */
class Touching : public TrivialExpression
{
public:
    /* Both sets are moved into the inherited reads and writes members, and both default to empty. */
    Touching(std::set<uint32_t> read = {}, std::set<uint32_t> written = {})
    {
        reads = std::move(read);
        writes = std::move(written);
    }
    void accept(::ExpressionVisitor&) override {}
    int32_t evaluate(PublicState*) override { return 1; }
};

/**
 * Builds a process by hand, as the compiler would: its locations in the
 * system's table, edges between location numbers, the first location initial.
 */
inline Process* buildProcess(System& system, const std::string& name, const std::vector<std::string>& locationNames,
                             const std::vector<std::pair<int, int>>& edgeEnds)
{
    /* The process is added to the system before its locations, since addLocation below takes
       process->index. */
    base::Pointer<Process> process(new Process(locationNames.size(), name));
    system.addProcess(process);
    for (size_t k = 0; k < locationNames.size(); ++k) {
        Location* location = system.addLocation(process->index, static_cast<int32_t>(k), locationNames[k], false, false);
        location->setInvariant(new Constant(1), "");
        process->setLocation(static_cast<int32_t>(k), location);
    }
    /* With no location names there is no initial location. */
    process->initial = process->locations.empty() ? nullptr : process->locations[0];
    Process::EdgeList edges;
    for (const auto& ends : edgeEnds) {
        base::Pointer<Edge> edge(new Edge);
        /* Each pair is a (source, target) of location numbers used as vector indices, so both
           numbers must be below locationNames.size(). */
        edge->source = process->locations[static_cast<size_t>(ends.first)];
        edge->target = process->locations[static_cast<size_t>(ends.second)];
        edge->setGuard(new Constant(1), new Constant(1), "");
        edge->setSync(new Constant(0), {}, "tau");
        edge->setAssignment(new Constant(1), "");
        edges.push_back(edge);
    }
    process->setEdges(edges);
    return process.get();
}

#endif
