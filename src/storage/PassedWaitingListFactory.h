#ifndef KORVAL_STORAGE_PASSEDWAITINGLISTFACTORY_H
#define KORVAL_STORAGE_PASSEDWAITINGLISTFACTORY_H

#include "storage/PassedWaitingList.h"

#include <cstdint>

class System;

/**
 * The passed/waiting list for the search order option (0 breadth first; 1,
 * 2 and 4 depth first; 3 and 5 by priority) and the representation option
 * (0 plain zones, 1 compact, 2 bit-state hashing, 3 convex hull) of the
 * compiled system, with its "verifier:STATE_ORDER" already set; owned by the
 * caller. A system with progress measures gets a sweep-line list for
 * representations 0, 1 and 3 unless the sweep-line is disabled. Throws Bug
 * "Order not supported" for another order (before the representation is
 * looked at) and Bug "Representation not supported" for another
 * representation.
 */
PassedWaitingList* newPassedWaitingList(int32_t searchOrder, int32_t representation, const System* system,
                                        bool sweepLine);

/** As above, with the sweep-line unless KORVAL_DISABLE_SWEEPLINE was set when the process started. */
PassedWaitingList* newPassedWaitingList(int32_t searchOrder, int32_t representation, const System* system);

/** Whether KORVAL_DISABLE_SWEEPLINE was set when the process started. */
bool isSweepLineDisabled() noexcept;

#endif
