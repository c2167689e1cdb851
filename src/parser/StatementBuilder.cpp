/*
 * Builds declarations, array and struct types, and statements from the parser's callbacks.
 * Operands are popped from the expression stack (fragments) and the type stack (typeFragments).
 * Statements are appended to the current open block. A compound statement takes its last one or
 * two appended statements back as its body or branches. Each *Begin call opens frames or blocks
 * that the matching *End call must close. The body of the function being read is owned by that
 * function; every other open block is owned by the builder.
 */
#include "parser/StatementBuilder.h"

#include "model/TypeException.h"

#include <boost/format.hpp>

#include <algorithm>

namespace ZALT
{
    using namespace Constants;

    // ---- type predicates ------------------------------------------------------

    bool containsConstant(const type_t& type)
    {
        if (type.getKind() == CONSTANT) {
            return true;
        }
        if (type.getKind() == STRUCT) {
            for (uint32_t i = 0; i < type.size(); ++i) {
                if (containsConstant(type[i])) {
                    return true;
                }
            }
            return false;
        }
        // Any other known type with children is a wrapper, and only its first child is checked. So
        // a constant under a prefix or inside an array element still counts. Unknown types, and
        // types without children, give false.
        return !type.isUnknown() && type.size() > 0 && containsConstant(type[0]);
    }

    bool isInitialisable(const type_t& type)
    {
        // Prefixes are stripped first, so for example a constant int is judged as an int.
        const type_t base = type.stripPrefixes();
        switch (base.getKind()) {
        case ARRAY:
            // An array indexed by a scalar set never takes an initialiser, whatever its element
            // type.
            return !base.getArraySize().is(SCALAR) && isInitialisable(base.getElementType());
        case STRUCT:
            for (uint32_t i = 0; i < base.size(); ++i) {
                if (!isInitialisable(base[i])) {
                    return false;
                }
            }
            return true;
        default:
            return base.isIntegral();
        }
    }

    void collectRangeDependencies(std::set<symbol_t>& symbols, const type_t& type)
    {
        if (type.isUnknown()) {
            return;
        }
        // For a range, the symbols in both bound expressions are collected, then those of its base
        // type. Other types are searched through all their children.
        if (type.getKind() == RANGE) {
            const auto range = type.getRange();
            collectDependencies(symbols, range.first);
            collectDependencies(symbols, range.second);
            if (type.size() > 0) {
                collectRangeDependencies(symbols, type[0]);
            }
            return;
        }
        for (uint32_t i = 0; i < type.size(); ++i) {
            collectRangeDependencies(symbols, type[i]);
        }
    }

    // ---- life ---------------------------------------------------------------------

    StatementBuilder::StatementBuilder(TimedAutomataSystem* system)
        : ExpressionBuilder(system), params(frame_t::createFrame())
    {}

    StatementBuilder::~StatementBuilder()
    {
        // Blocks a reading left open; a function body belongs to its function.
        for (BlockStatement* block : blocks) {
            if (ownsBlock(block)) {
                delete block;
            }
        }
    }

    bool StatementBuilder::ownsBlock(const BlockStatement* block) const
    {
        // With no function open, every block belongs to the builder.
        return currentFun == nullptr || currentFun->body.get() != block;
    }

    void StatementBuilder::append(Statement* statement)
    {
        if (BlockStatement* block = currentBlock()) {
            block->push(statement);
        } else {
            delete statement;  // no body to put it in: the reader is out of step
        }
    }

    // Removes the last n statements of the current block and returns them in their original order.
    // Without a block, or with fewer than n statements, it returns an empty vector and leaves the
    // block unchanged; callers then build nothing.
    std::vector<std::unique_ptr<Statement>> StatementBuilder::takeLast(size_t n)
    {
        std::vector<std::unique_ptr<Statement>> taken(n);
        BlockStatement* block = currentBlock();
        if (block == nullptr || block->statements.size() < n) {
            taken.clear();
            return taken;
        }
        // Popping from the back fills the vector from its end. For example, with A and B as the
        // last two statements and n = 2, the result is [A, B].
        for (size_t i = n; i > 0; --i) {
            taken[i - 1].reset(block->pop());
        }
        return taken;
    }

    // ---- array and record types --------------------------------------------------

