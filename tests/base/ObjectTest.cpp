/*
 * Checks the intrusive reference counting of base::Object through base::Pointer. A fresh object
 * holds no reference, each pointer copy adds one, and the last release deletes the object exactly
 * once. Further tests cover self-assignment, moves, null pointers and ordered sets. Tracked
 * objects bump a caller-owned counter in their destructor, so each test reads deletions directly.
 */
#include "base/Object.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    // Counts destructions so that double deletes and leaks show.
    struct Tracked : base::Object
    {
        // The counter lives outside the object so it can still be read after the object is
        // deleted.
        explicit Tracked(int* destroyed) : destroyed(destroyed) {}
        ~Tracked() override { ++*destroyed; }
        int* destroyed;
    };
}

TEST(ObjectTest, NewObjectHasNoReference)
{
    int destroyed = 0;
    Tracked object(&destroyed);
    // Only adoption by a Pointer takes the first reference, so a stack object stays at 0 and
    // nothing deletes it.
    EXPECT_EQ(object.getReferenceCount(), 0);
}

TEST(ObjectTest, LastPointerDeletesExactlyOnce)
{
    int destroyed = 0;
    {
        base::Pointer<Tracked> p(new Tracked(&destroyed));
        EXPECT_EQ(p->getReferenceCount(), 1);
        {
            base::Pointer<Tracked> copy(p);
            EXPECT_EQ(p->getReferenceCount(), 2);
        }
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(p->getReferenceCount(), 1);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(ObjectTest, SelfAssignmentKeepsObjectAlive)
{
    int destroyed = 0;
    base::Pointer<Tracked> p(new Tracked(&destroyed));
    base::Pointer<Tracked>& alias = p;
    p = alias;
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(p->getReferenceCount(), 1);
    // Reassigning the raw pointer already held must not let the count pass through 0, which would
    // delete the object.
    p = p.get();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(p->getReferenceCount(), 1);
}

TEST(ObjectTest, AssignmentReleasesOldObject)
{
    int first = 0;
    int second = 0;
    base::Pointer<Tracked> p(new Tracked(&first));
    // Assigning a new object drops the only reference to the first one, which deletes it at once.
    p = new Tracked(&second);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    p.reset();
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(p);
}

TEST(ObjectTest, MoveTransfersWithoutCounting)
{
    int destroyed = 0;
    base::Pointer<Tracked> p(new Tracked(&destroyed));
    base::Pointer<Tracked> q(std::move(p));
    // The moved-from pointer is null and the count is still 1, so the move took and dropped no
    // reference.
    EXPECT_FALSE(p);
    EXPECT_EQ(q->getReferenceCount(), 1);
    base::Pointer<Tracked> r;
    r = std::move(q);
    EXPECT_EQ(r->getReferenceCount(), 1);
    // A self-move must leave the object alive.
    r = std::move(r);
    EXPECT_EQ(destroyed, 0);
}

TEST(ObjectTest, NullPointerIsHarmless)
{
    base::Pointer<Tracked> p;
    base::Pointer<Tracked> q(nullptr);
    EXPECT_FALSE(p);
    // A default pointer and one built from nullptr compare equal.
    EXPECT_TRUE(p == q);
    p = q;
    p.reset();
}

TEST(ObjectTest, DropReferenceReturnsRemainingCount)
{
    int destroyed = 0;
    auto* object = new Tracked(&destroyed);
    object->takeReference();
    object->takeReference();
    // dropReference returns the count left after the drop: 2 references minus 1 gives 1.
    EXPECT_EQ(object->dropReference(), 1);
    EXPECT_EQ(destroyed, 0);
    // The second drop reaches 0 and deletes the object itself, so object must not be used after
    // this call.
    object->dropReference();
    EXPECT_EQ(destroyed, 1);
}

TEST(ObjectTest, OrderedSetHoldsEachObjectOnceByAddress)
{
    int destroyed = 0;
    {
        Tracked* a = new Tracked(&destroyed);
        Tracked* b = new Tracked(&destroyed);
        // Four insertions of two addresses leave two elements, and the extra references of the
        // rejected duplicates are released, as the count of 2 deletions after the block shows.
        std::set<base::Pointer<Tracked>> set{a, b, a, b};
        EXPECT_EQ(set.size(), 2u);
        EXPECT_LT(set.begin()->get(), std::next(set.begin())->get());
    }
    EXPECT_EQ(destroyed, 2);
}
