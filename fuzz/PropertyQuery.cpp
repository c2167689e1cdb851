// Any byte sequence is a query text, parsed and typed by the query builder
// against the same small model, read afresh for every input so that no
// input sees what an earlier one left in the model.

#include "base/Object.h"
#include "runtime/PropertyBuilder.h"
#include "typechecker/ModelEntries.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
    // Declarations of every kind a query can name: integers, booleans,
    // clocks, channels, arrays, a record, a function, process parameters
    // and locations, and a process set.
    const char* const MODEL =
        "const int N = 3;\n"
        "typedef int[0,N-1] id_t;\n"
        "int i; bool p, q; clock x, y; int a[N]; meta int m;\n"
        "chan c; broadcast chan b; urgent chan u;\n"
        "struct { int f; bool g; } s;\n"
        "int inc(int v) { return v + 1; }\n"
        "process P(const id_t pid) {\n"
        "  clock z; int k;\n"
        "  state idle, busy { z <= 5 }, done;\n"
        "  commit done;\n"
        "  init idle;\n"
        "  trans idle -> busy { guard k < 2; sync c!; assign z = 0, k++; },\n"
        "        busy -> done { guard z >= 1; sync b!; },\n"
        "        done -> idle { sync c?; };\n"
        "}\n"
        "Q = P(1);\n"
        "system P, Q;\n";

    /** Reads the model; a model that does not read is a fault of this target. */
    void readModel(ZALT::TimedAutomataSystem& system)
    {
        if (!parseXTA(MODEL, &system, true)) {
            for (const ZALT::error_t& error : system.getErrors()) {
                std::fprintf(stderr, "the query target's model, line %d: %s\n", static_cast<int>(error.startLine.line),
                             error.message.c_str());
            }
            std::abort();
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ZALT::TimedAutomataSystem system;
    readModel(system);
    base::Pointer<PropertyBuilder> builder(new PropertyBuilder(&system));
    builder->parse(text.c_str());
    return 0;
}
