#ifndef KORVAL_CHECKER_MODELCHECKER_H
#define KORVAL_CHECKER_MODELCHECKER_H

#include "base/Object.h"

/**
 * Owns one compiled model and checks properties on it. The server caches
 * one instance between commands and drops it whenever the model or a
 * setting it depends on changes.
 *
 * Nothing constructs a model checker yet: it needs a loaded model, and the
 * server cannot load one until the model reader and compiler exist.
 */
class ModelChecker : public base::Object
{
};

#endif
