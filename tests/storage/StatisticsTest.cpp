/*
 * Tests DefaultStatisticsCollector with a provider that registers the two records of a
 * passed/waiting list. findByName returns the first record whose name matches exactly. Destroying
 * a provider removes only its own records, and registering again replaces them. Each provider
 * holds a reference that keeps the collector alive.
 */
#include "storage/Statistics.h"

#include "base/Exceptions.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    /** A provider with the two figures of a passed/waiting list: 1 is 10, 2 is 20 + its number. */
    class Provider : public AbstractStatisticsProvider
    {
    public:
        explicit Provider(int32_t number) : number(number) {}

        void registerWith(StatisticsCollector* c)
        {
            // The collector must be set before records are added, since they are added through it.
            setCollector(c);
            collector->addStatistic({1, this, "Passed/Waiting set", "Size", "states"});
            collector->addStatistic({2, this, "Passed/Waiting set", "Load", "states"});
        }

        int32_t getStatistic(uint32_t id) override
        {
            switch (id) {
            case 1:
                return 10;
            case 2:
                return 20 + number;
            default:
                // Ids other than 1 and 2 throw Bug.
                throw Bug("Unknown statistics ID");
            }
        }

    private:
        int32_t number;
    };

    int32_t valueOf(const StatisticsCollector::Statistic* record)
    {
        // A missing record reads as 0.
        return record == nullptr ? 0 : record->provider->getStatistic(record->id);
    }
}

TEST(StatisticsTest, TheFirstRecordOfANameIsFoundWhole)
{
    base::Pointer<DefaultStatisticsCollector> collector(new DefaultStatisticsCollector);
    Provider first(1);
    Provider second(2);
    first.registerWith(collector.get());
    second.registerWith(collector.get());

    const StatisticsCollector::Statistic* load = collector->findByName("Load");
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->provider, &first);
    EXPECT_EQ(load->id, 2u);
    // 21 is 20 plus the first provider's number 1: the first registration wins.
    EXPECT_EQ(valueOf(load), 21);
    // Names must match in full and in case.
    for (const char* name : {"Loa", "Loads", "load", ""}) {
        EXPECT_EQ(collector->findByName(name), nullptr) << name;
    }
}

TEST(StatisticsTest, AProviderTakesExactlyItsRecordsAlongWhenItGoes)
{
    base::Pointer<DefaultStatisticsCollector> collector(new DefaultStatisticsCollector);
    auto first = std::make_unique<Provider>(1);
    Provider second(2);
    first->registerWith(collector.get());
    second.registerWith(collector.get());
    first.reset();

    // With the first provider gone, Load now comes from the second provider: 20 + 2 = 22.
    EXPECT_EQ(valueOf(collector->findByName("Load")), 22);
    int records = 0;
    for (const StatisticsCollector::Statistic& r : *collector) {
        EXPECT_EQ(r.provider, &second);
        ++records;
    }
    EXPECT_EQ(records, 2);

    // Registering again with the same collector replaces the provider's records.
    second.registerWith(collector.get());
    records = 0;
    for (auto it = collector->begin(); it != collector->end(); ++it) {
        ++records;
    }
    EXPECT_EQ(records, 2);

    // A provider keeps its collector alive: the last reference may be its own.
    Provider third(3);
    third.registerWith(collector.get());
    collector.reset();
}
