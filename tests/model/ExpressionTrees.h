/*
 * Gives test fixtures short wrappers over the expression_t factories. Each wrapper fills in a
 * default position_t and an empty type_t. id goes through symbol, which looks a name up in the
 * fixture's frame before adding it, so repeated names share one symbol within a test.
 */
#ifndef KORVAL_TESTS_MODEL_EXPRESSIONTREES_H
#define KORVAL_TESTS_MODEL_EXPRESSIONTREES_H

// Short builders for expression trees in tests. Identifiers are int
// variables of one frame, made on first use of a name.

#include "model/Expression.h"
#include "model/Symbol.h"
#include "model/Type.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ExpressionTrees : public ::testing::Test
{
protected:
    using expression_t = ZALT::expression_t;
    using kind_t = ZALT::Constants::kind_t;

    // The type argument is used only when the name is new. A later call with another type returns
    // the existing symbol unchanged.
    ZALT::symbol_t symbol(const std::string& name, const ZALT::type_t& type = ZALT::type_t::create(ZALT::Constants::INT))
    {
        ZALT::symbol_t found;
        if (!frame.resolve(name, found)) {
            found = frame.addSymbol(name, type);
        }
        return found;
    }

    expression_t id(const std::string& name) { return expression_t::createIdentifier(symbol(name)); }
    static expression_t num(int32_t value) { return expression_t::createConstant(value); }
    static expression_t real(double value) { return expression_t::createDouble(value); }

    static expression_t un(kind_t kind, const expression_t& a)
    {
        return expression_t::createUnary(kind, a, ZALT::position_t(), ZALT::type_t());
    }
    static expression_t bin(kind_t kind, const expression_t& a, const expression_t& b)
    {
        return expression_t::createBinary(kind, a, b, ZALT::position_t(), ZALT::type_t());
    }
    static expression_t tern(kind_t kind, const expression_t& a, const expression_t& b, const expression_t& c)
    {
        return expression_t::createTernary(kind, a, b, c, ZALT::position_t(), ZALT::type_t());
    }
    static expression_t nary(kind_t kind, const std::vector<expression_t>& subs)
    {
        return expression_t::createNary(kind, subs, ZALT::position_t(), ZALT::type_t());
    }
    /** f(args...) for the function symbol f. */
    static expression_t call(const ZALT::symbol_t& f, std::vector<expression_t> args)
    {
        // The callee's identifier becomes the first operand of FUNCALL, so call(f, {}) is a
        // FUNCALL with one operand and prints "f()". args is taken by value so the callee can be
        // inserted in front.
        args.insert(args.begin(), expression_t::createIdentifier(f));
        return nary(ZALT::Constants::FUNCALL, args);
    }

    // Google Test builds a new fixture for each test, so every test starts with an empty frame.
    ZALT::frame_t frame = ZALT::frame_t::createFrame();
};

#endif
