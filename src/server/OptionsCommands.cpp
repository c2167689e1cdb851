// The commands that set the options and describe them to the client.

#include "server/Options.h"
#include "server/ProtocolError.h"
#include "server/Server.h"

#include "base/Exceptions.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace
{
    /**
     * A decimal integer at the start of the value, with an optional sign;
     * what follows it is ignored. A number that does not fit 32 bits is
     * refused rather than wrapped.
     */
    int32_t integerValue(const char* value)
    {
        errno = 0;
        char* end = nullptr;
        long long n = std::strtoll(value, &end, 10);
        if (end == value || errno == ERANGE || n < std::numeric_limits<int32_t>::min() ||
            n > std::numeric_limits<int32_t>::max()) {
            throw ProtocolError("Bad integer value");
        }
        return static_cast<int32_t>(n);
    }

    /** Decided by the first character alone. */
    bool booleanValue(const char* value)
    {
        switch (value[0]) {
        case '0': case 'F': return false;
        case '1': case 'T': return true;
        default: throw ProtocolError("Protocol violation: T, F, 0 or 1 expected");
        }
    }

    int32_t integerWithin(const char* value, int32_t low, int32_t high, const char* refusal)
    {
        int32_t n = integerValue(value);
        if (n < low || n > high) {
            throw ProtocolError("%s", refusal);
        }
        return n;
    }
}

bool Server::readOptionLine(std::string& line)
{
    constexpr int eof = std::char_traits<char>::eof();
    line.clear();
    int c = nextPayloadChar();
    if (c == eof) {
        return false;
    }
    // Option lines are payload: carriage returns are dropped, so a client
    // ending its lines with them still ends the options with ".".
    while (c != eof && c != '\n') {
        if (line.size() < MAX_OPTION_LINE_LENGTH) {
            line.push_back(static_cast<char>(c));
        }
        c = nextPayloadChar();
    }
    return true;
}

void Server::skipOptionLines()
{
    std::string line;
    while (readOptionLine(line) && line != ".") {
    }
}

void Server::setOptions()
{
    std::string line;
    for (;;) {
        readOptionLine(line);   // at end of input the line is empty and refused
        if (line == ".") {
            break;
        }
        try {
            applyOptionLine(line);
        } catch (...) {
            // The remaining lines are option text, not commands: consume
            // them before the refusal is answered.
            skipOptionLines();
            throw;
        }
    }
    out << "ok\n.\n";
    out.flush();
}

void Server::applyOptionLine(const std::string& line)
{
    size_t blank = line.find(' ');
    size_t start = blank == std::string::npos ? blank : line.find_first_not_of(' ', blank);
    if (start == std::string::npos) {
        throw ProtocolError("$syntax_error");
    }
    const Options::Entry* entry = Options::lookup(line.data(), static_cast<unsigned>(blank));
    if (entry != nullptr) {   // unknown names are ignored
        applyOption(entry->code, line.c_str() + start);
    }
}

void Server::applyOption(int32_t code, const char* value)
{
    // A model checker works on its own copy of the options: drop it when a
    // setting it depends on changes.
    auto update = [this](auto& field, auto newValue) {
        if (field != newValue) {
            field = newValue;
            resetModelChecker();
        }
    };

    switch (code) {
    case Options::ORDER: {
        int32_t n = integerValue(value);
        update(options.searchOrder, n == 1 || n == 2 ? n : 0);
        break;
    }
    case Options::REDUCTION:
        update(options.reduction, integerWithin(value, 0, 3, "Invalid reduction"));
        break;
    case Options::REPRESENTATION:
        // Only these four representations exist in the checker.
        update(options.representation, integerWithin(value, 0, 3, "Invalid representation"));
        break;
    case Options::REUSE:
        update(options.reuse, booleanValue(value));
        break;
    case Options::TRACE: {
        // (kind, criterion): none, some, shortest, fastest.
        static const int32_t traces[4][2] = {{0, 0}, {1, 0}, {2, 3}, {2, 1}};
        int32_t n = integerWithin(value, 0, 3, "Invalid setting for trace option");
        if (options.traceKind != traces[n][0] || options.traceCriterion != traces[n][1]) {
            options.traceKind = traces[n][0];
            options.traceCriterion = traces[n][1];
            resetModelChecker();
        }
        break;
    }
    case Options::EXTRAPOLATION: {
        int32_t n = integerValue(value);
        if (n >= 0 && n <= 4) {
            update(options.extrapolation, n);
        }
        break;
    }
    case Options::ZONE_FORMAT:
        update(zoneFormat, integerWithin(value, 0, 1, "Invalid zone format"));
        break;
    case Options::HASH_SIZE: {
        int32_t n = integerValue(value);
        if (n >= 5 && n <= 32) {
            options.hashSize = n;
            resetModelChecker();
        }
        break;
    }
    case Options::STATISTICAL:
        setStatisticalOptions(value);
        break;
    // Read when a model checker is built; changing them does not drop one.
    case Options::SMC_PARAMETRIC:
        options.smcParametric = booleanValue(value);
        break;
    case Options::MODEST:
        options.modest = booleanValue(value);
        break;
    default:
        throw Bug("Option code without a handler");
    }
}

void Server::setStatisticalOptions(const char* value)
{
    resetModelChecker();

    // Each number is stored as soon as it passes, so those before a
    // refused one stay set. A missing number counts as refused.
    std::istringstream numbers(value);
    double v;
    struct Ratio
    {
        double VerifierOptions::*field;
        const char* name;
        bool belowOne;
    };
    static const Ratio ratios[] = {
        {&VerifierOptions::deltaMinus, "deltaMinus", true},
        {&VerifierOptions::deltaPlus, "deltaPlus", true},
        {&VerifierOptions::alpha, "alpha", true},
        {&VerifierOptions::beta, "beta", true},
        {&VerifierOptions::epsilon, "epsilon", true},
        {&VerifierOptions::u0, "u0", false},
        {&VerifierOptions::u1, "u1", false},
    };
    for (const Ratio& ratio : ratios) {
        if (!(numbers >> v) || !(v > 0) || (ratio.belowOne && !(v < 1))) {
            throw ProtocolError("Bad value for statistical parameter %s", ratio.name);
        }
        options.*ratio.field = v;
    }
    if (!(numbers >> v) || !(v >= 0)) {
        throw ProtocolError("Bad value for statistical parameter histogram bucket width");
    }
    options.bucketWidth = v;
    // Stored truncated as an unsigned 32-bit count: refuse what does not fit.
    if (!(numbers >> v) || !(v >= 0 && v < 4294967296.0)) {
        throw ProtocolError("Bad value for statistical parameter histogram bucket count");
    }
    options.bucketCount = static_cast<uint32_t>(v);
    if (!(numbers >> v) || !(v >= 256 && v <= 20000)) {
        throw ProtocolError("Resolution should be between 256 and 20000");
    }
    options.resolution = static_cast<uint32_t>(v);
    // The time step is optional; a missing or non-positive one is ignored.
    if (numbers >> v && v > 0) {
        options.deltaTime = v;
    }
}

void Server::getOptionsInfo()
{
    out << "ok\n";
    writeEscaped(Options::describe());
}
