/*
 * Builds typed models directly in a TimedAutomataSystem, compiles them and inspects the resulting
 * code and values. Static helpers create types and expressions, and declare, function, addTemplate
 * and location add to model, with the frames they create kept in frames. A test declares
 * everything first and then calls compile, which creates compiler, system and program. codeOf,
 * listing, run, offsetOf and node all need that compiled state and work on the same program, and
 * run also executes against state.
 */
#ifndef KORVAL_TESTS_COMPILER_MODELFIXTURE_H
#define KORVAL_TESTS_COMPILER_MODELFIXTURE_H

#include "compiler/Compiler.h"

#include "base/Exceptions.h"
#include "model/Declarations.h"
#include "model/Statement.h"
#include "model/System.h"
#include "model/Template.h"

#include "../runtime/TestState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

/**
 * Builds small typed models with the model library, as the reader and the
 * type checker would leave them, and compiles them.
 */
class ModelFixture : public ::testing::Test
{
protected:
    using expr = ZALT::expression_t;
    using type = ZALT::type_t;
    using sym = ZALT::symbol_t;

    // ---- types ---------------------------------------------------------------
    static type intType() { return type::create(ZALT::Constants::INT); }
    static type boolType() { return type::create(ZALT::Constants::BOOL); }
    static type clockType() { return type::create(ZALT::Constants::CLOCK); }
    static type chanType() { return type::create(ZALT::Constants::CHANNEL); }
    static type guardType() { return type::create(ZALT::Constants::GUARD); }
    static type voidType() { return type::create(ZALT::Constants::VOID_TYPE); }
    static type range(int32_t lower, int32_t upper, ZALT::position_t at = ZALT::position_t())
    {
        // Both bounds become constant expressions, so range(0, 3) is an int range from 0 to 3.
        return type::createRange(intType(), expr::createConstant(lower), expr::createConstant(upper), at);
    }
    static type rangeOf(const expr& lower, const expr& upper)
    {
        return type::createRange(intType(), lower, upper);
    }
    static type constant(const type& t) { return type::createPrefix(t, ZALT::Constants::CONSTANT); }
    static type meta(const type& t) { return type::createPrefix(t, ZALT::Constants::META); }
    static type ref(const type& t) { return type::createPrefix(t, ZALT::Constants::REF); }
    static type array(const type& element, int32_t lower, int32_t upper)
    {
        return type::createArray(element, range(lower, upper));
    }
    static type record(const std::vector<type>& fields, const std::vector<std::string>& names)
    {
        return type::createStruct(fields, names);
    }
    static type scalar(const std::string& name, int32_t size)
    {
        // The scalar set covers 0 to size - 1, so scalar("s", 3) has the values 0, 1 and 2, and it
        // is labelled with the name.
        type set = type::createRange(type::create(ZALT::Constants::SCALAR), expr::createConstant(0),
                                     expr::createConstant(size - 1));
        return type::createLabel(set, name);
    }

