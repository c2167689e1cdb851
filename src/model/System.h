#ifndef KORVAL_MODEL_SYSTEM_H
#define KORVAL_MODEL_SYSTEM_H

#include "model/Declarations.h"
#include "model/Error.h"
#include "model/Expression.h"
#include "model/Instance.h"
#include "model/Position.h"
#include "model/Symbol.h"
#include "model/Template.h"
#include "model/Type.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace ZALT
{
    class SystemVisitor;

    /**
     * A parsed model: global declarations, templates, instances, the
     * processes of the system line, priorities, system-level updates, the
     * feature flags the type checker finds, the line table and the lists of
     * errors and warnings.
     *
     * Every record enters through an add operation, which returns a pointer
     * that stays valid for the life of the system: no container here ever
     * moves an element. Errors are data; only the duplicate-definition
     * checks throw (TypeException), and the parser records those as errors
     * too. A system is never copied.
     */
    class TimedAutomataSystem
    {
    public:
        /** An empty system whose only declaration is the global clock "t(0)". */
        TimedAutomataSystem();
        TimedAutomataSystem(const TimedAutomataSystem&) = delete;
        TimedAutomataSystem& operator=(const TimedAutomataSystem&) = delete;
        virtual ~TimedAutomataSystem();

        declarations_t& getGlobalDeclarations() { return globals; }
        std::list<template_t>& getTemplates() { return templates; }
        std::list<instance_t>& getProcesses() { return processes; }
        std::list<chan_priority_t>& getChanPriorities() { return chanPriorities; }
        const std::list<chan_priority_t>& getChanPriorities() const { return chanPriorities; }

        expression_t getBeforeUpdate() const { return beforeUpdate; }
        expression_t getAfterUpdate() const { return afterUpdate; }
        void setBeforeUpdate(const expression_t& update) { beforeUpdate = update; }
        void setAfterUpdate(const expression_t& update) { afterUpdate = update; }

        bool hasPriorities() const { return priorities; }
        bool usesStrictInvariants() const { return strictInvariants; }
        bool usesClockRates() const { return clockRates; }
        bool usesStrictControllableLowerBounds() const { return strictControllableLowerBounds; }
        void setStrictInvariantFlag() { strictInvariants = true; }
        void setClockRateFlag() { clockRates = true; }
        void setStrictControllableLowerBoundFlag() { strictControllableLowerBounds = true; }
        bool getAuxiliaryFlag() const { return auxiliaryFlag; }
        void setAuxiliaryFlag(bool value) { auxiliaryFlag = value; }
        /** The scenario chart whose bounds a query asks for; empty unless set. */
        const std::string& getScenarioName() const { return scenarioName; }
        void setScenarioName(const std::string& name) { scenarioName = name; }

        /** Walks the whole system in the fixed order of SystemVisitor. */
        void accept(SystemVisitor& visitor);

        // ---- declarations -------------------------------------------------

        /**
         * Declares a variable in the scope. When the scope's own frame (not
         * an enclosing one) held the name already, the new declaration stays
         * in place without its initialiser, the name now resolves to it, and
         * TypeException "$Duplicate_definition_of <name>" is thrown.
         */
        variable_t* addVariable(declarations_t& declarations, const type_t& type, const std::string& name,
                                const expression_t& initialiser);
        /** As addVariable, into the function's locals and the scope frame of a block. */
        variable_t* addLocalVariable(function_t& function, frame_t& scope, const type_t& type,
                                     const std::string& name, const expression_t& initialiser);
        void addProgressMeasure(declarations_t& declarations, const expression_t& guard,
                                const expression_t& measure);
        void addGanttChart(declarations_t& declarations, const gantt_t& chart);
        /** An empty IO declaration in the global scope, for the reader to fill. */
        iodecl_t* addIODecl();

        /**
         * A template with its own frame below the global one, holding the
         * parameters first. Its name is declared in the global frame without
         * a duplicate check (the later declaration wins).
         */
        template_t* addTemplate(const std::string& name, const frame_t& parameters, bool isTimedAutomaton,
                                const std::string& chartType, const std::string& chartMode);
        /**
         * P = I(arguments), with the new instance's own free parameters in
         * the given frame. Throws TypeException "$Too_few_arguments" or
         * "$Too_many_arguments", adding nothing, unless there is one
         * argument for each free parameter of I.
         */
        instance_t* addInstance(const std::string& name, const instance_t& instantiated, const frame_t& parameters,
                                const std::vector<expression_t>& arguments);
        /** As addInstance, for a scenario chart. */
        instance_t* addLscInstance(const std::string& name, const instance_t& instantiated,
                                   const frame_t& parameters, const std::vector<expression_t>& arguments);
        /**
         * Appends a copy of the instance to the processes and declares its
         * name again in the global frame, as a process (or a set of
         * processes when it has free parameters); the name then resolves to
         * the process.
         */
        instance_t* addProcess(const instance_t& instance);
        /** Removes the symbol from the global frame and its first process. */
        void removeProcess(const symbol_t& process);
        /** Shares the source template's locals (symbols and initialisers) with the target. */
        void copyVariables(const template_t& source, template_t& target);

        // ---- priorities ---------------------------------------------------

        /** Starts a channel priority declaration; an empty channel is the word default. */
        void beginChanPriority(const expression_t& channel);
        /** Extends the last declaration; TypeException when none was begun. */
        void addChanPriority(char separator, const expression_t& channel);
        /** A non-zero priority marks the system as having priorities for good. */
        void setProcPriority(const std::string& name, int32_t priority);
        /** 0 for a name without a recorded priority. */
        int32_t getProcPriority(const std::string& name) const;

        // ---- positions and diagnostics ------------------------------------

        /** Appends a line record; throws as Positions::add. */
        void addPosition(uint32_t position, uint32_t offset, uint32_t line, const std::string& path);
        /** The line table: where the texts read into the model lie. */
        const Positions& getPositions() const noexcept { return positions; }
        /** Throws as Positions::find on an empty table. */
        const Positions::line_t& findPosition(uint32_t position) const;
        /**
         * Appends a diagnostic with copies of the line records of its start
         * and end; (0, INT32_MAX) belongs to no source element. Before any
         * line record exists both are empty records, so nothing is lost.
         */
        void addError(int32_t start, int32_t end, const std::string& message);
        void addWarning(int32_t start, int32_t end, const std::string& message);
        std::vector<error_t>& getErrors() { return errors; }
        std::vector<error_t>& getWarnings() { return warnings; }
        const std::vector<error_t>& getErrors() const { return errors; }
        const std::vector<error_t>& getWarnings() const { return warnings; }
        bool hasErrors() const { return !errors.empty(); }
        bool hasWarnings() const { return !warnings.empty(); }
        void clearErrors() { errors.clear(); }
        void clearWarnings() { warnings.clear(); }

        // Written directly by the type checker: two feature flags (clock
        // guards on urgent edges; broadcast receivers with clock guards) and
        // the synchronisation style (0 none seen, 1 input/output, 2 CSP, -1
        // both mixed). The other flags only ever go from false to true.
        bool urgentClockGuards = false;
        bool guardedBroadcastReceivers = false;
        int32_t syncUsage = 0;

    private:
        bool priorities = false;
        bool strictInvariants = false;
        bool clockRates = false;
        bool strictControllableLowerBounds = false;
        std::list<chan_priority_t> chanPriorities;
        std::map<std::string, int32_t> procPriorities;  // by process name
        std::list<template_t> templates;
        std::list<instance_t> instances;     // of timed-automaton templates
        std::list<instance_t> lscInstances;  // of scenario charts
        bool auxiliaryFlag = false;
        std::string scenarioName;
        std::list<instance_t> processes;     // of the system line, in its order
        declarations_t globals;              // its frame is the root of all frames
        expression_t beforeUpdate;
        expression_t afterUpdate;
        std::vector<error_t> errors;
        std::vector<error_t> warnings;
        Positions positions;

        variable_t* declareVariable(std::list<variable_t>& variables, frame_t& frame, const type_t& type,
                                    const std::string& name, const expression_t& initialiser);
        instance_t* addInstanceTo(std::list<instance_t>& list, const type_t& type, const std::string& name,
                                  const instance_t& instantiated, const frame_t& parameters,
                                  const std::vector<expression_t>& arguments);
        error_t makeError(int32_t start, int32_t end, const std::string& message) const;
    };
}

#endif
