#ifndef KORVAL_CHECKER_VERIFIEROPTIONS_H
#define KORVAL_CHECKER_VERIFIEROPTIONS_H

#include <cstdint>

/**
 * Every setting the client can change. Plain data: a model checker copies
 * the whole record when it is built and works with its copy from then on.
 */
struct VerifierOptions
{
    int32_t representation = 1;   // 0 DBM, 1 compact, 2 under-, 3 over-approximation
    int32_t searchOrder = 0;      // 0 breadth first, 1 depth first, 2 random depth first,
                                  // 3 and 4 by an optimality criterion (4 by cost), 5 by distance
    int32_t traceKind = 0;        // 0 none, 1 some, 2 optimal
    int32_t traceCriterion = 0;   // 0 none, 1 fastest, 2 slowest, 3 shortest
    int32_t reduction = 1;        // 0 none, 1 conservative, 2 aggressive, 3 extreme
    int32_t hashSize = 27;        // log2 of the bit-state table size in bits
    bool reuse = false;
    bool progress = false;
    bool smcParametric = true;
    bool smcCover = false;
    bool smcLog = false;
    bool modest = false;
    int32_t extrapolation = 0;    // 0 automatic, 1 none, 2 difference, 3 local, 4 lower/upper
    double deltaMinus = 0.0;
    double deltaPlus = 0.0;
    double deltaTime = 0.0;
    double alpha = 0.0;
    double beta = 0.0;
    double epsilon = 0.0;
    double u0 = 0.0;
    double u1 = 0.0;
    double bucketWidth = 0.0;
    uint32_t bucketCount = 0;
    uint32_t resolution = 0;
    const char* smcLogFileName = nullptr;
    double samplingTime = 0.0;

    /** The statistical defaults the server stores before it greets the client. */
    void setStatisticalDefaults()
    {
        deltaMinus = deltaPlus = deltaTime = 0.01;
        alpha = beta = epsilon = 0.05;
        u0 = 0.9;
        u1 = 1.1;
        bucketWidth = 0.0;
        bucketCount = 0;
        resolution = 4000;
        samplingTime = 0.0;
    }
};

#endif
