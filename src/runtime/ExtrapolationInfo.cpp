/*
 * Gathers, from invariants, guards and updates, the largest constant each clock is compared with
 * from below and from above, plus the clock difference constraints. The clock-constraint visits
 * funnel every constant into raise, which only ever increases an entry, or into the difference
 * set, which only grows. merge folds one info into another and reports whether anything grew, so
 * merging can be repeated until nothing changes. transfer moves bounds from one set of clocks onto
 * another.
 */
#include "runtime/ExtrapolationInfo.h"

#include "dbm/DbmPrinting.h"
#include "runtime/ClockExpression.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"

#include <algorithm>
#include <limits>
#include <new>
#include <ostream>

ExtrapolationInfo::ExtrapolationInfo()
{
    // The reference clock 0 is compared only with 0, so both its constants start at 0 and a fresh
    // info is never empty.
    lowerBounds[0] = 0;
    upperBounds[0] = 0;
}

void ExtrapolationInfo::visitLocation(Location* location)
{
    if (location->invariant) {
        location->invariant->accept(*this);
    }
}

void ExtrapolationInfo::visitEdge(Edge* edge)
{
    if (edge->guard) {
        edge->guard->accept(*this);
    }
    if (edge->assignment) {
        edge->assignment->accept(*this);
    }
}

namespace
{
    // Ranges of negated constraints may reach the full int32 range: clamp
    // the negation instead of overflowing.
    int32_t negated(int32_t v)
    {
        // -INT32_MIN does not fit in int32; the result is INT32_MAX, one less than the exact
        // negation.
        return v == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : -v;
    }
}

void ExtrapolationInfo::visitSimpleConstraintExpr(SimpleConstraintExpr* expr)
{
    addConstraint(expr->getConstraint());
}

void ExtrapolationInfo::visitClockExpr(ClockExpr* expr)
{
    for (const Constraint& t : expr->getConstraints()) {
        // lower and upper may come in either order; min and max pick the bounds, while the
        // difference loops run only when lower <= upper.
        const int32_t min = std::min(t.lower, t.upper);
        const int32_t max = std::max(t.lower, t.upper);
        // No clocks on the left bounds each y from below. Example: lower -5, upper -3 gives min -5
        // and raises y's lower bound to 5.
        if (t.clocksI.empty()) {
            if (t.strict || min < 0) {
                for (uint32_t y : t.clocksJ) {
                    raise(lowerBounds, y, negated(min));
                }
            }
            continue;
        }
        // No clocks on the right bounds each x from above: lower 2, upper 7 raises its upper bound
        // to 7.
        if (t.clocksJ.empty()) {
            for (uint32_t x : t.clocksI) {
                raise(upperBounds, x, max);
            }
            continue;
        }
        // One constraint per pair of clocks and per constant, both ways:
        // counted in 64 bits and refused beyond the limit before any is made.
        const uint64_t constants = t.lower <= t.upper ? uint64_t(int64_t(t.upper) - int64_t(t.lower) + 1) : 0;
        const uint64_t pairs = uint64_t(t.clocksI.size()) * uint64_t(t.clocksJ.size());
        // sides counts the directions below that insert differences. Example: lower -2, upper 3,
        // two clocks in clocksI and three in clocksJ give 6 constants, 6 pairs and 2 sides, so up
        // to 72 new entries.
        const uint64_t sides = (max >= 0 ? 1 : 0) + (min <= 0 ? 1 : 0);
        // constants and pairs are each checked alone first, so their product with sides stays at
        // most 2^45 and the sum cannot overflow.
        if (constants > maxDifferences || pairs > maxDifferences
            || differences.size() + pairs * constants * sides > maxDifferences) {
            throw std::bad_alloc();
        }
        if (max >= 0) {
            for (uint32_t x : t.clocksI) {
                raise(lowerBounds, x, max);
                raise(upperBounds, x, max);
            }
            for (uint32_t x : t.clocksI) {
                for (uint32_t y : t.clocksJ) {
                    // A clock compared with itself gives no difference constraint, though its
                    // bounds were raised above.
                    if (y == x) {
                        continue;
                    }
                    for (int64_t k = t.lower; k <= t.upper; ++k) {
                        differences.insert({x, y, dbm::boundOf(static_cast<int32_t>(k), !t.strict)});
                    }
                }
            }
        }
        if (min <= 0) {
            if (t.strict || min < 0) {
                for (uint32_t y : t.clocksJ) {
                    raise(lowerBounds, y, negated(min));
                    raise(upperBounds, y, negated(min));
                }
            }
            // The negation of x - y < k (<= k), so that a negated guard is covered too.
            for (uint32_t x : t.clocksI) {
                for (uint32_t y : t.clocksJ) {
                    if (y == x) {
                        continue;
                    }
                    for (int64_t k = t.lower; k <= t.upper; ++k) {
                        // Reversed pair, negated constant and opposite strictness flag to the
                        // branch above; negated keeps k = INT32_MIN from overflowing.
                        differences.insert({y, x, dbm::boundOf(negated(static_cast<int32_t>(k)), t.strict)});
                    }
                }
            }
        }
    }
}

