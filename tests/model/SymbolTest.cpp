/*
 * Checks the handle types of the symbol model. Symbols and frames are one-pointer handles to
 * shared nodes and compare by node identity. The frame tests cover a name index in which the
 * latest symbol with a name wins and which removal rebuilds, and adding single symbols or whole
 * frames. They also cover resolution up the parent chain, moving symbols to another frame, and
 * what happens when a frame's last handle goes while its symbols or subframes live on. The symbol
 * tests show that changes made through one copy are seen through all of them.
 */
#include "model/Symbol.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

using namespace ZALT;

// Handles are passed by value everywhere: one pointer wide.
static_assert(sizeof(symbol_t) == sizeof(void*));
static_assert(sizeof(frame_t) == sizeof(void*));
static_assert(sizeof(type_t) == sizeof(void*));
static_assert(sizeof(expression_t) == sizeof(void*));

namespace
{
    // Prints a frame through its stream operator, so the test can compare the text.
    std::string text(const frame_t& frame)
    {
        std::ostringstream out;
        out << frame;
        return out.str();
    }

    // One int type is shared by every symbol in these tests.
    const type_t intType = type_t::create(Constants::INT);
}

TEST(FrameTest, LaterSymbolShadowsEarlierOneOfTheSameName)
{
    frame_t frame = frame_t::createFrame();
    symbol_t x1 = frame.addSymbol("x", intType);
    symbol_t y = frame.addSymbol("y", intType);
    symbol_t x2 = frame.addSymbol("x", intType);

    EXPECT_EQ(frame.getSize(), 3u);
    // A name lookup gives the latest symbol of that name, index 2. A lookup by symbol finds that
    // very symbol, so x1 is still at 0.
    EXPECT_EQ(frame.getIndexOf("x"), 2);
    EXPECT_EQ(frame.getIndexOf(x1), 0);
    EXPECT_EQ(frame.getIndexOf(y), 1);
    symbol_t found;
    ASSERT_TRUE(frame.resolve("x", found));
    EXPECT_EQ(found, x2);
    EXPECT_NE(found, x1);
    EXPECT_EQ(frame[0], x1);
    EXPECT_EQ(x1.getFrame(), frame);
}

TEST(FrameTest, RemovalRebuildsTheNameIndex)
{
    frame_t frame = frame_t::createFrame();
    symbol_t x1 = frame.addSymbol("x", intType);
    symbol_t y = frame.addSymbol("y", intType);
    symbol_t x2 = frame.addSymbol("x", intType);

    // After x2 goes, "x" maps back to x1 at 0. The index is rebuilt from the symbols that remain,
    // not just stripped of one entry.
    frame.remove(x2);
    EXPECT_EQ(frame.getSize(), 2u);
    EXPECT_EQ(frame[0], x1);
    EXPECT_EQ(frame[1], y);
    EXPECT_EQ(frame.getIndexOf("x"), 0);
    EXPECT_EQ(frame.getIndexOf("y"), 1);
    EXPECT_EQ(frame.getIndexOf(x2), -1);

    frame.remove(x2);  // not in the frame: nothing changes
    EXPECT_EQ(frame.getSize(), 2u);
    EXPECT_EQ(frame.getIndexOf("x"), 0);
}

TEST(FrameTest, RemovalTakesOverSymbolsAddedFromElsewhere)
{
    frame_t home = frame_t::createFrame();
    frame_t other = frame_t::createFrame();
    symbol_t a = home.addSymbol("a", intType);
    symbol_t b = other.addSymbol("b", intType);
    home.add(b);
    // After the removal, home reports itself as b's frame, even though b was added from other.
    EXPECT_EQ(b.getFrame(), other);  // add keeps the owner

    home.remove(a);
    EXPECT_EQ(home.getSize(), 1u);
    EXPECT_EQ(b.getFrame(), home);
}

TEST(FrameTest, SymbolAddedTwiceOccupiesTwoPositions)
{
    frame_t frame = frame_t::createFrame();
    symbol_t a = frame.addSymbol("a", intType);
    // Adding a symbol again gives it a second slot. The symbol lookup returns the first slot and
    // the name lookup the last, and removing the symbol drops both.
    frame.add(a);
    EXPECT_EQ(frame.getSize(), 2u);
    EXPECT_EQ(frame.getIndexOf(a), 0);
    EXPECT_EQ(frame.getIndexOf("a"), 1);
    frame.remove(a);
    EXPECT_EQ(frame.getSize(), 0u);
    EXPECT_EQ(frame.getIndexOf("a"), -1);
}

