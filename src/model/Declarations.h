#ifndef KORVAL_MODEL_DECLARATIONS_H
#define KORVAL_MODEL_DECLARATIONS_H

#include "model/Expression.h"
#include "model/Symbol.h"
#include "model/Type.h"

#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ZALT
{
    class BlockStatement;

    /** Deletes a function body; defined beside the statements, where the
        block is a complete type. */
    struct BlockDeleter
    {
        void operator()(BlockStatement* block) const noexcept;
    };

    /** A declared variable, constant or local variable. */
    struct variable_t
    {
        symbol_t symbol;          // its type is the declared type
        expression_t initialiser; // empty when none was given

        /**
         * The declaration without the final ";": type, name and " = "
         * initialiser when there is one. The name of an array goes before
         * its first "[" ("int x[0,5][3]"); an array type known by a name
         * is written as other types are ("A a").
         */
        std::string toString() const;
    };

    /**
     * A declared function. Its symbol (of a FUNCTION type: child 0 the
     * result, then the parameters labelled with their names) carries a
     * pointer to this record as user data, which is how a call finds what
     * the function reads and changes.
     *
     * The record owns its body, so it can be moved but not copied: two
     * copies would both delete the one statement tree.
     */
    struct function_t
    {
        symbol_t symbol;
        std::set<symbol_t> changes;  // symbols the body may change
        std::set<symbol_t> depends;  // symbols the body reads
        std::list<variable_t> variables;  // locals of the body, in declaration order
        std::unique_ptr<BlockStatement, BlockDeleter> body;  // null until built

        function_t() = default;
        function_t(const function_t&) = delete;
        function_t& operator=(const function_t&) = delete;
        function_t(function_t&&) = default;
        function_t& operator=(function_t&&) = default;

        /** The definition: the head, the locals and the body, each indented
            by four blanks, and the closing brace without a newline. */
        std::string toString() const;
    };

    /** A progress measure: the measure applies where the guard holds. */
    struct progress_t
    {
        expression_t guard;   // empty when none was given
        expression_t measure;
    };

    /** The IO declaration of a process, for refinement checking. */
    struct iodecl_t
    {
        std::string instanceName;
        std::vector<expression_t> parameters;
        std::list<expression_t> inputs;       // input channels
        std::list<expression_t> outputs;      // output channels
        std::list<expression_t> cspChannels;  // CSP channels
    };

    /** One entry of a Gantt chart: a bar of value mapping where predicate holds. */
    struct ganttmap_t
    {
        frame_t parameters;  // the entry's select bindings
        expression_t predicate;
        expression_t mapping;
    };

    /** A Gantt chart declaration. */
    struct gantt_t
    {
        std::string name;
        frame_t parameters;  // the chart's select bindings
        std::list<ganttmap_t> entries;
    };

    /**
     * One channel priority declaration, as "chan priority a, b < c". An
     * empty channel expression stands for the word default (every channel
     * not mentioned).
     */
    struct chan_priority_t
    {
        struct entry_t
        {
            char separator = ',';  // ',' same level as before, '<' the next level
            expression_t channel;
        };

        expression_t head;
        std::list<entry_t> tail;

        /** "chan priority a, b < c"; an empty channel is written "default". */
        std::string toString() const;
    };

    /**
     * The declarations of one scope: the global scope, a template, or a
     * block of a function body. Records live in lists, so pointers to them
     * stay valid while more are added.
     */
    struct declarations_t
    {
        frame_t frame;
        std::list<variable_t> variables;
        std::list<function_t> functions;
        std::list<progress_t> progressMeasures;
        std::list<iodecl_t> ioDecls;
        std::list<gantt_t> ganttCharts;

        declarations_t() = default;
        declarations_t(const declarations_t&) = delete;
        declarations_t& operator=(const declarations_t&) = delete;
        declarations_t(declarations_t&&) = default;
        declarations_t& operator=(declarations_t&&) = default;

        /**
         * Appends a function without body, declares its symbol in the frame
         * (the record as user data) and points out at the record. The
         * function is added either way; the answer is false when the frame
         * already held the name, and the caller reports the duplicate.
         */
        bool addFunction(const type_t& type, const std::string& name, function_t*& out);

        // Text in the modelling language, each part under a comment line
        // that names it. skipFirst leaves out the first variable: the global
        // clock that the system declares itself.

        /** The type definitions of the frame; empty when there are none. */
        std::string typedefsToString() const;
        /** The constants; the header alone when no variable is constant,
            the empty text when there is no variable at all. */
        std::string constantsToString() const;
        /** The variables that are not constants; empty when none is left
            to consider. */
        std::string variablesToString(bool skipFirst) const;
        /** Each function followed by an empty line; empty when there are none. */
        std::string functionsToString() const;
        /** Constants, type definitions, variables and functions, separated by newlines. */
        std::string toString(bool skipFirst) const;
    };
}

#endif
