/*
 * Implements a reference-counted expression tree: each handle points at a shared node holding
 * kind, source position, an integer-or-double value, symbol, type and a child array whose length
 * comes from the kind's arity, or from the stored count for n-ary kinds. Copying a handle shares
 * the node; clone copies one node, while deepClone and its variants copy the whole tree and map
 * symbols on the way. Factory functions build nodes of each shape. The analyses walk the tree:
 * collectTargets follows an lvalue to its variables, collectPossibleWrites and
 * collectPossibleReads gather symbols, adding the changes and depends sets of called functions,
 * and the query methods intersect these with a given set.
 */
#include "model/Expression.h"

#include "model/CountedHandle.h"
#include "model/Records.h"
#include "model/Symbol.h"
#include "model/Type.h"

#include <cstring>
#include <memory>
#include <stdexcept>

namespace ZALT
{
    using namespace Constants;

    // The node shared by all handles copied from one another, so a change to its type or child
    // slots shows through every one of them.
    struct expression_t::expression_data
    {
        // Number of handles pointing here; a new node starts at 1 for the handle that creates it,
        // and release deletes it on reaching 0.
        int32_t count = 1;
        position_t position;
        kind_t kind;
        // One 8-byte slot: a 32-bit integer (constant, field index,
        // direction, count of an n-ary node) or a double.
        union {
            // Only DOUBLE nodes use real; all other kinds use the integer, and equal picks the
            // member by that same rule.
            int32_t integer;
            double real;
        } value;
        // Set by the factories only for identifiers; clone copies it for any node and copyTree
        // maps it.
        symbol_t symbol;
        type_t type;
        // Exactly getSize() slots, or none. Released last to first.
        std::unique_ptr<expression_t[]> sub;

        expression_data(kind_t kind, const position_t& position) : position(position), kind(kind)
        {
            // Writing the double clears all eight bytes, so a node whose integer is never set
            // reads 0 from getInteger.
            value.real = 0.0;  // all eight bytes zero
        }

        // Fixed-arity kinds give their arity, n-ary kinds their stored count: PLUS gives 2, a LIST
        // built from 3 subs gives 3, a CONSTANT gives 0.
        size_t size() const
        {
            const int32_t arity = getArity(kind);
            return static_cast<size_t>(arity == VARIABLE_ARITY ? getInteger() : arity);
        }

        int32_t getInteger() const
        {
            int32_t result;
            // Copying the bytes rather than reading value.integer keeps the read defined after
            // real was the member written last, as the constructor does.
            std::memcpy(&result, &value, sizeof result);
            return result;
        }
    };

    // Takes a non-null node; the last handle to let go deletes it, and the deleted child array
    // then releases each child, so an unshared subtree goes with it.
    void expression_t::release(expression_data* node)
    {
        if (--node->count == 0) {
            delete node;
        }
    }

    expression_t::expression_t(const expression_t& other) noexcept : data(other.data)
    {
        detail::share(data);
    }

    expression_t& expression_t::operator=(const expression_t& other) noexcept
    {
        // assign shares the new node before releasing the old one, so self-assignment and
        // assigning one of this node's own children stay valid.
        detail::assign(data, other.data, release);
        return *this;
    }

    expression_t& expression_t::operator=(expression_t&& other) noexcept
    {
        detail::moveAssign(data, other.data, release);
        return *this;
    }

    expression_t::~expression_t()
    {
        if (data != nullptr) {
            // Empty handles own nothing, so only a held node is released.
            release(data);
        }
    }

    expression_t::expression_t(kind_t kind, const position_t& position)
        : data(new expression_data(kind, position))
    {}

    // Allocates subs empty child slots, or no array for 0; callers must make subs match what
    // size() reports for the kind, storing the count for n-ary kinds as createNary does.
    expression_t expression_t::make(kind_t kind, const position_t& position, size_t subs)
    {
        expression_t expr(kind, position);
        if (subs > 0) {
            expr.data->sub.reset(new expression_t[subs]);
        }
        return expr;
    }

