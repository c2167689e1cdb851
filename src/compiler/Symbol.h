#ifndef KORVAL_COMPILER_SYMBOL_H
#define KORVAL_COMPILER_SYMBOL_H

#include "base/Object.h"
#include "model/Expression.h"
#include "model/Statement.h"
#include "model/Symbol.h"
#include "model/Type.h"

#include <cstdint>
#include <iostream>
#include <string>

/**
 * One node of the compiler's variable layout: a declared name, a record
 * field, the element of an array, the target of a reference or the result
 * of a function. It records the node's type, its array bounds, the number
 * of variable-table cells it covers and where they start (relative to the
 * parent; getOffset gives the absolute index).
 *
 * A parent holds its first and last child and each child its next sibling
 * by counted references; the parent link is plain. Holding the root keeps
 * the whole tree. A function's node walks the function's body to collect
 * its parameters, block locals and loop variables.
 */
class Symbol : public base::Object, public ZALT::AbstractStatementVisitor
{
public:
    std::string name;
    ZALT::type_t type;
    /** Initialiser of a declared variable, or the argument bound to a process parameter. */
    ZALT::expression_t value;
    bool hasValue = false;
    bool isParameter = false;
    bool isReference = false;
    /** The variable of an iteration over a type: its range may be empty, the loop then never runs. */
    bool isLoopVariable = false;
    int32_t arrayLower = 0;
    int32_t arrayUpper = 0;
    /** Function nodes: the variable index of the return slot. */
    int32_t resultIndex = 0;
    int32_t size = 0;
    uint32_t index = 0;
    ZALT::symbol_t symbol;
    int32_t offset = 0;
    /** The model record behind the symbol (variable, function or instance), or null. */
    void* data = nullptr;
    base::Pointer<Symbol> firstChild;
    base::Pointer<Symbol> lastChild;
    base::Pointer<Symbol> nextSibling;
    Symbol* parent = nullptr;

    Symbol() = default;
    Symbol(const Symbol&) = delete;
    Symbol& operator=(const Symbol&) = delete;
    ~Symbol() override;

    /** Appends a new child with the name and type and returns it. */
    Symbol* addChild(const std::string& name, const ZALT::type_t& type);
    /** Builds the sub-tree of one declaration; null when nothing usable was added. */
    Symbol* add(const std::string& name, const ZALT::type_t& type, void* data);
    /** Adds every symbol of the frame, setting index (frame position) and symbol on each node made. */
    void addFrame(const ZALT::frame_t& frame);
    /** The child standing for the symbol, else the parent's answer; null at the root. */
    Symbol* resolve(const ZALT::symbol_t& symbol);
    /** The first child whose index is the given one, or null. */
    Symbol* getChild(uint32_t index) const;
    /** The absolute offset: the sum of the offsets up to the root. */
    int32_t getOffset() const;
    /** Stores the absolute offset relative to the parent. */
    void setOffset(int32_t absolute);
    /** One line per node, children indented by four more blanks. */
    void print(const std::string& indent, std::ostream& out = std::cout) const;

    int32_t visitBlockStatement(ZALT::BlockStatement* statement) override;
    int32_t visitIterationStatement(ZALT::IterationStatement* statement) override;
};

#endif
