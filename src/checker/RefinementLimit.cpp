/*
 * Reports the refinement-limit text to the job, if one is given, then always throws it.
 */
#include "checker/RefinementLimit.h"

#include "base/Exceptions.h"
#include "checker/AbstractJob.h"

void refinementLimitExceeded(AbstractJob* job)
{
    static const char message[] = "$Refinement_limit_exceeded";
    if (job != nullptr) {
        job->error(message);
    }
    throw SystemException("%s", message);
}
