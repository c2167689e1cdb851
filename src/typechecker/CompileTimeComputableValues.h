#ifndef KORVAL_TYPECHECKER_COMPILETIMECOMPUTABLEVALUES_H
#define KORVAL_TYPECHECKER_COMPILETIMECOMPUTABLEVALUES_H

#include "model/Symbol.h"
#include "model/SystemVisitor.h"

#include <set>

namespace ZALT
{
    /**
     * The symbols whose values are known before the model runs: constant
     * variables and the constant value parameters of templates and
     * instances. Filled by one walk over the model.
     */
    class CompileTimeComputableValues : public SystemVisitor
    {
    public:
        void visitVariable(variable_t& variable) override;
        void visitInstance(instance_t& instance) override;

        bool contains(const symbol_t& symbol) const { return symbols.count(symbol) > 0; }

    private:
        std::set<symbol_t> symbols;
    };
}

#endif
