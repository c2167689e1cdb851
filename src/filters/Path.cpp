#include "filters/Path.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "filters/SuccessorFilter.h"
#include "pipeline/ConnectableCollection.h"
#include "pipeline/FunctionToSinkAdapter.h"
#include "runtime/Successor.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include <iterator>
#include <utility>

Path::Path(base::Pointer<Path> parent, ConstEdgeArray edges, SymbolicState* state)
    : parent(std::move(parent)), edges(edges), state(state)
{}

Path::~Path()
{
    if (state != nullptr) {
        state->recycle();
    }
    // Dropping the parent here would destroy a path recursively, one frame
    // per node; instead each ancestor held by nobody else is detached from
    // its own parent before it goes.
    base::Pointer<Path> ancestor = std::move(parent);
    while (ancestor && ancestor->getReferenceCount() == 1) {
        base::Pointer<Path> older = std::move(ancestor->parent);
        ancestor = std::move(older);
    }
}

Path* Path::linkForward(Path* last)
{
    Path* node = last;
    while (node->parent) {
        node->parent->next = node;
        node = node->parent.get();
    }
    return node;
}

void removeSubsumed(PathList& nodes)
{
    for (auto a = nodes.begin(); a != nodes.end();) {
        bool dropped = false;
        for (auto b = std::next(a); b != nodes.end();) {
            const dbm::relcode_t r = SymbolicState::relation(*(*a)->getState(), *(*b)->getState());
            if (r == dbm::Superset || r == dbm::Equal) {
                b = nodes.erase(b);
            } else if (r == dbm::Subset) {
                a = nodes.erase(a);
                dropped = true;
                break;
            } else {
                ++b;
            }
        }
        if (!dropped) {
            ++a;
        }
    }
}

namespace
{
    /**
     * The end of the replay chain: one node per zone of each successor,
     * child of the node at the front of the list (the node being expanded).
     */
    struct Append
    {
        PathList* nodes;

        bool operator()(Successor* successor) const
        {
            SymbolicState* state = successor->state;
            const ConstEdgeArray edges = successor->edges.intern();
            const base::Pointer<Path> parent = nodes->front();
            if (state->zone.isEmpty()) {
                state->recycle();
                return true;
            }
            // The state keeps the last zone; each other zone gets a state of its own.
            const dbm::fed_t zones = state->zone;
            auto zone = zones.begin();
            for (uint32_t k = 1; k < zones.size(); ++k, ++zone) {
                SymbolicState* copy = state->cloneDiscrete();
                copy->zone = dbm::fed_t(*zone);
                nodes->push_back(new Path(parent, edges, copy));
            }
            state->zone = dbm::fed_t(*zone);
            nodes->push_back(new Path(parent, edges, state));
            return true;
        }
    };

    /**
     * Between the transition stage and the successor stage of the simple
     * replay: of the transitions the source offers, notes whether the step
     * of the trace is one; with the end marker, which hands the source
     * over, passes the step on over the source, or recycles the source when
     * the step was not offered. So a step counts only where the model can
     * take it: its processes are in its edges' sources, the data guards
     * hold, the synchronisation is complete and no committed process is
     * passed over.
     */
    class StepPicker : public pipeline::AbstractFilter<Successor, Successor>
    {
    public:
        void setStep(ConstEdgeArray edges)
        {
            step = edges;
            offered = false;
        }

        bool tryPut(Successor* successor) override
        {
            if (successor->edges[0] != nullptr) {
                offered = offered || successor->edges.equals(step);
                return true;
            }
            if (!offered) {
                successor->state->recycle();
                return true;
            }
            offered = false;
            Successor item(successor->state, step);
            sink->tryPut(&item);
            sink->tryPut(nullptr);
            return true;
        }

    private:
        ConstEdgeArray step = Trace::emptyEdges();
        bool offered = false;
    };

    class Replay
    {
    public:
        Replay(const FilterConfiguration* configuration, System* system, PathList& nodes) : nodes(nodes)
        {
            full = system->hasPriorities || system->guardedBroadcastReceivers;
            auto* append = new pipeline::FunctionToSinkAdapter<Append, Successor>(Append{&nodes});
            chain.add(append);
            configuration->createObject(delay, "delay-filter");
            chain.add(delay);
            configuration->createObject(successor, "successor-filter");
            chain.add(successor);
            configuration->createObject(transition, "transition-filter");
            chain.add(transition);
            if (transition == nullptr) {
                throw Bug("Trace regeneration needs a transition stage");
            }
            if (full) {
                byTransition = new FilterSuccessorByTransition(Trace::emptyEdges());
                chain.add(byTransition);
                configuration->createObject(copy, "copy-filter");
                chain.add(copy);
                pipeline::Generator<Successor>* end = transition;
                pipeline::Filter<Successor, Successor>* const order[] = {copy, successor, byTransition, delay};
                for (pipeline::Filter<Successor, Successor>* next : order) {
                    if (next != nullptr) {
                        end->setSink(next);
                        end = next;
                    }
                }
                end->setSink(append);
            } else {
                if (successor == nullptr || delay == nullptr) {
                    throw Bug("Trace regeneration needs a successor and a delay stage");
                }
                picker = new StepPicker();
                chain.add(picker);
                transition->setSink(picker);
                picker->setSink(successor);
                successor->setSink(delay);
                delay->setSink(append);
            }
            chain.setProperty(&base::keys::SYSTEM, system);
            chain.prepare();
        }

