/*
 * Generates stack-machine code for expressions. emitExpression dispatches on the expression kind.
 * A case that names storage leaves an address on the stack and returns the Symbol describing its
 * layout; every other case leaves its value and returns nullptr, and emitValue loads the words
 * behind a returned Symbol. Comparisons typed as clock guards bypass the switch:
 * splitConstraintSide sorts their sides into a positive clock, a negative clock and an integer
 * bound, and emitConstraint emits them as cexpr. Compile-time evaluation emits a piece ending in
 * halt, runs it from the piece's start and reads the stack, and an EvaluationPiece cuts that code
 * off again afterwards.
 */
#include "compiler/Compiler.h"

#include "base/Exceptions.h"
#include "compiler/CompileTimeState.h"

#include <boost/format.hpp>

#include <cstdint>
#include <limits>

// The expression code generator: straight stack code for every expression
// kind; the program's peephole optimiser folds it while it is emitted.

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    // Marks the whole source span of the expression; [[noreturn]] lets callers use it in place of
    // a return value.
    [[noreturn]] void cannotBuild(const expression_t& expr)
    {
        const position_t& position = expr.getPosition();
        throw CompileError("$Cannot_build_expression", position.start, position.end);
    }

    // Differs from cannotBuild in that the message carries the expression's text.
    [[noreturn]] void cannotNormalise(const expression_t& expr)
    {
        const position_t& position = expr.getPosition();
        throw CompileError((boost::format("Cannot normalise %1%") % expr.toString()).str(), position.start,
                           position.end);
    }

    // Decides whether the other operand of an arithmetic operator allows emitRealOperand to
    // convert an integer operand to double.
    bool isRealType(const type_t& type)
    {
        return type.is(DOUBLE) || type.is(CLOCK) || type.is(REAL_EXPRESSION);
    }

    // Negates in unsigned arithmetic so that INT32_MIN wraps to itself instead of overflowing a
    // signed int; 5 gives -5.
    int32_t wrappedNegation(int32_t v)
    {
        return static_cast<int32_t>(0u - static_cast<uint32_t>(v));
    }
}

// A clock-typed expression is treated as stored, to be loaded with opDoubleLoad, when its size is
// zero or when it is an element or field access.
bool Compiler::isClockReference(const expression_t& x)
{
    const kind_t kind = x.getKind();
    return x.getType().is(CLOCK) && (x.getSize() == 0 || kind == ARRAY || kind == DOT);
}

Symbol* Compiler::emitReference(const expression_t& expr)
{
    // Callers need an address on the stack, so a value result is an error.
    Symbol* symbol = emitExpression(expr);
    if (symbol == nullptr) {
        // A well-typed model can still reach here (an assignment to the
        // result of a conditional that mixes a variable and a constant).
        const position_t& position = expr.getPosition();
        throw CompileError("Expression does not evaluate to a reference", position.start, position.end);
    }
    return symbol;
}

void Compiler::emitValue(const expression_t& expr)
{
    // A returned Symbol means only its address is on the stack; loadN replaces that address with
    // symbol->size words. A nullptr result already left the value there.
    if (Symbol* symbol = emitExpression(expr)) {
        program->emit(expr.getPosition(), op_t::loadN, symbol->size);
    }
}

