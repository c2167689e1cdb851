/*
 * Turns the reader's postfix stream of callbacks into expression and type trees by keeping three
 * stacks that all callbacks share. Leaf callbacks push onto the expression stack `fragments` or
 * the type stack `typeFragments`; operator callbacks go through `combine`, which pops the
 * operands, builds one node and pushes it with its tree depth. Names resolve through `frames`,
 * whose bottom entry is the global scope; each quantifier's begin callback opens a child scope and
 * its end callback closes it. A callback that finds too few operands reports an error and pads
 * with placeholders. A node that would be too deep is replaced by a placeholder false, so later
 * callbacks can always pop what they expect.
 */
#include "parser/ExpressionBuilder.h"

#include "model/TypeException.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cassert>
#include <exception>

namespace ZALT
{
    using namespace Constants;

    void ExpressionStack::pop(size_t n)
    {
        // Clamps n so that dropping more entries than exist empties both vectors instead of
        // wrapping: with 3 entries, pop(5) leaves 0. The two vectors always shrink together, so
        // each depth stays beside its expression.
        n = std::min(n, expressions.size());
        expressions.resize(expressions.size() - n);
        depths.resize(depths.size() - n);
    }

    ExpressionBuilder::ExpressionBuilder(TimedAutomataSystem* system) : system(system)
    {
        // The global frame is the first scope and is never popped, because popFrame keeps at least
        // one entry; every later scope is built on top of it.
        frames.push_back(system->getGlobalDeclarations().frame);
    }

    ExpressionBuilder::~ExpressionBuilder() = default;

    // ---- support ------------------------------------------------------------

    expression_t ExpressionBuilder::makeConstant(int32_t value) const
    {
        return expression_t::createConstant(value, position);
    }

    expression_t ExpressionBuilder::makeFalse() const
    {
        expression_t expr = expression_t::createConstant(0, position);
        // Typed BOOL explicitly so that the placeholder is a boolean false rather than the integer
        // 0 that makeConstant gives.
        expr.setType(type_t::create(BOOL));
        return expr;
    }

    type_t ExpressionBuilder::applyPrefix(int32_t prefix, const type_t& type) const
    {
        switch (prefix) {
        case PREFIX_CONST:
            return type_t::createPrefix(type, CONSTANT, position);
        case PREFIX_URGENT:
            return type_t::createPrefix(type, URGENT, position);
        case PREFIX_BROADCAST:
            return type_t::createPrefix(type, BROADCAST, position);
        case PREFIX_URGENT_BROADCAST:
            // Urgent broadcast nests two prefixes: URGENT wraps the type, and BROADCAST wraps
            // that.
            return type_t::createPrefix(type_t::createPrefix(type, URGENT, position), BROADCAST, position);
        case PREFIX_META:
            return type_t::createPrefix(type, META, position);
        default:
            return type;
        }
    }

    void ExpressionBuilder::popExpressions(size_t n)
    {
        fragments.pop(n);
    }

    void ExpressionBuilder::pushFrame(const frame_t& frame)
    {
        frames.push_back(frame);
    }

    void ExpressionBuilder::popFrame()
    {
        // Guards the global scope: an extra popFrame call reports a stack fault and leaves the
        // frames unchanged.
        if (frames.size() > 1) {
            frames.pop_back();
        } else {
            reportStackFault();
        }
    }

    bool ExpressionBuilder::resolve(const std::string& name, symbol_t& symbol) const
    {
        // Only the innermost frame is asked; it reaches outer names because quantifier scopes are
        // created from their parent frame.
        return frames.back().resolve(name, symbol);
    }

    void ExpressionBuilder::reportStackFault()
    {
        handleError(std::string("$syntax_error"));
        // In debug builds this stops at the first out-of-step call; without asserts the error is
        // only reported and the caller goes on with placeholders.
        assert(!"builder operation called with too few operands");
    }

    bool ExpressionBuilder::requireExpressions(size_t n)
    {
        if (fragments.size() >= n) {
            return true;
        }
        reportStackFault();
        // Only the shortfall is pushed: with 1 entry present and 3 needed, 2 placeholders are
        // added. They carry depth TOO_DEEP, so a node built over them turns into the placeholder
        // without a second report.
        const size_t missing = n - fragments.size();
        for (size_t i = 0; i < missing; ++i) {
            fragments.push(makeFalse(), ExpressionStack::TOO_DEEP);
        }
        return false;
    }

