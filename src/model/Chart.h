#ifndef KORVAL_MODEL_CHART_H
#define KORVAL_MODEL_CHART_H

#include "model/Expression.h"
#include "model/Instance.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZALT
{
    /**
     * An instance line of a scenario chart: the line as an instance of a
     * template. Its symbol's user data points to this record. Chart records
     * compare lines by instanceNumber, never by address.
     */
    struct simregion_t;

    struct instanceLine_t : instance_t
    {
        int32_t instanceNumber = 0;  // position in the chart's list of lines

        /** Makes the line an instance of instantiated (see ZALT::instantiate). */
        void instantiate(const instance_t& instantiated, const frame_t& parameters,
                         const std::vector<expression_t>& arguments);

        /** The regions with a part on this line (the message from or to
            it, an update anchored on it, a condition spanning it), sorted
            by location. */
        std::vector<simregion_t> getSimregions(const std::vector<simregion_t>& regions) const;
    };

    // The parts of a chart. A default record (number -1) is absent: it
    // stands for the missing part of a simultaneous region. Parts at the
    // same location (vertical position) form one region.

    struct message_t
    {
        int32_t number = -1;
        int32_t location = 0;
        instanceLine_t* source = nullptr;
        instanceLine_t* target = nullptr;
        expression_t label;  // the channel
        bool prechart = false;
    };

    struct update_t
    {
        int32_t number = -1;
        int32_t location = 0;
        instanceLine_t* anchor = nullptr;
        expression_t label;
        bool prechart = false;
    };

    struct condition_t
    {
        int32_t number = -1;
        int32_t location = 0;
        std::vector<instanceLine_t*> anchors;  // the lines it spans, in the order given
        expression_t label;
        bool prechart = false;
        bool hot = false;
    };

    /**
     * A simultaneous region: the message, condition and update at one
     * position of a chart. A part the region lacks points to a placeholder
     * record numbered -1, never to null (a default-constructed region has
     * null parts, which count as absent too).
     *
     * The placeholders belong to the region: they live in a block that the
     * region and its copies share, freed with the last of them.
     */
    struct simregion_t
    {
        struct placeholders_t;

        int32_t number = -1;
        message_t* message = nullptr;
        condition_t* condition = nullptr;
        update_t* update = nullptr;
        std::shared_ptr<placeholders_t> placeholders;  // null when no part is absent

        /** The location of the message, else of the condition, else of the
            update (the first present); -1 when none is present. */
        int32_t getLocation() const;
        /** The prechart flag of the first present part; false when none. */
        bool inPrechart() const;
        /** "s(m:label c: HOT label u:label)", with only the present parts. */
        std::string toString() const;
    };

    /** Orders regions by location. */
    struct compare_simregion
    {
        bool operator()(const simregion_t& a, const simregion_t& b) const
        {
            return a.getLocation() < b.getLocation();
        }
    };

    /** A cut of a chart: a set of regions. */
    struct simregion_cut_t
    {
        int32_t number = -1;  // not read by the operations
        std::vector<simregion_t> simregions;

        /** Removes the first region with the number, when there is one. */
        void erase(int32_t region);
        bool contains(int32_t region) const;
        /** Whether every region is in the prechart (true for an empty cut). */
        bool inPrechart() const;
        /** Whether every region, and the given one, is in the prechart. */
        bool inPrechart(const simregion_t& region) const;
        /** The same region numbers with the same multiplicity, in any order. */
        bool equals(const simregion_cut_t& other) const;
    };
}

#endif