// Expressions nest as deep as the reader allows, and each level costs an
// emitExpression frame and the frame of the case it dispatches to. The
// dispatcher therefore holds no locals of its own and every case with any
// works in a function of its own, so that a frame stays small in every build
// (an unoptimised build gives every temporary of a function its own slot).
Symbol* Compiler::emitExpression(const expression_t& expr)
{
    if (expr.empty()) {
        // An empty expression has no position of its own, so the error spans the widest range.
        throw CompileError("$Cannot_build_expression", 0, std::numeric_limits<int32_t>::max());
    }
    // Tested before the switch so that a clock comparison becomes a constraint and never reaches
    // the integer comparisons below.
    if (isClockGuard(expr)) {
        emitClockConstraint(expr);
        return nullptr;
    }

    switch (expr.getKind()) {
    case CONSTANT:
        program->emit(expr.getPosition(), op_t::push, expr.getValue());
        return nullptr;

    case IDENTIFIER:
        return emitIdentifier(expr);

    case DOT:
        return emitField(expr);

    case ARRAY:
        return emitElement(expr);

    case PLUS: case MINUS: case MULT: case DIV:
        // Any non-integral operand, as in x + 1.5, takes the double instructions; only two
        // integers use the integer opcodes.
        if (!expr[0].getType().isIntegral() || !expr[1].getType().isIntegral()) {
            emitRealArithmetic(expr);
            return nullptr;
        }
        return emitBinary(expr);

    case MOD: case BIT_AND: case BIT_OR: case XOR: case LSHIFT: case RSHIFT: case MIN: case MAX:
    case LT: case LE: case GE: case GT:
        return emitBinary(expr);

    case EQ: case NEQ:
        return emitEquality(expr);

    case NOT: case UNARY_MINUS: case SYNC:
        emitUnary(expr);
        return nullptr;

    case AND: case OR:
        emitLogical(expr);
        return nullptr;

    case INLINEIF:
        return emitConditional(expr);

    case COMMA:
        // The left side is kept for its effects and its result popped; the right side's Symbol, if
        // any, passes through as the comma's own.
        emitExpression(expr[0]);
        program->emit(expr.getPosition(), op_t::pop);
        return emitExpression(expr[1]);

    case FORALL: case EXISTS: case SUM:
        emitQuantifier(expr);
        return nullptr;

    case COS: case SIN: case LOG: case EXP: case SQRT: case RANDOM:
        emitMathFunction(expr);
        return nullptr;

    case ASSIGN:
        return emitAssignment(expr);

    case ASSPLUS: case ASSMINUS: case ASSDIV: case ASSMOD: case ASSMULT: case ASSAND: case ASSOR: case ASSXOR:
    case ASSLSHIFT: case ASSRSHIFT:
        return emitCompoundAssignment(expr);

    case POSTINCREMENT: case PREINCREMENT: case POSTDECREMENT: case PREDECREMENT:
        return emitIncrement(expr);

    case LIST:
        emitList(expr);
        return nullptr;

    case FUNCALL:
        return emitCall(expr);

    default:
        cannotBuild(expr);
    }
}

bool Compiler::isClockGuard(const expression_t& expr)
{
    const kind_t kind = expr.getKind();
    // Logical operators and quantifiers are built by their own cases, which send each operand back
    // through emitExpression, so a clock comparison inside them is diverted on its own.
    if (kind == AND || kind == OR || kind == FORALL || kind == EXISTS || kind == SUM) {
        return false;
    }
    const type_t type = expr.getType();
    return type.isGuard() && !type.isIntegral();
}

Symbol* Compiler::emitIdentifier(const expression_t& expr)
{
    // Resolution goes through the current scope; a name it does not know is a build error.
    Symbol* symbol = currentScope->resolve(expr.getSymbol());
    if (symbol == nullptr) {
        cannotBuild(expr);
    }
    const position_t& pos = expr.getPosition();
    // The symbol's offset is the address. A reference symbol stores an address there instead, so
    // load fetches it and the referenced layout, its first child, is returned.
    program->emit(pos, op_t::push, symbol->getOffset());
    if (symbol->isReference) {
        program->emit(pos, op_t::load);
        return symbol->firstChild.get();
    }
    return symbol;
}

Symbol* Compiler::emitField(const expression_t& expr)
{
    // The record's address plus the field's offset gives the field's address; the expression's
    // index selects the child symbol.
    Symbol* record = emitReference(expr[0]);
    Symbol* field = record->getChild(static_cast<uint32_t>(expr.getIndex()));
    if (field == nullptr) {
        cannotBuild(expr);
    }
    const position_t& pos = expr.getPosition();
    program->emit(pos, op_t::push, field->offset);
    program->emit(pos, op_t::plus);
    if (field->isReference) {
        program->emit(pos, op_t::load);
        return field->firstChild.get();
    }
    return field;
}

