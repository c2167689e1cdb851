/*
 * Holds one property job: the fields of its parsed entry, the compiled expressions paired with the
 * subformulas they came from, and the traces found for it. Expressions are added in order, can be
 * read back by index or as the last one, and are visited all together.
 */
#include "checker/AbstractJob.h"

#include "base/Exceptions.h"
#include "runtime/ExpressionVisitor.h"
#include "runtime/PropertyType.h"

AbstractJob::AbstractJob(const PropertyBuilder::entry_t& entry)
    : line(entry.line), number(entry.no), type(entry.type), formula(entry.formula),
      collector(new DefaultStatisticsCollector())
{
}

bool AbstractJob::isReachability() const noexcept
{
    // Only these four property types count as reachability.
    return type == PT_AG || type == PT_EF || type == PT_AG_ROBUST || type == PT_EF_ROBUST;
}

void AbstractJob::addExpression(const ZALT::expression_t& subformula, base::Pointer<Expression> expression)
{
    expressions.emplace_back(subformula, std::move(expression));
}

void AbstractJob::clearExpressions()
{
    expressions.clear();
    // Simulation data is dropped together with the expressions.
    simulationData.clear();
}

base::Pointer<Expression> AbstractJob::getExpression(unsigned i) const
{
    if (i >= expressions.size()) {
        // An index past the end yields a fresh constant 1 instead of failing, unlike
        // getSubformula, which throws.
        return new Constant(1);
    }
    return expressions[i].second;
}

base::Pointer<Expression> AbstractJob::getLastExpression() const
{
    if (expressions.empty()) {
        throw Bug("AbstractJob::getLastExpression on a job without compiled expressions");
    }
    return expressions.back().second;
}

const ZALT::expression_t& AbstractJob::getSubformula(unsigned i) const
{
    if (i >= expressions.size()) {
        throw Bug("AbstractJob::getSubformula: no such compiled expression");
    }
    return expressions[i].first;
}

const ZALT::expression_t& AbstractJob::getLastSubformula() const
{
    if (expressions.empty()) {
        throw Bug("AbstractJob::getLastSubformula on a job without compiled expressions");
    }
    return expressions.back().first;
}

void AbstractJob::acceptAll(ExpressionVisitor& visitor)
{
    for (auto& pair : expressions) {
        // Visits the expressions in the order they were added.
        pair.second->accept(visitor);
    }
}

void AbstractJob::setTraces(base::Pointer<Trace> trace, base::Pointer<Trace> loop)
{
    resultTrace = std::move(trace);
    loopTrace = std::move(loop);
}
