#include "server/GuardCollector.h"

bool GuardCollector::tighten(const constraint_t* constraints, unsigned long count)
{
    for (unsigned long k = 0; k < count; ++k) {
        const constraint_t& constraint = constraints[k];
        const double c = static_cast<double>(constraint.bound >> 1);
        const bool strict = (constraint.bound & 1) == 0;
        if (constraint.i != 0) {
            const double difference = valuation[constraint.i] - valuation[constraint.j];
            if (difference > c || (difference == c && strict)) {
                return false;
            }
            if (constraint.j == 0) {
                const double d = c - valuation[constraint.i];
                if (d < upper) {
                    upper = d;
                    upperStrict = strict;
                } else if (d == upper) {
                    upperStrict = upperStrict || strict;
                }
            }
        } else {
            const double l = -c - valuation[constraint.j];
            if (l > lower) {
                lower = l;
                lowerStrict = strict;
            } else if (l == lower) {
                lowerStrict = lowerStrict || strict;
            }
        }
    }
    return lower < upper || (lower == upper && !lowerStrict && !upperStrict);
}
