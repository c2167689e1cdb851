/*
 * Renders bounds, constraint lists, matrices, zones and federations as text on a stream, and gives
 * each printer a FILE* twin that forwards to it through io::printToFile. Every bound goes through
 * dbm_printBound, which writes the strictness sign and hands the constant to dbm_printRaw, so the
 * infinity words apply everywhere. Two file-scope settings, the row prefix and the federation
 * format flag, are read at print time by dbm_printMatrix and dbm_printFed, so they take effect
 * from the next print on. The diff printers compare two matrices of one dimension entry by entry
 * and colour the entries that differ.
 */
#include "dbm/DbmPrinting.h"

#include "base/FileStreamBuffer.h"
#include "base/WordArray.h"
#include "dbm/Federation.h"
#include "dbm/RawZone.h"
#include "dbm/Zone.h"

#include <memory>

using dbm::bound_t;

namespace {

// Held by address, not copied; dbm_setPrintPrefix maps null to this empty text, so the printers
// can always stream it without a null test.
const char* printPrefix = "";
// False selects the counted form "n DBMs DxD {", true the "Fed(D) {" form; dbm_printFed reads it
// on every call.
bool fedFormat = false;

// HIGHLIGHT starts the red text of a differing entry and PLAIN ends it; every highlighted bound is
// followed by PLAIN, so the colour does not run into the next tab.
const char HIGHLIGHT[] = "\33[1;31m";
const char PLAIN[] = "\33[0;0m";

/** One row of a: its bounds separated by tabs, those that differ from b in red. */
void printRowAgainst(std::ostream& out, const bound_t* a, const bound_t* b, uint32_t dim)
{
    for (uint32_t j = 0; j < dim; ++j) {
        if (j != 0) {
            out << '\t';
        }
        // Entries are compared as encoded words, so "<3" and "<=3" count as different and are
        // highlighted.
        if (a[j] != b[j]) {
            out << HIGHLIGHT;
            dbm_printBound(out, a[j]) << PLAIN;
        } else {
            dbm_printBound(out, a[j]);
        }
    }
    out << '\n';
}

/** "[", the n words printed by print and separated by blanks, "]". */
std::ostream& printArray(std::ostream& out, const int32_t* words, size_t n,
                         std::ostream& (*print)(std::ostream&, int32_t))
{
    out << '[';
    for (size_t k = 0; k < n; ++k) {
        if (k != 0) {
            out << ' ';
        }
        // print is dbm_printRaw or dbm_printBound; bound_t is int32_t, so one array printer serves
        // both.
        print(out, words[k]);
    }
    return out << ']';
}

// Row i of a is printed against row i of b; both are dim x dim matrices stored row after row.
void printRowsAgainst(std::ostream& out, const bound_t* a, const bound_t* b, uint32_t dim)
{
    for (size_t i = 0; i < dim; ++i) {
        printRowAgainst(out, a + i * dim, b + i * dim, dim);
    }
}

} // namespace

namespace dbm {

std::ostream& printConstraint(std::ostream& out, const constraint_t& c)
{
    // The indices follow 'x' directly and the bound follows the second index with no blank: (1, 0,
    // boundLE(5) = 11) prints x1-x0<=5.
    out << 'x' << c.i << "-x" << c.j;
    return dbm_printBound(out, c.bound);
}

} // namespace dbm

void dbm_setPrintPrefix(const char* prefix)
{
    printPrefix = prefix != nullptr ? prefix : "";
}

void dbm_setFedPrintFormat(const void* flag)
{
    // The pointer is only tested against null, never read.
    fedFormat = flag != nullptr;
}

std::ostream& dbm_printRaw(std::ostream& out, int32_t c)
{
    // The two exact infinity constants are tested before the range test, so 0x3fffffff prints INF
    // while 0x40000000 and above print illegal.
    if (c == dbm::infinityConstant) {
        return out << "INF";
    }
    if (c == dbm::minusInfinityConstant) {
        return out << "-INF";
    }
    if (c > dbm::infinityConstant || c < dbm::minusInfinityConstant) {
        return out << "illegal";
    }
    return out << c;
}

