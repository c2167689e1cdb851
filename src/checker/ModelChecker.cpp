/*
 * Compiles a model for a check and sets up the filter registry and the reachability pipeline
 * around it. compile runs reset, builds the System, adds the "#tau", "#depth" or "#dist" items the
 * options ask for and picks the cost functions. It then rebuilds the extrapolation constants,
 * calls configure, publishes the process-wide values and builds the trace store and the pipeline.
 * The values must be published before the pipeline is created because the registry's factories,
 * the cost functions and the static getters read them. An E<> or A[] query that follows another
 * can skip all of this and keep the compiled model.
 */
#include "checker/ModelChecker.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "checker/AbstractJob.h"
#include "checker/JobProgressFilter.h"
#include "compiler/Compiler.h"
#include "dbm/Bound.h"
#include "filters/CSPTransitionFilter.h"
#include "filters/ExpansionFilter.h"
#include "filters/SortingFilter.h"
#include "filters/SpecialLivenessTransitionFilter.h"
#include "filters/SuccessorFilter.h"
#include "filters/SymmetryFilter.h"
#include "filters/TraceStore.h"
#include "model/System.h"
#include "runtime/ChannelTable.h"
#include "runtime/ConstEdgeArray.h"
#include "runtime/PropertyBuilder.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/CSS.h"
#include "storage/PassedList.h"
#include "storage/PassedWaitingListFactory.h"

#include <cstdlib>

namespace
{
    // The values of the current compiled model, read by the registry's factories.
    int32_t tauClockIndex = -1;
    Variable* depthVariable = nullptr;
    Variable* distanceVariable = nullptr;
    VerifierOptions currentOptions;
    // Shared with the checker's own system member; reset and releaseCurrentSystem drop this
    // reference.
    base::Pointer<System> currentSystem;

    // Read once at static initialisation: the variable merely being set, whatever its value, turns
    // off the symmetry stage.
    const bool symmetryDisabled = std::getenv("KORVAL_DISABLE_SYMMETRY") != nullptr;

    // The cost when none can be read. It also serves as the constant given to "#tau" in compile.
    constexpr int32_t NO_COST = 0x3fffffff;

    /** The earliest time of the state: the smallest lower bound of "#tau" over its zones. */
    int32_t timeCost(PublicState* state)
    {
        int32_t cost = NO_COST;
        SymbolicState* symbolic = state->getSymbolicState();
        if (symbolic == nullptr || tauClockIndex < 0) {
            return cost;
        }
        // An entry (0, i) bounds 0 - x_i, so its constant negated is the lower bound of x_i. A
        // constant of -5 gives an earliest time of 5, and over several zones the smallest wins.
        for (const dbm::zone_t& zone : symbolic->zone) {
            const int32_t lower = -dbm::boundConstant(zone(0, static_cast<uint32_t>(tauClockIndex)));
            if (lower < cost) {
                cost = lower;
            }
        }
        return cost;
    }

    /** The number of transitions taken: the value of "#depth". */
    int32_t depthCost(PublicState* state)
    {
        return depthVariable != nullptr ? depthVariable->getValue(state) : 0;
    }

    /** The value of "#dist" (the estimated distance to the goal). */
    int32_t distanceCost(PublicState* state)
    {
        return distanceVariable != nullptr ? distanceVariable->getValue(state) : 0;
    }

    pipeline::Connectable* newJobProgressFilter(const FilterConfiguration*)
    {
        return JobProgressFilter<SymbolicState>::newInstance();
    }

    /** "passed-waiting-list": the list for the current options and System. */
    pipeline::Connectable* newCurrentPassedWaitingList(const FilterConfiguration*)
    {
        // These factories read the process-wide values because a registry factory receives only
        // the configuration, not the checker.
        return newPassedWaitingList(currentOptions.searchOrder, currentOptions.representation, currentSystem.get());
    }

    /** "passed-list": the passed list of the depth-first checks for the current representation. */
    pipeline::Connectable* newCurrentPassedList(const FilterConfiguration*)
    {
        // Representations 0 and 1 share the CSS passed list; configureChecker tells them apart
        // through the flag it gives CSS.
        switch (currentOptions.representation) {
        case 0:
        case 1:
            return new CSSPassedList();
        case 2:
            return new BitStatePassedList();
        case 3:
            return new CHPassedList();
        default:
            throw Bug("Representation not supported");
        }
    }
}

namespace
{
    // Adapts a plain newInstance to the registry's factory signature, ignoring the configuration.
    template <class T>
    pipeline::Connectable* plain(const FilterConfiguration*)
    {
        return T::newInstance();
    }

