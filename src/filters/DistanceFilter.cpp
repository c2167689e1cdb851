/*
 * Estimates, before the search, how far each edge is from the goal, and then stamps that estimate
 * on every successor. The calculator indexes the writers and readers of each variable and the
 * senders and receivers of each channel. It marks the locations that are reachable when data is
 * ignored. Then seed resets every distance and relaxes backwards from the goal, leaving the
 * results in fields of Edge and Location. setProperty must supply the system and goal before
 * prepare builds a fresh calculator, and tryPut writes an estimate only when prepare seeded
 * something and found "#dist".
 */
#include "filters/DistanceFilter.h"

#include "base/PropertyKeys.h"
#include "runtime/ChannelTable.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "runtime/Variable.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <string>

namespace distance
{
    int32_t sat(int32_t x, int32_t y)
    {
        // The addition is done as unsigned, so an overflow wraps without undefined behaviour, and
        // the wrapped sum falls below x. Example: sat(INT32_MAX - 1, 5) wraps to a negative value,
        // so it gives infinite - 1. A sum exactly equal to infinite is also pulled down, so finite
        // inputs never yield the infinite marker.
        const int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y));
        return sum < x || sum == infinite ? infinite - 1 : sum;
    }

    int32_t satMul(int32_t x, int32_t y)
    {
        // The product is formed in 64 bits, so it cannot overflow before it is clamped. For
        // example, 100000 * 100000 = 10^10, which is at least infinite, so it gives infinite - 1.
        const int64_t product = static_cast<int64_t>(x) * y;
        if (product >= infinite) {
            return infinite - 1;
        }
        return product < INT32_MIN ? INT32_MIN : static_cast<int32_t>(product);
    }

    int32_t readSetting(const char* name, int32_t fallback)
    {
        const char* text = std::getenv(name);
        if (text == nullptr) {
            return fallback;
        }
        // errno is cleared first because strtol only sets it; a stale ERANGE would otherwise
        // reject a genuine LONG_MAX or LONG_MIN.
        errno = 0;
        const long value = std::strtol(text, nullptr, 10);
        // This rejects values that strtol clamped and values that fit a long but not 32 bits, such
        // as 3000000000 with a 64-bit long.
        if (((value == LONG_MAX || value == LONG_MIN) && errno == ERANGE) || value > INT32_MAX || value < INT32_MIN) {
            // A bad setting must not end a check half-way; say so once per name.
            static std::mutex lock;
            // The set is guarded by the mutex so that concurrent callers cannot race on it;
            // insert(...).second is true only for a name's first report.
            static std::set<std::string> reported;
            std::lock_guard<std::mutex> guard(lock);
            if (reported.insert(name).second) {
                std::cerr << "Error reading \"" << name << "\" variable" << std::endl;
            }
            return fallback;
        }
        return static_cast<int32_t>(value);
    }
}

using distance::infinite;
using distance::sat;
using distance::satMul;

namespace
{
    /** Appends edge unless it is already the last entry (indices are built edge by edge). */
    void file(std::vector<Edge*>& list, Edge* edge)
    {
        // Only the last entry is compared, because each edge is filed completely before the next
        // one. For example, an edge that reads x in both its guard and its assignment enters
        // readers[x] once.
        if (list.empty() || list.back() != edge) {
            list.push_back(edge);
        }
    }

    bool isClock(const Variable* variable) { return dynamic_cast<const ClockVariable*>(variable) != nullptr; }
}

