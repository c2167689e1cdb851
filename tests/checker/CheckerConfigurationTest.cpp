// What the model checker chooses for the options and the model: stages of
// the registry, settings handed to checkers, refusals, and when a compiled
// model (and its explored states) is reused.

#include "CheckerFixture.h"

#include "base/PropertyKeys.h"
#include "filters/CSPTransitionFilter.h"
#include "filters/ExtrapolationFilter.h"
#include "filters/LULocalExtrapolationFilter.h"
#include "filters/LocalExtrapolationFilter.h"
#include "filters/SpecialLivenessTransitionFilter.h"
#include "filters/SuccessorFilter.h"
#include "filters/TransitionFilter.h"
#include "storage/CSS.h"
#include "storage/CSSPassedWaitingList.h"

#include <cstdlib>
#include <typeinfo>

using namespace checkertest;
using benchmodels::EdgeText;
using benchmodels::LocationText;

namespace
{
    // One process P whose only edge, A -> B, is guarded by the clock difference x - y < 3. The
    // tests below use it as the model with difference constraints: it changes the extrapolation
    // chosen for option 0, and it makes the fastest trace be refused at load.
    std::string differenceGuard()
    {
        return oneProcess("clock x, y;", {{"A", ""}, {"B", ""}}, {{"A", "B", "x - y < 3", "", "y = 0"}});
    }

    /** Keeps the settings a checker pipeline is given. */
    class SettingsRecorder : public pipeline::Connectable
    {
    public:
        // Each key is matched by address against the known key objects, and its value is read with
        // the type that key carries: a CSS pointer for the state set, a bool for lower/upper
        // extrapolation, and an int32_t for the space reduction. Other keys are ignored, so a
        // field keeps its default when its setting is never handed over.
        void setProperty(const base::PropertyKey* key, void* value) override
        {
            if (key == &base::keys::COLOR_STATE_SET) {
                store = static_cast<CSS*>(value);
            } else if (key == &base::keys::EXTRAPOLATE_LU) {
                lowerUpper = *static_cast<bool*>(value);
            } else if (key == &base::keys::SPACEOPT) {
                reduction = *static_cast<int32_t*>(value);
            }
        }
        // Null until COLOR_STATE_SET arrives. DefaultsOnFischer asserts that it was set.
        base::Pointer<CSS> store;
        bool lowerUpper = false;
        // -1 lies outside the reductions used in these tests (0 to 3), so a value still at -1
        // shows that SPACEOPT never arrived.
        int32_t reduction = -1;
    };

    class CheckerConfigurationTest : public CheckerFixture
    {
    protected:
        /** The dynamic type of what the registry makes for the name, or "null". */
        std::string stage(const char* name)
        {
            // The registry builds a fresh stage for the name, and only its dynamic type is
            // compared, as a typeid name. The object is deleted right away because nothing else is
            // needed from it. A name that yields no stage gives null, which becomes the text null.
            pipeline::Connectable* made = checker->getConfiguration()->create(name);
            std::string type = made == nullptr ? "null" : typeid(*made).name();
            delete made;
            return type;
        }

        // Gives the same typeid name text that stage returns, so an expected and an actual string
        // are equal exactly when the classes are the same.
        template <class T>
        static std::string typeOf()
        {
            return typeid(T).name();
        }
    };

    TEST_F(CheckerConfigurationTest, DefaultsOnFischer)
    {
        load(benchmodels::fischer(3));
        EXPECT_EQ(typeOf<LULocalExtrapolationFilter>(), stage("extrapolation-filter"));
        EXPECT_EQ(typeOf<LULocalExtrapolationFilter>(), stage("gaml-extrapolation-filter"));
        EXPECT_EQ(typeOf<CSSPassedWaitingList>(), stage("passed-waiting-list"));
        SettingsRecorder recorder;
        // configureChecker hands its settings to the recorder through setProperty. The assertions
        // below then read what was captured: a compact store, lower/upper extrapolation on, and
        // reduction 1.
        checker->configureChecker(&recorder);
        ASSERT_TRUE(recorder.store);
        EXPECT_TRUE(recorder.store->isCompact());
        EXPECT_TRUE(recorder.lowerUpper);
        EXPECT_EQ(1, recorder.reduction);
    }

