#ifndef KORVAL_PARSER_SYSTEMBUILDER_H
#define KORVAL_PARSER_SYSTEMBUILDER_H

#include "model/Records.h"
#include "parser/StatementBuilder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZALT
{
    /**
     * Fills a model: templates with their locations, branchpoints and
     * edges; instantiations and the system line with process priorities;
     * channel priorities, system-level updates, progress measures, Gantt
     * charts and IO declarations. One builder reads one document.
     *
     * Every begin callback that opens a scope (template, edge,
     * instantiation, Gantt chart and entry) is matched by an end callback
     * that closes it, also when the begin refused what it was given. A
     * label that arrives while no edge is open pops its operand and
     * changes nothing; so does the label of a refused chart part.
     *
     * Scenario charts get instance lines (scoped to their chart),
     * messages between them, and conditions and updates anchored on them.
     */
    class SystemBuilder : public StatementBuilder
    {
    public:
        explicit SystemBuilder(TimedAutomataSystem* system);
        ~SystemBuilder() override;

        void declProgress(bool hasGuard) override;
        void ganttDeclStart(const char* name) override;
        void ganttDeclSelect(const char* name) override;
        void ganttDeclEnd() override;
        void ganttStart() override;
        void ganttEntrySelect(const char* name) override;
        void ganttEntryEnd() override;
        void procBegin(const char* name, bool isTimedAutomaton, const std::string& type,
                       const std::string& mode) override;
        void procEnd() override;
        void procState(const char* name, bool hasInvariant, bool hasRate) override;
        void procStateCommit(const char* name) override;
        void procStateUrgent(const char* name) override;
        void procStateInit(const char* name) override;
        void procEdgeBegin(const char* source, const char* target, bool controllable,
                           const char* actionName) override;
        void procEdgeEnd(const char* source, const char* target) override;
        void procSelect(const char* name) override;
        void procGuard() override;
        void procSync(int32_t direction) override;
        void procUpdate() override;
        void procProb() override;
        void procBranchpoint(const char* name) override;
        void exprSync(int32_t role) override;
        void declIO(const char* name, uint32_t parameterCount, uint32_t channelCount) override;
        void instantiationBegin(const char* name, uint32_t parameterCount, const char* templateName) override;
        void instantiationEnd(const char* name, uint32_t parameterCount, const char* templateName,
                              uint32_t argumentCount) override;
        void process(const char* name) override;
        void beforeUpdate() override;
        void afterUpdate() override;
        void beginChanPriority() override;
        void addChanPriority(char separator) override;
        void defaultChanPriority() override;
        void incProcPriority() override;
        void procPriority(const char* name) override;
        void procInstanceLine() override;
        void instanceName(const char* name, bool isTemplateInstance) override;
        void instanceNameBegin(const char* name) override;
        void instancNameEnd(const char* name, uint32_t argumentCount) override;
        void hasPrechart(bool prechart) override;
        void procMessage(const char* source, const char* target, int32_t location, bool prechart) override;
        void procMessage(int32_t direction) override;
        void procCondition(std::vector<std::string> anchors, int32_t location, bool prechart, bool hot) override;
        void procCondition() override;
        void procLscUpdate(const char* anchor, int32_t location, bool prechart) override;
        void procLscUpdate() override;

        variable_t* addVariable(type_t type, const char* name, expression_t initialiser) override;
        bool addFunction(type_t type, const char* name) override;

    protected:
        /** The template's declarations inside a template, else the global ones. */
        declarations_t& currentDeclarations();
        /**
         * Declares a select variable (of an edge or a Gantt chart) of the
         * popped type in the frame: a constant, ranged integer or scalar
         * set. Refused types are reported and declare nothing.
         */
        void declareSelect(const char* name, frame_t& frame);
        /** Marks a location committed or urgent, unless it is the other already. */
        void flagLocation(const char* name, Constants::kind_t flag, Constants::kind_t refused);
        /** Pops the top expression into the current edge's label, when an
            edge is open. */
        void setEdgeLabel(expression_t edge_t::*label, bool asSync, int32_t direction);
        /** The arguments bound to restricted parameters of the record
            restrict every symbol they depend on in the instance. */
        static void restrictArguments(instance_t& instance, const instance_t& record,
                                      const std::vector<expression_t>& arguments);
        /**
         * Pops the top n expressions (n = what the instantiated record asks)
         * as arguments, deepest first. With another count, the count is
         * reported, argumentCount expressions are dropped and false returned.
         */
        bool popArguments(uint32_t argumentCount, uint32_t n, std::vector<expression_t>& arguments);
        /** The instance line that the name resolves to; false for any other name. */
        bool resolveAnchor(const std::string& name, symbol_t& anchor) const;

        /** Level of the processes the system line names next. */
        int32_t currentProcPriority = 0;
        /** The edge whose labels are being read; null outside an accepted edge. */
        edge_t* currentEdge = nullptr;
        /** The Gantt chart being declared; the system gets a copy at its end. */
        std::unique_ptr<gantt_t> currentGantt;
        // The scenario-chart parts created last.
        condition_t* currentCondition = nullptr;
        update_t* currentUpdate = nullptr;
        message_t* currentMessage = nullptr;
        instanceLine_t* currentInstanceLine = nullptr;
        /** The IO declaration being filled, from its first channel on. */
        iodecl_t* currentIODecl = nullptr;
    };
}

#endif
