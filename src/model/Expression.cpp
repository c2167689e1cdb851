#include "model/Expression.h"

#include "model/CountedHandle.h"
#include "model/Symbol.h"
#include "model/Type.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace ZALT
{
    using namespace Constants;

    struct expression_t::expression_data
    {
        int32_t count = 1;
        position_t position;
        kind_t kind;
        // One 8-byte slot: a 32-bit integer (constant, field index,
        // direction, count of an n-ary node) or a double.
        union {
            int32_t integer;
            double real;
        } value;
        symbol_t symbol;
        type_t type;
        // Exactly getSize() slots, or none. Released last to first.
        std::unique_ptr<expression_t[]> sub;

        expression_data(kind_t kind, const position_t& position) : position(position), kind(kind)
        {
            value.real = 0.0;  // all eight bytes zero
        }

        size_t size() const
        {
            const int32_t arity = getArity(kind);
            return static_cast<size_t>(arity == VARIABLE_ARITY ? getInteger() : arity);
        }

        int32_t getInteger() const
        {
            int32_t result;
            std::memcpy(&result, &value, sizeof result);
            return result;
        }
    };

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
            release(data);
        }
    }

    expression_t::expression_t(kind_t kind, const position_t& position)
        : data(new expression_data(kind, position))
    {}

    expression_t expression_t::make(kind_t kind, const position_t& position, size_t subs)
    {
        expression_t expr(kind, position);
        if (subs > 0) {
            expr.data->sub.reset(new expression_t[subs]);
        }
        return expr;
    }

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
        return data == nullptr ? 0 : data->size();
    }

    int32_t expression_t::getValue() const
    {
        return data->getInteger();
    }

    double expression_t::getDoubleValue() const
    {
        return data->value.real;
    }

    expression_t& expression_t::operator[](uint32_t index)
    {
        return data->sub[index];
    }

    const expression_t& expression_t::operator[](uint32_t index) const
    {
        return data->sub[index];
    }

    expression_t expression_t::get(uint32_t index) const
    {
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
        return data != nullptr && other.data != nullptr
            && reinterpret_cast<uintptr_t>(data) < reinterpret_cast<uintptr_t>(other.data);
    }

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

    expression_t expression_t::subst(const symbol_t& symbol, const expression_t& replacement) const
    {
        if (data == nullptr) {
            return expression_t();
        }
        if (data->kind == IDENTIFIER && data->symbol == symbol) {
            return replacement;
        }
        const size_t n = data->size();
        if (n == 0) {
            return *this;
        }
        expression_t copy = clone();
        for (size_t i = 0; i < n; ++i) {
            copy.data->sub[i] = data->sub[i].subst(symbol, replacement);
        }
        return copy;
    }

    std::string expression_t::toString(bool old) const
    {
        if (data == nullptr) {
            return std::string();
        }
        if (!hasPrecedence(data->kind)) {
            throw std::runtime_error("Strange expression");
        }
        switch (data->kind) {
        case IDENTIFIER:
            return data->symbol.getName();
        case CONSTANT:
            return std::to_string(data->getInteger());
        case DOUBLE: {
            char text[64];
            std::snprintf(text, sizeof text, "%f", data->value.real);
            return text;
        }
        case DEADLOCK:
            return "deadlock";
        default:
            throw std::logic_error("No text for expressions of kind " + std::to_string(data->kind) + " yet");
        }
    }

    expression_t expression_t::createConstant(int32_t value, const position_t& position)
    {
        expression_t expr(CONSTANT, position);
        expr.data->value.integer = value;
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
        if (symbol != symbol_t()) {
            expr.data->type = symbol.getType();
        }
        return expr;
    }

    expression_t expression_t::createBinary(kind_t kind, const expression_t& left, const expression_t& right,
                                            const position_t& position, const type_t& type)
    {
        expression_t expr = make(kind, position, 2);
        expr.data->sub[0] = left;
        expr.data->sub[1] = right;
        expr.data->type = type;
        return expr;
    }
}