    expression_t ExpressionBuilder::popExpression()
    {
        // Ensures there is a top entry, so the pop below always has something to remove.
        requireExpressions(1);
        expression_t expr = fragments.top();
        fragments.pop();
        return expr;
    }

    type_t ExpressionBuilder::popType()
    {
        // Through topType, an empty type stack first gets a VOID_TYPE entry, so the pop_back below
        // always has an entry.
        type_t type = topType();
        typeFragments.pop_back();
        return type;
    }

    type_t& ExpressionBuilder::topType()
    {
        if (typeFragments.empty()) {
            reportStackFault();
            typeFragments.push_back(type_t::create(VOID_TYPE));
        }
        return typeFragments.back();
    }

    variable_t* variableOf(const symbol_t& symbol)
    {
        symbol_t copy = symbol;
        if (copy.getData() == nullptr) {
            return nullptr;
        }
        // Every other record a symbol can carry comes with a type of its own kind.
        switch (copy.getType().stripArrays().getKind()) {
        // Symbols of these kinds carry records that are not variables. stripArrays also catches
        // arrays of them, such as an array of processes, while an array of variables still yields
        // the variable.
        case FUNCTION: case LOCATION: case BRANCHPOINT: case INSTANCE: case LSC_INSTANCE:
        case PROCESS: case PROCESS_SET: case TYPEDEF: case INSTANCE_LINE:
            return nullptr;
        default:
            return static_cast<variable_t*>(copy.getData());
        }
    }

    void collectDependencies(std::set<symbol_t>& symbols, const expression_t& expr)
    {
        std::set<symbol_t> work;
        expr.collectPossibleReads(work);
        // Worklist walk: each symbol is taken out of the work set, recorded, and has its
        // initialiser's reads added. The insert check stops loops: if a's initialiser reads b and
        // b's reads a, a is already in the set when it comes back and is skipped.
        while (!work.empty()) {
            const symbol_t symbol = *work.begin();
            work.erase(work.begin());
            if (!symbols.insert(symbol).second) {
                continue;
            }
            if (const variable_t* variable = variableOf(symbol)) {
                variable->initialiser.collectPossibleReads(work);
            }
        }
    }

    std::string ExpressionBuilder::textOf(const expression_t& expr)
    {
        try {
            // A failing toString must not hide the error being reported, so any standard exception
            // falls back to a generic text.
            return expr.toString(true);
        } catch (const std::exception&) {
            return "(expression)";
        }
    }

    void ExpressionBuilder::pushTooDeep(bool report)
    {
        if (report) {
            // Reported only for the first refused node; nodes over an existing placeholder call
            // this with false, so one overly deep expression gives one message.
            handleError(std::string("$Expression_is_nested_too_deeply"));
        }
        fragments.push(makeFalse(), ExpressionStack::TOO_DEEP);
    }

    // ---- positions and reports -----------------------------------------------

    void ExpressionBuilder::addPosition(uint32_t position, uint32_t offset, uint32_t line, const std::string& path)
    {
        system->addPosition(position, offset, line, path);
    }

    void ExpressionBuilder::handleError(const std::string& text)
    {
        // Every error and warning uses the current range, so a message belongs to the text range
        // of the callback being processed.
        system->addError(position.start, position.end, text);
    }

    void ExpressionBuilder::handleWarning(const std::string& text)
    {
        system->addWarning(position.start, position.end, text);
    }

    bool ExpressionBuilder::isType(const char* name)
    {
        symbol_t symbol;
        // A name counts as a type only when it resolves in the current scopes to a TYPEDEF symbol;
        // an unknown name is simply not a type.
        return resolve(name, symbol) && symbol.getType().getKind() == TYPEDEF;
    }

    bool ExpressionBuilder::allowProcessReferences()
    {
        // Overridden by a query builder that lets processes be referred to.
        return false;
    }

    // ---- types ----------------------------------------------------------------

    void ExpressionBuilder::typeDuplicate()
    {
        // Taken by value because push_back may reallocate the vector and invalidate a reference to
        // its last element.
        const type_t top = topType();
        typeFragments.push_back(top);
    }

    void ExpressionBuilder::typePop()
    {
        popType();
    }

