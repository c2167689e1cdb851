#ifndef KORVAL_BASE_PROPERTYKEYS_H
#define KORVAL_BASE_PROPERTYKEYS_H

namespace base
{
    /**
     * The key of one pipeline setting (pipeline::Connectable::setProperty).
     * There is exactly one object per key, and receivers compare the key
     * they are given with the objects they know by address: the text only
     * names the key for people and is never compared, so another copy of
     * it is not the key. Keys cannot be copied.
     */
    class PropertyKey
    {
    public:
        constexpr explicit PropertyKey(const char* text) noexcept : text(text) {}
        PropertyKey(const PropertyKey&) = delete;
        PropertyKey& operator=(const PropertyKey&) = delete;

        /** "verifier:" or "base:" followed by the key's name. */
        constexpr const char* getText() const noexcept { return text; }

    private:
        const char* text;
    };

    /**
     * The key objects. The value that goes with each is given where the
     * setting is read; by convention a number or flag is the address of the
     * sender's variable (copied during the call), an object is its address,
     * and a key that is a request by itself ("STOP") carries null.
     */
    namespace keys
    {
        // Settings of the pipeline stages ("verifier:" keys), in the order
        // of their definition.
        extern const PropertyKey SYSTEM;
        extern const PropertyKey EXPRESSION_INFO;
        extern const PropertyKey TRACESTORE;
        extern const PropertyKey STOP;
        extern const PropertyKey REACHEDSTATE;
        extern const PropertyKey CHECKTRACE;
        extern const PropertyKey SILENT;
        extern const PropertyKey REUSE;
        extern const PropertyKey EXPRESSION;
        extern const PropertyKey MINCOST;
        extern const PropertyKey JOB;
        extern const PropertyKey INFCOST;
        extern const PropertyKey SUPCOST;
        extern const PropertyKey PRUNING;
        extern const PropertyKey REMAINING;
        extern const PropertyKey PRUNE_SATISFYING_STATES;
        extern const PropertyKey REDUCE;
        extern const PropertyKey PASSEDSIZE;
        extern const PropertyKey RANDOMISE;
        extern const PropertyKey PRIORITYFUNCTION;
        extern const PropertyKey STATISTICS;
        extern const PropertyKey EDGESELECTOR;
        extern const PropertyKey EXTRAPOLATE_LU;
        extern const PropertyKey REUSE_KEYS;
        extern const PropertyKey SCALARSET_INFO;
        extern const PropertyKey SPACEOPT;
        extern const PropertyKey COLOR_STATE_SET;
        extern const PropertyKey STATE_ORDER;
        extern const PropertyKey FENWA_DRIFT;
        extern const PropertyKey TARGET_ORDER;
        extern const PropertyKey SUP_FEEDBACK;
        extern const PropertyKey RECORD_SOURCE;
        extern const PropertyKey TURN_ACTION;
        extern const PropertyKey EXTRAPOLATOR_FILTER;
        extern const PropertyKey ACTIVEPROC;
        extern const PropertyKey PROBABILITY;
        extern const PropertyKey DELTAMINUS;
        extern const PropertyKey DELTAPLUS;
        extern const PropertyKey RUNBOUND;
        extern const PropertyKey ALPHA;
        extern const PropertyKey BETA;
        extern const PropertyKey EPSILON;
        extern const PropertyKey HISTOBARS;
        extern const PropertyKey HISTOWIDTH;
        extern const PropertyKey FEEDBACK;
        extern const PropertyKey NBRUNS;
        extern const PropertyKey RATIO_U0;
        extern const PropertyKey RATIO_U1;
        extern const PropertyKey CMPPARAM;
        extern const PropertyKey SMCCOVER;
        extern const PropertyKey SMCLOG;
        extern const PropertyKey SMCLOGFILENAME;
        extern const PropertyKey SMCSTOPCONDITION;
        extern const PropertyKey SMCDELAYVARIABLE;
        extern const PropertyKey MEASUREMITLDEPTH;
        extern const PropertyKey SMCRESOLUTION;
        extern const PropertyKey DELTATIME;
        extern const PropertyKey OPTIONTRACE;
        extern const PropertyKey SMCSAMPLINGTIME;

        // Settings of the zone stores ("base:" keys).
        extern const PropertyKey EXACT_RELATION;
        extern const PropertyKey FLAG;
        extern const PropertyKey SIZE;
    }
}

#endif
