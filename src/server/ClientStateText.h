#ifndef KORVAL_SERVER_CLIENTSTATETEXT_H
#define KORVAL_SERVER_CLIENTSTATETEXT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/**
 * The symbolic state a client sends back, split by its structure before
 * any number is read, so that a state that is refused is still consumed
 * whole and none of it is ever read as a command:
 * - the locations: the lines up to the first line ending in ".";
 * - the constraint records, until a line that is exactly ".": each is a
 *   first line (whose leading integer is the clock i) and the lines up to
 *   the next line ending in "." (the clock j and the bound);
 * - the variables: the lines up to the next line ending in ".".
 * Carriage returns are dropped by the character source.
 */
struct ClientStateText
{
    struct Record
    {
        std::string first;
        std::string rest;
    };

    std::string locations;
    std::vector<Record> records;
    std::string variables;

    /**
     * Reads one state text from the characters that next() returns (a
     * negative value at end of input). False when the input ends inside it.
     */
    bool read(const std::function<int()>& next);
};

/**
 * Reads the signed decimal integers of a text one after another, across
 * white space and line breaks. A value that is missing, that is not a
 * number or that does not fit 32 bits is refused with "Bad integer value".
 */
class IntegerReader
{
public:
    /** The text must outlive the reader. */
    explicit IntegerReader(const std::string& text) : at(text.c_str()) {}
    explicit IntegerReader(std::string&&) = delete;

    int32_t next();

private:
    const char* at;
};

/**
 * Reads the numbers of a concrete state text one after another, across
 * white space and line breaks: each number is one blank-separated word, a
 * decimal as the C library reads it or an integer (optional sign, digits).
 * A number that is missing or malformed is refused with
 * "$State_inconsistent_with_current_system".
 */
class NumberReader
{
public:
    /** The text must outlive the reader. */
    explicit NumberReader(const std::string& text) : at(text.c_str()) {}
    explicit NumberReader(std::string&&) = delete;

    double decimal();
    /**
     * An integer; magnitudes beyond 2^53 come back as +-2^53, which no
     * count or index of a model reaches.
     */
    int64_t integer();

private:
    /** Skips white space; the length of the word that follows (0 at the end). */
    size_t word();

    const char* at;
};

#endif