    // Requires a non-empty handle, as do the other accessors except getSize.
    kind_t expression_t::getKind() const
    {
        return data->kind;
    }

    const position_t& expression_t::getPosition() const
    {
        return data->position;
    }

    size_t expression_t::getSize() const
    {
        // An empty handle has size 0, so loops over children simply skip it.
        return data == nullptr ? 0 : data->size();
    }

    int32_t expression_t::getValue() const
    {
        // The integer slot: the constant of a CONSTANT, the field index of a DOT, the direction of
        // a SYNC, the count of an n-ary node.
        return data->getInteger();
    }

    double expression_t::getDoubleValue() const
    {
        return data->value.real;
    }

    expression_t& expression_t::operator[](uint32_t index)
    {
        // The index is not checked and must be below getSize(); replacing a child through the
        // reference is seen by every handle sharing this node.
        return data->sub[index];
    }

    const expression_t& expression_t::operator[](uint32_t index) const
    {
        return data->sub[index];
    }

    expression_t expression_t::get(uint32_t index) const
    {
        // Returns a handle sharing the child node rather than a reference to the slot.
        return data->sub[index];
    }

    type_t expression_t::getType() const
    {
        return data->type;
    }

    void expression_t::setType(const type_t& type)
    {
        data->type = type;
    }

    bool expression_t::operator<(const expression_t& other) const noexcept
    {
        // Orders by node address, so two handles are the same set key only when they share a node;
        // an empty handle is ordered neither before nor after any other.
        return data != nullptr && other.data != nullptr
            && reinterpret_cast<uintptr_t>(data) < reinterpret_cast<uintptr_t>(other.data);
    }

    // Copies only the top node: value, symbol and type are copied, but the children are the same
    // shared subtrees, so replacing the copy's child slots leaves this node alone.
    expression_t expression_t::clone() const
    {
        expression_t copy(data->kind, data->position);
        copy.data->value = data->value;
        copy.data->symbol = data->symbol;
        copy.data->type = data->type;
        if (data->sub) {
            const size_t n = data->size();
            copy.data->sub.reset(new expression_t[n]);
            for (size_t i = 0; i < n; ++i) {
                copy.data->sub[i] = data->sub[i];
            }
        }
        return copy;
    }

    // Clones every inner node on the way and shares the leaves. Example: substituting 5 for x in x
    // + y gives a new PLUS node whose child 0 is the replacement handle and child 1 the shared y
    // leaf.
    expression_t expression_t::subst(const symbol_t& symbol, const expression_t& replacement) const
    {
        if (data == nullptr) {
            return expression_t();
        }
        if (data->kind == IDENTIFIER && data->symbol == symbol) {
            // The replacement is shared, so every replaced place points at the same node.
            return replacement;
        }
        const size_t n = data->size();
        if (n == 0) {
            // Leaves other than matching identifiers come back as the same node, not a copy.
            return *this;
        }
        expression_t copy = clone();
        for (size_t i = 0; i < n; ++i) {
            copy.data->sub[i] = data->sub[i].subst(symbol, replacement);
        }
        return copy;
    }

    symbol_t expression_t::getSymbol() const
    {
        // Walks down without recursion; an empty slot on the way has no symbol.
        for (const expression_data* node = data; node != nullptr;) {
            // Assignments, array accesses, member access, pre-increments, syncs, calls and
            // scenarios continue in child 0, an inline if or comma in child 1. Example: a[i].f = 3
            // walks ASSIGN, DOT, ARRAY, then identifier a; post-increments and other kinds give
            // the empty symbol.
            switch (node->kind) {
            case IDENTIFIER:
                return node->symbol;
            case ASSIGN: case ASSPLUS: case ASSMINUS: case ASSDIV: case ASSMOD:
            case ASSMULT: case ASSAND: case ASSOR: case ASSXOR: case ASSLSHIFT:
            case ASSRSHIFT: case SCENARIO: case ARRAY: case PREINCREMENT:
            case PREDECREMENT: case DOT: case SYNC: case FUNCALL:
                // A call built with no children has no slot 0, so the walk ends with the empty
                // symbol.
                node = node->size() > 0 ? node->sub[0].data : nullptr;
                break;
            case INLINEIF: case COMMA:
                // For an inline if this is the then branch: c ? x : y yields the symbol of x.
                node = node->sub[1].data;
                break;
            default:
                return symbol_t();
            }
        }
        return symbol_t();
    }