    /** Enters the stages of layers above the registry's, which it leaves without factory. */
    bool registerStandardStages()
    {
        FilterConfiguration::setStandardFactory("reachability-filter", &ReachabilityFilter::newInstance);
        FilterConfiguration::setStandardFactory("expansion-filter", &ExpansionFilter::newInstance);
        return true;
    }

    // Registration runs during static initialisation of this file, so the two factories are in
    // place before any registry is built.
    const bool standardStagesRegistered = registerStandardStages();
}

int32_t ModelChecker::getTauClockIndex() noexcept
{
    return tauClockIndex;
}

Variable* ModelChecker::getDepthVariable() noexcept
{
    return depthVariable;
}

Variable* ModelChecker::getDistanceVariable() noexcept
{
    return distanceVariable;
}

const VerifierOptions& ModelChecker::getCurrentOptions() noexcept
{
    return currentOptions;
}

System* ModelChecker::getCurrentSystem() noexcept
{
    return currentSystem.get();
}

void ModelChecker::releaseCurrentSystem() noexcept
{
    currentSystem.reset();
}

ModelChecker::ModelChecker(ZALT::TimedAutomataSystem* model, const VerifierOptions* options)
    : model(model), options(*options)
{
    try {
        // currentJob is still null here, so the reuse test fails and a full compilation in
        // reachability mode takes place.
        compile(ExtrapolationInfo(), true);
    } catch (const CompileError& error) {
        recordModelError(error, error.getPosition());
    } catch (const CannotEvaluateExpression& error) {
        recordModelError(error, error.getPosition());
    }
}

ModelChecker::~ModelChecker()
{
    reset();
    traceStore.reset();
}

void ModelChecker::recordModelError(const std::runtime_error& error, std::pair<int32_t, int32_t> position)
{
    model->addError(position.first, position.second, error.what());
}

base::Pointer<System> ModelChecker::getSystem() const
{
    return system;
}

TraceStore* ModelChecker::getTraceStore() const
{
    return traceStore.get();
}

base::Pointer<PropertyBuilder> ModelChecker::newPropertyBuilder()
{
    return base::Pointer<PropertyBuilder>(new PropertyBuilder(model));
}

void ModelChecker::stop()
{
    // The flag is set even when nothing is running, so checkAll does not start the next job.
    stopFlag = true;
    if (running != nullptr) {
        bool value = true;
        running->setProperty(&base::keys::STOP, &value);
    }
}

void ModelChecker::reset()
{
    // The pipeline and the compiler are released before the System. The process-wide values are
    // also cleared so that factories and cost functions see no stale model.
    supEntries.reset();
    reachability.reset();
    compiler.reset();
    system.reset();
    currentSystem.reset();
    tauClockIndex = -1;
    depthVariable = nullptr;
    distanceVariable = nullptr;
    clearChannels();
    setStateMeasure(nullptr);
    ConstEdgeArray::clearTable();
}

unsigned ModelChecker::automaticExtrapolation(const System& system, bool differenceConstraints,
                                             const AbstractJob* job)
{
    if (differenceConstraints) {
        return 2;
    }
    // For example, a deadlock formula in a job of type 2 gives 3 unless difference constraints
    // already chose 2.
    if (job != nullptr && job->getType() >= 0 && job->getType() <= 4 && containsDeadlock(job->getFormula())) {
        return 3;
    }
    if (system.hasPriorities || system.guardedBroadcastReceivers || system.excludesLowerUpperExtrapolation()) {
        return 3;
    }
    return 4;
}

bool ModelChecker::compilesTraceCriterion(const AbstractJob* job) noexcept
{
    return job == nullptr || (job->getType() != PT_AG_ROBUST && job->getType() != PT_EF_ROBUST);
}

