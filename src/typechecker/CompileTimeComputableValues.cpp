#include "typechecker/CompileTimeComputableValues.h"

namespace ZALT
{
    void CompileTimeComputableValues::visitVariable(variable_t& variable)
    {
        if (variable.symbol.getType().isConstant()) {
            symbols.insert(variable.symbol);
        }
    }

    void CompileTimeComputableValues::visitInstance(instance_t& instance)
    {
        // A constant reference parameter may be bound to a variable, so
        // only constant value parameters are known.
        const frame_t& parameters = instance.parameters;
        for (uint32_t i = 0; i < parameters.getSize(); ++i) {
            const symbol_t symbol = parameters[i];
            const type_t type = symbol.getType();
            if (!type.is(Constants::REF) && type.isConstant()) {
                symbols.insert(symbol);
            }
        }
    }
}
