#ifndef KORVAL_SIMULATION_ZENOGUARD_H
#define KORVAL_SIMULATION_ZENOGUARD_H

#include <cstdint>
#include <string>

/**
 * Catches time-bounded runs whose bound clock has stopped advancing (an
 * infinite sequence of transitions in finite time), which would otherwise
 * never reach their bound. Counts the steps of a run; every zenoSteps
 * steps the bound clock must have advanced by more than 1.
 */
class ZenoGuard
{
public:
    static constexpr int32_t zenoSteps = 1000000;

    /** Before each run. */
    void reset() noexcept
    {
        reference = 0.0;
        count = 0;
    }

    /**
     * One more step of a time-bounded run; clockValue yields the bound
     * clock's value and is called only once every zenoSteps steps. False
     * when the run is Zeno.
     */
    template <class ClockValue>
    bool step(ClockValue clockValue)
    {
        if (++count <= zenoSteps) {
            return true;
        }
        const double v = clockValue();
        if (v <= reference + 1.0) {
            return false;
        }
        reference = v;
        count = 0;
        return true;
    }

    /** The report of a Zeno run, which replaces the checker's feedback text. */
    static std::string message()
    {
        return "Run exceeds " + std::to_string(zenoSteps) + " steps: probably Zeno behavior.\n";
    }

private:
    double reference = 0.0;
    int32_t count = 0;
};

#endif
