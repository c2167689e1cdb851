#include "compiler/Compiler.h"

#include "model/Declarations.h"

#include <algorithm>
#include <list>
#include <new>
#include <string>
#include <vector>

// Gantt charts become the System's chart definitions: chart parameters
// unfold into one chart per value tuple, entry parameters into one
// (predicate, mapping) pair per value tuple.

using namespace ZALT;

namespace
{
    /** The domains a chart declaration unfolds over. */
    struct ChartDomains
    {
        ParameterDomain chart;
        std::vector<ParameterDomain> entries;
    };

    /** "G" for no parameters, "G(0,5)" for the values 0 and 5. */
    std::string chartName(const std::string& name, const std::vector<int64_t>& values)
    {
        if (values.empty()) {
            return name;
        }
        std::string result = name + "(";
        for (size_t i = 0; i < values.size(); ++i) {
            if (i > 0) {
                result += ',';
            }
            result += std::to_string(values[i]);
        }
        return result + ")";
    }
}

void Compiler::compileGanttChart(const std::list<gantt_t>& charts)
{
    // Count first: a chart without entries emits no code, so nothing else
    // would stop a parameter range of billions of values.
    const uint64_t limit = maxGanttUnfolding;
    std::vector<ChartDomains> domains;
    uint64_t total = 0;
    for (const gantt_t& chart : charts) {
        ChartDomains d{evaluateDomain(chart.parameters, limit), {}};
        uint64_t perChart = 1; // the chart itself
        for (const ganttmap_t& entry : chart.entries) {
            d.entries.push_back(evaluateDomain(entry.parameters, limit));
            perChart = std::min(perChart + d.entries.back().size, limit + 1);
        }
        total = std::min(total + saturatingProduct(d.chart.size, perChart, limit), limit + 1);
        domains.push_back(std::move(d));
    }
    if (total > limit) {
        throw std::bad_alloc();
    }

    auto domain = domains.cbegin();
    for (const gantt_t& chart : charts) {
        const ChartDomains& d = *domain++;
        if (d.chart.empty()) {
            continue; // no value of its parameters: no such chart
        }
        std::vector<int64_t> chartValue(d.chart.lower);
        do {
            System::GanttDef def;
            def.name = chartName(chart.name, chartValue);
            def.index = static_cast<int32_t>(system->ganttCharts.size());
            auto entryDomain = d.entries.cbegin();
            for (const ganttmap_t& entry : chart.entries) {
                const ParameterDomain& e = *entryDomain++;
                if (e.empty()) {
                    continue;
                }
                // A chart parameter and an entry parameter of the same name are
                // different symbols: each substitution replaces only its own.
                const expression_t predicate = d.chart.substitute(entry.predicate, chartValue);
                const expression_t mapping = d.chart.substitute(entry.mapping, chartValue);
                std::vector<int64_t> entryValue(e.lower);
                do {
                    base::Pointer<Expression> compiledMapping = compileExpression(e.substitute(mapping, entryValue), 0);
                    base::Pointer<Expression> compiledPredicate =
                        compileSymbolicExpression(e.substitute(predicate, entryValue), nullptr);
                    def.entries.emplace_back(compiledPredicate, compiledMapping);
                } while (e.advance(entryValue));
            }
            system->ganttCharts.push_back(std::move(def));
        } while (d.chart.advance(chartValue));
    }
}
