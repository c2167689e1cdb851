#ifndef KORVAL_RUNTIME_PROPERTYTYPE_H
#define KORVAL_RUNTIME_PROPERTYTYPE_H

/** The kind of check a query asks for; the codes are those the checkers
    and the client exchange. Codes 7 to 14 are the statistical queries. */
enum PropertyType
{
    PT_AG = 0,
    PT_EF = 1,
    PT_EG = 2,
    PT_AF = 3,
    PT_LEADSTO = 4,
    PT_AG_ROBUST = 5,
    PT_EF_ROBUST = 6,
    PT_PROB_TEST_BOX = 7,
    PT_PROB_TEST_DIAMOND = 8,
    PT_PROB_ESTIMATE_BOX = 9,
    PT_PROB_ESTIMATE_DIAMOND = 10,
    PT_PROB_COMPARE = 11,
    PT_EXPECTATION = 12,
    PT_SIMULATE = 13,
    PT_SIMULATE_FILTER = 14,
    PT_SUP = 40,
    PT_INF = 41,
    PT_SCENARIO = 43,
    PT_MITL = 44
};

#endif
