#ifndef KORVAL_MODEL_STATEMENT_H
#define KORVAL_MODEL_STATEMENT_H

#include "model/Declarations.h"
#include "model/Expression.h"
#include "model/Symbol.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace ZALT
{
    class StatementVisitor;

    /**
     * A statement of a function body. Statement trees are owned top-down: a
     * statement owns every statement it points to and deletes it with
     * itself; expressions, frames and symbols are shared handles. So
     * statements are not copied.
     */
    class Statement
    {
    public:
        Statement() = default;
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        virtual ~Statement() = default;

        /** Calls the visitor's operation for this statement's class and
            returns its result. */
        virtual int32_t accept(StatementVisitor* visitor) = 0;
        /** Whether the statement always ends by executing a return. */
        virtual bool returns() const = 0;
        /** The source text, each line after the first nesting level
            indented by prefix plus four blanks per level. */
        virtual std::string toString(const std::string& prefix) const = 0;
    };

    class EmptyStatement : public Statement
    {
    public:
        int32_t accept(StatementVisitor* visitor) override;
        bool returns() const override { return false; }
        std::string toString(const std::string& prefix) const override;
    };

    class ExprStatement : public Statement
    {
    public:
        explicit ExprStatement(const expression_t& expr) : expr(expr) {}
        int32_t accept(StatementVisitor* visitor) override;
        bool returns() const override { return false; }
        std::string toString(const std::string& prefix) const override;

        expression_t expr;
    };

    class AssertStatement : public Statement
    {
    public:
        explicit AssertStatement(const expression_t& expr) : expr(expr) {}
        int32_t accept(StatementVisitor* visitor) override;
        bool returns() const override { return false; }
        std::string toString(const std::string& prefix) const override;

        expression_t expr;  // the asserted condition
    };

    class ForStatement : public Statement
    {
    public:
        ForStatement(const expression_t& init, const expression_t& condition, const expression_t& step,
                     Statement* body)
            : init(init), condition(condition), step(step), body(body)
        {}
        ~ForStatement() override { delete body; }
        int32_t accept(StatementVisitor* visitor) override;
        bool returns() const override { return false; }
        std::string toString(const std::string& prefix) const override;

        expression_t init;
        expression_t condition;
        expression_t step;
        Statement* body;
    };

    /** for (i : T) body: the loop variable ranges over a type. */
    class IterationStatement : public Statement
    {
    public:
        /** The reader makes the statement when it reads the loop head and
            sets the body when the loop ends. */
        IterationStatement(const symbol_t& symbol, const frame_t& frame, Statement* body)
            : frame(frame), symbol(symbol), body(body)
        {}
        ~IterationStatement() override { delete body; }
        int32_t accept(StatementVisitor* visitor) override;
        bool returns() const override { return false; }
        std::string toString(const std::string& prefix) const override;

        frame_t frame;    // holds the loop variable
        symbol_t symbol;  // the loop variable
        Statement* body;
    };

    class WhileStatement : public Statement
    {
    public:
        WhileStatement(const expression_t& condition, Statement* body) : condition(condition), body(body) {}
        ~WhileStatement() override { delete body; }
        int32_t accept(StatementVisitor* visitor) override;
        bool returns() const override { return false; }
        std::string toString(const std::string& prefix) const override;

        expression_t condition;
        Statement* body;
    };

    class DoWhileStatement : public Statement
    {
    public:
        DoWhileStatement(Statement* body, const expression_t& condition) : body(body), condition(condition) {}
        ~DoWhileStatement() override { delete body; }
        int32_t accept(StatementVisitor* visitor) override;
        bool returns() const override { return body != nullptr && body->returns(); }
        std::string toString(const std::string& prefix) const override;

        Statement* body;
        expression_t condition;
    };

    /**
     * A block: its own declarations and statements in a scope frame. The
     * declarations_t part's frame stays empty; the scope is the block's own
     * frame field.
     */
    class BlockStatement : public Statement, public declarations_t
    {
    public:
        using iterator = std::vector<Statement*>::iterator;
        using const_iterator = std::vector<Statement*>::const_iterator;

        explicit BlockStatement(const frame_t& frame) : frame(frame) {}
        /** Deletes the statements from the last to the first. */
        ~BlockStatement() override;
        int32_t accept(StatementVisitor* visitor) override;
        /** What the last statement answers; false for an empty block. */
        bool returns() const override;
        /** Each statement with the prefix, followed by a newline. */
        std::string toString(const std::string& prefix) const override;

        iterator begin() { return statements.begin(); }
        iterator end() { return statements.end(); }
        const_iterator begin() const { return statements.begin(); }
        const_iterator end() const { return statements.end(); }
        bool empty() const { return statements.empty(); }
        /** The last statement; the block must not be empty. */
        Statement* back() { return statements.back(); }
        /** Removes the last statement and hands it to the caller. */
        Statement* pop();
        /** Appends a statement; the block becomes its owner. */
        void push(Statement* statement) { statements.push_back(statement); }

        std::vector<Statement*> statements;
        frame_t frame;
    };

    /** switch (expr) { clauses }: the statements are the case and default clauses. */
    class SwitchStatement : public BlockStatement
    {
    public:
        SwitchStatement(const frame_t& frame, const expression_t& expr) : BlockStatement(frame), expr(expr) {}
        int32_t accept(StatementVisitor* visitor) override;
        bool returns() const override { return false; }
        std::string toString(const std::string& prefix) const override;

        expression_t expr;
    };

    class CaseStatement : public BlockStatement
    {
    public:
        CaseStatement(const frame_t& frame, const expression_t& expr) : BlockStatement(frame), expr(expr) {}
        int32_t accept(StatementVisitor* visitor) override;
        bool returns() const override { return false; }
        std::string toString(const std::string& prefix) const override;

        expression_t expr;  // the case value
    };

    class DefaultStatement : public BlockStatement
    {
    public:
        explicit DefaultStatement(const frame_t& frame) : BlockStatement(frame) {}
        int32_t accept(StatementVisitor* visitor) override;
        bool returns() const override { return false; }
        std::string toString(const std::string& prefix) const override;
    };

    class IfStatement : public Statement
    {
    public:
        /** elseStatement is null when there is no else part. */
        IfStatement(const expression_t& condition, Statement* thenStatement, Statement* elseStatement = nullptr)
            : condition(condition), thenStatement(thenStatement), elseStatement(elseStatement)
        {}
        ~IfStatement() override;
        int32_t accept(StatementVisitor* visitor) override;
        /** Only with an else part, and then when both branches return. */
        bool returns() const override;
        std::string toString(const std::string& prefix) const override;

        expression_t condition;
        Statement* thenStatement;
        Statement* elseStatement;
    };

    class BreakStatement : public Statement
    {
    public:
        int32_t accept(StatementVisitor* visitor) override;
        bool returns() const override { return false; }
        std::string toString(const std::string& prefix) const override;
    };

    class ContinueStatement : public Statement
    {
    public:
        int32_t accept(StatementVisitor* visitor) override;
        bool returns() const override { return false; }
        std::string toString(const std::string& prefix) const override;
    };

    class ReturnStatement : public Statement
    {
    public:
        ReturnStatement() = default;
        explicit ReturnStatement(const expression_t& value) : value(value) {}
        int32_t accept(StatementVisitor* visitor) override;
        bool returns() const override { return true; }
        std::string toString(const std::string& prefix) const override;

        expression_t value;  // empty for a return without value
    };

    /** One operation per statement class; Statement::accept calls the right one. */
    class StatementVisitor
    {
    public:
        virtual ~StatementVisitor() = default;
        virtual int32_t visitEmptyStatement(EmptyStatement* statement) = 0;
        virtual int32_t visitExprStatement(ExprStatement* statement) = 0;
        virtual int32_t visitAssertStatement(AssertStatement* statement) = 0;
        virtual int32_t visitForStatement(ForStatement* statement) = 0;
        virtual int32_t visitIterationStatement(IterationStatement* statement) = 0;
        virtual int32_t visitWhileStatement(WhileStatement* statement) = 0;
        virtual int32_t visitDoWhileStatement(DoWhileStatement* statement) = 0;
        virtual int32_t visitBlockStatement(BlockStatement* statement) = 0;
        virtual int32_t visitSwitchStatement(SwitchStatement* statement) = 0;
        virtual int32_t visitCaseStatement(CaseStatement* statement) = 0;
        virtual int32_t visitDefaultStatement(DefaultStatement* statement) = 0;
        virtual int32_t visitIfStatement(IfStatement* statement) = 0;
        virtual int32_t visitBreakStatement(BreakStatement* statement) = 0;
        virtual int32_t visitContinueStatement(ContinueStatement* statement) = 0;
        virtual int32_t visitReturnStatement(ReturnStatement* statement) = 0;
    };

    /**
     * Descends into nested statements and hands every simple statement
     * (empty, expression, assert, break, continue, return) to
     * visitStatement. Switch, case and default clauses go through
     * visitBlockStatement, so an override of it serves them too. Each walk
     * returns the result of the last call it makes.
     */
    class AbstractStatementVisitor : public StatementVisitor
    {
    public:
        int32_t visitEmptyStatement(EmptyStatement* statement) override;
        int32_t visitExprStatement(ExprStatement* statement) override;
        int32_t visitAssertStatement(AssertStatement* statement) override;
        int32_t visitForStatement(ForStatement* statement) override;
        int32_t visitIterationStatement(IterationStatement* statement) override;
        int32_t visitWhileStatement(WhileStatement* statement) override;
        int32_t visitDoWhileStatement(DoWhileStatement* statement) override;
        int32_t visitBlockStatement(BlockStatement* statement) override;
        int32_t visitSwitchStatement(SwitchStatement* statement) override;
        int32_t visitCaseStatement(CaseStatement* statement) override;
        int32_t visitDefaultStatement(DefaultStatement* statement) override;
        int32_t visitIfStatement(IfStatement* statement) override;
        int32_t visitBreakStatement(BreakStatement* statement) override;
        int32_t visitContinueStatement(ContinueStatement* statement) override;
        int32_t visitReturnStatement(ReturnStatement* statement) override;
        /** The catch-all of the simple statements; 0 here. */
        virtual int32_t visitStatement(Statement* statement);
    };

    /**
     * Hands every expression of a statement tree to visitExpression, in
     * source order: the initialisers of a block's variables before its
     * statements, a loop's or branch's expressions before its body. The
     * empty value of a return without value is passed as well; nothing of
     * an iteration's loop variable is.
     */
    class ExpressionVisitor : public AbstractStatementVisitor
    {
    public:
        int32_t visitExprStatement(ExprStatement* statement) override;
        int32_t visitAssertStatement(AssertStatement* statement) override;
        int32_t visitForStatement(ForStatement* statement) override;
        int32_t visitWhileStatement(WhileStatement* statement) override;
        int32_t visitDoWhileStatement(DoWhileStatement* statement) override;
        int32_t visitBlockStatement(BlockStatement* statement) override;
        int32_t visitSwitchStatement(SwitchStatement* statement) override;
        int32_t visitCaseStatement(CaseStatement* statement) override;
        int32_t visitDefaultStatement(DefaultStatement* statement) override;
        int32_t visitIfStatement(IfStatement* statement) override;
        int32_t visitReturnStatement(ReturnStatement* statement) override;

        virtual void visitExpression(expression_t expr) = 0;
    };

    /** Adds to the caller's set every symbol the statements may change. */
    class CollectChangesVisitor : public ExpressionVisitor
    {
    public:
        explicit CollectChangesVisitor(std::set<symbol_t>& changes) : changes(changes) {}

        void visitExpression(expression_t expr) override;

    private:
        std::set<symbol_t>& changes;
    };

    /** Adds to the caller's set every symbol the statements may read. */
    class CollectDependenciesVisitor : public ExpressionVisitor
    {
    public:
        explicit CollectDependenciesVisitor(std::set<symbol_t>& dependencies) : dependencies(dependencies) {}

        void visitExpression(expression_t expr) override;

    private:
        std::set<symbol_t>& dependencies;
    };
}

#endif
