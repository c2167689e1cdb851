/*
 * Decides how long one simulation step waits and which process moves next. tryPut evaluates the
 * clock rates first, then scans the processes. Committed locations, urgent locations, enabled
 * urgent sends and invariants sitting at a leaving boundary make candidates that move at once.
 * Otherwise each process draws a delay, or reuses its cached one, and the smallest delay wins,
 * with ties broken uniformly. The watched query and stop condition can shorten that delay. The
 * clocks then advance, and the state goes either to the query sink or, as a ConcreteSuccessor, to
 * the next stage. SYSTEM must be set before tryPut, because it sizes every per-process array the
 * scan indexes.
 */
#include "simulation/ConcreteDelay.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "runtime/ChannelTable.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/System.h"
#include "simulation/CSDecorator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // An infinite pending delay means no process bounds the step.
    constexpr double infinity = std::numeric_limits<double>::infinity();
    /** The smallest exponential rate that counts as positive. */
    constexpr double smallestRate = 2.220446049250313e-16;
    /** A clock this close to an integer is stored as that integer. */
    constexpr double integerSnap = 1e-10;

    /** The empty transition: what a fault around a delay is reported with. */
    Edge* const noTransition[] = {nullptr};

    /** Clock index k of a state with count clocks, or a model error. */
    uint32_t checkedClock(int32_t k, int32_t count)
    {
        // Negative and too-large indices throw the same exception as the bound clock read.
        if (k < 0 || k >= count) {
            throw CannotEvaluateExpression("Index out of range", 0, std::numeric_limits<int32_t>::max());
        }
        return static_cast<uint32_t>(k);
    }

    /** The synchronisation sends on an urgent channel. */
    bool sendsUrgently(int32_t sync)
    {
        // Zero and negative values never count as an urgent send; only positive ones index the
        // channel table.
        if (sync <= 0) {
            return false;
        }
        // A value equal to the channel count passes this check; only larger ones are rejected.
        if (static_cast<size_t>(sync) > getChannelCount()) {
            throw Bug("Synchronisation on a channel outside the table");
        }
        return getChannel(sync).urgent;
    }
}

// setProperty with EXPRESSION later turns watching on whatever this flag was.
ConcreteDelay::ConcreteDelay(bool checkExpression) : watchQuery(checkExpression) {}

ConcreteDelay::~ConcreteDelay() = default;

void ConcreteDelay::setProperty(const base::PropertyKey* key, void* value)
{
    using namespace base::keys;
    // A new system resets all scratch and cache arrays and every rate to 1, so no cached delay
    // survives it.
    if (key == &SYSTEM) {
        system = static_cast<System*>(value);
        const size_t processes = system->processes.size();
        cacheFlags.assign(processes, 0);
        cachedDelays.assign(processes, 0.0);
        candidates.assign(processes, 0);
        winners.assign(processes, 0);
        rates.assign(system->clocks.size(), 1.0);
    } else if (key == &FEEDBACK) {
        feedback = static_cast<std::string*>(value);
    } else if (key == &EXPRESSION) {
        query = static_cast<Expression*>(value);
        // Setting a query always enables watching.
        watchQuery = true;
    } else if (key == &SMCSTOPCONDITION) {
        stopCondition = static_cast<Expression*>(value);
        watchStop = true;
    } else if (key == &SMCDELAYVARIABLE) {
        delayVariable = static_cast<double*>(value);
    } else if (key == &DELTATIME) {
        // Copied, unlike SMCDELAYVARIABLE, whose pointer is kept and written after every advance.
        deltaTime = *static_cast<double*>(value);
    }
}

void ConcreteDelay::clearCache() noexcept
{
    // Only the flags are cleared; cachedDelays keeps stale values that are ignored while a flag is
    // 0.
    std::fill(cacheFlags.begin(), cacheFlags.end(), 0);
}

