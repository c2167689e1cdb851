/*
 * Turns a tree of statements back into source text, one toString per statement kind, each taking
 * the prefix to write before its own lines. Loops, if, switch and case render their inner
 * statements through append or the BlockStatement base with the prefix one indent deeper, so the
 * depth grows by four blanks per level. Expression text comes through the text helper, and a null
 * child contributes nothing.
 */
#include "model/Statement.h"

namespace ZALT
{
    // Source text of statements. A nested statement is written with the
    // prefix plus four blanks; the text of a statement that is not a block
    // ends without a newline, so a closing brace follows on its line.

    namespace
    {
        const char* const indent = "    ";

        std::string text(const expression_t& expr)
        {
            // Every statement kind renders its expressions through this one call, so all of them
            // pass the same false argument to toString.
            return expr.toString(false);
        }

        void append(std::string& out, const Statement* statement, const std::string& prefix)
        {
            // A missing body renders as nothing, so a loop or branch without one prints just its
            // head and braces.
            if (statement != nullptr) {
                out += statement->toString(prefix);
            }
        }

        /** The type name written in an iteration's head: the label of the
            first child of the loop variable type's first child (the name of
            a named type under the CONSTANT prefix the reader adds); empty
            for a type written out in place. */
        std::string iterationTypeName(const symbol_t& symbol)
        {
            if (symbol == symbol_t()) {
                return std::string();
            }
            const type_t type = symbol.getType();
            // An empty type handle, or one with no children, yields an empty name instead of being
            // indexed; the head for a loop variable i then reads "for (i : )".
            if (type == type_t() || type.size() == 0) {
                return std::string();
            }
            const type_t first = type[0];
            if (first == type_t() || first.size() == 0) {
                return std::string();
            }
            return first.getLabel(0);
        }
    }

    std::string EmptyStatement::toString(const std::string&) const
    {
        return std::string();
    }

    std::string ExprStatement::toString(const std::string& prefix) const
    {
        return prefix + text(expr) + ";";
    }

    std::string AssertStatement::toString(const std::string& prefix) const
    {
        return prefix + "assert(" + text(expr) + ");";
    }

    std::string ReturnStatement::toString(const std::string& prefix) const
    {
        return prefix + "return " + text(value) + ";";
    }

    std::string BreakStatement::toString(const std::string& prefix) const
    {
        return prefix + "break;";
    }

    std::string ContinueStatement::toString(const std::string& prefix) const
    {
        return prefix + "continue;";
    }

    std::string WhileStatement::toString(const std::string& prefix) const
    {
        std::string out = prefix + "while(" + text(condition) + ")\n" + prefix + "{\n";
        append(out, body, prefix + indent);
        return out + prefix + "}";
    }

    std::string DoWhileStatement::toString(const std::string& prefix) const
    {
        std::string out = prefix + "do {\n";
        append(out, body, prefix + indent);
        return out + prefix + "} while(" + text(condition) + ");";
    }

    std::string ForStatement::toString(const std::string& prefix) const
    {
        std::string out = prefix + "for (" + text(init) + "; " + text(condition) + "; " + text(step) + ")\n{\n";
        append(out, body, prefix + indent);
        return out + prefix + "}";
    }

    std::string IterationStatement::toString(const std::string& prefix) const
    {
        // getName reads through the handle's node, so the empty symbol handle is caught here and
        // gives an empty name.
        const std::string name = symbol == symbol_t() ? std::string() : symbol.getName();
        std::string out = prefix + "for (" + name + " : " + iterationTypeName(symbol) + ")\n{\n";
        append(out, body, prefix + indent);
        return out + prefix + "}";
    }

    std::string IfStatement::toString(const std::string& prefix) const
    {
        const std::string inner = prefix + indent;
        std::string out = prefix + "if (" + text(condition) + ")\n" + prefix + "{\n";
        append(out, thenStatement, inner);
        out += prefix + "}";
        // The else part is written only when present, directly after the then part's closing brace
        // on the same line.
        if (elseStatement != nullptr) {
            out += "else {\n";
            append(out, elseStatement, inner);
            out += prefix + "}";
        }
        return out;
    }

    std::string BlockStatement::toString(const std::string& prefix) const
    {
        std::string out;
        // Each non-null child is followed by a newline, so the result ends with one and the
        // enclosing closing brace starts its own line; with prefix "" two expression statements a
        // and b give "a;\nb;\n", and an empty block gives the empty string.
        for (const Statement* statement : statements) {
            if (statement != nullptr) {
                out += statement->toString(prefix);
                out += "\n";
            }
        }
        return out;
    }

    std::string SwitchStatement::toString(const std::string& prefix) const
    {
        // The cases are this statement's own block children, written one level deeper; with prefix
        // "" a case on 1 appears as the line "    case 1:" and its statements at eight blanks.
        return prefix + "switch(" + text(expr) + ")\n" + prefix + "{\n" + BlockStatement::toString(prefix + indent)
               + prefix + "}";
    }

    std::string CaseStatement::toString(const std::string& prefix) const
    {
        // The label line ends with a newline, and the statements under the case follow one indent
        // deeper, each ending in a newline through the block rendering.
        return prefix + "case " + text(expr) + ":\n" + BlockStatement::toString(prefix + indent);
    }

    std::string DefaultStatement::toString(const std::string& prefix) const
    {
        return prefix + "default:\n" + BlockStatement::toString(prefix + indent);
    }
}
