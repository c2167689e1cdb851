#include "checker/ResultSinks.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "runtime/SymbolicState.h"

StopSink::~StopSink()
{
    if (held != nullptr) {
        held->recycle();
    }
}

void StopSink::hold(SymbolicState* state)
{
    if (held != nullptr) {
        held->recycle();
    }
    held = state;
}

bool StopSink::tryPut(Successor* successor)
{
    if (successor == nullptr) {
        hold(nullptr);
        return false;
    }
    hold(successor->state);
    if (costFunction != nullptr) {
        cost = costFunction(held);
    }
    bool value = true;
    pipeline->setProperty(&base::keys::STOP, &value);
    pipeline->setProperty(&base::keys::REACHEDSTATE, held);
    return true;
}

MinCostSink::MinCostSink(pipeline::Connectable* pipeline, CostFunction cost) : StopSink(pipeline, cost)
{
    if (costFunction == nullptr) {
        throw Bug("A minimal-cost search needs a cost function");
    }
    this->cost = 0x3fffffff;
    pipeline->setProperty(&base::keys::MINCOST, &this->cost);
}

bool MinCostSink::tryPut(Successor* successor)
{
    if (successor == nullptr) {
        return StopSink::tryPut(successor);
    }
    const int32_t c = costFunction(successor->state);
    if (c < cost) {
        cost = c;
        pipeline->setProperty(&base::keys::MINCOST, &cost);
        hold(successor->state);
    } else {
        successor->state->recycle();
    }
    return true;
}
