#include "runtime/ChannelTable.h"

#include <ostream>
#include <vector>

namespace
{
    // Built on first use, so that it exists before any static initialiser
    // of another file could add a channel.
    std::vector<ChannelInfo>& table()
    {
        static std::vector<ChannelInfo> channels;
        return channels;
    }

    // Kept beside the table: the urgency tests ask before every delay.
    size_t urgentChannels = 0;
}

int32_t addChannel(bool urgent, bool broadcast, const std::string& name)
{
    std::vector<ChannelInfo>& channels = table();
    int32_t number = static_cast<int32_t>(channels.size()) + 1;
    channels.emplace_back(number, urgent, broadcast, name);
    if (urgent) {
        ++urgentChannels;
    }
    return number;
}

void clearChannels()
{
    table().clear();
    urgentChannels = 0;
}

bool hasUrgentChannel()
{
    return urgentChannels != 0;
}

void printChannels(std::ostream& out)
{
    const std::vector<ChannelInfo>& channels = table();
    out << "Number of channels: " << channels.size() << "\n";
    for (size_t i = 0; i < channels.size(); ++i) {
        out << "  " << channels[i].name << " (" << (channels[i].urgent ? "true" : "false") << ", " << i << ")\n";
    }
}

size_t getChannelCount()
{
    return table().size();
}

const ChannelInfo& getChannel(int32_t number)
{
    return table()[static_cast<size_t>(number) - 1];
}
