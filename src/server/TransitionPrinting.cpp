/*
 * Writes the transitions of a symbolic simulation step to the server's output. SourceFilter splits
 * each successor into one per zone and empties the shared recorded source before passing each one
 * on, so the successor stage further down can fill it in. PrintTransitionSink then writes every
 * zone it receives as a record "0" with that source. SourceFilter writes a record "2" for a zone
 * that is refused further down but whose source was filled in. Both kinds of record use
 * writeTransitionText.
 */
#include "server/TransitionPrinting.h"

#include "runtime/Edge.h"
#include "runtime/System.h"
#include "server/Server.h"

void writeTransitionText(std::ostream& out, ConstEdgeArray edges)
{
    // The count is one less than the storage size, matching the loop below, which stops at the
    // null entry.
    out << edges.storageSize() - 1 << ' ';
    for (Edge* const* edge = edges.get(); *edge != nullptr; ++edge) {
        (*edge)->printNumbers(out);
    }
    out << "\n.\n";
}

SourceFilter::SourceFilter(Server& server, System* system) : server(server), source(system->allocateState()) {}

SourceFilter::~SourceFilter() { source->recycle(); }

bool SourceFilter::tryPut(Successor* successor)
{
    if (successor == nullptr) {
        // A null successor goes to the sink as it is, with no splitting.
        return sink->tryPut(nullptr);
    }
    SymbolicState* incoming = successor->state;
    SymbolicState* copy = nullptr;
    bool accepted = false;
    try {
        // The discrete part is copied once; every zone then gets a clone of its own to hand down.
        copy = incoming->cloneDiscrete();
        // Held for the walk: the successor's state is replaced below.
        const dbm::fed_t zones = incoming->zone;
        for (auto zone = zones.begin(); zone != zones.end(); ++zone) {
            copy->zone = dbm::fed_t(*zone);
            successor->state = copy->clone();
            // Emptied first, so a non-empty source after a refusal shows that this zone passed the
            // guards.
            source->zone.setEmpty();
            if (sink->tryPut(successor)) {
                accepted = true;
            } else if (!source->zone.isEmpty()) {
                server.getOutput() << "2\n";
                server.writeSymbolicState(*source);
                writeTransitionText(server.getOutput(), successor->edges);
            }
        }
    } catch (...) {
        if (copy != nullptr) {
            copy->recycle();
        }
        incoming->recycle();
        throw;
    }
    copy->recycle();
    incoming->recycle();
    return accepted;
}

bool PrintTransitionSink::tryPut(Successor* successor)
{
    if (successor == nullptr) {
        return true;
    }
    SymbolicState* state = successor->state;
    // Gives the state back on leaving, including when writing throws.
    PooledStateGuard guard(state);
    std::ostream& out = server.getOutput();
    const dbm::fed_t zones = state->zone;
    for (auto zone = zones.begin(); zone != zones.end(); ++zone) {
        state->zone = dbm::fed_t(*zone);
        out << "0\n";
        // The source written is the one recorded for the zone SourceFilter is passing on at this
        // moment.
        server.writeSymbolicState(*source.getSource());
        writeTransitionText(out, successor->edges);
        server.writeSymbolicState(*state);
    }
    return true;
}
