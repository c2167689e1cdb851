#include "model/Error.h"

#include <ostream>

namespace ZALT
{
    std::ostream& operator<<(std::ostream& out, const error_t& error)
    {
        out << error.message;
        if (!error.startLine.path.empty()) {
            out << " in " << error.startLine.path;
        }
        // Unsigned arithmetic on purpose: the no-position pair lies outside
        // every line and wraps instead of going negative.
        const uint32_t startColumn = static_cast<uint32_t>(error.start) - error.startLine.position;
        const uint32_t endColumn = static_cast<uint32_t>(error.end) - error.endLine.position;
        out << " at line " << error.startLine.line << " column " << startColumn
            << " to line " << error.endLine.line << " column " << endColumn;
        return out;
    }
}
