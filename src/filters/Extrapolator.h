#ifndef KORVAL_FILTERS_EXTRAPOLATOR_H
#define KORVAL_FILTERS_EXTRAPOLATOR_H

#include "dbm/Federation.h"

class PublicState;

/**
 * Widens a zone above the clock constants that matter in a state, so that
 * zones differing only above them become equal and the search stays finite.
 */
class Extrapolator
{
public:
    virtual ~Extrapolator() = default;

    /** Widens the federation in place for the current locations of the state's processes. */
    virtual void extrapolate(PublicState& state, dbm::fed_t& zone) = 0;
};

#endif
