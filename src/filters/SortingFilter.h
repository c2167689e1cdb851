#ifndef KORVAL_FILTERS_SORTINGFILTER_H
#define KORVAL_FILTERS_SORTINGFILTER_H

#include "pipeline/Filter.h"
#include "pipeline/ObservableFilter.h"
#include "runtime/Successor.h"

#include <cstdint>
#include <vector>

class PublicState;
class SymbolicState;

/**
 * Holds back the successors of one expansion and releases them in its own
 * order when the expansion is over. The stage heading the chain observes
 * each expansion; its notifyAfter is the release.
 */
class SortingFilter : public pipeline::AbstractFilter<Successor, Successor>,
                      public pipeline::ObservableFilter<SymbolicState>::Observer
{
public:
    /** Buffers the successor; always true. */
    bool tryPut(Successor* successor) override = 0;
};

/**
 * Releases a state's successors most expensive first, so that on the
 * waiting stack the cheapest is explored next; equal costs are ordered by
 * a random tie key. The cost function is "verifier:PRUNING".
 */
class CostSortingFilter : public SortingFilter
{
public:
    typedef int32_t (*CostFunction)(PublicState* state);

    static CostSortingFilter* newInstance() { return new CostSortingFilter(); }

    CostSortingFilter() = default;
    CostSortingFilter(const CostSortingFilter&) = delete;
    CostSortingFilter& operator=(const CostSortingFilter&) = delete;
    /** Returns anything still buffered to its pool. */
    ~CostSortingFilter() override;

    void setProperty(const base::PropertyKey* key, void* value) override;
    bool tryPut(Successor* successor) override;
    /** Releases the buffer; returns its argument. */
    bool notifyAfter(bool passed) override;

    struct State
    {
        int32_t cost;
        int32_t tieKey;
        Successor successor;
    };

private:
    std::vector<State> buffer;
    CostFunction costFunction = nullptr;
};

/** Releases a state's successors in random order: the random depth-first search. */
class RandomSortingFilter : public SortingFilter
{
public:
    static RandomSortingFilter* newInstance() { return new RandomSortingFilter(); }

    RandomSortingFilter() = default;
    RandomSortingFilter(const RandomSortingFilter&) = delete;
    RandomSortingFilter& operator=(const RandomSortingFilter&) = delete;
    /** Returns anything still buffered to its pool. */
    ~RandomSortingFilter() override;

    bool tryPut(Successor* successor) override;
    /** Releases the buffer shuffled; always true. */
    bool notifyAfter(bool passed) override;

private:
    std::vector<Successor> buffer;
};

#endif
