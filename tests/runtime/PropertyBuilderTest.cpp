// The query builder: which queries it records, with which type, and which
// it refuses on the model at hand.

#include "runtime/PropertyBuilder.h"

#include "base/Object.h"
#include "parser/NotSupportedException.h"
#include "parser/ParseEntries.h"
#include "parser/SystemBuilder.h"
#include "runtime/ChannelTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZALT;

namespace
{
    // Declares every name the queries below use, including one plain and one broadcast channel.
    const char* const DECLARATIONS = "int i; bool p; bool q; clock x; chan c; broadcast chan d;\n";

    // Each test gets a fresh TimedAutomataSystem. The destructor empties the channel table, which
    // tests here fill through addChannel.
    class PropertyBuilderTest : public ::testing::Test
    {
    protected:
        ~PropertyBuilderTest() override { clearChannels(); }

        /** Reads the declarations into the model; none may fail. */
        void declare(const std::string& text)
        {
            SystemBuilder builder(&system);
            ASSERT_EQ(0, parseXTA(text.c_str(), &builder, true, S_DECLARATION, "")) << text;
            // The parser can return 0 and still record errors in the system, so both are checked.
            // A failed ASSERT here returns only from this helper.
            ASSERT_TRUE(system.getErrors().empty()) << system.getErrors()[0].message;
        }

        /** Parses the query text with a new builder; the entries' types and
            the model's errors in order. */
        std::pair<std::vector<int32_t>, std::vector<std::string>> parse(const std::string& text)
        {
            // Errors pile up in the system, so they are cleared first to return only this query's
            // messages.
            system.clearErrors();
            // A new builder per call, so entries from an earlier parse never appear.
            base::Pointer<PropertyBuilder> builder(new PropertyBuilder(&system));
            builder->parse(text.c_str());
            std::vector<int32_t> types;
            for (const PropertyBuilder::entry_t& entry : builder->getProperties()) {
                types.push_back(entry.type);
            }
            std::vector<std::string> errors;
            for (const ZALT::error_t& error : system.getErrors()) {
                errors.push_back(error.message);
            }
            return {types, errors};
        }

        using Types = std::vector<int32_t>;
        using Errors = std::vector<std::string>;

        TimedAutomataSystem system;
    };

    TEST_F(PropertyBuilderTest, QueriesGetTheirTypesAndDeadlockOnlyUnderReachabilityOrSafety)
    {
        declare(DECLARATIONS);
        // An empty type list means the query left no entry, and -1 marks an entry kept with a type
        // no checker takes.
        const std::vector<std::tuple<std::string, Types, Errors>> cases = {
            {"E<> deadlock", {PT_EF}, {}},
            {"A[] not deadlock", {PT_AG}, {}},
            {"A<> deadlock", {}, {"$Cannot_handle_this_deadlock_predicate"}},
            {"E[] p", {PT_EG}, {}},
            {"p --> q", {PT_LEADSTO}, {}},
            {"A[]* p", {PT_AG_ROBUST}, {}},
            {"sup: i", {PT_SUP}, {}},
            {"inf{p}: x", {PT_INF}, {}},
            {"Pr[<= 10](<> p)", {PT_PROB_ESTIMATE_DIAMOND}, {}},
            {"Pr[<= 10]([] p) >= 0.5", {PT_PROB_TEST_BOX}, {}},
            {"simulate 2 [<= 10] { i } : p", {PT_SIMULATE_FILTER}, {}},
            {"MITL (p U[0;4] q)", {PT_MITL}, {}},
            // No checker handles these kinds: the entry stays, refused.
            {"Pmax p", {-1}, {"$Invalid_property_type"}},
            {"A[p U q]", {-1}, {"$Invalid_property_type"}},
            // A query that fails its typing leaves no entry.
            {"E<> x", {}, {"$Type_error"}},
            {"x > 3", {}, {"$syntax_error: $unexpected $end"}},
        };
        for (const auto& c : cases) {
            const auto found = parse(std::get<0>(c));
            EXPECT_EQ(std::get<1>(c), found.first) << std::get<0>(c);
            // For this case only the start of the message is compared; the full text listed in the
            // table is not checked.
            if (std::get<0>(c) == "x > 3") {
                // A bare predicate is no query form.
                ASSERT_EQ(1u, found.second.size());
                EXPECT_EQ(0u, found.second[0].find("$syntax_error")) << found.second[0];
            } else {
                EXPECT_EQ(std::get<2>(c), found.second) << std::get<0>(c);
            }
        }
    }

    TEST_F(PropertyBuilderTest, EntriesAreNumberedWithTheirLines)
    {
        declare(DECLARATIONS);
        base::Pointer<PropertyBuilder> builder(new PropertyBuilder(&system));
        // Two queries on two lines; parse returns 0 once both are read.
        EXPECT_EQ(0, builder->parse("E<> p\nA[] q"));
        const std::list<PropertyBuilder::entry_t>& entries = builder->getProperties();
        ASSERT_EQ(2u, entries.size());
        // no counts from 0 in query order, and line gives the query's text line, counting from 1.
        EXPECT_EQ(0, entries.front().no);
        EXPECT_EQ(1, entries.front().line);
        EXPECT_EQ(1, entries.back().no);
        EXPECT_EQ(2, entries.back().line);
        EXPECT_EQ(PT_AG, entries.back().type);
        // The checked formula carries its type.
        EXPECT_EQ(Constants::FORMULA, entries.back().formula.getType().getKind());
        // A new text starts a new list.
        EXPECT_EQ(0, builder->parse("E<> q"));
        ASSERT_EQ(1u, builder->getProperties().size());
        EXPECT_EQ(0, builder->getProperties().front().no);
    }

