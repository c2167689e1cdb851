/*
 * Tests the registry that maps stage names to factory functions. A fresh configuration holds a
 * fixed set of standard names, and `create` looks a name up by its text. It calls the factory with
 * the configuration `create` was called on and returns a new stage, or null. `alias` copies the
 * factory a name has at that moment, and `remove` drops a name. Copies and assignment give
 * independent registries, and `createObject` also checks the stage's kind. `setStandardFactory`
 * changes what configurations built afterwards receive. The test factories make `Marked` stages,
 * and `markOf` reads their mark back.
 */
#include "base/Exceptions.h"
#include "filters/CanonizeZoneFilter.h"
#include "filters/DelayFilter.h"
#include "filters/ExtrapolationFilter.h"
#include "filters/LULocalExtrapolationFilter.h"
#include "filters/FilterConfiguration.h"
#include "filters/LazyCopyFilter.h"
#include "filters/LocalExtrapolationFilter.h"
#include "filters/QueryFilter.h"
#include "filters/SuccessorFilter.h"
#include "filters/TraceStoreFilter.h"
#include "filters/TransitionFilter.h"
#include "runtime/System.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

namespace
{
    /** A stage that remembers which factory made it. */
    class Marked : public pipeline::AbstractFilter<Successor, Successor>
    {
    public:
        // The mark tells which test factory built the stage: `makeOne` gives 1 and `makeTwo` gives
        // 2.
        explicit Marked(int mark) : mark(mark) {}
        bool tryPut(Successor*) override { return true; }
        int mark;
    };

    // Only `makeOne` sets these, so a test can check how many times it ran and which configuration
    // it was handed; `calls` must be reset before the check.
    int calls = 0;
    const FilterConfiguration* calledWith = nullptr;

    pipeline::Connectable* makeOne(const FilterConfiguration* configuration)
    {
        ++calls;
        calledWith = configuration;
        return new Marked(1);
    }

    pipeline::Connectable* makeTwo(const FilterConfiguration*)
    {
        return new Marked(2);
    }

    // Gives 0 when the name yields no stage and -1 when the stage is not a `Marked` (a standard
    // factory). Otherwise it gives the mark; the `unique_ptr` deletes the stage in every case.
    int markOf(const FilterConfiguration& configuration, const char* name)
    {
        std::unique_ptr<pipeline::Connectable> stage(configuration.create(name));
        if (!stage) {
            return 0;
        }
        auto* marked = dynamic_cast<Marked*>(stage.get());
        return marked == nullptr ? -1 : marked->mark;
    }

    // Together with the size check, these are exactly the names a default-built configuration
    // holds.
    const char* const standardNames[] = {
        "extrapolation-filter", "gaml-extrapolation-filter", "difference-extrapolation-filter",
        "local-extrapolation-filter", "lu-local-extrapolation-filter", "delay-filter", "successor-filter",
        "successor-filter-liveness", "transition-filter", "transition-filter-liveness", "tracestore-filter",
        "copy-filter", "priority-filter", "query-filter", "expansion-filter", "canonize-filter",
        "reachability-filter", "distance-filter",
    };

    TEST(FilterConfigurationTest, FreshRegistryHoldsTheStandardNames)
    {
        FilterConfiguration configuration;
        EXPECT_EQ(configuration.size(), std::size(standardNames));
        for (const char* name : standardNames) {
            EXPECT_TRUE(configuration.contains(name)) << name;
        }
        // Names outside the standard set are neither contained nor creatable.
        for (const char* name : {"progress-filter", "sorting-filter", "symmetry-filter", "passed-waiting-list",
                                 "passed-list"}) {
            EXPECT_FALSE(configuration.contains(name)) << name;
            EXPECT_EQ(configuration.create(name), nullptr) << name;
        }
    }