void ExtrapolationInfo::visitClockSupExpr(ClockSupExpr* expr)
{
    for (uint32_t c : expr->getClocks()) {
        // Only missing entries: existing constants stay.
        lowerBounds.emplace(c, unbounded);
        upperBounds.emplace(c, unbounded);
    }
}

void ExtrapolationInfo::visitClockInfExpr(ClockSupExpr* expr)
{
    visitClockSupExpr(expr);
}

bool ExtrapolationInfo::raise(bounds_t& table, uint32_t clock, int32_t constant)
{
    auto it = table.lower_bound(clock);
    if (it == table.end() || it->first != clock) {
        table.emplace_hint(it, clock, constant);
        return true;
    }
    // Equal or smaller constants leave the entry as it is. Example: entry 3 and constant 5 give 5
    // and true; constant 2 then gives false.
    if (it->second < constant) {
        it->second = constant;
        return true;
    }
    return false;
}

void ExtrapolationInfo::addConstraint(const constraint_t& constraint)
{
    const uint32_t i = constraint.i;
    const uint32_t j = constraint.j;
    const dbm::bound_t b = constraint.bound;
    const int32_t c = dbm::boundConstant(b);
    if (i == 0) {
        // A lower bound on x_j only matters when it excludes 0.
        if (b <= dbm::lsZero) {
            // Example: a bound with constant -4 raises j's lower bound to 4.
            raise(lowerBounds, j, -c);
        }
    } else if (j == 0) {
        if (c >= 0) {
            raise(upperBounds, i, c);
        }
    } else if (i != j) {
        if (c >= 0) {
            raise(lowerBounds, i, c);
            raise(upperBounds, i, c);
        }
        if (c <= 0) {
            raise(lowerBounds, j, -c);
            raise(upperBounds, j, -c);
        }
        differences.insert(constraint);
    }
}

bool ExtrapolationInfo::merge(const ExtrapolationInfo& other, const clockset_t* skip)
{
    bool changed = false;
    auto raiseAll = [&](bounds_t& into, const bounds_t& from) {
        for (const auto& entry : from) {
            if (skip == nullptr || skip->count(entry.first) == 0) {
                changed |= raise(into, entry.first, entry.second);
            }
        }
    };
    raiseAll(lowerBounds, other.lowerBounds);
    raiseAll(upperBounds, other.upperBounds);
    // One ordered walk decides inclusion; only then are the others inserted.
    if (!std::includes(differences.begin(), differences.end(),
                       other.differences.begin(), other.differences.end())) {
        differences.insert(other.differences.begin(), other.differences.end());
        changed = true;
    }
    return changed;
}

ExtrapolationInfo ExtrapolationInfo::transfer(const ExtrapolationInfo& source, const clockset_t& a,
                                              const clockset_t& b)
{
    ExtrapolationInfo result;
    // Each bound of a clock in a is raised onto every clock of b, so several clocks of a give b
    // their maximum; clocks outside a are not carried.
    auto carry = [&](bounds_t& into, const bounds_t& from) {
        for (const auto& entry : from) {
            if (a.count(entry.first) != 0) {
                for (uint32_t d : b) {
                    raise(into, d, entry.second);
                }
            }
        }
    };
    carry(result.lowerBounds, source.lowerBounds);
    carry(result.upperBounds, source.upperBounds);
    for (const constraint_t& c : source.differences) {
        const bool iInA = a.count(c.i) != 0;
        const bool jInA = a.count(c.j) != 0;
        // Example with a = {1, 3} and b = {4, 5}: (1, 2) becomes (4, 2) and (5, 2); (1, 3) becomes
        // (4, 5) and (5, 4). Results pairing a clock with itself are skipped.
        if (iInA && jInA) {
            for (uint32_t d1 : b) {
                for (uint32_t d2 : b) {
                    if (d1 != d2) {
                        result.differences.insert(constraint_t{d1, d2, c.bound});
                    }
                }
            }
        } else if (jInA) {
            for (uint32_t d : b) {
                if (d != c.i) {
                    result.differences.insert(constraint_t{c.i, d, c.bound});
                }
            }
        } else if (iInA) {
            for (uint32_t d : b) {
                if (d != c.j) {
                    result.differences.insert(constraint_t{d, c.j, c.bound});
                }
            }
        }
    }
    return result;
}

bool ExtrapolationInfo::operator==(const ExtrapolationInfo& other) const
{
    // All three parts must match; an absent entry differs from one holding noBound.
    return lowerBounds == other.lowerBounds && upperBounds == other.upperBounds
        && differences == other.differences;
}

std::ostream& operator<<(std::ostream& out, const ExtrapolationInfo& info)
{
    auto table = [&out](const ExtrapolationInfo::bounds_t& bounds) {
        for (const auto& entry : bounds) {
            out << '(' << entry.first << ',' << entry.second << ") ";
        }
        out << '\n';
    };
    out << "Maximum lower bounds: ";
    table(info.lowerBounds);
    out << "Maximum upper bounds: ";
    table(info.upperBounds);
    out << "Difference constraints: ";
    for (const constraint_t& c : info.differences) {
        dbm::printConstraint(out, c);
        out << ' ';
    }
    out << '\n';
    return out;
}
