/*
 * Records simulation curves over repeated runs. PostDelay sits between the delay stage and the
 * transition. It samples every observed expression on each delayed state into the run slot the
 * simulator selects, and adds the points it appends to the simulator's recordedPoints.
 * ProbaSimulator::tryPut sets up records, sampling step and slots, then for each run copies the
 * initial state and calls run. run steps the state until a bound, an infinite delay, a satisfied
 * predicate or a fault. finishRun then closes the slot, keeping it only for an accepted run.
 */
#include "checker/ProbaSimulator.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "simulation/ConcreteQuerySinks.h"
#include "simulation/ConcreteTrans.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

void PostDelay::setProperty(const base::PropertyKey* key, void* value)
{
    // Only JOB is handled; this stage ignores every other key.
    if (key == &base::keys::JOB) {
        AbstractJob* job = static_cast<AbstractJob*>(value);
        data = &job->simulationData;
        // Any nonzero boundKind bounds the runs by time; only kinds from 2 up take the job's last
        // expression as the bound clock, others leave it empty.
        timeBounded = job->boundKind != 0;
        boundClock = job->boundKind >= 2 ? job->getLastExpression() : base::Pointer<Expression>();
    }
}

bool PostDelay::tryPut(ConcreteSuccessor* successor)
{
    // Sampling happens before the successor moves on, so the state is the one after the delay and
    // before the transition.
    sample(*successor->state);
    return sink->tryPut(successor);
}

void PostDelay::sample(ConcreteState& state)
{
    // Without a job nothing is sampled.
    if (data == nullptr) {
        return;
    }
    // Time-bounded runs use the bound clock as the x value, the others the step count.
    const double t = timeBounded ? boundClockValue(state) : static_cast<double>(*stepCounter);
    for (size_t i = 0; i < data->size(); ++i) {
        SimulationData& observed = (*data)[i];
        // records is indexed like data, so it must hold at least data->size() entries, and
        // runs[currentSlot] must already exist.
        SampleRecord& record = records[i];
        observed.expression->evaluate(&state);
        const double v = state.realResult;
        std::vector<SimulationPoint>& points = observed.runs[currentSlot];
        const size_t before = points.size();
        // appendSimulationPoint decides whether this sample is kept and the result marks it in the
        // record; the size difference counts exactly the points it added.
        record.recorded = appendSimulationPoint(points, record, t, v, samplingStep);
        *recordedPoints += points.size() - before;
        // The last sample stays in the record for finishRun and the tail line.
        record.t = t;
        record.v = v;
    }
}

ProbaSimulator* ProbaSimulator::newInstance(const void*)
{
    return new ProbaSimulator();
}

ProbaSimulator::ProbaSimulator() : StatisticalChecker(false)
{
    postDelay = new PostDelay();
    dummySink = new SMCDummySink();
    query = new ConcreteQuery();
    members.add(delay);
    members.add(postDelay);
    members.add(transition);
    members.add(progress);
    members.add(dummySink);
    members.add(query);
    delay->stopFlag = &stopCondition;
    // PostDelay reads the step counter through this pointer, so it always sees the running count.
    postDelay->stepCounter = &stepCounter;
}

ProbaSimulator::~ProbaSimulator() = default;

void ProbaSimulator::setProperty(const base::PropertyKey* key, void* value)
{
    using namespace base::keys;
    if (key == &JOB) {
        const AbstractJob* given = static_cast<AbstractJob*>(value);
        hasPredicate = given->hasPredicate;
        predicate = given->acceptancePredicate;
    } else if (key == &SMCRESOLUTION) {
        resolution = static_cast<uint32_t>(*static_cast<int*>(value));
    }
    StatisticalChecker::setProperty(key, value);
}