Symbol* Compiler::emitElement(const expression_t& expr)
{
    Symbol* array = emitReference(expr[0]);
    Symbol* element = array->firstChild.get();
    if (element == nullptr) {
        cannotBuild(expr);
    }
    // The index value is shifted so the lower bound maps to 0: an array over [3,7] indexed by 5
    // gives 2.
    emitValue(expr[1]);
    const position_t& pos = expr.getPosition();
    program->emit(pos, op_t::push, wrappedNegation(array->arrayLower));
    program->emit(pos, op_t::plus);
    // Computed in 64 bits since a range over all int32_t values would overflow; [3,7] gives 5, and
    // an inverted range is passed as 0.
    const int64_t count = int64_t(array->arrayUpper) - int64_t(array->arrayLower) + 1;
    program->emit(pos, op_t::array, static_cast<int32_t>(count < 0 ? 0 : count), element->size);
    return element;
}

Symbol* Compiler::emitEquality(const expression_t& expr)
{
    const type_t left = expr[0].getType();
    // Integers and scalars compare as single words; other values are compared by compareN over the
    // left layout's size, using the two addresses.
    if (left.isIntegral() || left.is(SCALAR)) {
        return emitBinary(expr);
    }
    const position_t& pos = expr.getPosition();
    Symbol* record = emitReference(expr[0]);
    emitReference(expr[1]);
    program->emit(pos, op_t::compareN, record->size);
    if (expr.getKind() == NEQ) {
        program->emit(pos, op_t::not_);
    }
    return nullptr;
}

void Compiler::emitUnary(const expression_t& expr)
{
    const position_t& pos = expr.getPosition();
    switch (expr.getKind()) {
    case NOT:
        emitValue(expr[0]);
        program->emit(pos, op_t::not_);
        return;
    case SYNC:
        emitValue(expr[0]);
        // Only a sync value of 0 is negated; others pass unchanged.
        if (expr.getSync() == 0) {
            program->emit(pos, op_t::uminus);
        }
        return;
    default: // UNARY_MINUS
        if (expr[0].getType().isIntegral()) {
            emitValue(expr[0]);
            program->emit(pos, op_t::uminus);
            return;
        }
        // Emitting any double instruction marks the system as not integer-only.
        system->integerOnly = false;
        // A real operand must be a double literal, a clock or a real expression; anything else
        // cannot be negated.
        if (expr[0].getKind() != DOUBLE && !expr[0].getType().is(CLOCK) && !expr[0].getType().is(REAL_EXPRESSION)) {
            cannotBuild(expr[0]);
        }
        emitRealOperand(expr[0], expression_t());
        program->emit(pos, op_t::opDoubleNeg);
        return;
    }
}

void Compiler::emitLogical(const expression_t& expr)
{
    // a || b is !(!a && !b): both share the short-circuit jump.
    const position_t& pos = expr.getPosition();
    // The left value is copied so that jmpz tests the copy and the original stays on the stack as
    // the result when evaluation stops after the left side.
    const bool isOr = expr.getKind() == OR;
    emitValue(expr[0]);
    if (isOr) {
        program->emit(pos, op_t::not_);
    }
    program->emit(pos, op_t::copy);
    // newLabel gives the address of the jmpz about to be emitted, so its target operand sits at
    // jump + 1.
    const int32_t jump = program->newLabel();
    program->emit(pos, op_t::jmpz, 0);
    emitValue(expr[1]);
    if (isOr) {
        program->emit(pos, op_t::not_);
    }
    program->emit(pos, op_t::and_);
    // The jump is aimed past and_, so a false left side skips the right side entirely.
    program->patch(jump + 1, program->newLabel());
    if (isOr) {
        program->emit(pos, op_t::not_);
    }
}

namespace
{
    /** The instructions of an integer binary operator: one, or two when the second is not none. */
    struct BinaryCode
    {
        op_t first;
        op_t second;
        bool two;
    };