    TEST_F(CheckerConfigurationTest, ExtrapolationChoices)
    {
        struct Case
        {
            std::string model;
            int32_t extrapolation;
            int32_t criterion;
            int32_t traceKind;
            std::string expected;
        };
        // Read from the rows: 1 builds no extrapolation stage. 2 and 3 give the plain and the
        // local filter, but asking for the fastest trace (kind 2, criterion 1) switches both to
        // the lower/upper local filter. 4 gives the lower/upper local filter. With a difference
        // guard, 0 gives the plain filter.
        const Case cases[] = {
            {guardedStep(), 1, 0, 0, "null"},
            {guardedStep(), 2, 0, 0, typeOf<ExtrapolationFilter>()},
            {guardedStep(), 2, 1, 2, typeOf<LULocalExtrapolationFilter>()},
            {guardedStep(), 3, 0, 0, typeOf<LocalExtrapolationFilter>()},
            {guardedStep(), 3, 1, 2, typeOf<LULocalExtrapolationFilter>()},
            {guardedStep(), 4, 0, 0, typeOf<LULocalExtrapolationFilter>()},
            {differenceGuard(), 0, 0, 0, typeOf<ExtrapolationFilter>()},
        };
        for (const Case& c : cases) {
            // Options are reset for each row, so no setting from an earlier row carries into the
            // next load.
            options = VerifierOptions();
            options.extrapolation = c.extrapolation;
            options.traceCriterion = c.criterion;
            options.traceKind = c.traceKind;
            load(c.model);
            EXPECT_EQ(c.expected, stage("extrapolation-filter")) << c.extrapolation;
            // Both registry names must resolve to the same type in every row.
            EXPECT_EQ(c.expected, stage("gaml-extrapolation-filter")) << c.extrapolation;
        }
    }

    TEST_F(CheckerConfigurationTest, WithTheFastestTraceEveryCheckEndsUnderEveryExtrapolation)
    {
        // The clock of the fastest trace grows round the loop A -> A, which
        // takes time: an extrapolation that kept its upper bounds would make
        // a new zone every round and no check would end.
        const std::string model =
            oneProcess("clock x;", {{"A", "x <= 2"}, {"B", ""}}, {{"A", "A", "x >= 1", "", "x = 0"}});
        struct Case
        {
            const char* query;
            char verdict;
        };
        const Case cases[] = {
            {"E<> P.B", 'F'},      {"A[] not P.B", 'T'}, {"A[] not deadlock", 'T'},
            {"E<> deadlock", 'F'}, {"sup: x", 'T'},      {"inf: x", 'T'},
            {"P.A --> P.B", 'F'},  {"E[] P.A", 'T'},     {"A<> P.B", 'F'},
        };
        // Far above what these checks explore: a search that goes on for
        // ever passes it and ends with WorkBoundReached instead of hanging
        // (the liveness searches do not tick; they come last).
        constexpr int32_t workBound = 1000;
        // The bound stays set for the whole test and is reset to 0 when ticking leaves scope. It
        // is set before any job is checked.
        const Ticking ticking(workBound);
        // (Forced lower/upper extrapolation, 4, answers M or N beyond E<> and A[] anyway.)
        for (int32_t extrapolation : {0, 2, 3}) {
            // Each extrapolation gets fresh options with the fastest trace (kind 2, criterion 1)
            // before the model is reloaded.
            options = VerifierOptions();
            options.extrapolation = extrapolation;
            options.traceKind = 2;
            options.traceCriterion = 1;
            load(model);
            for (const Case& c : cases) {
                // A new BoundedJob per query starts its tick count at zero. A check that goes past
                // the bound throws WorkBoundReached out of check, which fails the test instead of
                // hanging it.
                base::Pointer<BoundedJob> j = jobOf<BoundedJob>(c.query, workBound);
                checker->check(j.get());
                EXPECT_EQ(c.verdict, letter(j->getStatus())) << c.query << " (extrapolation " << extrapolation << ")";
            }
        }
    }

