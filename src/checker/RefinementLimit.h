#ifndef KORVAL_CHECKER_REFINEMENTLIMIT_H
#define KORVAL_CHECKER_REFINEMENTLIMIT_H

class AbstractJob;

/**
 * Ends a check whose loop refinement ran past its pass limit: reports
 * "$Refinement_limit_exceeded" through the job (when there is one) and
 * throws SystemException with that text, so that a job that only records
 * the refusal still sees the check end.
 */
[[noreturn]] void refinementLimitExceeded(AbstractJob* job);

#endif
