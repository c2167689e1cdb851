/*
 * Exercises type_t, a handle to a tree of kind nodes in which prefixes such as CONSTANT, URGENT
 * and META, labels and ranges wrap an inner type. Queries like is(), stripPrefixes(), getRange()
 * and the field lookups look through some of these wrappers and stop at others, and the tests pin
 * down which. The helpers build integer ranges and the index type 0 .. n - 1 that array
 * declarations print back as n. Renaming and substitution build new nodes and leave the original
 * alone. Equality compares node identity, so two types made by separate calls are unequal.
 */
#include "model/Symbol.h"
#include "model/Type.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    // Wraps a literal as a constant expression, so ranges can be built from plain integers.
    expression_t constant(int32_t value) { return expression_t::createConstant(value); }

    // Builds int[lower, upper] as a RANGE node. Child 0 is the base type and children 1 and 2 hold
    // the bounds; the tests below index these children directly.
    type_t rangeOf(int32_t lower, int32_t upper)
    {
        return type_t::createRange(type_t::create(INT), constant(lower), constant(upper));
    }

    // const T, where T names int[0,5].
    type_t constNamedRange()
    {
        return type_t::createPrefix(type_t::createLabel(rangeOf(0, 5), "T"), CONSTANT);
    }

    // The index type the builders make for an array of size n: 0 .. n - 1.
    type_t sizeType(const expression_t& n)
    {
        // The bound is a MINUS of n and 1. The declaration form recognizes this shape and prints n
        // instead of the range; see bool[7] below.
        return type_t::createRange(type_t::create(INT), constant(0),
                                   expression_t::createBinary(MINUS, n, constant(1), position_t(),
                                                              type_t::create(INT)));
    }
}

// A default-constructed type_t holds no node. Every query answers as if the kind were UNKNOWN,
// stripping gives back an empty handle, and both text forms print unknown.
TEST(TypeTest, NullHandleReadsAsUnknown)
{
    const type_t none;
    EXPECT_EQ(none.getKind(), UNKNOWN);
    EXPECT_TRUE(none.isUnknown());
    EXPECT_TRUE(none.is(UNKNOWN));
    EXPECT_FALSE(none.is(INT));
    EXPECT_FALSE(none.isPrefix());
    EXPECT_EQ(none.stripPrefixes(), type_t());
    EXPECT_EQ(none.toString(), "unknown");
    EXPECT_EQ(none.toDeclarationString(), "unknown");
}

TEST(TypeTest, ConstantOverLabelOverRangeOfInt)
{
    // The tree is CONSTANT over LABEL T over RANGE over INT. is() with any of those four kinds is
    // true, because it walks down through prefixes, labels and ranges.
    const type_t type = constNamedRange();
    for (kind_t kind : {CONSTANT, LABEL, RANGE, INT}) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(type.is(kind));
    }
    EXPECT_FALSE(type.is(BOOL));
    EXPECT_FALSE(type.is(UNKNOWN));
    EXPECT_TRUE(type.isIntegral());
    EXPECT_TRUE(type.isConstant());
    EXPECT_FALSE(type.isNonConstant());

    // stripPrefixes walks the same chain to the bottom and returns the INT node itself.
    // type[0][0][0] indexes constant, label and range in turn.
    const type_t stripped = type.stripPrefixes();
    EXPECT_EQ(stripped.getKind(), INT);
    EXPECT_EQ(stripped, type[0][0][0]);  // the very node, not a copy

    // getRange finds the RANGE node under the prefix and the label. It returns the bound
    // expressions themselves, the same objects the range's children hold.
    const auto range = type.getRange();
    EXPECT_EQ(range.first.getValue(), 0);
    EXPECT_EQ(range.second.getValue(), 5);
    EXPECT_EQ(range.first, type[0][0][1].getExpression());

    // The declaration form stops at the label and prints its name, while the diagnostic form
    // prints every level.
    EXPECT_EQ(type.toDeclarationString(), "const T");
    EXPECT_EQ(type.toString(), "(const (label T:(range (int) \"0\" \"5\")))");
}

