/*
 * Builds the text of declarations, functions, channel priorities, instances, locations and edges
 * by string concatenation. Lists are built with ", " after each entry and trimmed by closeList,
 * and frames are measured through sizeOf so that a default frame handle counts as empty.
 * declarations_t::toString joins four sections, and a function's text nests its local variables
 * and its body's statement text under a four-blank indent.
 */
#include "model/Declarations.h"
#include "model/Instance.h"
#include "model/Statement.h"
#include "model/Template.h"

namespace ZALT
{
    // Text of the model's records in the style of the modelling language:
    // declarations as they would be written, locations and edges in a
    // diagnostic form.

    using namespace Constants;

    namespace
    {
        // The prefix for each line of a function body, also handed to the body's statement text.
        const char* const indent = "    ";

        /** The number of symbols of the frame; 0 for no frame. */
        uint32_t sizeOf(const frame_t& frame)
        {
            // The default-constructed frame handle is compared first, so getSize is asked only of
            // a real frame.
            return frame == frame_t() ? 0 : frame.getSize();
        }

        /** Drops the ", " after the last entry of a list, when there is one. */
        void closeList(std::string& out)
        {
            // For example "int a, bool b, " becomes "int a, bool b"; an empty string or one of a
            // single character stays as it is.
            if (out.size() >= 2 && out.compare(out.size() - 2, 2, ", ") == 0) {
                out.resize(out.size() - 2);
            }
        }

        /** A channel of a priority declaration; no channel is the word default. */
        std::string channelText(const expression_t& channel)
        {
            return channel.empty() ? "default" : channel.toString();
        }

        // The text of one end of an edge: the location when there is one, otherwise the
        // branchpoint, otherwise an empty string.
        std::string endText(const state_t* state, const branchpoint_t* branchpoint)
        {
            if (state != nullptr) {
                return state->toString();
            }
            // A branchpoint has no invariant to show.
            return branchpoint != nullptr ? "BRANCHPOINT (" + branchpoint->symbol.getName() + ")" : std::string();
        }
    }

    std::string variable_t::toString() const
    {
        const type_t type = symbol.getType();
        std::string out = type.toDeclarationString();
        // The name of an array goes between the element type and the sizes.
        // An array type known by a name has no sizes in its text: the
        // variable's name follows the type's, as for any other type.
        const size_t bracket = type.is(ARRAY) ? out.find('[') : std::string::npos;
        // For example a type text "int[3][4]" and the name a give "int a[3][4]", since the name
        // goes in before the first '['.
        if (bracket != std::string::npos) {
            out.insert(bracket, " " + symbol.getName());
        } else {
            out += " " + symbol.getName();
        }
        if (!initialiser.empty()) {
            out += " = " + initialiser.toString();
        }
        return out;
    }

    std::string function_t::toString() const
    {
        const type_t type = symbol.getType();
        // Entry 0 of the type is written before the name as the return type; entries from 1 on are
        // the parameters.
        std::string out = type[0].toDeclarationString() + " " + symbol.getName() + "(";
        for (uint32_t i = 1; i < type.size(); ++i) {
            const std::string& name = type.getLabel(i);
            if (!name.empty()) {
                out += type[i].toDeclarationString() + " " + name + ", ";
            }
        }
        closeList(out);
        out += ")\n{\n";
        for (const variable_t& variable : variables) {
            out += indent + variable.toString() + ";\n";
        }
        // A missing body leaves only the local variables between the braces.
        if (body) {
            out += body->toString(indent);
        }
        return out + "}";
    }

    std::string chan_priority_t::toString() const
    {
        std::string out = "chan priority " + channelText(head);
        for (const entry_t& entry : tail) {
            // Only a '<' gets a blank before it: with head a and entries (',', b) and ('<', c) the
            // text is "chan priority a, b < c".
            if (entry.separator == '<') {
                out += ' ';
            }
            out += entry.separator;
            out += ' ';
            out += channelText(entry.channel);
        }
        return out;
    }

    std::string declarations_t::typedefsToString() const
    {
        std::string out;
        // Typedefs come from the frame's symbols, not from the variable list; the header is added
        // with the first one found, so none gives an empty string.
        for (uint32_t i = 0; i < sizeOf(frame); ++i) {
            const type_t type = frame[i].getType();
            if (type.getKind() == TYPEDEF) {
                if (out.empty()) {
                    out = "// type definitions\n";
                }
                out += type.toDeclarationString() + ";\n";
            }
        }
        return out;
    }

    std::string declarations_t::constantsToString() const
    {
        // An empty variable list gives no text; otherwise the header is followed by the variables
        // whose type is of kind CONSTANT.
        if (variables.empty()) {
            return std::string();
        }
        std::string out = "// constants\n";
        for (const variable_t& variable : variables) {
            if (variable.symbol.getType().getKind() == CONSTANT) {
                out += variable.toString() + ";\n";
            }
        }
        return out;
    }

    std::string declarations_t::variablesToString(bool skipFirst) const
    {
        // skipFirst leaves out the first entry of the list; when nothing is left, no header is
        // written.
        auto first = variables.begin();
        if (skipFirst && first != variables.end()) {
            ++first;
        }
        if (first == variables.end()) {
            return std::string();
        }
        std::string out = "// variables\n";
        for (; first != variables.end(); ++first) {
            if (first->symbol.getType().getKind() != CONSTANT) {
                out += first->toString() + ";\n";
            }
        }
        return out;
    }

    std::string declarations_t::functionsToString() const
    {
        if (functions.empty()) {
            return std::string();
        }
        std::string out = "// functions\n";
        for (const function_t& function : functions) {
            out += function.toString() + "\n\n";
        }
        return out;
    }

    std::string declarations_t::toString(bool skipFirst) const
    {
        // Each section is followed by a newline, so an empty section still leaves an empty line.
        return constantsToString() + "\n" + typedefsToString() + "\n" + variablesToString(skipFirst) + "\n"
            + functionsToString();
    }

    std::string instance_t::parametersToString() const
    {
        std::string out;
        for (uint32_t i = 0; i < sizeOf(parameters); ++i) {
            const symbol_t parameter = parameters[i];
            // For example parameters a of type int and b of type bool give "int a, bool b".
            out += parameter.getType().toDeclarationString() + " " + parameter.getName() + ", ";
        }
        closeList(out);
        return out;
    }

    std::string instance_t::argumentsToString() const
    {
        std::string out;
        for (uint32_t i = 0; i < sizeOf(parameters); ++i) {
            // Walking the frame keeps parameter order, which the map's own order need not match.
            const auto bound = mapping.find(parameters[i]);
            if (bound != mapping.end()) {
                out += bound->second.toString() + ", ";
            }
        }
        closeList(out);
        return out;
    }

    std::string instance_t::mappingToString() const
    {
        std::string out;
        for (const auto& binding : mapping) {
            out += binding.first.getName() + " = " + binding.second.toString() + "\n";
        }
        return out;
    }

    std::string state_t::toString() const
    {
        return "LOCATION (" + symbol.getName() + ", " + invariant.toString() + ")";
    }

    std::string edge_t::toString() const
    {
        // The two ends are separated by a blank; guard, sync and update follow on a new line after
        // a tab, separated by ", ".
        return "EDGE (" + endText(source, sourceBranchpoint) + " " + endText(target, targetBranchpoint) + ")\n\t"
            + guard.toString() + ", " + sync.toString() + ", " + update.toString();
    }
}
