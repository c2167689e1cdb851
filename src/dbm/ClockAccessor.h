#ifndef KORVAL_DBM_CLOCKACCESSOR_H
#define KORVAL_DBM_CLOCKACCESSOR_H

#include "base/Object.h"

#include <cstdint>
#include <string>

namespace dbm {

/**
 * Names of the clocks, for the constraint text of zones and federations.
 * The runtime model supplies the names of a compiled model's clocks. Clock
 * 0, the reference clock, is never asked for.
 */
class ClockAccessor : public base::Object
{
public:
    ~ClockAccessor() override = default;

    /** The name of clock index (1 to dim - 1). */
    virtual std::string getClockName(uint32_t index) const = 0;
};

} // namespace dbm

#endif