    // ---- expressions ------------------------------------------------------------
    static expr num(int32_t value, ZALT::position_t at = ZALT::position_t())
    {
        return expr::createConstant(value, at);
    }
    static expr id(const sym& s, ZALT::position_t at = ZALT::position_t()) { return expr::createIdentifier(s, at); }
    /** Integer result for arithmetic, bool for comparisons and connectives, unless given. */
    static expr bin(ZALT::Constants::kind_t kind, const expr& a, const expr& b, type t = type(),
                    ZALT::position_t at = ZALT::position_t())
    {
        using namespace ZALT::Constants;
        if (t == type()) {
            // Kinds from AND to OR and from LT to GT count as logical. This relies on their order
            // in kind_t, and any other kind is given int.
            const bool logical = (kind >= AND && kind <= OR) || (kind >= LT && kind <= GT);
            t = logical ? boolType() : intType();
        }
        return expr::createBinary(kind, a, b, at, t);
    }
    static expr un(ZALT::Constants::kind_t kind, const expr& a, type t = intType())
    {
        return expr::createUnary(kind, a, ZALT::position_t(), t);
    }
    static expr assign(ZALT::Constants::kind_t kind, const expr& target, const expr& value)
    {
        // An assignment takes its target's type.
        return expr::createBinary(kind, target, value, ZALT::position_t(), target.getType());
    }
    static expr index(const expr& a, const expr& i)
    {
        // Indexing yields the array's element type.
        return expr::createBinary(ZALT::Constants::ARRAY, a, i, ZALT::position_t(), a.getType().getElementType());
    }
    static expr field(const expr& r, int32_t f)
    {
        // Field f yields the record's child type at position f.
        return expr::createDot(r, f, ZALT::position_t(), r.getType().getChild(static_cast<uint32_t>(f)));
    }
    static expr cond(const expr& c, const expr& a, const expr& b, type t = type())
    {
        // Without a given type the result takes the type of the first branch.
        return expr::createTernary(ZALT::Constants::INLINEIF, c, a, b, ZALT::position_t(),
                                   t == type() ? a.getType() : t);
    }
    static expr list(const std::vector<expr>& elements, type t = type())
    {
        return expr::createNary(ZALT::Constants::LIST, elements, ZALT::position_t(), t);
    }
    expr call(const sym& function, const std::vector<expr>& arguments, ZALT::position_t at = ZALT::position_t())
    {
        // FUNCALL subexpressions are the function identifier followed by the arguments. The call's
        // type is the first child of the function type with its prefixes stripped.
        std::vector<expr> subs{id(function)};
        subs.insert(subs.end(), arguments.begin(), arguments.end());
        return expr::createNary(ZALT::Constants::FUNCALL, subs, at, function.getType().stripPrefixes()[0]);
    }
    /** A quantifier over a bound variable of the type, declared in a frame of its own. */
    expr quantifier(ZALT::Constants::kind_t kind, const type& domain, const std::function<expr(const expr&)>& body)
    {
        // Each quantifier gets a new frame below the global one, kept in frames. Every bound
        // variable is named q, each in its own frame.
        ZALT::frame_t frame = ZALT::frame_t::createFrame(model.getGlobalDeclarations().frame);
        frames.push_back(frame);
        sym bound = frame.addSymbol("q", domain, nullptr);
        expr b = body(id(bound));
        // SUM takes the body's type; every other quantifier kind yields bool.
        return expr::createBinary(kind, id(bound), b, ZALT::position_t(),
                                  kind == ZALT::Constants::SUM ? b.getType() : boolType());
    }

    // ---- declarations ---------------------------------------------------------------
    sym declare(const std::string& name, const type& t, const expr& init = expr())
    {
        // Adds a global variable and returns its symbol.
        return model.addVariable(model.getGlobalDeclarations(), t, name, init)->symbol;
    }

    /** A function with its parameters and body block; the body is filled by the caller. */
    struct FunctionBuilder
    {
        // function and body are owned through model, and model points back at the fixture's model
        // so local can add to it.
        ZALT::function_t* function;
        ZALT::BlockStatement* body;
        std::vector<sym> parameters;
        ZALT::TimedAutomataSystem* model;

        sym local(const std::string& name, const type& t, const expr& init = expr())
        {
            // Locals go into the body's frame, next to the parameters.
            return model->addLocalVariable(*function, body->frame, t, name, init)->symbol;
        }
        void add(ZALT::Statement* statement) { body->push(statement); }
        sym symbol() const { return function->symbol; }
    };

    FunctionBuilder function(const std::string& name, const type& result,
                             const std::vector<std::pair<std::string, type>>& parameters)
    {
        std::vector<type> types;
        std::vector<std::string> names;
        for (const auto& p : parameters) {
            types.push_back(p.second);
            names.push_back(p.first);
        }
        ZALT::function_t* fn = nullptr;
        // addFunction hands back the new function through fn.
        model.getGlobalDeclarations().addFunction(type::createFunction(result, types, names), name, fn);
        ZALT::frame_t frame = ZALT::frame_t::createFrame(model.getGlobalDeclarations().frame);
        FunctionBuilder builder{fn, new ZALT::BlockStatement(frame), {}, &model};
        // The function takes ownership of the body block, which builder keeps only as a pointer.
        fn->body.reset(builder.body);
        for (const auto& p : parameters) {
            // Parameters are added to the body's frame in their given order.
            builder.parameters.push_back(frame.addSymbol(p.first, p.second, nullptr));
        }
        return builder;
    }

    // ---- compiling -----------------------------------------------------------------
    /** Compiles the model; the optimiser is then switched as asked for the code emitted next. */
    void compile(bool optimising = false)
    {
        // Each call creates a new compiler, so the system and program are replaced. The optimiser
        // switch is set after compiling and affects only code emitted afterwards.
        compiler = new Compiler(&model);
        system = compiler->compile();
        program = compiler->getProgram();
        program->setOptimising(optimising);
    }