DistanceCalculator::DistanceCalculator(System* system) : system(system)
{
    edgeCost = distance::readSetting("KORVAL_DIST_EDGE", 3);
    processCost = distance::readSetting("KORVAL_DIST_PROC", 1);
    processLocationCost = distance::readSetting("KORVAL_DIST_PROCL", 0);
    processEdgeCost = distance::readSetting("KORVAL_DIST_PROCE", 0);
    clocks = std::getenv("KORVAL_DIST_CLOCKS") != nullptr;

    // Channel lists get one extra slot because the absolute channel number is the index, so the
    // highest channel number is still in range.
    writers.resize(system->variables.size());
    readers.resize(system->variables.size());
    senders.resize(getChannelCount() + 1);
    receivers.resize(getChannelCount() + 1);
    for (const base::Pointer<Process>& process : system->processes) {
        for (const base::Pointer<Edge>& edge : process->readEdges()) {
            buildIndices(edge->dataGuard.get(), edge.get());
            if (clocks) {
                buildIndices(edge->guard.get(), edge.get());
            }
            buildIndices(edge->sync.get(), edge.get());
            buildIndices(edge->assignment.get(), edge.get());
            // A positive entry files the edge as a sender on channel f, and a negative one as a
            // receiver on channel -f; zero and out-of-range entries are not filed.
            for (int32_t f : edge->channels) {
                if (f > 0 && static_cast<size_t>(f) < senders.size()) {
                    file(senders[static_cast<size_t>(f)], edge.get());
                } else if (f < 0 && static_cast<size_t>(-f) < receivers.size()) {
                    file(receivers[static_cast<size_t>(-f)], edge.get());
                }
            }
        }
        // The marks are cleared before markReachable sets them, because these fields keep whatever
        // an earlier calculation left.
        for (Location* location : process->locations) {
            location->distanceMark = false;
        }
    }
    markReachable();
}

bool DistanceCalculator::isIndexed(uint32_t variable) const
{
    return variable < system->variables.size() && (clocks || !isClock(system->variables[variable].get()));
}

void DistanceCalculator::buildIndices(const Expression* expression, Edge* edge)
{
    if (expression == nullptr) {
        return;
    }
    for (uint32_t v : expression->writes) {
        if (isIndexed(v)) {
            file(writers[v], edge);
        }
    }
    for (uint32_t v : expression->reads) {
        if (isIndexed(v)) {
            file(readers[v], edge);
        }
    }
}

// Over-approximates whether the edge can ever be taken. Its source must be marked, and if it
// synchronises, one channel must have a marked partner in another process. Guards are not
// evaluated.
bool DistanceCalculator::canFire(const Edge& edge) const
{
    if (!edge.source->distanceMark) {
        return false;
    }
    if (edge.channels.empty()) {
        return true;
    }
    auto partnerElsewhere = [&edge](const std::vector<Edge*>& partners) {
        for (const Edge* partner : partners) {
            if (partner->process != edge.process && partner->source->distanceMark) {
                return true;
            }
        }
        return false;
    };
    // Any single channel with a partner is enough. A zero entry counts as firable. Sending on a
    // broadcast channel needs no receiver, but receiving on one still needs a marked sender.
    for (int32_t f : edge.channels) {
        const size_t c = static_cast<size_t>(f < 0 ? -f : f);
        if (f == 0) {
            return true;
        }
        if (c >= senders.size()) {
            continue;
        }
        if (f > 0 && (getChannel(f).broadcast || partnerElsewhere(receivers[c]))) {
            return true;
        }
        if (f < 0 && partnerElsewhere(senders[c])) {
            return true;
        }
    }
    return false;
}

// Computes a fixpoint from the processes' initial locations. Each newly marked location queues the
// targets of its edges that canFire, and parks the other edges in pending. Once the queue drains,
// the pending edges are retried, because newly marked sources may have given them a partner. The
// loop stops after a round in which no parked edge became firable.
void DistanceCalculator::markReachable()
{
    std::vector<Location*> queue;
    std::vector<Edge*> pending;
    for (const base::Pointer<Process>& process : system->processes) {
        if (process->initial != nullptr) {
            queue.push_back(process->initial);
        }
    }
    bool added = true;
    while (added) {
        for (size_t next = 0; next < queue.size(); ++next) {
            Location* location = queue[next];
            if (location->distanceMark) {
                continue;
            }
            location->distanceMark = true;
            const Process& process = *system->processes[static_cast<size_t>(location->process)];
            for (const base::Pointer<Edge>& edge : process.outgoing[static_cast<size_t>(location->number)]) {
                if (canFire(*edge)) {
                    queue.push_back(edge->target);
                } else {
                    pending.push_back(edge.get());
                }
            }
        }
        // The inner loop re-reads queue.size(), so targets pushed during a pass are expanded in
        // that same pass before the queue is emptied.
        queue.clear();
        added = false;
        std::vector<Edge*> still;
        for (Edge* edge : pending) {
            if (canFire(*edge)) {
                queue.push_back(edge->target);
                added = true;
            } else {
                still.push_back(edge);
            }
        }
        pending.swap(still);
    }
}