    // Fills code with the opcodes of an integer operator and returns false for any other kind. a -
    // b is built as a + (-b), a >= b as !(a < b), a > b as !(a <= b), and a != b as !(a == b).
    bool binaryCode(kind_t kind, BinaryCode& code)
    {
        code.two = false;
        switch (kind) {
        case PLUS: code.first = op_t::plus; return true;
        case MINUS: code = {op_t::uminus, op_t::plus, true}; return true;
        case MULT: code.first = op_t::mult; return true;
        case DIV: code.first = op_t::div; return true;
        case MOD: code.first = op_t::mod; return true;
        case BIT_AND: code.first = op_t::band; return true;
        case BIT_OR: code.first = op_t::bor; return true;
        case XOR: code.first = op_t::bxor; return true;
        case LSHIFT: code.first = op_t::blsh; return true;
        case RSHIFT: code.first = op_t::brsh; return true;
        case MIN: code.first = op_t::min; return true;
        case MAX: code.first = op_t::max; return true;
        case LT: code.first = op_t::lt; return true;
        case LE: code.first = op_t::le; return true;
        case GE: code = {op_t::lt, op_t::not_, true}; return true;
        case GT: code = {op_t::le, op_t::not_, true}; return true;
        case EQ: code.first = op_t::eq; return true;
        case NEQ: code = {op_t::eq, op_t::not_, true}; return true;
        default: return false;
        }
    }
}

Symbol* Compiler::emitBinary(const expression_t& expr)
{
    // Both operands are loaded first: the opcodes work on the two values on top of the stack.
    emitValue(expr[0]);
    emitValue(expr[1]);
    BinaryCode code;
    if (!binaryCode(expr.getKind(), code)) {
        cannotBuild(expr);
    }
    program->emit(expr.getPosition(), code.first);
    if (code.two) {
        program->emit(expr.getPosition(), code.second);
    }
    return nullptr;
}

Symbol* Compiler::emitConditional(const expression_t& expr)
{
    const position_t& pos = expr.getPosition();
    emitValue(expr[0]);
    // The jmpz target is patched only after the then branch and its three reserved slots, so a
    // false test lands at the start of the else branch.
    const int32_t test = program->newLabel();
    program->emit(pos, op_t::jmpz, 0);
    Symbol* thenResult = emitExpression(expr[1]);
    // Slots are kept after the then branch because whether it needs a load before its jump is
    // known only once the else branch has been built.
    const int32_t reserved = program->reserve(pos, 3);
    program->patch(test + 1, program->newLabel());
    Symbol* elseResult = emitExpression(expr[2]);
    // A reference on one side and a value on the other makes both sides values: the then side gets
    // load then jmp in its reserved slots, and the else side gets a load after it.
    if (thenResult != nullptr && elseResult == nullptr) {
        program->patchOpcode(reserved, op_t::load);
        program->patchOpcode(reserved + 1, op_t::jmp);
        program->patch(reserved + 2, program->newLabel());
        return nullptr;
    }
    if (thenResult == nullptr && elseResult != nullptr) {
        program->emit(pos, op_t::load);
        program->patchOpcode(reserved, op_t::jmp);
        program->patch(reserved + 1, program->newLabel());
        return nullptr;
    }
    // Both sides agree, so the then side's Symbol stands for the result; when both are references
    // their layouts are taken to match.
    program->patchOpcode(reserved, op_t::jmp);
    program->patch(reserved + 1, program->newLabel());
    return thenResult;
}

