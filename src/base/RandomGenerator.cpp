/*
 * Implements the seeded Mersenne-twister source. Each constructor seeds a private std::mt19937
 * from the shared counter and then advances the counter, and every draw is derived from one 32-bit
 * output of next().
 */
#include "base/RandomGenerator.h"

#include <cmath>
#include <random>

namespace base
{
    namespace
    {
        // Shared by all generators, each constructor reads this value and then increments it, so
        // setSeed affects only generators built afterwards.
        int32_t seedCounter = 42;
        constexpr double TWO_TO_MINUS_32 = 1.0 / 4294967296.0;
        constexpr double MAX_OUTPUT = 4294967295.0;
    }

    // std::mt19937 is the reference 32-bit MT19937, with its standard seeding.
    struct RandomGenerator::Engine
    {
        explicit Engine(uint32_t seed) : twister(seed) {}
        std::mt19937 twister;
    };

    void RandomGenerator::setSeed(int32_t seed) { seedCounter = seed; }

    int32_t RandomGenerator::getSeed() { return seedCounter; }

    RandomGenerator::RandomGenerator()
        : engine(std::make_unique<Engine>(static_cast<uint32_t>(seedCounter)))
    {
        // Wraps like the 32-bit counter it is, instead of overflowing.
        seedCounter = static_cast<int32_t>(static_cast<uint32_t>(seedCounter) + 1u);
    }

    RandomGenerator::~RandomGenerator() = default;

    void RandomGenerator::reseed(int32_t seed) { engine->twister.seed(static_cast<uint32_t>(seed)); }

    uint32_t RandomGenerator::next() { return static_cast<uint32_t>(engine->twister()); }

    // Scaling by 2^-32 maps the largest output, 4294967295, to just below 1, which keeps the
    // result in [0, 1).
    double RandomGenerator::uniform() { return next() * TWO_TO_MINUS_32; }

    double RandomGenerator::uniform(double low, double high)
    {
        double t = uniform() * MAX_OUTPUT;
        return low + ((high - low) * t) / MAX_OUTPUT;
    }

    double RandomGenerator::uniform(double max)
    {
        double t = uniform() * MAX_OUTPUT;
        return (max * t) / MAX_OUTPUT;
    }

    // Because 1 - uniform() lies in (0, 1], the logarithm is finite, and the result is never
    // negative for a positive rate.
    double RandomGenerator::exponential(double rate) { return -std::log(1.0 - uniform()) / rate; }

    uint32_t RandomGenerator::uniformInt(uint32_t n)
    {
        // Scales the whole output range onto [0, n]; the product needs 64 bits.
        uint64_t scaled = static_cast<uint64_t>(next()) * (static_cast<uint64_t>(n) + 1u);
        // For n = 9 and an output of 2^31, scaled is 2^31 * 10, and shifting right by 32 gives 5,
        // the middle of [0, 9].
        return static_cast<uint32_t>(scaled >> 32);
    }

    int32_t RandomGenerator::uniformInt(int32_t low, int32_t high)
    {
        // The width is computed in 64 bits, so the full range low = INT32_MIN, high = INT32_MAX
        // gives a width of 2^32 without overflow.
        uint64_t width = static_cast<uint64_t>(static_cast<int64_t>(high) - low + 1);
        uint64_t scaled = static_cast<uint64_t>(next()) * width;
        return static_cast<int32_t>(low + static_cast<int64_t>(scaled >> 32));
    }
}
