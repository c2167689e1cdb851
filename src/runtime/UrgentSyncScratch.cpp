/*
 * For each urgent channel, counts how many processes have it in their multi-way channel set. Also
 * sizes the per-channel scratch entries to the channel table as it stands when prepare runs.
 */
#include "runtime/UrgentSyncScratch.h"

#include "runtime/ChannelTable.h"
#include "runtime/Process.h"

void UrgentSyncScratch::prepare(const std::vector<base::Pointer<Process>>& processes)
{
    const size_t count = getChannelCount();
    preparedChannels = count;
    channels.resize(count + 1);
    // assign rather than resize, so counts left from an earlier prepare start again at zero.
    members.assign(count + 1, 0);
    for (const base::Pointer<Process>& process : processes) {
        // Bit c of the multi-way set stands for channel number c; most sets are empty.
        const std::vector<uint32_t>& set = process->cspChannels;
        for (size_t w = 0; w < set.size(); ++w) {
            // bits &= bits - 1 clears the lowest set bit, so the loop runs once per channel in the
            // word.
            for (uint32_t bits = set[w]; bits != 0; bits &= bits - 1) {
                // For example, word 1 holding 0b1000 gives channel 1*32 + 3 = 35.
                const size_t c = w * 32 + static_cast<size_t>(__builtin_ctz(bits));
                if (c >= 1 && c <= count && getChannel(static_cast<int32_t>(c)).urgent) {
                    ++members[c];
                }
            }
        }
    }
}
