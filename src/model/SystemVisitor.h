#ifndef KORVAL_MODEL_SYSTEMVISITOR_H
#define KORVAL_MODEL_SYSTEMVISITOR_H

#include "model/Chart.h"
#include "model/Declarations.h"
#include "model/Instance.h"
#include "model/Symbol.h"
#include "model/Template.h"

namespace ZALT
{
    class TimedAutomataSystem;

    /**
     * A whole-model pass. TimedAutomataSystem::accept calls one operation
     * per element in a fixed order that passes rely on:
     *
     *   visitSystemBefore;
     *   the global frame's symbols in declaration order ("t(0)" first):
     *     type definitions, variables, locations, functions, instance lines
     *     (parameters, templates, instances, processes, branchpoints and
     *     variables of other kinds, such as double, are skipped);
     *   per template, unless visitTemplateBefore answers false (which also
     *     skips its visitTemplateAfter): its frame the same way, then its
     *     edges, messages, updates and conditions, then visitTemplateAfter;
     *   the global frame again: visitProcess for processes and process
     *     sets, visitInstance for templates and instance declarations;
     *   the global IO declarations, progress measures and Gantt charts;
     *   visitSystemAfter.
     *
     * Records come by reference so that a pass may rewrite them. Every
     * operation does nothing by default; visitTemplateBefore answers true.
     */
    class SystemVisitor
    {
    public:
        virtual ~SystemVisitor() = default;
        virtual void visitSystemBefore(TimedAutomataSystem*) {}
        virtual void visitSystemAfter(TimedAutomataSystem*) {}
        virtual void visitVariable(variable_t&) {}
        virtual bool visitTemplateBefore(template_t&) { return true; }
        virtual void visitTemplateAfter(template_t&) {}
        virtual void visitState(state_t&) {}
        virtual void visitEdge(edge_t&) {}
        virtual void visitInstance(instance_t&) {}
        virtual void visitProcess(instance_t&) {}
        virtual void visitFunction(function_t&) {}
        virtual void visitTypeDef(symbol_t) {}
        virtual void visitIODecl(iodecl_t&) {}
        virtual void visitProgressMeasure(progress_t&) {}
        virtual void visitGanttChart(gantt_t&) {}
        virtual void visitInstanceLine(instanceLine_t&) {}
        virtual void visitMessage(message_t&) {}
        virtual void visitCondition(condition_t&) {}
        virtual void visitUpdate(update_t&) {}
    };
}

#endif