    TEST_F(CheckerConfigurationTest, AutomaticExtrapolationChoice)
    {
        load(guardedStep());
        const base::Pointer<TestJob> deadlockQuery = job("A[] not deadlock");
        const base::Pointer<TestJob> plainQuery = job("E<> P.B");
        // The deadlock query again, as a type (robust safety) beyond 0 to 4.
        base::Pointer<PropertyBuilder> builder = checker->newPropertyBuilder();
        builder->parse("A[] not deadlock");
        // The parsed entry is copied and only its type is changed to PT_AG_ROBUST. The formula
        // stays the deadlock query, so the row for type 5 shows that the property type, not the
        // formula text, decides.
        PropertyBuilder::entry_t robust = builder->getProperties().front();
        robust.type = PT_AG_ROBUST;
        const base::Pointer<TestJob> deadlockRobust(new TestJob(robust));
        struct Case
        {
            const char* name;
            bool excluded, priorities, broadcast, differences;
            const AbstractJob* query;
            unsigned expected;
        };
        // Read from the rows: 4 when nothing speaks against lower/upper, with or without a job. 3
        // when lower/upper is excluded, the system has priorities or guarded broadcast receivers,
        // or the job is a deadlock query of its plain type. 2 in both rows with differences,
        // whether the flag is set or the job is a deadlock query.
        const Case cases[] = {
            {"nothing against lower/upper", false, false, false, false, plainQuery.get(), 4},
            {"no job", false, false, false, false, nullptr, 4},
            {"lower/upper excluded", true, false, false, false, plainQuery.get(), 3},
            {"lower/upper excluded, no job", true, false, false, false, nullptr, 3},
            {"excluded with differences", true, false, false, true, plainQuery.get(), 2},
            {"priorities", false, true, false, false, plainQuery.get(), 3},
            {"guarded broadcast receivers", false, false, true, false, nullptr, 3},
            {"deadlock query", false, false, false, false, deadlockQuery.get(), 3},
            {"deadlock query of type 5", false, false, false, false, deadlockRobust.get(), 4},
            {"differences", false, false, false, true, deadlockQuery.get(), 2},
        };
        for (const Case& c : cases) {
            // Each row uses a fresh System. Its constructor leaves the exclusion flag false, which
            // is checked first, so each row sets only the inputs it names.
            const base::Pointer<System> system(new System);
            EXPECT_FALSE(system->excludesLowerUpperExtrapolation());
            system->setExcludesLowerUpperExtrapolation(c.excluded);
            system->hasPriorities = c.priorities;
            system->guardedBroadcastReceivers = c.broadcast;
            EXPECT_EQ(c.expected, ModelChecker::automaticExtrapolation(*system, c.differences, c.query)) << c.name;
        }
        // A compiled model leaves the flag unset: lower/upper is chosen.
        options = VerifierOptions();
        // Reloaded with default options, so the choice read next comes from the compiled
        // guardedStep model and not from the hand-built systems above.
        load(guardedStep());
        EXPECT_FALSE(checker->getSystem()->excludesLowerUpperExtrapolation());
        EXPECT_EQ(4u, checker->getExtrapolationChoice());
    }

