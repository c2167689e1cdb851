/*
 * Keeps the latest pair found and sends STOP to the pipeline it was given.
 */
#include "checker/TraceStopSink.h"

#include "base/PropertyKeys.h"

bool TraceStopSink::tryPut(IndexPair* pair)
{
    first = pair->first;
    second = pair->second;
    found = true;
    bool value = true;
    pipeline->setProperty(&base::keys::STOP, &value);
    return true;
}
