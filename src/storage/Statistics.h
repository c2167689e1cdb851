#ifndef KORVAL_STORAGE_STATISTICS_H
#define KORVAL_STORAGE_STATISTICS_H

#include "base/Object.h"

#include <cstdint>
#include <list>
#include <string>

class StatisticsCollector;

/**
 * A component that can tell live figures of a running check (the number of
 * waiting states, say). It registers one record per figure with the
 * collector of the job; readers find a record by name and ask the provider
 * for the current value by the record's id.
 */
class StatisticsProvider
{
public:
    virtual ~StatisticsProvider() = default;
    /** The current value of the figure with that id; Bug "Unknown statistics ID" for others. */
    virtual int32_t getStatistic(uint32_t id) = 0;
};

/** Where the records of the figures are registered. */
class StatisticsCollector : public base::Object
{
public:
    struct Statistic
    {
        uint32_t id;
        StatisticsProvider* provider;   // not counted
        std::string category;
        std::string name;
        std::string unit;
    };

    virtual void addStatistic(const Statistic& record) = 0;
    /** Removes every record of the provider. */
    virtual void removeProvider(StatisticsProvider* provider) = 0;
};

/**
 * A provider that holds its collector and takes its records out of it when
 * it changes collector or is destroyed, so that no record outlives it.
 */
class AbstractStatisticsProvider : public StatisticsProvider
{
public:
    AbstractStatisticsProvider() = default;
    AbstractStatisticsProvider(const AbstractStatisticsProvider&) = delete;
    AbstractStatisticsProvider& operator=(const AbstractStatisticsProvider&) = delete;
    ~AbstractStatisticsProvider() override;

    /** Removes this provider's records from the collector held, then holds the new one (or none). */
    void setCollector(StatisticsCollector* collector);

protected:
    base::Pointer<StatisticsCollector> collector;
};

/** The records in registration order. */
class DefaultStatisticsCollector : public StatisticsCollector
{
public:
    void addStatistic(const Statistic& record) override { records.push_back(record); }
    void removeProvider(StatisticsProvider* provider) override;

    /** The first record registered under exactly that name, or null. */
    const Statistic* findByName(const std::string& name) const;

    std::list<Statistic>::const_iterator begin() const { return records.begin(); }
    std::list<Statistic>::const_iterator end() const { return records.end(); }

private:
    std::list<Statistic> records;
};

#endif
