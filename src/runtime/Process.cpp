/*
 * Derives, for one process, the data that exploration needs from its locations and edges. analyse
 * is the entry point: it numbers the edges, fills the outgoing and incoming lists, and files each
 * edge's channels on its source location. It then marks loop entries by a depth-first search from
 * the initial location, and spreads extrapolation bounds and live variables backwards over the
 * edges until a fixed point. Finally it computes active clocks. Channel declarations are kept as
 * bit sets that combineChannels merges across processes, reporting a channel that two of them both
 * output.
 */
#include "runtime/Process.h"

#include "runtime/ChannelTable.h"
#include "runtime/ExtrapolationInfo.h"
#include "runtime/Location.h"
#include "runtime/System.h"

#include <ostream>

// Every location slot starts null; accept, analyse and print dereference each one, so setLocation
// must fill all of them first.
Process::Process(size_t locationCount, std::string name)
    : locations(locationCount, nullptr), outgoing(locationCount), incoming(locationCount), name(std::move(name))
{}

void Process::accept(ModelVisitor& visitor)
{
    // Locations and edges are visited before the process itself, as ModelVisitor describes.
    for (Location* location : locations) {
        location->accept(visitor);
    }
    for (const base::Pointer<Edge>& edge : edges) {
        edge->accept(visitor);
    }
    visitor.visitProcess(this);
}

void Process::setChannelBit(std::vector<uint32_t>& words, int32_t channel)
{
    if (words.empty()) {
        // Allocated on the first channel only. Channels are numbered 1 to N and so need N + 1
        // bits: for N = 32 that is (32 + 32) / 32 = 2 words.
        words.assign((getChannelCount() + 32) / 32, 0);
    }
    // Example: channel 37 sets bit 5 of word 1.
    words[static_cast<uint32_t>(channel) >> 5] |= 1u << (channel & 31);
}

std::string Process::combineChannels(uint32_t* in, uint32_t* out, bool accumulate) const
{
    const size_t words = (getChannelCount() + 32) / 32;
    auto word = [](const std::vector<uint32_t>& set, size_t w) { return w < set.size() ? set[w] : 0u; };
    if (!accumulate) {
        for (size_t w = 0; w < words; ++w) {
            in[w] = word(inputs, w);
            out[w] = word(outputs, w);
        }
        return std::string();
    }
    // Inputs never clash: all of them are combined before the outputs are
    // checked, so a clash in an early word leaves no later input out.
    for (size_t w = 0; w < words; ++w) {
        in[w] |= word(inputs, w);
    }
    for (size_t w = 0; w < words; ++w) {
        const uint32_t shared = out[w] & word(outputs, w);
        if (shared != 0) {
            uint32_t bit = 0;
            // Finds the lowest set bit; shared is non-zero, so the loop ends. Example: shared
            // 0b1000 in word 1 gives bit 3, which is channel 35.
            while ((shared & (1u << bit)) == 0) {
                ++bit;
            }
            return getChannel(static_cast<int32_t>(w * 32 + bit)).name;
        }
        // When a clash returns early, outputs of earlier words are already merged and those of
        // later words are not.
        out[w] |= word(outputs, w);
    }
    return std::string();
}

void Process::fileChannels(Edge& edge)
{
    Location& source = *edge.source;
    bool anyUrgent = false;
    bool anyBroadcast = false;
    for (int32_t v : edge.channels) {
        // Entries are signed: the channel is looked up by its absolute value but filed with its
        // sign.
        const ChannelInfo& channel = getChannel(v < 0 ? -v : v);
        anyUrgent |= channel.urgent;
        anyBroadcast |= channel.broadcast;
        if (!channel.broadcast) {
            if (channel.urgent) {
                // Checked before setChannel, so the list holds each urgent entry once, in
                // first-seen order.
                if (!source.urgentChannels.hasChannel(v)) {
                    source.urgentChannelList.push_back(v);
                }
                source.urgentChannels.setChannel(v);
            }
            source.channels.setChannel(v);
        }
    }
    if (anyUrgent) {
        if (!anyBroadcast) {
            source.addUrgentEdge(&edge);
        } else if (!edge.channels.empty() && *edge.channels.begin() > 0) {
            source.addUrgentBroadcastSender(&edge);
        }
    }
}

void Process::markLoopEntries(int32_t number, std::vector<uint8_t>& marks)
{
    // Depth-first search with an explicit stack: a generated process can
    // have a search path far longer than the thread stack allows. Each frame
    // is a location and the position of the next outgoing edge to follow.
    std::vector<std::pair<int32_t, size_t>> stack;
    auto enter = [&](int32_t k) {
        // Marks are 0 for unvisited, 1 for on the search path and 2 for finished; a location with
        // no outgoing edges is finished at once and gets no frame.
        if (outgoing[static_cast<size_t>(k)].empty()) {
            marks[static_cast<size_t>(k)] = 2;
        } else {
            marks[static_cast<size_t>(k)] = 1;
            stack.emplace_back(k, 0);
        }
    };
    enter(number);
    while (!stack.empty()) {
        auto& frame = stack.back();
        const EdgeList& out = outgoing[static_cast<size_t>(frame.first)];
        if (frame.second == out.size()) {
            marks[static_cast<size_t>(frame.first)] = 2;
            stack.pop_back();
            continue;
        }
        Location* target = out[frame.second++]->target;
        uint8_t mark = marks[static_cast<size_t>(target->number)];
        if (mark == 0) {
            enter(target->number); // may reallocate the stack: frame is not used afterwards
        } else if (mark == 1) {
            // An edge back to a location still on the path closes a cycle, so that target becomes
            // a loop entry.
            target->setLoopEntry(true);
        }
    }
}

