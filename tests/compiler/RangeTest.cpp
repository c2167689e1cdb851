/*
 * Checks ExpressionAnalyser: the ranges that combine gives for binary operators, both as a table
 * of examples and exhaustively against the actual results over small ranges, the ranges of whole
 * expressions, the cells a subscript or reference may select, read and write sets, and whether a
 * clock may be assigned a non-zero value. Fixture tests declare symbols and then call compile()
 * before asking the analyser, which they reach through the compiler. full is the result wherever a
 * run may wrap or the bounds cannot be kept inside the int range.
 */
#include "ModelFixture.h"

#include "compiler/Arithmetic.h"

#include <algorithm>
#include <functional>
#include <limits>

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    const int32_t intMin = std::numeric_limits<int32_t>::min();
    const int32_t intMax = std::numeric_limits<int32_t>::max();
    // The whole int32 range, expected where a result can wrap.
    const range_t full(intMin, intMax);

    class RangeTest : public ModelFixture
    {
    protected:
        // The analyser belongs to the compiler, so it is only asked after compile().
        ExpressionAnalyser* analyser() { return compiler->getAnalyser(); }
        range_t rangeOf(const expr& e) { return analyser()->getRange(e); }
    };

    TEST_F(RangeTest, OperatorExamples)
    {
        struct Case
        {
            range_t a;
            kind_t op;
            range_t b;
            range_t expected;
        };
        // Worked cases: in [0,10] / [0,4] the divisor 0 is left out and 10 / 1 gives the upper 10;
        // a divisor of -1 in [-2,3] gives -10; non-negative bit operations are bounded by all bits
        // below the larger upper bound, e.g. 5 and 3 give 7; AND with both sides non-zero is 1;
        // equality of disjoint ranges is 0.
        const std::vector<Case> cases = {
            {{0, 10}, DIV, {0, 4}, {0, 10}},
            {{0, 10}, DIV, {-2, 3}, {-10, 10}},
            {{0, 10}, MOD, {3, 3}, {0, 3}},
            {{7, 7}, MOD, {3, 3}, {1, 1}},
            {{0, 1}, BIT_AND, {0, 1}, {0, 1}},
            {{0, 1}, BIT_OR, {0, 1}, {0, 1}},
            {{0, 1}, XOR, {0, 1}, {0, 1}},
            {{0, 2}, BIT_AND, {0, 2}, {0, 3}},
            {{0, 2}, BIT_OR, {0, 2}, {0, 3}},
            {{0, 2}, XOR, {0, 2}, {0, 3}},
            {{0, 5}, BIT_AND, {0, 3}, {0, 7}},
            {{0, 5}, BIT_OR, {0, 3}, {0, 7}},
            {{0, 5}, XOR, {0, 3}, {0, 7}},
            {{1, 1}, AND, {0, 1}, {0, 1}},
            {{1, 1}, AND, {2, 9}, {1, 1}},
            {{0, 0}, OR, {0, 0}, {0, 0}},
            {{3, 3}, EQ, {3, 3}, {1, 1}},
            {{0, 2}, EQ, {3, 4}, {0, 0}},
            {{0, 2}, NEQ, {3, 4}, {1, 1}},
            // Beyond the int range the run wraps: anything may come out.
            {{intMax, intMax}, PLUS, {1, 1}, full},
            {{65536, 65536}, MULT, {65536, 65536}, full},
            {{intMin, intMin}, DIV, {-1, -1}, full},
            {{5, 5}, MOD, {0, 0}, full},
            // Sound bit and shift results.
            {{-9, -8}, BIT_AND, {-9, -8}, {-16, -1}},
            {{-1, 1}, BIT_OR, {0, 1}, {-2, 1}},
            {{-8, -8}, XOR, {8, 8}, {-16, -1}},
            {{-4, 4}, LSHIFT, {0, 2}, {-16, 16}},
            {{-8, 8}, RSHIFT, {0, 3}, {-8, 8}},
            {{1, 1}, LSHIFT, {0, 32}, full},
        };
        // Each bound is checked on its own so that a failure names the operand range and operator.
        for (const Case& c : cases) {
            const range_t result = ExpressionAnalyser::combine(c.a, c.op, c.b);
            EXPECT_EQ(c.expected.lower, result.lower) << "[" << c.a.lower << "," << c.a.upper << "] op " << c.op;
            EXPECT_EQ(c.expected.upper, result.upper) << "[" << c.a.lower << "," << c.a.upper << "] op " << c.op;
        }
        // The one-sided results keep their sign.
        const range_t both = ExpressionAnalyser::combine({-2, -1}, XOR, {-2, -1});
        EXPECT_TRUE(both.contains(0) && both.contains(1) && both.lower >= 0);
    }

    // For every operator and every pair of subranges of [-9,9] (shift counts [0,33]), the smallest
    // and largest result actually produced must lie inside combine's range; the lambdas use the
    // same arith helpers as the runtime and leave out division by zero and negative shift counts.
    TEST(RangeSoundness, EveryResultLiesInTheComputedRange)
    {
        struct Op
        {
            kind_t kind;
            bool shift;
            std::function<bool(int32_t, int32_t, int32_t&)> apply; // false: the run fails
        };
        const std::vector<Op> ops = {
            {PLUS, false, [](int32_t a, int32_t b, int32_t& r) { r = arith::plus(a, b); return true; }},
            {MINUS, false, [](int32_t a, int32_t b, int32_t& r) { r = arith::plus(a, arith::negate(b)); return true; }},
            {MULT, false, [](int32_t a, int32_t b, int32_t& r) { r = arith::mult(a, b); return true; }},
            {DIV, false, [](int32_t a, int32_t b, int32_t& r) { return b != 0 && (r = arith::divide(a, b), true); }},
            {MOD, false, [](int32_t a, int32_t b, int32_t& r) { return b != 0 && (r = arith::modulo(a, b), true); }},
            {BIT_AND, false, [](int32_t a, int32_t b, int32_t& r) { r = a & b; return true; }},
            {BIT_OR, false, [](int32_t a, int32_t b, int32_t& r) { r = a | b; return true; }},
            {XOR, false, [](int32_t a, int32_t b, int32_t& r) { r = a ^ b; return true; }},
            {LSHIFT, true, [](int32_t a, int32_t b, int32_t& r) { return b >= 0 && (r = arith::shiftLeft(a, b), true); }},
            {RSHIFT, true, [](int32_t a, int32_t b, int32_t& r) { return b >= 0 && (r = arith::shiftRight(a, b), true); }},
            {AND, false, [](int32_t a, int32_t b, int32_t& r) { r = a != 0 && b != 0; return true; }},
            {OR, false, [](int32_t a, int32_t b, int32_t& r) { r = a != 0 || b != 0; return true; }},
            {MIN, false, [](int32_t a, int32_t b, int32_t& r) { r = std::min(a, b); return true; }},
            {MAX, false, [](int32_t a, int32_t b, int32_t& r) { r = std::max(a, b); return true; }},
            {LT, false, [](int32_t a, int32_t b, int32_t& r) { r = a < b; return true; }},
            {LE, false, [](int32_t a, int32_t b, int32_t& r) { r = a <= b; return true; }},
            {EQ, false, [](int32_t a, int32_t b, int32_t& r) { r = a == b; return true; }},
            {NEQ, false, [](int32_t a, int32_t b, int32_t& r) { r = a != b; return true; }},
            {GE, false, [](int32_t a, int32_t b, int32_t& r) { r = a >= b; return true; }},
            {GT, false, [](int32_t a, int32_t b, int32_t& r) { r = a > b; return true; }},
        };
        const int32_t lo = -9, hi = 9;
        for (const Op& op : ops) {
            // Shift counts run to 33 so counts of 32 and above are covered; negative counts only
            // fail.
            const int32_t blo = op.shift ? 0 : lo;
            const int32_t bhi = op.shift ? 33 : hi;
            const int32_t nb = bhi - blo + 1;
            // For a fixed al, each larger au folds the results of a = au into per-b minima and
            // maxima, so colMin and colMax always cover a in [al, au] without recomputing smaller
            // ranges.
            for (int32_t al = lo; al <= hi; ++al) {
                // For each b value: the smallest and largest result over a in [al, au].
                std::vector<int64_t> colMin(static_cast<size_t>(nb), INT64_MAX), colMax(static_cast<size_t>(nb), INT64_MIN);
                for (int32_t au = al; au <= hi; ++au) {
                    for (int32_t b = blo; b <= bhi; ++b) {
                        int32_t r;
                        if (op.apply(au, b, r)) {
                            colMin[b - blo] = std::min<int64_t>(colMin[b - blo], r);
                            colMax[b - blo] = std::max<int64_t>(colMax[b - blo], r);
                        }
                    }
                    // Likewise, each larger bu folds one more column into mn and mx, giving the
                    // true extremes over [al,au] × [bl,bu].
                    for (int32_t bl = blo; bl <= bhi; ++bl) {
                        int64_t mn = INT64_MAX, mx = INT64_MIN;
                        for (int32_t bu = bl; bu <= bhi; ++bu) {
                            mn = std::min(mn, colMin[bu - blo]);
                            mx = std::max(mx, colMax[bu - blo]);
                            // The sentinels stay crossed only when no b in [bl,bu] produced a
                            // value, e.g. DIV with bl = bu = 0.
                            if (mn > mx) {
                                continue; // every evaluation fails
                            }
                            const range_t computed = ExpressionAnalyser::combine({al, au}, op.kind, {bl, bu});
                            // ASSERT ends the test at the first unsound range instead of reporting
                            // every later one.
                            ASSERT_TRUE(computed.lower <= mn && mx <= computed.upper)
                                << "op " << op.kind << " [" << al << "," << au << "] [" << bl << "," << bu
                                << "] gives [" << computed.lower << "," << computed.upper << "], true [" << mn
                                << "," << mx << "]";
                        }
                    }
                }
            }
        }
    }

    TEST_F(RangeTest, ExpressionExamples)
    {
        const sym v = declare("v", range(0, 10));
        const sym wide = declare("wide", range(-5, 20));
        const sym zeroOne = declare("zeroOne", range(0, 1));
        const sym zero = declare("zero", range(0, 0));
        const sym some = declare("some", range(3, 5));
        const sym five = declare("five", range(0, 5));
        const sym negatives = declare("negatives", range(intMin, 0));
        const sym c = declare("c", range(0, 1));
        const sym other = declare("other", range(-7, -2));
        compile();
        struct Case
        {
            expr e;
            range_t expected;
        };
        // Postincrement yields the old value, [0,10]; preincrement of [0,10] is held to v's
        // declared range, giving [1,10]; an assignment is limited to its target's [0,10] though
        // wide reaches 20; -intMin wraps, so the negation is full; the conditional spans both
        // branches, [-7,10]; three terms of [0,5] sum to [0,15]; an empty quantifier range gives
        // range_t(); and 0 + 1 + ... + 99999 = 4999950000 exceeds intMax, giving full.
        const std::vector<Case> cases = {
            {id(v), {0, 10}},
            {un(POSTINCREMENT, id(v)), {0, 10}},
            {assign(ASSIGN, id(v), id(wide)), {0, 10}},
            {un(PREINCREMENT, id(v)), {1, 10}},
            {un(PREDECREMENT, id(v)), {0, 9}},
            {un(NOT, id(zeroOne), boolType()), {0, 1}},
            {un(NOT, id(zero), boolType()), {1, 1}},
            {un(NOT, id(some), boolType()), {0, 0}},
            {un(UNARY_MINUS, id(negatives)), full},
            {cond(id(c), id(v), id(other)), {-7, 10}},
            {quantifier(SUM, range(0, 2), [&](const expr&) { return id(five); }), {0, 15}},
            {quantifier(SUM, range(3, 2), [&](const expr&) { return id(five); }), range_t()},
            {quantifier(SUM, range(0, 99999), [&](const expr& q) { return q; }), full},
        };
        for (const Case& k : cases) {
            EXPECT_EQ(k.expected, rangeOf(k.e)) << k.e.toString();
        }
    }

    TEST_F(RangeTest, CellsOfSubscriptsAndConstants)
    {
        const sym table = declare("table", constant(array(intType(), 0, 2)), list({num(5), num(1), num(7)}));
        const sym i01 = declare("i01", range(0, 1));
        const sym i02 = declare("i02", range(0, 2));
        const sym i59 = declare("i59", range(5, 9));
        const sym a = declare("a", array(range(0, 100), 0, 3));
        const sym back = declare("back", range(-2, 1));
        const sym unbounded = declare("unbounded", intType());
        compile();
        // The constant table holds 5, 1, 7: i01 selects 5 or 1, i02 any of the three, and i59 only
        // cells beyond the array, hence an empty range.
        EXPECT_EQ(range_t(1, 5), analyser()->getDeclaredRange(index(id(table), id(i01))));
        EXPECT_EQ(range_t(1, 7), analyser()->getDeclaredRange(index(id(table), id(i02))));
        EXPECT_TRUE(analyser()->getDeclaredRange(index(id(table), id(i59))).isEmpty());

        ExpressionAnalyser::cellset_t cells;
        // back ranges over [-2,1], but only indices 0 and 1 lie in the array, so just those two
        // cells are selected.
        analyser()->collectPossibleIndex(index(id(a), id(back)), cells);
        std::set<uint32_t> indices;
        for (const auto& cell : cells) {
            indices.insert(cell.second);
        }
        const uint32_t first = static_cast<uint32_t>(offsetOf(a));
        EXPECT_EQ((std::set<uint32_t>{first, first + 1}), indices);

        // An index without a range may denote every element.
        cells.clear();
        analyser()->collectPossibleIndex(index(id(a), id(unbounded)), cells);
        EXPECT_EQ(4u, cells.size());
    }

    TEST_F(RangeTest, UndefinedRangesAndCallResults)
    {
        const sym x = declare("x", clockType());
        const sym n = declare("n", intType());
        const type pair = record({range(0, 3), boolType()}, {"p", "q"});
        FunctionBuilder make = function("make", pair, {});
        make.add(new ReturnStatement(list({num(1), num(0)})));
        compile();
        for (const expr& e : {id(n), id(x), expr::createDouble(1.5),
                              expr::createUnary(RANDOM, num(3), position_t(), type::create(DOUBLE))}) {
            // An unbounded int, a clock, a double literal and a double-typed random all lack an
            // integer range and must throw.
            EXPECT_THROW(rangeOf(e), UndefinedRangeException) << e.toString();
        }
        const expr fieldOfCall = field(call(make.symbol(), {}), 0);
        // A field of a call result names no symbol, yet its range comes from the record's field
        // type.
        EXPECT_EQ(nullptr, analyser()->getSymbol(fieldOfCall));
        EXPECT_EQ(range_t(0, 3), analyser()->getDeclaredRange(fieldOfCall));
    }

    TEST_F(RangeTest, FunctionLocalReferencesAndConstants)
    {
        const sym a = declare("a", array(range(0, 9), 0, 3));
        const sym i = declare("i", range(1, 2));
        FunctionBuilder f = function("f", voidType(), {});
        const sym r = f.local("r", ref(range(0, 9)), index(id(a), id(i)));
        const sym k = f.local("k", constant(range(0, 3)), num(2));
        f.add(new ExprStatement(assign(ASSIGN, id(r), id(k))));
        compile();
        // The scope is set to f so its locals r and k resolve, and set back to the global scope
        // afterwards.
        compiler->setScope(node(f.symbol()));
        ExpressionAnalyser::cellset_t cells;
        analyser()->collectPossibleIndex(id(r), cells);
        std::set<uint32_t> indices;
        for (const auto& cell : cells) {
            indices.insert(cell.second);
        }
        const uint32_t first = static_cast<uint32_t>(offsetOf(a));
        // r refers to a[i] with i in [1,2], so it may denote the cells at a + 1 and a + 2.
        EXPECT_EQ((std::set<uint32_t>{first + 1, first + 2}), indices);
        // The constant local k gives its declared [0,3], not the value 2 it holds.
        EXPECT_EQ(range_t(0, 3), analyser()->getDeclaredRange(id(k)));
        compiler->setScope(compiler->getGlobalScope());
    }

    // ---- read and write sets ---------------------------------------------------------------

    TEST_F(RangeTest, ReadAndWriteSets)
    {
        // Expected rules: a write through a variable subscript records no write, while the
        // constant index 2 records A + 2; a conditional or an AND records only the writes that
        // surely happen, so both branches must assign the same x, and only the left side of AND
        // counts; a record assignment covers every field; a call reads its argument, the parameter
        // slot and whatever the body reads.
        const sym x = declare("x", range(0, 9));
        const sym y = declare("y", range(0, 9));
        const sym b = declare("b", boolType());
        const sym i = declare("i", range(0, 3));
        const sym a = declare("a", array(range(0, 9), 0, 3));
        const type pair = record({intType(), intType()}, {"p", "q"});
        const sym r = declare("r", pair);
        const sym s = declare("s", pair);
        // int f(int v) { return v + y; }
        FunctionBuilder f = function("f", intType(), {{"v", intType()}});
        f.add(new ReturnStatement(bin(PLUS, id(f.parameters[0]), id(y))));
        compile();
        const uint32_t X = offsetOf(x), Y = offsetOf(y), B = offsetOf(b), I = offsetOf(i), A = offsetOf(a);
        const uint32_t R = offsetOf(r), S = offsetOf(s);
        const uint32_t V = static_cast<uint32_t>(node(f.symbol())->resolve(f.parameters[0])->getOffset());
        struct Case
        {
            expr e;
            std::set<uint32_t> reads;
            std::set<uint32_t> writes;
        };
        const std::vector<Case> cases = {
            {assign(ASSIGN, id(x), bin(PLUS, id(y), num(1))), {Y}, {X}},
            {id(y), {}, {}},
            {assign(ASSIGN, index(id(a), id(i)), num(0)), {I}, {}},
            {assign(ASSIGN, index(id(a), num(2)), num(0)), {}, {A + 2}},
            {cond(id(b), assign(ASSIGN, id(x), num(1)), assign(ASSIGN, id(x), num(2))), {B}, {X}},
            {cond(id(b), assign(ASSIGN, id(x), num(1)), assign(ASSIGN, id(y), num(2))), {B}, {}},
            {bin(AND, assign(ASSIGN, id(x), num(1)), assign(ASSIGN, id(y), num(2))), {X, Y}, {X}},
            {assign(ASSIGN, id(r), id(s)), {S, S + 1}, {R, R + 1}},
            {call(f.symbol(), {id(x)}), {X, V, Y}, {}},
            {un(POSTINCREMENT, id(x)), {X}, {X}},
            {list({id(x), id(y)}), {X, Y}, {}},
        };
        for (const Case& c : cases) {
            std::set<uint32_t> reads, writes;
            analyser()->collectReads(c.e, reads);
            analyser()->collectWrites(c.e, writes);
            EXPECT_EQ(c.reads, reads) << c.e.toString();
            EXPECT_EQ(c.writes, writes) << c.e.toString();
        }
    }

    TEST_F(RangeTest, FunctionReadsEndOnCycles)
    {
        const sym x = declare("x", range(0, 9));
        FunctionBuilder f = function("f", intType(), {{"p", intType()}});
        FunctionBuilder g = function("g", intType(), {{"q", intType()}});
        // f calls g and g calls f: the model reader cannot write this, the analysis must still end.
        f.add(new ReturnStatement(call(g.symbol(), {id(f.parameters[0])})));
        // f calls g and g calls f, so collecting f's reads has to stop at the cycle and still find
        // x, which g reads.
        g.add(new ReturnStatement(bin(PLUS, call(f.symbol(), {id(g.parameters[0])}), id(x))));
        compile();
        std::set<uint32_t> reads;
        analyser()->collectReads(call(f.symbol(), {num(1)}), reads);
        EXPECT_EQ(1u, reads.count(static_cast<uint32_t>(offsetOf(x))));
    }

    TEST_F(RangeTest, NonZeroClockAssignments)
    {
        const sym x = declare("x", clockType());
        const sym y = declare("y", clockType());
        const sym low = declare("low", range(-5, 0));
        const sym high = declare("high", range(0, 3));
        const sym unbounded = declare("unbounded", intType());
        template_t* t = model.addTemplate("T", frame_t::createFrame(), true, "", "");
        state_t* l = t->addLocation("L", expr(), expr());
        edge_t* edge = t->addEdge(l->symbol, l->symbol, true, "");
        model.addProcess(*t);
        struct Case
        {
            expr update;
            bool nonZero;
        };
        // Each update is expected to count as non-zero or not: zero and clock copies do not, a
        // double literal does, y = high in the comma does because high may be up to 3, and high *
        // 0 does not because its range is [0,0].
        const std::vector<Case> cases = {
            {assign(ASSIGN, id(x), num(0)), false},
            {assign(ASSIGN, id(x), id(y)), false},
            {assign(ASSIGN, id(x), id(low)), false},
            {expr::createBinary(COMMA, assign(ASSIGN, id(x), num(0)), assign(ASSIGN, id(y), id(high)),
                                position_t(), clockType()),
             true},
            {assign(ASSIGN, id(x), expr::createDouble(0.5)), true},
            {assign(ASSIGN, id(x), bin(MULT, id(high), num(0))), false},
            // Nothing known of the value: it may be non-zero.
            {assign(ASSIGN, id(x), id(unbounded)), true},
        };
        for (const Case& c : cases) {
            // The same edge is reused, and compile() runs for each case so the flag follows the
            // current update alone; case 5 expecting false after true cases relies on this.
            edge->update = c.update;
            compile();
            EXPECT_EQ(c.nonZero, compiler->hasNonZeroClockAssignments()) << c.update.toString();
        }
    }
}
