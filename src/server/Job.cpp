#include "server/Job.h"

#include "base/Exceptions.h"
#include "server/ProtocolError.h"
#include "storage/Statistics.h"

#include <limits>

namespace
{
    /** Adds one without overflow: a count past the largest int stays there. */
    int32_t incremented(int32_t value)
    {
        return value < std::numeric_limits<int32_t>::max() ? value + 1 : value;
    }
}

Job::Job(const PropertyBuilder::entry_t& entry, std::ostream& out) : AbstractJob(entry), out(out)
{
    base::initStatistics();
}

void Job::progress()
{
    const int32_t bound = getTickBound();
    if (bound != 0 && totalTicks >= bound) {
        throw SystemException("Check stopped after %d states or steps, the bound set for this process", bound);
    }
    if (reporting && tickCount > interval) {
        refreshFigures();
        const uint64_t now = static_cast<uint64_t>(processFigures.wallClock);
        const float elapsed = static_cast<float>((now - lastReport) / 1000);
        if (elapsed > 0) {
            sendProgress();
            lastReport = now;
            interval = static_cast<int32_t>(static_cast<float>(tickCount) / elapsed);
        } else {
            // Kept below the largest int so that the tick count can pass it.
            constexpr int32_t limit = std::numeric_limits<int32_t>::max() / 2;
            interval = interval < limit ? interval * 2 : std::numeric_limits<int32_t>::max() - 1;
        }
        tickCount = 0;
    }
    tickCount = incremented(tickCount);
    totalTicks = incremented(totalTicks);
}

void Job::error(const char* message)
{
    // The text is the message itself, never a format.
    throw ProtocolError("%s", message);
}

void Job::refreshFigures()
{
    base::getHostStatistics(hostFigures);
    base::getProcessStatistics(processFigures);
}

float Job::secondsSinceReport()
{
    refreshFigures();
    return static_cast<float>(static_cast<uint64_t>(processFigures.wallClock) - lastReport) / 1000.0f;
}

int32_t Job::currentLoad()
{
    auto* collector = dynamic_cast<DefaultStatisticsCollector*>(getCollector().get());
    if (collector == nullptr) {
        return 0;
    }
    // Looked up by name at every report rather than remembered: a record
    // goes away with its provider, and a remembered one would then dangle.
    const StatisticsCollector::Statistic* record = collector->findByName("Load");
    if (!loadSeen) {
        // The first report that finds the record still reports 0.
        loadSeen = record != nullptr;
        return 0;
    }
    if (record == nullptr || record->provider == nullptr) {
        return 0;
    }
    return record->provider->getStatistic(record->id);
}

void Job::sendProgress()
{
    const int32_t load = currentLoad();
    out << "progress\n"
        << load << ' ' << processFigures.virtualMemory << ' ' << processFigures.residentMemory << ' '
        << hostFigures.reserved << ' ' << hostFigures.freeMemory << ' ' << processFigures.reserved << ' '
        << hostFigures.swapFree << ' ' << processFigures.userTime << ' ' << processFigures.systemTime << ' '
        << processFigures.wallClock << " .\n";
    out.flush();
}
