// Queries that look at the zones of a federation one by one; each stops at
// the first zone that decides it. The zone-wise relations compare zones pair
// by pair and are therefore not exact for federations of several zones.

#include "dbm/Federation.h"

#include "base/WordArray.h"
#include "dbm/FederationKernels.h"

#include <algorithm>
#include <limits>
#include <string>

namespace dbm {

using fedkernel::assertSameDimension;

namespace {

// Row-major index of entry (i, j) in a dim by dim matrix, widened to size_t before the product so
// it cannot wrap in 32 bits; for example i = 2, j = 1, dim = 3 gives 7.
inline size_t at(uint32_t i, uint32_t j, uint32_t dim)
{
    return static_cast<size_t>(i) * dim + j;
}

/** Whether some zone of the list satisfies the test (on its matrix). */
template <class Test>
bool anyZone(const fednode_t* n, Test test)
{
    // Walks the list up to the listEnd sentinel and stops at the first zone that passes, so an
    // empty list gives false.
    for (const fdbm_t* e = n->head; e != fdbm_t::listEnd; e = e->next) {
        if (test(e->zone.getMatrix())) {
            return true;
        }
    }
    return false;
}

/** Whether every zone of the list satisfies the test (true when empty). */
template <class Test>
bool everyZone(const fednode_t* n, Test test)
{
    // A zone fails the test exactly when it passes the negated test, so this is true when no zone
    // fails, including when there are no zones.
    return !anyZone(n, [&test](const bound_t* m) { return !test(m); });
}

/**
 * The zone-wise relation of a list of several zones with one matrix: the
 * Superset bit when some zone includes the matrix, the Subset bit when every
 * zone lies in it.
 */
relcode_t relationOfZonesWith(const fednode_t* n, const bound_t* matrix)
{
    const uint32_t dim = n->dim;
    const fdbm_t* e = n->head;
    // With one zone its relation is the answer, with both bits as dbm_relation gives them.
    if (n->count == 1) {
        return dbm_relation(e->zone.getMatrix(), matrix, dim);
    }
    // The Superset bit is gathered with OR and the Subset bit starts set and is narrowed with AND,
    // so the list is a superset when any zone includes the matrix and a subset only when all lie
    // in it.
    uint32_t superset = 0;
    uint32_t subset = Subset;
    for (; e != fdbm_t::listEnd; e = e->next) {
        const relcode_t r = dbm_relation(e->zone.getMatrix(), matrix, dim);
        superset |= r & Superset;
        subset &= r;
        // Once Superset is set and Subset is cleared, later zones can change neither, so the walk
        // stops; for example r1 = Superset then r2 = Different ends after the second zone.
        if (superset != 0 && subset == 0) {
            break;
        }
    }
    return static_cast<relcode_t>(superset | subset);
}

} // namespace

bool fed_t::containsRealPoint(const double* valuation, uint32_t dim) const
{
    assertSameDimension(node, dim);
    return anyZone(node, [valuation, dim](const bound_t* m) { return dbm_containsRealPoint(valuation, m, dim); });
}

bool fed_t::containsIntPoint(const int32_t* valuation, uint32_t dim) const
{
    assertSameDimension(node, dim);
    return anyZone(node, [valuation, dim](const bound_t* m) { return dbm_containsIntPoint(valuation, m, dim); });
}

bool fed_t::containsZero() const
{
    const uint32_t dim = node->dim;
    return anyZone(node, [dim](const bound_t* m) { return dbm_containsZero(m, dim); });
}

bool fed_t::isUnbounded() const
{
    const uint32_t dim = node->dim;
    return anyZone(node, [dim](const bound_t* m) { return dbm_isUnbounded(m, dim); });
}

bool fed_t::hasBoundAbove(uint32_t i, uint32_t j, bound_t b) const
{
    const size_t p = at(i, j, node->dim);
    // The offset is computed once outside the lambda; a zone counts when its entry at (i, j) is
    // greater than b.
    return anyZone(node, [p, b](const bound_t* m) { return b < m[p]; });
}

bool fed_t::intersectsConstraint(uint32_t i, uint32_t j, bound_t b) const
{
    const size_t ij = at(i, j, node->dim);
    const size_t ji = at(j, i, node->dim);
    // A zone counts when its own bound at (i, j) is not above b, or when the complement of b is
    // below its opposite bound at (j, i); the first such zone ends the search.
    return anyZone(node, [ij, ji, b](const bound_t* m) { return b >= m[ij] || complement(b) < m[ji]; });
}

bool fed_t::intersectsRaw(const bound_t* matrix, uint32_t dim) const
{
    assertSameDimension(node, dim);
    return anyZone(node, [matrix, dim](const bound_t* m) { return dbm_intersects(m, matrix, dim); });
}

bool fed_t::intersectsZone(const zone_t& zone) const
{
    // An empty zone is reported as meeting nothing before its matrix is read.
    return !zone.isEmpty() && intersectsRaw(zone.getMatrix(), zone.getDimension());
}

bool fed_t::intersects(const fed_t& other) const
{
    // A federation compared with its own node meets itself exactly when it has a zone.
    if (node == other.node) {
        return node->count != 0;
    }
    // Emptiness is tested before the dimension assertion, so an empty side gives false whatever
    // the dimensions.
    if (other.isEmpty() || isEmpty()) {
        return false;
    }
    assertSameDimension(node, other.node->dim);
    const uint32_t dim = node->dim;
    const fednode_t* others = other.node;
    // Each zone of this federation is tried against every zone of the other until one pair
    // intersects, up to count times count comparisons.
    return anyZone(node, [dim, others](const bound_t* m) {
        return anyZone(others, [m, dim](const bound_t* o) { return dbm_intersects(m, o, dim); });
    });
}

bool fed_t::isSubsetOfRaw(const bound_t* matrix, uint32_t dim) const
{
    assertSameDimension(node, dim);
    // Built on everyZone, so a federation without zones is a subset of any matrix.
    return everyZone(node, [matrix, dim](const bound_t* m) { return dbm_isSubsetOrEqual(m, matrix, dim); });
}

bool fed_t::isSubsetOfZone(const zone_t& zone) const
{
    // A federation without zones lies in any zone, even an empty one; a non-empty federation never
    // lies in an empty zone.
    if (isEmpty()) {
        return true;
    }
    return !zone.isEmpty() && isSubsetOfRaw(zone.getMatrix(), zone.getDimension());
}

bool fed_t::hasNoZoneInsideRaw(const bound_t* matrix, uint32_t dim) const
{
    assertSameDimension(node, dim);
    // True when no zone lies in the matrix, and so also when there are no zones.
    return !anyZone(node, [matrix, dim](const bound_t* m) { return dbm_isSubsetOrEqual(m, matrix, dim); });
}

bool fed_t::hasZoneContainingRaw(const bound_t* matrix, uint32_t dim) const
{
    assertSameDimension(node, dim);
    // The arguments run the other way than in hasNoZoneInsideRaw: here the matrix is tested for
    // lying inside a zone.
    return anyZone(node, [matrix, dim](const bound_t* m) { return dbm_isSubsetOrEqual(matrix, m, dim); });
}

bool fed_t::hasZoneContaining(const zone_t& zone) const
{
    // An empty zone counts as contained, even by a federation without zones.
    if (zone.isEmpty()) {
        return true;
    }
    return hasZoneContainingRaw(zone.getMatrix(), zone.getDimension());
}

bool fed_t::hasZoneWithWeakerUpperBounds(const bound_t* matrix, uint32_t dim) const
{
    assertSameDimension(node, dim);
    // Below two dimensions there are no rows from 1 to compare, so the answer is only whether a
    // zone exists.
    if (dim < 2) {
        return node->count != 0;
    }
    return anyZone(node, [matrix, dim](const bound_t* m) {
        // A zone qualifies only when each entry (i, 0) for i from 1 is strictly greater than the
        // matrix's; with dim 3 that checks words 3 and 6.
        for (uint32_t i = 1; i < dim; ++i) {
            if (m[at(i, 0, dim)] <= matrix[at(i, 0, dim)]) {
                return false;
            }
        }
        return true;
    });
}

bool fed_t::hasZoneWithoutFixedClock() const
{
    for (const zone_t& z : *this) {
        if (z.hasNoFixedClock()) {
            return true;
        }
    }
    return false;
}

bool fed_t::hasZoneEqualToRaw(const bound_t* matrix, uint32_t dim) const
{
    // A dimension mismatch gives false here instead of an assertion.
    if (dim != node->dim) {
        return false;
    }
    const size_t cells = static_cast<size_t>(dim) * dim;
    // Exact word-by-word equality over all dim times dim cells, not a relation of zones.
    return anyZone(node, [matrix, cells](const bound_t* m) { return base_areWordsEqual(m, matrix, cells); });
}

bool fed_t::hasZone(const zone_t& zone) const
{
    // The dimension is checked first; an empty zone of the right dimension is then reported as
    // present even when there are no zones.
    if (zone.getDimension() != node->dim) {
        return false;
    }
    if (zone.isEmpty()) {
        return true;
    }
    for (const zone_t& z : *this) {
        if (z.equals(zone)) {
            return true;
        }
    }
    return false;
}

bool fed_t::hasSameZones(const fed_t& other) const
{
    if (node == other.node) {
        return true;
    }
    // Equal dimension and count are required, and zones are paired in list order, so the same
    // zones in another order give false.
    if (node->dim != other.node->dim || node->count != other.node->count) {
        return false;
    }
    // b moves with a; the equal counts keep it from running past its own end.
    for (const fdbm_t *a = node->head, *b = other.node->head; a != fdbm_t::listEnd; a = a->next, b = b->next) {
        if (!a->zone.equals(b->zone)) {
            return false;
        }
    }
    return true;
}

bool fed_t::holdsHandle(const zone_t& zone) const
{
    for (const zone_t& z : *this) {
        // Compares the zones' words, not their bounds, so an equal zone held through another word
        // is not found.
        if (z.getWord() == zone.getWord()) {
            return true;
        }
    }
    return false;
}

bool fed_t::hasEmptyHandle() const
{
    for (const zone_t& z : *this) {
        if (z.isEmpty()) {
            return true;
        }
    }
    return false;
}

// --- Relations ------------------------------------------------------------------

relcode_t fed_t::relation(const fed_t& other) const
{
    const fednode_t* f = node;
    const fednode_t* g = other.node;
    // Checked in order: the same node, a dimension mismatch, then the empty cases, before any
    // matrix is compared.
    if (f == g) {
        return Equal;
    }
    if (f->dim != g->dim) {
        return Different;
    }
    if (f->count == 0) {
        return g->count == 0 ? Equal : Subset;
    }
    if (g->count == 0) {
        return Superset;
    }
    if (g->count == 1) {
        // A single zone of G goes through the zone-wise relation with its matrix.
        return relationOfZonesWith(f, g->head->zone.getMatrix());
    }

    // flags[k] bit 1: the k-th zone of F lies in some zone of G; bit 0: the
    // k-th zone of G lies in some zone of F. A pair is compared unless both
    // of its zones are already known to be covered.
    const uint32_t dim = f->dim;
    // One array serves both lists because F's marks use the Subset bit and G's the Superset bit,
    // so the larger count is enough room.
    const uint32_t n = std::max(f->count, g->count);
    fedkernel::ScratchWords flags(n);
    base_fillWords(flags.data(), n, 0);
    uint32_t i = 0;
    for (const fdbm_t* a = f->head; a != fdbm_t::listEnd; a = a->next, ++i) {
        uint32_t j = 0;
        for (const fdbm_t* b = g->head; b != fdbm_t::listEnd; b = b->next, ++j) {
            // A pair is skipped only when its G zone is already covered and its F zone already
            // lies in some zone.
            if ((flags[j] & Superset) != 0 && (flags[i] & Subset) != 0) {
                continue;
            }
            const relcode_t r = dbm_relation(a->zone.getMatrix(), b->zone.getMatrix(), dim);
            flags[i] |= r & Subset;
            flags[j] |= r & Superset;
        }
    }
    // Subset holds only if every zone of F was marked, Superset only if every zone of G was; both
    // bits together are returned as they are.
    uint32_t subset = Subset;
    for (i = 0; i < f->count; ++i) {
        subset &= flags[i];
    }
    uint32_t superset = Superset;
    for (uint32_t j = 0; j < g->count; ++j) {
        superset &= flags[j];
    }
    return static_cast<relcode_t>(subset | superset);
}

relcode_t fed_t::relationZone(const zone_t& zone) const
{
    // Same order as in relation: the dimension, then the empty cases, then the zone-wise
    // comparison.
    if (zone.getDimension() != node->dim) {
        return Different;
    }
    if (node->count == 0) {
        return zone.isEmpty() ? Equal : Subset;
    }
    if (zone.isEmpty()) {
        return Superset;
    }
    return relationOfZonesWith(node, zone.getMatrix());
}

relcode_t fed_t::relationRaw(const bound_t* matrix, uint32_t dim) const
{
    // Unlike relationMatrix, a dimension mismatch here gives Different instead of reaching the
    // assertion.
    if (dim != node->dim) {
        return Different;
    }
    return relationMatrix(matrix, dim);
}

relcode_t fed_t::relationMatrix(const bound_t* matrix, uint32_t dim) const
{
    // A federation without zones gives Subset before the matrix or its dimension is looked at.
    if (node->count == 0) {
        return Subset;
    }
    assertSameDimension(node, dim);
    return relationOfZonesWith(node, matrix);
}

relcode_t fed_t::exactRelationZone(const zone_t& zone) const
{
    if (zone.getDimension() != node->dim) {
        return Different;
    }
    uint32_t r = 0;
    // The Subset bit comes from the zone-wise test of each zone against the zone, while the
    // Superset bit tests the zone against the union of all zones.
    if (node->count == 0 || (!zone.isEmpty() && isSubsetOfRaw(zone.getMatrix(), zone.getDimension()))) {
        r |= Subset;
    }
    if (zone.isSubsetOfFed(*this)) {
        r |= Superset;
    }
    return static_cast<relcode_t>(r);
}

// --- Bound maxima -----------------------------------------------------------------

bound_t fed_t::maxUpperBoundEntry(uint32_t x) const
{
    const size_t p = at(x, 0, node->dim);
    // Starts at the smallest int32_t value, which is what a federation without zones returns.
    bound_t largest = std::numeric_limits<int32_t>::min();
    for (const zone_t& z : *this) {
        largest = std::max(largest, z.getMatrix()[p]);
    }
    return largest;
}

bound_t fed_t::maxLowerBoundEntry(uint32_t x) const
{
    bound_t largest = std::numeric_limits<int32_t>::min();
    for (const zone_t& z : *this) {
        // Index x is entry (0, x), since row 0 begins at offset 0.
        largest = std::max(largest, z.getMatrix()[x]);
    }
    return largest;
}

int32_t fed_t::maxUpperValue(uint32_t k) const
{
    if (node->count == 0) {
        return minusInfinityConstant;
    }
    bool found = false;
    int32_t largest = 0;
    for (const zone_t& z : *this) {
        const int32_t v = z.maxUpperValue(k);
        // Values above maxConstant are skipped; if every zone gives one, the result is
        // infinityConstant. For 5, a value above maxConstant and 3 the result is 5.
        if (v <= maxConstant && (!found || v > largest)) {
            largest = v;
            found = true;
        }
    }
    return found ? largest : infinityConstant;
}

// --- Matrices, interning, text ------------------------------------------------------

void fed_t::getMatrices(const bound_t** matrices) const
{
    // The caller's array needs room for one pointer per zone, filled in list order.
    for (const zone_t& z : *this) {
        *matrices++ = z.getMatrix();
    }
}

void fed_t::internZones()
{
    // Interning keeps every zone's value, so a shared node may take it too.
    for (fdbm_t* e = node->head; e != fdbm_t::listEnd; e = e->next) {
        e->zone.intern();
    }
}

std::string fed_t::toString(const ClockAccessor& clocks, bool full) const
{
    if (node->count == 0) {
        return "false";
    }
    std::string text;
    for (const zone_t& z : *this) {
        // Zones are joined with " || " so the text reads as their disjunction.
        if (!text.empty()) {
            text += " || ";
        }
        text += z.toString(clocks, full);
    }
    return text;
}

} // namespace dbm
