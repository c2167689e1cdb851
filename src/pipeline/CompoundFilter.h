#ifndef KORVAL_PIPELINE_COMPOUNDFILTER_H
#define KORVAL_PIPELINE_COMPOUNDFILTER_H

#include "pipeline/ConnectableCollection.h"
#include "pipeline/Filter.h"

namespace pipeline
{
    /**
     * A stage made of member stages that it owns. Configuration and the
     * prepare and unprepare calls go to every member, never to the
     * compound's own sink (which the derived class links behind its last
     * member). An override of setProperty handles its own keys and then
     * calls this one, so that every key still reaches the members.
     */
    template <class In, class Out>
    class CompoundFilter : public AbstractFilter<In, Out>
    {
    public:
        void prepare() override { members.prepare(); }
        void unprepare() override { members.unprepare(); }
        void setProperty(const base::PropertyKey* key, void* value) override
        {
            members.setProperty(key, value);
        }

    protected:
        ConnectableCollection members;
    };
}

#endif
