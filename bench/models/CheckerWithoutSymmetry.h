#ifndef KORVAL_BENCH_MODELS_CHECKERWITHOUTSYMMETRY_H
#define KORVAL_BENCH_MODELS_CHECKERWITHOUTSYMMETRY_H

// A model checker as with KORVAL_DISABLE_SYMMETRY set, for comparing
// checks with and without symmetry reduction in one process (the switch
// is read once at start).

#include "checker/ModelChecker.h"

namespace benchmodels
{
    /** A checker whose registry never has the symmetry stage. */
    class CheckerWithoutSymmetry : public ModelChecker
    {
    public:
        using ModelChecker::ModelChecker;
        void configure(unsigned extrapolation) override
        {
            ModelChecker::configure(extrapolation);
            getConfiguration()->remove("symmetry-filter");
        }
    };
}

#endif
