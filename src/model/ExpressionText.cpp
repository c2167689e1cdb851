// The text output of expressions: every kind's printed form, with
// parentheses only where the precedence of a sub-expression needs them.

#include "model/Expression.h"

#include "model/Symbol.h"
#include "model/Type.h"

#include <cstdio>
#include <ostream>
#include <stdexcept>

namespace ZALT
{
    using namespace Constants;

    namespace
    {
        /**
         * "%f" of the value, appended in place. The text of a large double
         * has hundreds of digits (1e300 takes 308 characters), so the
         * room is taken from what the formatter says it needs.
         */
        void appendFixed(std::string& out, double value)
        {
            // Called with a null buffer and size 0, snprintf only measures: it returns the
            // character count without the terminating zero, or a negative number on an encoding
            // error.
            const int length = std::snprintf(nullptr, 0, "%f", value);
            // A failed measurement appends nothing, so the caller's text goes on without the
            // number.
            if (length <= 0) {
                return;
            }
            // The string grows first and the digits are then written straight into the new tail,
            // so no temporary buffer of unknown size is needed.
            const size_t at = out.size();
            out.resize(at + static_cast<size_t>(length));
            // The string keeps room for its terminating zero after size().
            std::snprintf(&out[at], static_cast<size_t>(length) + 1, "%f", value);
        }

        // Walks one tree depth first, writing into a string it borrows. The helpers call back into
        // print on the same object, so the old flag reaches every nested node; the one exception
        // is the bound of a statistical query.
        class Printer
        {
        public:
            // Only a reference to out is kept, so the printer must not outlive the string it
            // writes into.
            Printer(std::string& out, bool old) : out(out), old(old) {}

            void print(const expression_t& expr);

        private:
            std::string& out;
            // The only case that reads it is ASSIGN, which chooses ":=" over "=".
            const bool old;

            /** Written in parentheses when its precedence is below p (or at
                p when orEqual): the rule of operands. */
            void operand(const expression_t& expr, int32_t p, bool orEqual)
            {
                // A missing operand prints as nothing, leaving its operator text in place.
                if (expr.empty()) {
                    return;
                }
                const int32_t q = expr.getPrecedence();
                // A worked case: a MINUS whose right operand is another MINUS has q equal to p
                // with orEqual set, so a - (b - c) keeps its parentheses. The same shape on the
                // left, (a - b) - c, is printed as a - b - c.
                if (q < p || (orEqual && q == p)) {
                    out += '(';
                    print(expr);
                    out += ')';
                } else {
                    print(expr);
                }
            }

            /** An operator written before or after its one operand. */
            void unary(const expression_t& expr, int32_t p, const char* before, const char* after)
            {
                out += before;
                // Here orEqual is false, so an operand of the same precedence is written without
                // parentheses.
                operand(expr[0], p, false);
                out += after;
            }

            void binary(const expression_t& expr, int32_t p, const char* op)
            {
                // Only the right side also brackets at equal precedence, which prints chains of
                // one level as left-grouped.
                operand(expr[0], p, false);
                out += op;
                operand(expr[1], p, true);
            }

            void prefixed(const char* text, const expression_t& a)
            {
                // No precedence check is made, so the operand is never put in parentheses.
                out += text;
                print(a);
            }

            /** before, sub-expression 0, middle, sub-expression 1, after. */
            void pair(const expression_t& expr, const char* before, const char* middle, const char* after)
            {
                // Neither sub-expression is checked for precedence.
                out += before;
                print(expr[0]);
                out += middle;
                print(expr[1]);
                out += after;
            }

            // One pair of parentheses wraps the whole list; the elements themselves are printed
            // bare.
            void enclosedList(const expression_t& expr, const char* separator)
            {
                out += '(';
                list(expr, 0, separator);
                out += ')';
            }

            /** The sub-expressions from first on, separated. */
            void list(const expression_t& expr, size_t first, const char* separator)
            {
                // When first is at or past the size, the loop appends nothing, which leaves an
                // empty argument or expression list.
                const size_t n = expr.getSize();
                for (size_t i = first; i < n; ++i) {
                    if (i > first) {
                        out += separator;
                    }
                    print(expr[i]);
                }
            }

