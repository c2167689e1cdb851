#include "filters/Trace.h"

#include <utility>

namespace
{
    Edge* const noEdges[1] = {nullptr};
}

ConstEdgeArray Trace::emptyEdges() noexcept
{
    return ConstEdgeArray(noEdges);
}

ConcatTrace::ConcatTrace(base::Pointer<Trace> first, base::Pointer<Trace> second)
    : first(std::move(first)), second(std::move(second)), playing(this->first)
{
    skipFinished();
}

void ConcatTrace::reset()
{
    first->reset();
    second->reset();
    playing = first;
    skipFinished();
}

void ConcatTrace::next()
{
    if (!playing) {
        return;
    }
    playing->next();
    skipFinished();
}

void ConcatTrace::skipFinished()
{
    // A trace without steps left (an empty one included) must not hold the
    // cursor, or atEnd() would deny an end that current() cannot show.
    if (playing == first && first->atEnd()) {
        playing = second;
    }
    if (playing == second && second->atEnd()) {
        playing.reset();
    }
}

base::Pointer<Trace> concatTraces(base::Pointer<Trace> a, base::Pointer<Trace> b)
{
    if (a->length() == 0) {
        return b;
    }
    if (b->length() == 0) {
        return a;
    }
    return new ConcatTrace(std::move(a), std::move(b));
}
