#ifndef KORVAL_DBM_DBMPRINTING_H
#define KORVAL_DBM_DBMPRINTING_H

#include "dbm/Bound.h"
#include "dbm/RawZoneRelations.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ostream>

// Text forms of bounds, constraints, matrices, zones and federations for
// diagnostics. Each stream printer returns its stream; the file-handle twins
// (dbm_fprint...) write the same text and flush the handle. Numbers use the
// stream's integer formatting, so its number base applies.
//
// Two process-wide settings shape the matrix and federation forms: a row
// prefix, written at the start of every matrix row and before the
// separators and closing brace of a federation, and the federation format
// (the counted form "2 DBMs 3x3 {" or the "Fed(3) {" form). Both are plain
// globals: printing happens on the one thread.

namespace dbm {

class zone_t;
class fed_t;

/**
 * A node of a list of matrices: the link word, then the dim x dim words of
 * the matrix right behind it. A null link ends the list.
 */
struct matrixnode_t
{
    const matrixnode_t* next;

    const bound_t* matrix() const noexcept { return reinterpret_cast<const bound_t*>(this + 1); }
    bound_t* matrix() noexcept { return reinterpret_cast<bound_t*>(this + 1); }
};

/** "x<i>-x<j>" and the bound, without blanks: x1-x0<=5. */
std::ostream& printConstraint(std::ostream& out, const constraint_t& c);

} // namespace dbm

/**
 * The row prefix (null: the empty text). The text is not copied: it must
 * outlive every print that uses it.
 */
void dbm_setPrintPrefix(const char* prefix);

/** Non-null selects the "Fed(" form of dbm_printFed, null the counted form. */
void dbm_setFedPrintFormat(const void* flag);

/**
 * A constant: "INF" for 0x3fffffff, "-INF" for -0x3fffffff, "illegal"
 * beyond either, else the number.
 */
std::ostream& dbm_printRaw(std::ostream& out, int32_t c);
void dbm_fprintRaw(FILE* out, int32_t c);

/** "<=" or "<", then the constant as dbm_printRaw writes it (infinity: "<INF"). */
std::ostream& dbm_printBound(std::ostream& out, dbm::bound_t b);
void dbm_fprintBound(FILE* out, dbm::bound_t b);

/** "[", the n constants separated by blanks, "]". */
std::ostream& dbm_printRawArray(std::ostream& out, const int32_t* values, size_t n);
void dbm_fprintRawArray(FILE* out, const int32_t* values, size_t n);

/** "[", the n bounds separated by blanks, "]". */
std::ostream& dbm_printBoundArray(std::ostream& out, const dbm::bound_t* bounds, size_t n);
void dbm_fprintBoundArray(FILE* out, const dbm::bound_t* bounds, size_t n);

/** Each constraint as "(i)-(j)" and its bound, separated by blanks. */
std::ostream& dbm_printConstraintList(std::ostream& out, const constraint_t* constraints, size_t n);
void dbm_fprintConstraintList(FILE* out, const constraint_t* constraints, size_t n);

/**
 * One line per row: the row prefix, every bound followed by a tab, then a
 * backslash. Nothing for a null matrix or dimension 0.
 */
std::ostream& dbm_printMatrix(std::ostream& out, const dbm::bound_t* dbm, uint32_t dim);
void dbm_fprintMatrix(FILE* out, const dbm::bound_t* dbm, uint32_t dim);

/** "{", a line feed, the matrices of the list separated by blank lines, "}" and a line feed. */
std::ostream& dbm_printMatrixList(std::ostream& out, const dbm::matrixnode_t* first, uint32_t dim);
void dbm_fprintMatrixList(FILE* out, const dbm::matrixnode_t* first, uint32_t dim);

/** The zone's matrix as dbm_printMatrix writes it; nothing for an empty zone. */
std::ostream& dbm_printZone(std::ostream& out, const dbm::zone_t& zone);

/** The zones' matrices in the federation format chosen by dbm_setFedPrintFormat. */
std::ostream& dbm_printFed(std::ostream& out, const dbm::fed_t& fed);

/**
 * "DBM diff DxD:", then the rows of a with the entries that differ from b in
 * red, a blank line, and the rows of b with the entries that differ from a
 * in red. Entries are separated by tabs; no row prefix.
 */
std::ostream& dbm_printDiff(std::ostream& out, const dbm::bound_t* a, const dbm::bound_t* b,
                            uint32_t dim);
void dbm_fprintDiff(FILE* out, const dbm::bound_t* a, const dbm::bound_t* b, uint32_t dim);

/**
 * The matrix against its closure with dbm_printDiff, so the entries that
 * closing tightens show in red; a red "Warning: empty DBM!" comes first when
 * the closure is empty.
 */
std::ostream& dbm_printClosureDiff(std::ostream& out, const dbm::bound_t* dbm, uint32_t dim);
void dbm_fprintClosureDiff(FILE* out, const dbm::bound_t* dbm, uint32_t dim);

/** "Different", "Superset", "Subset" or "Equal"; "Error" for any other code. */
const char* dbm_relationName(dbm::relcode_t relation);

#endif
