// Any byte sequence is a query text, parsed and typed by the query builder
// against the same small model. As in the server, which checks query after
// query against one loaded model, the model is read once: a query leaves
// nothing in it but diagnostics, emptied after every input, and the line
// records of its text. Those only grow, so the model is read afresh once
// they pass a bound; reading it took two thirds of every input before.

#include "base/Object.h"
#include "parser/ScannerState.h"
#include "runtime/PropertyBuilder.h"
#include "typechecker/ModelEntries.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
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
    std::unique_ptr<ZALT::TimedAutomataSystem> readModel()
    {
        auto system = std::make_unique<ZALT::TimedAutomataSystem>();
        if (!parseXTA(MODEL, system.get(), true)) {
            for (const ZALT::error_t& error : system->getErrors()) {
                std::fprintf(stderr, "the query target's model, line %d: %s\n", static_cast<int>(error.startLine.line),
                             error.message.c_str());
            }
            std::abort();
        }
        return system;
    }

    /** Line records the queries may add before the model is read again. */
    constexpr size_t MAX_QUERY_LINES = 1u << 16;

    /** The model, read again when the queries' line records or positions grew too far. */
    ZALT::TimedAutomataSystem& model()
    {
        static std::unique_ptr<ZALT::TimedAutomataSystem> system;
        static size_t modelLines = 0;
        if (!system || system->getPositions().size() > modelLines + MAX_QUERY_LINES ||
            ZALT::characterPosition() > (1 << 30)) {
            system.reset();
            system = readModel();
            modelLines = system->getPositions().size();
        }
        return *system;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ZALT::TimedAutomataSystem& system = model();
    {
        base::Pointer<PropertyBuilder> builder(new PropertyBuilder(&system));
        builder->parse(text.c_str());
    }
    system.clearErrors();
    system.clearWarnings();
    return 0;
}