    void StatementBuilder::typeArrayOfSize(uint32_t n)
    {
        // The index type is the range 0 .. size - 1.
        requireExpressions(1);
        // The size is set aside so that 0 can go beneath it. The size is then restored at its
        // recorded depth and 1 is pushed, so MINUS forms size - 1. For example, size 5 gives the
        // index range 0 .. 4.
        const expression_t size = fragments.top();
        const uint32_t depth = fragments.depth();
        fragments.pop();
        exprNar(0);
        fragments.push(size, depth);
        exprNar(1);
        exprBinary(MINUS);
        typeBoundedInt(0);
        typeArrayOfType(n + 1);
    }

    void StatementBuilder::typeArrayOfType(uint32_t n)
    {
        const type_t index = popType();
        // When n addresses no type on the stack, a stack fault is reported and a void type is
        // pushed and used as the element, so an array is still built.
        if (n == 0 || n > typeFragments.size()) {
            reportStackFault();
            typeFragments.push_back(type_t::create(VOID_TYPE));
            n = 1;
        }
        // n counts from the top after the index has been popped: n = 1 wraps the top type in
        // place, and n = 2 wraps the one beneath it.
        type_t& element = typeFragments[typeFragments.size() - n];
        element = type_t::createArray(element, index, position);
        if (currentTemplate != nullptr) {
            collectRangeDependencies(currentTemplate->restrictedSymbols, index);
        }
        // The index must be an integer or scalar type and also a range. Otherwise an error is
        // reported, but the array type is kept.
        if (!(index.is(INT) || index.is(SCALAR)) || !index.is(RANGE)) {
            handleError(std::string("$Array_must_be_defined_over_an_integer_range_or_a_scalar_set"));
        }
    }

    void StatementBuilder::structField(const char* name)
    {
        // A constant field is reported but still collected, so typeStruct sees every field that
        // was read.
        const type_t type = popType();
        if (type.is(CONSTANT)) {
            handleError(std::string("$Constant_fields_not_allowed_in_struct"));
        }
        fields.push_back(type);
        fieldNames.push_back(name);
        // Only the type under the array dimensions is checked, so an array of int is a valid
        // field.
        const type_t base = type.stripArrays();
        if (!(base.is(STRUCT) || base.is(SCALAR) || base.is(INT) || base.is(BOOL))) {
            handleError(std::string("$Invalid_type_in_structure"));
        }
    }

    void StatementBuilder::typeStruct(int32_t prefix, uint32_t n)
    {
        // Takes the last n collected fields, or all of them when fewer are pending. For example,
        // with 5 pending and n = 3, fields 2 to 4 are taken and 2 remain for an enclosing struct.
        const size_t count = std::min<size_t>(n, fields.size());
        const size_t first = fields.size() - count;
        const std::vector<type_t> types(fields.begin() + first, fields.end());
        const std::vector<std::string> names(fieldNames.begin() + first, fieldNames.end());
        fields.resize(first);
        fieldNames.resize(first);
        typeFragments.push_back(applyPrefix(prefix, type_t::createStruct(types, names, position)));
    }

    // ---- declarations ------------------------------------------------------------

    void StatementBuilder::declTypeDef(const char* name)
    {
        // A duplicate is looked for only in the innermost frame. The type is popped even for a
        // duplicate, so the type stack stays balanced before the throw.
        const bool duplicate = frames.back().getIndexOf(std::string(name)) != -1;
        const type_t type = type_t::createTypeDef(name, popType(), position);
        if (duplicate) {
            throwDuplicateDefinition(name);
        }
        frames.back().addSymbol(name, type, nullptr);
    }

    void StatementBuilder::declVar(const char* name, bool hasInit)
    {
        // The initialiser lies above the type on the stacks, so it is popped first.
        const expression_t initialiser = hasInit ? popExpression() : expression_t();
        const type_t type = popType();
        const bool initialisable = isInitialisable(type);
        if (hasInit) {
            if (!initialisable) {
                handleError(std::string("$Cannot_have_initialiser"));
            }
        } else if (containsConstant(type)) {
            handleError(std::string("$Constants_must_have_an_initialiser"));
        }
        // Inside a function, every variable must have an initialisable type, whether or not it has
        // an initialiser.
        if (currentFun != nullptr && !initialisable) {
            handleError(std::string("$Type_is_not_allowed_in_functions"));
        }
        addVariable(type, name, initialiser);
    }

    void StatementBuilder::declFieldInit(const char* name)
    {
        requireExpressions(1);
        expression_t& element = fragments.top();
        // The field name rides on the element's type as a label until declInitialieserList unwraps
        // it.
        element.setType(type_t::createLabel(element.getType(), name, position));
    }

