#ifndef KORVAL_BASE_EXCEPTIONS_H
#define KORVAL_BASE_EXCEPTIONS_H

#include <boost/format.hpp>

#include <cstdarg>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

// Lets the compiler check the arguments of printf-style constructors and
// warn when a format is not a literal: outside text goes in as "%s" only.
#define KORVAL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

/**
 * Root of the verifier's own exceptions. The message is formatted
 * printf-style into a buffer inside the exception, bounded to 255
 * characters; a longer result is cut.
 */
class KorvalException : public std::exception
{
public:
    static constexpr size_t MESSAGE_SIZE = 256;

    explicit KorvalException(const char* format, ...) KORVAL_PRINTF(2, 3);
    const char* what() const noexcept override { return message; }

protected:
    KorvalException() noexcept { message[0] = '\0'; }
    void format(const char* format, va_list args) noexcept;

private:
    char message[MESSAGE_SIZE];
};

class SystemException : public KorvalException
{
public:
    explicit SystemException(const char* format, ...) KORVAL_PRINTF(2, 3);
};

class RuntimeException : public KorvalException
{
public:
    explicit RuntimeException(const char* format, ...) KORVAL_PRINTF(2, 3);

protected:
    RuntimeException() noexcept = default;
};

class InvalidOptionsException : public KorvalException
{
public:
    explicit InvalidOptionsException(const char* format, ...) KORVAL_PRINTF(2, 3);
};

/** A transition could not be computed; keeps the source state and channel texts. */
class SuccessorException : public RuntimeException
{
public:
    SuccessorException(const std::string& state, const std::string& channel,
                       const char* format, ...) KORVAL_PRINTF(4, 5);

    const std::string& getState() const noexcept { return state; }
    const std::string& getChannel() const noexcept { return channel; }

private:
    std::string state;
    std::string channel;
};

/** An internal inconsistency: a state that cannot occur. */
class Bug : public std::logic_error
{
public:
    explicit Bug(const std::string& message) : std::logic_error(message) {}
    explicit Bug(const char* message) : std::logic_error(message) {}
    explicit Bug(const boost::format& message) : std::logic_error(message.str()) {}
};

/** An expression of the model that cannot be compiled, with its source range. */
class CompileError : public std::runtime_error
{
public:
    CompileError(const std::string& message, int32_t start, int32_t end)
        : std::runtime_error(message), start(start), end(end)
    {}
    std::pair<int32_t, int32_t> getPosition() const noexcept { return {start, end}; }

private:
    int32_t start;
    int32_t end;
};

/** An expression that cannot be evaluated (division by zero and the like). */
class CannotEvaluateExpression : public std::runtime_error
{
public:
    CannotEvaluateExpression(const std::string& message, int32_t start, int32_t end)
        : std::runtime_error(message), start(start), end(end)
    {}
    std::pair<int32_t, int32_t> getPosition() const noexcept { return {start, end}; }

private:
    int32_t start;
    int32_t end;
};

/**
 * A value a state cannot hold exactly: a zone has integer bounds only, so
 * a clock of a symbolic state cannot be given a non-integer value. The
 * interpreter gives it the source range of the assignment.
 */
class UnrepresentableValue : public CannotEvaluateExpression
{
public:
    using CannotEvaluateExpression::CannotEvaluateExpression;
};

class RuntimeError : public std::runtime_error
{
public:
    explicit RuntimeError(const std::string& message) : std::runtime_error(message) {}
};

class InitialStateUndefinedException : public std::runtime_error
{
public:
    InitialStateUndefinedException() : std::runtime_error("The initial state is undefined") {}
};

#endif
