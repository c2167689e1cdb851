#ifndef KORVAL_PARSER_TOKENS_H
#define KORVAL_PARSER_TOKENS_H

// The vocabulary shared by the scanner and the grammar: token codes, the
// semantic value record and the token range. The grammar is generated with
// the prefix zalt_ and a pure calling convention, zalt_lex(&value, &range);
// it includes this header before its own definitions, whose guarded blocks
// then give way to these. Its terminals must be declared in the order of the
// codes below (T_ASSIGNMENT first, T_MAX, T_MIN and UOPERATOR last), so that
// its numbering and this one agree.

#include "model/Position.h"

#include <cstdint>
#include <cstring>

#ifndef ZALT_TOKENTYPE
#define ZALT_TOKENTYPE
enum zalt_tokentype
{
    ZALT_EMPTY = -2,
    ZALT_EOF = 0,      // end of input
    ZALT_error = 256,  // the grammar's error token
    ZALT_UNDEF = 257,  // any code the grammar does not know
        T_ASSIGNMENT = 258,
        T_ASSPLUS = 259,
        T_ASSMINUS = 260,
        T_ASSMULT = 261,
        T_ASSDIV = 262,
        T_ASSMOD = 263,
        T_ASSOR = 264,
        T_ASSAND = 265,
        T_ASSXOR = 266,
        T_ASSLSHIFT = 267,
        T_ASSRSHIFT = 268,
        T_EXCLAM = 269,
        T_INCREMENT = 270,
        T_DECREMENT = 271,
        T_PLUS = 272,
        T_MINUS = 273,
        T_MULT = 274,
        T_DIV = 275,
        T_MOD = 276,
        T_OR = 277,
        T_XOR = 278,
        T_LSHIFT = 279,
        T_RSHIFT = 280,
        T_BOOL_AND = 281,
        T_BOOL_OR = 282,
        T_KW_AND = 283,
        T_KW_OR = 284,
        T_KW_IMPLY = 285,
        T_KW_NOT = 286,
        T_SUP = 287,
        T_INF = 288,
        T_COS = 289,
        T_SIN = 290,
        T_EXP = 291,
        T_LOG = 292,
        T_SQRT = 293,
        T_RANDOM = 294,
        T_FORALL = 295,
        T_EXISTS = 296,
        T_SUM = 297,
        T_LT = 298,
        T_LEQ = 299,
        T_EQ = 300,
        T_NEQ = 301,
        T_GEQ = 302,
        T_GT = 303,
        T_FOR = 304,
        T_WHILE = 305,
        T_DO = 306,
        T_BREAK = 307,
        T_CONTINUE = 308,
        T_SWITCH = 309,
        T_IF = 310,
        T_ELSE = 311,
        T_CASE = 312,
        T_DEFAULT = 313,
        T_RETURN = 314,
        T_ASSERT = 315,
        T_PRIORITY = 316,
        T_TYPEDEF = 317,
        T_STRUCT = 318,
        T_CONST = 319,
        T_OLDCONST = 320,
        T_URGENT = 321,
        T_BROADCAST = 322,
        T_TRUE = 323,
        T_FALSE = 324,
        T_META = 325,
        T_SYSTEM = 326,
        T_PROCESS = 327,
        T_STATE = 328,
        T_BRANCH = 329,
        T_COMMIT = 330,
        T_INIT = 331,
        T_TRANS = 332,
        T_SELECT = 333,
        T_GUARD = 334,
        T_SYNC = 335,
        T_ASSIGN = 336,
        T_BEFORE = 337,
        T_AFTER = 338,
        T_PROGRESS = 339,
        T_ARROW = 340,
        T_UNCONTROL_ARROW = 341,
        T_IO = 342,
        T_LABELS = 343,
        T_DEADLOCK = 344,
        T_EF = 345,
        T_EG = 346,
        T_AF = 347,
        T_AG = 348,
        T_LEADSTO = 349,
        T_RESULTSET = 350,
        T_EF_PLUS = 351,
        T_AG_PLUS = 352,
        T_EF_MULT = 353,
        T_AG_MULT = 354,
        T_SCENARIO = 355,
        T_CONTROL = 356,
        T_CONTROL_T = 357,
        T_SIMULATION = 358,
        T_SIMULATE = 359,
        T_CONSISTENCY = 360,
        T_SPECIFICATION = 361,
        T_IMPLEMENTATION = 362,
        T_REFINEMENT = 363,
        T_GANTT = 364,
        T_PMAX = 365,
        T_PROBA = 366,
        T_DIAMOND = 367,
        T_BOX = 368,
        T_HASH = 369,
        T_ERROR = 370,
        T_ID = 371,
        T_TYPENAME = 372,
        T_NAT = 373,
        T_FLOATING = 374,
        T_POS_NEG_MAX = 375,
        T_BOOL = 376,
        T_INT = 377,
        T_CHAN = 378,
        T_CLOCK = 379,
        T_VOID = 380,
        T_SCALAR = 381,
        T_NEW = 382,
        T_NEW_DECLARATION = 383,
        T_NEW_LOCAL_DECL = 384,
        T_NEW_INST = 385,
        T_NEW_SYSTEM = 386,
        T_NEW_PARAMETERS = 387,
        T_NEW_INVARIANT = 388,
        T_NEW_GUARD = 389,
        T_NEW_SYNC = 390,
        T_NEW_ASSIGN = 391,
        T_NEW_SELECT = 392,
        T_EXPONENTIALRATE = 393,
        T_OLD = 394,
        T_OLD_DECLARATION = 395,
        T_OLD_LOCAL_DECL = 396,
        T_OLD_INST = 397,
        T_OLD_PARAMETERS = 398,
        T_OLD_INVARIANT = 399,
        T_OLD_GUARD = 400,
        T_OLD_ASSIGN = 401,
        T_PROPERTY = 402,
        T_EXPRESSION = 403,
        T_EXPRESSION_LIST = 404,
        T_XTA_PROCESS = 405,
        T_PROBABILITY = 406,
        T_INSTANCELINE = 407,
        T_MESSAGE = 408,
        T_UPDATE = 409,
        T_CONDITION = 410,
        T_MITL = 411,
        T_MITL_AND = 412,
        T_MITL_OR = 413,
        T_MITL_NEXT = 414,
    T_MAX = 415,
    T_MIN = 416,
    UOPERATOR = 417
};
typedef enum zalt_tokentype zalt_token_kind_t;
#endif