    void StatementBuilder::declInitialieserList(uint32_t n)
    {
        // Reads the top n expressions deepest first, so the list keeps source order. A labelled
        // element gives its name and its unwrapped type; an unlabelled one gives an empty label.
        // The list's type is a struct of these.
        combine(n, 1, [this, n] {
            std::vector<expression_t> elements;
            std::vector<type_t> types;
            std::vector<std::string> labels;
            for (size_t i = n; i > 0; --i) {
                expression_t element = fragments.top(i - 1);
                type_t type = element.getType();
                std::string label;
                if (type.getKind() == LABEL) {
                    label = type.getLabel(0);
                    type = type[0];
                    element.setType(type);
                }
                elements.push_back(element);
                types.push_back(type);
                labels.push_back(label);
            }
            return expression_t::createNary(LIST, elements, position,
                                            type_t::createStruct(types, labels, position));
        });
    }

    void StatementBuilder::declParameter(const char* name, bool isReference)
    {
        type_t type = popType();
        if (isReference) {
            type = type_t::createPrefix(type, REF);
        }
        // Parameters gather in params until declFuncBegin turns them into the function type and
        // its frame.
        params.addSymbol(name, type, nullptr);
    }

    void StatementBuilder::declFuncBegin(const char* name)
    {
        if (currentFun != nullptr) {
            closeFunction();  // the previous one never ended
        }
        // The result type was pushed before the parameters were read, so it is now the top type.
        const type_t result = popType();
        std::vector<type_t> types;
        std::vector<std::string> names;
        for (uint32_t i = 0; i < params.getSize(); ++i) {
            const symbol_t parameter = params[i];
            types.push_back(parameter.getType());
            names.push_back(parameter.getName());
        }
        const type_t type = type_t::createFunction(result, types, names, position);
        if (!addFunction(type, name)) {
            handleError((boost::format("$Duplicate_definition_of %1%") % name).str());
        }
        // Records the frame count before the function's frame, so that closeFunction can pop back
        // to it.
        functionFrameDepth = frames.size();
        pushFrame(frame_t::createFrame(frames.back()));
        params.moveTo(frames.back());
        // When no function is current after addFunction, the new frame is popped again and no body
        // block is made.
        if (currentFun == nullptr) {
            popFrame();
            return;
        }
        BlockStatement* body = new BlockStatement(frames.back());
        currentFun->body.reset(body);
        // The body is listed in blocks as the first open block, but it is owned by
        // currentFun->body, and ownsBlock keeps it from being deleted.
        blocks.push_back(body);
    }

    void StatementBuilder::closeFunction()
    {
        // Deletes any nested blocks left open, then pops frames down to the function's starting
        // depth, but never below the outermost frame.
        for (BlockStatement* block : blocks) {
            if (ownsBlock(block)) {
                delete block;
            }
        }
        blocks.clear();
        while (frames.size() > std::max<size_t>(functionFrameDepth, 1)) {
            frames.pop_back();
        }
        currentFun = nullptr;
    }

    void StatementBuilder::declFuncEnd()
    {
        if (currentFun == nullptr) {
            return;
        }
        const BlockStatement* body = currentFun->body.get();
        // Element 0 of a function type is its result type. A non-void result needs a body whose
        // returns() holds.
        if (!currentFun->symbol.getType()[0].is(VOID_TYPE) && (body == nullptr || !body->returns())) {
            handleError(std::string("$Return_statement_expected"));
        }
        closeFunction();
    }

    // ---- statements ----------------------------------------------------------------

    void StatementBuilder::blockBegin()
    {
        // The new frame is chained to the enclosing one, so names declared in the block shadow
        // outer names until blockEnd pops it.
        pushFrame(frame_t::createFrame(frames.back()));
        blocks.push_back(new BlockStatement(frames.back()));
    }

    void StatementBuilder::blockEnd()
    {
        // The function body is never closed here; only declFuncEnd ends it, through closeFunction.
        if (blocks.empty() || !ownsBlock(blocks.back())) {
            return;  // no nested block is open
        }
        BlockStatement* block = blocks.back();
        blocks.pop_back();
        // The block is removed from the open list before append, so it goes into the enclosing
        // block rather than into itself.
        append(block);
        popFrame();
    }

    void StatementBuilder::emptyStatement()
    {
        append(new EmptyStatement());
    }

    void StatementBuilder::forBegin()
    {}

