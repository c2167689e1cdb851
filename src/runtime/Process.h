#ifndef KORVAL_RUNTIME_PROCESS_H
#define KORVAL_RUNTIME_PROCESS_H

#include "base/Object.h"
#include "runtime/Edge.h"
#include "runtime/ModelVisitor.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

class Location;
class System;
class Variable;

/**
 * One instance of a template. Its locations belong to the system's
 * location table; the process refers to them by number. analyse() derives
 * what exploration needs from the edges: edge indexes, channel sets, loop
 * entries, extrapolation bounds, live variables and active clocks.
 */
class Process : public base::Object, public ModelElement
{
public:
    typedef std::vector<base::Pointer<Edge>> EdgeList;

    Process(size_t locationCount, std::string name);
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    void accept(ModelVisitor& visitor) override;

    void setLocation(int32_t number, Location* location) { locations[static_cast<size_t>(number)] = location; }
    EdgeList& getEdges() { return edges; }
    const EdgeList& readEdges() const { return edges; }
    void setEdges(const EdgeList& list) { edges = list; }

    /** Channel sets of an input/output declaration: bit c for channel number c. */
    void addInputChannel(int32_t channel) { setChannelBit(inputs, channel); }
    void addOutputChannel(int32_t channel) { setChannelBit(outputs, channel); }
    void addCspChannel(int32_t channel) { setChannelBit(cspChannels, channel); }
    /**
     * Without accumulate, copies inputs and outputs into the two arrays.
     * With it, ORs the inputs in and the outputs too, unless an output is
     * already there: then the name of the lowest such channel is returned.
     */
    std::string combineChannels(uint32_t* in, uint32_t* out, bool accumulate) const;

    void analyse(System& system, bool clockCopies);
    /** Marks the loop entries reachable from one location (work: one mark per location). */
    void markLoopEntries(int32_t number, std::vector<uint8_t>& marks);

    void print(std::ostream& out) const;

    Location* initial = nullptr;
    std::vector<Location*> locations;
    std::vector<Variable*> clocks;
    std::vector<EdgeList> outgoing;
    std::vector<EdgeList> incoming;
    EdgeList edges;
    /** Empty until the first channel is added: (N + 32) / 32 words for N channels. */
    std::vector<uint32_t> inputs;
    std::vector<uint32_t> outputs;
    std::vector<uint32_t> cspChannels;
    int32_t index = -1;
    std::string name;
    std::string templateName;
    std::vector<std::pair<std::string, std::string>> parameters;
    int32_t priority = 0;
    int32_t group = -1;

private:
    static void setChannelBit(std::vector<uint32_t>& words, int32_t channel);
    void fileChannels(Edge& edge);
    void propagateBounds(System& system, bool clockCopies);
    void propagateLiveVariables();
};

#endif
