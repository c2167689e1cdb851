/*
 * Implements TimedAutomataSystem::accept. It walks the global frame twice, first for declared
 * records and then for processes and instances, with the templates in between, and hands each
 * record to the visitor by reference. visitFrame chooses the visit operation from the symbol's
 * type after stripping array dimensions, so an array of clocks reaches visitVariable with its
 * variable_t. visitInstances does the same for process and instance symbols. Frames and template
 * queues are read by index, with the size taken again at each step, so records a visitor appends
 * during the walk are visited too.
 */
#include "model/SystemVisitor.h"

#include "model/System.h"

namespace ZALT
{
    using namespace Constants;

    namespace
    {
        /** Visits the record behind each symbol, chosen by the symbol's type. */
        void visitFrame(SystemVisitor& visitor, const frame_t& frame)
        {
            // By index, the size read again each time: a visitor may declare.
            for (uint32_t i = 0; i < frame.getSize(); ++i) {
                symbol_t symbol = frame[i];
                const type_t type = symbol.getType();
                // This test comes before the data check, so a type definition is visited whether
                // or not its symbol carries a record.
                if (type.getKind() == TYPEDEF) {
                    visitor.visitTypeDef(symbol);
                    continue;
                }
                void* user = symbol.getData();
                if (user == nullptr) {
                    continue;  // parameters have no record
                }
                const type_t base = type.stripArrays();
                // Any other base type, such as double, branchpoint, template or process, falls
                // through every branch and is not visited in this pass.
                if (base.is(INT) || base.is(BOOL) || base.is(CLOCK) || base.is(CHANNEL) || base.is(SCALAR)
                    || base.getKind() == STRUCT) {
                    visitor.visitVariable(*static_cast<variable_t*>(user));
                } else if (base.is(LOCATION)) {
                    visitor.visitState(*static_cast<state_t*>(user));
                } else if (base.is(FUNCTION)) {
                    visitor.visitFunction(*static_cast<function_t*>(user));
                } else if (base.is(INSTANCE_LINE)) {
                    visitor.visitInstanceLine(*static_cast<instanceLine_t*>(user));
                }
            }
        }

        void visitInstances(SystemVisitor& visitor, const frame_t& frame)
        {
            for (uint32_t i = 0; i < frame.getSize(); ++i) {
                symbol_t symbol = frame[i];
                void* user = symbol.getData();
                if (user == nullptr) {
                    continue;
                }
                const type_t base = symbol.getType().stripArrays();
                // PROCESS_SET marks a process with free parameters (see addProcess), and both
                // kinds share the instance_t record.
                if (base.is(PROCESS) || base.is(PROCESS_SET)) {
                    visitor.visitProcess(*static_cast<instance_t*>(user));
                } else if (base.is(INSTANCE) || base.is(LSC_INSTANCE)) {
                    visitor.visitInstance(*static_cast<instance_t*>(user));
                }
            }
        }
    }

    void TimedAutomataSystem::accept(SystemVisitor& visitor)
    {
        visitor.visitSystemBefore(this);
        visitFrame(visitor, globals.frame);

        for (template_t& tmpl : templates) {
            if (!visitor.visitTemplateBefore(tmpl)) {
                continue;
            }
            visitFrame(visitor, tmpl.frame);
            // By index: deque iterators, unlike its elements, do not
            // survive an addition.
            for (size_t i = 0; i < tmpl.edges.size(); ++i) {
                visitor.visitEdge(tmpl.edges[i]);
            }
            for (size_t i = 0; i < tmpl.messages.size(); ++i) {
                visitor.visitMessage(tmpl.messages[i]);
            }
            for (size_t i = 0; i < tmpl.updates.size(); ++i) {
                visitor.visitUpdate(tmpl.updates[i]);
            }
            for (size_t i = 0; i < tmpl.conditions.size(); ++i) {
                visitor.visitCondition(tmpl.conditions[i]);
            }
            visitor.visitTemplateAfter(tmpl);
        }

        // Processes are reached through their global symbols, not through the processes list, so
        // they come in the frame's declaration order.
        visitInstances(visitor, globals.frame);
        for (iodecl_t& decl : globals.ioDecls) {
            visitor.visitIODecl(decl);
        }
        for (progress_t& progress : globals.progressMeasures) {
            visitor.visitProgressMeasure(progress);
        }
        for (gantt_t& chart : globals.ganttCharts) {
            visitor.visitGanttChart(chart);
        }
        visitor.visitSystemAfter(this);
    }
}
