/*
 * Checks that every key in base::keys exists as its own object with its own text. Each text is
 * prefixed with its group name and a colon. Both tables pair each key with the text it must carry.
 * The test compares every text, then counts distinct objects and distinct texts across both
 * tables. A key that no longer exists fails to compile, a renamed text fails its comparison, and
 * two keys sharing an object or a text shrink the counts.
 */
#include "base/PropertyKeys.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

namespace keys = base::keys;

namespace
{
    // Pairs a key object with the exact text its getText must return.
    struct Named
    {
        // Points at the key object itself; its address is what tells keys apart in the object set.
        const base::PropertyKey* key;
        const char* text;
    };

    // Every key the pipeline stages know, in the order of definition.
    const Named VERIFIER_KEYS[] = {
        {&keys::SYSTEM, "verifier:SYSTEM"},
        {&keys::EXPRESSION_INFO, "verifier:EXPRESSION_INFO"},
        {&keys::TRACESTORE, "verifier:TRACESTORE"},
        {&keys::STOP, "verifier:STOP"},
        {&keys::REACHEDSTATE, "verifier:REACHEDSTATE"},
        {&keys::CHECKTRACE, "verifier:CHECKTRACE"},
        {&keys::SILENT, "verifier:SILENT"},
        {&keys::REUSE, "verifier:REUSE"},
        {&keys::EXPRESSION, "verifier:EXPRESSION"},
        {&keys::MINCOST, "verifier:MINCOST"},
        {&keys::JOB, "verifier:JOB"},
        {&keys::INFCOST, "verifier:INFCOST"},
        {&keys::SUPCOST, "verifier:SUPCOST"},
        {&keys::PRUNING, "verifier:PRUNING"},
        {&keys::REMAINING, "verifier:REMAINING"},
        {&keys::PRUNE_SATISFYING_STATES, "verifier:PRUNE_SATISFYING_STATES"},
        {&keys::REDUCE, "verifier:REDUCE"},
        {&keys::PASSEDSIZE, "verifier:PASSEDSIZE"},
        {&keys::RANDOMISE, "verifier:RANDOMISE"},
        {&keys::PRIORITYFUNCTION, "verifier:PRIORITYFUNCTION"},
        {&keys::STATISTICS, "verifier:STATISTICS"},
        {&keys::EDGESELECTOR, "verifier:EDGESELECTOR"},
        {&keys::EXTRAPOLATE_LU, "verifier:EXTRAPOLATE_LU"},
        {&keys::REUSE_KEYS, "verifier:REUSE_KEYS"},
        {&keys::SCALARSET_INFO, "verifier:SCALARSET_INFO"},
        {&keys::SPACEOPT, "verifier:SPACEOPT"},
        {&keys::COLOR_STATE_SET, "verifier:COLOR_STATE_SET"},
        {&keys::STATE_ORDER, "verifier:STATE_ORDER"},
        {&keys::FENWA_DRIFT, "verifier:FENWA_DRIFT"},
        {&keys::TARGET_ORDER, "verifier:TARGET_ORDER"},
        {&keys::SUP_FEEDBACK, "verifier:SUP_FEEDBACK"},
        {&keys::RECORD_SOURCE, "verifier:RECORD_SOURCE"},
        {&keys::TURN_ACTION, "verifier:TURN_ACTION"},
        {&keys::EXTRAPOLATOR_FILTER, "verifier:EXTRAPOLATOR_FILTER"},
        {&keys::ACTIVEPROC, "verifier:ACTIVEPROC"},
        {&keys::PROBABILITY, "verifier:PROBABILITY"},
        {&keys::DELTAMINUS, "verifier:DELTAMINUS"},
        {&keys::DELTAPLUS, "verifier:DELTAPLUS"},
        {&keys::RUNBOUND, "verifier:RUNBOUND"},
        {&keys::ALPHA, "verifier:ALPHA"},
        {&keys::BETA, "verifier:BETA"},
        {&keys::EPSILON, "verifier:EPSILON"},
        {&keys::HISTOBARS, "verifier:HISTOBARS"},
        {&keys::HISTOWIDTH, "verifier:HISTOWIDTH"},
        {&keys::FEEDBACK, "verifier:FEEDBACK"},
        {&keys::NBRUNS, "verifier:NBRUNS"},
        {&keys::RATIO_U0, "verifier:RATIO_U0"},
        {&keys::RATIO_U1, "verifier:RATIO_U1"},
        {&keys::CMPPARAM, "verifier:CMPPARAM"},
        {&keys::SMCCOVER, "verifier:SMCCOVER"},
        {&keys::SMCLOG, "verifier:SMCLOG"},
        {&keys::SMCLOGFILENAME, "verifier:SMCLOGFILENAME"},
        {&keys::SMCSTOPCONDITION, "verifier:SMCSTOPCONDITION"},
        {&keys::SMCDELAYVARIABLE, "verifier:SMCDELAYVARIABLE"},
        {&keys::MEASUREMITLDEPTH, "verifier:MEASUREMITLDEPTH"},
        {&keys::SMCRESOLUTION, "verifier:SMCRESOLUTION"},
        {&keys::DELTATIME, "verifier:DELTATIME"},
        {&keys::OPTIONTRACE, "verifier:OPTIONTRACE"},
        {&keys::SMCSAMPLINGTIME, "verifier:SMCSAMPLINGTIME"},
    };

    // Keys of the base group, whose texts begin with base: rather than verifier:.
    const Named BASE_KEYS[] = {
        {&keys::EXACT_RELATION, "base:EXACT_RELATION"},
        {&keys::FLAG, "base:FLAG"},
        {&keys::SIZE, "base:SIZE"},
    };
}

TEST(PropertyKeysTest, AllKeysExistWithTheirTexts)
{
    // Pins the table's length at 59, so removing an entry from it fails here as well as in the
    // totals.
    EXPECT_EQ(std::size(VERIFIER_KEYS), 59u);
    std::set<const base::PropertyKey*> objects;
    std::set<std::string> texts;
    for (const Named& named : VERIFIER_KEYS) {
        // EXPECT_STREQ compares characters, so the check holds wherever the key's text is stored.
        EXPECT_STREQ(named.key->getText(), named.text);
        objects.insert(named.key);
        // Texts go into a set of std::string, so equal texts held in different buffers still count
        // once.
        texts.insert(named.key->getText());
    }
    for (const Named& named : BASE_KEYS) {
        EXPECT_STREQ(named.key->getText(), named.text);
        objects.insert(named.key);
        texts.insert(named.key->getText());
    }
    // 59 verifier keys plus 3 base keys give 62; a smaller count means two entries share an object
    // or a text.
    EXPECT_EQ(objects.size(), 62u);
    EXPECT_EQ(texts.size(), 62u);
}
