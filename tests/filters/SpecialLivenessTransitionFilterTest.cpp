/*
 * Checks the compound SpecialLivenessTransitionFilter, built over a fixture-owned
 * FilterConfiguration with its priority and broadcast stages switched on or off, against models
 * compiled from XML. Each test loads a model, which fills the system's pool with 16 states, feeds
 * a delayed initial state through compound(), and reads what reaches a RecordSink: the source
 * state, the edges and an optional condition. whereTaken and below turn a condition and an
 * expected bound into zone texts, so the two can be compared as strings. TearDown then requires
 * the pool to hold exactly 16 distinct states again, so every test must recycle what it takes out.
 */
#include "CompiledModel.h"
#include "FilterNetwork.h"

#include "../../bench/models/ModelGenerator.h"

#include "base/PropertyKeys.h"
#include "filters/FilterConfiguration.h"
#include "filters/SpecialLivenessTransitionFilter.h"
#include "filters/TransitionFilter.h"

#include <map>
#include <memory>
#include <set>
#include <stdexcept>

namespace
{
    using benchmodels::templateXml;

    // Joins each edge as process.source->target, separated by spaces, so a handshake of P and Q
    // reads "P.A->B Q.A->B". The priority test uses this text as a map key.
    std::string edgeNames(const std::vector<Edge*>& edges)
    {
        std::string text;
        for (Edge* edge : edges) {
            // The empty-check puts a separator only between entries, never in front of the first.
            text += (text.empty() ? "" : " ") + edge->process->name + "." + edge->source->name + "->" +
                    edge->target->name;
        }
        return text;
    }

    /** Collects the records: state, transition and condition. */
    class RecordSink : public pipeline::Sink<Successor>
    {
    public:
        // Records every successor and always answers true, so the filter under test is never told
        // to stop early.
        bool tryPut(Successor* successor) override
        {
            // A null successor is the flush marker. It is only counted, so a test can check that
            // none got through.
            if (successor == nullptr) {
                ++flushes;
                return true;
            }
            // The record keeps the successor's state pointer itself, which lets the tests compare
            // it with the source they fed.
            Record record{successor->state, {}, successor->extra};
            // The edge array ends at a null entry, and the walk copies everything before it.
            for (Edge* const* e = successor->edges.get(); *e != nullptr; ++e) {
                record.edges.push_back(*e);
            }
            records.push_back(record);
            return true;
        }

        struct Record
        {
            SymbolicState* state;
            std::vector<Edge*> edges;
            // Taken from the successor's extra; it is empty when the transition carries no
            // restriction.
            base::Pointer<Expression> condition;
        };
        std::vector<Record> records;
        int flushes = 0;
    };

    class SpecialLivenessTransitionFilterTest : public ::testing::Test
    {
    protected:
        // TearDown compares the pool against this count, so it must match what load puts in.
        static constexpr size_t poolSize = 16;

        void load(const std::string& xml)
        {
            compiled = std::make_unique<CompiledModel>(xml);
            // system is only set after this check, so a throw leaves it null and TearDown skips
            // its pool checks.
            if (!compiled->faults.empty()) {
                // Nothing to test on, and the pipelines need a system.
                throw std::runtime_error("model faults: " + compiled->faults.front());
            }
            system = compiled->system.get();
            fillStatePool(system, poolSize);
        }

        void TearDown() override
        {
            if (system != nullptr) {
                // A state returned twice appears only once in the set, so a duplicate makes the
                // set smaller than the pool vector.
                const std::set<SymbolicState*> distinct(system->statePool.begin(), system->statePool.end());
                EXPECT_EQ(system->statePool.size(), poolSize) << "a state leaked or was made beyond the pool";
                EXPECT_EQ(distinct.size(), system->statePool.size()) << "a state went back twice";
            }
        }

        /** The compound over the standard registry, prepared into the sink. */
        std::unique_ptr<SpecialLivenessTransitionFilter> compound(bool priorities, bool broadcast,
                                                                  pipeline::Sink<Successor>* sink)
        {
            // The system and the sink must both be set before prepare, which is why prepare is the
            // last step here.
            auto filter = std::make_unique<SpecialLivenessTransitionFilter>(priorities, broadcast, &registry);
            filter->setProperty(&base::keys::SYSTEM, system);
            filter->setSink(sink);
            filter->prepare();
            return filter;
        }

        /** The initial state, delayed, and when lower is set, restricted to x >= lower. */
        SymbolicState* source(int32_t lower = -1)
        {
            SymbolicState* state = system->getInitialState(nullptr);
            state->delay();
            if (lower >= 0) {
                // The pair (0, 1) bounds 0 - x, so le(-lower) gives 0 - x <= -lower. For lower 3
                // that is x >= 3.
                const constraint_t atLeast{0, 1, le(-lower)};
                EXPECT_TRUE(state->tighten(&atLeast, 1));
            }
            return state;
        }