        ~Replay() { chain.unprepare(); }

        /** Nodes for the zones of the state after a delay, without parent. */
        void start(SymbolicState* state)
        {
            nodes.push_front(nullptr);
            Successor item(state, Trace::emptyEdges());
            if (delay != nullptr) {
                delay->tryPut(&item);
            } else {
                Append{&nodes}(&item);
            }
            nodes.pop_front();
        }

        /** Nodes for the successors of a copy of the front node's state by the transition. */
        void expand(SymbolicState* state, ConstEdgeArray transition)
        {
            if (full) {
                byTransition->setTransition(transition);
            } else {
                picker->setStep(transition);
            }
            this->transition->tryPut(state);
        }

    private:
        PathList& nodes;
        bool full = false;
        pipeline::ConnectableCollection chain;
        pipeline::Filter<SymbolicState, Successor>* transition = nullptr;
        pipeline::Filter<Successor, Successor>* copy = nullptr;
        pipeline::Filter<Successor, Successor>* successor = nullptr;
        FilterSuccessorByTransition* byTransition = nullptr;
        StepPicker* picker = nullptr;
        pipeline::Filter<Successor, Successor>* delay = nullptr;
    };

    /** The steps of the trace from the nodes in result (see replayTrace). */
    void replaySteps(Replay& replay, System* system, Trace& trace, PathList& result, PathList* failingFrontier,
                     PathList* relaxedTargets)
    {
        bool relaxed = false;
        for (trace.reset(); !trace.atEnd(); trace.next()) {
            const ConstEdgeArray step = trace.current();
            const bool recordFrontier = failingFrontier != nullptr && !relaxed;
            if (recordFrontier) {
                failingFrontier->clear();
            }
            // Expand every node of the previous step; the null mark separates
            // them from the nodes this step makes, which are appended behind it.
            result.push_back(nullptr);
            while (result.front()) {
                replay.expand(result.front()->getState()->clone(), step);
                if (recordFrontier) {
                    failingFrontier->push_back(result.front());
                }
                result.pop_front();
            }
            result.pop_front();

            for (;;) {
                removeSubsumed(result);
                if (!result.empty()) {
                    break;
                }
                // No zone is left: the trace cannot be followed from here. A
                // caller without the lists learns it from the empty result.
                if (failingFrontier == nullptr || relaxed) {
                    return;
                }
                // Try the step from the discrete states alone: does the trace
                // fail only because of its zones?
                relaxed = true;
                const uint32_t dim = static_cast<uint32_t>(system->clocks.size());
                result.push_front(nullptr);
                for (const base::Pointer<Path>& node : *failingFrontier) {
                    SymbolicState* state = node->getState()->cloneDiscrete();
                    state->zone = dbm::fed_t(dim);
                    state->zone.setUnconstrained();
                    replay.expand(state, step);
                }
                result.pop_front();
            }
        }
        if (relaxed) {
            if (relaxedTargets != nullptr) {
                relaxedTargets->splice(relaxedTargets->begin(), result);
            }
            result.clear();
        }
    }
}

void replayTrace(const FilterConfiguration* configuration, PublicState* initial, base::Pointer<Trace> trace,
                 PathList& result, PathList* failingFrontier, PathList* relaxedTargets)
{
    SymbolicState* first = initial->getSymbolicState();
    if (first == nullptr) {
        throw Bug("Trace regeneration needs a symbolic state");
    }
    System* system = first->getSystem();
    result.clear();
    Replay replay(configuration, system, result);
    try {
        replay.start(first->clone());
        if (relaxedTargets != nullptr) {
            relaxedTargets->clear();
        }
        replaySteps(replay, system, *trace, result, failingFrontier, relaxedTargets);
    } catch (...) {
        result.clear(); // may hold the marks of an unfinished step
        throw;
    }
}

base::Pointer<Path> buildSymbolicTrace(const FilterConfiguration* configuration, PublicState* initial,
                                       base::Pointer<Trace> trace, base::Pointer<Expression> goal,
                                       PathList* failingFrontier, PathList* relaxedTargets)
{
    PathList last;
    replayTrace(configuration, initial, std::move(trace), last, failingFrontier, relaxedTargets);
    if (!goal) {
        return last.empty() ? nullptr : last.front();
    }
    for (const base::Pointer<Path>& node : last) {
        SymbolicState* copy = node->getState()->clone();
        int32_t satisfied;
        try {
            satisfied = goal->evaluate(copy);
        } catch (...) {
            copy->recycle();
            throw;
        }
        copy->recycle();
        if (satisfied != 0) {
            return node;
        }
    }
    return nullptr;
}
