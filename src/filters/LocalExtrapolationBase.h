#ifndef KORVAL_FILTERS_LOCALEXTRAPOLATIONBASE_H
#define KORVAL_FILTERS_LOCALEXTRAPOLATIONBASE_H

#include "base/Exceptions.h"
#include "base/Object.h"
#include "base/PropertyKeys.h"
#include "filters/ExtrapolationSupport.h"
#include "filters/Extrapolator.h"
#include "pipeline/Filter.h"
#include "runtime/ExtrapolationInfo.h"
#include "runtime/Location.h"
#include "runtime/ModelVisitor.h"
#include "runtime/Successor.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

/**
 * What the stages with constants per location share: the settings, the
 * lists of constants indexed by a location's global id (filled by the
 * derived class's visitLocation), and tryPut, which extrapolates the
 * successor's zone and passes it on.
 */
template <class Entry>
class LocalExtrapolationBase : public pipeline::AbstractFilter<Successor, Successor>,
                               public ModelVisitor,
                               public Extrapolator
{
public:
    LocalExtrapolationBase() = default;
    LocalExtrapolationBase(const LocalExtrapolationBase&) = delete;
    LocalExtrapolationBase& operator=(const LocalExtrapolationBase&) = delete;

    /**
     * "verifier:SYSTEM" (System*), "verifier:EXPRESSION_INFO"
     * (ExtrapolationInfo*, copied) and "verifier:FENWA_DRIFT" (bool*).
     */
    void setProperty(const base::PropertyKey* key, void* value) override
    {
        if (key == &base::keys::SYSTEM) {
            system = static_cast<System*>(value);
            clockCount = system ? std::max(extrapolation::clockCountOf(*system), 1u) : 1;
        } else if (key == &base::keys::EXPRESSION_INFO) {
            const auto* info = static_cast<const ExtrapolationInfo*>(value);
            if (info != &propertyInfo) {
                propertyInfo = *info;
            }
        } else if (key == &base::keys::FENWA_DRIFT) {
            drift = *static_cast<const bool*>(value);
        }
    }

    /** Extrapolates the successor's zone and passes it on; the next sink's answer. */
    bool tryPut(Successor* successor) override
    {
        extrapolation::extrapolateOwned(*this, *successor->state);
        return sink->tryPut(successor);
    }

    /** The constants of the location with this global id, in increasing clock order. */
    const std::vector<Entry>& getConstants(size_t location) const { return constants[location]; }

protected:
    /** Empty lists for every location, then every location visited; throws Bug without a system. */
    void buildLists(const char* stage)
    {
        if (!system) {
            throw Bug(std::string("The ") + stage + " is prepared without a system");
        }
        clockCount = std::max(extrapolation::clockCountOf(*system), 1u);
        constants.assign(system->getNumberOfLocations(), {});
        system->accept(*this);
    }

    /** The cleared list of the location, for visitLocation to fill. */
    std::vector<Entry>& listOf(const Location& location)
    {
        std::vector<Entry>& list = constants.at(static_cast<size_t>(location.id));
        list.clear();
        return list;
    }

    bool drift = false;
    base::Pointer<System> system;
    std::vector<std::vector<Entry>> constants;
    ExtrapolationInfo propertyInfo;
    uint32_t clockCount = 1;
};

#endif