    void ExpressionBuilder::typeBool(int32_t prefix)
    {
        typeFragments.push_back(applyPrefix(prefix, type_t::create(BOOL, position)));
    }

    void ExpressionBuilder::typeInt(int32_t prefix)
    {
        const type_t integer = type_t::create(INT, position);
        // A constant int stays an unbounded INT. Any other prefix gets the default range
        // -32767..32767 first, then the prefix.
        if (prefix == PREFIX_CONST) {
            typeFragments.push_back(type_t::createPrefix(integer, CONSTANT, position));
        } else {
            const type_t range = type_t::createRange(integer, makeConstant(-32767), makeConstant(32767), position);
            typeFragments.push_back(applyPrefix(prefix, range));
        }
    }

    void ExpressionBuilder::typeBoundedInt(int32_t prefix)
    {
        requireExpressions(2);
        // The reader pushes the lower bound first, so it sits one below the upper bound at the
        // top.
        const expression_t lower = fragments.top(1);
        const expression_t upper = fragments.top(0);
        fragments.pop(2);
        const type_t range = type_t::createRange(type_t::create(INT, position), lower, upper, position);
        typeFragments.push_back(applyPrefix(prefix, range));
    }

    void ExpressionBuilder::typeChannel(int32_t prefix)
    {
        typeFragments.push_back(applyPrefix(prefix, type_t::create(CHANNEL, position)));
    }

    void ExpressionBuilder::typeClock()
    {
        // Clocks take no prefix.
        typeFragments.push_back(type_t::create(CLOCK, position));
    }

    void ExpressionBuilder::typeVoid()
    {
        typeFragments.push_back(type_t::create(VOID_TYPE, position));
    }

    void ExpressionBuilder::typeScalar(int32_t prefix)
    {
        // The scalars of a set of size n are 0 .. n - 1.
        requireExpressions(1);
        // Leaves size - 1 on the stack as the upper bound: for a set of size 5, this pushes 1 and
        // MINUS builds 5 - 1, giving the range 0..4.
        exprNar(1);
        exprBinary(MINUS);
        const expression_t upper = fragments.top();
        const expression_t lower = makeConstant(0);
        fragments.pop();

        type_t type = type_t::createRange(type_t::create(SCALAR, position), lower, upper, position);
        type = applyPrefix(prefix, type);
        // Each declaration is a type of its own; the template's label lets a
        // process rename it as its own.
        type = type_t::createLabel(type, "#scalarset" + std::to_string(scalarCount++), position);
        if (currentTemplate != nullptr) {
            type = type_t::createLabel(type, currentTemplate->symbol.getName() + "::", position);
            // The symbols that the size reads, followed through variable initialisers, are
            // recorded on the template.
            collectDependencies(currentTemplate->restrictedSymbols, upper);
        }
        typeFragments.push_back(type);
    }

    void ExpressionBuilder::typeName(int32_t prefix, const char* name)
    {
        symbol_t symbol;
        if (resolve(name, symbol)) {
            const type_t type = symbol.getType();
            if (type.getKind() == TYPEDEF) {
                // type[0] is the type the typedef names; the label keeps the typedef's name on it.
                const type_t named = type_t::createLabel(type[0], symbol.getName(), position);
                typeFragments.push_back(applyPrefix(prefix, named));
                return;
            }
        }
        // A VOID_TYPE is pushed before throwing so that the type stack keeps the depth the reader
        // expects.
        typeFragments.push_back(type_t::create(VOID_TYPE));
        throw TypeException(std::string("$Identifier_is_undeclared_or_not_a_type_name"));
    }

    // ---- leaves -----------------------------------------------------------------

    void ExpressionBuilder::exprFalse()
    {
        fragments.push(makeFalse());
    }

    void ExpressionBuilder::exprTrue()
    {
        expression_t expr = expression_t::createConstant(1, position);
        expr.setType(type_t::create(BOOL));
        fragments.push(expr);
    }

    void ExpressionBuilder::exprDouble(double value)
    {
        // Unlike the other leaves, no position is passed here.
        fragments.push(expression_t::createDouble(value));
    }