void ModelChecker::compile(const ExtrapolationInfo& given, bool reachabilityMode)
{
    // Reuse: an E<> or A[] query after another keeps the compiled model and
    // its explored state space when nothing that shapes them changed.
    if (currentJob != nullptr && system && (currentJob->getType() == PT_AG ||
                                            currentJob->getType() == PT_EF) &&
        (lastPropertyType == PT_AG || lastPropertyType == PT_EF)) {
        ExtrapolationInfo own;
        system->accept(own);
        // The flag only accumulates here: once difference constraints are seen, reuse stays
        // refused until a full compilation recomputes it.
        differenceConstraints =
            differenceConstraints || !own.getDifferences().empty() || !given.getDifferences().empty();
        // Reuse also needs the same property constants, no cost function, a representation other
        // than 2, reuse enabled in the options and the same compile mode.
        if (!differenceConstraints && given == constants && infimumCost == nullptr && pruning == nullptr &&
            stateMeasure == nullptr && options.representation != 2 && options.reuse &&
            reachabilityMode == lastCompileMode) {
            return;
        }
    }

    // This is recorded before reset, which leaves it alone; the next call's reuse test reads it.
    lastPropertyType = currentJob != nullptr ? currentJob->getType() : -1;
    reset();

    compiler = new Compiler(model);
    system = compiler->compile();
    ++compilations;

    // Search orders 0 to 2 drop the trace criterion unless the trace kind is 2, and orders 3 and 4
    // demand one. Order 5 adds "#dist" for the priority function set in configureChecker.
    switch (options.searchOrder) {
    case 0:
    case 1:
    case 2:
        if (options.traceKind != 2) {
            options.traceCriterion = 0;
        }
        break;
    case 3:
    case 4:
        if (options.traceCriterion == 0) {
            throw SystemException(
                "$Cannot_use_search_order_based_on_an_optimality_criterion_without_an_optimality_criterion");
        }
        break;
    case 5:
        system->addDistanceVariable();
        break;
    default:
        break;
    }
    // Only a check that can give the trace the criterion asks for carries it.
    const int32_t criterion = compilesTraceCriterion(currentJob) ? options.traceCriterion : 0;
    if (criterion == 1) {
        // The index is the clock count before the clock is added, so "#tau" becomes the last
        // clock: with 3 clocks its index is 3.
        tauClockIndex = static_cast<int32_t>(system->clocks.size());
        system->addTauClock();
    } else if (criterion == 3) {
        system->addDepthVariable();
    }

    system->analyseProcesses();
    lastCompileMode = reachabilityMode;
    system->bufferedUpdates = options.modest;
    nonZeroClockAssignments = compiler->hasNonZeroClockAssignments();

    // Fastest traces use the time cost for infimum and pruning but not as state measure. Shortest
    // traces use the depth for all three, and any other criterion leaves all three null.
    if (criterion == 1) {
        infimumCost = pruning = timeCost;
        stateMeasure = nullptr;
    } else if (criterion == 3) {
        infimumCost = pruning = stateMeasure = depthCost;
    } else {
        infimumCost = pruning = stateMeasure = nullptr;
    }

    // The constants are rebuilt from the given ones alone, because the reuse test compares them
    // with the next query's constants.
    constants = ExtrapolationInfo();
    constants.merge(given);
    if (criterion == 1) {
        constants.addUpperBound(static_cast<uint32_t>(tauClockIndex), NO_COST);
    }

    // The model's constants are merged into a copy only, so that they stay out of constants.
    ExtrapolationInfo withModel = constants;
    system->accept(withModel);
    differenceConstraints = !withModel.getDifferences().empty();
    if (differenceConstraints && (criterion == 1 || criterion == 2)) {
        throw SystemException("$Cannot_find_slowest_or_fastest_trace_for_models_with_difference_constraints");
    }

    // An extrapolation option of 0 means automatic.
    configure(options.extrapolation != 0 ? static_cast<unsigned>(options.extrapolation)
                                          : automaticExtrapolation(*system, differenceConstraints, currentJob));

    // These are looked up after the additions above; when an item is absent the value is null and
    // the cost functions give 0.
    depthVariable = system->findVariable("#depth");
    distanceVariable = system->findVariable("#dist");
    currentOptions = options;
    currentSystem = system;
    setStateMeasure(stateMeasure);

    // Trace kind 0 keeps no trace store, which is also the only case in which configure allows the
    // symmetry stage.
    if (options.traceKind != 0) {
        traceStore = new MemoryTraceStore();
    } else {
        traceStore.reset();
    }

    pipeline::Connectable* stage = configuration.create("reachability-filter");
    reachability.reset(dynamic_cast<ReachabilityFilter*>(stage));
    // A stage that is not a ReachabilityFilter is deleted and leaves reachability null.
    if (!reachability) {
        delete stage;
    } else {
        configureChecker(reachability.get());
    }
}