    TEST_F(PropertyBuilderTest, StatisticalQueriesNeedBroadcastChannelsOnly)
    {
        declare(DECLARATIONS);
        // With only a broadcast channel in the table the statistical query passes. After plain c
        // is added, the entry is kept but the error is recorded.
        addChannel(false, true, "d");
        EXPECT_EQ((Types{PT_PROB_ESTIMATE_DIAMOND}), parse("Pr[<= 10](<> p)").first);
        addChannel(false, false, "c");
        const auto refused = parse("Pr[<= 10](<> p)");
        EXPECT_EQ((Types{PT_PROB_ESTIMATE_DIAMOND}), refused.first);
        EXPECT_EQ((Errors{"All channels must be broadcast"}), refused.second);
        // Symbolic and MITL queries do not care.
        EXPECT_EQ((std::make_pair(Types{PT_MITL}, Errors{})), parse("MITL (p U[0;4] q)"));
        EXPECT_EQ((std::make_pair(Types{PT_EF}, Errors{})), parse("E<> p"));
    }

    TEST_F(PropertyBuilderTest, PrioritiesAndGuardedBroadcastReceiversLimitTheQueries)
    {
        declare(DECLARATIONS);
        // The priority declaration is what makes hasPriorities true here.
        declare("chan priority c < d;");
        ASSERT_TRUE(system.hasPriorities());
        // Deadlock and robust queries are refused without an entry, the statistical query keeps
        // its entry but gets an error, and plain reachability is untouched.
        const std::vector<std::tuple<std::string, Types, Errors>> cases = {
            {"E<> deadlock", {},
             {"$Cannot_handle_deadlock_predicate_for_models_with_priorities_or_guarded_broadcast_receivers"}},
            {"E<>* p", {}, {"$Cannot_handle_this_formula_for_models_with_priorities_or_guarded_broadcast_receivers"}},
            {"Pr[<= 10](<> p)", {PT_PROB_ESTIMATE_DIAMOND}, {"Priorities are not supported"}},
            {"E<> p", {PT_EF}, {}},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(std::make_pair(std::get<1>(c), std::get<2>(c)), parse(std::get<0>(c))) << std::get<0>(c);
        }
        // With priorities present, syncUsage 2 adds the CSP message to an otherwise accepted
        // query.
        system.syncUsage = 2;
        EXPECT_EQ((std::make_pair(Types{PT_EF}, Errors{"CSP synchronization is not implemented with priorities."})),
                  parse("E<> p"));
    }

    TEST_F(PropertyBuilderTest, GuardedBroadcastReceiversRefuseRobustQueries)
    {
        declare(DECLARATIONS);
        // Set directly rather than declared, so only this flag differs from a plain model.
        system.guardedBroadcastReceivers = true;
        EXPECT_EQ((std::make_pair(Types{},
                                  Errors{"$Cannot_handle_this_formula_for_models_with_priorities_or_guarded_"
                                         "broadcast_receivers"})),
                  parse("A[]* p"));
        // CSP synchronisation is refused only together with priorities.
        system.syncUsage = 2;
        EXPECT_EQ((std::make_pair(Types{PT_EF}, Errors{})), parse("E<> p"));
    }

    TEST_F(PropertyBuilderTest, UnknownScenariosAreRecordedNotThrown)
    {
        declare(DECLARATIONS);
        // Neither an unknown name nor a variable that is not a scenario template throws. Each
        // leaves an error and no entry.
        EXPECT_EQ((std::make_pair(Types{}, Errors{"$No_such_scenario: Nope"})), parse("sat: Nope"));
        EXPECT_EQ((std::make_pair(Types{}, Errors{"$Not_a_LSC_template: i"})), parse("sat: i"));
    }

    TEST_F(PropertyBuilderTest, DeclarationsAreNotPartOfQueries)
    {
        PropertyBuilder builder(&system);
        // Queries cannot declare variables or functions: both calls throw NotSupportedException,
        // while process references are allowed.
        EXPECT_THROW(builder.addVariable(type_t::create(Constants::INT), "v", expression_t()), NotSupportedException);
        EXPECT_THROW(builder.addFunction(type_t::create(Constants::INT), "f"), NotSupportedException);
        EXPECT_TRUE(builder.allowProcessReferences());
    }

    TEST(ContainsDeadlockTest, FindsTheDeadlockPredicateAtAnyDepth)
    {
        // deadlock sits three levels down, under AG, AND and NOT.
        const expression_t deadlock = expression_t::createDeadlock();
        const expression_t one = expression_t::createConstant(1);
        const expression_t deep = expression_t::createUnary(
            Constants::AG, expression_t::createBinary(Constants::AND, one, expression_t::createUnary(
                Constants::NOT, deadlock, position_t(), type_t()), position_t(), type_t()),
            position_t(), type_t());
        EXPECT_TRUE(containsDeadlock(deep));
        EXPECT_TRUE(containsDeadlock(deadlock));
        EXPECT_FALSE(containsDeadlock(expression_t::createUnary(Constants::EF, one, position_t(), type_t())));
        // An empty expression_t counts as holding no deadlock.
        EXPECT_FALSE(containsDeadlock(expression_t()));
    }
}
