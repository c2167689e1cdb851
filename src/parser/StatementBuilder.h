#ifndef KORVAL_PARSER_STATEMENTBUILDER_H
#define KORVAL_PARSER_STATEMENTBUILDER_H

#include "model/Statement.h"
#include "parser/ExpressionBuilder.h"

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ZALT
{
    /** Whether the type, or a part of it, is declared constant. */
    bool containsConstant(const type_t& type);
    /** Whether variables of the type may have an initialiser and may be
        declared in a function: integers, booleans, and arrays (not over
        scalar sets) and records of them. */
    bool isInitialisable(const type_t& type);
    /** Adds the symbols the bounds of every range in the type depend on. */
    void collectRangeDependencies(std::set<symbol_t>& symbols, const type_t& type);

    /**
     * Declarations and function bodies on top of the expression builder:
     * variables with their initialisers, array and record types, type
     * definitions, parameters, functions and their statements. Semantic
     * problems are reported and the declaration or statement is still
     * made, so later callbacks find the stacks as they expect; only a
     * duplicate type definition (and whatever addVariable throws) is thrown.
     *
     * Statements are appended to the innermost open block once complete; a
     * compound statement takes its sub-statements back off that block when
     * it ends. A function owns its body; the blocks nested in it belong to
     * this builder until they are appended, and are freed with it when a
     * reading stops inside them.
     *
     * Where variables and functions are stored is for the derived builder.
     */
    class StatementBuilder : public ExpressionBuilder
    {
    public:
        explicit StatementBuilder(TimedAutomataSystem* system);
        ~StatementBuilder() override;

        void typeArrayOfSize(uint32_t n) override;
        void typeArrayOfType(uint32_t n) override;
        void typeStruct(int32_t prefix, uint32_t n) override;
        void structField(const char* name) override;
        void declTypeDef(const char* name) override;
        void declVar(const char* name, bool hasInit) override;
        void declInitialieserList(uint32_t n) override;
        void declFieldInit(const char* name) override;
        void declParameter(const char* name, bool isReference) override;
        void declFuncBegin(const char* name) override;
        void declFuncEnd() override;
        void blockBegin() override;
        void blockEnd() override;
        void emptyStatement() override;
        void forBegin() override;
        void forEnd() override;
        void iterationBegin(const char* name) override;
        void iterationEnd(const char* name) override;
        void whileBegin() override;
        void whileEnd() override;
        void doWhileBegin() override;
        void doWhileEnd() override;
        void ifBegin() override;
        void ifElse() override;
        void ifEnd(bool hasElse) override;
        void exprStatement() override;
        void returnStatement(bool hasValue) override;
        void assertStatement() override;
        void exprCallBegin() override;

        /**
         * Declares a variable where the builder keeps them: inside a
         * function a local of currentFun in the innermost scope. Throws
         * TypeException for a duplicate name.
         */
        virtual variable_t* addVariable(type_t type, const char* name, expression_t initialiser) = 0;
        /**
         * Appends a function and points currentFun at it; false when the
         * name was declared in that scope already.
         */
        virtual bool addFunction(type_t type, const char* name) = 0;

    protected:
        /** The parameters of the function or template being declared. */
        frame_t params;
        /** The function whose body is being built; null outside bodies. */
        function_t* currentFun = nullptr;
        /** The open blocks, innermost last; the bottom one is the body. */
        std::vector<BlockStatement*> blocks;
        /** Fields of the record types still open, with their names. */
        std::vector<type_t> fields;
        std::vector<std::string> fieldNames;

    private:
        /** The innermost open block, or null outside function bodies. */
        BlockStatement* currentBlock() const { return blocks.empty() ? nullptr : blocks.back(); }
        /** Appends to the current block, which takes it; dropped when there
            is no block. */
        void append(Statement* statement);
        /** Takes back the last n statements of the current block, first
            taken last; none when it holds fewer. */
        std::vector<std::unique_ptr<Statement>> takeLast(size_t n);
        /** Frees the blocks a reading left open in the body and closes the
            function's scopes; no report. */
        void closeFunction();
        /** Whether the block belongs to this builder (is not a function's body). */
        bool ownsBlock(const BlockStatement* block) const;

        /** The depth of the scope stack before the current function opened. */
        size_t functionFrameDepth = 0;
    };
}

#endif
