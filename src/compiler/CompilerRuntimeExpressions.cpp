/*
 * Each piece starts at a fresh label and ends with halt, and is wrapped together with the sets of
 * variables it reads and writes. In compile-only mode, a dump row then gives the piece's start
 * address, both variable sets and the expression's text. An expression whose range the analyser
 * cannot work out becomes a compile error placed at that expression. Clock bounds wrap an integer
 * piece with the clocks among the variables it could index.
 */
#include "compiler/Compiler.h"

#include "base/Exceptions.h"
#include "runtime/ClockExpression.h"

#include <iterator>

// Self-contained pieces of code for one model or query expression, wrapped
// as runtime expressions with the variables they read and write.

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    // Indices are written in ascending set order, separated by commas; an empty set writes
    // nothing.
    void writeSet(std::ostream& out, const std::set<uint32_t>& indices)
    {
        for (auto it = indices.begin(); it != indices.end(); ++it) {
            if (it != indices.begin()) {
                out << ',';
            }
            out << *it;
        }
    }

    /**
     * Runs f; an expression the analyser cannot give a range for is a
     * fault of the model or query, reported at the expression.
     */
    template <class F>
    auto reportingRanges(const expression_t& expr, F f) -> decltype(f())
    {
        try {
            // Only range errors are converted; any other exception passes through unchanged.
            return f();
        } catch (const UndefinedRangeException& error) {
            const position_t& position = expr.getPosition();
            throw CompileError(error.what(), position.start, position.end);
        }
    }
}

void Compiler::recordPiece(int32_t start, const std::set<uint32_t>& reads, const std::set<uint32_t>& writes,
                           const expression_t& expr)
{
    if (!compileOnly) {
        return;
    }
    std::ostream& out = expressionRows();
    // Row layout: start:reads:writes:text, for example "12:3,4:5:x = y".
    out << start << ':';
    writeSet(out, reads);
    out << ':';
    writeSet(out, writes);
    out << ':' << expr.toString() << '\n';
}

base::Pointer<Expression> Compiler::compileUpdate(const expression_t& expr)
{
    return reportingRanges(expr, [&] {
        const int32_t start = program->newLabel();
        emitExpression(expr);
        program->emit(expr.getPosition(), op_t::halt);
        std::set<uint32_t> reads;
        std::set<uint32_t> writes;
        // Unlike compileExpression, no possible-index cells are added to the reads.
        analyser->collectReads(expr, reads);
        analyser->collectWrites(expr, writes);
        recordPiece(start, reads, writes, expr);
        return program->createExpression(start, reads, writes);
    });
}

base::Pointer<Expression> Compiler::compileExpression(const expression_t& expr, int32_t mode)
{
    return reportingRanges(expr, [&] {
        const int32_t start = program->newLabel();
        const position_t& pos = expr.getPosition();
        // Mode 0 leaves an integer result; any other mode produces a double, returned with
        // opDoubleRet.
        if (mode == 0) {
            emitValue(expr);
        } else {
            if (expr.getKind() == FRACTION) {
                // A fraction pushes its numerator and its denominator and turns the pair into one
                // double.
                emitValue(expr[0]);
                emitValue(expr[1]);
                program->emit(pos, op_t::opRational2Double);
            } else if (expr.getKind() == DOUBLE) {
                // Only a literal: any other real-typed expression keeps its own code.
                system->integerOnly = false;
                program->emitDouble(pos, expr.getDoubleValue());
            } else if (expr.getType().isIntegral()) {
                emitValue(expr);
                program->emit(pos, op_t::opInt2Double);
            } else {
                // A clock's real value, or a real-valued expression left on the double stack.
                emitRealOperand(expr, expression_t());
            }
            program->emit(pos, op_t::opDoubleRet);
        }
        program->emit(pos, op_t::halt);
        std::set<uint32_t> reads;
        std::set<uint32_t> writes;
        analyser->collectReads(expr, reads);
        ExpressionAnalyser::cellset_t cells;
        // Reads also include every cell the analyser finds the expression could index, not only
        // the variables named directly.
        analyser->collectPossibleIndex(expr, cells);
        for (const ExpressionAnalyser::cell_t& cell : cells) {
            insertCellIndex(reads, cell);
        }
        analyser->collectWrites(expr, writes);
        recordPiece(start, reads, writes, expr);
        return program->createExpression(start, reads, writes);
    });
}

base::Pointer<ClockSupExpr> Compiler::compileClockBound(const expression_t& expr, bool infimum)
{
    return reportingRanges(expr, [&] {
        ExpressionAnalyser::cellset_t cells;
        analyser->collectPossibleIndex(expr, cells);
        std::set<uint32_t> variables;
        // Only the cells the expression could index are looked at, and getClocks keeps the clocks
        // among them.
        for (const ExpressionAnalyser::cell_t& cell : cells) {
            insertCellIndex(variables, cell);
        }
        base::Pointer<Expression> inner = compileExpression(expr, 0);
        const std::set<uint32_t> clocks = system->getClocks(variables);
        if (infimum) {
            return base::Pointer<ClockSupExpr>(new ClockInfExpr(inner, clocks));
        }
        return base::Pointer<ClockSupExpr>(new ClockSupExpr(inner, clocks));
    });
}

base::Pointer<ClockSupExpr> Compiler::compileSupExpression(const expression_t& expr)
{
    return compileClockBound(expr, false);
}

base::Pointer<ClockSupExpr> Compiler::compileInfExpression(const expression_t& expr)
{
    return compileClockBound(expr, true);
}
