#ifndef KORVAL_TESTS_FILTERS_TESTREGISTRY_H
#define KORVAL_TESTS_FILTERS_TESTREGISTRY_H

#include "filters/DelayFilter.h"
#include "filters/LazyCopyFilter.h"
#include "filters/SuccessorFilter.h"
#include "filters/TransitionFilter.h"

#include <cstring>
#include <set>
#include <string>

/**
 * The standard stages of the successor computation by their registry
 * names, as the model checker's registry gives them; names can be left out.
 */
struct TestRegistry
{
    pipeline::Connectable* create(const char* name) const
    {
        if (missing.count(name) != 0) {
            return nullptr;
        }
        if (std::strcmp(name, "transition-filter") == 0) {
            return TransitionFilter::newInstance();
        }
        if (std::strcmp(name, "copy-filter") == 0) {
            return LazyCopyFilter::newInstance();
        }
        if (std::strcmp(name, "successor-filter") == 0) {
            return SuccessorFilter::newInstance();
        }
        if (std::strcmp(name, "delay-filter") == 0) {
            return DelayFilter::newInstance();
        }
        return nullptr;
    }

    std::set<std::string> missing;
};

#endif
