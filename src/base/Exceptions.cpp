#include "base/Exceptions.h"

#include <cstdio>

// The format and its arguments are checked where they are given: at the
// constructors, which pass them on.
KORVAL_PRINTF(2, 0) void KorvalException::format(const char* format, va_list args) noexcept
{
    // vsnprintf never writes past the buffer and always terminates it.
    if (std::vsnprintf(message, MESSAGE_SIZE, format, args) < 0) {
        message[0] = '\0';
    }
}

KorvalException::KorvalException(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    format(fmt, args);
    va_end(args);
}

SystemException::SystemException(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    format(fmt, args);
    va_end(args);
}

RuntimeException::RuntimeException(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    format(fmt, args);
    va_end(args);
}

InvalidOptionsException::InvalidOptionsException(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    format(fmt, args);
    va_end(args);
}

SuccessorException::SuccessorException(const std::string& state, const std::string& channel,
                                       const char* fmt, ...)
    : state(state), channel(channel)
{
    va_list args;
    va_start(args, fmt);
    format(fmt, args);
    va_end(args);
}
