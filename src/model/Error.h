#ifndef KORVAL_MODEL_ERROR_H
#define KORVAL_MODEL_ERROR_H

#include "model/Position.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace ZALT
{
    /**
     * One error or warning of a model: copies of the line records that hold
     * its start and its end, the start and end character positions, and the
     * message (as a rule a key beginning with "$").
     */
    struct error_t
    {
        Positions::line_t startLine;
        Positions::line_t endLine;
        int32_t start = 0;
        int32_t end = 0;
        std::string message;

        error_t() = default;
        error_t(const Positions::line_t& startLine, const Positions::line_t& endLine,
                int32_t start, int32_t end, const std::string& message)
            : startLine(startLine), endLine(endLine), start(start), end(end), message(message)
        {}
    };

    /**
     * Writes the message and the place of the error: " in " and the path
     * (when there is one), " at line L column C to line L column C". Columns
     * count from 0 and are taken modulo 2^32, so an error without source
     * position still prints.
     */
    std::ostream& operator<<(std::ostream& out, const error_t& error);
}

#endif
