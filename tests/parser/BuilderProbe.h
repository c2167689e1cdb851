#ifndef KORVAL_TESTS_PARSER_BUILDERPROBE_H
#define KORVAL_TESTS_PARSER_BUILDERPROBE_H

#include "model/System.h"
#include "model/TypeException.h"
#include "parser/ExpressionBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace parser_test
{
    /** Runs a builder operation as the reader does: a TypeException becomes
        an error of the model, reported as data. */
    template <typename Builder, typename Operation>
    void guarded(Builder& builder, Operation operation)
    {
        try {
            operation();
        } catch (const ZALT::TypeException& e) {
            builder.handleError("%s", e.what());
        }
    }

    /** The expression builder with its stacks in view. */
    class ExpressionProbe : public ZALT::ExpressionBuilder
    {
    public:
        using ZALT::ExpressionBuilder::ExpressionBuilder;
        using ZALT::ExpressionBuilder::currentTemplate;
        using ZALT::ExpressionBuilder::frames;
        using ZALT::ExpressionBuilder::fragments;
        using ZALT::ExpressionBuilder::typeFragments;
    };

    inline std::vector<std::string> messages(const std::vector<ZALT::error_t>& list)
    {
        std::vector<std::string> texts;
        for (const ZALT::error_t& error : list) {
            texts.push_back(error.message);
        }
        return texts;
    }

    /** The symbol the name resolves to in the builder's innermost scope. */
    template <typename Builder>
    ZALT::symbol_t lookUp(Builder& builder, const std::string& name)
    {
        ZALT::symbol_t symbol;
        EXPECT_TRUE(builder.frames.back().resolve(name, symbol)) << name;
        return symbol;
    }

    /** Pushes the type int[lower, upper] as the reader does. */
    inline void pushRange(ZALT::ParserBuilder& builder, int32_t lower, int32_t upper)
    {
        builder.exprNar(lower);
        builder.exprNar(upper);
        builder.typeBoundedInt(0);
    }

    /** The text of a type, or "none" for the empty handle. */
    inline std::string text(const ZALT::type_t& type)
    {
        return type.getKind() == ZALT::Constants::UNKNOWN && type == ZALT::type_t() ? "none" : type.toString();
    }
}

#endif
