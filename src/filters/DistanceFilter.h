#ifndef KORVAL_FILTERS_DISTANCEFILTER_H
#define KORVAL_FILTERS_DISTANCEFILTER_H

#include "base/Object.h"
#include "pipeline/Filter.h"
#include "runtime/Successor.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

class Edge;
class Expression;
class System;
class Variable;

namespace distance
{
    /** The infinite distance. */
    constexpr int32_t infinite = INT32_MAX;

    /** x + y on 32 bits; an overflow or a sum reaching infinity gives 0x7ffffffe. */
    int32_t sat(int32_t x, int32_t y);
    /** x * y, clamped to the range of finite distances instead of wrapping. */
    int32_t satMul(int32_t x, int32_t y);
    /**
     * The numeric environment setting name, or fallback when it is unset.
     * Text that is not a number reads as 0; a number out of the range of a
     * long is reported once on standard error and gives fallback.
     */
    int32_t readSetting(const char* name, int32_t fallback);
}

/**
 * A static estimate of how far each edge of the system is from a goal. It
 * over-approximates the reachable locations ignoring data and clocks, then
 * propagates distances backwards from the goal over edges, synchronisation
 * partners and the writers of the variables that guards read. The results
 * live in the scratch fields Edge::distance, Location::distance and
 * Location::distanceMark (reachable).
 */
class DistanceCalculator
{
public:
    /** Reads the weight settings, builds the indices and marks the reachable locations. */
    explicit DistanceCalculator(System* system);

    /** Resets every distance and seeds the goal's reads; false when nothing was seeded. */
    bool seed(const Expression& goal);
    /** The graph of processes, shared variables and channels, with the weights used. */
    void writeGraph(std::ostream& out) const;

    int32_t edgeCost = 3;
    int32_t processCost = 1;
    int32_t processLocationCost = 0;
    int32_t processEdgeCost = 0;
    bool clocks = false;

private:
    void buildIndices(const Expression* expression, Edge* edge);
    bool isIndexed(uint32_t variable) const;
    bool canFire(const Edge& edge) const;
    void markReachable();
    void relax(Edge* edge, int32_t a);
    int32_t cross(int32_t a, const Edge& edge) const;
    bool isShared(uint32_t variable, int32_t process) const;

    System* system;
    // Indexed by variable index and by channel number; each list keeps
    // process and edge order, without repetition.
    std::vector<std::vector<Edge*>> writers;
    std::vector<std::vector<Edge*>> readers;
    std::vector<std::vector<Edge*>> senders;
    std::vector<std::vector<Edge*>> receivers;
};

/**
 * Writes the estimated distance to the goal of every successor into "#dist"
 * for a target-directed search order, which then explores the smallest
 * first. The estimate only orders the search: a successor it judges unable
 * to reach the goal gets the infinite distance and is explored last, never
 * dropped, since the analysis behind it is a heuristic.
 */
class DistanceFilter : public pipeline::AbstractFilter<Successor, Successor>
{
public:
    static DistanceFilter* newInstance() { return new DistanceFilter(); }

    DistanceFilter();
    DistanceFilter(const DistanceFilter&) = delete;
    DistanceFilter& operator=(const DistanceFilter&) = delete;
    ~DistanceFilter() override;

    /** With the target order: analyses the system for the goal and reads the settings. */
    void prepare() override;
    void unprepare() override {}
    /**
     * "verifier:SYSTEM" (System*), "verifier:EXPRESSION" (the goal) and
     * "verifier:TARGET_ORDER" (any value: the filter works only with it).
     */
    void setProperty(const base::PropertyKey* key, void* value) override;
    /** Sets "#dist" of the successor and passes it on; the next sink's answer. */
    bool tryPut(Successor* successor) override;

    bool isEnabled() const noexcept { return enabled; }
    const DistanceCalculator* getCalculator() const noexcept { return calculator.get(); }

private:
    bool target = false;
    bool enabled = false;
    std::unique_ptr<DistanceCalculator> calculator;
    base::Pointer<System> system;
    base::Pointer<Expression> goal;
    Variable* distanceVariable = nullptr;
    int32_t baseCost = 0;
    int32_t costFactor = 1;
};

#endif
