#ifndef KORVAL_FILTERS_FILTERCONFIGURATION_H
#define KORVAL_FILTERS_FILTERCONFIGURATION_H

#include "base/Object.h"
#include "pipeline/Connectable.h"

#include <cstring>
#include <map>

/**
 * The registry every search chain is built from: a map from a stage name to
 * the factory that makes it. Checkers, auxiliary chains and compound stages
 * ask for "delay-filter" and the like and never name a class, so whoever
 * rewires the registry (a broadcast-aware successor stage, an extrapolation
 * variant, no extrapolation at all) changes every chain built from it.
 *
 * Names are compared by content but stored by address: every name must be a
 * string that outlives the registry (the program's string constants are).
 */
class FilterConfiguration : public base::Object
{
public:
    /** Makes a new stage, owned by the caller; it may ask the registry for its own members. */
    typedef pipeline::Connectable* (*Factory)(const FilterConfiguration* configuration);

    /** The standard names: every stage that exists below the model checker. */
    FilterConfiguration();
    FilterConfiguration(const FilterConfiguration&) = default;
    FilterConfiguration& operator=(const FilterConfiguration&) = default;

    /** A new stage of the name's factory; null when the name has none. */
    pipeline::Connectable* create(const char* name) const;

    /**
     * create(), then the stage as a T: null (and the stage deleted) when it
     * is not one. The result is stored in out as well.
     */
    template <class T>
    T* createObject(T*& out, const char* name) const
    {
        pipeline::Connectable* stage = create(name);
        out = dynamic_cast<T*>(stage);
        if (out == nullptr) {
            delete stage;
        }
        return out;
    }

    /** Registers the factory under the name, replacing an earlier one. */
    void set(const char* name, Factory factory);
    /**
     * The name takes the factory other has now (a copy: later changes of
     * other do not follow). A missing other is registered without factory.
     */
    void alias(const char* name, const char* other);
    /** Forgets the name. */
    void remove(const char* name);
    /** The registered factory; null when the name has none. */
    Factory getFactory(const char* name) const;
    /** The name is registered, with or without factory. */
    bool contains(const char* name) const { return factories.count(name) != 0; }
    /** Number of registered names. */
    size_t size() const noexcept { return factories.size(); }

    /**
     * Changes the factory that registries constructed from now on give a
     * standard name. Stages of layers above this one (the reachability
     * checker) are entered this way by their layer; a name that is not
     * standard is a Bug. Returns the factory the name had before.
     */
    static Factory setStandardFactory(const char* name, Factory factory);

private:
    struct CompareNames
    {
        bool operator()(const char* a, const char* b) const noexcept { return std::strcmp(a, b) < 0; }
    };

    std::map<const char*, Factory, CompareNames> factories;
};

#endif
