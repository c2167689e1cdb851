#ifndef KORVAL_TESTS_STORAGE_STORENETWORK_H
#define KORVAL_TESTS_STORAGE_STORENETWORK_H

#include "../runtime/StateNetwork.h"

#include "dbm/Bound.h"
#include "dbm/Federation.h"
#include "dbm/Zone.h"
#include "pipeline/Sink.h"
#include "runtime/Successor.h"
#include "runtime/SymbolicState.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

/** A closed interval of a clock; hi < 0 means unbounded above. */
struct Interval
{
    int32_t lo;
    int32_t hi;
};

/**
 * One process with three locations, clocks x and y, a state variable v and
 * a meta variable m: enough to build stored states by hand.
 */
class StoreNetworkTest : public StateNetworkTest
{
protected:
    StoreNetworkTest()
    {
        system->addClock("x");
        system->addClock("y");
        v = system->addStateVariable("v", -100, 100, 0);
        m = system->addMetaVariable("m", -100, 100, 0);
        process = buildProcess(*system, "P", {"A", "B", "C"}, {});
    }

    /** The box zone x in bx, y in by (closed, so every entry is the difference of the bounds). */
    static dbm::zone_t box(Interval bx, Interval by)
    {
        const Interval iv[3] = {{0, 0}, bx, by};
        dbm::bound_t matrix[9];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                matrix[3 * i + j] =
                    i == j ? dbm::leZero : iv[i].hi < 0 ? dbm::infinity : dbm::boundLE(iv[i].hi - iv[j].lo);
            }
        }
        return dbm::zone_t::fromRaw(matrix, 3);
    }

    /** A pooled state at location l with v and m and the union of the zones. */
    SymbolicState* make(int32_t l, int32_t value, int32_t meta, std::initializer_list<dbm::zone_t> zones)
    {
        SymbolicState* state = system->allocateState();
        state->setLocation(0, process->locations[static_cast<size_t>(l)]);
        v->setValue(state, value);
        m->setValue(state, meta);
        state->store = 1;
        state->traceIndex = -1;
        state->zone = dbm::fed_t(3);
        // Pushed at the front: the last first, so that the list keeps the given order.
        const std::vector<dbm::zone_t> list(zones);
        for (auto z = list.rbegin(); z != list.rend(); ++z) {
            state->zone.addListNode(newListNode(*z));
        }
        return state;
    }

    static dbm::fdbm_t* newListNode(const dbm::zone_t& z)
    {
        dbm::fdbm_t* node = dbm::fdbm_t::create(dbm::fdbm_t::listEnd);
        node->zone = z;
        return node;
    }

    static bool sameZone(const dbm::zone_t& a, const dbm::zone_t& b)
    {
        return a.equals(b);
    }

    /** The zones of a federation, in list order. */
    static std::vector<dbm::zone_t> zonesOf(const dbm::fed_t& f)
    {
        std::vector<dbm::zone_t> zones;
        for (const dbm::zone_t& z : f) {
            zones.push_back(z);
        }
        return zones;
    }

    StateVariable* v = nullptr;
    MetaVariable* m = nullptr;
    Process* process = nullptr;
};

/** The measure of a state: its meta variable m. */
inline int32_t measureByMeta(PublicState* state)
{
    return state->getMetaVariables()[0];
}

/** The end of a list's chain: the states the list passes on go back to the pool. */
class RecyclingSink : public pipeline::Sink<Successor>
{
public:
    bool tryPut(Successor* successor) override
    {
        successor->state->recycle();
        return true;
    }
};

/** Installs a state measure for one test and removes it afterwards. */
struct MeasureInstalled
{
    explicit MeasureInstalled(StateMeasure measure) { setStateMeasure(measure); }
    ~MeasureInstalled() { setStateMeasure(nullptr); }
};

#endif
