#ifndef KORVAL_CHECKER_LIVENESSTIME_H
#define KORVAL_CHECKER_LIVENESSTIME_H

#include "dbm/Federation.h"

class SymbolicState;

/** No time passes in the state: an urgent or committed location, or an enabled urgent synchronisation. */
bool isUrgentState(SymbolicState& state);

/**
 * The zone becomes its past, keeping still the clocks whose rate is 0 in
 * the state's locations (when the model has clock rates).
 */
void pastInState(SymbolicState& state, dbm::fed_t& zone);

#endif
