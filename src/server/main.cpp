#include "base/RandomGenerator.h"
#include "server/Server.h"

#include <cstdlib>
#include <ctime>
#include <iostream>

namespace
{
    // Lives until the process ends, like the model it may hold.
    Server* theServer = nullptr;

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

    theServer = new Server(std::cin, std::cout);
    std::atexit(releaseModelCheckerAtExit);

    std::time_t now = std::time(nullptr);
    srand48(static_cast<long>(now));
    srandom(static_cast<unsigned>(now));
    base::RandomGenerator::setSeed(static_cast<int32_t>(now));

    theServer->greet();
    int status = theServer->run();
    std::cout.flush();
    return status;
}