void Compiler::emitQuantifier(const expression_t& expr)
{
    const position_t& pos = expr.getPosition();
    const kind_t kind = expr.getKind();
    const symbol_t bound = expr[0].getSymbol();
    // The quantifier is unrolled at compile time, one copy of the body per value of the bound
    // variable's range, with the variable replaced by that constant.
    const std::pair<int32_t, int32_t> range = evaluateRange(bound.getType());
    // 64-bit counters: an upper bound of INT32_MAX must still end the loop.
    const int64_t lower = range.first;
    const int64_t upper = range.second;
    const expression_t& body = expr[1];

    // A sum starts from 0 or 0.0 by the body's type and adds each term; i in [1,3] gives 0 + t1 +
    // t2 + t3.
    if (kind == SUM) {
        const bool integral = body.getType().isIntegral();
        if (integral) {
            program->emit(pos, op_t::push, 0);
        } else {
            program->emitDouble(pos, 0.0);
        }
        for (int64_t v = lower; v <= upper; ++v) {
            const expression_t term = substituteConstant(body, bound, static_cast<int32_t>(v));
            if (integral) {
                emitValue(term);
                program->emit(pos, op_t::plus);
            } else {
                if (term.getKind() != DOUBLE && !term.getType().is(CLOCK) && !term.getType().is(REAL_EXPRESSION)) {
                    cannotBuild(term);
                }
                emitRealOperand(term, expression_t());
                program->emit(pos, op_t::opDoublePlus);
            }
        }
        return;
    }

    const bool forall = kind == FORALL;
    // An empty range makes forall true (1) and exists false (0).
    if (upper < lower) {
        program->emit(pos, op_t::push, forall ? 1 : 0);
        return;
    }
    std::vector<int32_t> exits;
    // Every term but the last may end the loop early: for forall a term of 0 jumps out, and for
    // exists the negated term is tested, so a nonzero term jumps. For i in [0,2] this gives t0, t1
    // tested, then t2.
    for (int64_t v = lower; v < upper; ++v) {
        emitValue(substituteConstant(body, bound, static_cast<int32_t>(v)));
        if (!forall) {
            program->emit(pos, op_t::not_);
        }
        exits.push_back(program->newLabel());
        program->emit(pos, op_t::jmpz, 0);
    }
    // The last term's value is the result when no term exits early; jmp skips the early-exit push.
    emitValue(substituteConstant(body, bound, static_cast<int32_t>(upper)));
    const int32_t jump = program->newLabel();
    program->emit(pos, op_t::jmp, 0);
    const int32_t early = program->newLabel();
    // Reached only by the early exits: forall yields 0 and exists yields 1.
    program->emit(pos, op_t::push, forall ? 0 : 1);
    program->patch(jump + 1, program->newLabel());
    for (int32_t address : exits) {
        program->patch(address + 1, early);
    }
}

// Leaves x on the stack as a double. y is the other operand and serves only to allow converting an
// integral x; an empty y, as unary callers pass, makes an integral x an error.
void Compiler::emitRealOperand(const expression_t& x, const expression_t& y)
{
    const type_t type = x.getType();
    if (x.getKind() == DOUBLE) {
        program->emitDouble(x.getPosition(), x.getDoubleValue());
    } else if (isClockReference(x)) {
        emitValue(x);
        program->emit(x.getPosition(), op_t::opDoubleLoad);
    } else if ((type.is(CLOCK) && x.getSize() >= 2) || type.is(REAL_EXPRESSION)) {
        emitExpression(x);
    } else if (type.isIntegral() && !y.empty() && isRealType(y.getType())) {
        emitValue(x);
        program->emit(x.getPosition(), op_t::opInt2Double);
    } else {
        cannotBuild(x);
    }
}

void Compiler::emitRealArithmetic(const expression_t& expr)
{
    system->integerOnly = false;
    // Each operand gets the other as context, so in 2 * x the 2 is converted because x is real.
    emitRealOperand(expr[0], expr[1]);
    emitRealOperand(expr[1], expr[0]);
    const position_t& pos = expr.getPosition();
    switch (expr.getKind()) {
    case PLUS: program->emit(pos, op_t::opDoublePlus); break;
    case MINUS: program->emit(pos, op_t::opDoubleMinus); break;
    case MULT: program->emit(pos, op_t::opDoubleMul); break;
    // The dispatcher sends only PLUS, MINUS, MULT and DIV here, so the default is division.
    default: program->emit(pos, op_t::opDoubleDiv); break;
    }
}

void Compiler::emitMathFunction(const expression_t& expr)
{
    system->usesMathFunctions = true;
    system->integerOnly = false;
    const expression_t& operand = expr[0];
    // An integral argument is converted to double; a real one must be a double literal, a clock or
    // a real expression.
    if (operand.getType().isIntegral()) {
        emitValue(operand);
        program->emit(operand.getPosition(), op_t::opInt2Double);
    } else {
        if (operand.getKind() != DOUBLE && !operand.getType().is(CLOCK) && !operand.getType().is(REAL_EXPRESSION)) {
            cannotBuild(operand);
        }
        emitRealOperand(operand, expression_t());
    }
    const position_t& pos = expr.getPosition();
    switch (expr.getKind()) {
    case COS: program->emit(pos, op_t::opDoubleCos); break;
    case SIN: program->emit(pos, op_t::opDoubleSin); break;
    case LOG: program->emit(pos, op_t::opDoubleLog); break;
    case EXP: program->emit(pos, op_t::opDoubleExp); break;
    case SQRT: program->emit(pos, op_t::opDoubleSqrt); break;
    // RANDOM is the only kind left, so it is the default.
    default: program->emit(pos, op_t::opDoubleRandom); break;
    }
}

