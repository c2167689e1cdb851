#ifndef KORVAL_MODEL_EXPRESSION_H
#define KORVAL_MODEL_EXPRESSION_H

#include "model/Constants.h"
#include "model/Position.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

namespace ZALT
{
    class frame_t;
    class symbol_t;
    class type_t;

    /**
     * An expression of a model or a query: a cheap handle over a shared,
     * counted node. The empty handle is the absent expression (an edge
     * without guard, a variable without initialiser). Nodes are shared and
     * never copied on write: changing a sub-expression slot or the type
     * changes the expression for every holder; callers that must not do
     * that work on clone().
     *
     * The number of sub-expressions follows from the kind
     * (Constants::getArity); the n-ary kinds keep their count in the value.
     */
    class expression_t
    {
    public:
        expression_t() noexcept : data(nullptr) {}
        expression_t(const expression_t& other) noexcept;
        expression_t(expression_t&& other) noexcept : data(other.data) { other.data = nullptr; }
        /** Takes the new reference before dropping the old one: assigning a
            handle its own sub-expression is safe. */
        expression_t& operator=(const expression_t& other) noexcept;
        expression_t& operator=(expression_t&& other) noexcept;
        ~expression_t();

        /** A node of the kind without value, symbol, type or sub-expressions. */
        expression_t(Constants::kind_t kind, const position_t& position);

        bool empty() const noexcept { return data == nullptr; }

        // The accessors below require a non-empty handle; indices must lie
        // below getSize().
        Constants::kind_t getKind() const;
        const position_t& getPosition() const;
        /** The number of sub-expressions; 0 for the empty handle. */
        size_t getSize() const;
        int32_t getValue() const;
        int32_t getIndex() const { return getValue(); }
        int32_t getSync() const { return getValue(); }
        double getDoubleValue() const;
        expression_t& operator[](uint32_t index);
        const expression_t& operator[](uint32_t index) const;
        expression_t get(uint32_t index) const;
        type_t getType() const;
        void setType(const type_t& type);

        /**
         * The symbol the expression denotes: an identifier's own; through
         * sub-expression 0 of assignments, subscripts, fields, pre-increments
         * and pre-decrements, synchronisations, calls and scenarios; through
         * sub-expression 1 of inline ifs and commas; empty for every other
         * kind (post-increments and post-decrements included).
         */
        symbol_t getSymbol() const;

        /** The printing precedence of the node's kind; see the static form. */
        int32_t getPrecedence() const;
        /**
         * The printing precedence of the kind (higher binds tighter). Throws
         * std::runtime_error "Strange expression" for a kind without one.
         */
        static int32_t getPrecedence(Constants::kind_t kind);

        /** Same node, or both empty. */
        bool operator==(const expression_t& other) const noexcept { return data == other.data; }
        bool operator!=(const expression_t& other) const noexcept { return data != other.data; }
        /** Node addresses as unsigned numbers; false when either handle is empty. */
        bool operator<(const expression_t& other) const noexcept;

        /**
         * Structural equality: same size, kind, value (the double of DOUBLE
         * nodes, the integer otherwise) and symbol, and equal sub-expressions.
         * Types and positions are not compared.
         */
        bool equal(const expression_t& other) const;

        /** A new top node sharing type, symbol and sub-expressions. */
        expression_t clone() const;
        /**
         * This expression with every IDENTIFIER of the symbol replaced by the
         * replacement (shared). Nodes with sub-expressions on the way are
         * rebuilt; leaves are shared.
         */
        expression_t subst(const symbol_t& symbol, const expression_t& replacement) const;
        /** A copy of every node of the tree; types are shared. */
        expression_t deepClone() const;
        /** deepClone, with the symbol from replaced by to. */
        expression_t deepCloneRenaming(const symbol_t& from, const symbol_t& to) const;
        /**
         * deepClone, with every symbol looked up again by its name in the
         * first frame, else in the second (when not empty); a name neither
         * resolves leaves the copy without symbol.
         */
        expression_t deepCloneInFrames(const frame_t& first, const frame_t& second) const;

        // Read and write sets. The collectors only insert into the caller's
        // set. A call to a function whose symbol carries its function record
        // counts that function's recorded changes and dependencies.

        /** Adds every symbol that evaluating the expression may change. */
        void collectPossibleWrites(std::set<symbol_t>& symbols) const;
        /** Adds every symbol that evaluating the expression may read. */
        void collectPossibleReads(std::set<symbol_t>& symbols) const;
        bool changesAnyVariable() const;
        bool changesVariable(const std::set<symbol_t>& symbols) const;
        bool dependsOn(const std::set<symbol_t>& symbols) const;
        /** Whether a symbol of the set is among the assignment targets. */
        bool targetsAnyOf(const std::set<symbol_t>& symbols) const;

        /**
         * The text of the expression in the modelling and query syntax, with
         * parentheses only where precedence needs them; old selects ":=" for
         * plain assignments. The empty text for the empty handle. Throws
         * std::runtime_error "Strange expression" when the tree holds a kind
         * without precedence, and "Strange exception" when it holds a
         * scenario query or its bounds.
         */
        std::string toString(bool old = false) const;
        /** The printer behind toString: appends the text to out. On a
            throw, out may hold part of the text. */
        void append(std::string& out, bool old) const;

        static expression_t createConstant(int32_t value, const position_t& position = position_t());
        static expression_t createDouble(double value, const position_t& position = position_t());
        static expression_t createIdentifier(const symbol_t& symbol, const position_t& position = position_t());
        static expression_t createDeadlock(const position_t& position = position_t());
        static expression_t createUnary(Constants::kind_t kind, const expression_t& sub,
                                        const position_t& position, const type_t& type);
        static expression_t createBinary(Constants::kind_t kind, const expression_t& left,
                                         const expression_t& right, const position_t& position,
                                         const type_t& type);
        static expression_t createTernary(Constants::kind_t kind, const expression_t& first,
                                          const expression_t& second, const expression_t& third,
                                          const position_t& position, const type_t& type);
        /** The node holds the number of sub-expressions as its value, whatever the kind. */
        static expression_t createNary(Constants::kind_t kind, const std::vector<expression_t>& subs,
                                       const position_t& position, const type_t& type);
        static expression_t createDot(const expression_t& record, int32_t index,
                                      const position_t& position, const type_t& type);
        /** direction: 0 receive, 1 send, 2 neither. The node gets no type. */
        static expression_t createSync(const expression_t& channel, int32_t direction,
                                       const position_t& position = position_t());

    private:
        struct expression_data;

        explicit expression_t(expression_data* data) noexcept : data(data) {}
        static void release(expression_data* node);
        static expression_t make(Constants::kind_t kind, const position_t& position, size_t subs);

        template <typename SymbolOf>
        expression_t copyTree(const SymbolOf& symbolOf) const;
        void collectTargets(std::set<symbol_t>& symbols) const;

        expression_data* data;
    };

    /** Writes toString(false). */
    std::ostream& operator<<(std::ostream& out, const expression_t& expr);
}

#endif
