/*
 * Defines the one object of every setting key declared in base/PropertyKeys.h, each holding
 * nothing but its display text. Receivers match keys by address, so these definitions are the keys
 * themselves, and the text in each exists only for people reading output or code. The keys are
 * defined in the order the header declares them: the "verifier:" keys of the pipeline stages
 * first, then the "base:" keys of the zone stores.
 */
#include "base/PropertyKeys.h"

// Constant-initialised, so the keys exist before any static constructor runs.
namespace base
{
    namespace keys
    {
        // On its own, a constexpr object at namespace scope would get internal linkage. These keep
        // external linkage only because the extern declaration from the included header is already
        // visible. A new key therefore needs both that declaration and a definition here, or other
        // files cannot link to it.
        constexpr PropertyKey SYSTEM("verifier:SYSTEM");
        constexpr PropertyKey EXPRESSION_INFO("verifier:EXPRESSION_INFO");
        constexpr PropertyKey TRACESTORE("verifier:TRACESTORE");
        // Nothing here ties a key to the kind of value it carries. That is fixed where each
        // setting is read, so a key that carries null looks the same as one that carries a number
        // or an object.
        constexpr PropertyKey STOP("verifier:STOP");
        constexpr PropertyKey REACHEDSTATE("verifier:REACHEDSTATE");
        constexpr PropertyKey CHECKTRACE("verifier:CHECKTRACE");
        constexpr PropertyKey SILENT("verifier:SILENT");
        constexpr PropertyKey REUSE("verifier:REUSE");
        constexpr PropertyKey EXPRESSION("verifier:EXPRESSION");
        constexpr PropertyKey MINCOST("verifier:MINCOST");
        constexpr PropertyKey JOB("verifier:JOB");
        constexpr PropertyKey INFCOST("verifier:INFCOST");
        constexpr PropertyKey SUPCOST("verifier:SUPCOST");
        constexpr PropertyKey PRUNING("verifier:PRUNING");
        constexpr PropertyKey REMAINING("verifier:REMAINING");
        // Texts are never checked for uniqueness and never compared. Renaming a text leaves the
        // key's identity untouched, and two keys with the same text would still be distinct keys.
        constexpr PropertyKey PRUNE_SATISFYING_STATES("verifier:PRUNE_SATISFYING_STATES");
        constexpr PropertyKey REDUCE("verifier:REDUCE");
        constexpr PropertyKey PASSEDSIZE("verifier:PASSEDSIZE");
        constexpr PropertyKey RANDOMISE("verifier:RANDOMISE");
        constexpr PropertyKey PRIORITYFUNCTION("verifier:PRIORITYFUNCTION");
        constexpr PropertyKey STATISTICS("verifier:STATISTICS");
        constexpr PropertyKey EDGESELECTOR("verifier:EDGESELECTOR");
        constexpr PropertyKey EXTRAPOLATE_LU("verifier:EXTRAPOLATE_LU");
        constexpr PropertyKey REUSE_KEYS("verifier:REUSE_KEYS");
        constexpr PropertyKey SCALARSET_INFO("verifier:SCALARSET_INFO");
        constexpr PropertyKey SPACEOPT("verifier:SPACEOPT");
        constexpr PropertyKey COLOR_STATE_SET("verifier:COLOR_STATE_SET");
        constexpr PropertyKey STATE_ORDER("verifier:STATE_ORDER");
        constexpr PropertyKey FENWA_DRIFT("verifier:FENWA_DRIFT");
        constexpr PropertyKey TARGET_ORDER("verifier:TARGET_ORDER");
        constexpr PropertyKey SUP_FEEDBACK("verifier:SUP_FEEDBACK");
        constexpr PropertyKey RECORD_SOURCE("verifier:RECORD_SOURCE");
        constexpr PropertyKey TURN_ACTION("verifier:TURN_ACTION");
        constexpr PropertyKey EXTRAPOLATOR_FILTER("verifier:EXTRAPOLATOR_FILTER");
        constexpr PropertyKey ACTIVEPROC("verifier:ACTIVEPROC");
        constexpr PropertyKey PROBABILITY("verifier:PROBABILITY");
        constexpr PropertyKey DELTAMINUS("verifier:DELTAMINUS");
        constexpr PropertyKey DELTAPLUS("verifier:DELTAPLUS");
        constexpr PropertyKey RUNBOUND("verifier:RUNBOUND");
        constexpr PropertyKey ALPHA("verifier:ALPHA");
        constexpr PropertyKey BETA("verifier:BETA");
        constexpr PropertyKey EPSILON("verifier:EPSILON");
        constexpr PropertyKey HISTOBARS("verifier:HISTOBARS");
        constexpr PropertyKey HISTOWIDTH("verifier:HISTOWIDTH");
        constexpr PropertyKey FEEDBACK("verifier:FEEDBACK");
        constexpr PropertyKey NBRUNS("verifier:NBRUNS");
        constexpr PropertyKey RATIO_U0("verifier:RATIO_U0");
        constexpr PropertyKey RATIO_U1("verifier:RATIO_U1");
        constexpr PropertyKey CMPPARAM("verifier:CMPPARAM");
        constexpr PropertyKey SMCCOVER("verifier:SMCCOVER");
        constexpr PropertyKey SMCLOG("verifier:SMCLOG");
        constexpr PropertyKey SMCLOGFILENAME("verifier:SMCLOGFILENAME");
        constexpr PropertyKey SMCSTOPCONDITION("verifier:SMCSTOPCONDITION");
        constexpr PropertyKey SMCDELAYVARIABLE("verifier:SMCDELAYVARIABLE");
        constexpr PropertyKey MEASUREMITLDEPTH("verifier:MEASUREMITLDEPTH");
        constexpr PropertyKey SMCRESOLUTION("verifier:SMCRESOLUTION");
        constexpr PropertyKey DELTATIME("verifier:DELTATIME");
        constexpr PropertyKey OPTIONTRACE("verifier:OPTIONTRACE");
        constexpr PropertyKey SMCSAMPLINGTIME("verifier:SMCSAMPLINGTIME");

        // The "base:" prefix sets these keys apart only in printed text; they are matched by
        // address just like the "verifier:" keys above.
        constexpr PropertyKey EXACT_RELATION("base:EXACT_RELATION");
        constexpr PropertyKey FLAG("base:FLAG");
        constexpr PropertyKey SIZE("base:SIZE");
    }
}