    /** compile, with any debug listing the switches ask for kept off the test output. */
    void compileQuietly(bool optimising = false)
    {
        std::ostringstream captured;
        // cout's buffer is swapped for a local one. It is put back on both the normal and the
        // exceptional path before the exception is rethrown.
        std::streambuf* saved = std::cout.rdbuf(captured.rdbuf());
        try {
            compile(optimising);
        } catch (...) {
            std::cout.rdbuf(saved);
            throw;
        }
        std::cout.rdbuf(saved);
    }

    // ---- templates ---------------------------------------------------------------
    /** A template with parameters of the given types, named p0, p1, ... */
    ZALT::template_t* addTemplate(const std::string& name, const std::vector<type>& parameters = {})
    {
        // The template frame has no parent and holds the parameters p0, p1, ... in order, and it
        // is kept in frames.
        ZALT::frame_t frame = ZALT::frame_t::createFrame();
        frames.push_back(frame);
        for (size_t k = 0; k < parameters.size(); ++k) {
            frame.addSymbol("p" + std::to_string(k), parameters[k]);
        }
        return model.addTemplate(name, frame, true, "", "");
    }

    /** A location; the first of a template becomes its initial one. */
    static ZALT::state_t* location(ZALT::template_t* t, const std::string& name, const expr& invariant = expr())
    {
        ZALT::state_t* s = t->addLocation(name, invariant, expr());
        // A template whose initial symbol is still empty takes this location as initial, so only
        // the first location added becomes initial.
        if (t->initial == ZALT::symbol_t()) {
            t->initial = s->symbol;
        }
        return s;
    }

    /** Emits the value of an expression as a piece of its own and returns its listing. */
    std::string codeOf(const expr& e, bool asValue = true)
    {
        // The current end of the code marks where this piece starts; asValue picks emitValue over
        // emitExpression.
        const int32_t start = program->newLabel();
        if (asValue) {
            compiler->emitValue(e);
        } else {
            compiler->emitExpression(e);
        }
        return listing(start);
    }

    /** The instructions from start to the end of the code, "op a b; op; ...". */
    std::string listing(int32_t start) const
    {
        std::ostringstream out;
        const std::vector<int32_t>& code = program->getCode();
        // Walks one instruction at a time, using getOperandCount to find where the next one
        // starts.
        for (size_t at = static_cast<size_t>(start); at < code.size();) {
            const op_t op = static_cast<op_t>(code[at]);
            if (at != static_cast<size_t>(start)) {
                out << "; ";
            }
            out << Program::getMnemonic(op);
            const uint32_t count = Program::getOperandCount(op);
            if (op == op_t::opDoublePush) {
                double value;
                // opDoublePush's operand words hold the bytes of a double, copied out with memcpy
                // and printed as a number.
                std::memcpy(&value, &code[at + 1], sizeof value);
                out << ' ' << value;
            } else {
                for (uint32_t k = 0; k < count; ++k) {
                    out << ' ' << code[at + 1 + k];
                }
            }
            at += 1 + count;
        }
        return out.str();
    }

    /** Runs the value of an expression on the state and returns it. */
    int32_t run(const expr& e)
    {
        // Emits the value followed by halt and runs it from its start. execute returns the index
        // of the top stack entry, whose value is returned.
        const int32_t start = program->newLabel();
        compiler->emitValue(e);
        program->emit(ZALT::position_t(), op_t::halt);
        state.system = system.get();
        const int32_t top = program->execute(&state, start);
        return program->getStackEntry(top);
    }

    /** The message of the exception that f throws, or "none". */
    template <class Exception, class F>
    static std::string failure(F f)
    {
        // Only Exception and its subclasses are caught; any other exception propagates to the
        // test.
        try {
            f();
        } catch (const Exception& error) {
            return error.what();
        }
        return "none";
    }

    // Both lookups resolve through the compiler's global scope, so they need compile to have run.
    int32_t offsetOf(const sym& s) const { return compiler->getGlobalScope()->resolve(s)->getOffset(); }
    Symbol* node(const sym& s) const { return compiler->getGlobalScope()->resolve(s); }

    ZALT::TimedAutomataSystem model;
    std::vector<ZALT::frame_t> frames;
    base::Pointer<Compiler> compiler;
    base::Pointer<System> system;
    base::Pointer<Program> program;
    TestState state{64, 8, 8};
};

#endif