    TEST(FilterConfigurationTest, StandardFactoriesMakeTheirStages)
    {
        struct Case
        {
            const char* name;
            const std::type_info& type;
        };
        // Several names share one class: all three extrapolation names make an
        // `ExtrapolationFilter`, and each "-liveness" name makes the same class as its plain name.
        // Only the dynamic type is checked here.
        const Case cases[] = {
            {"delay-filter", typeid(DelayFilter)},
            {"successor-filter", typeid(SuccessorFilter)},
            {"successor-filter-liveness", typeid(SuccessorFilter)},
            {"transition-filter", typeid(TransitionFilter)},
            {"transition-filter-liveness", typeid(TransitionFilter)},
            {"tracestore-filter", typeid(TraceStoreFilter)},
            {"copy-filter", typeid(LazyCopyFilter)},
            {"query-filter", typeid(QueryFilter)},
            {"canonize-filter", typeid(CanonizeZoneFilter)},
            {"extrapolation-filter", typeid(ExtrapolationFilter)},
            {"gaml-extrapolation-filter", typeid(ExtrapolationFilter)},
            {"difference-extrapolation-filter", typeid(ExtrapolationFilter)},
            {"local-extrapolation-filter", typeid(LocalExtrapolationFilter)},
            {"lu-local-extrapolation-filter", typeid(LULocalExtrapolationFilter)},
        };
        FilterConfiguration configuration;
        for (const Case& c : cases) {
            std::unique_ptr<pipeline::Connectable> first(configuration.create(c.name));
            std::unique_ptr<pipeline::Connectable> second(configuration.create(c.name));
            ASSERT_NE(first, nullptr) << c.name;
            EXPECT_EQ(typeid(*first), c.type) << c.name;
            // Every `create` call builds a new object, so the two stages differ and each is owned
            // and deleted by its `unique_ptr`.
            EXPECT_NE(first.get(), second.get()) << c.name;
        }
    }

    TEST(FilterConfigurationTest, MissingRemovedAndDanglingAliasesGiveNull)
    {
        FilterConfiguration configuration;
        EXPECT_EQ(configuration.create("no-such-filter"), nullptr);

        configuration.remove("delay-filter");
        EXPECT_FALSE(configuration.contains("delay-filter"));
        EXPECT_EQ(configuration.create("delay-filter"), nullptr);

        // Aliasing to a name with no factory gives the first name a null factory. It also enters
        // the second name with a null factory, so it becomes contained while `getFactory` and
        // `create` give null.
        configuration.alias("query-filter", "never-registered");
        EXPECT_TRUE(configuration.contains("never-registered"));
        EXPECT_EQ(configuration.getFactory("never-registered"), nullptr);
        EXPECT_EQ(configuration.create("query-filter"), nullptr);

        // The same holds when the first name was not registered before: it becomes contained, but
        // `create` still gives null.
        configuration.alias("fresh-name", "also-missing");
        EXPECT_TRUE(configuration.contains("fresh-name"));
        EXPECT_EQ(configuration.create("fresh-name"), nullptr);
    }

    TEST(FilterConfigurationTest, AliasCopiesTheFactoryOfTheMoment)
    {
        FilterConfiguration configuration;
        configuration.set("y", &makeOne);
        // The alias takes `makeOne`, the factory "y" has now. Re-setting "y" afterwards leaves "x"
        // unchanged, so "x" gives mark 1 and "y" gives mark 2.
        configuration.alias("x", "y");
        configuration.set("y", &makeTwo);
        calls = 0;
        EXPECT_EQ(markOf(configuration, "x"), 1);
        EXPECT_EQ(calls, 1);
        // The factory is handed the very configuration whose `create` ran.
        EXPECT_EQ(calledWith, &configuration);
        EXPECT_EQ(markOf(configuration, "y"), 2);
        EXPECT_EQ(configuration.getFactory("x"), &makeOne);
    }

