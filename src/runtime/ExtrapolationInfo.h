#ifndef KORVAL_RUNTIME_EXTRAPOLATIONINFO_H
#define KORVAL_RUNTIME_EXTRAPOLATIONINFO_H

#include "dbm/Bound.h"
#include "runtime/ExpressionVisitor.h"
#include "runtime/ModelVisitor.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <set>

/**
 * The constants zone extrapolation needs: for each clock the largest
 * constant it is compared with from below and from above, and the clock
 * difference constraints that occur. A zone may be widened above these
 * constants without changing which guards and invariants hold.
 *
 * Constants are plain integers, not encoded bounds. A clock without an
 * entry has no bound (read as -1073741823); 1073741823 stands for an
 * unbounded constant. Every operation only raises entries.
 */
class ExtrapolationInfo : public ModelVisitor, public ExpressionVisitor
{
public:
    typedef std::map<uint32_t, int32_t> bounds_t;
    typedef std::set<constraint_t> differences_t;
    typedef std::set<uint32_t> clockset_t;

    /** Constant of a clock without an entry. */
    static constexpr int32_t noBound = -1073741823;
    /** Constant that stands for "unbounded". */
    static constexpr int32_t unbounded = 1073741823;

    /** Both tables hold the reference clock 0 with 0; no differences. */
    ExtrapolationInfo();

    /** Collects the location's invariant. */
    void visitLocation(Location* location) override;
    /** Collects the edge's symbolic guard and its update. */
    void visitEdge(Edge* edge) override;

    void visitSimpleConstraintExpr(SimpleConstraintExpr* expr) override;
    /**
     * Every constraint of the conjunction, over every clock its indices may
     * denote and every constant its bound may take; the negated constraint
     * is covered as well.
     */
    void visitClockExpr(ClockExpr* expr) override;
    /** A supremum or infimum leaves the clocks it asks for unbounded, unless bounded already. */
    void visitClockSupExpr(ClockSupExpr* expr) override;
    void visitClockInfExpr(ClockSupExpr* expr) override;

    /**
     * The most difference constraints one info holds. A bound's range comes
     * from a model; beyond this the model is refused as out of memory
     * (std::bad_alloc) instead of exhausting the machine.
     */
    static constexpr uint64_t maxDifferences = uint64_t(1) << 22;

    /**
     * Collects one constraint x_i - x_j ~ c given by its encoded bound:
     * lower bounds of j (i = 0), upper bounds of i (j = 0), and for two
     * non-reference clocks both constants of the clock the constant bounds
     * plus the difference itself.
     */
    void addConstraint(const constraint_t& constraint);

    /** Raise a clock's entry; true when it changed. */
    bool addLowerBound(uint32_t clock, int32_t constant) { return raise(lowerBounds, clock, constant); }
    bool addUpperBound(uint32_t clock, int32_t constant) { return raise(upperBounds, clock, constant); }

    /**
     * Raises this info by the other, leaving out the bounds of the clocks in
     * skip (the difference constraints are always taken). True when anything
     * changed.
     */
    bool merge(const ExtrapolationInfo& other, const clockset_t* skip = nullptr);
    bool merge(const ExtrapolationInfo& other, const clockset_t& skip) { return merge(other, &skip); }

    /** A fresh info carrying the source's bounds on the clocks of a over to the clocks of b. */
    static ExtrapolationInfo transfer(const ExtrapolationInfo& source, const clockset_t& a, const clockset_t& b);

    int32_t getLowerBound(uint32_t clock) const { return lookup(lowerBounds, clock); }
    int32_t getUpperBound(uint32_t clock) const { return lookup(upperBounds, clock); }
    const bounds_t& getLowerBounds() const { return lowerBounds; }
    const bounds_t& getUpperBounds() const { return upperBounds; }
    const differences_t& getDifferences() const { return differences; }

    bool operator==(const ExtrapolationInfo& other) const;
    bool operator!=(const ExtrapolationInfo& other) const { return !(*this == other); }

private:
    static bool raise(bounds_t& table, uint32_t clock, int32_t constant);
    static int32_t lookup(const bounds_t& table, uint32_t clock)
    {
        auto it = table.find(clock);
        return it == table.end() ? noBound : it->second;
    }

    bounds_t lowerBounds;
    bounds_t upperBounds;
    differences_t differences;

    friend std::ostream& operator<<(std::ostream& out, const ExtrapolationInfo& info);
};

std::ostream& operator<<(std::ostream& out, const ExtrapolationInfo& info);

#endif
