#ifndef KORVAL_FILTERS_EXTRAPOLATIONFILTER_H
#define KORVAL_FILTERS_EXTRAPOLATIONFILTER_H

#include "filters/ActiveClockReductionFilter.h"
#include "filters/Extrapolator.h"

#include <cstdint>
#include <vector>

/**
 * Extrapolation with one constant per clock for the whole model (the
 * largest the property, an invariant, a guard or an update compares it
 * with), keeping the model's difference constraints exact; then the
 * inactive clocks are freed (the base's reduction).
 *
 * With the drift flag set, a federation with a zone unbounded in every
 * clock also gains the zone of the valuations above all constants.
 */
class ExtrapolationFilter : public ActiveClockReductionFilter, public Extrapolator
{
public:
    static ExtrapolationFilter* newInstance() { return new ExtrapolationFilter(); }

    ExtrapolationFilter() = default;
    ~ExtrapolationFilter() override;

    /** The base's active clocks, then the global constants and the difference constraints. */
    void prepare() override;
    /** The base's keys and "verifier:FENWA_DRIFT" (bool*). */
    void setProperty(const base::PropertyKey* key, void* value) override;
    /** Extrapolates the successor's zone, frees its inactive clocks and passes it on. */
    bool tryPut(Successor* successor) override;
    void extrapolate(PublicState& state, dbm::fed_t& zone) override;

    /** One constant per clock, reference clock first; empty before prepare. */
    const std::vector<int32_t>& getConstants() const noexcept { return constants; }
    /** The difference constraints kept exact, in the order of the collected set. */
    const std::vector<constraint_t>& getDiagonals() const noexcept { return diagonals; }

private:
    bool drift = false;
    std::vector<constraint_t> diagonals;
    std::vector<int32_t> constants;
};

#endif