void ProbaSimulator::prepare()
{
    // A job that claims a predicate but has none compiled is refused here.
    if (job == nullptr || (hasPredicate && !predicate)) {
        throw Bug("The simulator has no job or no compiled acceptance predicate");
    }
    // Without a predicate every stepped state ends in the dummy sink, which accepts it.
    linkChain(postDelay, hasPredicate ? static_cast<pipeline::Sink<ConcreteState>*>(query) : dummySink);
    // PostDelay passes each successor on to the transition after sampling it.
    postDelay->setSink(transition);
    query->stopFlag = &runStop;
    query->satisfiedFlag = &satisfied;
    if (hasPredicate) {
        query->setProperty(&base::keys::EXPRESSION, predicate.get());
        delay->setProperty(&base::keys::EXPRESSION, predicate.get());
        delay->querySink = query;
    }
    CompoundFilter::prepare();
}

bool ProbaSimulator::run(ConcreteState& state)
{
    infiniteDelay = false;
    stepCounter = 0;
    delay->clearCache();
    satisfied = runStop = false;
    if (hasPredicate) {
        // The initial state is part of the run: a predicate that holds there is reached.
        query->tryPut(&state);
    }
    ZenoGuard zeno;
    for (;;) {
        if (errorFlag) {
            return false;
        }
        bool more = true;
        if (timeBounded && boundClockValue(state) > static_cast<double>(bound)) {
            // Ended by the bound: never an accepted run.
            infiniteDelay = true;
            return true;
        }
        if (!timeBounded) {
            // In step-bounded runs the state reached by the last permitted step is still sampled
            // before the run ends.
            more = stepCounter < bound;
        }
        postDelay->sample(state);
        // Passing the point limit ends the whole check, not only this run.
        if (recordedPoints > pointLimit) {
            pointLimitReached = true;
            return false;
        }
        if (!more) {
            return true;
        }
        if (timeBounded && !zenoStep(zeno, state)) {
            return false;
        }
        // A satisfied predicate ends the run only after its state was sampled, so the curve ends
        // where it held.
        if (satisfied && hasPredicate) {
            return true;
        }
        head->tryPut(&state);
        if (recordedPoints > pointLimit) {
            pointLimitReached = true;
            return false;
        }
        if (infiniteDelay) {
            // An infinite delay ends the run; it counts as failed only if the step also set the
            // error flag.
            return !errorFlag;
        }
    }
}

void ProbaSimulator::finishRun(std::FILE* tail)
{
    const size_t slot = postDelay->currentSlot;
    std::vector<SimulationData>& data = job->simulationData;
    for (size_t i = 0; i < data.size(); ++i) {
        const size_t before = data[i].runs[slot].size();
        // appendDroppedSample may add the record's last sample to the curve; the size difference
        // keeps recordedPoints exact.
        appendDroppedSample(data[i].runs[slot], records[i]);
        recordedPoints += data[i].runs[slot].size() - before;
        if (tail != nullptr) {
            // Each run writes one tail line with the last t and v of every expression.
            std::fprintf(tail, " %g %g", records[i].t, records[i].v);
        }
    }
    if (tail != nullptr) {
        std::fputc('\n', tail);
    }
    // A run ended by an infinite delay, the time bound included, is rejected even if the predicate
    // was satisfied.
    if (!hasPredicate || (satisfied && !infiniteDelay)) {
        ++job->acceptedRuns;
    } else {
        // The next run reuses the slot.
        for (SimulationData& observed : data) {
            // Subtracting before clearing keeps recordedPoints counting only the points of kept
            // runs.
            recordedPoints -= observed.runs[slot].size();
            observed.runs[slot].clear();
        }
    }
}