            /** The bound of a statistical query: "#" for a bound in steps,
                nothing for one in time, else the bounded expression. */
            void boundPrefix(const expression_t& bound)
            {
                // A missing bound prints nothing, and the text goes straight on to "<=".
                if (bound.empty()) {
                    return;
                }
                // Only the constant 0 gives "#"; every other constant gives nothing, and any other
                // kind is printed as an expression.
                if (bound.getKind() == CONSTANT) {
                    if (bound.getValue() == 0) {
                        out += '#';
                    }
                } else {
                    // A fresh printer with old false writes the bound, so this part never shows
                    // ":=" whatever this printer's flag is.
                    Printer(out, false).print(bound);
                }
            }

            /** "Pr[B<=b](<path> c)". */
            void probability(const expression_t& expr, const char* path)
            {
                // Sub-expression 0 is the bound, 1 the limit and 2 the path formula. The path text
                // begins with the "]" that closes the bracket.
                out += "Pr[";
                boundPrefix(expr[0]);
                out += "<=";
                print(expr[1]);
                out += path;
                print(expr[2]);
                out += ')';
            }

            void boundVariable(const expression_t& expr, const char* binder)
            {
                out += binder;
                // Sub-expression 0 carries the bound symbol; its name and type text come before ")
                // ", and the body follows.
                const symbol_t symbol = expr[0].getSymbol();
                out += symbol.getName();
                out += ':';
                out += symbol.getType().toString();
                out += ") ";
                print(expr[1]);
            }

            void field(const expression_t& expr, int32_t p)
            {
                const expression_t& record = expr[0];
                // An empty record takes the default type. Unless the type tests as a process or
                // struct, the whole DOT node prints nothing.
                const type_t type = record.empty() ? type_t() : record.getType();
                if (!type.is(PROCESS) && !type.is(STRUCT)) {
                    return;
                }
                operand(record, p, false);
                out += '.';
                const int32_t index = expr.getIndex();
                // An index outside the type's fields still prints the record and the dot, but no
                // label.
                if (index >= 0 && static_cast<uint32_t>(index) < type.getFieldCount()) {
                    out += type.getFieldLabel(static_cast<uint32_t>(index));
                }
            }
        };

