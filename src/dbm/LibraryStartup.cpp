/*
 * Counts live startup objects: the first constructor starts the intern table, free lists, unit
 * zone and pools, and the last destructor stops them.
 */
#include "dbm/LibraryStartup.h"

#include "dbm/Federation.h"
#include "dbm/ZoneBlock.h"

namespace dbm {

namespace {
// Zero before any initialiser runs (constant initialisation).
unsigned startupCount;
} // namespace

LibraryStartup::LibraryStartup()
{
    if (startupCount++ == 0) {
        blocks::startInternTable();
        blocks::startFreeLists();
        blocks::startUnitZone();
        blocks::startFederationPools();
    }
}

LibraryStartup::~LibraryStartup()
{
    // Teardown runs in the reverse of the start order.
    if (--startupCount == 0) {
        blocks::stopFederationPools();
        blocks::stopUnitZone();
        blocks::stopFreeLists();
        blocks::stopInternTable();
    }
}

} // namespace dbm
