#ifndef KORVAL_MODEL_RECORDS_H
#define KORVAL_MODEL_RECORDS_H

#include "model/Expression.h"
#include "model/Symbol.h"

#include <list>
#include <set>

namespace ZALT
{
    /** A declared variable, constant or local variable. */
    struct variable_t
    {
        symbol_t symbol;          // its type is the declared type
        expression_t initialiser; // empty when none was given
    };

    /**
     * A declared function. Its symbol (of a FUNCTION type) carries a
     * pointer to this record as user data, which is how a call finds what
     * the function reads and changes.
     */
    struct function_t
    {
        symbol_t symbol;
        std::set<symbol_t> changes;  // symbols the body may change
        std::set<symbol_t> depends;  // symbols the body reads
        std::list<variable_t> variables;  // locals of the body, in declaration order
    };
}

#endif
