#ifndef KORVAL_CHECKER_HISTOGRAM_H
#define KORVAL_CHECKER_HISTOGRAM_H

// The job's histogram is the statistical checkers' own record.
#include "simulation/Histogram.h"

#endif
