#ifndef KORVAL_FILTERS_SYMMETRYFILTER_H
#define KORVAL_FILTERS_SYMMETRYFILTER_H

#include "base/Object.h"
#include "compiler/ScalarInfo.h"
#include "pipeline/Filter.h"
#include "runtime/Successor.h"

#include <cstdint>
#include <vector>

class SymbolicState;
class System;

/**
 * Symmetry reduction over scalar sets. The elements of a scalar set are
 * interchangeable, so every successor is rewritten into a canonical
 * representative: the elements of each set are sorted by what the state
 * holds for them (locations of their processes, their variables, the order
 * of their clocks) and the state's parts are exchanged accordingly.
 * Symmetric states then become equal and the passed/waiting list keeps one.
 *
 * A successor whose zone is a union of several zones is split into one
 * successor per zone, since each zone may need another permutation.
 *
 * Settings: "verifier:SCALARSET_INFO" (ScalarInfo*, copied),
 * "verifier:SYSTEM" (System*, counted).
 */
class SymmetryFilter : public pipeline::AbstractFilter<Successor, Successor>
{
public:
    typedef ScalarInfo::element_t element_t;
    typedef ScalarInfo::scalarset_t scalarset_t;

    SymmetryFilter();
    ~SymmetryFilter() override;
    SymmetryFilter(const SymmetryFilter&) = delete;
    SymmetryFilter& operator=(const SymmetryFilter&) = delete;

    static SymmetryFilter* newInstance() { return new SymmetryFilter(); }

    void setProperty(const base::PropertyKey* key, void* value) override;
    /** Every permutation becomes the identity of its set's size. */
    void prepare() override;
    /** One canonical successor per zone; true when any of them was taken. */
    bool tryPut(Successor* successor) override;

    /** Rewrites the state (its first zone decides the clock order) into its representative. */
    void canonize(SymbolicState* state);

    /** The scalar sets, as recorded by the compiler. */
    const std::vector<scalarset_t>& getScalarsets() const noexcept { return scalarsets; }
    /** The number of sets that are permuted (of two or more alike elements). */
    size_t getPermutedCount() const noexcept { return active.size(); }

private:
    /** Element a must come after element b in the state. */
    bool greater(const scalarset_t& set, const element_t& a, const element_t& b, SymbolicState& state) const;
    /** 1: a first, -1: b first, 0: undecided by the variables. */
    int compareVariables(const scalarset_t& set, const element_t& a, const element_t& b, SymbolicState& state) const;
    /** 1: a first, -1: b first, 0: undecided by the clocks. */
    static int compareClocks(const element_t& a, const element_t& b, const SymbolicState& state);
    /** Exchanges the parts that elements a and b own: locations, variables, clocks. */
    void swapElements(const element_t& a, const element_t& b, SymbolicState& state) const;
    /** Every value of the set's type that names element k comes to name renamed[k]. */
    static void renameElements(const scalarset_t& set, const uint32_t* renamed, SymbolicState& state);
    /**
     * Sorts the set's elements into the permutation and applies it to the
     * state; the inverse tracks where each element stands. Both are the
     * identity before and after.
     */
    void canonizeSet(const scalarset_t& set, std::vector<uint32_t>& permutation, std::vector<uint32_t>& inverse,
                     SymbolicState& state) const;
    /** Finds the sets that can be permuted in the System (both must be known). */
    void selectPermutable();

    std::vector<scalarset_t> scalarsets;
    std::vector<std::vector<uint32_t>> permutations;
    std::vector<std::vector<uint32_t>> inverses;
    base::Pointer<System> system;
    /** Indices of the sets that are permuted, in list order. */
    std::vector<size_t> active;
};

#endif
