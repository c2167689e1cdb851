#ifndef KORVAL_MODEL_CONSTANTS_H
#define KORVAL_MODEL_CONSTANTS_H

#include <cstdint>
#include <limits>

namespace ZALT
{
    namespace Constants
    {
        /**
         * The kind of every expression node and type node of the model
         * library. The numbers are fixed: code all over the system tests
         * ranges of kinds and indexes tables by kind. The underlying type is
         * fixed as well, so that any number a builder passes in is a value of
         * the enumeration (numbers outside 0..145 are no kind).
         */
        enum kind_t : int32_t {
            // Expression kinds (0..101). RATE, FRACTION, CONSTANT, ARRAY and
            // DOUBLE double as type kinds.
            PLUS = 0,
            MINUS = 1,
            MULT = 2,
            DIV = 3,
            MOD = 4,
            BIT_AND = 5,
            BIT_OR = 6,
            XOR = 7,
            LSHIFT = 8,
            RSHIFT = 9,
            AND = 10,
            OR = 11,
            MIN = 12,
            MAX = 13,
            RATE = 14,
            FRACTION = 15,
            LT = 16,
            LE = 17,
            EQ = 18,
            NEQ = 19,
            GE = 20,
            GT = 21,
            SIMULATION_LE = 22,
            SIMULATION_GE = 23,
            REFINEMENT_LE = 24,
            REFINEMENT_GE = 25,
            COMPOSITION = 26,
            CONJUNCTION = 27,
            QUOTIENT = 28,
            NOT = 29,
            FORALL = 30,
            EXISTS = 31,
            SUM = 32,
            COS = 33,
            SIN = 34,
            LOG = 35,
            EXP = 36,
            SQRT = 37,
            RANDOM = 38,
            ASSIGN = 39,
            ASSPLUS = 40,
            ASSMINUS = 41,
            ASSDIV = 42,
            ASSMOD = 43,
            ASSMULT = 44,
            ASSAND = 45,
            ASSOR = 46,
            ASSXOR = 47,
            ASSLSHIFT = 48,
            ASSRSHIFT = 49,
            EF = 50,
            EG = 51,
            AF = 52,
            AG = 53,
            LEADSTO = 54,
            A_UNTIL = 55,
            A_WEAKUNTIL = 56,
            AG_MULT = 57,
            EF_MULT = 58,
            AG_AND_AF = 59,
            PROPERTY_KIND_60 = 60,
            PROBA_MIN_BOX = 61,
            PROBA_MIN_DIAMOND = 62,
            PROBA_BOX = 63,
            PROBA_DIAMOND = 64,
            PROBA_CMP = 65,
            PROBA_EXP = 66,
            SIMULATE = 67,
            SIMULATE_WITH_PREDICATE = 68,
            BOX = 69,      // path marker of probability queries, never a node
            DIAMOND = 70,  // path marker of probability queries, never a node
            CONTROL = 71,
            SET_CONTROL = 72,
            EF_CONTROL = 73,
            CONTROL_T2 = 74,
            CONTROL_T1 = 75,
            CONTROL_T0 = 76,
            TIO_PROPERTY = 77,
            RESTRICTION = 78,
            IMPLEMENTATION = 79,
            SPECIFICATION = 80,
            STRUCT_COMPOSITION = 81,
            SUP = 82,
            INF = 83,
            SCENARIO = 84,
            SCENARIO_BOUNDS = 85,
            IDENTIFIER = 86,
            CONSTANT = 87,
            ARRAY = 88,
            POSTINCREMENT = 89,
            PREINCREMENT = 90,
            POSTDECREMENT = 91,
            PREDECREMENT = 92,
            UNARY_MINUS = 93,
            LIST = 94,
            DOT = 95,
            INLINEIF = 96,
            COMMA = 97,
            SYNC = 98,
            DEADLOCK = 99,
            FUNCALL = 100,
            DOUBLE = 101,

