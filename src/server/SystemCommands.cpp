// The commands that tell the client about the server and the machine.

#include "server/Server.h"

#include "base/ResourceStatistics.h"
#include "base/Version.h"

void Server::version()
{
    out << "ok\n";
    writeEscaped(KORVAL_PRODUCT " version " KORVAL_VERSION ", " KORVAL_RELEASE_MONTH " " KORVAL_RELEASE_YEAR
                                " -- server.");
}

void Server::getSystemInfo()
{
    base::HostStatistics host;
    base::getHostStatistics(host);
    // A client that asks about the machine wants progress reports during
    // checks, provided there are figures to report.
    if (host.physicalPlusSwap != 0) {
        options.progress = true;
    }
    out << "ok\n"
        << static_cast<uint64_t>(host.physicalPlusSwap) << ' ' << static_cast<uint64_t>(host.physicalMemory) << ' '
        << static_cast<uint64_t>(host.swapTotal) << "\n.\n";
}