    int32_t expression_t::getPrecedence(kind_t kind)
    {
        const int32_t precedence = Constants::getPrecedence(kind);
        if (precedence == NO_PRECEDENCE) {
            // Thrown for kinds without printing precedence, such as BOX, DIAMOND, the type kinds
            // or any number that is no kind.
            throw std::runtime_error("Strange expression");
        }
        return precedence;
    }

    int32_t expression_t::getPrecedence() const
    {
        return getPrecedence(data->kind);
    }

    bool expression_t::equal(const expression_t& other) const
    {
        // Structural equality on kind, child count, value, symbol and children; type and position
        // are not compared, and a node shared by both sides is equal at once.
        if (data == other.data) {
            return true;
        }
        if (data == nullptr || other.data == nullptr) {
            return false;
        }
        const size_t n = data->size();
        if (n != other.data->size() || data->kind != other.data->kind) {
            return false;
        }
        // Kinds other than DOUBLE compare the integer slot, which stays 0 where no factory set it,
        // so two PLUS nodes agree there.
        if (data->kind == DOUBLE ? data->value.real != other.data->value.real
                                 : data->getInteger() != other.data->getInteger()) {
            return false;
        }
        if (data->symbol != other.data->symbol) {
            return false;
        }
        for (size_t i = 0; i < n; ++i) {
            if (!data->sub[i].equal(other.data->sub[i])) {
                return false;
            }
        }
        return true;
    }

    // Builds a tree of new nodes, copying value and type and passing each symbol through symbolOf,
    // so changes to the copy never reach the source.
    template <typename SymbolOf>
    expression_t expression_t::copyTree(const SymbolOf& symbolOf) const
    {
        if (data == nullptr) {
            return expression_t();
        }
        // A node without a child array gets none in the copy either.
        const size_t n = data->sub ? data->size() : 0;
        expression_t copy = make(data->kind, data->position, n);
        copy.data->value = data->value;
        copy.data->type = data->type;
        copy.data->symbol = symbolOf(data->symbol);
        for (size_t i = 0; i < n; ++i) {
            copy.data->sub[i] = data->sub[i].copyTree(symbolOf);
        }
        return copy;
    }

    expression_t expression_t::deepClone() const
    {
        return copyTree([](const symbol_t& symbol) { return symbol; });
    }

    expression_t expression_t::deepCloneRenaming(const symbol_t& from, const symbol_t& to) const
    {
        // Example: renaming x to y turns x + x * z into a new tree y + y * z.
        return copyTree([&](const symbol_t& symbol) { return symbol == from ? to : symbol; });
    }

    expression_t expression_t::deepCloneInFrames(const frame_t& first, const frame_t& second) const
    {
        // Looks each name up in first, then in second when first is empty or lacks it; a name
        // found in neither, or an empty symbol, becomes the empty symbol.
        return copyTree([&](const symbol_t& symbol) {
            symbol_t found;
            if (symbol != symbol_t()) {
                const std::string name = symbol.getName();
                if (first == frame_t() || !first.resolve(name, found)) {
                    if (second != frame_t()) {
                        second.resolve(name, found);
                    }
                }
            }
            return found;
        });
    }

