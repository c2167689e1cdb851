#ifndef KORVAL_TESTS_SIMULATION_SIMULATIONHARNESS_H
#define KORVAL_TESTS_SIMULATION_SIMULATIONHARNESS_H

// The simulation stages wired as a statistical checker wires them, with
// recording sinks at both ends and the checker's flags, on a fixed seed.

#include "SimulationModel.h"

#include "base/PropertyKeys.h"
#include "base/RandomGenerator.h"
#include "simulation/ConcreteDelay.h"
#include "simulation/ConcreteTrans.h"

#include <string>
#include <vector>

namespace simtest
{
    /** What the delay stage passed on. */
    struct Step
    {
        int32_t process;
        bool forced;
        std::vector<double> clocks;
    };

    class SuccessorRecorder : public pipeline::Sink<ConcreteSuccessor>
    {
    public:
        bool tryPut(ConcreteSuccessor* successor) override
        {
            const double* v = successor->state->readValuation();
            steps.push_back({successor->process, successor->forced,
                             std::vector<double>(v, v + successor->state->getClockCount())});
            return true;
        }
        std::vector<Step> steps;
    };

    class StateRecorder : public pipeline::Sink<ConcreteState>
    {
    public:
        bool tryPut(ConcreteState* state) override
        {
            const double* v = state->readValuation();
            clocks.emplace_back(v, v + state->getClockCount());
            return true;
        }
        std::vector<std::vector<double>> clocks;
    };

    /** Fixes the seed before the stages take theirs. */
    struct Seeded
    {
        explicit Seeded(int32_t seed) { base::RandomGenerator::setSeed(seed); }
    };

    /**
     * Delay then transition then a recording sink; with delayOnly the delay
     * stage's successors are recorded instead of fired.
     */
    struct Simulation : Seeded
    {
        explicit Simulation(System* system, bool delayOnly = false, bool watch = false, int32_t seed = 20261214)
            : Seeded(seed), delay(watch)
        {
            delay.setProperty(&base::keys::SYSTEM, system);
            delay.setProperty(&base::keys::FEEDBACK, &feedback);
            delay.setProperty(&base::keys::SMCDELAYVARIABLE, &lastDelay);
            delay.errorFlag = &error;
            delay.infiniteDelayFlag = &infinite;
            delay.stopFlag = &stop;
            delay.querySink = &query;
            trans.setProperty(&base::keys::SYSTEM, system);
            trans.setProperty(&base::keys::FEEDBACK, &feedback);
            trans.errorFlag = &error;
            trans.stepCounter = &fired;
            trans.delayCache = delay.getCacheFlags();
            trans.setSink(&out);
            trans.prepare();
            if (delayOnly) {
                delay.setSink(&successors);
            } else {
                delay.setSink(&trans);
            }
        }

        /** One step from a fresh copy of the state with no cached delays; the copy is returned. */
        ConcreteState stepFrom(const ConcreteState& start)
        {
            ConcreteState state(start);
            delay.clearCache();
            delay.tryPut(&state);
            return state;
        }

        ConcreteDelay delay;
        ConcreteTrans trans;
        SuccessorRecorder successors;
        StateRecorder out;
        StateRecorder query;
        std::string feedback;
        double lastDelay = -1.0;
        bool error = false;
        bool infinite = false;
        bool stop = false;
        int fired = 0;
    };

    /** Ends with the given text. */
    inline bool endsWith(const std::string& text, const std::string& end)
    {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }
}

#endif
