#ifndef KORVAL_MODEL_CHART_H
#define KORVAL_MODEL_CHART_H

#include "model/Expression.h"
#include "model/Instance.h"

#include <cstdint>
#include <vector>

namespace ZALT
{
    /**
     * An instance line of a scenario chart: the line as an instance of a
     * template. Its symbol's user data points to this record. Chart records
     * compare lines by instanceNumber, never by address.
     */
    struct instanceLine_t : instance_t
    {
        int32_t instanceNumber = 0;  // position in the chart's list of lines

        /** Makes the line an instance of instantiated (see ZALT::instantiate). */
        void instantiate(const instance_t& instantiated, const frame_t& parameters,
                         const std::vector<expression_t>& arguments);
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
     * record numbered -1, never to null.
     */
    struct simregion_t
    {
        int32_t number = -1;
        message_t* message = nullptr;
        condition_t* condition = nullptr;
        update_t* update = nullptr;
    };

    /** A cut of a chart: a set of regions. */
    struct simregion_cut_t
    {
        int32_t number = -1;
        std::vector<simregion_t> simregions;
    };
}

#endif
