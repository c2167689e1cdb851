#ifndef KORVAL_TYPECHECKER_TYPECHECKER_H
#define KORVAL_TYPECHECKER_TYPECHECKER_H

#include "model/Statement.h"
#include "model/System.h"
#include "model/SystemVisitor.h"
#include "typechecker/CompileTimeComputableValues.h"

#include <cstdint>
#include <list>
#include <string>

namespace ZALT
{
    /**
     * Types every expression of a parsed model, records what the modelling
     * language does not allow as errors and warnings of the model, rewrites
     * the parts later stages read in a fixed form (location invariants and
     * cost rates, list initialisers, the change and dependency sets of
     * functions) and sets the model's feature flags.
     *
     * A fault of the model is never thrown: it is one record in the model's
     * error or warning list at the source range of the faulty element, and
     * checking goes on. The whole model is checked by handing the checker
     * to TimedAutomataSystem::accept; the model must outlive the checker.
     */
    class TypeChecker : public SystemVisitor, public AbstractStatementVisitor
    {
    public:
        /**
         * Finds the compile-time values of the model and types its
         * before-update and after-update expressions, so their faults are
         * reported even when the model is never walked.
         */
        TypeChecker(TimedAutomataSystem* system, bool refinement = false);
        ~TypeChecker() override;

        // ---- the whole-model walk ----------------------------------------

        void visitVariable(variable_t& variable) override;
        void visitState(state_t& state) override;
        void visitEdge(edge_t& edge) override;
        void visitFunction(function_t& function) override;
        void visitInstanceLine(instanceLine_t&) override {}
        void visitInstance(instance_t& instance) override;
        void visitProcess(instance_t& process) override;
        void visitSystemAfter(TimedAutomataSystem* system) override;
        void visitIODecl(iodecl_t& declaration) override;
        void visitProgressMeasure(progress_t& progress) override;
        void visitGanttChart(gantt_t& chart) override;
        void visitMessage(message_t& message) override;
        void visitCondition(condition_t& condition) override;
        void visitUpdate(update_t& update) override;

        // ---- function bodies ----------------------------------------------

        int32_t visitEmptyStatement(EmptyStatement*) override { return 0; }
        int32_t visitExprStatement(ExprStatement* statement) override;
        int32_t visitAssertStatement(AssertStatement* statement) override;
        int32_t visitForStatement(ForStatement* statement) override;
        int32_t visitIterationStatement(IterationStatement* statement) override;
        int32_t visitWhileStatement(WhileStatement* statement) override;
        int32_t visitDoWhileStatement(DoWhileStatement* statement) override;
        int32_t visitBlockStatement(BlockStatement* statement) override;
        int32_t visitIfStatement(IfStatement* statement) override;
        int32_t visitReturnStatement(ReturnStatement* statement) override;

        // ---- queries ---------------------------------------------------------

        /**
         * Checks one query formula: its typing, then that it has no side
         * effect, is a formula and nests no path quantifiers. Every fault is
         * recorded in the model's error list.
         */
        virtual void checkProperty(expression_t formula);

        // ---- expressions ---------------------------------------------------

        /**
         * Types the expression and all its sub-expressions; true when it is
         * well typed. An empty expression is well typed. A fault is
         * reported once, where it occurs: an expression with a faulty
         * operand reports nothing of its own and keeps its type.
         */
        bool checkExpression(expression_t expr);

        /** Whether the value is known before the model runs: everything it
            reads (functions aside) is a compile-time value. */
        bool isCompileTimeComputable(const expression_t& expr) const;

        bool isModifiableLValue(const expression_t& expr) const;
        bool isLValue(const expression_t& expr) const;
        bool isUniqueReference(const expression_t& expr) const;

        // ---- checks shared by the element checks ---------------------------

        /** Faults of a declared type; constOrMeta: it stands under const or meta. */
        void checkDeclaredType(const type_t& type, bool constOrMeta);
        /** The initialiser to keep: the same expression, or a LIST rebuilt
            in the declared type's order and typed with it. */
        expression_t checkInitialiser(const type_t& declared, const expression_t& initialiser);
        /** Whether the expression is acceptable as an update; warns when it
            has no effect. */
        bool checkAssignment(const expression_t& expr);
        /** Warns when the expression (or the right operand of a top-level
            comma) changes nothing. */
        void checkEffect(const expression_t& expr);
        bool checkBooleanCondition(const expression_t& expr);
        /** Whether the expression may be passed for a parameter of the type;
            "$Incompatible_argument" otherwise. */
        bool checkArgument(const type_t& parameter, const expression_t& expr);

        // ---- type relations --------------------------------------------------

        bool areEquivalent(const type_t& a, const type_t& b) const;
        bool areEqCompatible(const type_t& left, const type_t& right) const;
        bool areInlineIfCompatible(const type_t& thenType, const type_t& elseType) const;
        bool areAssignmentCompatible(const type_t& target, const type_t& value) const;
        bool isParameterCompatible(const type_t& parameter, const expression_t& argument) const;

        // ---- reports ---------------------------------------------------------

        void handleError(const expression_t& expr, const std::string& message);
        void handleError(const type_t& type, const std::string& message);
        void handleWarning(const expression_t& expr, const std::string& message);

    private:
        /**
         * How a typing rule ended: with a result type (none found is a
         * "$Type_error"), keeping the builder's type, or refused with a
         * report of its own.
         */
        enum class RuleEnd { TYPED, KEPT, REFUSED };

        TimedAutomataSystem* system;
        CompileTimeComputableValues compileTimeValues;
        function_t* currentFunction = nullptr;
        bool refinement;
        /** 0 none seen, 1 input/output, 2 CSP, -1 both mixed. */
        int32_t syncUsage = 0;

        /** The rule of the expression's own kind, its operands already typed. */
        RuleEnd typeOf(expression_t& expr, type_t& result);
        RuleEnd typeArithmetic(const expression_t& expr, type_t& result);
        RuleEnd typeLogicOrComparison(const expression_t& expr, type_t& result);
        RuleEnd typeAssignment(expression_t& expr, type_t& result);
        RuleEnd typeSubscript(const expression_t& expr, type_t& result);
        RuleEnd typeQuantifier(const expression_t& expr, type_t& result);
        /** The rules of the query kinds (path formulas, probabilities,
            simulations, MITL and scenario queries, sup and inf). */
        RuleEnd typeQuery(const expression_t& expr, type_t& result);
        RuleEnd typeProbability(const expression_t& expr, type_t& result);
        RuleEnd typeSimulation(const expression_t& expr, type_t& result);
        RuleEnd typeExtremum(const expression_t& expr, type_t& result);
        bool checkCall(const expression_t& expr);

        /** Types a condition of a statement and tests that it is integral. */
        void checkCondition(const expression_t& condition);
        void checkDeclaredInitialiser(const type_t& type, expression_t& initialiser, bool global);
        expression_t checkListInitialiser(const type_t& declared, const expression_t& initialiser);
        void checkSynchronisation(edge_t& edge);
        void advanceSyncUsage(const expression_t& sync);
        /** A channel (or an array of channels) named with constant indices. */
        void checkChannel(const expression_t& channel);
        void checkChannels(const std::list<expression_t>& channels);
    };
}

#endif
