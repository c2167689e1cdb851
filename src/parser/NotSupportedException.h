#ifndef KORVAL_PARSER_NOTSUPPORTEDEXCEPTION_H
#define KORVAL_PARSER_NOTSUPPORTEDEXCEPTION_H

#include <exception>
#include <string>

namespace ZALT
{
    /**
     * A builder was asked for an operation it does not implement. Readers
     * do not catch it: it ends the reading and reaches whoever started it.
     */
    class NotSupportedException : public std::exception
    {
    public:
        explicit NotSupportedException(const std::string& text) : message(text) {}
        const char* what() const noexcept override { return message.c_str(); }

    private:
        std::string message;
    };
}

#endif
