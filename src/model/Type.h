#ifndef KORVAL_MODEL_TYPE_H
#define KORVAL_MODEL_TYPE_H

#include "model/Constants.h"
#include "model/Expression.h"
#include "model/Position.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace ZALT
{
    class frame_t;
    class symbol_t;

    /**
     * The type of a symbol or an expression: a cheap handle over a tree of
     * shared, counted nodes that never change once built. The null handle
     * is "no type" and reads as kind UNKNOWN.
     *
     * Prefixes (const, urgent, committed, broadcast, meta), references,
     * names (LABEL) and ranges wrap the type in their child 0; arrays,
     * records, functions, processes and instances have children; the other
     * kinds are leaves. Every look-through operation stops at a node without
     * children, whatever its kind (DOUBLE, REAL_EXPRESSION and NUMBER count
     * as prefixes but have no child to look at).
     */
    class type_t
    {
    public:
        type_t() noexcept : data(nullptr) {}
        type_t(const type_t& other) noexcept;
        type_t(type_t&& other) noexcept : data(other.data) { other.data = nullptr; }
        type_t& operator=(const type_t& other) noexcept;
        type_t& operator=(type_t&& other) noexcept;
        ~type_t();

        /** A node with size children, each with an empty label and no type yet. */
        type_t(Constants::kind_t kind, const position_t& position, size_t size);

        bool operator==(const type_t& other) const noexcept { return data == other.data; }
        bool operator!=(const type_t& other) const noexcept { return data != other.data; }
        bool operator<(const type_t& other) const noexcept
        {
            return reinterpret_cast<uintptr_t>(data) < reinterpret_cast<uintptr_t>(other.data);
        }

        /** The kind; UNKNOWN for the null handle. */
        Constants::kind_t getKind() const noexcept;
        /** True for the null handle and for kind UNKNOWN. */
        bool isUnknown() const noexcept;
        /** Whether the kind is looked through as a prefix (false for the null handle). */
        bool isPrefix() const noexcept;
        static bool isPrefix(int32_t kind) noexcept;

        // The structural accessors require a non-empty handle and an
        // existing child.
        uint32_t size() const;
        type_t operator[](uint32_t index) const;
        const std::string& getLabel(uint32_t index) const;
        const position_t& getPosition() const;
        expression_t getExpression() const;

        /** Whether the type is of the kind, looking through prefixes, ranges, references and names. */
        bool is(Constants::kind_t kind) const;
        /** The first node below prefixes, ranges, references and names. */
        type_t stripPrefixes() const;
        /** Child count of the node below prefixes, references and names (not ranges). */
        uint32_t getFieldCount() const;
        /** Label of child index of that node. */
        const std::string& getFieldLabel(uint32_t index) const;
        /** The size (index) type of the array below prefixes, references and names. */
        type_t getArraySize() const;
        /** Position of the first field of the stripped type named so; -1 when none. */
        int32_t getFieldIndex(const std::string& name) const;
        /** The first base type that is no array. */
        type_t stripArrays() const;
        /**
         * The (lower, upper) bound expressions of the first range along the
         * chain of children 0; two empty expressions when the chain ends
         * without one.
         */
        std::pair<expression_t, expression_t> getRange() const;
        /**
         * Child index, looking through references and names; prefixes carry
         * over to the child, so an element of a constant array is constant.
         */
        type_t getChild(uint32_t index) const;
        type_t getElementType() const { return getChild(0); }

        bool isIntegral() const { return is(Constants::INT) || is(Constants::BOOL); }
        bool isNumber() const { return is(Constants::NUMBER) || is(Constants::INT); }
        bool isInvariant() const { return is(Constants::INVARIANT) || isIntegral(); }
        bool isGuard() const { return is(Constants::GUARD) || isInvariant(); }
        bool isConstraint() const { return is(Constants::CONSTRAINT) || isGuard(); }
        bool isFormula() const { return is(Constants::FORMULA) || isConstraint(); }

        /** A record of constant and non-constant fields is neither. */
        bool isConstant() const;
        bool isNonConstant() const;

        /** A full copy with the symbol replaced by the expression in every bound. */
        type_t subst(const symbol_t& symbol, const expression_t& expr) const;
        /** A full copy in which every name (LABEL) from becomes to. */
        type_t rename(const std::string& from, const std::string& to) const;

        /** The diagnostic form, as "(range (int) "0" "5")". */
        std::string toString() const;
        /** The declaration form, as "const int[0,5]". */
        std::string toDeclarationString() const;

        static type_t create(Constants::kind_t kind, const position_t& position = position_t());
        static type_t createPrefix(const type_t& type, Constants::kind_t kind,
                                   const position_t& position = position_t());
        static type_t createLabel(const type_t& type, const std::string& name,
                                  const position_t& position = position_t());
        static type_t createRange(const type_t& type, const expression_t& lower, const expression_t& upper,
                                  const position_t& position = position_t());
        static type_t createArray(const type_t& element, const type_t& size,
                                  const position_t& position = position_t());
        static type_t createStruct(const std::vector<type_t>& fields, const std::vector<std::string>& names,
                                   const position_t& position = position_t());
        static type_t createFunction(const type_t& result, const std::vector<type_t>& parameters,
                                     const std::vector<std::string>& names,
                                     const position_t& position = position_t());
        static type_t createTypeDef(const std::string& name, const type_t& type,
                                    const position_t& position = position_t());
        static type_t createProcess(const frame_t& frame, const position_t& position = position_t());
        static type_t createInstance(const frame_t& frame, const position_t& position = position_t());
        static type_t createLscInstance(const frame_t& frame, const position_t& position = position_t());
        static type_t createProcessSet(const type_t& type, const position_t& position = position_t());

    private:
        struct child_t;
        struct type_data;

        explicit type_t(type_data* data) noexcept;  // takes a reference
        static void release(type_data* node);
        static type_t createFromFrame(Constants::kind_t kind, const frame_t& frame, const position_t& position);
        static const type_data* lookThrough(const type_data* node, bool throughRange) noexcept;
        static bool hasConstancy(const type_data* node, bool constant);
        // The name, then per child a blank, "label:" when labelled, and the
        // child's text in the same form.
        static void appendNamed(std::string& out, const char* name, const type_data* node,
                                void (*append)(std::string&, const type_data*));
        static void appendText(std::string& out, const type_data* node);
        static void appendDeclaration(std::string& out, const type_data* node);

        type_data* data;
    };

    /** Writes toString(). */
    std::ostream& operator<<(std::ostream& out, const type_t& type);
}

#endif
