#include "server/GuardCollector.h"

bool GuardCollector::tighten(const constraint_t* constraints, unsigned long count)
{
    for (unsigned long k = 0; k < count; ++k) {
        const constraint_t& constraint = constraints[k];
        const double c = static_cast<double>(constraint.bound >> 1);
        const bool strict = (constraint.bound & 1) == 0;
        // x_i - x_j after a delay d is the difference now plus d times the
        // difference of the rates.
        const double difference = valuation[constraint.i] - valuation[constraint.j];
        const int slope = rate(constraint.i) - rate(constraint.j);
        if (slope < 0) {
            // Falls with the delay: holds from difference - c on.
            const double l = difference - c;
            if (l > lower) {
                lower = l;
                lowerStrict = strict;
            } else if (l == lower) {
                lowerStrict = lowerStrict || strict;
            }
            continue;
        }
        if (difference > c || (difference == c && strict)) {
            return false;
        }
        if (slope > 0) {
            const double d = c - difference;
            if (d < upper) {
                upper = d;
                upperStrict = strict;
            } else if (d == upper) {
                upperStrict = upperStrict || strict;
            }
        }
    }
    return lower < upper || (lower == upper && !lowerStrict && !upperStrict);
}
