/*
 * Chains an outer reachability search, a gate and an inner liveness search. Each p-state the outer
 * search passes on goes through the gate into the inner search, which sends a path where not q
 * holds throughout to the sink.
 */
#include "checker/LeadsToChecker.h"

#include "base/PropertyKeys.h"
#include "checker/AbstractJob.h"
#include "checker/LivenessChecker.h"
#include "runtime/SymbolicState.h"

namespace
{
    /** Passes p-states on to the inner search until the check is stopped; then drops them. */
    class StopGate : public pipeline::AbstractFilter<Successor, Successor>
    {
    public:
        void setProperty(const base::PropertyKey* key, void*) override
        {
            if (key == &base::keys::STOP) {
                open = false;
            }
        }
        // Each prepare reopens the gate, so a stop from an earlier check does not block the next
        // one.
        void prepare() override { open = true; }
        bool tryPut(Successor* successor) override
        {
            if (!open) {
                // A stage owns the state it is handed, so a dropped state goes back to the pool.
                successor->state->recycle();
                return true;
            }
            return sink->tryPut(successor);
        }

    private:
        bool open = true;
    };
}

LeadsToChecker::LeadsToChecker(pipeline::Filter<Successor, Successor>* outer, const FilterConfiguration* registry)
    : outer(outer), inner(LivenessChecker::newInstance(registry)), gate(new StopGate())
{
    members.add(inner);
    members.add(gate);
}

void LeadsToChecker::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::JOB) {
        AbstractJob* job = static_cast<AbstractJob*>(value);
        outer->setProperty(&base::keys::SUP_FEEDBACK, nullptr);
        base::Pointer<Expression> p = job->getExpression(0);
        outer->setProperty(&base::keys::EXPRESSION, p.get());
        base::Pointer<Expression> notQ = job->getExpression(1);
        inner->setProperty(&base::keys::EXPRESSION, notQ.get());
    }
    outer->setProperty(key, value);
    CompoundFilter::setProperty(key, value);
}

void LeadsToChecker::prepare()
{
    // The links are made again at every prepare, since this checker's sink may have changed. The
    // outer search is not a member, so it is prepared and unprepared on its own.
    outer->setSink(gate);
    gate->setSink(inner);
    inner->setSink(sink);
    outer->prepare();
    members.prepare();
}

void LeadsToChecker::unprepare()
{
    outer->unprepare();
    members.unprepare();
}

bool LeadsToChecker::tryPut(Successor* successor)
{
    return outer->tryPut(successor);
}
