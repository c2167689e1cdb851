#ifndef KORVAL_FILTERS_LULOCALEXTRAPOLATIONFILTER_H
#define KORVAL_FILTERS_LULOCALEXTRAPOLATIONFILTER_H

#include "base/Object.h"
#include "filters/Extrapolator.h"
#include "pipeline/Filter.h"
#include "runtime/ExtrapolationInfo.h"
#include "runtime/ModelVisitor.h"
#include "runtime/Successor.h"

#include <cstdint>
#include <vector>

class System;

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
class LULocalExtrapolationFilter : public pipeline::AbstractFilter<Successor, Successor>,
                                   public ModelVisitor,
                                   public Extrapolator
{
public:
    struct Entry
    {
        uint32_t clock;
        int32_t lower;
        int32_t upper;
        bool operator==(const Entry& other) const
        {
            return clock == other.clock && lower == other.lower && upper == other.upper;
        }
    };

    static LULocalExtrapolationFilter* newInstance() { return new LULocalExtrapolationFilter(); }

    LULocalExtrapolationFilter() = default;
    LULocalExtrapolationFilter(const LULocalExtrapolationFilter&) = delete;
    LULocalExtrapolationFilter& operator=(const LULocalExtrapolationFilter&) = delete;
    ~LULocalExtrapolationFilter() override;

    /**
     * Builds the constants of every location from scratch; throws
     * RuntimeException "$Local_extrapolation_is_used_with_diagonal_constraints"
     * at the first location whose constants hold a difference constraint.
     */
    void prepare() override;
    /**
     * "verifier:SYSTEM" (System*), "verifier:EXPRESSION_INFO"
     * (ExtrapolationInfo*, copied), "verifier:FENWA_DRIFT" (bool*) and
     * "verifier:EXTRAPOLATE_LU" (bool*, read by the next prepare).
     */
    void setProperty(const base::PropertyKey* key, void* value) override;
    /** Extrapolates the successor's zone and passes it on; the next sink's answer. */
    bool tryPut(Successor* successor) override;
    void extrapolate(PublicState& state, dbm::fed_t& zone) override;
    void visitLocation(Location* location) override;

    /** The constants of the location with this global id, in increasing clock order. */
    const std::vector<Entry>& getConstants(size_t location) const { return constants[location]; }

private:
    bool drift = false;
    base::Pointer<System> system;
    std::vector<std::vector<Entry>> constants;
    ExtrapolationInfo propertyInfo;
    uint32_t clockCount = 1;
    uint32_t processCount = 0;
    bool lowerUpper = true;
    // L and U of the current state, one entry per clock, reused by every tryPut.
    std::vector<int32_t> lowerMaxima;
    std::vector<int32_t> upperMaxima;
};

#endif
