/*
 * Runs the robust reachability search by wiring the checker's stages into a pipeline. In that
 * pipeline, successors pass through the successor stage, the trace stage when a trace is kept,
 * delay and extrapolation into the passed list, and then onto the path stack. The stack feeds a
 * fan-out that sends each state both to the path-state filter, whose transitions wait on the first
 * waiting stack, and to the duplicator, whose copies go to the query or straight to the sink.
 * tryPut drives the depth-first loop over both waiting stacks and needs prepare to have linked the
 * chain first.
 */
#include "checker/RobustReachabilityChecker.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "checker/RobustDFSStack.h"
#include "checker/RobustWaitingStack.h"
#include "pipeline/ChainLinker.h"
#include "runtime/SymbolicState.h"
#include "storage/PassedList.h"

namespace
{
    // A one-element edge array holding only a null, given to an initial successor whose edges are
    // null.
    Edge* const noEdges[1] = {nullptr};
}

bool StateDuplicator::tryPut(Successor* successor)
{
    // The copy carries a clone of the state with the same edges and extra, and lives only for this
    // call to the sink.
    Successor copy(successor->state->clone(), successor->edges);
    copy.extra = successor->extra;
    return sink->tryPut(&copy);
}

RobustReachabilityChecker* RobustReachabilityChecker::newInstance(const FilterConfiguration* registry)
{
    return new RobustReachabilityChecker(registry);
}

RobustReachabilityChecker::RobustReachabilityChecker(const FilterConfiguration* registry)
{
    // Each created object joins members, so members.prepare and the compound's property passing
    // reach all of them.
    members.add(registry->createObject(passed, "passed-list"));
    members.add(registry->createObject(successorStage, "successor-filter"));
    members.add(registry->createObject(traceStage, "tracestore-filter"));
    members.add(registry->createObject(transition, "transition-filter"));
    members.add(registry->createObject(delay, "delay-filter"));
    members.add(registry->createObject(query, "query-filter"));
    members.add(registry->createObject(extrapolation, "extrapolation-filter"));
    first = new RWaitingStack();
    members.add(first);
    second = new RWaitingStack();
    members.add(second);
    stack = new RobustDFSStack(registry);
    members.add(stack);
    stateFilter = new PathStateFilter(stack);
    members.add(stateFilter);
    fanOut = new pipeline::While<Successor>();
    members.add(fanOut);
    duplicator = new StateDuplicator();
    members.add(duplicator);
    stack->setLists(passed, first, second);
}

RobustReachabilityChecker::~RobustReachabilityChecker()
{
    abandon();
}

void RobustReachabilityChecker::setProperty(const base::PropertyKey* key, void* value)
{
    // STOP raises the flag that tryPut's loop checks before taking each waiting transition; a
    // non-null TRACESTORE makes prepare link the trace stage.
    if (key == &base::keys::STOP) {
        stop = true;
    } else if (key == &base::keys::TRACESTORE) {
        trace = value != nullptr;
    }
    CompoundFilter::setProperty(key, value);
}

void RobustReachabilityChecker::prepare()
{
    if (passed == nullptr || transition == nullptr || successorStage == nullptr) {
        throw Bug("The robust checker needs a passed list, a transition stage and a successor stage");
    }
    // The fan-out gains a sink per setSink call, so clearing first keeps a repeated prepare from
    // sending each state twice.
    fanOut->clearSinks();

    pipeline::ChainLinker<Successor> chain(successorStage);
    if (trace) {
        chain.link(traceStage);
    }
    chain.link(delay);
    chain.link(extrapolation);
    chain.end()->setSink(passed);
    passed->setSink(stack);
    stack->setSink(fanOut);

    fanOut->setSink(stateFilter);
    fanOut->setSink(duplicator);
    stateFilter->setSink(transition);
    transition->setSink(first);
    if (query != nullptr) {
        duplicator->setSink(query);
        query->setSink(sink);
    } else {
        duplicator->setSink(sink);
    }

    // The checker's own extrapolation stage also runs with drift on.
    if (extrapolation != nullptr) {
        bool drift = true;
        extrapolation->setProperty(&base::keys::FENWA_DRIFT, &drift);
    }
    members.prepare();
}

void RobustReachabilityChecker::abandon() noexcept
{
    stack->setCurrentRecord(nullptr);
    stack->clear();
    first->clear();
    // Enlarged states waiting to re-enter are the second stack's own.
    RSuccessor record;
    while (second->tryGet(record)) {
        record.state->recycle();
    }
}

void RobustReachabilityChecker::unprepare()
{
    abandon();
    passed->clear();
}

bool RobustReachabilityChecker::tryPut(Successor* initial)
{
    RSuccessor record(initial->state, initial->edges.isNull() ? ConstEdgeArray(noEdges) : initial->edges);
    record.extra = initial->extra;
    // A STOP left from an earlier call must not end this search.
    stop = false;
    stack->setCurrentRecord(&record);
    try {
        // The caller has registered the initial state: straight to the delay.
        if (delay != nullptr) {
            delay->tryPut(&record);
        } else if (extrapolation != nullptr) {
            extrapolation->tryPut(&record);
        } else {
            passed->tryPut(&record);
        }
        for (;;) {
            // Past its memory guard the path stack takes no more states: the search ends.
            const bool halted = stop || stack->isMemoryExhausted();
            // The halt is checked before tryGet, so no transition is taken once stop is set or
            // memory is spent.
            if (!halted && first->tryGet(record)) {
                // Back to the source of the transition about to be tried.
                while (stack->topState() != record.state) {
                    if (stack->empty()) {
                        throw Bug("A waiting transition's source is not on the path");
                    }
                    stack->pop();
                }
                // The successor stage gets a clone, while the source state itself stays on the
                // path.
                record.state = record.state->clone();
                successorStage->tryPut(&record);
                continue;
            }
            if (halted) {
                break;
            }
            // The first stack is done: all of the path is explored.
            while (!stack->empty()) {
                stack->pop();
            }
            // An empty second stack means no enlarged state is left to re-enter, so the search is
            // over.
            if (!second->tryGet(record)) {
                break;
            }
            // Only the enlarged part is new: the passed list lets just that through.
            passed->tryPut(&record);
        }
    } catch (...) {
        // The path and both stacks are emptied and the second stack's states recycled before the
        // exception goes on.
        abandon();
        throw;
    }
    abandon();
    return true;
}