// Each clock starts at rate 1, and every clockRates pair of every current location overwrites its
// clock. When two processes set the same clock, the later process number wins. The result is true
// when any pair carries its flag.
bool ConcreteDelay::computeRates(ConcreteState& state)
{
    const int32_t clocks = state.getClockCount();
    if (rates.size() < static_cast<size_t>(clocks)) {
        // The array only ever grows; entries past the state's clock count are left as they are.
        rates.resize(static_cast<size_t>(clocks)); // a clock added after the system arrived: once
    }
    std::fill(rates.begin(), rates.begin() + clocks, 1.0);
    bool stepped = false;
    const int32_t processes = state.getProcessCount();
    for (int32_t p = 0; p < processes; ++p) {
        for (const ExpressionPair& pair : state.getLocationOf(p)->clockRates) {
            const uint32_t clock = checkedClock(pair.clock->evaluate(&state), clocks);
            // Evaluated for its side effect: the rate is read from the state's realResult.
            pair.rate->evaluate(&state);
            rates[clock] = state.realResult;
            stepped = stepped || pair.flag;
        }
    }
    return stepped;
}

bool ConcreteDelay::tryPut(ConcreteState* state)
{
    if (system == nullptr || sink == nullptr) {
        throw Bug("Concrete delay used before it was configured");
    }
    ConcreteState& s = *state;
    const bool stepped = computeRates(s);
    // Cached delays are reused only when the model has no global declarations, since then no other
    // process's step can change what a guard reads.
    const bool useCache = !system->hasGlobalDeclarations;
    pending = infinity;
    // With a varying rate, the step is capped at deltaTime. Cached delays were drawn under other
    // rates, so they are dropped.
    if (stepped) {
        pending = deltaTime;
        if (useCache) {
            clearCache();
        }
    }

    // Urgency scan and race.
    bool urgent = false;
    size_t candidateCount = 0;
    size_t winnerCount = 0;
    // When any location is committed, only committed processes with an enabled non-receiving edge
    // become candidates, and the step is urgent regardless.
    const bool committed = s.hasAnyCommittedLocation();
    const int32_t processes = s.getProcessCount();
    for (int32_t p = 0; p < processes; ++p) {
        const Location* location = s.getLocationOf(p);
        const Process::EdgeList& outgoing = outgoingEdges(p, location);
        urgent = urgent || location->urgent;
        if (committed) {
            if (location->committed) {
                // A receiving edge cannot be initiated by its own process.
                for (const base::Pointer<Edge>& edge : outgoing) {
                    // sync >= 0 excludes receiving edges.
                    if (edge->evaluateGuard(&s) && edge->sync->evaluate(&s) >= 0) {
                        candidates[candidateCount++] = p;
                        break;
                    }
                }
            }
            urgent = true;
            continue;
        }
        // The loop stops at the first enabled edge that sends on an urgent channel.
        bool mustMove = location->urgent;
        // Only a process that can send on an urgent channel is urgent: a
        // receiver cannot initiate the transition.
        for (auto list : {&location->urgentEdges, &location->urgentBroadcastSenders}) {
            for (auto e = list->begin(); !mustMove && e != list->end(); ++e) {
                Edge& edge = **e;
                mustMove = edge.evaluateGuard(&s) && sendsUrgently(edge.sync->evaluate(&s));
            }
        }
        if (mustMove) {
            candidates[candidateCount++] = p;
            urgent = true;
            continue;
        }
        // Evaluating the invariant through the decorator records its upper limit, which drawDelay
        // reads as the latest admissible delay.
        CSDecorator timing(s, rates.data());
        // A result of 0 through the decorator means the invariant is already broken at this
        // moment.
        if (location->invariant && location->invariant->evaluate(&timing) == 0) {
            // Rates and rounding can carry a clock past its bound: a fault of
            // the model, which ends the run.
            reportSanityViolation(s, ConstEdgeArray(noTransition));
            return false;
        }
        // A clock exactly at its invariant's limit and moving out: the process must move now.
        if (timing.isBoundary()) {
            candidates[candidateCount++] = p;
            urgent = true;
            continue;
        }
        // Once the step is known to be urgent, later processes still have their invariants and
        // boundaries checked but draw no delay.
        if (candidateCount != 0 || urgent) {
            continue;
        }
        double delay;
        // Cached delays are relative to now, because advance subtracts every elapsed delay from
        // them.
        if (useCache && cacheFlags[static_cast<size_t>(p)] != 0) {
            delay = cachedDelays[static_cast<size_t>(p)];
        } else if (!drawDelay(s, p, location, timing, stepped, delay)) {
            return false;
        }
        // Keeps the minimum and collects ties. Example: delays 2.0, 1.5, 1.5 give pending 1.5 with
        // two winners, one of which choose picks. A delay above pending, including one above
        // deltaTime in a stepped step, is dropped.
        if (delay < pending) {
            pending = delay;
            winners[0] = p;
            winnerCount = 1;
        } else if (delay == pending) {
            winners[winnerCount++] = p;
        }
    }

    // Time may not pass, but nobody can move: a time lock, which ends the run.
    if (urgent) {
        if (candidateCount == 0) {
            reportTimeLock(s);
            return false;
        }
        ConcreteSuccessor successor{state, choose(candidates, candidateCount), true};
        return sink->tryPut(&successor);
    }

    // Nothing can move any more: jump just past the time bound.
    if (timeBound > 0 && pending == infinity) {
        const int32_t clocks = s.getClockCount();
        const uint32_t k = boundClock ? checkedClock(boundClock->evaluate(&s), clocks)
                                      : checkedClock(clocks - 1, clocks);
        if (std::fabs(rates[k]) > 1e-12) {
            pending = (timeBound + 0.1 - s.readValuation()[k]) / rates[k];
            if (pending < 0) {
                pending = 1.0;
            }
        }
    }

    bool reached = false;
    if (watchQuery && query) {
        reached = earliestTime(s, *query);
    }
    if (watchStop && stopCondition) {
        // The stop condition counts if it becomes true within the delay or already holds now.
        const bool stop = earliestTime(s, *stopCondition) || stopCondition->evaluate(&s) != 0;
        if (stopFlag != nullptr) {
            *stopFlag = stop;
        }
        reached = reached || stop;
    }

    // Invariants are checked on the advanced state, so a rate that carries a clock past its bound
    // is caught here.
    advance(s);
    if (!system->checkInvariants(s, nullptr)) {
        reportSanityViolation(s, ConstEdgeArray(noTransition));
        return false;
    }
    // A reached predicate sends the state to the query sink instead of the next stage; with no
    // query sink, the step just succeeds.
    if (reached) {
        return querySink == nullptr || querySink->tryPut(state);
    }
    if (pending == infinity && infiniteDelayFlag != nullptr) {
        *infiniteDelayFlag = true;
    }
    // The process is -1 when nobody drew the smallest delay, for example when every delay of a
    // stepped step exceeds deltaTime; the next stage then only lets time pass.
    ConcreteSuccessor successor{state, winnerCount == 0 ? -1 : choose(winners, winnerCount), false};
    return sink->tryPut(&successor);
}

