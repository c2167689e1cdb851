// Real-valued queries of a federation for concrete simulation: the delay
// after which a clock valuation enters the federation, the window during
// which it stays there passing from zone to zone, how far it can go back,
// and a valuation inside. Everything works on one scratch valuation on the
// stack and tests containment only; no zone is built.

#include "dbm/Federation.h"

#include "base/BitUtilities.h"
#include "dbm/FederationKernels.h"
#include "dbm/RawKernels.h"

#include <alloca.h>
#include <limits>
#include <stdexcept>

namespace dbm {

namespace {

constexpr double plusInfinity = std::numeric_limits<double>::infinity();
constexpr double largestFinite = std::numeric_limits<double>::max();

/** Push past a strict lower bound. */
constexpr double boundPush = 2e-6;
/** Pulls below a strict upper bound: 2e-6, 2e-7, ... 2e-15. */
constexpr int upperPulls = 10;

inline bool isStopped(const uint32_t* stopped, uint32_t clock)
{
    return stopped != nullptr && kernel::testBit(stopped, clock);
}

/** The time left below a strict bound: the first pull that stays non-negative, else the last. */
double belowStrict(double r)
{
    double step = boundPush;
    double pulled = r;
    for (int k = 0; k < upperPulls; ++k, step *= 0.1) {
        pulled = base_nextBelow(r, step);
        if (pulled >= 0) {
            break;
        }
    }
    return pulled;
}

} // namespace

bool fed_t::getMinDelay(const double* valuation, uint32_t dim, double* delay, double* bound, bool* strict,
                        const uint32_t* stopped) const
{
    fedkernel::assertSameDimension(node, dim);
    const bool withBound = bound != nullptr && strict != nullptr;
    if (dim == 1 && node->count != 0) {
        *delay = 0;
        if (withBound) {
            *bound = 0;
            *strict = false;
        }
        return true;
    }
    *delay = plusInfinity;
    if (withBound) {
        *bound = plusInfinity;
        *strict = true;
    }
    for (const zone_t& z : *this) {
        double d;
        double b;
        bool s;
        z.getMinDelay(valuation, dim, &d, &b, &s, stopped);
        if (d < *delay) {
            *delay = d;
            if (withBound) {
                *bound = b;
                *strict = s;
            }
        }
    }
    return *delay <= largestFinite;
}

bool fed_t::getMaxBackDelay(double* valuation, uint32_t dim, double* back, double cap) const
{
    fedkernel::assertSameDimension(node, dim);
    *back = 0;
    for (const zone_t& z : *this) {
        double d;
        z.getMaxBackDelay(valuation, dim, &d, cap);
        if (d > *back) {
            *back = d;
        }
    }
    return *back > 0;
}

bool fed_t::getDelayWindow(const double* valuation, uint32_t dim, double* minDelay, double* maxDelay,
                           double* lowerBound, bool* lowerStrict, double* upperBound, bool* upperStrict,
                           const uint32_t* stopped) const
{
    fedkernel::assertSameDimension(node, dim);
    const bool withLower = lowerBound != nullptr && lowerStrict != nullptr;
    const bool withUpper = upperBound != nullptr && upperStrict != nullptr;

    // Entry: the least delay into some zone.
    getMinDelay(valuation, dim, minDelay, lowerBound, lowerStrict, stopped);
    if (!(*minDelay <= largestFinite)) {
        *maxDelay = 0;
        if (withUpper) {
            *upperBound = 0;
            *upperStrict = false;
        }
        return false;
    }

    // Exit: from the entry point, stay in a zone until the delay meets one
    // of its bounds, then go on in another zone that holds that point, until
    // no zone takes the valuation further.
    *maxDelay = *minDelay;
    if (withUpper) {
        *upperBound = *minDelay;
        *upperStrict = false;
    }
    const bool tracking = withLower && withUpper;
    double last = 0;
    if (tracking) {
        if (*lowerStrict) {
            *upperBound = base_nextAbove(*lowerBound, boundPush);
            *upperStrict = true;
        } else {
            *upperBound = *lowerBound;
            *upperStrict = false;
        }
        last = *lowerBound;
    }
    double t = *minDelay;
    const fdbm_t* previous = nullptr;
    double* point = static_cast<double*>(alloca(static_cast<size_t>(dim) * sizeof(double)));
    const fdbm_t* e = node->head;
    while (e != fdbm_t::listEnd) {
        point[0] = valuation[0];
        for (uint32_t j = 1; j < dim; ++j) {
            point[j] = isStopped(stopped, j) ? valuation[j] : valuation[j] + t;
        }
        const bound_t* m = e->zone.getMatrix();
        if (e == previous || !dbm_containsRealPoint(point, m, dim)) {
            e = e->next;
            continue;
        }
        // The time left in this zone: the first bound x_i - x_k that a
        // running clock i reaches against a clock k that stands still
        // (clock 0 or a stopped clock); the lowest i, then k, on ties.
        bool bounded = false;
        double left = 0;
        double exact = 0;
        bool leftStrict = false;
        auto tryExit = [&](uint32_t i, uint32_t k) {
            const bound_t c = m[static_cast<size_t>(i) * dim + k];
            if (!isFinite(c)) {
                return;
            }
            double r = boundConstant(c) - (point[i] - point[k]);
            if (isStrict(c)) {
                r = belowStrict(r);
            }
            if (!bounded || r < left) {
                bounded = true;
                left = r;
                leftStrict = isStrict(c);
                exact = boundConstant(c) - (valuation[i] - valuation[k]);
            }
        };
        for (uint32_t i = 1; i < dim; ++i) {
            if (isStopped(stopped, i)) {
                continue;
            }
            tryExit(i, 0);
            if (stopped != nullptr) {
                for (uint32_t k = 1; k < dim; ++k) {
                    if (kernel::testBit(stopped, k)) {
                        tryExit(i, k);
                    }
                }
            }
        }
        if (!bounded) {
            *maxDelay = plusInfinity;
            if (tracking) {
                *upperBound = plusInfinity;
                *upperStrict = true;
            }
            return true;
        }
        const double candidate = t + left;
        if (candidate > *maxDelay) {
            *maxDelay = candidate;
            if (tracking && exact >= last) {
                *upperBound = exact;
                *upperStrict = leftStrict;
                last = exact;
            }
            previous = e;
            t = candidate;
            e = node->head;
        } else {
            e = e->next;
        }
    }
    return true;
}

void fed_t::findValuation(std::vector<double>& valuation, bool* free) const
{
    if (node->count == 0) {
        throw std::out_of_range("No clock valuation for empty federations");
    }
    node->head->zone.getValuation(valuation, free);
}

double fed_t::backwardReach(const double* valuation, uint32_t dim) const
{
    // Nothing in the system calls this. It follows the zones back in time
    // from the valuation: T' is how far the valuation, already moved back by
    // T, may go back in the current zone before a clock meets its lower
    // bound (half a unit less for a strict one); the walk goes on in the
    // first other zone whose upper bounds reach down to that lower boundary
    // and up to the valuation, and ends when it no longer gains.
    fedkernel::assertSameDimension(node, dim);
    if (dim <= 1 || node->count == 0) {
        return 0;
    }
    const fdbm_t* z = node->head;
    while (z != fdbm_t::listEnd && !dbm_containsRealPoint(valuation, z->zone.getMatrix(), dim)) {
        z = z->next;
    }
    if (z == fdbm_t::listEnd) {
        return 0;
    }
    double reached = 0;
    for (;;) {
        const bound_t* m = z->zone.getMatrix();
        double further = plusInfinity;
        for (uint32_t i = 1; i < dim; ++i) {
            const double lower = -static_cast<double>(boundConstant(m[i]));
            const double t = valuation[i] - reached - lower - (isStrict(m[i]) ? 0.5 : 0.0);
            if (t < further) {
                further = t;
            }
        }
        if (further <= reached) {
            return reached;
        }
        const fdbm_t* next = node->head;
        for (; next != fdbm_t::listEnd; next = next->next) {
            if (next == z) {
                continue;
            }
            const bound_t* y = next->zone.getMatrix();
            bool connects = true;
            for (uint32_t i = 2; i < dim && connects; ++i) {
                const double upper = boundConstant(y[static_cast<size_t>(i) * dim]);
                const double lower = -static_cast<double>(boundConstant(m[i]));
                connects = upper >= lower && upper >= valuation[i] - 0.5;
            }
            if (connects) {
                break;
            }
        }
        if (next == fdbm_t::listEnd) {
            return further;
        }
        z = next;
        reached = further;
    }
}

} // namespace dbm
