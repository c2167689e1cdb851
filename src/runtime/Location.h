#ifndef KORVAL_RUNTIME_LOCATION_H
#define KORVAL_RUNTIME_LOCATION_H

#include "base/Object.h"
#include "runtime/Expression.h"
#include "runtime/ExtrapolationInfo.h"
#include "runtime/ModelVisitor.h"

#include <cstdint>
#include <iosfwd>
#include <list>
#include <set>
#include <string>
#include <vector>

class Edge;

/**
 * Channels that the outgoing edges of a location synchronise on: bit c - 1
 * of receive for "c?", of send for "c!" (and multi-way synchronisation).
 */
struct ChannelSets
{
    std::vector<uint32_t> receive;
    std::vector<uint32_t> send;

    /** Both vectors of words zero words. */
    void resize(size_t words);
    void setSend(uint32_t bit) { send[bit >> 5] |= 1u << (bit & 31); }
    void clearSend(uint32_t bit) { send[bit >> 5] &= ~(1u << (bit & 31)); }
    void setReceive(uint32_t bit) { receive[bit >> 5] |= 1u << (bit & 31); }
    void clearReceive(uint32_t bit) { receive[bit >> 5] &= ~(1u << (bit & 31)); }
    /** Marks channel value v of an edge: -c a receive on c, +c a send on c. */
    void setChannel(int32_t v)
    {
        if (v < 0) {
            setReceive(static_cast<uint32_t>(~v));
        } else {
            setSend(static_cast<uint32_t>(v - 1));
        }
    }
    /** Channel value v of an edge (as for setChannel) is marked; v must not be 0. */
    bool hasChannel(int32_t v) const
    {
        const uint32_t bit = v < 0 ? static_cast<uint32_t>(~v) : static_cast<uint32_t>(v - 1);
        const std::vector<uint32_t>& words = v < 0 ? receive : send;
        return (bit >> 5) < words.size() && ((words[bit >> 5] >> (bit & 31)) & 1u) != 0;
    }
    bool any() const;
    /** This location's receives meet the other's sends, or its sends the other's receives. */
    bool canSynchronise(const ChannelSets& other) const;
    /** send meets the words given (as many as send has). */
    bool sendsAnyOf(const uint32_t* words) const;
};

/** A clock rate of a location: the clock (as an index expression) and its real rate. */
struct ExpressionPair
{
    base::Pointer<Expression> clock;
    base::Pointer<Expression> rate;
    bool flag;
};

/**
 * One location of one process. Locations live by value in the system's
 * location table; processes, edges and states refer to them by address.
 * Members are read directly by the analyses and filters.
 */
class Location : public ModelElement
{
public:
    Location(int32_t id, int32_t process, int32_t number, std::string name, bool committed, bool urgent);
    Location(const Location& other);
    Location& operator=(const Location& other);
    ~Location() override;

    void accept(ModelVisitor& visitor) override { visitor.visitLocation(this); }

    void setCommitted(bool value) { committed = value; }
    void setUrgent(bool value) { urgent = value; }
    void setLoopEntry(bool value) { loopEntry = value; }

    /** Both channel sets become ceil(n / 32) zero words, n the channels in the table; the list is emptied. */
    void resetChannels();
    void addUrgentEdge(Edge* edge);
    void addUrgentBroadcastSender(Edge* edge);

    void setCostRate(base::Pointer<Expression> expression) { costRate = std::move(expression); }
    void setExponentialRate(base::Pointer<Expression> expression, const std::string& text);
    void addClockRate(base::Pointer<Expression> clock, base::Pointer<Expression> rate, bool flag);
    /** Stores the invariant; its reads become live here. True when the live set grew. */
    bool setInvariant(base::Pointer<Expression> expression, const std::string& text);

    /** Inserts the variables; false, with nothing changed, when all are already live. */
    bool addLiveVariables(const std::set<uint32_t>& variables);
    /** addLiveVariables of the target's live set minus what the edge writes. */
    bool addLiveVariablesExcept(const std::set<uint32_t>& live, const std::set<uint32_t>& written);
    /** One bit per clock below n: set when the clock has a bound in extrapolation. */
    void computeActiveClocks(size_t n);
    bool isActive(uint32_t clock) const
    {
        return (clock >> 5) < activeClocks.size() && (activeClocks[clock >> 5] & (1u << (clock & 31))) != 0;
    }

    /** "{ ", the invariant text, "}" and a newline. */
    void printInvariant(std::ostream& out) const;

    int32_t id;
    int32_t number;
    bool committed;
    bool urgent;
    bool loopEntry = false;
    std::string name;
    ChannelSets channels;
    ChannelSets urgentChannels;
    /**
     * The values marked in urgentChannels (-c a receive, +c a send on c),
     * each once, in the order the edges name them: a walk over them costs
     * the channels the location uses, not the size of the channel table.
     */
    std::vector<int32_t> urgentChannelList;
    std::list<base::Pointer<Edge>> urgentEdges;
    std::list<base::Pointer<Edge>> urgentBroadcastSenders;
    base::Pointer<Expression> costRate;
    std::list<ExpressionPair> clockRates;
    base::Pointer<Expression> invariant;
    base::Pointer<Expression> exponentialRate;
    std::string invariantText;
    std::string exponentialRateText;
    int32_t process;
    ExtrapolationInfo extrapolation;
    /** Empty until computed. */
    std::vector<uint32_t> activeClocks;
    std::set<uint32_t> liveVariables;
    int32_t distance = -1;
    bool distanceMark = false;
    int32_t entered = 0;
    double timeSpent = 0.0;
};

#endif
