// Any byte sequence is a model document read into a fresh model (type
// checked when it reads without error). A document ending in the byte 0x01
// is read, without that byte, with the old syntax.

#include "typechecker/ModelEntries.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    bool newSyntax = true;
    if (size > 0 && data[size - 1] == 0x01) {
        newSyntax = false;
        --size;
    }
    // The reader takes a terminated text: a zero byte ends the document.
    const std::string document(reinterpret_cast<const char*>(data), size);
    ZALT::TimedAutomataSystem system;
    parseXMLBuffer(document.c_str(), &system, newSyntax);
    return 0;
}
