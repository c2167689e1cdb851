#ifndef KORVAL_BASE_RANDOMGENERATOR_H
#define KORVAL_BASE_RANDOMGENERATOR_H

#include <cstdint>
#include <memory>

namespace base
{
    /**
     * Mersenne-twister random source. Every generator takes the current
     * value of one global seed counter and increments it, so generators of
     * one run have consecutive seeds and a run is reproducible from the
     * counter's start value.
     */
    class RandomGenerator
    {
    public:
        /** Sets the global seed counter (42 until somebody sets it). */
        static void setSeed(int32_t seed);
        /** The seed the next generator will take. */
        static int32_t getSeed();

        RandomGenerator();
        ~RandomGenerator();
        RandomGenerator(const RandomGenerator&) = delete;
        RandomGenerator& operator=(const RandomGenerator&) = delete;

        /** Restarts this generator's sequence from the given seed. */
        void reseed(int32_t seed);

        /** Real in [0, 1). */
        double uniform();
        /** Real in [low, high). */
        double uniform(double low, double high);
        /** Real in [0, max). */
        double uniform(double max);
        /** Exponentially distributed real for the given rate. */
        double exponential(double rate);
        /** Integer in [0, n], n included. */
        uint32_t uniformInt(uint32_t n);
        /** Integer in [low, high], both included. */
        int32_t uniformInt(int32_t low, int32_t high);

    private:
        struct Engine;
        std::unique_ptr<Engine> engine;
        uint32_t next();
    };
}

#endif
