#include "base/RandomGenerator.h"
#include "server/Server.h"

#include <cstdlib>
#include <ctime>
#include <iostream>

namespace
{
    // Live until the process ends, like the model the server may hold.
    Server* theServer = nullptr;
    // The answers' own stream over standard output's buffer: an answer
    // being collected redirects this stream only, so what the compiler
    // writes to standard output at once (the compiled-model dump, just
    // before it ends the process) is not caught in an answer never sent.
    std::ostream* answers = nullptr;

    void releaseModelCheckerAtExit()
    {
        if (theServer != nullptr) {
            theServer->resetModelChecker();
        }
    }
}

int main()
{
    std::ios::sync_with_stdio(false);
    std::cin.tie(nullptr);

    answers = new std::ostream(std::cout.rdbuf());
    theServer = new Server(std::cin, *answers);
    // Every table that releasing the model checker reaches (the channel
    // table, the interned transitions, the shared constants, the zone
    // library's tables) was made by static initialisation, before this
    // registration: the handler runs before any of them is destroyed.
    std::atexit(releaseModelCheckerAtExit);

    std::time_t now = std::time(nullptr);
    srand48(static_cast<long>(now));
    srandom(static_cast<unsigned>(now));
    base::RandomGenerator::setSeed(static_cast<int32_t>(now));

    theServer->greet();
    int status = theServer->run();
    answers->flush();
    return status;
}
