#ifndef KORVAL_SERVER_SIMULATIONSTAGES_H
#define KORVAL_SERVER_SIMULATIONSTAGES_H

#include "filters/FilterConfiguration.h"
#include "pipeline/ConnectableCollection.h"
#include "server/ProtocolError.h"

// What the symbolic and the concrete simulation commands share.

/** A registry stage of the given kind, owned by the collection; null when the registry has none. */
template <class T>
T* createStage(const FilterConfiguration& registry, const char* name, pipeline::ConnectableCollection& stages)
{
    T* stage = nullptr;
    registry.createObject(stage, name);
    stages.add(stage);
    return stage;
}

/** Refuses a state the client sent that the loaded model cannot have. */
[[noreturn]] inline void refuseInconsistentState()
{
    throw ProtocolError("$State_inconsistent_with_current_system");
}

#endif
