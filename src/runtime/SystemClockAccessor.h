#ifndef KORVAL_RUNTIME_SYSTEMCLOCKACCESSOR_H
#define KORVAL_RUNTIME_SYSTEMCLOCKACCESSOR_H

#include "dbm/ClockAccessor.h"

#include <cstdint>
#include <string>
#include <vector>

class PublicState;
class System;

/** The names of a system's clocks, for the text of its zones. */
class SystemClockAccessor : public dbm::ClockAccessor
{
public:
    /** Evaluates every clock of the clock table on the state for its number. */
    SystemClockAccessor(System& system, PublicState& state);

    /** The name of the clock's variable; empty for an index the system does not know. */
    std::string getClockName(uint32_t index) const override;

private:
    System* system; // not counted: the accessor lives for one printing
    std::vector<int32_t> clockNumbers;
};

#endif