    void ExpressionBuilder::exprId(const char* name)
    {
        symbol_t symbol;
        if (resolve(name, symbol)) {
            fragments.push(expression_t::createIdentifier(symbol, position));
        } else {
            // The placeholder keeps the stack in step with the reader.
            exprFalse();
            // The message carries the unresolved name through boost::format.
            throw TypeException(boost::format("$Unknown_identifier: %1%") % name);
        }
    }

    void ExpressionBuilder::exprNar(int32_t value)
    {
        fragments.push(makeConstant(value));
    }

    void ExpressionBuilder::exprDeadlock()
    {
        fragments.push(expression_t::createDeadlock(position));
    }

    // ---- operators ---------------------------------------------------------------

    void ExpressionBuilder::exprCallBegin()
    {}

    void ExpressionBuilder::exprCallEnd(uint32_t n)
    {
        requireExpressions(size_t(n) + 1);
        // Stack layout is the callee, then the n arguments with the last on top, so the callee is
        // n places below the top.
        expression_t callee = fragments.top(n);
        uint32_t deepest = 0;
        for (size_t i = 0; i <= n; ++i) {
            // The depth is taken over the callee and all arguments; a single TOO_DEEP entry among
            // them makes the whole call a placeholder with no new report.
            deepest = std::max(deepest, fragments.depth(i));
        }
        std::vector<expression_t> arguments;
        arguments.reserve(n);
        for (size_t i = n; i > 0; --i) {
            // Read from the deepest argument upwards, so the arguments keep their written order.
            arguments.push_back(fragments.top(i - 1));
        }
        fragments.pop(size_t(n) + 1);
        if (deepest == ExpressionStack::TOO_DEEP) {
            pushTooDeep(false);
            return;
        }

        const type_t type = callee.getType();
        const instance_t* set = type.getKind() == PROCESS_SET
                                    ? static_cast<const instance_t*>(callee.getSymbol().getData())
                                    : nullptr;
        if (set != nullptr && set->templateRef != nullptr) {
            if (type.size() != n) {
                handleError(std::string("$Wrong_number_of_arguments"));
            }
            // The set as an array of processes, one dimension per free
            // parameter, the first parameter outermost.
            type_t element = type_t::createProcess(set->templateRef->frame);
            // Wraps from the last free parameter to the first, so the first parameter ends up
            // outermost. With free parameters p0 and p1 the result is an array over p0's type of
            // arrays over p1's type of processes.
            for (int32_t i = set->unboundCount; i > 0; --i) {
                element = type_t::createArray(element, set->parameters[uint32_t(i - 1)].getType());
            }
            callee.setType(element);
            // Each argument selects one level; arguments beyond the levels
            // the set has select nothing.
            expression_t result = callee;
            uint32_t levels = 0;
            for (const expression_t& argument : arguments) {
                if (!element.is(ARRAY)) {
                    break;
                }
                element = element.getElementType();
                // Each argument peels one array level and adds one node, so the depth grows by the
                // number of levels used, not by the number of arguments.
                result = expression_t::createBinary(ARRAY, result, argument, position, element);
                ++levels;
            }
            if (deepest + levels > MAX_EXPRESSION_DEPTH) {
                pushTooDeep(true);
            } else {
                fragments.push(result, deepest + levels);
            }
        } else if (type.getKind() == FUNCTION) {
            // A function type holds the return type at index 0 and then one entry per parameter,
            // so n arguments need a size of n + 1.
            if (type.size() != size_t(n) + 1) {
                handleError(std::string("$Wrong_number_of_arguments"));
            }
            if (deepest + 1 > MAX_EXPRESSION_DEPTH) {
                pushTooDeep(true);
                return;
            }
            arguments.insert(arguments.begin(), callee);
            fragments.push(expression_t::createNary(FUNCALL, arguments, position, type[0]), deepest + 1);
        } else {
            handleError(std::string("$Function_expected"));
            // The callee and its arguments are gone, so the constant 0 takes their place at depth
            // 1 to keep the stack in step.
            fragments.push(makeConstant(0));
        }
    }

    void ExpressionBuilder::exprArray()
    {
        combine(2, 1, [this] {
            const expression_t& array = fragments.top(1);
            const type_t type = array.getType();
            // A non-array operand gets an empty element type rather than failing here.
            const type_t element = type.is(ARRAY) ? type.getElementType() : type_t();
            return expression_t::createBinary(ARRAY, array, fragments.top(0), position, element);
        });
    }

