#ifndef KORVAL_STORAGE_PASSEDWAITINGLISTFACTORY_H
#define KORVAL_STORAGE_PASSEDWAITINGLISTFACTORY_H

#include "storage/PassedWaitingList.h"

#include <cstdint>

class System;

/**
 * The passed/waiting list for the search order option (0 breadth first; 1,
 * 2 and 4 depth first; 3 and 5 by priority) and the representation option
 * (0 plain zones, 1 compact, 3 convex hull) of the compiled system, with its
 * "verifier:STATE_ORDER" already set; owned by the caller. Throws Bug
 * "Order not supported" for another order (before the representation is
 * looked at), Bug "Representation not supported" for another
 * representation, and SystemException "$Checker_is_not_available_yet" for
 * bit-state hashing (2), which this build does not have. Systems with
 * progress measures get the same lists.
 */
PassedWaitingList* newPassedWaitingList(int32_t searchOrder, int32_t representation, const System* system);

#endif
