#ifndef KORVAL_FILTERS_DELAYFILTER_H
#define KORVAL_FILTERS_DELAYFILTER_H

#include "pipeline/Filter.h"
#include "runtime/Successor.h"

/**
 * Lets time pass in each successor where it may (no urgent or committed
 * location, no enabled urgent synchronisation) and then restricts the
 * zone to the invariants; a successor outside them is dropped.
 */
class DelayFilter : public pipeline::AbstractFilter<Successor, Successor>
{
public:
    static DelayFilter* newInstance() { return new DelayFilter(); }

    bool tryPut(Successor* successor) override;
};

#endif