TEST(TypeTest, DeclarationForms)
{
    // With n = 7 the index type is int[0, 7 - 1], which prints back as the size 7.
    const expression_t n = expression_t::createConstant(7);
    const struct
    {
        type_t type;
        const char* declaration;
    } cases[] = {
        {type_t::createPrefix(rangeOf(0, 5), CONSTANT), "const int[0,5]"},
        {type_t::createPrefix(rangeOf(-32767, 32767), CONSTANT), "const int"},
        {type_t::createPrefix(type_t::create(CHANNEL), URGENT), "urgent chan"},
        {type_t::createArray(type_t::create(BOOL), sizeType(n)), "bool[7]"},
        {type_t::createTypeDef("T", rangeOf(0, 5)), "typedef int[0,5] T"},
        {type_t::createArray(type_t::createArray(type_t::create(INT), sizeType(constant(2))), sizeType(constant(3))),
         "int[2][3]"},
        {type_t::createStruct({type_t::create(INT), type_t::create(CLOCK)}, {"a", "c"}), "struct a:int c:clock"},
        {type_t::createPrefix(type_t::create(INT), META), "type(136)"},
        {type_t::createPrefix(type_t::create(LOCATION), CONSTANT), "const type(108)"},
        {type_t::create(DOUBLE), "type(101)"},
    };
    // A range of exactly -32767 to 32767 prints as bare int. Nested arrays print the inner size
    // first, so an array of 3 of int[2] reads int[2][3]. META over INT and DOUBLE print only a
    // numbered form, and CONSTANT over LOCATION keeps its const before that form.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declaration);
        EXPECT_EQ(c.type.toDeclarationString(), c.declaration);
    }
}

TEST(TypeTest, ArrayOverNamedIndexTypeDeclaresTheIndexTypeByName)
{
    // The upper bound of a named range or a scalar set is no "n - 1".
    const type_t namedRange = type_t::createLabel(rangeOf(0, 3), "R");
    const type_t scalarSet =
        type_t::createLabel(type_t::createRange(type_t::create(SCALAR), constant(0), constant(2)), "S");
    // A labelled index type prints by its label name, whether it ranges over INT or over SCALAR. A
    // bare SCALAR index prints as scalar.
    EXPECT_EQ(type_t::createArray(type_t::create(INT), namedRange).toDeclarationString(), "int[R]");
    EXPECT_EQ(type_t::createArray(type_t::create(INT), scalarSet).toDeclarationString(), "int[S]");
    EXPECT_EQ(type_t::createArray(type_t::create(INT), type_t::create(SCALAR)).toDeclarationString(),
              "int[scalar]");
    // An unnamed range such as int[1,4] has no n - 1 upper bound either, so it is printed whole as
    // the index type.
    EXPECT_EQ(type_t::createArray(type_t::create(INT), rangeOf(1, 4)).toDeclarationString(), "int[int[1,4]]");
}

TEST(TypeTest, DiagnosticForms)
{
    const struct
    {
        type_t type;
        const char* text;
    } cases[] = {
        {type_t::create(INT), "(int)"},
        {type_t::createLabel(type_t::create(BOOL), "T"), "(label T:(bool))"},
        {rangeOf(0, 5), "(range (int) \"0\" \"5\")"},
        {type_t::create(DOUBLE), "type(101)"},
        {type_t::create(CHANNEL), "(channel)"},
        {type_t::create(LOCATION), "(location)"},
        {type_t::createPrefix(type_t::create(CLOCK), META), "type(136)"},
        {type_t::createPrefix(type_t::create(REAL_EXPRESSION), CONSTANT), "(const type(116))"},
        {type_t::createStruct({type_t::create(INT), type_t::create(BOOL)}, {"a", "b"}),
         "(struct a:(int) b:(bool))"},
        {type_t::createFunction(type_t::create(VOID_TYPE), {type_t::create(INT)}, {"p"}),
         "(function (void) p:(int))"},
        {type_t::createArray(type_t::create(INT), type_t()), "(array (int) unknown)"},
        {type_t::createTypeDef("T", type_t::create(INT)), "(def T:(int))"},
    };
    // Each type must give the same text through toString() and through operator<<. Nodes print as
    // parenthesized kind names and fields as name:type, with range bounds quoted. DOUBLE and META
    // over CLOCK fall back to the numbered form, and an array whose index handle is empty shows
    // unknown.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.type.toString(), c.text);
        std::ostringstream out;
        out << c.type;
        EXPECT_EQ(out.str(), c.text);
    }
}

