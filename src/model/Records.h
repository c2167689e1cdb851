#ifndef KORVAL_MODEL_RECORDS_H
#define KORVAL_MODEL_RECORDS_H

// The records of a parsed model, one family per header: declarations
// (variables, functions, progress measures, IO declarations, Gantt charts,
// channel priorities), instances, scenario-chart parts, templates with their
// locations and edges, and errors.

#include "model/Chart.h"
#include "model/Declarations.h"
#include "model/Error.h"
#include "model/Instance.h"
#include "model/Template.h"

#endif
