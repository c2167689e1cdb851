#ifndef KORVAL_FILTERS_STAGEREGISTRY_H
#define KORVAL_FILTERS_STAGEREGISTRY_H

#include "pipeline/Connectable.h"

/**
 * The registry that pipeline stages are created from by name, as seen from
 * the stages themselves. The registry class belongs to the model checker,
 * above this layer; any class with `create(name) const` returning a new
 * pipeline::Connectable (or null) converts to a StageRegistry, so stages
 * that build members by name take one without knowing the class.
 *
 * Holds the registry by pointer, not owned: it must outlive the holder.
 */
class StageRegistry
{
public:
    template <class Registry>
    StageRegistry(const Registry* registry) : registry(registry), make(&createThrough<Registry>)
    {}

    /** A new stage owned by the caller, or null when the name gives none. */
    pipeline::Connectable* create(const char* name) const { return make(registry, name); }

    /**
     * create, then the stage as a T. A stage of another kind is deleted and
     * null returned, so the caller can leave the member out.
     */
    template <class T>
    T* createAs(const char* name) const
    {
        pipeline::Connectable* stage = create(name);
        T* wanted = dynamic_cast<T*>(stage);
        if (wanted == nullptr) {
            delete stage;
        }
        return wanted;
    }

private:
    template <class Registry>
    static pipeline::Connectable* createThrough(const void* registry, const char* name)
    {
        return static_cast<const Registry*>(registry)->create(name);
    }

    const void* registry;
    pipeline::Connectable* (*make)(const void*, const char*);
};

#endif