TEST(TypeTest, ArraysAreOnlyThemselves)
{
    // is() does not look through an array: it answers ARRAY but not the element kind. stripArrays
    // reaches INT, and child 1 is the size type.
    const type_t array = type_t::createArray(type_t::create(INT), sizeType(constant(4)));
    EXPECT_TRUE(array.is(ARRAY));
    EXPECT_FALSE(array.is(INT));
    EXPECT_EQ(array.stripArrays().getKind(), INT);
    EXPECT_EQ(array.getArraySize(), array[1]);

    const type_t constArray = type_t::createPrefix(array, CONSTANT);
    // For a const array the element type is a new CONSTANT node over the array's child 0, so
    // constancy passes down to the elements. Its position is the default 0 to 2147483647, not the
    // array's.
    const type_t element = constArray.getElementType();
    EXPECT_EQ(element.getKind(), CONSTANT);
    EXPECT_EQ(element[0], array[0]);
    EXPECT_EQ(element.getPosition().start, 0);
    EXPECT_EQ(element.getPosition().end, 2147483647);
    EXPECT_TRUE(element.isConstant());
    // getArraySize looks through the prefix to the array's child 1.
    EXPECT_EQ(constArray.getArraySize(), array[1]);
    // The range of an array of bounded integers is that of its elements.
    const type_t boundedArray = type_t::createArray(rangeOf(2, 9), sizeType(constant(4)));
    EXPECT_EQ(boundedArray.getRange().second.getValue(), 9);
}

TEST(TypeTest, GetChildDropsReferencesAndNamesAndKeepsPrefixes)
{
    const type_t array = type_t::createArray(type_t::create(BOOL), sizeType(constant(4)));
    // getChild looks through REF and through the label A down to the array, and returns its child
    // 0, the bool element.
    EXPECT_EQ(type_t::createPrefix(type_t::createLabel(array, "A"), REF).getChild(0), array[0]);

    const type_t urgentConst = type_t::createPrefix(type_t::createPrefix(array, CONSTANT), URGENT);
    // Both prefixes are kept in their order on the element type: URGENT over CONSTANT over the
    // bool node.
    const type_t element = urgentConst.getElementType();
    EXPECT_EQ(element.getKind(), URGENT);
    EXPECT_EQ(element[0].getKind(), CONSTANT);
    EXPECT_EQ(element[0][0], array[0]);

    // A node made with one child slot but no child set yields the empty handle from getChild, not
    // an error.
    type_t unknown(UNKNOWN, position_t(), 1);
    EXPECT_EQ(unknown.getChild(0), type_t());
    const type_t range = rangeOf(0, 1);
    // On a plain range, getChild(2) is just the upper-bound child.
    EXPECT_EQ(range.getChild(2), range[2]);
}

TEST(TypeTest, FieldQueriesStopAtRangesButStripPrefixesDoesNot)
{
    const type_t range = rangeOf(0, 5);
    EXPECT_EQ(range.stripPrefixes().getKind(), INT);
    // stripPrefixes goes through the RANGE to INT, but getFieldCount stops at the range and counts
    // its three children: base, lower and upper.
    EXPECT_EQ(range.getFieldCount(), 3u);

    const type_t record = type_t::createLabel(
        type_t::createStruct({type_t::create(INT), type_t::create(BOOL)}, {"a", "b"}), "R");
    // Field queries look through the CONSTANT prefix and the label R to the struct. A missing
    // name, or any name on a type without fields, gives -1.
    const type_t constRecord = type_t::createPrefix(record, CONSTANT);
    EXPECT_EQ(constRecord.getFieldCount(), 2u);
    EXPECT_EQ(constRecord.getFieldLabel(1), "b");
    EXPECT_EQ(constRecord.getFieldIndex("b"), 1);
    EXPECT_EQ(constRecord.getFieldIndex("a"), 0);
    EXPECT_EQ(constRecord.getFieldIndex("c"), -1);
    EXPECT_EQ(type_t::create(INT).getFieldIndex("a"), -1);
}

TEST(TypeTest, LookThroughStopsAtChildlessPrefixKinds)
{
    // DOUBLE, REAL_EXPRESSION and NUMBER count as prefixes but have no child.
    for (kind_t kind : {DOUBLE, REAL_EXPRESSION, NUMBER}) {
        SCOPED_TRACE(kind);
        // Stripping stops at these leaves, so CONSTANT over one strips to the leaf node itself.
        // They report no fields and empty range bounds, and their constancy comes only from a
        // CONSTANT wrapper.
        const type_t leaf = type_t::create(kind);
        const type_t wrapped = type_t::createPrefix(leaf, CONSTANT);
        EXPECT_TRUE(leaf.isPrefix());
        EXPECT_TRUE(leaf.is(kind));
        EXPECT_FALSE(leaf.is(INT));
        EXPECT_TRUE(wrapped.is(kind));
        EXPECT_EQ(leaf.stripPrefixes(), leaf);
        EXPECT_EQ(wrapped.stripPrefixes(), leaf);
        EXPECT_EQ(wrapped.stripArrays(), leaf);
        EXPECT_EQ(leaf.getFieldCount(), 0u);
        EXPECT_EQ(wrapped.getFieldCount(), 0u);
        EXPECT_EQ(wrapped.getFieldIndex("x"), -1);
        EXPECT_TRUE(wrapped.getRange().first.empty());
        EXPECT_TRUE(wrapped.getRange().second.empty());
        EXPECT_FALSE(leaf.isConstant());
        EXPECT_TRUE(leaf.isNonConstant());
        EXPECT_TRUE(wrapped.isConstant());
    }
    // Of the three, only NUMBER counts as a number.
    EXPECT_TRUE(type_t::create(NUMBER).isNumber());
    EXPECT_FALSE(type_t::create(REAL_EXPRESSION).isNumber());
}