bool ConcreteDelay::drawDelay(ConcreteState& s, int32_t p, const Location* location, CSDecorator& timing,
                              bool stepped, double& delay)
{
    // Read before the per-edge resets below, which discard the invariant's bounds.
    double latest = timing.getUpper(); // the invariant holds up to here
    double earliest = infinity;        // the first moment an edge can be initiated
    const Process::EdgeList& outgoing = outgoingEdges(p, location);
    for (const base::Pointer<Edge>& edge : outgoing) {
        // The reset makes lower, upper and boundary describe this edge's guard alone.
        timing.resetBounds();
        if (!edge->evaluateGuard(&timing)) {
            continue;
        }
        const int32_t sync = edge->sync->evaluate(&s);
        // Receiving edges cannot be initiated by this process.
        if (sync < 0) {
            continue;
        }
        const bool urgentSend = sendsUrgently(sync);
        // The guard holds now, so the earliest moment is 0. An urgent send also forces the latest
        // moment to 0, which makes the delay 0.
        if (edge->applyGuard(&timing)) {
            earliest = 0;
            if (urgentSend) {
                latest = 0;
            }
            break;
        }
        const double t = timing.getLower();
        // A guard that starts holding at a leaving boundary gives no earliest time. An urgent send
        // caps the latest moment at the time its guard starts holding.
        if (t > 0 && !timing.isBoundary() && t < earliest) {
            if (urgentSend) {
                latest = std::min(latest, t);
            }
            earliest = t;
        }
    }

    // No edge ever becomes enabled. A bounded invariant under constant rates is a time lock;
    // otherwise the delay is infinite.
    if (earliest == infinity) {
        if (!stepped && latest != infinity) {
            reportTimeLock(s);
            return false;
        }
        delay = infinity;
    } else if (latest == infinity) {
        Expression* rate = location->exponentialRate.get();
        double lambda = 0.0;
        if (rate != nullptr) {
            rate->evaluate(&s);
            lambda = s.realResult;
        }
        if (rate == nullptr || !(lambda > smallestRate)) {
            throw SystemException("Location %s.%s has unbounded delay but no positive rate.",
                                  system->processes[static_cast<size_t>(p)]->name.c_str(), location->name.c_str());
        }
        delay = earliest + random.exponential(lambda);
    } else if (latest == earliest) {
        delay = earliest;
    } else if (latest > earliest) {
        delay = random.uniform(earliest, latest);
    } else {
        delay = infinity;
    }
    // The delay is stored in every case, but in a stepped step its flag stays 0, so it is never
    // reused.
    cachedDelays[static_cast<size_t>(p)] = delay;
    cacheFlags[static_cast<size_t>(p)] = stepped ? 0 : 1;
    return true;
}