TEST(FrameTest, AddingAFrameAppendsItsSymbolsInOrder)
{
    frame_t frame = frame_t::createFrame();
    frame_t other = frame_t::createFrame();
    symbol_t a = frame.addSymbol("a", intType);
    symbol_t b = other.addSymbol("b", intType);
    symbol_t c = other.addSymbol("c", intType);
    // Appends other's symbols in order and leaves other unchanged.
    frame.add(other);
    ASSERT_EQ(frame.getSize(), 3u);
    EXPECT_EQ(frame[1], b);
    EXPECT_EQ(frame[2], c);
    EXPECT_EQ(other.getSize(), 2u);
    EXPECT_EQ(frame.getIndexOf("c"), 2);

    frame.add(frame);  // into itself: each symbol once more
    EXPECT_EQ(frame.getSize(), 6u);
    EXPECT_EQ(frame[5], c);
}

TEST(FrameTest, EmptyNamesAreNeverResolved)
{
    frame_t frame = frame_t::createFrame();
    // A symbol with an empty name is stored and can be found by symbol, but it never enters the
    // name index.
    symbol_t anonymous = frame.addSymbol("", intType);
    EXPECT_EQ(frame[0], anonymous);
    EXPECT_EQ(frame.getIndexOf(anonymous), 0);
    EXPECT_EQ(frame.getIndexOf(""), -1);
    symbol_t out;
    EXPECT_FALSE(frame.resolve("", out));
}

TEST(FrameTest, ResolutionGoesThroughTheAncestors)
{
    frame_t global = frame_t::createFrame();
    frame_t middle = frame_t::createFrame(global);
    frame_t inner = frame_t::createFrame(middle);
    symbol_t g = global.addSymbol("g", intType);
    symbol_t shadowed = global.addSymbol("m", intType);
    symbol_t m = middle.addSymbol("m", intType);
    symbol_t i = inner.addSymbol("i", intType);

    symbol_t out;
    ASSERT_TRUE(inner.resolve("g", out));
    EXPECT_EQ(out, g);
    ASSERT_TRUE(inner.resolve("m", out));
    EXPECT_EQ(out, m);
    ASSERT_TRUE(inner.resolve("i", out));
    EXPECT_EQ(out, i);

    // Resolution only climbs to parents and never looks into child frames.
    EXPECT_FALSE(global.resolve("i", out));
    EXPECT_EQ(out, i);  // untouched on failure
    EXPECT_FALSE(global.resolve("nothing", out));

    EXPECT_TRUE(inner.hasParent());
    EXPECT_EQ(inner.getParent(), middle);
    EXPECT_EQ(inner.getParent().getParent(), global);
    EXPECT_FALSE(global.hasParent());
    // getParent on a root frame throws NoParentException instead of returning a default frame.
    EXPECT_THROW(global.getParent(), NoParentException);
}

TEST(FrameTest, MoveToHandsEverySymbolToTheTarget)
{
    frame_t collected = frame_t::createFrame();
    frame_t body = frame_t::createFrame();
    symbol_t a = collected.addSymbol("a", intType);
    symbol_t b = collected.addSymbol("b", intType);

    // moveTo empties the source frame and its name index, and makes the target the owner of every
    // moved symbol.
    collected.moveTo(body);
    EXPECT_EQ(collected.getSize(), 0u);
    EXPECT_EQ(collected.getIndexOf("a"), -1);
    EXPECT_EQ(body.getSize(), 2u);
    EXPECT_EQ(a.getFrame(), body);
    EXPECT_EQ(b.getFrame(), body);
    symbol_t out;
    ASSERT_TRUE(body.resolve("b", out));
    EXPECT_EQ(out, b);

    body.moveTo(body);  // into itself: keeps its symbols
    EXPECT_EQ(body.getSize(), 2u);
}