            // Type kinds (102..138).
            UNKNOWN = 102,
            VOID_TYPE = 103,
            CLOCK = 104,
            INT = 105,
            BOOL = 106,
            SCALAR = 107,
            LOCATION = 108,
            CHANNEL = 109,
            COST = 110,
            INVARIANT = 111,
            INVARIANT_WITH_RATES = 112,
            GUARD = 113,
            DIFF = 114,
            CONSTRAINT = 115,
            REAL_EXPRESSION = 116,
            FORMULA = 117,
            BRANCHPOINT = 118,
            NUMBER = 119,
            TIOGRAPH = 120,
            INSTANCE_LINE = 121,
            MESSAGE = 122,
            CONDITION = 123,
            UPDATE = 124,
            RANGE = 125,
            LABEL = 126,
            STRUCT = 127,
            REF = 128,
            URGENT = 129,
            COMMITTED = 130,
            BROADCAST = 131,
            TYPEDEF = 132,
            PROCESS = 133,
            PROCESS_SET = 134,
            INSTANCE = 135,
            META = 136,
            FUNCTION = 137,
            LSC_INSTANCE = 138,

            // Kinds of metric interval temporal logic formulas (139..145).
            MITL_FORMULA = 139,
            MITL_RELEASE = 140,
            MITL_UNTIL = 141,
            MITL_CONJ = 142,
            MITL_DISJ = 143,
            MITL_NEXT = 144,
            MITL_ATOM = 145
        };

        constexpr int32_t FIRST_KIND = PLUS;
        constexpr int32_t LAST_KIND = MITL_ATOM;

        /** Whether a number is a kind at all. */
        constexpr bool isKind(int32_t kind) noexcept
        {
            return kind >= FIRST_KIND && kind <= LAST_KIND;
        }

        /** The eleven assignment kinds, ASSIGN first. */
        constexpr bool isAssignment(int32_t kind) noexcept
        {
            return kind >= ASSIGN && kind <= ASSRSHIFT;
        }

        /** The increment and decrement kinds. */
        constexpr bool isIncrementOrDecrement(int32_t kind) noexcept
        {
            return kind >= POSTINCREMENT && kind <= PREDECREMENT;
        }

        /** The kinds that only type nodes carry. */
        constexpr bool isTypeKind(int32_t kind) noexcept
        {
            return kind >= UNKNOWN && kind <= LSC_INSTANCE;
        }

        constexpr bool isMitlKind(int32_t kind) noexcept
        {
            return kind >= MITL_FORMULA && kind <= MITL_ATOM;
        }

        /** Arity of the n-ary kinds: the node holds its count in its value. */
        constexpr int32_t VARIABLE_ARITY = -1;

        /**
         * The number of sub-expressions of an expression node of the kind:
         * VARIABLE_ARITY for the n-ary kinds, 0 for the leaves, the markers,
         * the type kinds and every number that is no kind.
         */
        constexpr int32_t getArity(int32_t kind) noexcept
        {
            switch (kind) {
            case COMPOSITION: case CONJUNCTION: case SIMULATE:
            case SIMULATE_WITH_PREDICATE: case STRUCT_COMPOSITION: case LIST:
            case FUNCALL:
                return VARIABLE_ARITY;
            case RATE: case NOT: case COS: case SIN: case LOG: case EXP:
            case SQRT: case RANDOM: case EF: case EG: case AF: case AG:
            case AG_MULT: case EF_MULT: case PROPERTY_KIND_60: case CONTROL:
            case EF_CONTROL: case CONTROL_T0: case IMPLEMENTATION:
            case SPECIFICATION: case SCENARIO: case POSTINCREMENT:
            case PREINCREMENT: case POSTDECREMENT: case PREDECREMENT:
            case UNARY_MINUS: case DOT: case SYNC: case MITL_FORMULA:
            case MITL_NEXT: case MITL_ATOM:
                return 1;
            case CONTROL_T2: case INLINEIF:
                return 3;
            case PROBA_MIN_BOX: case PROBA_MIN_DIAMOND: case PROBA_BOX:
            case PROBA_DIAMOND: case MITL_RELEASE: case MITL_UNTIL:
                return 4;
            case PROBA_EXP:
                return 5;
            case PROBA_CMP:
                return 8;
            case BOX: case DIAMOND: case IDENTIFIER: case CONSTANT:
            case DEADLOCK: case DOUBLE:
                return 0;
            default:
                // Every remaining expression kind and MITL kind is binary.
                return isKind(kind) && !isTypeKind(kind) ? 2 : 0;
            }
        }

