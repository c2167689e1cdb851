#ifndef KORVAL_CHECKER_JOBPROGRESSFILTER_H
#define KORVAL_CHECKER_JOBPROGRESSFILTER_H

#include "base/PropertyKeys.h"
#include "checker/AbstractJob.h"
#include "pipeline/Filter.h"

/**
 * Ticks the job ("verifier:JOB") once per state and passes the state on:
 * the server's job turns the ticks into timed progress reports. Neither the
 * job nor the next sink is owned.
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
            job->progress();
        }
        return this->sink->tryPut(state);
    }

private:
    AbstractJob* job = nullptr;
};

#endif
