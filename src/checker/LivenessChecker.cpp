/*
 * Wires the registry's stages into a depth-first liveness search and drives it. tryPut delays the
 * initial state into the expression, then repeatedly takes an untried transition from the waiting
 * stack. It pops the path stack back to that transition's source and runs the successor through
 * the chain that prepare linked; the fan-out pushes the result onto the path and queues its
 * transitions. The search ends when the waiting stack is empty or a sink sets stop.
 */
#include "checker/LivenessChecker.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "checker/DFSStack.h"
#include "checker/LivenessDelayFilters.h"
#include "checker/LivenessDetectors.h"
#include "pipeline/ChainLinker.h"
#include "runtime/Expression.h"
#include "runtime/SymbolicState.h"
#include "storage/PassedList.h"
#include "storage/WaitingStack.h"

namespace
{
    // A single null entry gives the reusable record an edge array before the waiting stack first
    // fills it.
    Edge* const noEdges[1] = {nullptr};

    template <class T>
    T* created(const FilterConfiguration* registry, const char* name)
    {
        T* stage = nullptr;
        return registry->createObject(stage, name);
    }
}

LivenessChecker* LivenessChecker::newInstance(const FilterConfiguration* registry)
{
    return new LivenessChecker(registry);
}

LivenessChecker::LivenessChecker(const FilterConfiguration* registry)
{
    using SuccessorStage = pipeline::Filter<Successor, Successor>;
    passed = created<PassedList>(registry, "passed-list");
    members.add(passed);
    successorStage = created<SuccessorStage>(registry, "successor-filter-liveness");
    members.add(successorStage);
    traceStage = created<SuccessorStage>(registry, "tracestore-filter");
    members.add(traceStage);
    extrapolation = created<SuccessorStage>(registry, "extrapolation-filter");
    members.add(extrapolation);
    transition = created<pipeline::Filter<SymbolicState, Successor>>(registry, "transition-filter-liveness");
    members.add(transition);
    waiting = new WaitingStack();
    // Path states popped from this stack go to the passed list given here.
    stack = new DFSStack(passed);
    stateFilter = new PathStateFilter(stack);
    members.add(stateFilter);
    members.add(waiting);
    restricted = new RestrictedDelayFilter();
    members.add(restricted);
    convex = new ConvexDelayFilter();
    members.add(convex);
    members.add(stack);
    deadlock = new DeadlockDetector(registry);
    members.add(deadlock);
    unbounded = new UnboundednessDetector();
    members.add(unbounded);
    fanOut = new pipeline::While<Successor>();
    members.add(fanOut);
}

void LivenessChecker::setProperty(const base::PropertyKey* key, void* value)
{
    CompoundFilter::setProperty(key, value);
    if (key == &base::keys::STOP) {
        stop = true;
    } else if (key == &base::keys::EXPRESSION) {
        Expression* expression = static_cast<Expression*>(value);
        if (expression != nullptr) {
            // A null expression leaves the delay stage chosen earlier unchanged.
            active = expression->isConvex ? static_cast<pipeline::Filter<Successor, Successor>*>(convex)
                                          : static_cast<pipeline::Filter<Successor, Successor>*>(restricted);
        }
    } else if (key == &base::keys::TRACESTORE) {
        trace = value != nullptr;
    }
}

void LivenessChecker::prepare()
{
    if (passed == nullptr || transition == nullptr || successorStage == nullptr) {
        throw Bug("The liveness checker needs a passed list, a transition stage and a successor stage");
    }
    // Clearing first keeps a repeated prepare from leaving an earlier prepare's sinks on the
    // fan-out.
    fanOut->clearSinks();

    pipeline::ChainLinker<Successor> chain(successorStage);
    // The trace store stage joins the chain only when "verifier:TRACESTORE" was given a non-null
    // value before prepare.
    if (trace) {
        chain.link(traceStage);
    }
    chain.link(active);
    chain.link(extrapolation);
    chain.end()->setSink(fanOut);

    fanOut->setSink(passed);
    fanOut->setSink(deadlock);
    fanOut->setSink(unbounded);
    fanOut->setSink(stateFilter);

    passed->setSink(stack);
    stack->setSink(sink);
    stateFilter->setSink(transition);
    transition->setSink(waiting);
    deadlock->setSink(sink);
    unbounded->setSink(sink);

    members.prepare();
}

void LivenessChecker::abandon() noexcept
{
    stack->clear();
    waiting->clear();
}

void LivenessChecker::unprepare()
{
    abandon();
    // The passed list is cleared only here, so it lasts across every tryPut of one check.
    passed->clear();
}

bool LivenessChecker::tryPut(Successor* initial)
{
    if (active == nullptr) {
        throw Bug("The liveness checker needs an expression");
    }
    stop = false;
    try {
        // The caller has registered the initial state: straight to the delay.
        active->tryPut(initial);
        Successor record(nullptr, ConstEdgeArray(noEdges));
        // A sink that finds a path sets stop through setProperty, which ends the loop after the
        // current successor.
        while (!stop) {
            if (!waiting->tryGet(record)) {
                // Every path explored, nothing found: all of it is passed.
                while (!stack->empty()) {
                    stack->pop();
                }
                return true;
            }
            // Back to the source of the transition about to be tried.
            while (stack->topState() != record.state) {
                if (stack->empty()) {
                    throw Bug("A waiting transition's source is not on the path");
                }
                stack->pop();
            }
            // The path state must stay on the stack, so the successor stage works on a copy of it.
            record.state = record.state->clone();
            successorStage->tryPut(&record);
        }
    } catch (...) {
        // On an exception or a stop, the path and the untried transitions are dropped rather than
        // popped into the passed list.
        abandon();
        throw;
    }
    abandon();
    return true;
}
