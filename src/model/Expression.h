#ifndef KORVAL_MODEL_EXPRESSION_H
#define KORVAL_MODEL_EXPRESSION_H

#include "model/Constants.h"
#include "model/Position.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ZALT
{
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

        /** Same node, or both empty. */
        bool operator==(const expression_t& other) const noexcept { return data == other.data; }
        bool operator!=(const expression_t& other) const noexcept { return data != other.data; }
        /** Node addresses as unsigned numbers; false when either handle is empty. */
        bool operator<(const expression_t& other) const noexcept;

        /** A new top node sharing type, symbol and sub-expressions. */
        expression_t clone() const;
        /**
         * This expression with every IDENTIFIER of the symbol replaced by the
         * replacement (shared). Nodes with sub-expressions on the way are
         * rebuilt; leaves are shared.
         */
        expression_t subst(const symbol_t& symbol, const expression_t& replacement) const;

        /**
         * The text of the expression; the empty text for the empty handle.
         * So far only leaf nodes (identifiers, integer and double constants,
         * deadlock) have a text; kinds without precedence raise
         * std::runtime_error "Strange expression", and the remaining kinds
         * raise std::logic_error until their printed forms exist.
         */
        std::string toString(bool old = false) const;

        static expression_t createConstant(int32_t value, const position_t& position = position_t());
        static expression_t createDouble(double value, const position_t& position = position_t());
        static expression_t createIdentifier(const symbol_t& symbol, const position_t& position = position_t());
        static expression_t createBinary(Constants::kind_t kind, const expression_t& left,
                                         const expression_t& right, const position_t& position,
                                         const type_t& type);

    private:
        struct expression_data;

        explicit expression_t(expression_data* data) noexcept : data(data) {}
        static void release(expression_data* node);
        static expression_t make(Constants::kind_t kind, const position_t& position, size_t subs);

        expression_data* data;
    };
}

#endif
