/*
 * Tests the channel priority matrix kept in System. The Matrix helper builds a square boolean
 * table with one more row and column than there are channels, and sets bits through
 * setChannelPriority. The tests then check what checkChannelPriorities returns, the
 * totalPriorityOrder flag it leaves and its error text. They also check the transitive bits it
 * adds, group priorities, and expandDefaultPriority.
 */
#include "runtime/System.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
    /** A system whose matrix covers N channels, with the given bits set. */
    struct Matrix
    {
        base::Pointer<System> system{new System};
        size_t n;

        // Index 0 is the default level, so 2 channels give n = 3 and a 9-entry table; the assign
        // clears any earlier bits so each case starts with no relation at all.
        Matrix(size_t channels, const std::vector<std::pair<int32_t, int32_t>>& bits) : n(channels + 1)
        {
            system->priorities.assign(n * n, false);
            for (const auto& bit : bits) {
                system->setChannelPriority({bit.first}, {bit.second});
            }
        }
        // Row-major lookup: at(a, b) is the bit stored for "a over b", as the pair {2, 1} in the
        // case named "only 2 over 1" shows.
        bool at(size_t a, size_t b) const { return system->priorities[a * n + b]; }
    };

    TEST(ChannelPriorityTest, ConsistencyAndTotality)
    {
        struct Case
        {
            const char* text;
            size_t channels;
            std::vector<std::pair<int32_t, int32_t>> bits;
            bool consistent;
            bool total;
            std::string error;
        };
        // Cases give the channels, the bits, whether they are consistent and total, and the exact
        // error text; "only 2 over 1" is consistent but not total because the default level stays
        // unrelated to both channels.
        const std::vector<Case> cases = {
            {"only 2 over 1", 2, {{2, 1}}, true, false, ""},
            {"a chain over the default", 2, {{1, 0}, {2, 1}}, true, true, ""},
            {"two channels over the default", 2, {{1, 0}, {2, 0}}, true, true, ""},
            {"a cycle", 2, {{1, 2}, {2, 1}}, false, false, "$Inconsistent_priorities_for_channels 1 $and 1"},
            {"no channels", 0, {}, true, true, ""},
        };
        for (const Case& test : cases) {
            // Each case gets a fresh system, so no bits or flags leak from one case to the next.
            Matrix m(test.channels, test.bits);
            std::string error;
            EXPECT_EQ(m.system->checkChannelPriorities(error), test.consistent) << test.text;
            EXPECT_EQ(m.system->totalPriorityOrder, test.total) << test.text;
            EXPECT_EQ(error, test.error) << test.text;
        }
        // The closure adds what the chain implies.
        Matrix chain(2, {{1, 0}, {2, 1}});
        std::string error;
        chain.system->checkChannelPriorities(error);
        // 2 over 1 and 1 over 0 imply 2 over 0; the closure adds only that direction, never the
        // reverse.
        EXPECT_TRUE(chain.at(2, 0));
        EXPECT_FALSE(chain.at(0, 2));
    }

    TEST(ChannelPriorityTest, GroupsAndTheDefaultLevel)
    {
        Matrix m(4, {});
        // A group on the left puts each of its members, 3 and 4, over channel 1.
        m.system->setChannelPriority({3, 4}, {1});
        m.system->setChannelPriority({1}, {});
        EXPECT_TRUE(m.at(3, 1));
        EXPECT_TRUE(m.at(4, 1));
        EXPECT_FALSE(m.at(1, 3));

        // Named 1 above the default: every unnamed channel falls below 1; unnamed ones stay unrelated.
        Matrix d(4, {{1, 0}});
        // The flags cover every matrix index including 0, so 4 channels need 5 entries; entries 2
        // and 3 are false and get expanded, entry 4 is true.
        d.system->expandDefaultPriority({true, true, false, false, true});
        EXPECT_TRUE(d.at(1, 2));
        EXPECT_TRUE(d.at(1, 3));
        EXPECT_FALSE(d.at(1, 4)); // named: not expanded
        EXPECT_FALSE(d.at(2, 3));
        EXPECT_FALSE(d.at(3, 2));
        EXPECT_FALSE(d.at(2, 1));
    }
}