    void ExpressionBuilder::exprPostIncrement()
    {
        combine(1, 1, [this] {
            return expression_t::createUnary(POSTINCREMENT, fragments.top(), position, type_t());
        });
    }

    void ExpressionBuilder::exprPreIncrement()
    {
        combine(1, 1, [this] {
            const expression_t& operand = fragments.top();
            // Pre-increment and pre-decrement take their operand's type, while the post forms are
            // left with an empty type.
            return expression_t::createUnary(PREINCREMENT, operand, position, operand.getType());
        });
    }

    void ExpressionBuilder::exprPostDecrement()
    {
        combine(1, 1, [this] {
            return expression_t::createUnary(POSTDECREMENT, fragments.top(), position, type_t());
        });
    }

    void ExpressionBuilder::exprPreDecrement()
    {
        combine(1, 1, [this] {
            const expression_t& operand = fragments.top();
            return expression_t::createUnary(PREDECREMENT, operand, position, operand.getType());
        });
    }

    void ExpressionBuilder::exprAssignment(kind_t kind)
    {
        assert(getArity(kind) == 2);
        combine(2, 1, [this, kind] {
            const expression_t& left = fragments.top(1);
            // An assignment has the type of its left side.
            return expression_t::createBinary(kind, left, fragments.top(0), position, left.getType());
        });
    }

    void ExpressionBuilder::exprUnary(kind_t kind)
    {
        if (kind == PLUS) {
            // A unary plus makes no node, but still needs its operand.
            requireExpressions(1);
            return;
        }
        // A binary kind MINUS arriving here means negation and becomes UNARY_MINUS.
        const kind_t made = kind == MINUS ? UNARY_MINUS : kind;
        assert(getArity(made) == 1);
        combine(1, 1, [this, made] {
            return expression_t::createUnary(made, fragments.top(), position, type_t());
        });
    }

    void ExpressionBuilder::exprBinary(kind_t kind)
    {
        assert(getArity(kind) == 2);
        combine(2, 1, [this, kind] {
            return expression_t::createBinary(kind, fragments.top(1), fragments.top(0), position, type_t());
        });
    }

    void ExpressionBuilder::exprNary(kind_t kind, uint32_t n)
    {
        assert(getArity(kind) == VARIABLE_ARITY);
        combine(n, 1, [this, kind, n] {
            std::vector<expression_t> operands;
            operands.reserve(n);
            for (size_t i = n; i > 0; --i) {
                // Collected from top(n-1) down to top(0), so the operands keep the order they were
                // pushed in.
                operands.push_back(fragments.top(i - 1));
            }
            return expression_t::createNary(kind, operands, position, type_t());
        });
    }

    void ExpressionBuilder::exprTernary(kind_t kind, bool firstIsTrue)
    {
        assert(getArity(kind) == 3);
        if (firstIsTrue) {
            combine(2, 1, [this, kind] {
                // With firstIsTrue only two operands are on the stack, and the constant 1 takes
                // the first operand's place.
                return expression_t::createTernary(kind, makeConstant(1), fragments.top(1), fragments.top(0),
                                                   position, type_t());
            });
        } else {
            combine(3, 1, [this, kind] {
                return expression_t::createTernary(kind, fragments.top(2), fragments.top(1), fragments.top(0),
                                                   position, type_t());
            });
        }
    }

    void ExpressionBuilder::exprInlineIf()
    {
        combine(3, 1, [this] {
            const expression_t& thenValue = fragments.top(1);
            // The condition is deepest (top(2)), then the then-value and the else-value; the node
            // takes the then-value's type.
            return expression_t::createTernary(INLINEIF, fragments.top(2), thenValue, fragments.top(0), position,
                                               thenValue.getType());
        });
    }

    void ExpressionBuilder::exprComma()
    {
        combine(2, 1, [this] {
            const expression_t& right = fragments.top(0);
            // A comma expression has the type of its right operand.
            return expression_t::createBinary(COMMA, fragments.top(1), right, position, right.getType());
        });
    }

    void ExpressionBuilder::exprBuiltinFunction1(kind_t kind)
    {
        assert(getArity(kind) == 1);
        combine(1, 1, [this, kind] {
            return expression_t::createUnary(kind, fragments.top(), position, type_t());
        });
    }

