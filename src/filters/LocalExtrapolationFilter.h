#ifndef KORVAL_FILTERS_LOCALEXTRAPOLATIONFILTER_H
#define KORVAL_FILTERS_LOCALEXTRAPOLATIONFILTER_H

#include "filters/LocalExtrapolationBase.h"

#include <cstdint>
#include <vector>

struct LocalConstant
{
    uint32_t clock;
    int32_t constant;
    bool operator==(const LocalConstant& other) const { return clock == other.clock && constant == other.constant; }
};

/**
 * Extrapolation (Extra+_M) with one constant per clock and location: a
 * state uses, per clock, the largest constant among the current locations
 * of its processes; a clock that no current location compares loses every
 * constraint but x >= 0. Models with difference constraints are refused
 * by prepare, as one constant per location cannot keep them exact.
 *
 * The per-location lists are built by prepare; tryPut takes maxima over
 * the lists of the current locations into a member array and never
 * allocates.
 */
class LocalExtrapolationFilter : public LocalExtrapolationBase<LocalConstant>
{
public:
    using Entry = LocalConstant;

    static LocalExtrapolationFilter* newInstance() { return new LocalExtrapolationFilter(); }

    ~LocalExtrapolationFilter() override;

    /**
     * Builds the constants of every location from scratch; throws
     * RuntimeException "$Local_extrapolation_is_used_with_diagonal_constraints"
     * at the first location whose constants hold a difference constraint.
     */
    void prepare() override;
    void extrapolate(PublicState& state, dbm::fed_t& zone) override;
    void visitLocation(Location* location) override;

private:
    // M of the current state, one entry per clock, reused by every tryPut.
    std::vector<int32_t> maxima;
};

#endif