        /** Marks the kinds that have no printing precedence. */
        constexpr int32_t NO_PRECEDENCE = std::numeric_limits<int32_t>::min();

        /**
         * The printing precedence of the kind (higher binds tighter), or
         * NO_PRECEDENCE for the kinds that cannot be printed: the unary
         * query form, probability comparison, simulation with a predicate,
         * the two path markers, the type kinds and every number that is no
         * kind.
         */
        constexpr int32_t getPrecedence(int32_t kind) noexcept
        {
            switch (kind) {
            case IDENTIFIER: case CONSTANT: case DEADLOCK: case FUNCALL:
                return 110;
            case RATE: case COS: case SIN: case LOG: case EXP: case SQRT:
            case RANDOM: case ARRAY: case POSTINCREMENT: case PREINCREMENT:
            case POSTDECREMENT: case PREDECREMENT: case DOT: case DOUBLE:
                return 100;
            case NOT: case UNARY_MINUS:
                return 90;
            case MULT: case DIV: case MOD:
                return 80;
            case PLUS: case MINUS:
                return 70;
            case LSHIFT: case RSHIFT: case RESTRICTION:
                return 60;
            case MIN: case MAX:
                return 55;
            case LT: case LE: case GE: case GT: case SIMULATION_LE:
            case SIMULATION_GE: case REFINEMENT_LE: case REFINEMENT_GE:
            case SIMULATE:
                return 50;
            case EQ: case NEQ:
                return 40;
            case BIT_AND:
                return 37;
            case XOR:
                return 35;
            case BIT_OR:
                return 30;
            case AND:
                return 25;
            case OR:
                return 20;
            case INLINEIF:
                return 15;
            case FRACTION:
                return 14;
            case ASSIGN: case ASSPLUS: case ASSMINUS: case ASSDIV:
            case ASSMOD: case ASSMULT: case ASSAND: case ASSOR: case ASSXOR:
            case ASSLSHIFT: case ASSRSHIFT:
                return 10;
            case FORALL: case EXISTS: case SUM:
                return 8;
            case COMPOSITION: case CONJUNCTION: case QUOTIENT: case A_UNTIL:
            case A_WEAKUNTIL: case AG_AND_AF: case TIO_PROPERTY:
            case IMPLEMENTATION: case SPECIFICATION: case STRUCT_COMPOSITION:
                return 7;
            case EF: case EG: case AF: case AG: case AG_MULT: case EF_MULT:
                return 6;
            case LEADSTO: case SCENARIO: case SCENARIO_BOUNDS:
                return 5;
            case COMMA:
                return 4;
            case PROBA_MIN_BOX: case PROBA_MIN_DIAMOND: case PROBA_BOX:
            case PROBA_DIAMOND: case PROBA_EXP: case CONTROL: case SET_CONTROL:
            case EF_CONTROL: case CONTROL_T2: case CONTROL_T1: case CONTROL_T0:
            case SUP: case INF:
                return 3;
            case SYNC:
                return 0;
            case LIST: case MITL_FORMULA: case MITL_RELEASE: case MITL_UNTIL:
            case MITL_CONJ: case MITL_DISJ: case MITL_NEXT: case MITL_ATOM:
                return -1;
            default:
                return NO_PRECEDENCE;
            }
        }

        constexpr bool hasPrecedence(int32_t kind) noexcept
        {
            return getPrecedence(kind) != NO_PRECEDENCE;
        }
    }
}

#endif
