#ifndef KORVAL_PARSER_EXPRESSIONBUILDER_H
#define KORVAL_PARSER_EXPRESSIONBUILDER_H

#include "model/Expression.h"
#include "model/Records.h"
#include "model/Symbol.h"
#include "model/System.h"
#include "model/Type.h"
#include "parser/AbstractBuilder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace ZALT
{
    /**
     * The expression stack of a builder. Beside each expression it keeps
     * the depth of its tree (a leaf is 1), so that a builder can refuse a
     * node that would make the tree too deep for the recursive walks over
     * it. An entry of depth TOO_DEEP stands for a subtree that was refused.
     */
    class ExpressionStack
    {
    public:
        static constexpr uint32_t TOO_DEEP = UINT32_MAX;

        size_t size() const { return expressions.size(); }
        bool empty() const { return expressions.empty(); }
        /** From the bottom: 0 is the deepest entry. */
        expression_t& operator[](size_t index) { return expressions[index]; }
        const expression_t& operator[](size_t index) const { return expressions[index]; }
        /** The entry i places below the top (0 is the top). */
        expression_t& top(size_t i = 0) { return expressions[expressions.size() - 1 - i]; }
        uint32_t depth(size_t i = 0) const { return depths[depths.size() - 1 - i]; }
        void push(const expression_t& expr, uint32_t depth = 1)
        {
            expressions.push_back(expr);
            depths.push_back(depth);
        }
        /** Drops the top n entries (at most all of them). */
        void pop(size_t n = 1);
        void clear()
        {
            expressions.clear();
            depths.clear();
        }
        const std::vector<expression_t>& all() const { return expressions; }

    private:
        std::vector<expression_t> expressions;
        std::vector<uint32_t> depths;
    };

    /** The variable record a symbol names, or null for every other symbol. */
    variable_t* variableOf(const symbol_t& symbol);

    /**
     * Adds to the set every symbol the expression reads and, through the
     * initialisers of the variables among them, every symbol those read.
     * A symbol already in the set is not followed again.
     */
    void collectDependencies(std::set<symbol_t>& symbols, const expression_t& expr);

    /**
     * The first concrete builder: turns the postfix stream of callbacks into
     * trees of expressions and types. Every callback pops its operands from
     * the expression or the type stack and pushes its result; names resolve
     * through the innermost open scope and its ancestors. Every node, error
     * and warning is placed at the current range.
     *
     * Two guards keep a broken or hostile text from hurting the model:
     * - An operation that finds fewer operands than it needs reports
     *   "$syntax_error", takes what there is and pushes its placeholder
     *   (this means the reader is out of step: debug builds stop there).
     * - A node that would lie deeper than MAX_EXPRESSION_DEPTH is not made:
     *   "$Expression_is_nested_too_deeply" is reported once, and the
     *   constant false stands for the subtree and silently absorbs every
     *   operator applied to it.
     */
    class ExpressionBuilder : public AbstractBuilder
    {
    public:
        /** Deep enough for any written model, shallow enough for every
            recursive walk over a tree to stay well inside the stack. */
        static constexpr uint32_t MAX_EXPRESSION_DEPTH = 2000;

        explicit ExpressionBuilder(TimedAutomataSystem* system);
        ~ExpressionBuilder() override;

        using AbstractBuilder::handleError;
        using AbstractBuilder::handleWarning;

        /** The expression stack, where an expression parse leaves its result. */
        ExpressionStack& getExpressions() { return fragments; }

        // ---- interface operations ---------------------------------------

        void addPosition(uint32_t position, uint32_t offset, uint32_t line, const std::string& path) override;
        void handleError(const std::string& text) override;
        void handleWarning(const std::string& text) override;
        bool isType(const char* name) override;
        void typeDuplicate() override;
        void typePop() override;
        void typeBool(int32_t prefix) override;
        void typeInt(int32_t prefix) override;
        void typeBoundedInt(int32_t prefix) override;
        void typeChannel(int32_t prefix) override;
        void typeClock() override;
        void typeVoid() override;
        void typeScalar(int32_t prefix) override;
        void typeName(int32_t prefix, const char* name) override;

        void exprFalse() override;
        void exprTrue() override;
        void exprDouble(double value) override;
        void exprId(const char* name) override;
        void exprNar(int32_t value) override;
        void exprCallBegin() override;
        void exprCallEnd(uint32_t n) override;
        void exprArray() override;
        void exprPostIncrement() override;
        void exprPreIncrement() override;
        void exprPostDecrement() override;
        void exprPreDecrement() override;
        void exprAssignment(Constants::kind_t kind) override;
        void exprUnary(Constants::kind_t kind) override;
        void exprBinary(Constants::kind_t kind) override;
        void exprNary(Constants::kind_t kind, uint32_t n) override;
        void exprTernary(Constants::kind_t kind, bool firstIsTrue) override;
        void exprInlineIf() override;
        void exprComma() override;
        void exprDot(const char* name) override;
        void exprDeadlock() override;
        void exprForAllBegin(const char* name) override;
        void exprForAllEnd(const char* name) override;
        void exprExistsBegin(const char* name) override;
        void exprExistsEnd(const char* name) override;
        void exprSumBegin(const char* name) override;
        void exprSumEnd(const char* name) override;
        void exprBuiltinFunction1(Constants::kind_t kind) override;

        // Query nodes: each carries the query's parameters as operands in
        // fixed positions, which the checkers read by position.
        void exprProbaQualitative(int32_t boundKind, int32_t pathMarker, Constants::kind_t comparison,
                                  double threshold) override;
        void exprProbaQuantitative(int32_t boundKind, int32_t pathMarker, bool untilForm) override;
        void exprProbaCompare(int32_t boundKind1, int32_t pathMarker1, int32_t boundKind2,
                              int32_t pathMarker2) override;
        void exprProbaExpected(int32_t boundKind, const char* aggregate) override;
        void exprMitlUntil() override;
        void exprMitlUntil(int32_t lower, int32_t upper) override;
        void exprMitlRelease(int32_t lower, int32_t upper) override;
        void exprMitlDisj() override;
        void exprMitlConj() override;
        void exprMitlNext() override;
        void exprMitlAtom() override;
        void exprSimulate(int32_t runs, int32_t boundKind, int32_t count, int32_t withPredicate,
                          int32_t filterCount) override;
        /** SCENARIO over the named symbol; an unknown name is reported by
            the builder's scenario(), not here. */
        void exprScenario(const char* name) override;
        /**
         * SCENARIO_BOUNDS of the lmin and lmax fields of the scenario the
         * model names; returned, not pushed.
         */
        expression_t exprScenarioBounds();

        // ---- operations of the builders --------------------------------

        /** False here; a query builder lets processes be referred to. */
        virtual bool allowProcessReferences();

    protected:
        /** A new integer constant at the current range. */
        expression_t makeConstant(int32_t value) const;
        /** The type wrapped as the prefix code asks; unknown codes leave it alone. */
        type_t applyPrefix(int32_t prefix, const type_t& type) const;
        /** Drops the top n expressions (at most all of them). */
        void popExpressions(size_t n);
        void pushFrame(const frame_t& frame);
        /** Drops the top scope; the global scope is never dropped. */
        void popFrame();
        /** Looks the name up in the innermost scope and its ancestors. */
        bool resolve(const std::string& name, symbol_t& symbol) const;

        // ---- stack discipline for the derived builders ----------------

        /**
         * Whether the expression stack holds n entries. When it does not,
         * "$syntax_error" is reported, the entries there are dropped and the
         * placeholder false is pushed n times, so the caller can go on.
         */
        bool requireExpressions(size_t n);
        /** Pops the top expression (the placeholder false when there is none). */
        expression_t popExpression();
        /** Pops the top type (VOID_TYPE when there is none). */
        type_t popType();
        /** The top type; VOID_TYPE is pushed first when there is none. */
        type_t& topType();
        /** The constant false at the current range, typed BOOL. */
        expression_t makeFalse() const;


        ExpressionStack fragments;
        std::vector<type_t> typeFragments;
        std::deque<frame_t> frames;
        TimedAutomataSystem* system;
        template_t* currentTemplate = nullptr;
        int32_t scalarCount = 0;

        /** Reports a reader out of step with the stacks ("$syntax_error"). */
        void reportStackFault();
        /**
         * Replaces the top n expressions by the node make() builds of them,
         * levels deep over the deepest operand; or by the too-deep
         * placeholder, reported when this node is the first refused.
         */
        template <typename Make>
        void combine(size_t n, uint32_t levels, Make make)
        {
            requireExpressions(n);
            uint32_t deepest = 0;
            for (size_t i = 0; i < n; ++i) {
                deepest = std::max(deepest, fragments.depth(i));
            }
            if (deepest == ExpressionStack::TOO_DEEP) {
                fragments.pop(n);
                pushTooDeep(false);
            } else if (deepest + levels > MAX_EXPRESSION_DEPTH) {
                fragments.pop(n);
                pushTooDeep(true);
            } else {
                expression_t expr = make();
                fragments.pop(n);
                fragments.push(expr, deepest + levels);
            }
        }

    private:
        void pushTooDeep(bool report);
        /** The expression's text for a message; never throws. */
        static std::string textOf(const expression_t& expr);
        void quantifierEnd(Constants::kind_t kind);
        /** Replaces the top n expressions by the query node of the kind
            over the operands that make() lists. */
        template <typename Make>
        void combineQuery(Constants::kind_t kind, size_t n, Make make);
    };
}

#endif
