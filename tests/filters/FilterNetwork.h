#ifndef KORVAL_TESTS_FILTERS_FILTERNETWORK_H
#define KORVAL_TESTS_FILTERS_FILTERNETWORK_H

#include "../runtime/StateNetwork.h"

#include "pipeline/Sink.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/Successor.h"
#include "runtime/SymbolicState.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

/** x_i - x_j <= c, encoded. */
inline int32_t le(int32_t c)
{
    return c * 2 + 1;
}

/** The zone as constraints; "false" when empty, "true" when unconstrained. */
inline std::string zoneText(SymbolicState* state)
{
    if (state->zone.isEmpty()) {
        return "false";
    }
    std::ostringstream text;
    state->printZone(text);
    return text.str().empty() ? "true" : text.str();
}

/**
 * Puts count states into the system's pool and returns how many it holds:
 * as many must be back after a test (fewer is a leak, more a state recycled
 * twice), as long as the test never needs more states at once.
 */
inline size_t fillStatePool(System* system, size_t count)
{
    std::vector<SymbolicState*> states;
    for (size_t k = 0; k < count; ++k) {
        states.push_back(system->allocateState());
    }
    for (SymbolicState* state : states) {
        state->recycle();
    }
    return system->statePool.size();
}

/** One edge of a hand-built process: its ends, its synchronisation (+c send, -c receive, 0 none). */
struct EdgeSpec
{
    int from;
    int to;
    int32_t sync = 0;
    bool enabled = true;
    base::Pointer<Expression> guard = nullptr;
    base::Pointer<Expression> update = nullptr;
};

/** What a stage passed on: the state, the transition, whether it was the flush marker. */
struct Item
{
    SymbolicState* state;
    std::vector<Edge*> edges;
    bool flush;
    std::string zone;
};

/** The end of a chain under test: records every item, answers as told. */
class Collector : public pipeline::Sink<Successor>
{
public:
    bool tryPut(Successor* successor) override
    {
        if (successor == nullptr) {
            items.push_back({nullptr, {}, true, ""});
            return answer;
        }
        Item item{successor->state, {}, false, ""};
        for (Edge* const* e = successor->edges.get(); *e != nullptr; ++e) {
            item.edges.push_back(*e);
        }
        std::ostringstream zone;
        successor->state->printZone(zone);
        item.zone = zone.str();
        items.push_back(item);
        return answer;
    }

    /** Every state received, once. */
    void release()
    {
        std::vector<SymbolicState*> seen;
        for (const Item& item : items) {
            if (item.state != nullptr && std::find(seen.begin(), seen.end(), item.state) == seen.end()) {
                seen.push_back(item.state);
                item.state->recycle();
            }
        }
        items.clear();
    }

    /** The transitions received, end markers and flushes included as empty lists. */
    std::vector<std::vector<Edge*>> transitions() const
    {
        std::vector<std::vector<Edge*>> result;
        for (const Item& item : items) {
            result.push_back(item.edges);
        }
        return result;
    }

    std::vector<Item> items;
    bool answer = true;
};

/** Counts the items a transition stage emits and keeps nothing; the end marker's state goes back to the pool. */
class CountingSink : public pipeline::Sink<Successor>
{
public:
    bool tryPut(Successor* successor) override
    {
        ++items;
        if (successor->edges[0] == nullptr) {
            successor->state->recycle();
        }
        return true;
    }
    size_t items = 0;
};

/**
 * A network built by hand as the compiler would lay it out, and a pool
 * check: a fixed number of states is put into the pool once the network
 * is finished, and after the test exactly as many must be back (a leak
 * leaves fewer, a double recycle or a state made beyond them more).
 */
class FilterNetworkTest : public StateNetworkTest
{
protected:
    static constexpr size_t poolSize = 16;

    FilterNetworkTest() { x = system->addClock("x"); }

    void TearDown() override
    {
        out.release();
        if (finished) {
            EXPECT_EQ(system->statePool.size(), poolSize);
        }
    }

    Process* addProcess(const std::string& name, const std::vector<std::string>& locations,
                        const std::vector<EdgeSpec>& edges)
    {
        Process* process = buildProcess(*system, name, locations, {});
        Process::EdgeList list;
        for (const EdgeSpec& wanted : edges) {
            base::Pointer<Edge> edge(new Edge);
            edge->source = process->locations[static_cast<size_t>(wanted.from)];
            edge->target = process->locations[static_cast<size_t>(wanted.to)];
            edge->setGuard(new Constant(wanted.enabled ? 1 : 0), wanted.guard ? wanted.guard : new Constant(1), "");
            std::set<int32_t> channels;
            if (wanted.sync != 0) {
                channels.insert(wanted.sync);
            }
            edge->setSync(new Constant(wanted.sync), channels, "");
            edge->setAssignment(wanted.update ? wanted.update : new Constant(1), "");
            list.push_back(edge);
        }
        process->setEdges(list);
        return process;
    }

    /** Analyses the processes and fills the pool; the network must not change afterwards. */
    void finish()
    {
        system->analyseProcesses();
        fillStatePool(system.get(), poolSize);
        finished = true;
    }

    /** The initial state, optionally with every process moved to the given location numbers. */
    SymbolicState* initial(const std::vector<int>& at = {})
    {
        SymbolicState* state = system->getInitialState(nullptr);
        for (size_t p = 0; p < at.size(); ++p) {
            state->setLocation(static_cast<int32_t>(p), system->processes[p]->locations[static_cast<size_t>(at[p])]);
        }
        return state;
    }

    Edge* edgeOf(Process* process, size_t k) { return process->edges[k].get(); }

    static std::string zoneOf(SymbolicState* state)
    {
        std::ostringstream text;
        state->printZone(text);
        return text.str();
    }

    ClockVariable* x = nullptr;
    Collector out;
    bool finished = false;
};

#endif
