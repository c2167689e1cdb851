#ifndef KORVAL_SIMULATION_ZENOGUARD_H
#define KORVAL_SIMULATION_ZENOGUARD_H

#include <cstdint>
#include <string>

/**
 * Watches a statistical run for Zeno behaviour: a run whose clock advances
 * by at most 1 time unit over more than a million steps is taken to never
 * reach its end. The clock is read only once per million steps.
 */
class ZenoGuard
{
public:
    static constexpr int32_t steps = 1000000;

    /** The report that replaces a checker's feedback text. */
    static std::string report() { return "Run exceeds " + std::to_string(steps) + " steps: probably Zeno behavior.\n"; }

    /** Starts a run. */
    void reset() noexcept
    {
        reference = 0.0;
        count = 0;
    }

    /** Counts one step; false when the run is Zeno. now() gives the clock's value. */
    template <class Clock>
    bool step(Clock now)
    {
        if (++count <= steps) {
            return true;
        }
        const double value = now();
        if (value <= reference + 1.0) {
            return false;
        }
        reference = value;
        count = 0;
        return true;
    }

private:
    double reference = 0.0;
    int32_t count = 0;
};

#endif