    TEST_F(CheckerConfigurationTest, TransitionStagesFollowTheModelAndThePropertyType)
    {
        using benchmodels::document;
        using benchmodels::templateXml;
        // P and Q hand over on c; R steps alone.
        const auto handover = [](const std::string& declaration, const std::string& send, const std::string& receive,
                                 const std::string& guard) {
            // T sends on c, U receives on c under the given guard, and V takes an edge with no
            // channel. They are instantiated as P, Q and R.
            return document(declaration,
                            templateXml("T", "", "", {{"A", ""}, {"B", ""}}, "A", {{"A", "B", "", send, ""}}) +
                                templateXml("U", "", "", {{"A", ""}, {"B", ""}}, "A", {{"A", "B", guard, receive, ""}}) +
                                templateXml("V", "", "", {{"A", ""}, {"B", ""}}, "A", {{"A", "B", "", "", ""}}),
                            "P = T(); Q = U(); R = V();", "P, Q, R");
        };
        const std::string priorities = handover("clock x; chan c; chan priority default < c;", "c!", "c?", "");
        const std::string broadcast = handover("clock x; broadcast chan c;", "c!", "c?", "x >= 1");
        const std::string both =
            handover("clock x; broadcast chan c; chan priority default < c;", "c!", "c?", "x >= 1");
        // Built by hand rather than through document, because the system block adds IO
        // declarations of c for P and Q. The edge names c without ! or ?. The rows expect this
        // model to select the CSP transition filter.
        const std::string multiway =
            "<nta><declaration>chan c;</declaration>" +
            templateXml("T", "", "", {{"A", ""}, {"B", ""}}, "A", {{"A", "B", "", "c", ""}}) +
            "<system>P = T(); Q = T(); system P, Q; IO P { c } IO Q { c }</system></nta>";

        const std::string plain = typeOf<TransitionFilter>();
        const std::string csp = typeOf<CSPTransitionFilter>();
        const std::string special = typeOf<SpecialLivenessTransitionFilter>();
        const std::string successor = typeOf<SuccessorFilter>();
        const std::string blocking = typeOf<BlockingSuccessorFilter>();
        struct Case
        {
            const std::string& model;
            const char* query;
            std::string transition;
            std::string liveness;
            std::string livenessSuccessor;
        };
        // Read from the rows: the main transition filter is the plain one except on the multiway
        // model. The liveness stages switch to the special liveness filter and the blocking
        // successor filter only for A<>, E[] and --> queries on models with priorities or
        // broadcast. E<> and A[] keep the plain ones, and the multiway model keeps CSP with the
        // plain successor filter.
        const Case cases[] = {
            {priorities, "E<> P.B", plain, plain, successor},
            {priorities, "A<> P.B", plain, special, blocking},
            {broadcast, "E[] P.A", plain, special, blocking},
            {both, "P.A --> P.B", plain, special, blocking},
            {both, "A[] P.A", plain, plain, successor},
            {multiway, "E<> P.B", csp, csp, successor},
            {multiway, "A<> P.B", csp, csp, successor},
        };
        for (const Case& c : cases) {
            load(c.model);
            // The query is checked before the stages are inspected, so the registry is looked at
            // after it has been configured for this model and query.
            run(c.query);
            EXPECT_EQ(c.transition, stage("transition-filter")) << c.query;
            EXPECT_EQ(c.liveness, stage("transition-filter-liveness")) << c.query;
            EXPECT_EQ(c.livenessSuccessor, stage("successor-filter-liveness")) << c.query;
        }
    }

    TEST_F(CheckerConfigurationTest, LowerUpperFlagFollowsTheCompileMode)
    {
        load(guardedStep());
        SettingsRecorder reachability;
        // The second argument of compile selects the mode. With true the handed-over settings have
        // lower/upper on, with false off, unless option 4 forces it on, as the last block shows.
        checker->compile(ExtrapolationInfo(), true);
        checker->configureChecker(&reachability);
        EXPECT_TRUE(reachability.lowerUpper);
        SettingsRecorder liveness;
        checker->compile(ExtrapolationInfo(), false);
        checker->configureChecker(&liveness);
        EXPECT_FALSE(liveness.lowerUpper);

        // Set before reloading, so the new checker is built with extrapolation 4.
        options.extrapolation = 4;
        load(guardedStep());
        checker->compile(ExtrapolationInfo(), false);
        SettingsRecorder forced;
        checker->configureChecker(&forced);
        EXPECT_TRUE(forced.lowerUpper);
    }

    TEST_F(CheckerConfigurationTest, Refusals)
    {
        // The fastest trace is refused when the checker is built on such a model.
        options.traceKind = 2;
        options.traceCriterion = 1;
        // The handler checks the message and rethrows. EXPECT_THROW therefore still sees a
        // SystemException, and the test fails both on a wrong message and on no throw at all.
        EXPECT_THROW(
            try { load(differenceGuard()); } catch (const SystemException& e) {
                EXPECT_STREQ("$Cannot_find_slowest_or_fastest_trace_for_models_with_difference_constraints",
                             e.what());
                throw;
            },
            SystemException);

        options = VerifierOptions();
        // Search order 3 without an optimality criterion is refused when the checker is built.
        options.searchOrder = 3;
        EXPECT_THROW(
            try { load(guardedStep()); } catch (const SystemException& e) {
                EXPECT_STREQ(
                    "$Cannot_use_search_order_based_on_an_optimality_criterion_without_an_optimality_criterion",
                    e.what());
                throw;
            },
            SystemException);

        options = VerifierOptions();
        // A model whose update assigns 1.5 to a clock loads without error. Only the check refuses
        // the job, and it leaves the job's status at JOB_NOT_RUN.
        load(oneProcess("clock x;", {{"A", ""}, {"B", ""}}, {{"A", "B", "x >= 2", "", "x = 1.5"}}));
        base::Pointer<TestJob> refused = job("E<> P.B");
        EXPECT_THROW(
            try { checker->check(refused.get()); } catch (const SystemException& e) {
                EXPECT_STREQ("$Property_cannot_be_checked_on_this_system", e.what());
                throw;
            },
            SystemException);
        EXPECT_EQ(JOB_NOT_RUN, refused->getStatus());
    }