std::ostream& dbm_printBound(std::ostream& out, bound_t b)
{
    // boundConstant(infinity) is 0x7ffffffe >> 1 = 0x3fffffff, so infinity prints as "<INF".
    out << (dbm::isStrict(b) ? "<" : "<=");
    return dbm_printRaw(out, dbm::boundConstant(b));
}

std::ostream& dbm_printRawArray(std::ostream& out, const int32_t* values, size_t n)
{
    return printArray(out, values, n, dbm_printRaw);
}

std::ostream& dbm_printBoundArray(std::ostream& out, const bound_t* bounds, size_t n)
{
    return printArray(out, bounds, n, dbm_printBound);
}

std::ostream& dbm_printConstraintList(std::ostream& out, const constraint_t* constraints, size_t n)
{
    for (size_t k = 0; k < n; ++k) {
        if (k != 0) {
            out << ' ';
        }
        out << '(' << constraints[k].i << ")-(" << constraints[k].j << ')';
        dbm_printBound(out, constraints[k].bound);
    }
    return out;
}

std::ostream& dbm_printMatrix(std::ostream& out, const bound_t* dbm, uint32_t dim)
{
    // A null matrix prints nothing; dim 0 prints nothing either, since no row is entered.
    if (dbm == nullptr) {
        return out;
    }
    for (size_t i = 0; i < dim; ++i) {
        out << printPrefix;
        for (size_t j = 0; j < dim; ++j) {
            dbm_printBound(out, dbm[i * dim + j]) << '\t';
        }
        out << "\\\n";
    }
    return out;
}

std::ostream& dbm_printMatrixList(std::ostream& out, const dbm::matrixnode_t* first, uint32_t dim)
{
    out << "{\n";
    // A null first prints only "{\n}\n". Every matrix row already ends in a line feed, so the
    // extra '\n' between nodes leaves one blank line.
    for (const dbm::matrixnode_t* node = first; node != nullptr; node = node->next) {
        if (node != first) {
            out << '\n';
        }
        dbm_printMatrix(out, node->matrix(), dim);
    }
    return out << "}\n";
}

std::ostream& dbm_printZone(std::ostream& out, const dbm::zone_t& zone)
{
    // An empty zone gives no text at all, not even a line feed.
    if (zone.isEmpty()) {
        return out;
    }
    return dbm_printMatrix(out, zone.getMatrix(), zone.getDimension());
}

std::ostream& dbm_printFed(std::ostream& out, const dbm::fed_t& fed)
{
    const uint32_t n = fed.size();
    const uint32_t dim = fed.getDimension();
    // An empty federation prints its dimension and empty braces, with no line feed and no row
    // prefix, in either format.
    if (n == 0) {
        if (fedFormat) {
            return out << "Fed(" << dim << ") {}";
        }
        return out << 0u << " DBM " << dim << 'x' << dim << "{}";
    }

    if (fedFormat) {
        out << "Fed(" << dim << ") {";
        // Only several zones get square brackets, closed by "]}" at the end: two zones of
        // dimension 3 give "Fed(3) {[\n", prefix, " matrix\\\n", the first matrix, prefix and
        // ",matrix\\\n", the second, then prefix and "]}".
        if (n > 1) {
            out << "[\n" << printPrefix;
        }
        out << " matrix\\\n";
    } else {
        // Two zones of dimension 3 give "2 DBMs 3x3 {\n", the matrices separated by the prefix and
        // ",\n", then the prefix and "}"; one zone gives "1 DBM 3x3 {\n".
        out << n << (n < 2 ? " DBM " : " DBMs ") << dim << 'x' << dim << " {\n";
    }

    if (dim == 1) {
        // Every zone of one clock is the same single entry.
        out << "<=" << 0;
        // In the fed form the text ends right after " }", without the trailing prefix or the "]"
        // written at the end for other dimensions.
        if (fedFormat) {
            return out << " }";
        }
        out << '\n';
    } else {
        bool first = true;
        // Each zone's rows come from dbm_printMatrix, which writes the row prefix itself, so only
        // the separators add it here.
        for (const dbm::zone_t& zone : fed) {
            if (!first) {
                out << printPrefix << (fedFormat ? ",matrix\\\n" : ",\n");
            }
            first = false;
            dbm_printZone(out, zone);
        }
    }
    return out << printPrefix << (fedFormat && n > 1 ? "]}" : "}");
}