TEST(TypeTest, KindClassPredicates)
{
    const struct
    {
        kind_t kind;
        bool integral, number, invariant, guard, constraint, formula;
    } cases[] = {
        {INT, true, true, true, true, true, true},
        {BOOL, true, false, true, true, true, true},
        {NUMBER, false, true, false, false, false, false},
        {INVARIANT, false, false, true, true, true, true},
        {GUARD, false, false, false, true, true, true},
        {CONSTRAINT, false, false, false, false, true, true},
        {FORMULA, false, false, false, false, false, true},
        {CLOCK, false, false, false, false, false, false},
        {DOUBLE, false, false, false, false, false, false},
    };
    // The rows show nested classes: every invariant is a guard, every guard a constraint, every
    // constraint a formula. INT passes every test, BOOL all but isNumber, NUMBER only isNumber,
    // and CLOCK and DOUBLE none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Wrapped in a label, to show the predicates look through it.
        const type_t type = type_t::createLabel(type_t::create(c.kind), "L");
        EXPECT_EQ(type.isIntegral(), c.integral);
        EXPECT_EQ(type.isNumber(), c.number);
        EXPECT_EQ(type.isInvariant(), c.invariant);
        EXPECT_EQ(type.isGuard(), c.guard);
        EXPECT_EQ(type.isConstraint(), c.constraint);
        EXPECT_EQ(type.isFormula(), c.formula);
    }
}

TEST(TypeTest, PrefixClassification)
{
    // Every number from -1 to 200, kinds and non-kinds alike, counts as a prefix unless it falls
    // in one of the listed kinds or ranges. The ranges compare kind_t values numerically, so they
    // depend on the order of the kinds' values.
    for (int32_t kind = -1; kind <= 200; ++kind) {
        const bool notPrefix = kind == RATE || kind == FRACTION || kind == ARRAY
            || (kind >= UNKNOWN && kind <= CONSTRAINT) || kind == FORMULA || kind == BRANCHPOINT
            || (kind >= TIOGRAPH && kind <= REF) || (kind >= TYPEDEF && kind <= INSTANCE)
            || kind == FUNCTION || kind == LSC_INSTANCE;
        SCOPED_TRACE(kind);
        EXPECT_EQ(type_t::isPrefix(kind), !notPrefix);
    }
    // The classic prefix kinds are prefixes even when created on their own, with no child.
    for (kind_t kind : {CONSTANT, URGENT, COMMITTED, BROADCAST, META}) {
        EXPECT_TRUE(type_t::create(kind).isPrefix());
    }
}

TEST(TypeTest, ConstancyOfRecordsAndOthers)
{
    const type_t constInt = type_t::createPrefix(type_t::create(INT), CONSTANT);
    const type_t plainInt = type_t::create(INT);
    // A struct is constant only when all its fields are, and non-constant only when none are, so
    // with mixed fields it is neither.
    const type_t mixed = type_t::createStruct({constInt, plainInt}, {"a", "b"});
    EXPECT_FALSE(mixed.isConstant());
    EXPECT_FALSE(mixed.isNonConstant());
    // An empty struct has no field to break either rule, so it is both.
    const type_t empty = type_t::createStruct({}, {});
    EXPECT_TRUE(empty.isConstant());
    EXPECT_TRUE(empty.isNonConstant());
    const type_t allConst = type_t::createLabel(type_t::createStruct({constInt, constInt}, {"a", "b"}), "R");
    EXPECT_TRUE(allConst.isConstant());
    EXPECT_FALSE(allConst.isNonConstant());

    // A function is neither, even when it returns const int. A clock is non-constant, and an array
    // takes the constancy of its element.
    const type_t function = type_t::createFunction(constInt, {}, {});
    EXPECT_FALSE(function.isConstant());
    EXPECT_FALSE(function.isNonConstant());
    EXPECT_FALSE(type_t::create(CLOCK).isConstant());
    EXPECT_TRUE(type_t::create(CLOCK).isNonConstant());
    EXPECT_TRUE(type_t::createArray(constInt, sizeType(constant(2))).isConstant());
}

