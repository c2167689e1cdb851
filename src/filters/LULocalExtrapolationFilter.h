#ifndef KORVAL_FILTERS_LULOCALEXTRAPOLATIONFILTER_H
#define KORVAL_FILTERS_LULOCALEXTRAPOLATIONFILTER_H

#include "filters/LocalExtrapolationBase.h"

#include <cstdint>
#include <vector>

struct LowerUpperConstant
{
    uint32_t clock;
    int32_t lower;
    int32_t upper;
    bool operator==(const LowerUpperConstant& other) const
    {
        return clock == other.clock && lower == other.lower && upper == other.upper;
    }
};

/**
 * Extrapolation (Extra+_LU) with separate lower-bound and upper-bound
 * constants per clock and location; a state uses, per clock, the largest
 * of each among the current locations. With the lower/upper flag false
 * every clock but "#tau" uses the larger of its two constants for both.
 * Models with difference constraints are refused by prepare.
 *
 * The per-location lists are built by prepare; tryPut takes maxima into
 * member arrays and never allocates.
 */
class LULocalExtrapolationFilter : public LocalExtrapolationBase<LowerUpperConstant>
{
public:
    using Entry = LowerUpperConstant;

    static LULocalExtrapolationFilter* newInstance() { return new LULocalExtrapolationFilter(); }

    ~LULocalExtrapolationFilter() override;

    /**
     * Builds the constants of every location from scratch; throws
     * RuntimeException "$Local_extrapolation_is_used_with_diagonal_constraints"
     * at the first location whose constants hold a difference constraint.
     */
    void prepare() override;
    /** The common settings and "verifier:EXTRAPOLATE_LU" (bool*, read by the next prepare). */
    void setProperty(const base::PropertyKey* key, void* value) override;
    void extrapolate(PublicState& state, dbm::fed_t& zone) override;
    void visitLocation(Location* location) override;

private:
    uint32_t processCount = 0;
    bool lowerUpper = true;
    // L and U of the current state, one entry per clock, reused by every tryPut.
    std::vector<int32_t> lowerMaxima;
    std::vector<int32_t> upperMaxima;
};

#endif