    void expression_t::collectTargets(std::set<symbol_t>& symbols) const
    {
        // Indices are not followed: a[i] = 0 adds a, not i.
        for (const expression_data* node = data; node != nullptr;) {
            switch (node->kind) {
            case IDENTIFIER:
                symbols.insert(node->symbol);
                return;
            case ASSIGN: case ASSPLUS: case ASSMINUS: case ASSDIV: case ASSMOD:
            case ASSMULT: case ASSAND: case ASSOR: case ASSXOR: case ASSLSHIFT:
            case ASSRSHIFT: case ARRAY: case PREINCREMENT: case PREDECREMENT:
            case DOT: case SYNC:
                node = node->sub[0].data;
                break;
            case INLINEIF:
                // Either branch may be the lvalue, so both count: (c ? a : b)[0] = 1 adds a and b.
                node->sub[1].collectTargets(symbols);
                node = node->sub[2].data;
                break;
            case COMMA:
                node = node->sub[1].data;
                break;
            default:
                // Other kinds, post-increments and calls included, name no variable here.
                return;
            }
        }
    }

    namespace
    {
        /** The record of the function a call names, when its symbol has one. */
        const function_t* calledFunction(const expression_t& call, type_t* type = nullptr)
        {
            // addFunction stores a function record as its symbol's user data; the cast reads it
            // back once the callee's symbol has user data and a FUNCTION type after stripPrefixes.
            if (call.getSize() == 0 || call[0].empty()) {
                return nullptr;
            }
            const symbol_t symbol = call[0].getSymbol();
            if (symbol == symbol_t() || symbol.getData() == nullptr) {
                return nullptr;
            }
            const type_t function = symbol.getType().stripPrefixes();
            if (function.getKind() != FUNCTION) {
                return nullptr;
            }
            if (type != nullptr) {
                *type = function;
            }
            return static_cast<const function_t*>(symbol.getData());
        }
    }

    void expression_t::collectPossibleWrites(std::set<symbol_t>& symbols) const
    {
        if (data == nullptr) {
            return;
        }
        const size_t n = data->size();
        // Children first, so writes nested in arguments or operands count too.
        for (size_t i = 0; i < n; ++i) {
            data->sub[i].collectPossibleWrites(symbols);
        }
        if (isAssignment(data->kind) || isIncrementOrDecrement(data->kind)) {
            // The target lies in child 0; post-increments reach here through
            // isIncrementOrDecrement even though collectTargets does not follow them.
            data->sub[0].collectTargets(symbols);
        } else if (data->kind == FUNCALL) {
            type_t type;
            if (const function_t* function = calledFunction(*this, &type)) {
                // Everything the function body may change counts as written by the call.
                symbols.insert(function->changes.begin(), function->changes.end());
                // Child 0 of the function type is its result; child i the
                // type of parameter i, which argument i binds.
                for (uint32_t i = 1; i < n && i < type.size(); ++i) {
                    const type_t parameter = type[i];
                    // Only a non-constant reference lets the function write the caller's variable:
                    // f(a[i]) adds a for int &r, nothing for const int &r or int v.
                    if (parameter.is(REF) && !parameter.isConstant()) {
                        data->sub[i].collectTargets(symbols);
                    }
                }
            }
        }
    }

    void expression_t::collectPossibleReads(std::set<symbol_t>& symbols) const
    {
        if (data == nullptr) {
            return;
        }
        const size_t n = data->size();
        for (size_t i = 0; i < n; ++i) {
            data->sub[i].collectPossibleReads(symbols);
        }
        // Every identifier counts as read, assignment targets and the callee's own name included:
        // x = y + 1 gives x and y.
        if (data->kind == IDENTIFIER) {
            symbols.insert(data->symbol);
        } else if (data->kind == FUNCALL) {
            if (const function_t* function = calledFunction(*this)) {
                symbols.insert(function->depends.begin(), function->depends.end());
            }
        }
    }

    namespace
    {
        bool intersects(const std::set<symbol_t>& a, const std::set<symbol_t>& b)
        {
            // Walks the smaller set and looks each symbol up in the larger; an empty set gives
            // false.
            const std::set<symbol_t>& small = a.size() <= b.size() ? a : b;
            const std::set<symbol_t>& large = a.size() <= b.size() ? b : a;
            for (const symbol_t& symbol : small) {
                if (large.count(symbol) > 0) {
                    return true;
                }
            }
            return false;
        }
    }

    bool expression_t::changesAnyVariable() const
    {
        std::set<symbol_t> writes;
        collectPossibleWrites(writes);
        return !writes.empty();
    }

