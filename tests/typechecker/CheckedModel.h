#ifndef KORVAL_TESTS_TYPECHECKER_CHECKEDMODEL_H
#define KORVAL_TESTS_TYPECHECKER_CHECKEDMODEL_H

#include "model/System.h"
#include "parser/ParseEntries.h"

#include <string>
#include <vector>

namespace typechecker_test
{
    /** A model read from text, and the diagnostics recorded in it. */
    struct CheckedModel
    {
        ZALT::TimedAutomataSystem system;

        /** Reads the text into the model as the part of the grammar. */
        int32_t read(const std::string& text, grammar_part_t part = S_DECLARATION);
        /** One expression over the model's global names. */
        ZALT::expression_t parse(const std::string& text);
        /** The type of a global name. */
        ZALT::type_t typeOf(const std::string& name) const;
        ZALT::symbol_t symbolOf(const std::string& name) const;

        /** Walks the whole model with a new checker; diagnostics of the
            reading are dropped first, so only the checker's remain. */
        void check(bool refinement = false);

        std::vector<std::string> errors() const;
        std::vector<std::string> warnings() const;
        void clearDiagnostics();
    };
}

#endif
