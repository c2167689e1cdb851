// Any byte sequence is one client session of the server: the command loop
// that main runs, over in-memory streams. Answering 1 means client input
// reached an internal inconsistency, which no input may do.

#include "server/Server.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    Server server(in, out);
    server.greet();
    if (server.run() != 0) {
        std::abort();
    }
    return 0;
}