bool ProbaSimulator::tryPut(ConcreteState* initial)
{
    errorFlag = false;
    std::vector<SimulationData>& data = job->simulationData;
    // Bound 100 with resolution 256 gives a step of 0.390625; resolution 0 gives 0.
    postDelay->samplingStep = resolution != 0 ? static_cast<double>(bound) / resolution : 0.0;
    records.assign(data.size(), SampleRecord());
    // PostDelay keeps a raw pointer into records, so records must not be resized until the check
    // ends.
    postDelay->records = records.data();
    recordedPoints = 0;
    pointLimitReached = false;
    postDelay->recordedPoints = &recordedPoints;
    doneRuns = 0;
    plannedRuns = job->simulationRuns;
    job->acceptedRuns = 0;
    // If fopen fails, tail stays null: finishRun skips the writes and unique_ptr calls no deleter.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> tail(nullptr, &std::fclose);
    if (std::getenv("KORVAL_DUMP_STATE") != nullptr) {
        tail.reset(std::fopen("simulation_tail.log", "w"));
    }
    // Slots are added as runs start: the run count of a query must not
    // decide how much memory is taken before anything is recorded.
    for (SimulationData& observed : data) {
        observed.runs.clear();
    }

    std::unique_ptr<ConcreteState> state;
    while (!stopRequested && doneRuns < plannedRuns) {
        // Each run records into the slot after the accepted ones, so a rejected run's cleared slot
        // is reused.
        const size_t slot = static_cast<size_t>(job->acceptedRuns);
        for (SimulationData& observed : data) {
            if (observed.runs.size() <= slot) {
                observed.runs.emplace_back();
            }
        }
        for (SampleRecord& record : records) {
            // Reset per run so no run starts from the previous run's last-sample flags.
            record.recorded = true;
        }
        postDelay->currentSlot = slot;
        if (state) {
            state->assign(*initial);
        } else {
            state.reset(new ConcreteState(*initial));
        }
        if (!run(*state)) {
            if (pointLimitReached) {
                // The unfinished run is no run: only whole runs are kept.
                for (SimulationData& observed : data) {
                    observed.runs.resize(static_cast<size_t>(job->acceptedRuns));
                }
            }
            break;
        }
        finishRun(tail.get());
        ++doneRuns;
        // Trimming to acceptedRuns drops the empty slot a rejected last run leaves; an
        // acceptTarget of 0 sets no target.
        if (doneRuns == plannedRuns || (job->acceptTarget != 0 && job->acceptedRuns == job->acceptTarget)) {
            for (SimulationData& observed : data) {
                observed.runs.resize(static_cast<size_t>(job->acceptedRuns));
            }
            break;
        }
    }
    state.reset();
    job->simulatedRuns = doneRuns;
    // True when at least one run was accepted; without a predicate each finished run counts as
    // accepted.
    bool verdict = job->acceptedRuns != 0;
    if (sink != nullptr) {
        sink->tryPut(&verdict);
    }
    // The tail file is closed only after the verdict is passed on.
    tail.reset();
    // A fault's report stays the answer text.
    if (hasPredicate && feedback != nullptr && !errorFlag) {
        *feedback = "Tried " + std::to_string(doneRuns) + " runs in total and found " +
                    std::to_string(job->acceptedRuns) + " accepting runs.";
    }
    if (pointLimitReached && feedback != nullptr) {
        *feedback += (feedback->empty() ? "" : " ") + std::string("Stopped after ") + std::to_string(doneRuns) +
                     " of " + std::to_string(plannedRuns) + " runs: the recorded points reached the bound of " +
                     std::to_string(pointLimit) + " for one check.";
    }
    return verdict;
}

void ProbaSimulator::refuseUnboundedRecording(const AbstractJob& job, uint64_t limit)
{
    // A negative run count is taken as 0.
    const uint64_t runs = static_cast<uint64_t>(std::max<int32_t>(job.simulationRuns, 0));
    // Only a positive acceptTarget caps the runs that can be kept.
    const uint64_t kept =
        job.acceptTarget > 0 ? std::min<uint64_t>(runs, static_cast<uint64_t>(job.acceptTarget)) : runs;
    const uint64_t least = kept * job.simulationData.size();
    if (limit == 0) {
        limit = DEFAULT_POINT_LIMIT;
    }
    // 10000 runs of 500 expressions need at least 5,000,000 points, above the default 4,194,304,
    // so such a query is refused.
    if (least > limit) {
        throw SystemException("Simulation refused: %llu runs of %llu expressions record at least %llu points, more "
                              "than the %llu one check may hold",
                              static_cast<unsigned long long>(kept),
                              static_cast<unsigned long long>(job.simulationData.size()),
                              static_cast<unsigned long long>(least), static_cast<unsigned long long>(limit));
    }
}
