/*
 * Appends a bodiless function record to a scope and declares its symbol in the frame, with the
 * record as user data, reporting duplicate names.
 */
#include "model/Declarations.h"

namespace ZALT
{
    bool declarations_t::addFunction(const type_t& type, const std::string& name, function_t*& out)
    {
        const bool duplicate = frame.getIndexOf(name) != -1;
        functions.emplace_back();
        function_t& function = functions.back();
        out = &function;
        function.symbol = frame.addSymbol(name, type, &function);
        return !duplicate;
    }
}
