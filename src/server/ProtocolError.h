#ifndef KORVAL_SERVER_PROTOCOLERROR_H
#define KORVAL_SERVER_PROTOCOLERROR_H

#include "base/Exceptions.h"

#include <exception>
#include <string>

/**
 * A request the server refuses: the client's input breaks the protocol or
 * cannot be served. Answered as an error; the server goes on.
 */
class ProtocolError : public std::exception
{
public:
    static constexpr size_t MESSAGE_SIZE = 256;

    explicit ProtocolError(const char* format, ...) KORVAL_PRINTF(2, 3);
    const char* what() const noexcept override { return message; }

private:
    char message[MESSAGE_SIZE];
};

/** An error in a property text, carrying the first message as plain text. */
class InputError : public std::exception
{
public:
    static constexpr size_t MESSAGE_SIZE = 256;

    explicit InputError(const std::string& text) noexcept;
    const char* what() const noexcept override { return message; }

private:
    char message[MESSAGE_SIZE];
};

#endif
