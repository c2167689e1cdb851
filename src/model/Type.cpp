/*
 * Implements type_t as an immutable tree of reference-counted type_data nodes. Each node holds a
 * kind, a position, an optional bound expression and a fixed array of labelled child handles.
 * Copying a handle shares its node, and release deletes a node once its count reaches zero, which
 * in turn releases its children. Queries walk down child 0 through wrapper kinds (prefixes, REF,
 * LABEL and, for some queries, RANGE) and stop at the first node without children. Nodes are
 * written only while freshly built by a creator, getChild, subst or rename, before another handle
 * shares them; two printers render a tree as a parenthesised diagnostic form or as declaration
 * syntax.
 */
#include "model/Type.h"

#include "model/CountedHandle.h"
#include "model/Symbol.h"

#include <boost/format.hpp>

#include <cassert>
#include <memory>
#include <ostream>

namespace ZALT
{
    using namespace Constants;

    // One slot of a node: the child's type and the name it carries. LABEL and TYPEDEF keep their
    // name on child 0, and structs, functions and frame-built kinds keep field or parameter names;
    // array, prefix and range slots stay unlabelled.
    struct type_t::child_t
    {
        std::string label;
        type_t type;  // destroyed before its label
    };

    struct type_t::type_data
    {
        // Reference count; it starts at 1 for the handle the public constructor returns, and
        // release deletes the node when it falls to 0.
        int32_t count = 1;
        kind_t kind;
        position_t position;
        // Holders are UNKNOWN leaves; a non-empty expression makes both printers treat the node as
        // a bound instead of printing it by its kind.
        expression_t expr;  // only in the bound holders of a range
        // Number of children, which is also the length of children; narrowed from size_t by the
        // constructor.
        uint32_t size;
        std::unique_ptr<child_t[]> children;  // released last to first

        // Leaves get no array, so children stays null and every loop over size does nothing; each
        // new slot has an empty label and a null type until a creator fills it.
        type_data(kind_t kind, const position_t& position, size_t size)
            : kind(kind), position(position), size(static_cast<uint32_t>(size)),
              children(size > 0 ? new child_t[size] : nullptr)
        {}

        // Raw node of the child at index, or null when that slot was never given a type; the index
        // is not checked, so callers test size first.
        const type_data* child(uint32_t index) const { return children[index].type.data; }
    };

    namespace
    {
        // The names of the kinds in the diagnostic form; null where the
        // kind prints as its number.
        const char* kindName(kind_t kind)
        {
            switch (kind) {
            case RATE: return "rate";
            case FRACTION: return "fraction";
            case CONSTANT: return "const";
            case ARRAY: return "array";
            case UNKNOWN: return "unknown";
            case VOID_TYPE: return "void";
            case CLOCK: return "clock";
            case INT: return "int";
            case BOOL: return "bool";
            case SCALAR: return "scalar";
            case LOCATION: return "location";
            case CHANNEL: return "channel";
            case COST: return "cost";
            case INVARIANT: return "invariant";
            case GUARD: return "guard";
            case DIFF: return "diff";
            case CONSTRAINT: return "constraint";
            case FORMULA: return "formula";
            case BRANCHPOINT: return "branchpoint";
            case TIOGRAPH: return "TIgraph";
            case INSTANCE_LINE: return "instance line";
            case MESSAGE: return "message";
            case CONDITION: return "condition";
            case UPDATE: return "update";
            case RANGE: return "range";
            case LABEL: return "label";
            case STRUCT: return "struct";
            case REF: return "ref";
            case URGENT: return "urgent";
            case COMMITTED: return "committed";
            case BROADCAST: return "broadcast";
            case TYPEDEF: return "def";
            case PROCESS: return "process";
            case INSTANCE: return "instance";
            case FUNCTION: return "function";
            case LSC_INSTANCE: return "LSC instance";
            default: return nullptr;
            }
        }

