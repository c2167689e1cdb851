#include "runtime/ChannelTable.h"

#include <ostream>
#include <vector>

namespace
{
    // Made before main, like every table that the exit handler releasing
    // the model checker reaches (it clears this one): so it is destroyed
    // after the handler has run, whatever was used first. No static
    // initialiser adds a channel.
    std::vector<ChannelInfo> channels;

    // Kept beside the table: the urgency tests ask before every delay.
    size_t urgentChannels = 0;
}

int32_t addChannel(bool urgent, bool broadcast, const std::string& name)
{
    int32_t number = static_cast<int32_t>(channels.size()) + 1;
    channels.emplace_back(number, urgent, broadcast, name);
    if (urgent) {
        ++urgentChannels;
    }
    return number;
}

void clearChannels()
{
    channels.clear();
    urgentChannels = 0;
}

bool hasUrgentChannel()
{
    return urgentChannels != 0;
}

void printChannels(std::ostream& out)
{
    out << "Number of channels: " << channels.size() << "\n";
    for (size_t i = 0; i < channels.size(); ++i) {
        out << "  " << channels[i].name << " (" << (channels[i].urgent ? "true" : "false") << ", " << i << ")\n";
    }
}

size_t getChannelCount()
{
    return channels.size();
}

const ChannelInfo& getChannel(int32_t number)
{
    return channels[static_cast<size_t>(number) - 1];
}
