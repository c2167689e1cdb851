/*
 * Fills the fixed buffers of the two refusal exceptions: one formats printf-style, one copies
 * text, both cut to fit.
 */
#include "server/ProtocolError.h"

#include <cstdarg>
#include <cstdio>

ProtocolError::ProtocolError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (std::vsnprintf(message, MESSAGE_SIZE, format, args) < 0) {
        message[0] = '\0';
    }
    va_end(args);
}

InputError::InputError(const std::string& text) noexcept
{
    // At most MESSAGE_SIZE - 1 characters, leaving room for the terminator.
    size_t length = text.copy(message, MESSAGE_SIZE - 1);
    message[length] = '\0';
}
