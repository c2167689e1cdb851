/*
 * Fills each new registry from a static table of standard stage names, and answers create by
 * looking the name up and calling its factory with the registry. The table is shared by every
 * registry. setStandardFactory changes the table, but the constructor copies its factories in, so
 * only registries constructed afterwards see the change. The gaml name is never a factory of its
 * own: the constructor aliases it to the extrapolation factory, and setStandardFactory refuses it.
 */
#include "filters/FilterConfiguration.h"

#include "base/Exceptions.h"
#include "filters/CanonizeZoneFilter.h"
#include "filters/DelayFilter.h"
#include "filters/DistanceFilter.h"
#include "filters/ExtrapolationFilter.h"
#include "filters/LULocalExtrapolationFilter.h"
#include "filters/LazyCopyFilter.h"
#include "filters/LocalExtrapolationFilter.h"
#include "filters/PriorityFilter.h"
#include "filters/QueryFilter.h"
#include "filters/SuccessorFilter.h"
#include "filters/TraceStoreFilter.h"
#include "filters/TransitionFilter.h"
#include "runtime/System.h" // the transition stage's destructor releases its System

#include <iterator>

namespace
{
    /** A factory for a stage whose own factory takes no registry. */
    template <class T>
    pipeline::Connectable* plain(const FilterConfiguration*)
    {
        // The registry argument is ignored.
        return T::newInstance();
    }

    struct StandardEntry
    {
        const char* name;
        FilterConfiguration::Factory factory;
    };

    // The standard names in registration order. A null factory names a stage
    // whose factory is entered later (setStandardFactory) or by its own
    // stage's code; creating it gives null until then.
    StandardEntry standard[] = {
        {"extrapolation-filter", &plain<ExtrapolationFilter>},
        {"gaml-extrapolation-filter", nullptr}, // a copy of "extrapolation-filter"
        {"difference-extrapolation-filter", &plain<ExtrapolationFilter>},
        {"local-extrapolation-filter", &plain<LocalExtrapolationFilter>},
        {"lu-local-extrapolation-filter", &plain<LULocalExtrapolationFilter>},
        {"delay-filter", &plain<DelayFilter>},
        {"successor-filter", &plain<SuccessorFilter>},
        {"successor-filter-liveness", &plain<SuccessorFilter>},
        {"transition-filter", &plain<TransitionFilter>},
        {"transition-filter-liveness", &plain<TransitionFilter>},
        {"tracestore-filter", &plain<TraceStoreFilter>},
        {"copy-filter", &plain<LazyCopyFilter>},
        {"priority-filter", &plain<PriorityFilter>},
        {"query-filter", &plain<QueryFilter>},
        {"expansion-filter", nullptr},
        {"canonize-filter", &plain<CanonizeZoneFilter>},
        {"reachability-filter", nullptr},
        {"distance-filter", &plain<DistanceFilter>},
    };

    const char* const gaml = "gaml-extrapolation-filter";
}

FilterConfiguration::FilterConfiguration()
{
    for (const StandardEntry& entry : standard) {
        // Entries are handled in table order, so "extrapolation-filter", listed before it, is
        // already registered when the alias copies its factory. Listing the gaml entry first would
        // copy a null factory.
        if (std::strcmp(entry.name, gaml) == 0) {
            alias(entry.name, "extrapolation-filter");
        } else {
            set(entry.name, entry.factory);
        }
    }
}

pipeline::Connectable* FilterConfiguration::create(const char* name) const
{
    Factory factory = getFactory(name);
    // An unknown name and a name registered without factory both give null; neither is an error.
    return factory == nullptr ? nullptr : factory(this);
}

void FilterConfiguration::set(const char* name, Factory factory)
{
    // For a name already present, the map keeps the first pointer as key and only replaces the
    // factory.
    factories[name] = factory;
}

void FilterConfiguration::alias(const char* name, const char* other)
{
    // operator[] registers a missing other without factory, as it should.
    Factory factory = factories[other];
    factories[name] = factory;
}

void FilterConfiguration::remove(const char* name)
{
    // Erasing an unregistered name does nothing.
    factories.erase(name);
}

FilterConfiguration::Factory FilterConfiguration::getFactory(const char* name) const
{
    auto found = factories.find(name);
    return found == factories.end() ? nullptr : found->second;
}

FilterConfiguration::Factory FilterConfiguration::setStandardFactory(const char* name, Factory factory)
{
    // Checked before the table search, so the gaml entry's null factory is never replaced.
    if (std::strcmp(name, gaml) == 0) {
        throw Bug("The standard gaml-extrapolation-filter is a copy of extrapolation-filter");
    }
    for (StandardEntry& entry : standard) {
        if (std::strcmp(entry.name, name) == 0) {
            Factory previous = entry.factory;
            entry.factory = factory;
            // Only the static table changes; registries already constructed keep the factories
            // they copied.
            return previous;
        }
    }
    // Reached when no entry's name matches by content.
    throw Bug(std::string("Not a standard filter name: ") + name);
}
