/*
 * Splits a client's state text into its dot-terminated sections and reads numbers out of text
 * already held. read consumes the whole text line by line through readLine and readThroughDotLine
 * before any number is parsed. IntegerReader and NumberReader then move a character pointer
 * forward over the held string, skipping white space, and throw ProtocolError on missing or
 * malformed values.
 */
#include "server/ClientStateText.h"

#include "server/ProtocolError.h"

#include <cctype>
#include <cstdlib>

namespace
{
    /** One line without its line feed; false when the input ends first. */
    bool readLine(const std::function<int()>& next, std::string& line)
    {
        line.clear();
        // Any negative value ends the input. A partial last line is left in line, but the result
        // is still false.
        for (int c = next(); c >= 0; c = next()) {
            if (c == '\n') {
                return true;
            }
            line.push_back(static_cast<char>(c));
        }
        return false;
    }

    bool endsInDot(const std::string& line) { return !line.empty() && line.back() == '.'; }

    /** Appends lines to the text up to and including one ending in "."; false at end of input. */
    bool readThroughDotLine(const std::function<int()>& next, std::string& text)
    {
        std::string line;
        do {
            if (!readLine(next, line)) {
                return false;
            }
            text += line;
            text.push_back('\n');
        } while (!endsInDot(line));
        return true;
    }
}

bool ClientStateText::read(const std::function<int()>& next)
{
    locations.clear();
    records.clear();
    variables.clear();
    if (!readThroughDotLine(next, locations)) {
        return false;
    }
    std::string line;
    for (;;) {
        if (!readLine(next, line)) {
            return false;
        }
        // Only a line that is exactly "." ends the records; a line such as "5." starts another
        // record.
        if (line == ".") {
            break;
        }
        Record record;
        record.first = line;
        // The record's rest keeps every line through its closing dotted line, each with its line
        // feed restored.
        if (!readThroughDotLine(next, record.rest)) {
            return false;
        }
        records.push_back(std::move(record));
    }
    return readThroughDotLine(next, variables);
}

int32_t IntegerReader::next()
{
    while (std::isspace(static_cast<unsigned char>(*at))) {
        ++at;
    }
    bool negative = false;
    if (*at == '-' || *at == '+') {
        negative = *at == '-';
        ++at;
    }
    if (!std::isdigit(static_cast<unsigned char>(*at))) {
        throw ProtocolError("Bad integer value");
    }
    int64_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*at)); ++at) {
        value = value * 10 + (*at - '0');
        // The cap is 2147483648 rather than INT32_MAX so that -2147483648 still parses; the same
        // magnitude without a minus is refused below. Checking inside the loop also keeps long
        // digit runs from overflowing int64.
        if (value > INT64_C(2147483648)) {
            throw ProtocolError("Bad integer value");
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT32_MAX || value < INT32_MIN) {
        throw ProtocolError("Bad integer value");
    }
    return static_cast<int32_t>(value);
}

namespace
{
    [[noreturn]] void refuseNumber()
    {
        throw ProtocolError("$State_inconsistent_with_current_system");
    }
}

size_t NumberReader::word()
{
    while (std::isspace(static_cast<unsigned char>(*at))) {
        ++at;
    }
    size_t length = 0;
    // A word ends at white space or at the terminating NUL, so the reader never runs past the
    // string.
    while (at[length] != '\0' && !std::isspace(static_cast<unsigned char>(at[length]))) {
        ++length;
    }
    return length;
}

double NumberReader::decimal()
{
    const size_t length = word();
    if (length == 0) {
        refuseNumber();
    }
    char* end = nullptr;
    const double value = std::strtod(at, &end);
    // strtod must stop exactly at the word's end: "1.5x" stops at x and is refused rather than
    // leaving x for the next read.
    if (end != at + length) {
        refuseNumber();
    }
    at = end;
    return value;
}

int64_t NumberReader::integer()
{
    constexpr int64_t limit = INT64_C(1) << 53;
    const size_t length = word();
    const char* const end = at + length;
    const char* p = at;
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    // An empty word at the end of the text, or a bare sign, is refused.
    if (p == end) {
        refuseNumber();
    }
    int64_t value = 0;
    for (; p != end; ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) {
            refuseNumber();
        }
        // Digits past the limit are still checked but no longer accumulated, so value stays below
        // about ten times 2^53 and cannot overflow. For example, twenty nines end clamped to 2^53.
        if (value < limit) {
            value = value * 10 + (*p - '0');
        }
    }
    at = end;
    if (value > limit) {
        value = limit;
    }
    return negative ? -value : value;
}
