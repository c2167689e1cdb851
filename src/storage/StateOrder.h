#ifndef KORVAL_STORAGE_STATEORDER_H
#define KORVAL_STORAGE_STATEORDER_H

#include "base/PropertyKeys.h"
#include "base/Exceptions.h"
#include "pipeline/Connectable.h"
#include "runtime/SymbolicState.h"

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

/** The priority of a waiting state: smaller comes first. */
typedef int32_t (*PriorityFunction)(PublicState* state);

/**
 * The order in which a passed/waiting list hands out its waiting states.
 * It holds keys (copied by value) that only the owning list understands.
 */
template <class K>
class StateOrder : public pipeline::Connectable
{
public:
    /** Queues a copy of the key of the state. */
    virtual void add(SymbolicState* state, const K& key) = 0;
    /** Takes the next key out into the argument; false (argument untouched) when empty. */
    virtual bool remove(K& key) = 0;
    virtual int32_t getSize() const = 0;
    /** A new empty order of the same kind and settings, owned by the caller. */
    virtual StateOrder* clone() const = 0;
    /** Whether add looks at the state at all (only a priority does). */
    virtual bool usesState() const { return false; }
};

/** Keys in the order they came, taken from the front (first in, first out) or from the back (last in, first out). */
template <class K, bool LastInFirstOut>
class SequenceOrder : public StateOrder<K>
{
public:
    void add(SymbolicState*, const K& key) override { keys.push_back(key); }
    bool remove(K& key) override
    {
        if (keys.empty()) {
            return false;
        }
        if (LastInFirstOut) {
            key = keys.back();
            keys.pop_back();
        } else {
            key = keys.front();
            keys.pop_front();
        }
        return true;
    }
    int32_t getSize() const override { return static_cast<int32_t>(keys.size()); }

private:
    std::deque<K> keys;
};

/** First in, first out: breadth-first search. */
template <class K>
class QueueOrder : public SequenceOrder<K, false>
{
public:
    StateOrder<K>* clone() const override { return new QueueOrder; }
};

/** Last in, first out: depth-first search. */
template <class K>
class StackOrder : public SequenceOrder<K, true>
{
public:
    StateOrder<K>* clone() const override { return new StackOrder; }
};

/**
 * Smallest priority first, the priority computed once when the key is
 * added; among equal priorities the key added last comes first. The
 * priority function arrives as "verifier:PRIORITYFUNCTION" before the
 * first add.
 */
template <class K>
class PriorityOrder : public StateOrder<K>
{
public:
    void setProperty(const base::PropertyKey* key, void* value) override
    {
        if (key == &base::keys::PRIORITYFUNCTION) {
            priority = reinterpret_cast<PriorityFunction>(value);
        }
    }

    void add(SymbolicState* state, const K& key) override
    {
        if (priority == nullptr) {
            throw Bug("Priority order without a priority function");
        }
        lists[priority(state)].push_back(key);
        ++count;
    }
    bool remove(K& key) override
    {
        if (count == 0) {
            return false;
        }
        auto smallest = lists.begin();
        key = smallest->second.back();
        smallest->second.pop_back();
        if (smallest->second.empty()) {
            lists.erase(smallest);
        }
        --count;
        return true;
    }
    int32_t getSize() const override { return count; }
    StateOrder<K>* clone() const override
    {
        PriorityOrder* order = new PriorityOrder;
        order->priority = priority;
        return order;
    }
    bool usesState() const override { return true; }

private:
    int32_t count = 0;
    std::map<int32_t, std::vector<K>> lists;   // each list is a stack: the front is its back
    PriorityFunction priority = nullptr;
};

/** The order of a list's "verifier:STATE_ORDER" code: 0 queue, 1 stack, 2 priority, else none (null). */
template <class K>
StateOrder<K>* makeStateOrder(int32_t code)
{
    switch (code) {
    case 0:
        return new QueueOrder<K>;
    case 1:
        return new StackOrder<K>;
    case 2:
        return new PriorityOrder<K>;
    default:
        return nullptr;
    }
}

#endif