void Process::analyse(System& system, bool clockCopies)
{
    for (Location* location : locations) {
        // Cleared first because fileChannels only ever adds to the locations' channel sets.
        location->resetChannels();
    }
    for (size_t k = 0; k < edges.size(); ++k) {
        const base::Pointer<Edge>& edge = edges[k];
        edge->setProcess(this);
        edge->position = static_cast<int32_t>(k);
        outgoing[static_cast<size_t>(edge->source->number)].push_back(edge);
        incoming[static_cast<size_t>(edge->target->number)].push_back(edge);
        fileChannels(*edge);
    }

    // Only locations reachable from the initial location are searched; without an initial location
    // this pass marks nothing.
    if (initial != nullptr) {
        std::vector<uint8_t> marks(locations.size(), 0);
        markLoopEntries(initial->number, marks);
    }

    for (Location* location : locations) {
        // Each location's own bounds are gathered fresh from the location and its outgoing edges,
        // then merged in before propagation spreads them.
        ExtrapolationInfo local;
        location->accept(local);
        for (const base::Pointer<Edge>& edge : outgoing[static_cast<size_t>(location->number)]) {
            edge->accept(local);
        }
        location->extrapolation.merge(local);
    }
    propagateBounds(system, clockCopies);

    for (Location* location : locations) {
        for (const base::Pointer<Edge>& edge : outgoing[static_cast<size_t>(location->number)]) {
            // A location's live variables start as what its outgoing edges read; propagation then
            // adds whatever is live after each edge and not written by it.
            location->addLiveVariables(edge->getReads());
        }
    }
    propagateLiveVariables();

    for (Location* location : locations) {
        // Runs only after bounds and live variables are settled.
        location->computeActiveClocks(system.clocks.size());
    }
    for (const base::Pointer<Edge>& edge : edges) {
        edge->computeClocks(system);
    }
}

namespace
{
    /**
     * Passes over the edges until a pass changes nothing. An edge is looked
     * at when its target changed in the previous pass or earlier in this
     * one; step returns whether it changed the source.
     */
    template <class Step>
    void propagateBackwards(const Process::EdgeList& edges, size_t locationCount, Step step)
    {
        // Every location starts as changed, so the first pass runs every edge's step.
        std::vector<uint8_t> changed(locationCount, 1);
        std::vector<uint8_t> next(locationCount, 0);
        for (;;) {
            bool any = false;
            for (const base::Pointer<Edge>& edge : edges) {
                size_t target = static_cast<size_t>(edge->target->number);
                // Checking next[target] lets a change made earlier in the same pass reach this
                // edge without waiting for another pass.
                if (changed[target] == 0 && next[target] == 0) {
                    continue;
                }
                if (step(*edge)) {
                    next[static_cast<size_t>(edge->source->number)] = 1;
                    any = true;
                }
            }
            if (!any) {
                return;
            }
            // Example with edges A→B then B→C: pass 1 runs both and B→C changes B; pass 2 runs
            // only A→B, which may change A; a pass that changes nothing ends the loop.
            changed = next;
            std::fill(next.begin(), next.end(), 0);
        }
    }
}

void Process::propagateBounds(System& system, bool clockCopies)
{
    propagateBackwards(edges, locations.size(), [&](Edge& edge) {
        ExtrapolationInfo& source = edge.source->extrapolation;
        const ExtrapolationInfo& target = edge.target->extrapolation;
        // Bounds of the clocks the edge resets do not matter before it.
        std::set<uint32_t> written = system.getClocks(edge.getWrites());
        bool changed = source.merge(target, written);
        if (clockCopies) {
            // A clock copied from read clocks passes its bounds on to them.
            std::set<uint32_t> read = system.getClocks(edge.getReads());
            if (!read.empty()) {
                // A change reported by either merge puts the source into the next pass.
                changed |= source.merge(ExtrapolationInfo::transfer(target, written, read));
            }
        }
        return changed;
    });
}

void Process::propagateLiveVariables()
{
    propagateBackwards(edges, locations.size(), [](Edge& edge) {
        // Returns whether the source gained a variable, which is what drives the fixed point.
        return edge.source->addLiveVariablesExcept(edge.target->liveVariables, edge.getWrites());
    });
}

void Process::print(std::ostream& out) const
{
    out << "Process: " << name << "\n";
    out << "  Process with " << locations.size() << " states.\n";
    out << "States:\n";
    for (const Location* location : locations) {
        if (location->loopEntry) {
            out << "  +" << location->name << "+ ";
        } else {
            out << "  " << location->name << " ";
        }
        location->printInvariant(out);
        out << "\n";
    }
    out << "Edges: \n";
    for (const base::Pointer<Edge>& edge : edges) {
        out << "  ";
        edge->print(out, 0);
        out << "\n";
    }
    out << "\n";
}
