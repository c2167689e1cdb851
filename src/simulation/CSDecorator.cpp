#include "simulation/CSDecorator.h"

#include "dbm/Bound.h"

bool CSDecorator::tighten(const constraint_t* constraints, unsigned long count)
{
    bool holds = true;
    for (unsigned long k = 0; k < count; ++k) {
        const constraint_t& constraint = constraints[k];
        if (constraint.bound == dbm::infinity) {
            continue; // no bound at all: holds for ever
        }
        const double c = static_cast<double>(constraint.bound >> 1);
        const bool strict = (constraint.bound & 1) == 0;
        bool one;
        if (constraint.i != 0 && constraint.j != 0) {
            one = difference(constraint.i, constraint.j, c, strict);
        } else if (constraint.j == 0) {
            one = upperBound(constraint.i, c, strict);
        } else {
            one = lowerBound(constraint.j, c, strict);
        }
        holds = holds && one;
    }
    return holds;
}

// x_i - x_j bounded by c: the difference moves at the difference of the rates.
bool CSDecorator::difference(uint32_t i, uint32_t j, double c, bool strict)
{
    const double d = valuation[i] - valuation[j];
    const double slope = rates[i] - rates[j];
    const bool violated = strict ? d >= c : d > c;
    if (slope != 0.0) {
        const double t = (c - d) / slope;
        if (violated) {
            if (t > 0 && t > lower) {
                lower = t;
            }
        } else if (t > 0 && t < upper) {
            upper = t;
        }
    }
    return !violated;
}

// x_i bounded above by c.
bool CSDecorator::upperBound(uint32_t i, double c, bool strict)
{
    const double x = valuation[i];
    const double r = rates[i];
    if (r >= 0 && (strict ? x >= c : x > c + EPSILON)) {
        return false; // beyond the bound and never coming back
    }
    if (r == 0) {
        return !(c - x < 0);
    }
    if (r > 0 && !strict && x + EPSILON >= c) {
        boundary = true; // at the limit and moving out
        return true;
    }
    if (r < 0) {
        // A falling clock that meets the bound now keeps meeting it.
        if (strict ? x < c : x <= c + EPSILON) {
            return true;
        }
        const double h = (c - x) / r;
        if (h > lower) {
            lower = strict ? h + DELTA : h;
        }
        return false;
    }
    double h = (c - x) / r;
    if (h < -EPSILON) {
        return false;
    }
    if (h < 0) {
        boundary = true;
        h = 0;
    }
    if (h < upper) {
        upper = strict ? h - DELTA : h;
        if (upper < 0) {
            return false;
        }
    }
    return true;
}

// 0 - x_j bounded by c, that is x_j bounded below by -c.
bool CSDecorator::lowerBound(uint32_t j, double c, bool strict)
{
    const double x = valuation[j];
    const double r = rates[j];
    if (r <= 0 && (strict ? x <= -c : x < -c - EPSILON)) {
        return false; // below the bound and never coming back
    }
    if (r < 0 && !strict && x - EPSILON <= -c) {
        boundary = true; // at the limit and moving out
        return true;
    }
    if (r == 0) {
        return !(c + x < 0);
    }
    const double g = (c + x) / r;
    if (g > EPSILON) {
        return true;
    }
    double t = -g; // the moment the limit is reached
    if (g > 0) {
        boundary = true;
        t = 0;
    }
    if (r > 0) {
        // A strict bound met exactly is not met yet.
        const bool holds = strict ? g > 0 : t <= EPSILON;
        if (t > lower) {
            lower = strict ? t + DELTA : t;
        }
        return holds;
    }
    if (t < upper) {
        upper = strict ? t - DELTA : t;
        if (upper < 0) {
            return false;
        }
    }
    return true;
}
