#include "server/Job.h"

#include "server/ProtocolError.h"
#include "storage/Statistics.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
    PropertyBuilder::entry_t entry() { return PropertyBuilder::entry_t{1, 0, PT_EF, ZALT::expression_t()}; }

    /** The ten figures of every progress record in the text; fails on a malformed record. */
    std::vector<std::vector<long long>> progressRecords(const std::string& text)
    {
        std::vector<std::vector<long long>> records;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            if (line != "progress") {
                continue;
            }
            std::string figures;
            std::getline(lines, figures);
            EXPECT_GE(figures.size(), 2u);
            EXPECT_EQ(figures.substr(figures.size() - 2), " .") << figures;
            std::istringstream numbers(figures.substr(0, figures.size() - 2));
            std::vector<long long> record;
            long long value;
            while (numbers >> value) {
                record.push_back(value);
            }
            EXPECT_TRUE(numbers.eof()) << figures;
            EXPECT_EQ(record.size(), 10u) << figures;
            records.push_back(record);
        }
        return records;
    }

    class FixedLoad : public StatisticsProvider
    {
    public:
        int32_t getStatistic(uint32_t id) override { return id == 2 ? 7 : -1; }
    };
}

TEST(ServerJobTest, ErrorIsPlainText)
{
    std::ostringstream out;
    Job job(entry(), out);
    try {
        job.error("100%d %s done.");
        FAIL() << "no exception";
    } catch (const ProtocolError& e) {
        EXPECT_STREQ(e.what(), "100%d %s done.");
    }
    const std::string longText(400, 'a');
    try {
        job.error(longText.c_str());
        FAIL() << "no exception";
    } catch (const ProtocolError& e) {
        EXPECT_EQ(std::string(e.what()), longText.substr(0, 255));
    }
}

TEST(ServerJobTest, ProgressRecordFiguresAndLoad)
{
    std::ostringstream out;
    base::Pointer<Job> job(new Job(entry(), out));
    job->refreshFigures();
    job->sendProgress();   // no "Load" record yet

    FixedLoad provider;
    job->getCollector()->addStatistic({1, &provider, "Passed/Waiting set", "Size", "states"});
    job->getCollector()->addStatistic({2, &provider, "Passed/Waiting set", "Load", "states"});
    job->sendProgress();   // found now, but the first report that finds it still says 0
    job->sendProgress();
    job->getCollector()->removeProvider(&provider);
    job->sendProgress();   // the record is gone with its provider

    const auto records = progressRecords(out.str());
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0][0], 0);
    EXPECT_EQ(records[1][0], 0);
    EXPECT_EQ(records[2][0], 7);
    EXPECT_EQ(records[3][0], 0);
    const std::vector<long long>& figures = records[0];
    EXPECT_GT(figures[1], 0);          // virtual memory
    EXPECT_GT(figures[2], 0);          // resident memory
    EXPECT_EQ(figures[3], 0);          // the host figure that is always 0
    EXPECT_GT(figures[4], 0);          // free memory
    EXPECT_EQ(figures[5], 0);          // the process figure that is always 0
    EXPECT_GT(figures[9], 1700000000000LL);   // wall clock in ms since the epoch
    EXPECT_EQ(figures[9], job->getProcessFigures().wallClock);
}

TEST(ServerJobTest, FirstReportComesAtTheSecondTick)
{
    std::ostringstream out;
    Job job(entry(), out);
    job.progress();
    EXPECT_EQ(out.str(), "");   // a check that ends at once reports nothing itself
    job.progress();
    EXPECT_EQ(progressRecords(out.str()).size(), 1u);
    // The next report waits for a whole second after that one.
    for (int i = 0; i < 10; ++i) {
        job.progress();
    }
    EXPECT_EQ(progressRecords(out.str()).size(), 1u);
    EXPECT_EQ(job.getTotalTicks(), 12);
}
