#include "dbm/Zone.h"

#include "base/BitUtilities.h"
#include "dbm/RawKernels.h"
#include "dbm/RawZoneRelations.h"

#include <alloca.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

// Real-valued queries of one zone for concrete simulation: how long a clock
// valuation must wait to enter the zone, how long it may stay, how far it
// can go back, and a valuation inside. Strict bounds are met by pushing a
// value a little past the bound, and the reported point is probed against
// the zone so that rounding cannot put it outside.

namespace dbm {

namespace {

constexpr double plusInfinity = std::numeric_limits<double>::infinity();
constexpr double largestFinite = std::numeric_limits<double>::max();

/** Push past a strict bound, and the smaller push of the first inside test. */
constexpr double boundPush = 2e-6;
constexpr double probePush = 2e-12;
/** Probes of a non-strict bound. */
constexpr int nonStrictProbes = 7;

inline size_t at(uint32_t i, uint32_t j, uint32_t dim)
{
    return static_cast<size_t>(i) * dim + j;
}

inline bool isStopped(const uint32_t* stopped, uint32_t clock)
{
    return stopped != nullptr && kernel::testBit(stopped, clock);
}

/** point := valuation delayed by t: running clocks advance, clock 0 and stopped clocks stay. */
void delayed(double* point, const double* valuation, uint32_t dim, double t, const uint32_t* stopped)
{
    point[0] = valuation[0];
    for (uint32_t j = 1; j < dim; ++j) {
        point[j] = isStopped(stopped, j) ? valuation[j] : valuation[j] + t;
    }
}

} // namespace

/** Scratch valuation on the caller's stack frame. */
#define DBM_STACK_DOUBLES(n) static_cast<double*>(alloca(static_cast<size_t>(n) * sizeof(double)))

bool zone_t::getMinDelay(const double* valuation, uint32_t dim, double* delay, double* bound, bool* strict,
                         const uint32_t* stopped) const
{
    const bool withBound = bound != nullptr && strict != nullptr;
    if (isEmpty()) {
        *delay = plusInfinity;
        if (withBound) {
            *bound = plusInfinity;
            *strict = true;
        }
        return false;
    }
    const bound_t* m = getMatrix();
    if (dbm_containsRealPoint(valuation, m, dim)) {
        *delay = 0;
        if (withBound) {
            *bound = 0;
            *strict = false;
        }
        return true;
    }
    *delay = plusInfinity;
    if (dim <= 1) {
        return false;
    }
    // Along the delay the point moves on a line, so the delays that put it
    // in the zone form an interval, and its start is the moment at which
    // some constraint x_k - x_j with j running and k standing still (clock 0
    // or a stopped clock) is met. Each such moment is tried, and the
    // smallest one whose point lies in the zone wins; a constraint between
    // clocks that move alike does not depend on the delay.
    double* point = DBM_STACK_DOUBLES(dim);
    auto tryEntry = [&](uint32_t k, uint32_t j) {
        const bound_t b = m[at(k, j, dim)];
        // The delay at which x_k - x_j falls to the bound. A valuation that
        // the containment test still finds on the bound, though a rounding
        // error puts it a little past, needs the bound met from here.
        double d = (valuation[k] - valuation[j]) - boundConstant(b);
        if (!(d > -dbm_realPointTolerance)) {
            return;
        }
        d = std::max(d, 0.0);
        const bool s = isStrict(b);
        double candidate = s ? base_nextAbove(d, boundPush) : d;
        if (!(candidate < *delay)) {
            return;
        }
        delayed(point, valuation, dim, s ? base_nextAbove(d, probePush) : d, stopped);
        if (!dbm_containsRealPoint(point, m, dim)) {
            return;
        }
        double step = boundPush;
        for (int probes = 0;;) {
            delayed(point, valuation, dim, candidate, stopped);
            if (dbm_containsRealPoint(point, m, dim)) {
                *delay = candidate;
                if (withBound) {
                    *bound = d;
                    *strict = s;
                }
                return;
            }
            step *= 0.1;
            candidate = base_nextAbove(candidate, step);
            if (s || ++probes == nonStrictProbes) {
                return;
            }
        }
    };
    if (stopped == nullptr) {
        for (uint32_t j = 1; j < dim; ++j) {
            tryEntry(0, j); // clock j reaches its lower bound
        }
        return *delay <= largestFinite;
    }
    for (uint32_t j = 1; j < dim; ++j) {
        if (kernel::testBit(stopped, j)) {
            continue; // its bounds against clock 0 and the stopped clocks do not move
        }
        tryEntry(0, j);
        for (uint32_t k = 1; k < dim; ++k) {
            if (kernel::testBit(stopped, k) && m[at(k, j, dim)] != infinity) {
                tryEntry(k, j);
            }
        }
    }
    return *delay <= largestFinite;
}

bool zone_t::getMaxDelay(const double* valuation, uint32_t dim, double* delay, double* bound, bool* strict,
                         const uint32_t* stopped) const
{
    const bool withBound = bound != nullptr && strict != nullptr;
    *delay = plusInfinity;
    if (withBound) {
        *bound = plusInfinity;
        *strict = true;
    }
    if (isEmpty()) {
        return false;
    }
    const bound_t* m = getMatrix();
    // The delay ends at the first bound x_i - x_k that a running clock i
    // reaches against a clock k that stands still (clock 0 or a stopped
    // clock); the lowest i, then k, on ties. Bounds between clocks that
    // move alike do not change with the delay.
    bool beyond = false;
    auto tryExit = [&](uint32_t i, uint32_t k) {
        const bound_t c = m[at(i, k, dim)];
        if (!isFinite(c)) {
            return;
        }
        double left = boundConstant(c) - (valuation[i] - valuation[k]);
        if (left < 0) {
            // The difference of two clock values is rounded: a valuation
            // that the containment test finds on the bound stays there.
            if (k == 0 || left < -dbm_realPointTolerance) {
                beyond = true;
                return;
            }
            left = 0;
        }
        const double candidate = isStrict(c) ? base_nextBelow(left, boundPush) : left;
        if (*delay > candidate) {
            *delay = candidate;
            if (withBound) {
                *bound = left;
                *strict = isStrict(c);
            }
        }
    };
    for (uint32_t i = 1; i < dim && !beyond; ++i) {
        if (isStopped(stopped, i)) {
            continue;
        }
        tryExit(i, 0);
        if (stopped == nullptr) {
            continue;
        }
        for (uint32_t k = 1; k < dim && !beyond; ++k) {
            if (kernel::testBit(stopped, k)) {
                tryExit(i, k);
            }
        }
    }
    return !beyond;
}

bool zone_t::getMaxBackDelay(double* valuation, uint32_t dim, double* back, double cap) const
{
    if (isEmpty()) {
        *back = plusInfinity;
        return false;
    }
    if (dim == 1) {
        *back = cap;
        return true;
    }
    const bound_t* m = getMatrix();
    *back = 0;
    const double reference = valuation[0];
    for (uint32_t i = 1; i < dim; ++i) {
        const bound_t lower = m[i];
        // How far back clock i can go before it falls below its lower bound.
        double d = boundConstant(lower) - reference + valuation[i];
        if (d < 0) {
            continue;
        }
        if (isStrict(lower)) {
            d = base_nextBelow(d, boundPush);
        }
        if (d > *back) {
            // Moving clock 0 forward moves every other clock back.
            valuation[0] = reference + d;
            if (dbm_containsRealPoint(valuation, m, dim)) {
                *back = d;
            }
            valuation[0] = reference;
        }
    }
    *back = std::min(*back, cap);
    return *back > 0;
}

bool zone_t::computeValuation(double* valuation, bool* free) const
{
    const uint32_t dim = getDimension();
    const bound_t* m = getMatrix();
    valuation[0] = 0;
    for (uint32_t i = 1; i < dim; ++i) {
        if (free[i]) {
            valuation[i] = 0;
        }
    }
    for (uint32_t i = 1; i < dim; ++i) {
        if (!free[i]) {
            continue;
        }
        // The interval of clock i given its own bounds and the clocks
        // already fixed.
        double lower = -static_cast<double>(boundConstant(m[i]));
        bool lowerStrict = isStrict(m[i]);
        double upper = boundConstant(m[at(i, 0, dim)]);
        bool upperStrict = isStrict(m[at(i, 0, dim)]);
        for (uint32_t j = 1; j < dim; ++j) {
            if (free[j]) {
                continue;
            }
            const bound_t ij = m[at(i, j, dim)];
            const double h = boundConstant(ij) + valuation[j];
            if (h < upper || (h == upper && !upperStrict)) {
                upper = h;
                upperStrict = isStrict(ij);
            }
            const bound_t ji = m[at(j, i, dim)];
            const double g = valuation[j] - boundConstant(ji);
            if (g > lower || (g == lower && !lowerStrict)) {
                lower = g;
                lowerStrict = isStrict(ji);
            }
        }
        double value;
        const double above = std::floor(lower + 1);
        if (!lowerStrict && lower == std::floor(lower)) {
            value = lower;
        } else if (above <= upper && (above < upper || !upperStrict)) {
            value = above;
        } else if (!upperStrict) {
            value = upper;
        } else {
            value = (lower + upper) * 0.5;
        }
        valuation[i] = value;
        free[i] = false;
    }
    return dbm_containsRealPoint(valuation, m, dim);
}

void zone_t::getValuation(std::vector<double>& valuation, bool* free) const
{
    if (isEmpty()) {
        throw std::out_of_range("No clock valuation for empty DBMs");
    }
    const uint32_t dim = getDimension();
    if (valuation.size() < dim) {
        valuation.resize(dim);
    }
    std::unique_ptr<bool[]> all;
    if (free == nullptr) {
        all.reset(new bool[dim]);
        std::fill(all.get(), all.get() + dim, true);
        free = all.get();
    }
    if (!computeValuation(valuation.data(), free)) {
        throw std::out_of_range("Clock valuation");
    }
}

} // namespace dbm