// This is the cost of hopping to another process: processCost plus per-location and per-edge
// charges scaled by the size of the edge's process. With the defaults 1, 0, 0, cross(5) = 6. With
// processLocationCost 2 and a 4-location process, it is 5 + 1 + 8 = 14.
int32_t DistanceCalculator::cross(int32_t a, const Edge& edge) const
{
    if (a == infinite) {
        return infinite;
    }
    const Process& process = *edge.process;
    const int32_t locations = static_cast<int32_t>(process.locations.size());
    const int32_t edges = static_cast<int32_t>(process.readEdges().size());
    return sat(sat(sat(a, processCost), satMul(processLocationCost, locations)), satMul(processEdgeCost, edges));
}

// Lowers the edge's distance to a and propagates backwards, depth first. It stops when a is no
// improvement or the edge cannot fire. Because every recursive call strictly lowers some distance,
// the recursion ends.
void DistanceCalculator::relax(Edge* edge, int32_t a)
{
    if (a >= edge->distance || !canFire(*edge)) {
        return;
    }
    edge->distance = a;
    Location* source = edge->source;
    source->distance = a;
    const Process& process = *edge->process;
    // Edges entering the source are one step further away. With the default edgeCost, a = 1
    // relaxes them with 4.
    for (const base::Pointer<Edge>& in : process.incoming[static_cast<size_t>(source->number)]) {
        relax(in.get(), sat(a, edgeCost));
    }
    // A data dependency is charged two hops, so a writer of a variable this edge reads costs more
    // than a direct synchronisation partner. With the defaults and a = 4, x = 5 and twice = 6.
    const int32_t x = cross(a, *edge);
    const int32_t twice = cross(x, *edge);
    const Expression* parts[] = {edge->dataGuard.get(), edge->guard.get(), edge->sync.get(), edge->assignment.get(),
                                 edge->target->invariant.get()};
    // Every variable read by any part of the edge, including the target's invariant, relaxes the
    // writers of that variable in other processes; writers in the same process are skipped.
    for (const Expression* part : parts) {
        if (part == nullptr) {
            continue;
        }
        for (uint32_t v : part->reads) {
            if (!isIndexed(v)) {
                continue;
            }
            for (Edge* writer : writers[v]) {
                if (writer->process != edge->process) {
                    relax(writer, twice);
                }
            }
        }
    }
    // The partners relaxed with x are a receiver's senders or a sender's receivers. A broadcast
    // send relaxes no receivers, since it does not depend on them.
    for (int32_t f : edge->channels) {
        const size_t c = static_cast<size_t>(f < 0 ? -f : f);
        if (f == 0 || c >= senders.size()) {
            continue;
        }
        if (f > 0 && getChannel(f).broadcast) {
            continue;
        }
        for (Edge* partner : f < 0 ? senders[c] : receivers[c]) {
            if (partner->process != edge->process) {
                relax(partner, x);
            }
        }
    }
}

bool DistanceCalculator::seed(const Expression& goal)
{
    // Every distance restarts at infinite, so an earlier goal is forgotten and relax only ever
    // lowers values.
    for (const base::Pointer<Process>& process : system->processes) {
        for (Location* location : process->locations) {
            location->distance = infinite;
        }
        for (const base::Pointer<Edge>& edge : process->readEdges()) {
            edge->distance = infinite;
        }
    }
    bool seeded = false;
    // Each variable the goal reads seeds distance 1. A location variable seeds the edges entering
    // that location, and any other indexed variable seeds the edges that write it. A variable
    // without writers seeds nothing, so if every read is like that, seed returns false.
    for (uint32_t v : goal.reads) {
        if (v >= system->variables.size()) {
            continue;
        }
        const Variable* variable = system->variables[v].get();
        if (const auto* at = dynamic_cast<const LocationVariable*>(variable)) {
            const Process& process = *system->processes[static_cast<size_t>(at->getProcess())];
            for (const base::Pointer<Edge>& in : process.incoming[static_cast<size_t>(at->getLocation()->number)]) {
                relax(in.get(), 1);
            }
            seeded = true;
        } else if (isIndexed(v) && !writers[v].empty()) {
            for (Edge* writer : writers[v]) {
                relax(writer, 1);
            }
            seeded = true;
        }
    }
    return seeded;
}