    TEST_F(CheckerConfigurationTest, ReuseKeepsTheCompiledModelUnlessSomethingChanged)
    {
        options.reuse = true;
        load(guardedStep());
        // start is taken after loading, so only the compilations done for queries are counted.
        const unsigned start = checker->getCompilationCount();
        EXPECT_EQ('T', verdict("E<> P.B"));
        EXPECT_EQ(start + 1, checker->getCompilationCount()) << "the first query after loading compiles";
        EXPECT_EQ('F', verdict("A[] P.A"));
        EXPECT_EQ('T', verdict("E<> P.A"));
        EXPECT_EQ(start + 1, checker->getCompilationCount()) << "same constants: kept";
        // The new query adds 7 as a constant for x, which the model's own guard, with 2, did not
        // have. A[] P.A and E<> P.A added no constant and reused the compiled model.
        EXPECT_EQ('T', verdict("E<> P.B and x > 7"));
        EXPECT_EQ(start + 2, checker->getCompilationCount()) << "new constant: recompiled";

        struct Case
        {
            bool reuse;
            int32_t traceKind;
            int32_t criterion;
        };
        // Every row expects two compilations for two identical queries. Reuse off, or reuse with
        // the fastest trace (criterion 1) or with criterion 3, compiles each query anew.
        for (const Case& c : {Case{false, 0, 0}, Case{true, 2, 1}, Case{true, 2, 3}}) {
            options = VerifierOptions();
            options.reuse = c.reuse;
            options.traceKind = c.traceKind;
            options.traceCriterion = c.criterion;
            load(guardedStep());
            const unsigned before = checker->getCompilationCount();
            EXPECT_EQ('T', verdict("E<> P.B"));
            EXPECT_EQ('T', verdict("E<> P.B"));
            EXPECT_EQ(before + 2, checker->getCompilationCount()) << c.reuse << c.criterion;
        }
    }

    TEST_F(CheckerConfigurationTest, DeadlockQueriesAreNeverReused)
    {
        options.reuse = true;
        load(guardedStep());
        EXPECT_EQ('T', verdict("E<> P.A"));
        const unsigned before = checker->getCompilationCount();
        // The deadlock query compiles, and the plain query after it compiles again rather than
        // reusing the deadlock search. E<> P.B then reuses that last compilation, so the count
        // stays at before + 2.
        EXPECT_EQ('T', verdict("E<> deadlock"));
        EXPECT_EQ('T', verdict("E<> P.A"));
        EXPECT_EQ(before + 2, checker->getCompilationCount());
        EXPECT_EQ('T', verdict("E<> P.B"));
        EXPECT_EQ(before + 2, checker->getCompilationCount());
    }

    TEST_F(CheckerConfigurationTest, ReusedStateSpaceFindsStatesOfTheNewPredicate)
    {
        // For each reduction, a safety check first explores the whole space. The later queries
        // name other locations and combinations of processes, and must still get correct verdicts
        // from the reused space without a new compile.
        for (int32_t reduction : {0, 1, 2, 3}) {
            options = VerifierOptions();
            options.reuse = true;
            options.reduction = reduction;
            load(benchmodels::fischer(3));
            EXPECT_EQ('T', verdict("A[] not (P1.cs and P2.cs)")) << reduction;
            const unsigned compiled = checker->getCompilationCount();
            // Every process state of the old space is found again.
            EXPECT_EQ('T', verdict("E<> P2.cs")) << reduction;
            EXPECT_EQ('T', verdict("E<> P1.wait and P2.req and P3.wait")) << reduction;
            EXPECT_EQ('F', verdict("A[] not (P1.req and P2.req and P3.req)")) << reduction;
            EXPECT_EQ('T', verdict("A[] not (P1.cs and P3.cs)")) << reduction;
            EXPECT_EQ(compiled, checker->getCompilationCount()) << reduction;
        }
    }
}
