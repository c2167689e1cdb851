/*
 * Ties each provider's records to the provider's life. The provider removes them from the
 * collector it holds before it is destroyed or switches collector. The default collector drops
 * records by provider pointer and finds them by name.
 */
#include "storage/Statistics.h"

AbstractStatisticsProvider::~AbstractStatisticsProvider()
{
    if (collector) {
        collector->removeProvider(this);
    }
}

void AbstractStatisticsProvider::setCollector(StatisticsCollector* next)
{
    if (collector) {
        collector->removeProvider(this);
    }
    collector = next;
}

void DefaultStatisticsCollector::removeProvider(StatisticsProvider* provider)
{
    records.remove_if([provider](const Statistic& r) { return r.provider == provider; });
}

const StatisticsCollector::Statistic* DefaultStatisticsCollector::findByName(const std::string& name) const
{
    for (const Statistic& r : records) {
        if (r.name == name) {
            return &r;
        }
    }
    return nullptr;
}
