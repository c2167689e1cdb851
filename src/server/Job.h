#ifndef KORVAL_SERVER_JOB_H
#define KORVAL_SERVER_JOB_H

#include "base/ResourceStatistics.h"
#include "checker/AbstractJob.h"

#include <cstdint>
#include <ostream>

/**
 * One property check as the server runs it: the checker ticks it once per
 * explored state, and it writes a progress record to the client about once
 * a second. Measuring reads operating-system figures, so it measures only
 * every so many ticks and adapts that number to about one second of ticks.
 */
class Job : public AbstractJob
{
public:
    /** Progress records go to out. */
    Job(const PropertyBuilder::entry_t& entry, std::ostream& out);

    /**
     * One tick; measures and maybe reports when enough ticks have passed.
     * Past the process's tick bound it throws SystemException, which the
     * server answers as an error.
     */
    void progress() override;
    /** Whether ticks are measured and reported (the default); the client's "progress" option. */
    void setReporting(bool reporting) noexcept { this->reporting = reporting; }
    /** Refuses the check: throws ProtocolError with the message as plain text. */
    void error(const char* message) override;

    /** Writes one progress record from the figures last refreshed, and flushes. */
    void sendProgress();
    /** Refreshes the host and process figures. */
    void refreshFigures();
    /** Refreshes the figures; the seconds since the last report. */
    float secondsSinceReport();

    int32_t getTotalTicks() const noexcept { return totalTicks; }
    const base::ProcessStatistics& getProcessFigures() const noexcept { return processFigures; }

private:
    /** The current value of the "Load" figure of the job's statistics, 0 until it was first seen. */
    int32_t currentLoad();

    std::ostream& out;
    /** The "Load" record was found at an earlier report. */
    bool loadSeen = false;
    bool reporting = true;
    int32_t tickCount = 0;
    int32_t interval = 0;
    int32_t totalTicks = 0;
    base::HostStatistics hostFigures;
    base::ProcessStatistics processFigures;
    uint64_t lastReport = 0;
};

#endif
