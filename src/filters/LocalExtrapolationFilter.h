#ifndef KORVAL_FILTERS_LOCALEXTRAPOLATIONFILTER_H
#define KORVAL_FILTERS_LOCALEXTRAPOLATIONFILTER_H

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
class LocalExtrapolationFilter : public pipeline::AbstractFilter<Successor, Successor>,
                                 public ModelVisitor,
                                 public Extrapolator
{
public:
    struct Entry
    {
        uint32_t clock;
        int32_t constant;
        bool operator==(const Entry& other) const { return clock == other.clock && constant == other.constant; }
    };

    static LocalExtrapolationFilter* newInstance() { return new LocalExtrapolationFilter(); }

    LocalExtrapolationFilter() = default;
    LocalExtrapolationFilter(const LocalExtrapolationFilter&) = delete;
    LocalExtrapolationFilter& operator=(const LocalExtrapolationFilter&) = delete;
    ~LocalExtrapolationFilter() override;

    /**
     * Builds the constants of every location from scratch; throws
     * RuntimeException "$Local_extrapolation_is_used_with_diagonal_constraints"
     * at the first location whose constants hold a difference constraint.
     */
    void prepare() override;
    /**
     * "verifier:SYSTEM" (System*), "verifier:EXPRESSION_INFO"
     * (ExtrapolationInfo*, copied) and "verifier:FENWA_DRIFT" (bool*).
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
    // M of the current state, one entry per clock, reused by every tryPut.
    std::vector<int32_t> maxima;
};

#endif
