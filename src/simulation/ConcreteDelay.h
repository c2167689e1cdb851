#ifndef KORVAL_SIMULATION_CONCRETEDELAY_H
#define KORVAL_SIMULATION_CONCRETEDELAY_H

#include "base/Object.h"
#include "base/RandomGenerator.h"
#include "pipeline/Filter.h"
#include "runtime/ConcreteState.h"
#include "runtime/Expression.h"
#include "simulation/SimuError.h"

#include <cstdint>
#include <vector>

class CSDecorator;
class Edge;
class Location;

/**
 * The result of one step's delay: the state after it (the very object the
 * checker passed in), the process that moves next (-1 for none) and whether
 * that process was chosen because time may not pass. Valid only during the
 * next stage's tryPut.
 */
struct ConcreteSuccessor
{
    ConcreteState* state;
    int32_t process;
    bool forced;
};

/**
 * The first half of a simulation step: decides how long time passes and
 * which process moves next. Every process draws a delay from its current
 * location (uniform up to the invariant's bound, exponential when the
 * invariant is unbounded), the smallest wins and ties are broken uniformly.
 * Committed and urgent situations move without delay. While time passes,
 * the query predicate and the stop condition are watched and the delay is
 * cut where either becomes true; the state then goes to the query sink
 * instead of the next stage. A process keeps its drawn delay until it moves
 * (or the model has global variables, which every step may change).
 *
 * A step allocates nothing: every per-process and per-clock array is sized
 * when the system arrives (the clock array grows once if states gain a
 * clock afterwards).
 */
class ConcreteDelay : public pipeline::AbstractFilter<ConcreteState, ConcreteSuccessor>, public SimuError
{
public:
    /** checkExpression: watch the query predicate during delays. */
    explicit ConcreteDelay(bool checkExpression);
    ~ConcreteDelay() override;
    ConcreteDelay(const ConcreteDelay&) = delete;
    ConcreteDelay& operator=(const ConcreteDelay&) = delete;

    /**
     * SYSTEM (System*), FEEDBACK (std::string*), EXPRESSION and
     * SMCSTOPCONDITION (Expression*, counted here), SMCDELAYVARIABLE
     * (double*, kept), DELTATIME (double*, copied).
     */
    void setProperty(const base::PropertyKey* key, void* value) override;

    /** One step's delay on the state; false after a reported fault. */
    bool tryPut(ConcreteState* state) override;

    /** Forgets every process's drawn delay; called before each run. */
    void clearCache() noexcept;

    /**
     * One flag per process, true while its cached delay is valid; the
     * transition stage clears entries. Valid until the next SYSTEM.
     */
    unsigned char* getCacheFlags() noexcept { return cacheFlags.data(); }

    // Set by the owning checker.
    /** The clock whose value bounds the run's time; null: the state's last clock. */
    base::Pointer<Expression> boundClock;
    /** The run's time bound; 0 means none. */
    int32_t timeBound = 0;
    /** Receives the state when the watched predicate or stop condition is reached inside a delay. */
    pipeline::Sink<ConcreteState>* querySink = nullptr;
    /** Set true when a step's delay is infinite. */
    bool* infiniteDelayFlag = nullptr;
    /** Written after every watched delay: whether the stop condition was reached. */
    bool* stopFlag = nullptr;

private:
    /** The rates of this step into rates; true when some rate varies (the step is stepped). */
    bool computeRates(ConcreteState& state);
    /**
     * The delay of one process whose invariant has been evaluated through
     * the decorator. False when the process is time-locked (reported).
     */
    bool drawDelay(ConcreteState& state, int32_t process, const Location* location, CSDecorator& timing,
                   bool stepped, double& delay);
    const std::vector<base::Pointer<Edge>>& outgoingEdges(int32_t process, const Location* location) const;
    /** Cuts pending where the expression becomes true; true when it did. */
    bool earliestTime(ConcreteState& state, Expression& expression);
    void advance(ConcreteState& state);
    /** A chosen entry of a list of processes. */
    int32_t choose(const std::vector<int32_t>& list, size_t count);

    base::Pointer<Expression> query;
    base::Pointer<Expression> stopCondition;
    bool watchQuery;
    bool watchStop = false;
    std::vector<unsigned char> cacheFlags;
    std::vector<double> cachedDelays;
    double* delayVariable = nullptr;
    base::RandomGenerator random;
    double deltaTime = 0.01;

    // Scratch of one step, sized with the system.
    std::vector<double> rates;
    std::vector<int32_t> candidates;
    std::vector<int32_t> winners;
    double pending = 0.0;
};

#endif
