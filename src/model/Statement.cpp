/*
 * Holds the ownership, return analysis and visitor walks of the statement tree. Each statement's
 * accept forwards to the visitor operation for its class; AbstractStatementVisitor gives the
 * default descent into loop bodies, blocks and branches, and ExpressionVisitor overrides it to
 * pass each statement's expressions to visitExpression before calling the base descent. The two
 * collecting visitors implement visitExpression by asking each expression for the symbols it may
 * write or read and adding them to a set the caller owns.
 */
#include "model/Statement.h"

#include <cassert>

namespace ZALT
{
    // Deleting the block runs its destructor, which deletes its statements, so the whole tree
    // under it goes.
    void BlockDeleter::operator()(BlockStatement* block) const noexcept
    {
        delete block;
    }

    // ---- ownership ----------------------------------------------------------

    BlockStatement::~BlockStatement()
    {
        // delete on a null entry does nothing, so null slots are allowed here.
        for (auto it = statements.rbegin(); it != statements.rend(); ++it) {
            delete *it;
        }
    }

    Statement* BlockStatement::pop()
    {
        assert(!statements.empty());
        // The caller takes over the statement, and the block's destructor will no longer delete
        // it; the assert checks only in debug builds.
        Statement* last = statements.back();
        statements.pop_back();
        return last;
    }

    IfStatement::~IfStatement()
    {
        // Either branch may be null; deleting null does nothing.
        delete thenStatement;
        delete elseStatement;
    }

    // ---- returns ------------------------------------------------------------

    bool BlockStatement::returns() const
    {
        // Only the last statement decides: a block ending in an if whose two branches both return
        // does return, while a null or missing last statement does not.
        return !statements.empty() && statements.back() != nullptr && statements.back()->returns();
    }

    bool IfStatement::returns() const
    {
        // Without an else part the condition may be false and control falls through, so the answer
        // is false.
        return elseStatement != nullptr && thenStatement != nullptr && thenStatement->returns()
               && elseStatement->returns();
    }

    // ---- double dispatch ----------------------------------------------------

#define KORVAL_ACCEPT(Class)                                \
    int32_t Class::accept(StatementVisitor* visitor)        \
    {                                                       \
        return visitor->visit##Class(this);                 \
    }

    // Each expansion defines accept for one class, e.g. IfStatement::accept calls
    // visitIfStatement(this), so the visitor sees the exact class.
    KORVAL_ACCEPT(EmptyStatement)
    KORVAL_ACCEPT(ExprStatement)
    KORVAL_ACCEPT(AssertStatement)
    KORVAL_ACCEPT(ForStatement)
    KORVAL_ACCEPT(IterationStatement)
    KORVAL_ACCEPT(WhileStatement)
    KORVAL_ACCEPT(DoWhileStatement)
    KORVAL_ACCEPT(BlockStatement)
    KORVAL_ACCEPT(SwitchStatement)
    KORVAL_ACCEPT(CaseStatement)
    KORVAL_ACCEPT(DefaultStatement)
    KORVAL_ACCEPT(IfStatement)
    KORVAL_ACCEPT(BreakStatement)
    KORVAL_ACCEPT(ContinueStatement)
    KORVAL_ACCEPT(ReturnStatement)

#undef KORVAL_ACCEPT

    // ---- AbstractStatementVisitor -------------------------------------------

    namespace
    {
        /** A sub-statement's walk; 0 for an absent one (an iteration whose
            body is still being read). */
        int32_t walk(Statement* statement, StatementVisitor* visitor)
        {
            return statement != nullptr ? statement->accept(visitor) : 0;
        }
    }

    int32_t AbstractStatementVisitor::visitStatement(Statement*)
    {
        // The default result for every simple statement; subclasses override it to act on them.
        return 0;
    }

    // The simple statements go to the catch-all.
#define KORVAL_SIMPLE_VISIT(Class)                                      \
    int32_t AbstractStatementVisitor::visit##Class(Class* statement)    \
    {                                                                   \
        return visitStatement(statement);                               \
    }

    KORVAL_SIMPLE_VISIT(EmptyStatement)
    KORVAL_SIMPLE_VISIT(ExprStatement)
    KORVAL_SIMPLE_VISIT(AssertStatement)
    KORVAL_SIMPLE_VISIT(BreakStatement)
    KORVAL_SIMPLE_VISIT(ContinueStatement)
    KORVAL_SIMPLE_VISIT(ReturnStatement)

#undef KORVAL_SIMPLE_VISIT

    int32_t AbstractStatementVisitor::visitForStatement(ForStatement* statement)
    {
        // The loops walk only their bodies; their expressions are handed on by ExpressionVisitor.
        return walk(statement->body, this);
    }

    int32_t AbstractStatementVisitor::visitIterationStatement(IterationStatement* statement)
    {
        return walk(statement->body, this);
    }

