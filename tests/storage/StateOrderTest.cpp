/*
 * Tests the key orders made by makeStateOrder<char>: code 0 hands keys out as a queue, 1 as a
 * stack, and 2 by priority, using the function set as PRIORITYFUNCTION. Other codes give null. The
 * priority is the v of the state passed with each key, and addAll recycles that state right after
 * add, so an order can keep only the key and what it read during add. The tests cover hand-out
 * order, removing from an empty order, reusing a priority, cloning, and a priority order with no
 * function.
 */
#include "storage/StateOrder.h"

#include "StoreNetwork.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{
    /** Priority: the state's variable v. */
    int32_t priorityOfV(PublicState* state)
    {
        // v is the first variable, so make's second argument sets the priority.
        return state->readVariables()[0];
    }

    class StateOrderTest : public StoreNetworkTest
    {
    protected:
        /** Adds each key with a state whose v is its priority; the state goes back to the pool. */
        void addAll(StateOrder<char>& order, const std::string& keys, const std::vector<int32_t>& priorities)
        {
            for (size_t k = 0; k < keys.size(); ++k) {
                // With no priorities given, every key gets priority 0, which suffices for the
                // queue and the stack.
                SymbolicState* s = make(0, priorities.empty() ? 0 : priorities[k], 0, {});
                order.add(s, keys[k]);
                s->recycle();
            }
        }

        static std::string drain(StateOrder<char>& order)
        {
            std::string out;
            char key;
            // remove returns false once the order is empty.
            while (order.remove(key)) {
                out += key;
            }
            return out;
        }

        static std::unique_ptr<StateOrder<char>> priorityOrder()
        {
            std::unique_ptr<StateOrder<char>> order(makeStateOrder<char>(2));
            order->setProperty(&base::keys::PRIORITYFUNCTION, reinterpret_cast<void*>(&priorityOfV));
            return order;
        }
    };
}

TEST_F(StateOrderTest, OrdersHandOutKeysInTheirOrder)
{
    struct Case
    {
        const char* name;
        int32_t code;
        std::string keys;
        std::vector<int32_t> priorities;
        std::string expected;
    };
    const Case cases[] = {
        {"queue", 0, "abc", {}, "abc"},
        {"stack", 1, "abc", {}, "cba"},
        {"priority: smallest first, the last added among equals", 2, "abcd", {5, 3, 5, 3}, "dbca"},
        {"priority: negative before zero", 2, "abc", {0, -4, 2}, "bac"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<StateOrder<char>> order(makeStateOrder<char>(k.code));
        order->setProperty(&base::keys::PRIORITYFUNCTION, reinterpret_cast<void*>(&priorityOfV));
        EXPECT_EQ(order->getSize(), 0);
        addAll(*order, k.keys, k.priorities);
        EXPECT_EQ(order->getSize(), static_cast<int32_t>(k.keys.size()));
        EXPECT_EQ(drain(*order), k.expected);

        // Empty again: remove leaves its argument alone.
        char key = '?';
        EXPECT_FALSE(order->remove(key));
        EXPECT_EQ(key, '?');
        EXPECT_EQ(order->getSize(), 0);
    }
    // Codes outside 0 to 2 give no order.
    EXPECT_EQ(makeStateOrder<char>(3), nullptr);
    EXPECT_EQ(makeStateOrder<char>(-1), nullptr);
}

TEST_F(StateOrderTest, APriorityUsedAgainAfterItsListEmptiedStartsANewList)
{
    std::unique_ptr<StateOrder<char>> order = priorityOrder();
    addAll(*order, "ab", {2, 1});
    char key;
    ASSERT_TRUE(order->remove(key));
    EXPECT_EQ(key, 'b');
    addAll(*order, "cd", {1, 1});
    // Removing b empties priority 1. The new keys c and d still come before a, last added first,
    // giving "dca".
    EXPECT_EQ(drain(*order), "dca");
}

TEST_F(StateOrderTest, ClonesAreEmptyAndKeepThePriorityFunction)
{
    for (int32_t code : {0, 1, 2}) {
        SCOPED_TRACE(code);
        std::unique_ptr<StateOrder<char>> order(makeStateOrder<char>(code));
        order->setProperty(&base::keys::PRIORITYFUNCTION, reinterpret_cast<void*>(&priorityOfV));
        addAll(*order, "xy", {1, 2});
        // The clone is of the same type but empty, while the original keeps its two keys.
        std::unique_ptr<StateOrder<char>> copy(order->clone());
        EXPECT_EQ(typeid(*copy), typeid(*order));
        EXPECT_EQ(copy->getSize(), 0);
        EXPECT_EQ(order->getSize(), 2);
        // The clone orders like the original without being told the function.
        addAll(*copy, "abc", {4, -1, 2});
        std::unique_ptr<StateOrder<char>> reference(makeStateOrder<char>(code));
        reference->setProperty(&base::keys::PRIORITYFUNCTION, reinterpret_cast<void*>(&priorityOfV));
        addAll(*reference, "abc", {4, -1, 2});
        EXPECT_EQ(drain(*copy), drain(*reference));
    }
}

TEST_F(StateOrderTest, APriorityOrderWithoutItsFunctionRefusesKeys)
{
    std::unique_ptr<StateOrder<char>> order(makeStateOrder<char>(2));
    SymbolicState* s = make(0, 1, 0, {});
    // Without a priority function, add throws Bug and nothing is kept.
    EXPECT_THROW(order->add(s, 'a'), Bug);
    EXPECT_EQ(order->getSize(), 0);
    s->recycle();
}