        // The names of the kinds in the declaration form (ARRAY, RANGE,
        // LABEL and TYPEDEF have forms of their own).
        const char* declarationName(kind_t kind)
        {
            switch (kind) {
            case RATE: return "rate";
            case CONSTANT: return "const";
            case UNKNOWN: return "unknown";
            case VOID_TYPE: return "void";
            case CLOCK: return "clock";
            case INT: return "int";
            case BOOL: return "bool";
            case SCALAR: return "scalar";
            case CHANNEL: return "chan";
            case COST: return "cost";
            case INVARIANT: return "invariant";
            case GUARD: return "guard";
            case DIFF: return "diff";
            case CONSTRAINT: return "constraint";
            case FORMULA: return "formula";
            case STRUCT: return "struct";
            case REF: return "ref";
            case URGENT: return "urgent";
            case COMMITTED: return "committed";
            case BROADCAST: return "broadcast";
            case PROCESS: return "process";
            case INSTANCE: return "instance";
            case FUNCTION: return "function";
            default: return nullptr;
            }
        }

        // A kind without a name is written as its number alone, children
        // and all.
        void appendNumbered(std::string& out, kind_t kind)
        {
            out += (boost::format("type(%1%)") % static_cast<int32_t>(kind)).str();
        }

        // The value of the lower bound that the builders give a plain int.
        constexpr int32_t PLAIN_INT_LOWER = -32767;
    }

    // ---- handles ------------------------------------------------------------

    void type_t::release(type_data* node)
    {
        // Deleting a node destroys its children array, whose handles release their own nodes in
        // turn, so one release can free a whole subtree that no other handle shares.
        if (--node->count == 0) {
            delete node;
        }
    }

    // Wraps an existing node and shares it, so the new handle holds a reference of its own and the
    // handle it came from keeps its reference.
    type_t::type_t(type_data* data) noexcept : data(data)
    {
        detail::share(data);
    }

    type_t::type_t(const type_t& other) noexcept : data(other.data)
    {
        detail::share(data);
    }

    type_t& type_t::operator=(const type_t& other) noexcept
    {
        detail::assign(data, other.data, release);
        return *this;
    }

    type_t& type_t::operator=(type_t&& other) noexcept
    {
        detail::moveAssign(data, other.data, release);
        return *this;
    }

    type_t::~type_t()
    {
        // Moved-from and default handles hold null and release nothing.
        if (data != nullptr) {
            release(data);
        }
    }

    // The new node's count already starts at 1, so this handle adopts it without sharing it again.
    type_t::type_t(kind_t kind, const position_t& position, size_t size)
        : data(new type_data(kind, position, size))
    {}

    kind_t type_t::getKind() const noexcept
    {
        // The null handle answers as UNKNOWN, matching isUnknown, so callers need no null test
        // before asking for the kind.
        return data == nullptr ? UNKNOWN : data->kind;
    }

    bool type_t::isUnknown() const noexcept
    {
        return data == nullptr || data->kind == UNKNOWN;
    }

    bool type_t::isPrefix(int32_t kind) noexcept
    {
        switch (kind) {
        case RATE: case FRACTION: case ARRAY:
        case FORMULA: case BRANCHPOINT:
        case FUNCTION: case LSC_INSTANCE:
            return false;
        default:
            // Any kind that is neither listed above nor inside the three spans counts as a prefix.
            // The answer therefore depends on the numeric order of the kinds in Constants, and
            // inserting a kind inside or between the spans changes which kinds are looked through.
            return !((kind >= UNKNOWN && kind <= CONSTRAINT)
                     || (kind >= TIOGRAPH && kind <= REF)
                     || (kind >= TYPEDEF && kind <= INSTANCE));
        }
    }

    bool type_t::isPrefix() const noexcept
    {
        return data != nullptr && isPrefix(data->kind);
    }

    uint32_t type_t::size() const
    {
        return data->size;
    }

    type_t type_t::operator[](uint32_t index) const
    {
        // Returns a new handle to the child's node, or a null handle when the slot was never
        // filled; the assert is the only bound check.
        assert(index < data->size);
        return data->children[index].type;
    }

    const std::string& type_t::getLabel(uint32_t index) const
    {
        assert(index < data->size);
        return data->children[index].label;
    }

    const position_t& type_t::getPosition() const
    {
        return data->position;
    }

    expression_t type_t::getExpression() const
    {
        return data->expr;
    }

    // ---- looking through wrappers -------------------------------------------

