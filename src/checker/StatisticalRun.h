#ifndef KORVAL_CHECKER_STATISTICALRUN_H
#define KORVAL_CHECKER_STATISTICALRUN_H

#include "checker/ModelChecker.h"
#include "checker/ResultSinks.h"
#include "runtime/ConcreteState.h"

#include <memory>

/**
 * Runs a statistical checker once: the sink, the settings configure
 * gives, prepare, the initial concrete state, unprepare (also when the
 * check fails). The checker is the running pipeline meanwhile.
 */
template <class Checker, class Configure>
inline ModelChecker::CheckResult runStatistical(Checker& checker, System* system, pipeline::Connectable*& running,
                                                Configure configure)
{
    SimpleStop stop;
    checker.setSink(&stop);
    running = &checker;
    try {
        configure();
        checker.prepare();
        try {
            std::unique_ptr<ConcreteState> initial = ConcreteState::createInitial(system);
            checker.tryPut(initial.get());
        } catch (...) {
            checker.unprepare();
            throw;
        }
        checker.unprepare();
    } catch (...) {
        running = nullptr;
        throw;
    }
    running = nullptr;
    ModelChecker::CheckResult result;
    result.found = stop.getValue();
    result.failed = checker.failed();
    return result;
}

#endif
