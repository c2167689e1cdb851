#ifndef KORVAL_MODEL_TYPEEXCEPTION_H
#define KORVAL_MODEL_TYPEEXCEPTION_H

#include <boost/format.hpp>

#include <stdexcept>
#include <string>

namespace ZALT
{
    /**
     * The model library's one exception: a message and nothing else. The
     * parser records its message as an error of the model and parses on;
     * one that reaches the server is answered as a refused request.
     */
    class TypeException : public std::runtime_error
    {
    public:
        explicit TypeException(const std::string& message) : std::runtime_error(message) {}
        explicit TypeException(const boost::format& message) : std::runtime_error(message.str()) {}
    };

    /** "$Duplicate_definition_of <name>": a name declared twice in one frame. */
    [[noreturn]] inline void throwDuplicateDefinition(const std::string& name)
    {
        throw TypeException(boost::format("$Duplicate_definition_of %1%") % name);
    }
}

#endif