    const type_t::type_data* type_t::lookThrough(const type_data* node, bool throughRange) noexcept
    {
        // Descends child 0 while the node is a wrapper with a child, so ARRAY, STRUCT and leaves
        // end the walk. A wrapper whose child slot is empty yields null, and with throughRange
        // false a RANGE node is returned as it is.
        while (node != nullptr && node->size > 0
               && (isPrefix(node->kind) || node->kind == REF || node->kind == LABEL
                   || (throughRange && node->kind == RANGE))) {
            node = node->child(0);
        }
        return node;
    }

    bool type_t::is(kind_t kind) const
    {
        // Walks child 0 the way lookThrough does with ranges, but tests each node on the way, so a
        // wrapper can itself be asked for. For label(range(int)), is(LABEL), is(RANGE) and is(INT)
        // are all true, while is(BOOL) ends false at the int leaf.
        for (const type_data* node = data;;) {
            if (node == nullptr || node->kind == UNKNOWN) {
                return kind == UNKNOWN;
            }
            // DOUBLE and REAL_EXPRESSION end the walk before the general test, so they are never
            // looked through, even when they have a child.
            if (node->kind == DOUBLE || node->kind == REAL_EXPRESSION) {
                return kind == node->kind;
            }
            if (node->kind == kind) {
                return true;
            }
            if (node->size == 0
                || !(isPrefix(node->kind) || node->kind == RANGE || node->kind == REF || node->kind == LABEL)) {
                return false;
            }
            node = node->child(0);
        }
    }

    type_t type_t::stripPrefixes() const
    {
        // The result is a second handle onto part of this tree rather than a copy; a wrapper with
        // an empty child slot gives a null handle.
        return type_t(const_cast<type_data*>(lookThrough(data, true)));
    }

    uint32_t type_t::getFieldCount() const
    {
        // Ranges are not looked through here, so a range node reports its three children, and a
        // function counts its result as well as its parameters.
        const type_data* node = lookThrough(data, false);
        return node == nullptr ? 0 : node->size;
    }

    const std::string& type_t::getFieldLabel(uint32_t index) const
    {
        const type_data* node = lookThrough(data, false);
        assert(node != nullptr && index < node->size);
        return node->children[index].label;
    }

    type_t type_t::getArraySize() const
    {
        const type_data* node = lookThrough(data, false);
        // Child 1 of an array holds the index type that was given to createArray; the assert only
        // checks for two or more children, not for the ARRAY kind.
        assert(node != nullptr && node->size > 1);
        return node->children[1].type;
    }

    int32_t type_t::getFieldIndex(const std::string& name) const
    {
        // Linear search of the stripped node's labels in which the first match wins, so a
        // duplicate name resolves to its earlier slot.
        const type_data* node = lookThrough(data, true);
        if (node != nullptr) {
            for (uint32_t i = 0; i < node->size; ++i) {
                if (node->children[i].label == name) {
                    return static_cast<int32_t>(i);
                }
            }
        }
        return -1;
    }

    type_t type_t::stripArrays() const
    {
        const type_data* node = lookThrough(data, true);
        // Each element is stripped again before the next test, so label(array(ref(array(int))))
        // comes down to the int leaf. The result is that inner node itself, so the wrappers met on
        // the way are not part of it.
        while (node != nullptr && node->kind == ARRAY && node->size > 0) {
            node = lookThrough(node->child(0), true);
        }
        return type_t(const_cast<type_data*>(node));
    }

    std::pair<expression_t, expression_t> type_t::getRange() const
    {
        const type_data* node = data;
        // Follows child 0 whatever the kind, so an array yields its element's range and a function
        // yields its result's range; the first RANGE met wins.
        while (node != nullptr && node->kind != RANGE && node->size > 0) {
            node = node->child(0);
        }
        if (node == nullptr || node->kind != RANGE || node->size < 3) {
            return {};
        }
        const type_data* lower = node->child(1);
        const type_data* upper = node->child(2);
        // The bounds live in the expr of the UNKNOWN holder leaves that createRange places at
        // children 1 and 2.
        return {lower != nullptr ? lower->expr : expression_t(), upper != nullptr ? upper->expr : expression_t()};
    }

