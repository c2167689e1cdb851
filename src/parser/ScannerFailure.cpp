/*
 * Turns a failure message from the scanner's input machinery into a thrown TypeException. A
 * message equal to a generated text in the table is replaced by its counterpart that names this
 * scanner's functions. Any other message is thrown as it is.
 */
#include "parser/ScannerInput.h"

#include "model/TypeException.h"

#include <cstring>

namespace ZALT
{
    namespace
    {
        // The generated code names its functions by their generic names in
        // some messages; the messages name this scanner's functions.
        struct Renaming
        {
            const char* generated;
            const char* reported;
        };

        constexpr Renaming renamings[] = {
            {"out of dynamic memory in yyensure_buffer_stack()",
             "out of dynamic memory in zalt_ensure_buffer_stack()"},
            {"out of dynamic memory in yy_create_buffer()", "out of dynamic memory in zalt__create_buffer()"},
            {"out of dynamic memory in yy_scan_bytes()", "out of dynamic memory in zalt__scan_bytes()"},
            {"out of dynamic memory in yy_scan_buffer()", "out of dynamic memory in zalt__scan_buffer()"},
            {"bad buffer in yy_scan_bytes()", "bad buffer in zalt__scan_bytes()"},
        };
    }

    void throwScannerFailure(const char* message)
    {
        for (const Renaming& renaming : renamings) {
            // Matching compares whole strings exactly, so a message with any extra text keeps its
            // generated name.
            if (std::strcmp(message, renaming.generated) == 0) {
                throw TypeException(renaming.reported);
            }
        }
        throw TypeException(message);
    }
}
