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
 * processes, so that they walk each edge once. The system owns one; the
 * tests start it afresh every time. Process numbers are -1 for none.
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
     * Room for every channel of the table, and the number of processes
     * with each channel in their multi-way set (read by membersOf).
     */
    void prepare(const std::vector<base::Pointer<Process>>& processes);

    /** Every entry reads as untouched again, no stray is kept; room for channel numbers up to channelCount. */
    void begin(size_t channelCount)
    {
        if (channels.size() <= channelCount) {
            channels.resize(channelCount + 1); // a channel added after prepare(): once
        } else {
            channels.clear();
        }
        strays.clear();
    }

    /** The entry of channel number c, 1 <= c <= the count given to begin(). */
    Channel& operator[](size_t c) noexcept { return channels[c]; }

    /** The processes with channel c in their multi-way set, as of prepare(). */
    int32_t membersOf(size_t c) const noexcept { return c < members.size() ? members[c] : 0; }

    /** Kept since begin(), in the order added; the room is kept too. */
    std::vector<Stray> strays;

private:
    base::StampedTable<Channel> channels;
    std::vector<int32_t> members;
};

#endif