    type_t type_t::getChild(uint32_t index) const
    {
        const type_data* node = data;
        assert(node != nullptr);
        // Only REF and LABEL are looked through before indexing; prefixes are handled below, and
        // ranges are indexed as they are.
        while ((node->kind == REF || node->kind == LABEL) && node->size > 0 && node->child(0) != nullptr) {
            node = node->child(0);
        }
        // A prefix is rebuilt over the indexed child, recursing once per stacked prefix. With P a
        // prefix kind, P(array(int, size)).getChild(0) returns a new P node with a default
        // position over the int node. Because operator== compares node addresses, two calls give
        // handles that compare unequal.
        if (node->kind != UNKNOWN && isPrefix(node->kind) && node->size > 0 && node->child(0) != nullptr) {
            type_t wrapped(node->kind, position_t(), 1);
            wrapped.data->children[0].type = node->children[0].type.getChild(index);
            return wrapped;
        }
        assert(index < node->size);
        return node->children[index].type;
    }

    // ---- constancy ------------------------------------------------------------

    // One walk for both tests: isConstant asks with constant true,
    // isNonConstant with false. A missing child reads as an UNKNOWN leaf,
    // like the null handle.
    bool type_t::hasConstancy(const type_data* node, bool constant)
    {
        // Wrappers and arrays are both followed through child 0, so an array has the constancy of
        // its element.
        for (;;) {
            if (node == nullptr) {
                // A missing node counts as not constant: isConstant gets false and isNonConstant
                // gets true.
                return !constant;
            }
            switch (node->kind) {
            case STRUCT:
                // A struct needs every field to pass, so a struct with no fields passes both
                // tests.
                for (uint32_t i = 0; i < node->size; ++i) {
                    if (!hasConstancy(node->child(i), constant)) {
                        return false;
                    }
                }
                return true;
            case CONSTANT:
                return constant;
            // These kinds answer false to both questions, whatever their children hold.
            case PROCESS: case INSTANCE: case FUNCTION: case LSC_INSTANCE:
                return false;
            default:
                // A leaf of any other kind is non-constant: a CONSTANT node over int makes
                // isConstant true and isNonConstant false, while a bare int gives the reverse.
                if (node->size == 0) {
                    return !constant;
                }
                node = node->child(0);
            }
        }
    }

    bool type_t::isConstant() const
    {
        assert(data != nullptr);
        return hasConstancy(data, true);
    }

    bool type_t::isNonConstant() const
    {
        assert(data != nullptr);
        return hasConstancy(data, false);
    }

    // ---- copies ----------------------------------------------------------------

    type_t type_t::subst(const symbol_t& symbol, const expression_t& expr) const
    {
        // Every node is rebuilt, including subtrees that hold no bound, so the copy never shares
        // nodes with the original and compares unequal to it.
        if (data == nullptr) {
            return type_t();
        }
        type_t copy(data->kind, data->position, data->size);
        for (uint32_t i = 0; i < data->size; ++i) {
            copy.data->children[i].label = data->children[i].label;
            copy.data->children[i].type = data->children[i].type.subst(symbol, expr);
        }
        // Only bound holders carry an expression; an empty one is left as it is and is not passed
        // to subst.
        if (!data->expr.empty()) {
            copy.data->expr = data->expr.subst(symbol, expr);
        }
        return copy;
    }

    type_t type_t::rename(const std::string& from, const std::string& to) const
    {
        if (data == nullptr) {
            return type_t();
        }
        type_t copy(data->kind, data->position, data->size);
        // Expressions are kept unchanged; only the names on LABEL nodes are touched.
        copy.data->expr = data->expr;
        for (uint32_t i = 0; i < data->size; ++i) {
            copy.data->children[i].label = data->children[i].label;
            copy.data->children[i].type = data->children[i].type.rename(from, to);
        }
        // Field, parameter and typedef names are copied as they are. A LABEL's name is replaced
        // only when it equals from exactly, and only after its subtree has been renamed.
        if (data->kind == LABEL && data->size > 0 && data->children[0].label == from) {
            copy.data->children[0].label = to;
        }
        return copy;
    }

    // ---- text ------------------------------------------------------------------

