#ifndef KORVAL_COMPILER_EXPRESSIONANALYSER_H
#define KORVAL_COMPILER_EXPRESSIONANALYSER_H

#include "base/Object.h"
#include "model/Expression.h"
#include "model/Range.h"
#include "model/Statement.h"
#include "model/Type.h"

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

class Compiler;
class Symbol;

/** No integer value range can be given for an expression or a type. */
class UndefinedRangeException : public std::logic_error
{
public:
    explicit UndefinedRangeException(const std::string& message) : std::logic_error(message) {}
};

/**
 * Analysis of model expressions on the compiler's variable layout, without
 * running them: the cells an lvalue may denote, sound value ranges, and
 * read and write sets. Identifiers resolve from the analyser's scope.
 */
class ExpressionAnalyser : public base::Object
{
public:
    /** One variable run an lvalue may denote: the layout node and its first cell. */
    using cell_t = std::pair<Symbol*, uint32_t>;
    using cellset_t = std::set<cell_t>;

    /** Above this many values a sum's range is not enumerated but taken as the full range. */
    static constexpr uint64_t maxSumValues = 65536;

    explicit ExpressionAnalyser(Compiler* compiler) : compiler(compiler) {}

    void setScope(Symbol* symbol) { scope = symbol; }
    Symbol* getScope() const { return scope; }

    /** The layout node an lvalue names, or null. */
    Symbol* getSymbol(const ZALT::expression_t& expr) const;
    /** Adds every cell the lvalue may denote. */
    void collectPossibleIndex(const ZALT::expression_t& expr, cellset_t& cells);
    /** The only cell the lvalue may denote, else (null, 0). */
    cell_t getUniqueIndex(const ZALT::expression_t& expr);

    /** The values a type admits. */
    ZALT::range_t getRange(const ZALT::type_t& type);
    /** The values an lvalue may hold. */
    ZALT::range_t getDeclaredRange(const ZALT::expression_t& expr);
    /** The values an expression may yield: every value it can take lies inside. */
    ZALT::range_t getRange(const ZALT::expression_t& expr);
    /** The values of left op right. */
    ZALT::range_t rangeOfBinary(const ZALT::expression_t& left, ZALT::Constants::kind_t op,
                                const ZALT::expression_t& right);
    /** The operator applied to two operand ranges (sound over every pair of values). */
    static ZALT::range_t combine(ZALT::range_t a, ZALT::Constants::kind_t op, ZALT::range_t b);

    /** Adds the cells the expression's operators read, and the reads of called functions. */
    void collectReads(const ZALT::expression_t& expr, std::set<uint32_t>& reads);
    /** Adds the cells every evaluation of the expression writes. */
    void collectWrites(const ZALT::expression_t& expr, std::set<uint32_t>& writes);
    /** Adds the reads of every expression of the function's body. */
    static void collectFunctionReads(Compiler* compiler, Symbol* function, std::set<uint32_t>& reads);

private:
    void addCells(const cellset_t& cells, std::set<uint32_t>& indices);
    void addCellsOf(const ZALT::expression_t& expr, std::set<uint32_t>& indices);
    void collectReferenceCells(Symbol* node, cellset_t& cells);

    Symbol* scope = nullptr;
    Compiler* compiler;
};

/** Hands every expression of a function body to the analyser's read collection. */
class FunctionAnalyserRead : public ZALT::ExpressionVisitor
{
public:
    FunctionAnalyserRead(ExpressionAnalyser* analyser, std::set<uint32_t>* reads) : analyser(analyser), reads(reads) {}
    void visitExpression(ZALT::expression_t expr) override;

private:
    ExpressionAnalyser* analyser;
    std::set<uint32_t>* reads;
};

#endif
