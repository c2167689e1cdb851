#ifndef KORVAL_RUNTIME_PUBLICSTATE_H
#define KORVAL_RUNTIME_PUBLICSTATE_H

#include "dbm/Bound.h"

#include <cstdint>

class System;
class Location;
class SymbolicState;
class ConcreteState;

/**
 * The one interface through which expressions, the interpreter, filters and
 * printers read and change a state: integer and meta variables, the
 * location of each process, and the clocks (as a zone or as real values).
 */
class PublicState
{
public:
    /** The value of the most recent real-valued evaluation on this state. */
    double realResult = 0.0;

    PublicState() = default;
    // A copy is a state of its own: the last real result is not part of it.
    PublicState(const PublicState&) noexcept {}
    PublicState& operator=(const PublicState&) noexcept { return *this; }
    virtual ~PublicState() = default;

    virtual int32_t* getVariables() = 0;
    virtual const int32_t* readVariables() = 0;
    virtual int32_t* getMetaVariables() = 0;
    /** Intersects the clocks with count constraints; false when nothing is left. */
    virtual bool tighten(const constraint_t* constraints, unsigned long count) = 0;
    /** Whether x_i - x_j can satisfy the encoded bound. */
    virtual bool satisfies(uint32_t i, uint32_t j, int32_t bound) = 0;
    virtual void reset(uint32_t clock, int32_t value) = 0;
    virtual void copyClock(uint32_t i, uint32_t j) = 0;
    virtual const Location* getLocation(int32_t process) = 0;
    virtual System* getSystem() const = 0;
    virtual void setClockValue(int32_t clock, double value) = 0;
    virtual void getClockValue(int32_t clock, double* value) = 0;
    virtual SymbolicState* getSymbolicState() { return nullptr; }
    virtual ConcreteState* getConcreteState() { return nullptr; }
};

#endif