// ---- clock constraints ------------------------------------------------------

void Compiler::splitConstraintSide(expression_t triple[3], const expression_t& side, bool positive)
{
    // Integer terms fold into the bound with the opposite sign of their side, moving them to the
    // right. For x + 3 < 10 the left side makes the bound -3 and the right side makes it -3 + 10 =
    // 7, leaving x < 7.
    if (side.getType().is(INT)) {
        expression_t& bound = triple[2];
        const type_t intType = type_t::create(INT);
        if (bound.empty()) {
            bound = positive ? expression_t::createUnary(UNARY_MINUS, side, position_t(), intType) : side;
        } else {
            bound = expression_t::createBinary(positive ? MINUS : PLUS, bound, side, position_t(), intType);
        }
        return;
    }
    const kind_t kind = side.getKind();
    // Sums keep the sign of each part; a difference flips it for the subtracted part, so x - y
    // puts y in the negative slot.
    if (kind == PLUS) {
        splitConstraintSide(triple, side[0], positive);
        splitConstraintSide(triple, side[1], positive);
    } else if (kind == MINUS) {
        splitConstraintSide(triple, side[0], positive);
        splitConstraintSide(triple, side[1], !positive);
    } else {
        // A clock on the left goes to slot 0 and on the right to slot 1, so the triple reads slot0
        // - slot1 compared with the bound.
        expression_t& slot = triple[positive ? 0 : 1];
        if (!slot.empty()) {
            // Two clocks of one sign (x + y < 5) are no difference constraint.
            cannotNormalise(side);
        }
        slot = side;
    }
}

void Compiler::emitClockConstraint(const expression_t& expr)
{
    const kind_t kind = expr.getKind();
    // Only these comparisons have a difference-constraint form.
    if (kind != LT && kind != LE && kind != GE && kind != GT && kind != EQ) {
        cannotNormalise(expr);
    }
    expression_t triple[3];
    splitConstraintSide(triple, expr[0], true);
    splitConstraintSide(triple, expr[1], false);
    const expression_t& positive = triple[0];
    const expression_t& negative = triple[1];
    const expression_t& bound = triple[2];
    switch (kind) {
    case LT: case LE:
        // i - j < bound, or <= bound, is emitted as read.
        emitConstraint(positive, negative, false, bound, kind == LT);
        break;
    case GE: case GT:
        // p - n >= b is rewritten as n - p <= -b, so the slots swap and the bound is negated; x >=
        // 3 becomes 0 - x <= -3.
        emitConstraint(negative, positive, true, bound, kind == GT);
        break;
    default:
        // Equality is both non-strict halves joined with and_.
        emitConstraint(positive, negative, false, bound, false);
        emitConstraint(negative, positive, true, bound, false);
        program->emit(expr.getPosition(), op_t::and_);
        break;
    }
}

void Compiler::emitConstraint(const expression_t& i, const expression_t& j, bool negate, const expression_t& bound,
                              bool strict)
{
    const position_t none;
    // A missing clock slot or bound is pushed as 0, so cexpr always receives three operands.
    if (i.empty()) {
        program->emit(none, op_t::push, 0);
    } else {
        emitValue(i);
    }
    if (j.empty()) {
        program->emit(none, op_t::push, 0);
    } else {
        emitValue(j);
    }
    if (bound.empty()) {
        program->emit(none, op_t::push, 0);
    } else {
        emitValue(bound);
        if (negate) {
            program->emit(none, op_t::uminus);
        }
    }
    // cexpr's operand marks the constraint strict (1) or non-strict (0).
    program->emit(none, op_t::cexpr, strict ? 1 : 0);
}

// ---- compile-time evaluation --------------------------------------------------