/** Longest identifier text a token carries; longer words are cut. */
constexpr int ZALT_MAX_IDENTIFIER_LENGTH = 4000;

#if !defined ZALT_STYPE && !defined ZALT_STYPE_IS_DECLARED
/**
 * The semantic value of a token or grammar symbol. The scanner fills
 * `string` for T_ID and T_TYPENAME (NUL-terminated, at most 4000 bytes),
 * `number` for T_NAT and `floating` for T_FLOATING, and nothing else.
 *
 * The grammar copies a value at every shift and every reduction; a copy
 * takes the number's bytes and the text up to its end, not all 4001 bytes.
 */
struct ZALT_STYPE
{
    union
    {
        char string[ZALT_MAX_IDENTIFIER_LENGTH + 1];
        int32_t number;
        double floating;
    };

    // A copy looks for the end of the text, also in a value that holds a
    // number or nothing: the first bytes start as an empty text, so that
    // search always ends within bytes that were written (a number or real
    // overwrites at most the first sizeof(double) bytes; byte 8 stays 0).
    ZALT_STYPE() noexcept { std::memset(string, 0, sizeof(double) + 1); }
    ZALT_STYPE(const ZALT_STYPE& other) noexcept { assign(other); }
    ZALT_STYPE& operator=(const ZALT_STYPE& other) noexcept
    {
        if (this != &other) {
            assign(other);
        }
        return *this;
    }

private:
    void assign(const ZALT_STYPE& other) noexcept
    {
        const void* end = std::memchr(other.string, 0, sizeof(string));
        const size_t text = end == nullptr ? sizeof(string)
                                           : static_cast<size_t>(static_cast<const char*>(end) - other.string) + 1;
        std::memcpy(string, other.string, text > sizeof(double) ? text : sizeof(double));
    }
};
#define ZALT_STYPE_IS_DECLARED 1
#endif

#if !defined ZALT_LTYPE && !defined ZALT_LTYPE_IS_DECLARED
/**
 * A token's range: global character positions, start and end; a new one
 * is (0, INT32_MAX), no position. Not marked trivial, so that the grammar
 * starts its ranges that way and keeps its stacks at their fixed size.
 */
typedef ZALT::position_t ZALT_LTYPE;
#define ZALT_LTYPE_IS_DECLARED 1
#endif

/**
 * The scanner: the next token of the current input buffer. Writes the
 * token's value (see ZALT_STYPE) and its range. A pending start token is
 * returned first, with the range of the last token, without reading input.
 * Returns 0 at the end of the input. Failures of the input machinery throw
 * ZALT::TypeException.
 */
int zalt_lex(ZALT_STYPE* value, ZALT_LTYPE* range);

#endif