// A variable is shared when some edge writes it and some writer or reader belongs to another
// process; a variable that no edge writes never counts.
bool DistanceCalculator::isShared(uint32_t variable, int32_t process) const
{
    if (variable >= writers.size() || writers[variable].empty()) {
        return false;
    }
    for (const std::vector<Edge*>* list : {&writers[variable], &readers[variable]}) {
        for (const Edge* edge : *list) {
            if (edge->process->index != process) {
                return true;
            }
        }
    }
    return false;
}

// Emits a Graphviz digraph. It contains a box listing the weights, one node per relevant process
// labelled with its sizes and its [smallest:largest] edge distance, and the variables and channels
// those processes share. Bold arrows show writes and sends; thin arrows show reads and receives.
void DistanceCalculator::writeGraph(std::ostream& out) const
{
    struct ProcIO
    {
        int32_t smallest = INT32_MAX;
        int32_t largest = INT32_MIN;
        std::set<uint32_t> reads, writes;
        std::set<int32_t> received, sent;
    };
    std::vector<ProcIO> io(system->processes.size());
    std::set<uint32_t> variables;
    std::set<int32_t> channels;
    std::vector<std::string> irrelevant;
    for (size_t p = 0; p < system->processes.size(); ++p) {
        const Process& process = *system->processes[p];
        ProcIO& entry = io[p];
        for (const base::Pointer<Edge>& edge : process.readEdges()) {
            entry.smallest = std::min(entry.smallest, edge->distance);
            entry.largest = std::max(entry.largest, edge->distance);
            for (uint32_t v : edge->getReads()) {
                if (isShared(v, process.index)) {
                    entry.reads.insert(v);
                }
            }
            for (uint32_t v : edge->getWrites()) {
                if (isShared(v, process.index)) {
                    entry.writes.insert(v);
                }
            }
            for (int32_t f : edge->channels) {
                if (f > 0) {
                    entry.sent.insert(f);
                } else if (f < 0 && static_cast<size_t>(-f) < senders.size() && !senders[static_cast<size_t>(-f)].empty()) {
                    entry.received.insert(-f);
                }
            }
        }
        // A process whose smallest edge distance is infinite is only named in the parameter box. A
        // process without edges also lands here, because smallest starts at INT32_MAX, which
        // equals infinite.
        if (entry.smallest == infinite) {
            irrelevant.push_back(process.name);
        } else {
            variables.insert(entry.reads.begin(), entry.reads.end());
            variables.insert(entry.writes.begin(), entry.writes.end());
            channels.insert(entry.received.begin(), entry.received.end());
            channels.insert(entry.sent.begin(), entry.sent.end());
        }
    }
    auto number = [](int32_t d) { return d == infinite ? std::string("inf") : std::to_string(d); };
    out << "digraph distances {\n";
    out << "  params[shape=box,label=\"Edge distance       = " << edgeCost << "\\nProcess distance   = " << processCost
        << "\\nProcess L distance = " << processLocationCost << "\\nProcess E distance = " << processEdgeCost
        << "\\nAnalysing clocks   : " << (clocks ? 1 : 0);
    if (!irrelevant.empty()) {
        out << "\\nIrrelevant processes:\\n";
        // Names are comma-separated, and a new label line starts before the 4th, 7th, … name, that
        // is at k = 3, 6, ….
        for (size_t k = 0; k < irrelevant.size(); ++k) {
            if (k > 0) {
                out << (k % 3 == 0 ? ",\\n" : ", ");
            }
            out << irrelevant[k];
        }
        out << '.';
    }
    out << "\"];\n";
    out << "  subgraph cluste_procs {\n    node [shape=ellipse,style=filled];\n";
    for (size_t p = 0; p < io.size(); ++p) {
        const Process& process = *system->processes[p];
        if (io[p].smallest != infinite) {
            out << "    proc" << p << "[label=\"" << process.name << "\\n(L=" << process.locations.size()
                << ",E=" << process.readEdges().size() << ")\\n[" << number(io[p].smallest) << ':'
                << number(io[p].largest) << "]\"];\n";
        }
    }
    out << "  }\n  subgraph cluste_vars {\n    node [shape=rectangle,color=blue];\n";
    for (uint32_t v : variables) {
        out << "    var" << v << "[label=\"" << system->variables[v]->getName() << "\"];\n";
    }
    out << "  }\n  subgraph cluste_chans {\n    node [shape=diamond,color=red];\n";
    for (int32_t c : channels) {
        out << "    chan" << c << "[label=\"" << getChannel(c).name << "\"];\n";
    }
    out << "  }\n";
    for (size_t p = 0; p < io.size(); ++p) {
        const ProcIO& entry = io[p];
        if (entry.smallest == infinite) {
            continue;
        }
        out << "  edge[style=bold,color=blue,weight=100];\n";
        for (uint32_t v : entry.writes) {
            out << "    proc" << p << " -> var" << v << ";\n";
        }
        for (int32_t c : entry.sent) {
            out << "    proc" << p << " -> chan" << c << ";\n";
        }
        out << "  edge [style=solid,color=darkgreen,weight=1];\n";
        for (uint32_t v : entry.reads) {
            out << "    var" << v << " -> proc" << p << ";\n";
        }
        for (int32_t c : entry.received) {
            out << "    chan" << c << " -> proc" << p << ";\n";
        }
    }
    out << "}\n";
}