namespace
{
    /**
     * Cuts an evaluated piece off again, whether the evaluation succeeded or
     * failed, so that the outer piece and its folding window stay as they were.
     */
    class EvaluationPiece
    {
    public:
        // Records the program's checkpoint and the variable count on entry, to be restored by the
        // destructor.
        EvaluationPiece(Program& program, System& system)
            : program(program), system(system), start(program.checkpoint()), variables(system.variables.size())
        {}
        ~EvaluationPiece()
        {
            // Rollback always runs, also when evaluation throws, so no evaluated code stays in the
            // program.
            program.rollback(start);
            if (dropVariables) {
                system.truncateVariables(variables);
            }
        }
        EvaluationPiece(const EvaluationPiece&) = delete;
        EvaluationPiece& operator=(const EvaluationPiece&) = delete;

        int32_t getStart() const { return start; }
        // Left true, variables created during evaluation are removed again; clearing it keeps
        // them.
        bool dropVariables = true;

    private:
        Program& program;
        System& system;
        int32_t start;
        size_t variables;
    };
}

int32_t Compiler::evaluate(const expression_t& expr)
{
    if (!expr.empty() && expr.getKind() == CONSTANT) {
        // A constant needs no code to be emitted and run.
        return expr.getValue(); // what "push c; halt" would leave, without the round trip
    }
    EvaluationPiece piece(*program, *system);
    emitValue(expr);
    program->emit(expr.getPosition(), op_t::halt);
    CompileTimeState noState(expr.getPosition());
    // Execution starts at the piece, not at the program's start, and returns the index of the
    // stack's top entry.
    const int32_t top = program->execute(&noState, piece.getStart());
    // The value is read before the piece's destructor rolls back the code.
    return program->getStackEntry(top);
}

bool Compiler::evaluateInto(const expression_t& expr, std::vector<int32_t>& out, bool asReference)
{
    EvaluationPiece piece(*program, *system);
    bool isAddress = false;
    if (asReference) {
        // Only when a reference is asked for can the result be an address; otherwise the value's
        // words are loaded.
        isAddress = emitExpression(expr) != nullptr;
    } else {
        emitValue(expr);
    }
    program->emit(expr.getPosition(), op_t::halt);
    CompileTimeState noState(expr.getPosition());
    const int32_t top = program->execute(&noState, piece.getStart());
    // The variables made for an address stay, so that the address remains valid.
    piece.dropVariables = !isAddress;
    std::vector<int32_t> words;
    words.reserve(static_cast<size_t>(top));
    // Every stack entry from 1 to top is collected, so a multi-word record value comes out whole.
    for (int32_t i = 1; i <= top; ++i) {
        words.push_back(program->getStackEntry(i));
    }
    // The words are inserted before anything already in out rather than appended.
    out.insert(out.begin(), words.begin(), words.end());
    return isAddress;
}

std::pair<int32_t, int32_t> Compiler::evaluateRange(const type_t& type)
{
    const std::pair<expression_t, expression_t> range = type.getRange();
    // Both bounds are required; the error marks the type's position.
    if (range.first.empty() || range.second.empty()) {
        const position_t& position = type.getPosition();
        throw CompileError("$Cannot_build_expression", position.start, position.end);
    }
    const int32_t lower = evaluate(range.first);
    const int32_t upper = evaluate(range.second);
    return {lower, upper};
}

ParameterDomain Compiler::evaluateDomain(const frame_t& parameters, uint64_t limit)
{
    ParameterDomain domain;
    // A null frame counts as no parameters, so the domain is returned as default-constructed.
    const uint32_t count = parameters == frame_t() ? 0 : parameters.getSize();
    for (uint32_t i = 0; i < count; ++i) {
        const symbol_t symbol = parameters[i];
        const std::pair<int32_t, int32_t> range = evaluateRange(symbol.getType());
        // An empty range means no tuple exists: size 0 is returned at once, without the ranges of
        // later parameters.
        if (range.second < range.first) {
            domain.size = 0; // no tuple at all; the remaining ranges do not matter
            return domain;
        }
        domain.symbols.push_back(symbol);
        domain.lower.push_back(range.first);
        domain.upper.push_back(range.second);
        // Range widths are taken in 64 bits and combined with saturatingProduct under limit; [0,4]
        // and [1,3] give 5 * 3 = 15.
        domain.size = saturatingProduct(domain.size, uint64_t(int64_t(range.second) - int64_t(range.first) + 1),
                                        limit);
    }
    return domain;
}