void ModelChecker::configure(unsigned extrapolation)
{
    // The registry starts fresh on each call, so nothing set for an earlier model or job survives.
    configuration = FilterConfiguration();
    configuration.set("progress-filter", &newJobProgressFilter);
    if (options.searchOrder == 2) {
        configuration.set("sorting-filter", &plain<RandomSortingFilter>);
    } else if (options.searchOrder == 4) {
        configuration.set("sorting-filter", &plain<CostSortingFilter>);
    }
    // A trace must follow the model's own states, which the symmetry stage
    // replaces by representatives.
    if (compiler->hasScalarsets() && !symmetryDisabled && options.traceKind == 0) {
        configuration.set("symmetry-filter", &plain<SymmetryFilter>);
    }
    if (system->hasPriorities) {
        configuration.alias("copy-filter", "priority-filter");
    }
    if (system->guardedBroadcastReceivers) {
        configuration.set("successor-filter", &plain<SuccessorFilterBroadcast>);
    }
    if (system->syncKind == 2) {
        configuration.set("transition-filter", &plain<CSPTransitionFilter>);
        configuration.set("transition-filter-liveness", &plain<CSPTransitionFilter>);
    }
    // The depth-first searches keep transitions as records over their source
    // and compute each successor later: on these models a record must carry
    // where its transition may be taken, which the ordinary stages work out.
    if (currentJob != nullptr &&
        (currentJob->getType() == PT_EG || currentJob->getType() == PT_AF || currentJob->getType() == PT_LEADSTO) &&
        (system->hasPriorities || system->guardedBroadcastReceivers)) {
        // Priorities and broadcast together take the combined factory; otherwise the factory for
        // whichever of the two is present.
        FilterConfiguration::Factory liveness = &SpecialLivenessTransitionFilter::newPriorityBroadcastInstance;
        if (!system->hasPriorities) {
            liveness = &SpecialLivenessTransitionFilter::newBroadcastInstance;
        } else if (!system->guardedBroadcastReceivers) {
            liveness = &SpecialLivenessTransitionFilter::newPriorityInstance;
        }
        configuration.set("transition-filter-liveness", liveness);
        configuration.set("successor-filter-liveness", &plain<BlockingSuccessorFilter>);
    }
    switch (extrapolation) {
    case 0:
        throw Bug("Unreachable");
    case 1:
        // Choice 1 removes extrapolation altogether.
        configuration.remove("extrapolation-filter");
        break;
    case 2:
    case 3:
        // The clock "#tau" of the fastest trace is never reset: its lower
        // bound (the cost) must be kept while its upper bounds are dropped,
        // else every loop that takes time makes new zones for ever. Only the
        // lower/upper filter keeps the two apart; with "#tau" the model has
        // no difference constraints (refused by compile) for the difference
        // filter to handle.
        if (tauClockIndex != -1) {
            configuration.alias("extrapolation-filter", "lu-local-extrapolation-filter");
        } else {
            configuration.alias("extrapolation-filter",
                                extrapolation == 2 ? "difference-extrapolation-filter" : "local-extrapolation-filter");
        }
        break;
    case 4:
        configuration.alias("extrapolation-filter", "lu-local-extrapolation-filter");
        break;
    default:
        break;
    }
    // The gaml stage uses the same extrapolation as the rest.
    configuration.alias("gaml-extrapolation-filter", "extrapolation-filter");
    configuration.set("passed-waiting-list", &newCurrentPassedWaitingList);
    configuration.set("passed-list", &newCurrentPassedList);
    extrapolationChoice = extrapolation;
}

void ModelChecker::configureChecker(pipeline::Connectable* checker)
{
    // The flag given to CSS is true only for representation 1.
    base::Pointer<CSS> store(new CSS(system.get(), options.representation == 1));
    checker->setProperty(&base::keys::COLOR_STATE_SET, store.get());
    checker->setProperty(&base::keys::SYSTEM, system.get());
    checker->setProperty(&base::keys::TRACESTORE, traceStore.get());
    checker->setProperty(&base::keys::EXPRESSION_INFO, &constants);
    bool silent = !options.progress && AbstractJob::getTickBound() == 0;
    checker->setProperty(&base::keys::SILENT, &silent);
    // The function pointer travels as void* and is null when no trace criterion set it.
    checker->setProperty(&base::keys::PRUNING, reinterpret_cast<void*>(pruning));
    int32_t passedSize = options.hashSize;
    checker->setProperty(&base::keys::PASSEDSIZE, &passedSize);
    int32_t reduction = options.reduction;
    checker->setProperty(&base::keys::SPACEOPT, &reduction);
    checker->setProperty(&base::keys::SCALARSET_INFO, compiler->getScalarInfo());
    // An explicit option picks lower/upper only for 4; with automatic extrapolation the compile
    // mode decides.
    bool lowerUpper = options.extrapolation != 0 ? options.extrapolation == 4 : lastCompileMode;
    checker->setProperty(&base::keys::EXTRAPOLATE_LU, &lowerUpper);
    // Search order 3 orders by the pruning cost and order 5 by "#dist", which compile added for
    // that order.
    if (options.searchOrder == 3) {
        checker->setProperty(&base::keys::PRIORITYFUNCTION, reinterpret_cast<void*>(pruning));
    } else if (options.searchOrder == 5) {
        checker->setProperty(&base::keys::TARGET_ORDER, nullptr);
        checker->setProperty(&base::keys::PRIORITYFUNCTION, reinterpret_cast<void*>(&distanceCost));
    }
}