DistanceFilter::DistanceFilter() = default;
DistanceFilter::~DistanceFilter() = default;

// Other keys are ignored, and once target is set it is never cleared here.
void DistanceFilter::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::SYSTEM) {
        system = static_cast<System*>(value);
    } else if (key == &base::keys::EXPRESSION) {
        goal = static_cast<Expression*>(value);
    } else if (key == &base::keys::TARGET_ORDER) {
        target = true;
    }
}

void DistanceFilter::prepare()
{
    if (!target) {
        return;
    }
    enabled = false;
    // The filter is disabled and the old calculator dropped first, so a prepare that stops early,
    // for example for lack of a system, leaves the filter passing everything through.
    calculator.reset();
    if (system == nullptr) {
        return;
    }
    calculator = std::make_unique<DistanceCalculator>(system.get());
    // Without a seed every estimate would be infinite: search unordered instead.
    const bool seeded = goal != nullptr && calculator->seed(*goal);
    // When KORVAL_DIST_MAP names a file, the graph is written there, replacing the old contents; a
    // file that cannot be opened is skipped.
    if (const char* map = std::getenv("KORVAL_DIST_MAP")) {
        std::ofstream out(map, std::ios::trunc);
        if (out) {
            calculator->writeGraph(out);
        }
    }
    // Without a "#dist" variable to hold the estimate, the filter stays disabled even when seeding
    // succeeded.
    distanceVariable = system->findVariable("#dist");
    enabled = seeded && distanceVariable != nullptr;
    baseCost = distance::readSetting("KORVAL_DIST_COST", 0);
    costFactor = distance::readSetting("KORVAL_DIST_XCOST", 1);
}

bool DistanceFilter::tryPut(Successor* successor)
{
    if (!enabled || successor == nullptr || successor->edges.isNull()) {
        return sink->tryPut(successor);
    }
    SymbolicState* state = successor->state;
    Edge* const* edges = successor->edges.get();
    if (edges[0] == nullptr) {
        // The end marker of a transition stage: its state is ours to give back.
        if (state != nullptr) {
            state->recycle();
        }
        return false;
    }
    // h is the smallest distance among the edges' target locations, and m is the smallest distance
    // among the edges themselves.
    int32_t h = infinite;
    int32_t m = infinite;
    for (Edge* const* edge = edges; *edge != nullptr; ++edge) {
        h = std::min(h, (*edge)->target->distance);
        m = std::min(m, (*edge)->distance);
    }
    int32_t d = distanceVariable->getValue(state);
    int32_t value;
    // If no edge of the transition has a finite distance, or the state's #dist is already
    // infinite, the value stays infinite.
    if (m == infinite || d == infinite) {
        value = infinite; // explored last, never dropped: the estimate is only a heuristic
    } else if (baseCost == 0 && costFactor == 0) {
        value = h;
    } else {
        // A zero #dist is replaced by h. Example with the defaults 0 and 1, d = 0 and h = 5: d
        // becomes 5, and the value is 5 + 0 + 5 * 1 = 10; with d = 7 it would be 12.
        if (d == 0) {
            d = h;
        }
        value = h == infinite || d == infinite ? infinite : sat(sat(d, baseCost), satMul(h, costFactor));
    }
    distanceVariable->setValue(state, value);
    return sink->tryPut(successor);
}
