#ifndef KORVAL_CHECKER_ABSTRACTJOB_H
#define KORVAL_CHECKER_ABSTRACTJOB_H

#include "base/Object.h"
#include "filters/Trace.h"
#include "model/Expression.h"
#include "pipeline/Filter.h"
#include "runtime/Expression.h"
#include "runtime/ExpressionVisitor.h"
#include "runtime/PropertyBuilder.h"
#include "runtime/PropertyType.h"
#include "simulation/Histogram.h"
#include "simulation/SimulationData.h"
#include "storage/Statistics.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/** The state of a job: 0 not yet run, 1 running, then the verdicts T, F, M, N and E. */
enum JobStatus
{
    JOB_NOT_RUN = 0,
    JOB_RUNNING = 1,
    JOB_TRUE = 2,
    JOB_FALSE = 3,
    JOB_MAYBE_TRUE = 4,
    JOB_MAYBE_FALSE = 5,
    JOB_ERROR = 6
};

/**
 * The series of a parametric probability comparison: the values at
 * x = first + i * step, i from 0.
 */
struct ComparisonSeries
{
    std::string title = "values";
    std::vector<double> values;
    double first = 0.0;
    double step = 0.0;
    uint32_t count() const noexcept { return static_cast<uint32_t>(values.size()); }
};

/**
 * One property check: the query it comes from, the compiled pieces of its
 * formula (addressed by position by the checkers), and what the check
 * leaves behind (status and traces). The server's job supplies progress
 * and error reporting.
 */
class AbstractJob : public base::Object
{
public:
    explicit AbstractJob(const PropertyBuilder::entry_t& entry)
        : line(entry.line), number(entry.no), type(entry.type), formula(entry.formula),
          statistics(new DefaultStatisticsCollector())
    {}

    virtual void setStatus(int32_t value) { status = value; }
    /** Called for every explored state. */
    virtual void progress() = 0;
    /** Reports a refusal of the check. */
    virtual void error(const char* message) = 0;

    int32_t getStatus() const noexcept { return status; }
    int32_t getPropertyType() const noexcept { return type; }
    int32_t getLine() const noexcept { return line; }
    int32_t getNumber() const noexcept { return number; }
    const ZALT::expression_t& getFormula() const noexcept { return formula; }
    void setFormula(const ZALT::expression_t& value) { formula = value; }
    const base::Pointer<StatisticsCollector>& getStatistics() const noexcept { return statistics; }

    bool isReachability() const noexcept
    {
        return type == PT_AG || type == PT_EF || type == PT_AG_ROBUST || type == PT_EF_ROBUST;
    }

    void addExpression(const ZALT::expression_t& subformula, base::Pointer<Expression> compiled)
    {
        expressions.emplace_back(subformula, std::move(compiled));
    }
    void clearExpressions() { expressions.clear(); }
    unsigned getExpressionCount() const noexcept { return static_cast<unsigned>(expressions.size()); }
    /** The expression of pair i; a constant true beyond the last pair. */
    base::Pointer<Expression> getExpression(unsigned i) const
    {
        if (i < expressions.size()) {
            return expressions[i].second;
        }
        return base::Pointer<Expression>(new Constant(1));
    }
    const ZALT::expression_t& getSubformula(unsigned i) const { return expressions[i].first; }
    /** The last compiled pair's expression (a clock bound is added last); null when there is none. */
    base::Pointer<Expression> getLastExpression() const
    {
        return expressions.empty() ? base::Pointer<Expression>() : expressions.back().second;
    }
    const ZALT::expression_t& getLastSubformula() const { return expressions.back().first; }

    /** The run bound of a statistical query: kind 0 steps, 1 global time, 2 the value of a clock. */
    void setBound(int32_t kind, int32_t value) noexcept
    {
        boundKind = kind;
        bound = value;
    }
    int32_t getBoundKind() const noexcept { return boundKind; }
    int32_t getBound() const noexcept { return bound; }
    /** The probability threshold of a hypothesis test on input; the estimate on output. */
    double& value() noexcept { return resultValue; }
    double getValue() const noexcept { return resultValue; }
    Histogram& getHistogram() noexcept { return histogram; }
    const Histogram& getHistogram() const noexcept { return histogram; }
    ComparisonSeries& getComparison() noexcept { return comparison; }
    const ComparisonSeries& getComparison() const noexcept { return comparison; }
    std::vector<SimulationData>& getSimulationData() noexcept { return simulationData; }
    const std::vector<SimulationData>& getSimulationData() const noexcept { return simulationData; }

    // The runs of a simulate query with an acceptance predicate.
    bool acceptance = false;
    uint32_t acceptedRuns = 0;
    uint32_t totalRuns = 0;
    /** Passes the visitor to every compiled expression in order. */
    void acceptAll(ExpressionVisitor& visitor)
    {
        for (auto& pair : expressions) {
            pair.second->accept(visitor);
        }
    }

    void setTraces(base::Pointer<Trace> result, base::Pointer<Trace> loop)
    {
        resultTrace = std::move(result);
        loopTrace = std::move(loop);
    }
    const base::Pointer<Trace>& getResultTrace() const noexcept { return resultTrace; }
    const base::Pointer<Trace>& getLoopTrace() const noexcept { return loopTrace; }

private:
    int32_t line;
    int32_t number;
    int32_t type;
    ZALT::expression_t formula;
    int32_t status = JOB_NOT_RUN;
    base::Pointer<StatisticsCollector> statistics;
    std::vector<std::pair<ZALT::expression_t, base::Pointer<Expression>>> expressions;
    base::Pointer<Trace> resultTrace;
    base::Pointer<Trace> loopTrace;
    int32_t boundKind = 0;
    int32_t bound = 0;
    double resultValue = 0.0;
    Histogram histogram;
    ComparisonSeries comparison;
    std::vector<SimulationData> simulationData;
};

/** Ticks the job's progress once per state and passes the state on. */
template <class State>
class JobProgressFilter : public pipeline::AbstractFilter<State, State>
{
public:
    static JobProgressFilter* newInstance() { return new JobProgressFilter(); }

    void setProperty(const base::PropertyKey* key, void* value) override
    {
        if (key == &base::keys::JOB) {
            job = static_cast<AbstractJob*>(value);
        }
    }
    bool tryPut(State* state) override
    {
        if (job != nullptr) {
            job->progress();
        }
        return this->sink->tryPut(state);
    }

private:
    AbstractJob* job = nullptr;
};

#endif