    TEST(FilterConfigurationTest, NamesAreComparedByContent)
    {
        FilterConfiguration configuration;
        static const char registered[] = "my-filter";
        configuration.set(registered, &makeTwo);
        const std::string other = "my-filter";
        // The two pointers must differ, or the lookup could succeed by comparing addresses rather
        // than text.
        ASSERT_NE(other.c_str(), registered);
        EXPECT_EQ(markOf(configuration, other.c_str()), 2);
        // Built at run time, so standard names are also found by their content.
        const std::string delay = std::string("delay") + "-filter";
        std::unique_ptr<pipeline::Connectable> stage(configuration.create(delay.c_str()));
        EXPECT_NE(dynamic_cast<DelayFilter*>(stage.get()), nullptr);
    }

    TEST(FilterConfigurationTest, CopiesAreIndependent)
    {
        FilterConfiguration original;
        // Changes to the copy leave the original alone: the original's delay factory still gives a
        // non-`Marked` stage (-1) and it keeps "query-filter".
        FilterConfiguration copy(original);
        copy.set("delay-filter", &makeTwo);
        copy.remove("query-filter");
        EXPECT_EQ(markOf(copy, "delay-filter"), 2);
        EXPECT_EQ(markOf(original, "delay-filter"), -1);
        EXPECT_TRUE(original.contains("query-filter"));

        // Resetting by assignment drops every change.
        copy = FilterConfiguration();
        EXPECT_EQ(markOf(copy, "delay-filter"), -1);
        EXPECT_TRUE(copy.contains("query-filter"));
    }

    TEST(FilterConfigurationTest, CreateObjectChecksTheKind)
    {
        FilterConfiguration configuration;
        // `createObject` stores the made stage, as the requested filter type, in `filter` and also
        // returns it.
        pipeline::Filter<Successor, Successor>* filter = nullptr;
        EXPECT_NE(configuration.createObject(filter, "delay-filter"), nullptr);
        EXPECT_NE(dynamic_cast<DelayFilter*>(filter), nullptr);
        delete filter;

        // The transition stage takes states, not successors: no such member.
        filter = reinterpret_cast<pipeline::Filter<Successor, Successor>*>(&calls);
        EXPECT_EQ(configuration.createObject(filter, "transition-filter"), nullptr);
        EXPECT_EQ(filter, nullptr);
        // An unknown name likewise gives null.
        EXPECT_EQ(configuration.createObject(filter, "no-such-filter"), nullptr);
    }

    TEST(FilterConfigurationTest, StandardFactoriesCanBeEnteredByLaterLayers)
    {
        FilterConfiguration before;
        // `setStandardFactory` replaces the default for one standard name and returns the factory
        // it had. Configurations built before keep their factory, and ones built after get the new
        // one. The second call restores the old default and returns `makeTwo`.
        auto previous = FilterConfiguration::setStandardFactory("distance-filter", &makeTwo);
        FilterConfiguration after;
        EXPECT_EQ(FilterConfiguration::setStandardFactory("distance-filter", previous), &makeTwo);
        EXPECT_NE(markOf(before, "distance-filter"), 2);
        EXPECT_EQ(markOf(after, "distance-filter"), 2);
        EXPECT_EQ(FilterConfiguration().getFactory("distance-filter"), previous);

        // Names outside the standard set throw `Bug`, and so does "gaml-extrapolation-filter",
        // which cannot be set on its own.
        EXPECT_THROW(FilterConfiguration::setStandardFactory("my-filter", &makeTwo), Bug);
        EXPECT_THROW(FilterConfiguration::setStandardFactory("gaml-extrapolation-filter", &makeTwo), Bug);
    }

    TEST(FilterConfigurationTest, GamlFollowsTheStandardExtrapolation)
    {
        // A configuration built while "extrapolation-filter" defaults to `makeOne` also gives
        // "gaml-extrapolation-filter" `makeOne`. It keeps that after the default is restored, so
        // the mark is 1.
        auto previous = FilterConfiguration::setStandardFactory("extrapolation-filter", &makeOne);
        FilterConfiguration configuration;
        FilterConfiguration::setStandardFactory("extrapolation-filter", previous);
        EXPECT_EQ(markOf(configuration, "gaml-extrapolation-filter"), 1);
    }
}
