#ifndef KORVAL_SERVER_MODELCHECKERSLOT_H
#define KORVAL_SERVER_MODELCHECKERSLOT_H

#include "base/Object.h"
#include "checker/ModelChecker.h"

/**
 * The server's cached model checker: a counted reference that commands
 * build on demand and drop when the model or a setting it depends on
 * changes. Counts the drops, so the rules for when a command drops the
 * checker can be observed without one.
 */
class ModelCheckerSlot
{
public:
    ModelChecker* get() const noexcept { return checker.get(); }
    explicit operator bool() const noexcept { return static_cast<bool>(checker); }

    void set(const base::Pointer<ModelChecker>& newChecker) { checker = newChecker; }

    /** Drops the reference (destroying the checker when it was the last one). */
    void reset()
    {
        ++resets;
        checker.reset();
    }

    /** How often reset() has been called. */
    unsigned getResetCount() const noexcept { return resets; }

private:
    base::Pointer<ModelChecker> checker;
    unsigned resets = 0;
};

#endif