std::ostream& dbm_printDiff(std::ostream& out, const bound_t* a, const bound_t* b, uint32_t dim)
{
    out << "DBM diff " << dim << 'x' << dim << ":\n";
    // With dim 0 only the header and a line feed are written; neither matrix is read.
    if (dim == 0) {
        return out << '\n';
    }
    // The comparison is printed twice with the roles swapped, so a differing entry shows in red in
    // both matrices.
    printRowsAgainst(out, a, b, dim);
    out << '\n';
    printRowsAgainst(out, b, a, dim);
    return out;
}

std::ostream& dbm_printClosureDiff(std::ostream& out, const bound_t* dbm, uint32_t dim)
{
    const size_t words = static_cast<size_t>(dim) * dim;
    // At least one word is allocated so that dim 0 still has a valid array; the unique_ptr frees
    // it on every path, an exception from printing included.
    std::unique_ptr<bound_t[]> closed(new bound_t[words == 0 ? 1 : words]);
    base_copyWords(closed.get(), dbm, words);
    // Only the copy is closed; the diff then shows the caller's matrix first and its closure
    // second.
    dbm_close(closed.get(), dim);
    if (dbm_hasNegativeDiagonal(closed.get(), dim)) {
        out << HIGHLIGHT << "Warning: empty DBM!" << PLAIN << ' ';
    }
    return dbm_printDiff(out, dbm, closed.get(), dim);
}

const char* dbm_relationName(dbm::relcode_t relation)
{
    switch (relation) {
    case dbm::Different:
        return "Different";
    case dbm::Superset:
        return "Superset";
    case dbm::Subset:
        return "Subset";
    case dbm::Equal:
        return "Equal";
    }
    // Reached for every code that is none of the four listed cases, since the switch has no
    // default.
    return "Error";
}

void dbm_fprintRaw(FILE* out, int32_t c)
{
    io::printToFile(out, [&](std::ostream& s) { dbm_printRaw(s, c); });
}

void dbm_fprintBound(FILE* out, bound_t b)
{
    io::printToFile(out, [&](std::ostream& s) { dbm_printBound(s, b); });
}

void dbm_fprintRawArray(FILE* out, const int32_t* values, size_t n)
{
    io::printToFile(out, [&](std::ostream& s) { dbm_printRawArray(s, values, n); });
}

void dbm_fprintBoundArray(FILE* out, const bound_t* bounds, size_t n)
{
    io::printToFile(out, [&](std::ostream& s) { dbm_printBoundArray(s, bounds, n); });
}

void dbm_fprintConstraintList(FILE* out, const constraint_t* constraints, size_t n)
{
    io::printToFile(out, [&](std::ostream& s) { dbm_printConstraintList(s, constraints, n); });
}

void dbm_fprintMatrix(FILE* out, const bound_t* dbm, uint32_t dim)
{
    io::printToFile(out, [&](std::ostream& s) { dbm_printMatrix(s, dbm, dim); });
}

void dbm_fprintMatrixList(FILE* out, const dbm::matrixnode_t* first, uint32_t dim)
{
    io::printToFile(out, [&](std::ostream& s) { dbm_printMatrixList(s, first, dim); });
}

void dbm_fprintDiff(FILE* out, const bound_t* a, const bound_t* b, uint32_t dim)
{
    io::printToFile(out, [&](std::ostream& s) { dbm_printDiff(s, a, b, dim); });
}

void dbm_fprintClosureDiff(FILE* out, const bound_t* dbm, uint32_t dim)
{
    io::printToFile(out, [&](std::ostream& s) { dbm_printClosureDiff(s, dbm, dim); });
}