    void type_t::appendNamed(std::string& out, const char* name, const type_data* node,
                             void (*append)(std::string&, const type_data*))
    {
        // For a label node named x over an int leaf, in diagnostic form, this yields label
        // x:(int), which appendText then wraps in parentheses.
        out += name;
        for (uint32_t i = 0; i < node->size; ++i) {
            out += ' ';
            if (!node->children[i].label.empty()) {
                out += node->children[i].label;
                out += ':';
            }
            append(out, node->child(i));
        }
    }

    void type_t::appendText(std::string& out, const type_data* node)
    {
        if (node == nullptr) {
            out += "unknown";
            return;
        }
        // A bound holder prints as its quoted expression, whatever its kind or children.
        if (!node->expr.empty()) {
            out += '"';
            out += node->expr.toString(false);
            out += '"';
            return;
        }
        const char* name = kindName(node->kind);
        // Kinds without a name, such as DOUBLE, NUMBER and PROCESS_SET, print as their number
        // without parentheses or children.
        if (name == nullptr) {
            appendNumbered(out, node->kind);
            return;
        }
        out += '(';
        appendNamed(out, name, node, appendText);
        out += ')';
    }

    void type_t::appendDeclaration(std::string& out, const type_data* node)
    {
        if (node == nullptr) {
            out += "unknown";
            return;
        }
        // Bound holders print nothing here, because the RANGE case writes their expressions
        // itself.
        if (!node->expr.empty()) {
            return;
        }
        switch (node->kind) {
        case ARRAY:
            if (node->size >= 2) {
                appendDeclaration(out, node->child(0));
                out += '[';
                // An array declared with a size N gets the index range
                // 0..N-1, whose upper bound holds N as its first operand. An
                // index type without such a bound (a named range, a scalar
                // set) is written as declared.
                const type_t& index = node->children[1].type;
                const expression_t upper = index.data != nullptr ? index.getRange().second : expression_t();
                if (upper.getSize() > 0 && !upper[0].empty()) {
                    out += upper[0].toString(false);
                } else {
                    appendDeclaration(out, index.data);
                }
                out += ']';
                return;
            }
            break;
        case RANGE:
            if (node->size >= 3) {
                appendDeclaration(out, node->child(0));
                const expression_t lower = node->child(1) != nullptr ? node->child(1)->expr : expression_t();
                const expression_t upper = node->child(2) != nullptr ? node->child(2)->expr : expression_t();
                // A lower bound equal to the plain-int value marks the default bounds the builders
                // give int, so that range prints as its base alone. Any other lower bound writes
                // both bounds, so bounds 0 and 5 over int give int[0,5].
                if (lower.empty() || lower.getValue() != PLAIN_INT_LOWER) {
                    out += '[';
                    out += lower.toString(false);
                    out += ',';
                    out += upper.toString(false);
                    out += ']';
                    appendDeclaration(out, node->child(1));
                }
                return;
            }
            break;
        case LABEL:
            if (node->size >= 1) {
                // A named type writes only its name, not the type it stands for.
                out += node->children[0].label;
                return;
            }
            break;
        case TYPEDEF:
            if (node->size >= 1) {
                // Written as typedef, then the declared type, then the name taken from child 0's
                // label.
                out += "typedef ";
                appendDeclaration(out, node->child(0));
                out += ' ';
                out += node->children[0].label;
                return;
            }
            break;
        default:
            break;
        }
        // Any other kind, and an array, range, label or typedef lacking its children, falls back
        // to its declaration name followed by its children in this form. CONSTANT over int reads
        // const int, and a struct with field a of int reads struct a:int; kinds with no
        // declaration name, such as ARRAY, FRACTION and LOCATION, print as their number.
        const char* name = declarationName(node->kind);
        if (name == nullptr) {
            appendNumbered(out, node->kind);
            return;
        }
        appendNamed(out, name, node, appendDeclaration);
    }

    std::string type_t::toString() const
    {
        std::string out;
        appendText(out, data);
        return out;
    }

    std::string type_t::toDeclarationString() const
    {
        std::string out;
        appendDeclaration(out, data);
        return out;
    }

    std::ostream& operator<<(std::ostream& out, const type_t& type)
    {
        // Writes the diagnostic form, not the declaration form.
        return out << type.toString();
    }

    // ---- creators --------------------------------------------------------------

    type_t type_t::create(kind_t kind, const position_t& position)
    {
        // A leaf with no children and no expression.
        return type_t(kind, position, 0);
    }