TEST(TypeTest, RenameChangesNamesAtAnyDepthOnly)
{
    const type_t inner = type_t::createLabel(type_t::create(INT), "T");
    const type_t record = type_t::createStruct({inner, type_t::create(BOOL)}, {"T", "b"});
    const type_t type = type_t::createPrefix(type_t::createLabel(record, "T"), CONSTANT);

    // rename replaces the name of every LABEL node equal to T, at any depth. It leaves struct
    // field names alone, as the field T shows.
    const type_t renamed = type.rename("T", "U");
    EXPECT_EQ(renamed.toString(), "(const (label U:(struct T:(label U:(int)) b:(bool))))");
    EXPECT_EQ(type.toString(), "(const (label T:(struct T:(label T:(int)) b:(bool))))");
    // The renamed tree is made of new nodes, so the original keeps its names.
    EXPECT_NE(renamed[0], type[0]);
}

TEST(TypeTest, SubstReplacesTheSymbolInBoundsOfAFullCopy)
{
    frame_t frame = frame_t::createFrame();
    const symbol_t n = frame.addSymbol("N", type_t::create(INT));
    const type_t type = type_t::createPrefix(
        type_t::createRange(type_t::create(INT), constant(0), expression_t::createIdentifier(n)), CONSTANT);
    const expression_t seven = constant(7);

    // subst copies the whole tree and puts the given expression wherever the identifier of N was,
    // here the upper bound. The original still names N.
    const type_t copy = type.subst(n, seven);
    EXPECT_EQ(copy.getRange().second, seven);
    EXPECT_EQ(copy.getRange().second.getValue(), 7);
    EXPECT_EQ(type.getRange().second.getKind(), IDENTIFIER);
    EXPECT_EQ(copy.getKind(), CONSTANT);
    EXPECT_NE(copy[0], type[0]);
    EXPECT_NE(copy[0][0], type[0][0]);  // every node is new
    // The declaration form of the copy reads the new bound, 7.
    EXPECT_EQ(copy.toDeclarationString(), "const int[0,7]");
    EXPECT_EQ(type.toDeclarationString(), "const int[0,N]");
}

TEST(TypeTest, ProcessTypesCopyTheFrame)
{
    frame_t frame = frame_t::createFrame();
    frame.addSymbol("x", type_t::create(INT));
    frame.addSymbol("c", type_t::create(CLOCK));
    // Each of the three creators turns the frame's symbols into fields: one child per symbol,
    // labelled with its name and sharing the symbol's type node. Such types are neither constant
    // nor non-constant.
    for (kind_t kind : {PROCESS, INSTANCE, LSC_INSTANCE}) {
        SCOPED_TRACE(kind);
        const type_t type = kind == PROCESS    ? type_t::createProcess(frame)
                            : kind == INSTANCE ? type_t::createInstance(frame)
                                               : type_t::createLscInstance(frame);
        EXPECT_EQ(type.getKind(), kind);
        ASSERT_EQ(type.size(), 2u);
        EXPECT_EQ(type.getLabel(1), "c");
        EXPECT_EQ(type[1], frame[1].getType());
        EXPECT_EQ(type.getFieldIndex("x"), 0);
        EXPECT_FALSE(type.isConstant());
        EXPECT_FALSE(type.isNonConstant());
    }
    const type_t process = type_t::createProcess(frame);
    EXPECT_EQ(process.toString(), "(process x:(int) c:(clock))");
    // A process set shares the process's children and field labels.
    const type_t set = type_t::createProcessSet(process);
    EXPECT_EQ(set.getKind(), PROCESS_SET);
    EXPECT_EQ(set[0], process[0]);
    EXPECT_EQ(set.getLabel(0), "x");
}

TEST(TypeTest, HandlesShareAndCreatorsKeepPositions)
{
    const position_t at(3, 9);
    // createRange gives the position 3..9 to the range and also to its bound children. Those
    // children are UNKNOWN nodes with no children of their own.
    const type_t range = type_t::createRange(type_t::create(INT), constant(0), constant(1), at);
    EXPECT_EQ(range.getPosition().start, 3);
    EXPECT_EQ(range[1].getPosition().end, 9);
    EXPECT_TRUE(range[1].isUnknown());
    EXPECT_EQ(range[1].size(), 0u);
    // Copies share the node, so they compare equal, also after self-assignment. Two separate
    // create calls give distinct nodes, which compare unequal.
    type_t copy = range;
    EXPECT_EQ(copy, range);
    copy = copy;
    EXPECT_EQ(copy, range);
    EXPECT_NE(type_t::create(INT), type_t::create(INT));
}