        void Printer::print(const expression_t& expr)
        {
            // The empty handle contributes no text.
            if (expr.empty()) {
                return;
            }
            const kind_t kind = expr.getKind();
            // The precedence is fetched before the switch for every kind, so a kind without one
            // throws here, before any text of this node is written.
            const int32_t p = expr.getPrecedence();
            switch (kind) {
            case PLUS: binary(expr, p, " + "); break;
            case MINUS: binary(expr, p, " - "); break;
            case MULT: binary(expr, p, " * "); break;
            case DIV: binary(expr, p, " / "); break;
            case MOD: binary(expr, p, " % "); break;
            case BIT_AND: binary(expr, p, " & "); break;
            case BIT_OR: binary(expr, p, " | "); break;
            case XOR: binary(expr, p, " ^ "); break;
            case LSHIFT: binary(expr, p, " << "); break;
            case RSHIFT: binary(expr, p, " >> "); break;
            case AND: binary(expr, p, " && "); break;
            case OR: binary(expr, p, " || "); break;
            case MIN: binary(expr, p, " <? "); break;
            case MAX: binary(expr, p, " >? "); break;
            case FRACTION: binary(expr, p, " : "); break;
            case LT: binary(expr, p, " < "); break;
            case LE: binary(expr, p, " <= "); break;
            case EQ: binary(expr, p, " == "); break;
            case NEQ: binary(expr, p, " != "); break;
            case GE: binary(expr, p, " >= "); break;
            case GT: binary(expr, p, " > "); break;
            case QUOTIENT: binary(expr, p, " \\ "); break;
            // old applies only to plain assignment; compound assignments print the same either
            // way.
            case ASSIGN: binary(expr, p, old ? " := " : " = "); break;
            case ASSPLUS: binary(expr, p, " += "); break;
            case ASSMINUS: binary(expr, p, " -= "); break;
            case ASSDIV: binary(expr, p, " /= "); break;
            case ASSMOD: binary(expr, p, " %= "); break;
            case ASSMULT: binary(expr, p, " *= "); break;
            case ASSAND: binary(expr, p, " &= "); break;
            case ASSOR: binary(expr, p, " |= "); break;
            case ASSXOR: binary(expr, p, " ^= "); break;
            case ASSLSHIFT: binary(expr, p, " <<= "); break;
            case ASSRSHIFT: binary(expr, p, " >>= "); break;

            case IDENTIFIER:
                // The name comes through the symbol the identifier holds.
                out += expr.getSymbol().getName();
                break;
            case CONSTANT:
                // Integers print in decimal with a leading minus when negative, for example -3.
                out += std::to_string(expr.getValue());
                break;
            case DOUBLE:
                // Doubles always use the fixed form with six decimals: 0.5 prints as 0.500000.
                appendFixed(out, expr.getDoubleValue());
                break;
            case DEADLOCK:
                out += "deadlock";
                break;
            case NOT: unary(expr, p, "!", ""); break;
            case UNARY_MINUS: unary(expr, p, "-", ""); break;
            case PREINCREMENT: unary(expr, p, "++", ""); break;
            case PREDECREMENT: unary(expr, p, "--", ""); break;
            case POSTINCREMENT: unary(expr, p, "", "++"); break;
            case POSTDECREMENT: unary(expr, p, "", "--"); break;
            case RATE:
                // The operand is printed without a precedence check, so a compound operand gets no
                // parentheses before the prime.
                print(expr[0]);
                out += '\'';
                break;
            case ARRAY:
                // Only the base is checked against the precedence; the index sits inside brackets
                // and needs none.
                operand(expr[0], p, false);
                out += '[';
                print(expr[1]);
                out += ']';
                break;
            case DOT:
                field(expr, p);
                break;
            case COS: case SIN: case LOG: case EXP: case SQRT: case RANDOM: {
                static const char* const names[] = {"cos(", "sin(", "log(", "exp(", "sqrt(", "random("};
                // This indexing relies on COS through RANDOM being consecutive in the kind list,
                // in the same order as the table.
                out += names[kind - COS];
                print(expr[0]);
                out += ')';
                break;
            }
            case FUNCALL:
                print(expr[0]);
                out += '(';
                // Starting at 1 skips sub-expression 0, the callee printed just before.
                list(expr, 1, ", ");
                out += ')';
                break;
            case LIST:
                // A plain list prints with no brackets of its own; the enclosing form supplies
                // any.
                list(expr, 0, ", ");
                break;
            case COMMA: pair(expr, "", ", ", ""); break;
            case INLINEIF:
                // All three parts bracket at equal precedence, so a nested inline if in any
                // position is printed in parentheses.
                operand(expr[0], p, true);
                out += " ? ";
                operand(expr[1], p, true);
                out += " : ";
                operand(expr[2], p, true);
                break;
            case SYNC:
                print(expr[0]);
                // The direction values come from createSync: 0 is receive, 1 is send, and 2 prints
                // the channel alone.
                if (expr.getSync() == 0) {
                    out += '?';
                } else if (expr.getSync() == 1) {
                    out += '!';
                }
                break;
            case FORALL:
                boundVariable(expr, "forall (");
                break;
            case EXISTS:
                boundVariable(expr, "exists (");
                break;
            case SUM:
                boundVariable(expr, "sum (");
                break;

            case EF: prefixed("E<> ", expr[0]); break;
            case EG: prefixed("E[] ", expr[0]); break;
            case AF: prefixed("A<> ", expr[0]); break;
            case AG: prefixed("A[] ", expr[0]); break;
            case AG_MULT: prefixed("A[]* ", expr[0]); break;
            case EF_MULT: prefixed("E<>* ", expr[0]); break;
            case LEADSTO: pair(expr, "", " --> ", ""); break;
            case A_UNTIL: pair(expr, "A[", " U ", "] "); break;
            case A_WEAKUNTIL: pair(expr, "A[", " W ", "] "); break;
            // For sub-expressions a and b this prints "A[] ((a) and A<> b) ".
            case AG_AND_AF: pair(expr, "A[] ((", ") and A<> ", ") "); break;
            case SUP: pair(expr, "sup{", "}: ", ""); break;
            case INF: pair(expr, "inf{", "}: ", ""); break;
            case SIMULATION_LE: pair(expr, "simulation: ", " <= {", "}"); break;
            case SIMULATION_GE: pair(expr, "simulation: {", "} >= ", ""); break;
            case REFINEMENT_LE: pair(expr, "refinement: ", " <= ", ""); break;
            case REFINEMENT_GE: pair(expr, "refinement: {", "} >= ", ""); break;
            case COMPOSITION: enclosedList(expr, " || "); break;
            case CONJUNCTION: enclosedList(expr, " && "); break;
            case STRUCT_COMPOSITION: enclosedList(expr, " + "); break;
            case CONTROL: prefixed("control: ", expr[0]); break;
            case EF_CONTROL: prefixed("E<> control: ", expr[0]); break;
            case SET_CONTROL: pair(expr, "{ ", "} control: ", ""); break;
            case CONTROL_T0: prefixed("control_t*: ", expr[0]); break;
            case CONTROL_T1: pair(expr, "control_t*(", "): ", ""); break;
            // The first two sub-expressions go inside the parentheses, separated by a comma; the
            // third follows after "): ".
            case CONTROL_T2:
                pair(expr, "control_t*(", ",", "): ");
                print(expr[2]);
                break;
            case TIO_PROPERTY: {
                print(expr[0]);
                // The pair of a property and the trivial A[] 1 reads as the
                // property alone.
                const expression_t& second = expr[1];
                // The check runs fully before any access, so an empty second part or an empty
                // operand of A[] is never read. Such a pair is printed with " : " and the second
                // part.
                const bool trivial = !second.empty() && second.getKind() == AG && !second[0].empty()
                    && second[0].getKind() == CONSTANT && second[0].getValue() == 1;
                if (!trivial) {
                    out += " : ";
                    print(second);
                }
                break;
            }
            case RESTRICTION: pair(expr, "{", "}{", "}"); break;
            case IMPLEMENTATION: prefixed("implementation: ", expr[0]); break;
            case SPECIFICATION: prefixed("specification: ", expr[0]); break;

            case PROBA_MIN_BOX: case PROBA_MIN_DIAMOND:
                probability(expr, kind == PROBA_MIN_BOX ? "]([] " : "](<> ");
                out += " >= ";
                // Sub-expression 3 holds the probability threshold as a double; when it is empty
                // the text ends with " >= ".
                if (!expr[3].empty()) {
                    appendFixed(out, expr[3].getDoubleValue());
                }
                break;
            case PROBA_BOX: case PROBA_DIAMOND:
                probability(expr, kind == PROBA_BOX ? "]([] " : "](<> ");
                out += " ?";
                break;
            case PROBA_EXP:
                out += "E[";
                boundPrefix(expr[0]);
                out += "<=";
                print(expr[1]);
                out += "; ";
                print(expr[2]);
                out += "] (";
                // Sub-expression 4 selects the objective: a nonzero value gives "max: ", while
                // empty or zero gives "min: ".
                out += !expr[4].empty() && expr[4].getValue() != 0 ? "max: " : "min: ";
                print(expr[3]);
                out += ')';
                break;
            case SIMULATE:
                // For runs 10, a constant bound 1, limit 100 and expressions x and y, this prints
                // "simulate[10x <=100]{x, y}".
                out += "simulate[";
                print(expr[0]);
                out += "x ";
                boundPrefix(expr[1]);
                out += "<=";
                print(expr[2]);
                out += "]{";
                list(expr, 3, ", ");
                out += '}';
                break;

            case MITL_FORMULA: prefixed("MITL: ", expr[0]); break;
            case MITL_UNTIL: case MITL_RELEASE:
                print(expr[0]);
                // Sub-expressions 1 and 2 are the interval ends and 3 is the right formula, so
                // left p, interval 0 to 5 and right q print as "pU[0;5]q".
                out += kind == MITL_UNTIL ? "U[" : "R[";
                print(expr[1]);
                out += ';';
                print(expr[2]);
                out += ']';
                print(expr[3]);
                break;
            case MITL_CONJ: pair(expr, "", "/\\", ""); break;
            case MITL_DISJ: pair(expr, "", "\\/", ""); break;
            // The closing parenthesis is appended after prefixed returns, around the single
            // operand.
            case MITL_NEXT: prefixed("X(", expr[0]); out += ')'; break;
            case MITL_ATOM:
                print(expr[0]);
                break;

            case SCENARIO: case SCENARIO_BOUNDS:
                // They have a precedence but no text.
                throw std::runtime_error("Strange exception");
            default:
                // Every kind with a precedence has a form above.
                throw std::runtime_error("Strange expression");
            }
        }
    }

    void expression_t::append(std::string& out, bool old) const
    {
        // Nothing in out is cleared; the text is appended after what is already there.
        Printer(out, old).print(*this);
    }

    std::string expression_t::toString(bool old) const
    {
        std::string out;
        // The empty handle returns the empty text without reaching the printer, so it never
        // throws.
        if (data != nullptr) {
            out.reserve(16);
            append(out, old);
        }
        return out;
    }

    std::ostream& operator<<(std::ostream& out, const expression_t& expr)
    {
        // The whole text is built before anything is streamed, so a throw leaves the stream
        // untouched.
        return out << expr.toString(false);
    }
}