TEST(FrameTest, PrintsTypesAndNames)
{
    frame_t frame = frame_t::createFrame();
    EXPECT_EQ(text(frame), "{}");
    frame.addSymbol("a", intType);
    frame.addSymbol("c", type_t::create(Constants::CLOCK));
    // Each entry prints as "(type) name", separated by a comma and a blank, inside braces.
    EXPECT_EQ(text(frame), "{(int) a, (clock) c}");
}

TEST(SymbolTest, EqualityIsIdentity)
{
    frame_t frame = frame_t::createFrame();
    symbol_t a = frame.addSymbol("x", intType);
    symbol_t b = frame.addSymbol("x", intType);
    symbol_t copy = a;
    EXPECT_NE(a, b);
    EXPECT_EQ(a, copy);
    // Two default symbols compare equal. The ordering is strict, so the set keeps a and b and
    // drops the copy of a.
    EXPECT_EQ(symbol_t(), symbol_t());
    EXPECT_NE(a, symbol_t());
    EXPECT_TRUE((a < b) != (b < a));
    EXPECT_FALSE(a < copy);

    std::set<symbol_t> set = {a, b, copy};
    EXPECT_EQ(set.size(), 2u);
}

TEST(SymbolTest, AccessorsChangeTheSharedNode)
{
    frame_t frame = frame_t::createFrame();
    int record = 0;
    // The third argument is stored as the symbol's data. The copy shares the node, so every setter
    // below shows through s.
    symbol_t s = frame.addSymbol("s", intType, &record);
    symbol_t copy = s;
    EXPECT_EQ(copy.getData(), &record);
    copy.setName("t");
    copy.setType(type_t::create(Constants::BOOL));
    copy.setData(nullptr);
    EXPECT_EQ(s.getName(), "t");
    EXPECT_TRUE(s.getType().is(Constants::BOOL));
    EXPECT_EQ(s.getData(), nullptr);
    // setName leaves the frame's name index alone.
    EXPECT_EQ(frame.getIndexOf("s"), 0);
    EXPECT_EQ(frame.getIndexOf("t"), -1);
}

TEST(SymbolTest, SymbolOutlivingItsFrameNoLongerNamesIt)
{
    symbol_t survivor;
    {
        frame_t frame = frame_t::createFrame();
        survivor = frame.addSymbol("x", intType);
        EXPECT_EQ(survivor.getFrame(), frame);
    }
    // Once the frame's only handle goes, the symbol reports a default frame but keeps its name.
    EXPECT_EQ(survivor.getFrame(), frame_t());
    EXPECT_EQ(survivor.getName(), "x");
}

TEST(SymbolTest, SymbolsMovedOutOfADeadFrameFollowTheirNewOwner)
{
    frame_t target = frame_t::createFrame();
    symbol_t s;
    {
        frame_t source = frame_t::createFrame();
        s = source.addSymbol("s", intType);
        // The move happens before source dies, so the symbol follows target and outlives source.
        source.moveTo(target);
    }
    EXPECT_EQ(s.getFrame(), target);
}

TEST(FrameTest, SubFrameOutlivingItsParentActsAsRoot)
{
    frame_t inner;
    {
        frame_t global = frame_t::createFrame();
        global.addSymbol("g", intType);
        inner = frame_t::createFrame(global);
        inner.addSymbol("i", intType);
    }
    // The parent's only handle ended with the block, so inner now acts as a root: it has no parent
    // and cannot resolve g.
    EXPECT_FALSE(inner.hasParent());
    EXPECT_THROW(inner.getParent(), NoParentException);
    symbol_t out;
    EXPECT_FALSE(inner.resolve("g", out));
    EXPECT_TRUE(inner.resolve("i", out));
}

TEST(FrameTest, FrameLivesWhileAnyHandleDoes)
{
    frame_t frame = frame_t::createFrame();
    symbol_t s = frame.addSymbol("s", intType);
    frame_t sub = frame_t::createFrame(frame);
    frame_t copy = frame;
    // copy keeps the frame alive, so s still reports it and sub keeps its parent. A subframe does
    // not keep its parent alive, so dropping copy ends both links.
    frame = frame_t();
    EXPECT_EQ(s.getFrame(), copy);
    EXPECT_TRUE(sub.hasParent());
    copy = frame_t();
    EXPECT_EQ(s.getFrame(), frame_t());
    EXPECT_FALSE(sub.hasParent());
}
