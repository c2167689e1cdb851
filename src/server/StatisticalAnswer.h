#ifndef KORVAL_SERVER_STATISTICALANSWER_H
#define KORVAL_SERVER_STATISTICALANSWER_H

#include "checker/VerifierOptions.h"

#include <ostream>
#include <string>

class AbstractJob;

/**
 * The pieces of a check's result block that follow its "M" piece: the "R"
 * piece (an interval or a value) and the plot text of a statistical
 * answer, every line ending with a backslash and a line feed. Unescaped:
 * the caller writes the text with its "." doubled. Numbers use the default
 * formatting of a fresh stream. Empty for symbolic checks.
 */
std::string statisticalResultText(const AbstractJob& job, const VerifierOptions& options);

/** The plot of the series of a parametric probability comparison. */
void writeComparisonPlot(const AbstractJob& job, std::ostream& out);

#endif