        /** Where the condition lets the transition go from the state: a zone text. */
        static std::string whereTaken(SymbolicState* state, const base::Pointer<Expression>& condition)
        {
            // An empty condition means the transition may be taken wherever its record applies,
            // which is shown as "anywhere".
            if (!condition) {
                return "anywhere";
            }
            // The condition is evaluated on a clone. When it holds, the zone left in the clone is
            // the answer. The clone then goes back to the pool, so the source and the pool count
            // stay as they were.
            SymbolicState* copy = state->clone();
            const bool holds = condition->evaluate(copy) != 0;
            const std::string text = holds ? zoneText(copy) : "false";
            copy->recycle();
            return text;
        }

        /** The zone text of the state restricted to x < upper. */
        static std::string below(SymbolicState* state, int32_t upper)
        {
            SymbolicState* copy = state->clone();
            // Per the doc comment this is x < upper: upper * 2, built without le(), is the strict
            // raw bound. For upper 3 the copy keeps x < 3.
            const constraint_t under{1, 0, upper * 2};
            copy->tighten(&under, 1);
            const std::string text = zoneText(copy);
            copy->recycle();
            return text;
        }

        FilterConfiguration registry;
        std::unique_ptr<CompiledModel> compiled;
        System* system = nullptr;
    };

    TEST_F(SpecialLivenessTransitionFilterTest, WithoutPrioritiesOrBroadcastsTheRecordsAreThePlainTransitions)
    {
        std::string xml = "<nta><declaration>clock x; chan c; int v;</declaration>";
        xml += templateXml("S", "", "", {{"A", ""}, {"B", ""}}, "A",
                           {{"A", "A", "x >= 3", "", "v = 1"}, {"A", "B", "v == 0", "c!", "x = 0"}, {"A", "B", "", "", ""}});
        xml += templateXml("R", "", "", {{"A", ""}, {"B", ""}}, "A", {{"A", "B", "", "c?", ""}, {"A", "B", "", "c?", ""}});
        // S has two internal edges and one sender on c, and R has two receivers on c. The plain
        // filter therefore yields four transitions: the two internal ones, and the sender paired
        // with each receiver.
        load(xml + "<system>system S, R;</system></nta>");

        TransitionFilter plain;
        Collector expected;
        plain.setProperty(&base::keys::SYSTEM, system);
        plain.setSink(&expected);
        plain.prepare();
        SymbolicState* state = source();
        plain.tryPut(state);
        std::vector<std::vector<Edge*>> transitions = expected.transitions();
        // The plain filter ends its stream with an end marker, which has no counterpart among the
        // compound's records.
        transitions.pop_back(); // the end marker
        ASSERT_EQ(transitions.size(), 4u);

        // The model has no broadcast channel, so the broadcast stage must leave the records
        // exactly as the plain filter gives them.
        for (bool broadcast : {false, true}) {
            SCOPED_TRACE(broadcast ? "with the broadcast stage" : "without");
            RecordSink records;
            auto filter = compound(false, broadcast, &records);
            // Both passes reuse the one source state. With priorities off, no record may carry a
            // condition.
            EXPECT_TRUE(filter->tryPut(state));
            std::vector<std::vector<Edge*>> got;
            for (const RecordSink::Record& record : records.records) {
                EXPECT_EQ(record.state, state) << "every record is over the source itself";
                EXPECT_FALSE(record.condition);
                got.push_back(record.edges);
            }
            EXPECT_EQ(got, transitions);
            EXPECT_EQ(records.flushes, 0);
        }
        expected.release();
    }

    /** a and b are handshakes of P and Q, b above a; b's sender waits for x >= 3. */
    std::string priorities()
    {
        // The priority declaration puts b above a; &lt; is the escaped form of < inside the XML.
        std::string xml = "<nta><declaration>clock x; chan a, b; chan priority a &lt; b;</declaration>";
        xml += templateXml("T", "", "", {{"A", ""}, {"B", ""}, {"C", ""}}, "A",
                           {{"A", "B", "x >= 3", "b!", ""}, {"A", "C", "", "a!", ""}});
        xml += templateXml("U", "", "", {{"A", ""}, {"B", ""}, {"C", ""}}, "A",
                           {{"A", "B", "", "b?", ""}, {"A", "C", "", "a?", ""}});
        return xml + "<system>P = T(); Q = U(); system P, Q;</system></nta>";
    }

