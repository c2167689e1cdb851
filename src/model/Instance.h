#ifndef KORVAL_MODEL_INSTANCE_H
#define KORVAL_MODEL_INSTANCE_H

#include "model/Expression.h"
#include "model/Symbol.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ZALT
{
    struct template_t;

    /**
     * A template seen as an instance of itself, an instance declaration
     * (P = T(args)), an instance line of a scenario chart, or a process of
     * the system line.
     *
     * The symbol of a template, an instance or a process carries a pointer
     * to this instance_t part as user data (for a template: the base part,
     * reached from the template pointer by an up-cast).
     */
    struct instance_t
    {
        symbol_t symbol;
        /** The instance's own free parameters, then every parameter of what
            it instantiates; for a template, its formal parameters. */
        frame_t parameters;
        /** The argument bound to each parameter, carried over from earlier
            partial instantiations. */
        std::map<symbol_t, expression_t> mapping;
        int32_t argumentCount = 0;  // arguments given; 0 for a template
        int32_t unboundCount = 0;   // own free parameters (the leading ones)
        template_t* templateRef = nullptr;  // root of the instantiation
        /** Symbols the index ranges of array types depend on; a free
            process parameter must not be among them. */
        std::set<symbol_t> restrictedSymbols;

        /** The parameters as declared, "int a, bool b". */
        std::string parametersToString() const;
        /** The arguments bound to the parameters, in parameter order,
            separated by ", "; free parameters contribute nothing. */
        std::string argumentsToString() const;
        /** One line "name = argument" per binding, in the mapping's order. */
        std::string mappingToString() const;
    };

    /**
     * Makes record an instance of instantiated: its parameters become the
     * given frame (the caller's handle is the one extended) followed by the
     * parameters of instantiated, and the arguments bind the free
     * parameters of instantiated in order, over a copy of its mapping.
     *
     * Throws TypeException "$Too_few_arguments" or "$Too_many_arguments",
     * and changes nothing, unless there is exactly one argument for each
     * free parameter of instantiated.
     */
    void instantiate(instance_t& record, const instance_t& instantiated, frame_t parameters,
                     const std::vector<expression_t>& arguments);
}

#endif
