#ifndef KORVAL_RUNTIME_CHANNELTABLE_H
#define KORVAL_RUNTIME_CHANNELTABLE_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>

// The process-wide table of channels of the compiled model. Channel number
// c (counted from 1) is entry c - 1; number 0 is never given to a channel.
// The table is emptied before every compilation, so numbering restarts at 1.

struct ChannelInfo
{
    ChannelInfo(int32_t number, bool urgent, bool broadcast, std::string name)
        : number(number), urgent(urgent), broadcast(broadcast), name(std::move(name))
    {}

    int32_t number;
    bool urgent;
    bool broadcast;
    std::string name;
};

/** Appends a channel and returns its number. */
int32_t addChannel(bool urgent, bool broadcast, const std::string& name);

void clearChannels();

/** "Number of channels: N", then one line per channel with its position from 0. */
void printChannels(std::ostream& out);

size_t getChannelCount();

/** Some channel of the table is urgent. */
bool hasUrgentChannel();

/** The entry of channel number c, 1 <= c <= getChannelCount(). */
const ChannelInfo& getChannel(int32_t number);

#endif