    bool expression_t::changesVariable(const std::set<symbol_t>& symbols) const
    {
        std::set<symbol_t> writes;
        collectPossibleWrites(writes);
        return intersects(writes, symbols);
    }

    bool expression_t::dependsOn(const std::set<symbol_t>& symbols) const
    {
        std::set<symbol_t> reads;
        collectPossibleReads(reads);
        return intersects(reads, symbols);
    }

    bool expression_t::targetsAnyOf(const std::set<symbol_t>& symbols) const
    {
        std::set<symbol_t> targets;
        collectTargets(targets);
        return intersects(targets, symbols);
    }

    expression_t expression_t::createConstant(int32_t value, const position_t& position)
    {
        expression_t expr(CONSTANT, position);
        expr.data->value.integer = value;
        // Constants are typed INT here; callers needing another type set it afterwards.
        expr.data->type = type_t::create(INT);
        return expr;
    }

    expression_t expression_t::createDouble(double value, const position_t& position)
    {
        expression_t expr(DOUBLE, position);
        expr.data->value.real = value;
        expr.data->type = type_t::create(DOUBLE);
        return expr;
    }

    expression_t expression_t::createIdentifier(const symbol_t& symbol, const position_t& position)
    {
        expression_t expr(IDENTIFIER, position);
        expr.data->symbol = symbol;
        // With the empty symbol the node keeps the default type.
        if (symbol != symbol_t()) {
            expr.data->type = symbol.getType();
        }
        return expr;
    }

    expression_t expression_t::createBinary(kind_t kind, const expression_t& left, const expression_t& right,
                                            const position_t& position, const type_t& type)
    {
        // Children are shared, not copied; kind must be one getArity reports as 2, so size()
        // matches the two slots.
        expression_t expr = make(kind, position, 2);
        expr.data->sub[0] = left;
        expr.data->sub[1] = right;
        expr.data->type = type;
        return expr;
    }

    expression_t expression_t::createDeadlock(const position_t& position)
    {
        expression_t expr(DEADLOCK, position);
        // A deadlock node is typed as a constraint.
        expr.data->type = type_t::create(CONSTRAINT);
        return expr;
    }

    expression_t expression_t::createUnary(kind_t kind, const expression_t& sub, const position_t& position,
                                           const type_t& type)
    {
        expression_t expr = make(kind, position, 1);
        expr.data->sub[0] = sub;
        expr.data->type = type;
        return expr;
    }

    expression_t expression_t::createTernary(kind_t kind, const expression_t& first, const expression_t& second,
                                             const expression_t& third, const position_t& position,
                                             const type_t& type)
    {
        expression_t expr = make(kind, position, 3);
        expr.data->sub[0] = first;
        expr.data->sub[1] = second;
        expr.data->sub[2] = third;
        expr.data->type = type;
        return expr;
    }

    expression_t expression_t::createNary(kind_t kind, const std::vector<expression_t>& subs,
                                          const position_t& position, const type_t& type)
    {
        expression_t expr = make(kind, position, subs.size());
        // size() reads this count for n-ary kinds; an empty vector gives no child array and size
        // 0.
        expr.data->value.integer = static_cast<int32_t>(subs.size());
        for (size_t i = 0; i < subs.size(); ++i) {
            expr.data->sub[i] = subs[i];
        }
        expr.data->type = type;
        return expr;
    }

    expression_t expression_t::createDot(const expression_t& record, int32_t index, const position_t& position,
                                         const type_t& type)
    {
        expression_t expr = make(DOT, position, 1);
        // getValue reads this field index back.
        expr.data->value.integer = index;
        expr.data->sub[0] = record;
        expr.data->type = type;
        return expr;
    }

    expression_t expression_t::createSync(const expression_t& channel, int32_t direction,
                                          const position_t& position)
    {
        expression_t expr = make(SYNC, position, 1);
        // The direction sits in the integer slot; no type is set, so the node keeps the default.
        expr.data->value.integer = direction;
        expr.data->sub[0] = channel;
        return expr;
    }
}