    void ExpressionBuilder::exprDot(const char* name)
    {
        requireExpressions(1);
        // Checks only the top entry, which is the one this callback works on; a placeholder stays
        // as it is, and no field lookup or error follows.
        if (fragments.depth() == ExpressionStack::TOO_DEEP) {
            return;  // the placeholder absorbs the field
        }
        const expression_t expr = fragments.top();
        const type_t type = expr.getType();
        type_t fieldType;
        int32_t index = -1;
        if (type.is(STRUCT)) {
            index = type.getFieldIndex(name);
            if (index != -1) {
                fieldType = type.getChild(uint32_t(index));
            }
        } else if (type.is(PROCESS)) {
            const symbol_t process = expr.getSymbol();
            const instance_t* instance = static_cast<const instance_t*>(process.getData());
            index = type.getFieldIndex(name);
            if (index != -1) {
                fieldType = type.getChild(uint32_t(index));
                // A location as a field has type BOOL.
                if (fieldType.is(LOCATION)) {
                    // A location as a field: whether the process is there.
                    fieldType = type_t::create(BOOL);
                } else if (instance != nullptr && instance->templateRef != nullptr) {
                    // The field's type as this process sees it.
                    fieldType = fieldType.rename(instance->templateRef->symbol.getName() + "::",
                                                 process.getName() + "::");
                    for (const auto& binding : instance->mapping) {
                        fieldType = fieldType.subst(binding.first, binding.second);
                    }
                }
            }
        } else {
            // Both error paths return with the operand still on the stack, so the stack depth
            // stays as the reader expects.
            handleError("%s $is_not_a_structure", textOf(expr).c_str());
            return;
        }
        if (index == -1) {
            handleError("%s $has_no_member_named %s", textOf(expr).c_str(), name);
            return;
        }
        // fieldType is captured by reference; combine calls make() before this frame ends.
        combine(1, 1, [this, index, &fieldType] {
            return expression_t::createDot(fragments.top(), index, position, fieldType);
        });
    }

    // ---- quantifiers ---------------------------------------------------------------

    void ExpressionBuilder::exprForAllBegin(const char* name)
    {
        type_t type = popType();
        if (!type.is(CONSTANT)) {
            // The bound variable is always made constant, so the body cannot assign to it.
            type = type_t::createPrefix(type, CONSTANT);
        }
        // The child scope is built from the current one, so outer names still resolve in the body;
        // it is pushed even when the type is rejected, so the matching end callback still has a
        // scope to close.
        pushFrame(frame_t::createFrame(frames.back()));
        frames.back().addSymbol(name, type, nullptr);
        if (!type.is(INT) && !type.is(SCALAR)) {
            handleError(std::string("$Quantifier_must_range_over_integer_or_scalar_set"));
        }
    }

    void ExpressionBuilder::exprExistsBegin(const char* name)
    {
        // Exists and sum open their scope exactly as forall does; they differ only in the node
        // kind their end callbacks pass to quantifierEnd.
        exprForAllBegin(name);
    }

    void ExpressionBuilder::exprSumBegin(const char* name)
    {
        exprForAllBegin(name);
    }

    void ExpressionBuilder::quantifierEnd(kind_t kind)
    {
        // A scope with no symbols is not one opened by a quantifier begin, because that always
        // adds the bound variable first.
        if (frames.size() < 2 || frames.back().getSize() == 0) {
            // No quantifier scope is open: the reader is out of step.
            reportStackFault();
            requireExpressions(1);
            return;
        }
        // The bound variable is the first symbol in the scope opened by the begin callback.
        const symbol_t variable = frames.back()[0];
        combine(1, 1, [this, kind, &variable] {
            return expression_t::createBinary(kind, expression_t::createIdentifier(variable, position),
                                              fragments.top(), position, type_t());
        });
        // The scope closes after the node is built, even when combine produced a placeholder, so
        // the begin and end callbacks stay paired.
        popFrame();
    }

    void ExpressionBuilder::exprForAllEnd(const char* name)
    {
        // The name is not used; the variable comes from the innermost scope.
        quantifierEnd(FORALL);
    }

    void ExpressionBuilder::exprExistsEnd(const char* name)
    {
        quantifierEnd(EXISTS);
    }

    void ExpressionBuilder::exprSumEnd(const char* name)
    {
        quantifierEnd(SUM);
    }
}