    void StatementBuilder::forEnd()
    {
        requireExpressions(3);
        // Init, condition and step lie in source order, with step on top. The body is the last
        // statement appended.
        const expression_t init = fragments.top(2);
        const expression_t condition = fragments.top(1);
        const expression_t step = fragments.top(0);
        fragments.pop(3);
        auto body = takeLast(1);
        // Without a body statement the three expressions are still popped, and nothing is
        // appended.
        if (!body.empty()) {
            append(new ForStatement(init, condition, step, body[0].release()));
        }
    }

    void StatementBuilder::iterationBegin(const char* name)
    {
        // The loop variable is made constant, so the body cannot assign it.
        type_t type = popType();
        if (!type.is(CONSTANT)) {
            type = type_t::createPrefix(type, CONSTANT);
        }
        const frame_t frame = frame_t::createFrame(frames.back());
        pushFrame(frame);
        const variable_t* variable = addVariable(type, name, expression_t());
        // A null body marks this iteration as pending until iterationEnd attaches its body.
        append(new IterationStatement(variable->symbol, frame, nullptr));
    }

    void StatementBuilder::iterationEnd(const char* name)
    {
        // The body follows the iteration it belongs to; when the head was
        // refused there is none, and the body stays where it is.
        BlockStatement* block = currentBlock();
        const auto pending = [](Statement* statement) {
            auto* iteration = dynamic_cast<IterationStatement*>(statement);
            return iteration != nullptr && iteration->body == nullptr ? iteration : nullptr;
        };
        // The last statement is the body only when it is not itself a pending iteration. For
        // example, [pending iteration, B] becomes the iteration with body B; otherwise B is pushed
        // back.
        if (block != nullptr && block->statements.size() >= 2 && pending(block->back()) == nullptr) {
            Statement* body = block->pop();
            if (IterationStatement* iteration = pending(block->back())) {
                iteration->body = body;
            } else {
                block->push(body);
            }
        }
        // The frame pushed by iterationBegin is popped whether or not a body was attached.
        popFrame();
    }

    void StatementBuilder::whileBegin()
    {}

    void StatementBuilder::whileEnd()
    {
        // The condition is popped even when there is no body, which keeps the expression stack
        // balanced.
        const expression_t condition = popExpression();
        auto body = takeLast(1);
        if (!body.empty()) {
            append(new WhileStatement(condition, body[0].release()));
        }
    }

    void StatementBuilder::doWhileBegin()
    {}

    void StatementBuilder::doWhileEnd()
    {
        const expression_t condition = popExpression();
        auto body = takeLast(1);
        if (!body.empty()) {
            append(new DoWhileStatement(body[0].release(), condition));
        }
    }

    void StatementBuilder::ifBegin()
    {}

    void StatementBuilder::ifElse()
    {}

    void StatementBuilder::ifEnd(bool hasElse)
    {
        const expression_t condition = popExpression();
        // With an else, the branches are the last two statements, with the then-branch first.
        auto branches = takeLast(hasElse ? 2 : 1);
        if (!branches.empty()) {
            Statement* otherwise = hasElse ? branches[1].release() : nullptr;
            append(new IfStatement(condition, branches[0].release(), otherwise));
        }
    }

    void StatementBuilder::exprStatement()
    {
        append(new ExprStatement(popExpression()));
    }

    void StatementBuilder::assertStatement()
    {
        append(new AssertStatement(popExpression()));
    }

    void StatementBuilder::returnStatement(bool hasValue)
    {
        const expression_t value = hasValue ? popExpression() : expression_t();
        // Outside a function the value has already been popped, so the stacks stay balanced, and
        // nothing is appended.
        if (currentFun == nullptr) {
            handleError(std::string("$Cannot_return_outside_of_function_declaration"));
            return;
        }
        const bool returnsVoid = currentFun->symbol.getType()[0].is(VOID_TYPE);
        if (returnsVoid && hasValue) {
            handleError(std::string("$return_with_a_value_in_function_returning_void"));
        } else if (!returnsVoid && !hasValue) {
            handleError(std::string("$return_with_no_value_in_function_returning_non-void"));
        }
        // A mismatched return is reported but still appended, so the body's shape is kept.
        append(new ReturnStatement(value));
    }

    void StatementBuilder::exprCallBegin()
    {
        ExpressionBuilder::exprCallBegin();
        // After the base builder has pushed the callee, a direct call to the function being read
        // is reported as recursion.
        if (currentFun != nullptr && !fragments.empty() && fragments.top().getSymbol() == currentFun->symbol) {
            handleError(std::string("$Recursion_is_not_allowed"));
        }
    }
}
