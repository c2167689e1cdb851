#ifndef KORVAL_CHECKER_JOBPROGRESSFILTER_H
#define KORVAL_CHECKER_JOBPROGRESSFILTER_H

#include "base/PropertyKeys.h"
#include "checker/AbstractJob.h"
#include "pipeline/Filter.h"
#include "runtime/SymbolicState.h"

class ConcreteState;

/**
 * Ticks the job ("verifier:JOB") once per state and passes the state on:
 * the server's job turns the ticks into timed progress reports. Neither the
 * job nor the next sink is owned. A job may end the check by throwing; the
 * state is then given back as every failing stage gives back its input.
 */
template <class State>
class JobProgressFilter : public pipeline::AbstractFilter<State, State>
{
public:
    static JobProgressFilter* newInstance() { return new JobProgressFilter(); }

    void setProperty(const base::PropertyKey* key, void* value) override
    {
        if (key == &base::keys::JOB) {
            job = static_cast<AbstractJob*>(value);
        }
    }

    bool tryPut(State* state) override
    {
        if (job != nullptr) {
            try {
                job->progress();
            } catch (...) {
                release(state);
                throw;
            }
        }
        return this->sink->tryPut(state);
    }

private:
    /** A symbolic state handed to a stage is the stage's to give back. */
    static void release(SymbolicState* state) { state->recycle(); }
    /** The probability checker keeps its run's state and hands out only a view of it. */
    static void release(ConcreteState*) noexcept {}

    AbstractJob* job = nullptr;
};

#endif