    type_t type_t::createPrefix(const type_t& type, kind_t kind, const position_t& position)
    {
        // Any kind given here wraps the type as its unlabelled child 0.
        type_t result(kind, position, 1);
        result.data->children[0].type = type;
        return result;
    }

    type_t type_t::createLabel(const type_t& type, const std::string& name, const position_t& position)
    {
        type_t result(LABEL, position, 1);
        result.data->children[0].label = name;
        result.data->children[0].type = type;
        return result;
    }

    type_t type_t::createRange(const type_t& type, const expression_t& lower, const expression_t& upper,
                               const position_t& position)
    {
        type_t result(RANGE, position, 3);
        result.data->children[0].type = type;
        // The bounds go into fresh UNKNOWN leaves at the same position, which getRange and the
        // declaration form read back.
        result.data->children[1].type = type_t(UNKNOWN, position, 0);
        result.data->children[1].type.data->expr = lower;
        result.data->children[2].type = type_t(UNKNOWN, position, 0);
        result.data->children[2].type.data->expr = upper;
        return result;
    }

    type_t type_t::createArray(const type_t& element, const type_t& size, const position_t& position)
    {
        type_t result(ARRAY, position, 2);
        result.data->children[0].type = element;
        // Child 1 is the index type, which getArraySize returns and the declaration form uses to
        // print the size.
        result.data->children[1].type = size;
        return result;
    }

    type_t type_t::createStruct(const std::vector<type_t>& fields, const std::vector<std::string>& names,
                                const position_t& position)
    {
        assert(fields.size() == names.size());
        type_t result(STRUCT, position, fields.size());
        for (size_t i = 0; i < fields.size(); ++i) {
            result.data->children[i].label = names[i];
            result.data->children[i].type = fields[i];
        }
        return result;
    }

    type_t type_t::createFunction(const type_t& result, const std::vector<type_t>& parameters,
                                  const std::vector<std::string>& names, const position_t& position)
    {
        assert(parameters.size() == names.size());
        // One slot more than there are parameters: child 0 holds the unlabelled result, and
        // parameter i sits at child i + 1.
        type_t function(FUNCTION, position, parameters.size() + 1);
        function.data->children[0].type = result;
        for (size_t i = 0; i < parameters.size(); ++i) {
            function.data->children[i + 1].label = names[i];
            function.data->children[i + 1].type = parameters[i];
        }
        return function;
    }

    type_t type_t::createTypeDef(const std::string& name, const type_t& type, const position_t& position)
    {
        type_t result(TYPEDEF, position, 1);
        result.data->children[0].label = name;
        result.data->children[0].type = type;
        return result;
    }

    type_t type_t::createFromFrame(kind_t kind, const frame_t& frame, const position_t& position)
    {
        // Each symbol of the frame becomes, in frame order, a child labelled with its name and
        // holding its type, so getFieldIndex finds a parameter by name.
        const uint32_t size = frame.getSize();
        type_t result(kind, position, size);
        for (uint32_t i = 0; i < size; ++i) {
            const symbol_t symbol = frame[i];
            result.data->children[i].label = symbol.getName();
            result.data->children[i].type = symbol.getType();
        }
        return result;
    }

    type_t type_t::createProcess(const frame_t& frame, const position_t& position)
    {
        return createFromFrame(PROCESS, frame, position);
    }

    type_t type_t::createInstance(const frame_t& frame, const position_t& position)
    {
        return createFromFrame(INSTANCE, frame, position);
    }

    type_t type_t::createLscInstance(const frame_t& frame, const position_t& position)
    {
        return createFromFrame(LSC_INSTANCE, frame, position);
    }

    type_t type_t::createProcessSet(const type_t& type, const position_t& position)
    {
        // Copies the given type's child slots, with their labels and shared child handles, instead
        // of wrapping the type itself. A null type gives a set with no children, and the new node
        // takes the given position, not the type's.
        const uint32_t size = type.data != nullptr ? type.data->size : 0;
        type_t result(PROCESS_SET, position, size);
        for (uint32_t i = 0; i < size; ++i) {
            result.data->children[i] = type.data->children[i];
        }
        return result;
    }
}
