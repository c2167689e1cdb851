// Any byte sequence is one client session of the server: the command loop
// that main runs, over in-memory streams. Answering 1 means client input
// reached an internal inconsistency, which no input may do.

#include "checker/AbstractJob.h"
#include "compiler/Compiler.h"
#include "server/Server.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace
{
    // A short model can have a huge state space or ask for millions of
    // runs; every check then ends after this many states or steps with an
    // error answer, instead of running into the per-input time limit.
    constexpr int32_t TICK_BOUND = 1000;
    // A one-line declaration can lay out a million variables, which takes
    // seconds under the sanitizers; a session of such loads would run into
    // the time limit.
    constexpr int64_t VARIABLE_LIMIT = 65536;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AbstractJob::setTickBound(TICK_BOUND);
    Compiler::setVariableLimit(VARIABLE_LIMIT);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    Server server(in, out);
    server.greet();
    if (server.run() != 0) {
        std::abort();
    }
    return 0;
}