    int32_t AbstractStatementVisitor::visitWhileStatement(WhileStatement* statement)
    {
        return walk(statement->body, this);
    }

    int32_t AbstractStatementVisitor::visitDoWhileStatement(DoWhileStatement* statement)
    {
        return walk(statement->body, this);
    }

    int32_t AbstractStatementVisitor::visitBlockStatement(BlockStatement* statement)
    {
        // Null entries are skipped; an empty block gives 0, otherwise the result of the last
        // non-null statement.
        int32_t result = 0;
        for (Statement* s : statement->statements) {
            if (s != nullptr) {
                result = s->accept(this);
            }
        }
        return result;
    }

    int32_t AbstractStatementVisitor::visitSwitchStatement(SwitchStatement* statement)
    {
        // A SwitchStatement is a BlockStatement, so its clauses are walked as the block's
        // statements.
        return visitBlockStatement(statement);
    }

    int32_t AbstractStatementVisitor::visitCaseStatement(CaseStatement* statement)
    {
        return visitBlockStatement(statement);
    }

    int32_t AbstractStatementVisitor::visitDefaultStatement(DefaultStatement* statement)
    {
        return visitBlockStatement(statement);
    }

    int32_t AbstractStatementVisitor::visitIfStatement(IfStatement* statement)
    {
        // A missing then branch gives 0; when there is an else branch, its result replaces that of
        // the then branch.
        int32_t result = walk(statement->thenStatement, this);
        if (statement->elseStatement != nullptr) {
            result = statement->elseStatement->accept(this);
        }
        return result;
    }

    // ---- ExpressionVisitor --------------------------------------------------

    int32_t ExpressionVisitor::visitExprStatement(ExprStatement* statement)
    {
        // Only the expression matters here; the result is always 0.
        visitExpression(statement->expr);
        return 0;
    }

    int32_t ExpressionVisitor::visitAssertStatement(AssertStatement* statement)
    {
        visitExpression(statement->expr);
        return 0;
    }

    int32_t ExpressionVisitor::visitReturnStatement(ReturnStatement* statement)
    {
        visitExpression(statement->value);
        return 0;
    }

    int32_t ExpressionVisitor::visitForStatement(ForStatement* statement)
    {
        // The three head expressions go in the order they are written, all before the body.
        visitExpression(statement->init);
        visitExpression(statement->condition);
        visitExpression(statement->step);
        return AbstractStatementVisitor::visitForStatement(statement);
    }

    int32_t ExpressionVisitor::visitWhileStatement(WhileStatement* statement)
    {
        visitExpression(statement->condition);
        return AbstractStatementVisitor::visitWhileStatement(statement);
    }

    int32_t ExpressionVisitor::visitDoWhileStatement(DoWhileStatement* statement)
    {
        visitExpression(statement->condition);
        return AbstractStatementVisitor::visitDoWhileStatement(statement);
    }

    int32_t ExpressionVisitor::visitIfStatement(IfStatement* statement)
    {
        visitExpression(statement->condition);
        return AbstractStatementVisitor::visitIfStatement(statement);
    }

    int32_t ExpressionVisitor::visitBlockStatement(BlockStatement* statement)
    {
        // Local variables are the frame's symbols that carry a record.
        frame_t& frame = statement->frame;
        // A default frame handle means the block declares nothing, and the loop is skipped.
        if (frame != frame_t()) {
            for (uint32_t i = 0; i < frame.getSize(); ++i) {
                symbol_t symbol = frame[i];
                // A symbol without user data has no variable record and contributes no
                // initialiser.
                if (const void* user = symbol.getData()) {
                    visitExpression(static_cast<const variable_t*>(user)->initialiser);
                }
            }
        }
        // The walk's result is dropped: the block always answers 0.
        AbstractStatementVisitor::visitBlockStatement(statement);
        return 0;
    }

    int32_t ExpressionVisitor::visitSwitchStatement(SwitchStatement* statement)
    {
        // The switch expression comes before the clauses; visitBlockStatement, ExpressionVisitor's
        // own unless a subclass overrides it, then adds the block's initialisers and walks the
        // clauses.
        visitExpression(statement->expr);
        return visitBlockStatement(statement);
    }

    int32_t ExpressionVisitor::visitCaseStatement(CaseStatement* statement)
    {
        visitExpression(statement->expr);
        return visitBlockStatement(statement);
    }

    int32_t ExpressionVisitor::visitDefaultStatement(DefaultStatement* statement)
    {
        return visitBlockStatement(statement);
    }

    // ---- collecting visitors ------------------------------------------------

    void CollectChangesVisitor::visitExpression(expression_t expr)
    {
        // The set belongs to the caller and is never cleared here, so symbols build up across
        // statements and walks.
        expr.collectPossibleWrites(changes);
    }

    void CollectDependenciesVisitor::visitExpression(expression_t expr)
    {
        expr.collectPossibleReads(dependencies);
    }
}