const Process::EdgeList& ConcreteDelay::outgoingEdges(int32_t process, const Location* location) const
{
    // Outgoing edge lists are indexed by the location's number within its process.
    return system->processes[static_cast<size_t>(process)]->outgoing[static_cast<size_t>(location->number)];
}

// A lower of -1 (nothing learnt) or 0 never cuts the delay. A lower equal to pending cuts it and
// counts as reached.
bool ConcreteDelay::earliestTime(ConcreteState& s, Expression& expression)
{
    CSDecorator timing(s, rates.data());
    expression.evaluate(&timing);
    const double lower = timing.getLower();
    if (lower > 0 && lower <= pending) {
        pending = lower;
        return true;
    }
    return false;
}

void ConcreteDelay::advance(ConcreteState& s)
{
    double* valuation = s.getValuation();
    const int32_t clocks = s.getClockCount();
    // Clock 0 is never advanced in either branch.
    if (pending == infinity) {
        // Stopped clocks keep their value; the run ends through the infinite-delay flag.
        for (int32_t k = 1; k < clocks; ++k) {
            // Zero-rate clocks are skipped because 0 times infinity would be NaN; a moving clock
            // becomes plus or minus infinity.
            if (rates[static_cast<size_t>(k)] != 0.0) {
                valuation[k] += rates[static_cast<size_t>(k)] * pending;
            }
        }
        clearCache();
    } else {
        for (int32_t k = 1; k < clocks; ++k) {
            double value = valuation[k] + rates[static_cast<size_t>(k)] * pending;
            // Example: 2.99999999995 is 5e-11 from 3, which is within integerSnap, so it becomes
            // exactly 3.0.
            const double nearest = std::nearbyint(value);
            if (std::fabs(value - nearest) <= integerSnap) {
                value = nearest;
            }
            valuation[k] = value;
        }
        // All entries shift by the elapsed time, valid or not, so cached delays stay relative to
        // the new moment.
        for (double& cached : cachedDelays) {
            cached -= pending;
        }
    }
    // Written on both branches, so an infinite delay is reported as infinity.
    if (delayVariable != nullptr) {
        *delayVariable = pending;
    }
}

int32_t ConcreteDelay::choose(const std::vector<int32_t>& list, size_t count)
{
    // uniformInt takes the largest index, so count must be at least 1; both callers in tryPut pass
    // a non-zero count.
    return list[random.uniformInt(static_cast<uint32_t>(count - 1))];
}