    TEST_F(SpecialLivenessTransitionFilterTest, APriorityRecordCarriesWhereNothingHigherIsEnabled)
    {
        load(priorities());
        // Per case: each transition that gets a record, and where it may be taken.
        struct Case
        {
            const char* name;
            int32_t lower;
            // Maps each edge text to n, meaning its record applies where x < n.
            std::map<std::string, int32_t> below; // 0: anywhere
        };
        // In the first case the unrestricted zone lets b go from x = 3 on, so a keeps a record
        // only for x < 3. In the second the zone starts at x >= 3, so b is enabled throughout and
        // a gets no record.
        const Case cases[] = {
            {"b enabled from x = 3 on: a only below", -1, {{"P.A->B Q.A->B", 0}, {"P.A->C Q.A->C", 3}}},
            {"b enabled on the whole zone: no record of a", 3, {{"P.A->B Q.A->B", 0}}},
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            RecordSink records;
            auto filter = compound(true, false, &records);
            SymbolicState* state = source(k.lower);
            EXPECT_TRUE(filter->tryPut(state));
            std::map<std::string, std::string> got;
            std::map<std::string, std::string> expected;
            for (const RecordSink::Record& record : records.records) {
                EXPECT_EQ(record.state, state);
                // Keyed by edge text, so the order of the records does not matter here.
                got[edgeNames(record.edges)] = whereTaken(state, record.condition);
            }
            for (const auto& [transition, upper] : k.below) {
                expected[transition] = upper == 0 ? "anywhere" : below(state, upper);
            }
            EXPECT_EQ(got, expected);
            // The map would merge two records with the same edges, so comparing the raw count
            // catches such duplicates.
            EXPECT_EQ(records.records.size(), expected.size());
            EXPECT_EQ(records.flushes, 0) << "the restorer swallows the flush marker";
            state->recycle();
        }
    }

    TEST_F(SpecialLivenessTransitionFilterTest, ABroadcastRecordLeavesAReceiverOutOnlyWhereItCannotReceive)
    {
        std::string xml = "<nta><declaration>clock x; broadcast chan b;</declaration>";
        xml += templateXml("S", "", "", {{"A", "x <= 5"}, {"B", ""}}, "A", {{"A", "B", "", "b!", ""}});
        xml += templateXml("R", "", "", {{"A", ""}, {"B", ""}}, "A", {{"A", "B", "x >= 3", "b?", ""}});
        // S's invariant x <= 5 bounds the zone, and R can only receive from x >= 3. Sending alone
        // is therefore possible only below 3, while sending with R is possible on the whole zone.
        load(xml + "<system>system S, R;</system></nta>");

        for (bool priorities : {false, true}) {
            SCOPED_TRACE(priorities ? "with the priority stage" : "with the copy stage");
            RecordSink records;
            auto filter = compound(priorities, true, &records);
            SymbolicState* state = source();
            EXPECT_TRUE(filter->tryPut(state));
            // Both stage variants must give the same two records in this order: S alone first,
            // then S with R.
            ASSERT_EQ(records.records.size(), 2u);
            EXPECT_EQ(edgeNames(records.records[0].edges), "S.A->B");
            EXPECT_EQ(whereTaken(state, records.records[0].condition), below(state, 3));
            EXPECT_EQ(edgeNames(records.records[1].edges), "S.A->B R.A->B");
            EXPECT_EQ(whereTaken(state, records.records[1].condition), "anywhere");
            for (const RecordSink::Record& record : records.records) {
                EXPECT_EQ(record.state, state);
            }
            state->recycle();
        }
    }

    TEST_F(SpecialLivenessTransitionFilterTest, AFailingGuardReturnsTheSourceToThePoolOnce)
    {
        // i = 2 indexes past the two elements of a, so evaluating the sender's guard throws
        // CannotEvaluateExpression.
        std::string xml = "<nta><declaration>clock x; int a[2]; int i = 2; chan c;</declaration>";
        xml += templateXml("S", "", "", {{"A", ""}, {"B", ""}}, "A", {{"A", "B", "", "", ""}, {"A", "B", "a[i] == 0", "c!", ""}});
        xml += templateXml("R", "", "", {{"A", ""}, {"B", ""}}, "A", {{"A", "B", "", "c?", ""}});
        load(xml + "<system>system S, R;</system></nta>");

        for (bool priorities : {false, true}) {
            RecordSink records;
            auto filter = compound(priorities, true, &records);
            // The source is handed over without the test keeping it. TearDown's pool checks show
            // whether the filter returned it exactly once while the exception unwound.
            EXPECT_THROW(filter->tryPut(source()), CannotEvaluateExpression);
        }
        // TearDown finds every state back in the pool, once.
    }
}
