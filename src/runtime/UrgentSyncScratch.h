#ifndef KORVAL_RUNTIME_URGENTSYNCSCRATCH_H
#define KORVAL_RUNTIME_URGENTSYNCSCRATCH_H

#include "base/Object.h"
#include "base/StampedTable.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Process;

/**
 * What the urgent-synchronisation tests of a state (DiscreteState) note
 * per channel number while they walk the urgent edges of the selected
 * processes, so that they walk each edge once, and what they need to know
 * of the channels. The system owns one and prepares it when it analyses
 * its processes; the tests start it afresh every time. Process numbers are
 * -1 for none.
 */
class UrgentSyncScratch
{
public:
    struct Channel
    {
        // Handshakes. The locations: the first process that can send (receive)
        // on the channel, and whether two different processes can meet on it.
        int32_t canSend = -1;
        int32_t canReceive = -1;
        bool canMeet = false;
        // The enabled edges: the first process with an enabled send (receive).
        int32_t sends = -1;
        int32_t receives = -1;
        // Multi-way synchronisation: the last process counted and the count.
        int32_t lastMember = -1;
        int32_t enabledMembers = 0;
    };

    /** An enabled urgent edge whose value its location's channel sets do not account for. */
    struct Stray
    {
        int32_t process;
        int32_t value;
    };

    /**
     * Takes the channel table as it is now: room for each of its channels
     * and, per channel, the processes that must all offer it for an urgent
     * multi-way synchronisation (read by urgentMembersOf).
     */
    void prepare(const std::vector<base::Pointer<Process>>& processes);

    /** The channels of the table at prepare(); a location's channel sets have as many bits. */
    size_t channelCount() const noexcept { return preparedChannels; }
    /** Words of a location's channel sets, as analysed with the same table. */
    size_t channelWords() const noexcept { return (channelCount() + 31) / 32; }

    /** Every entry reads as untouched again and no stray is kept. */
    void begin() noexcept
    {
        channels.clear();
        strays.clear();
    }

    /** The entry of channel number c, 1 <= c <= channelCount(). */
    Channel& operator[](size_t c) noexcept { return channels[c]; }

    /**
     * The processes with channel c in their multi-way set when c is an
     * urgent channel, else 0.
     */
    int32_t urgentMembersOf(size_t c) const noexcept { return c < members.size() ? members[c] : 0; }

    /** Kept since begin(), in the order added; the room is kept too. */
    std::vector<Stray> strays;

private:
    size_t preparedChannels = 0;
    /** Entry 0 unused: channel numbers start at 1. */
    base::StampedTable<Channel> channels;
    std::vector<int32_t> members;
};

#endif
