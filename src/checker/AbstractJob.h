#ifndef KORVAL_CHECKER_ABSTRACTJOB_H
#define KORVAL_CHECKER_ABSTRACTJOB_H

#include "base/Object.h"
#include "simulation/Histogram.h"
#include "simulation/SimulationData.h"
#include "filters/Trace.h"
#include "model/Expression.h"
#include "runtime/Expression.h"
#include "runtime/PropertyBuilder.h"
#include "storage/Statistics.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ExpressionVisitor;

/** What a check left in its job; the server prints 2 to 6 as T, F, M, N, E. */
enum JobStatus
{
    JOB_NOT_RUN = 0,
    JOB_RUNNING = 1,
    JOB_TRUE = 2,
    /** Not satisfied. */
    JOB_FALSE = 3,
    /** Found only under an over-approximation. */
    JOB_MAYBE_TRUE = 4,
    /** Not found under an under-approximation. */
    JOB_MAYBE_FALSE = 5,
    /** An evaluation or compile error, recorded in the model's error list. */
    JOB_ERROR = 6
};

/** The result of a parametric probability comparison: one value per bound. */
struct ComparisonSeries
{
    std::string title;
    std::vector<double> values;
    double minimum = 0.0;
    double maximum = 0.0;
    double width = 0.0;
    int32_t count = 0;
};

/**
 * One property check: the parsed query, the compiled pieces of its formula,
 * the parameters read from the query and everything the check leaves
 * behind. The server's job adds progress reports and error answers. The
 * parameter and result fields are public records: property compilation
 * fills the parameters, the checkers the results, the server reads them.
 */
class AbstractJob : public base::Object
{
public:
    /** Copies the query record; results empty, status JOB_NOT_RUN, a new statistics collector. */
    explicit AbstractJob(const PropertyBuilder::entry_t& entry);
    AbstractJob(const AbstractJob&) = delete;
    AbstractJob& operator=(const AbstractJob&) = delete;

    virtual void setStatus(int status) { this->status = status; }
    /** Called for every explored state or run. */
    virtual void progress() = 0;

    /**
     * A bound on the ticks of every check of the process (0, the default:
     * none). The checkers then tick their jobs even when no progress is
     * reported, and a job ends its check once past the bound. The server
     * never sets it; the fuzz target does, so that a model with a large
     * state space is answered instead of running into its time limit.
     */
    static void setTickBound(int32_t ticks) noexcept { tickBound = ticks; }
    static int32_t getTickBound() noexcept { return tickBound; }
    /** Refuses the check with the message. */
    virtual void error(const char* message) = 0;

    int getStatus() const noexcept { return status; }

    /** Types 0, 1, 5 and 6: the checks run by the reachability checkers. */
    bool isReachability() const noexcept;

    /** Appends a compiled sub-formula; the checkers address them by position. */
    void addExpression(const ZALT::expression_t& subformula, base::Pointer<Expression> expression);
    /** Drops every compiled pair and every simulated series, so the job can be compiled again. */
    void clearExpressions();
    unsigned getExpressionCount() const noexcept { return static_cast<unsigned>(expressions.size()); }
    /** The expression of pair i; a constant true beyond the last pair. */
    base::Pointer<Expression> getExpression(unsigned i) const;
    /** Throws Bug when the job has no pair. */
    base::Pointer<Expression> getLastExpression() const;
    /** Throws Bug when i names no pair. */
    const ZALT::expression_t& getSubformula(unsigned i) const;
    /** Throws Bug when the job has no pair. */
    const ZALT::expression_t& getLastSubformula() const;
    /** Passes the visitor to the expression of every pair, in order. */
    void acceptAll(ExpressionVisitor& visitor);

    void setFormula(const ZALT::expression_t& formula) { this->formula = formula; }
    const ZALT::expression_t& getFormula() const noexcept { return formula; }
    int32_t getLine() const noexcept { return line; }
    int32_t getNumber() const noexcept { return number; }
    int32_t getType() const noexcept { return type; }

    void setTraces(base::Pointer<Trace> trace, base::Pointer<Trace> loop);
    const base::Pointer<Trace>& getTrace() const noexcept { return resultTrace; }
    const base::Pointer<Trace>& getLoopTrace() const noexcept { return loopTrace; }

    const base::Pointer<StatisticsCollector>& getCollector() const noexcept { return collector; }

    // Parameters read from the query and results of the check.

    /** Types 7, 8: the probability bound; 9, 10: -1.0; the estimate or expected value after the check. */
    double value = 0.0;
    /** Type 12: 1 when the observed expression has clock type. */
    int32_t expectationOfClock = 0;
    /** 0 a bound on steps, 1 on time, 2 on a clock expression (then one of the compiled pairs). */
    int32_t boundKind = 0;
    /** The same for the second probability of type 11. */
    int32_t secondBoundKind = 0;
    int32_t bound = 0;
    /** Type 12: the number of runs. */
    int32_t runs = 0;
    /** Type 12: non-zero for max, zero for min. */
    int32_t maximum = 0;
    Histogram histogram{"values"};
    ComparisonSeries comparison{"values", {}, 0.0, 0.0, 0.0, 0};
    /** Type 11: the bound of the second probability. */
    int32_t secondBound = 0;
    /** Type 11: BOX or DIAMOND per probability. */
    int32_t firstComparisonKind = 0;
    int32_t secondComparisonKind = 0;
    /** Types 13, 14: the number of runs. */
    int32_t simulationRuns = 0;
    /** Type 14: accepted runs after which simulation stops; 0 for no limit. */
    int32_t acceptTarget = 0;
    /** One per observed expression, in query order. */
    std::vector<SimulationData> simulationData;
    /** Type 14. */
    base::Pointer<Expression> acceptancePredicate;
    bool hasPredicate = false;
    /** Filled by the simulation checker. */
    int32_t acceptedRuns = 0;
    int32_t simulatedRuns = 0;

private:
    base::Pointer<Trace> resultTrace;
    base::Pointer<Trace> loopTrace;
    int32_t line;
    int32_t number;
    int32_t type;
    ZALT::expression_t formula;
    int32_t status = JOB_NOT_RUN;
    static inline int32_t tickBound = 0;
    base::Pointer<StatisticsCollector> collector;
    std::vector<std::pair<ZALT::expression_t, base::Pointer<Expression>>> expressions;
};

#endif
