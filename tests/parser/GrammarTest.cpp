// The parser driver, the entry functions, and the expression and
// declaration grammar, observed through the builder calls they make.

#include "GrammarRun.h"

#include "model/TypeException.h"
#include "parser/NotSupportedException.h"
#include "parser/ScannerInput.h"
#include "parser/ScannerState.h"
#include "parser/SystemBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using parser_test::GrammarRun;
using parser_test::RecordingBuilder;
using parser_test::repeated;
using parser_test::ReportedError;
using parser_test::tree;
using Calls = std::vector<std::string>;

namespace
{
    // Checks the guard entry end to end: success, and the scanner buffer and the parse context's
    // builder are cleared once the entry returns. It also checks that there is one line record,
    // that the build order is postfix, and what the guard's span is.
    TEST(ParseEntryTest, GuardPartBuildsTheGuardAndReleasesItsInput)
    {
        GrammarRun run("x > 1", S_GUARD);
        EXPECT_EQ(0, run.result);
        EXPECT_EQ(nullptr, zalt_current_buffer());
        EXPECT_EQ(nullptr, ZALT::parseContext.builder);
        const Calls lines = run.callsOf("addPosition");
        ASSERT_EQ(1u, lines.size());
        // The line record's first number is the global start that all relative offsets use, and
        // the record ends with the path GrammarRun passes.
        EXPECT_EQ("addPosition(" + std::to_string(run.textStart()) + ", 0, 1, \"/p\")", lines[0]);
        // Operands come before their operator, and procGuard follows the finished expression.
        EXPECT_EQ((Calls{"exprId(\"x\")", "exprNar(1)", "exprBinary(21)", "procGuard()"}), run.built());
        // The span covers all of "x > 1", from offset 0 to 5.
        EXPECT_EQ((std::pair<int64_t, int64_t>(0, 5)), run.spanOf("procGuard"));
    }

    TEST(ParseEntryTest, CompleteGuardIsBuiltBeforeTheStrayTokenIsReported)
    {
        // The grammar finishes the guard before reaching y, then reports y at offsets 6..7, and
        // the entry returns -1.
        GrammarRun run("x > 1 y", S_GUARD);
        EXPECT_EQ(-1, run.result);
        EXPECT_EQ((Calls{"exprId(\"x\")", "exprNar(1)", "exprBinary(21)", "procGuard()",
                         "handleError(\"$syntax_error: $unexpected T_ID, $expecting $end\")"}),
                  run.built());
        EXPECT_EQ((std::vector<ReportedError>{{"$syntax_error: $unexpected T_ID, $expecting $end", 6, 7}}),
                  run.errors());
    }

    TEST(ParseEntryTest, TextEndsAtItsFirstNul)
    {
        RecordingBuilder builder;
        // The array holds a NUL after "a". The text, passed as a C string, ends there, so " b c"
        // is never scanned and no error appears.
        const char text[] = "a\0 b c";
        EXPECT_EQ(0, parseXTA(text, &builder, true, S_EXPRESSION, ""));
        EXPECT_TRUE(builder.callsOf("handleError").empty());
        EXPECT_EQ((Calls{"exprId(\"a\")"}), builder.callsOf("exprId"));
    }

    TEST(ParseEntryTest, EmptyTextOfAnEmptiablePartBuildsNothing)
    {
        // These three parts accept an empty text, returning 0 and making no build calls.
        for (grammar_part_t part : {S_DECLARATION, S_LOCAL_DECL, S_INST}) {
            GrammarRun run("", part);
            EXPECT_EQ(0, run.result) << part;
            EXPECT_TRUE(run.built().empty()) << part;
        }
        // A whole model cannot be empty: an empty text fails with -1, and done is never called.
        GrammarRun model("", S_XTA);
        EXPECT_EQ(-1, model.result);
        EXPECT_TRUE(model.callsOf("done").empty());
    }

    TEST(ParseEntryTest, ConsecutiveParsesGetDisjointIncreasingPositions)
    {
        GrammarRun first("a + b", S_EXPRESSION);
        GrammarRun second("a + b", S_EXPRESSION);
        // Positions keep growing across parses: the second text starts after the end of the first,
        // which here is the first start plus 5.
        const int64_t firstEnd = first.textStart() + first.spanOf("exprBinary").second;
        EXPECT_LT(firstEnd, second.textStart());
        // Identical texts get the same relative spans, whatever their global starts.
        EXPECT_EQ(first.spanOf("exprBinary"), second.spanOf("exprBinary"));
    }

    TEST(ParseEntryTest, BuilderRefusalIsRecordedAtTheOperationsSpanAndParsingGoesOn)
    {
        class Refusing : public RecordingBuilder
        {
        public:
            // Records the call first and then refuses any declaration named a, so both
            // declarations of a are refused.
            void declVar(const char* name, bool hasInit) override
            {
                RecordingBuilder::declVar(name, hasInit);
                if (std::string(name) == "a") {
                    throw ZALT::TypeException("$Duplicate_definition_of a");
                }
            }
        } builder;
        // The refusal is reported rather than thrown out of the entry: the result is 0 and b is
        // still declared.
        EXPECT_EQ(0, parseXTA("int a; int a = 1; bool b;", &builder, true, S_DECLARATION, ""));
        EXPECT_EQ((Calls{"declVar(\"a\", false)", "declVar(\"a\", true)", "declVar(\"b\", false)"}),
                  builder.callsOf("declVar"));
        // Both refusals land where the second declaration's name and
        // initialiser stand: "a = 1" at offsets 11..16.
        std::vector<std::string> placed;
        std::string lastPosition;
        for (const std::string& call : builder.calls) {
            // Pairs each handleError with the last setPosition before it, which is where that
            // refusal was placed.
            if (call.rfind("setPosition", 0) == 0) {
                lastPosition = call;
            } else if (call.rfind("handleError", 0) == 0) {
                placed.push_back(lastPosition);
            }
        }
        ASSERT_EQ(2u, placed.size());
        // Relies on the first recorded call being the addPosition line record. 12 is the length of
        // "addPosition(", and stoll reads the start number that follows it.
        const int64_t start = std::stoll(builder.calls.front().substr(12));
        EXPECT_EQ("setPosition(" + std::to_string(start + 11) + ", " + std::to_string(start + 16) + ")", placed[1]);
        // The list is still parsed through to the type's pop after both refusals.
        EXPECT_EQ("typePop()", builder.calls.back());
    }

    TEST(ParseEntryTest, UnsupportedOperationLeavesTheEntryAndReleasesTheInput)
    {
        class Unsupporting : public RecordingBuilder
        {
        public:
            // Throws at the first number, partway through the expression.
            void exprNar(int32_t) override { throw ZALT::NotSupportedException("exprNar is not supported"); }
        } builder;
        // This exception is not turned into an error report: it leaves parseXTA, yet the input
        // buffer and the context builder are still released.
        EXPECT_THROW(parseXTA("x + 1", &builder, true, S_EXPRESSION, ""), ZALT::NotSupportedException);
        EXPECT_EQ(nullptr, zalt_current_buffer());
        EXPECT_EQ(nullptr, ZALT::parseContext.builder);
        // The next parse starts afresh.
        GrammarRun next("y", S_EXPRESSION);
        // Nothing from the aborted parse carries over into the next one.
        EXPECT_EQ((Calls{"exprId(\"y\")"}), next.built());
    }

    TEST(ParseEntryTest, UnknownGrammarPartIsRefused)
    {
        RecordingBuilder builder;
        // A part value the entry does not handle is refused with TypeException, and the input is
        // still released.
        EXPECT_THROW(parseXTA("x", &builder, true, static_cast<grammar_part_t>(21), ""), ZALT::TypeException);
        EXPECT_EQ(nullptr, zalt_current_buffer());
    }

    // ---- syntax-error messages and the nesting bound ----------------------

    struct MessageCase
    {
        const char* text;
        grammar_part_t part;
        // The expected error. An empty message means the text must give no error at all.
        ReportedError expected;
    };

    TEST(SyntaxErrorTest, MessagesNameTheTokenAndUpToFourExpectedOnes)
    {
        // Offsets are relative to the text's first byte. In "int x y;" the stray y is at 6..7, and
        // "2147483648" after a minus is one token spanning 4..14.
        const MessageCase cases[] = {
                {"int x y;", S_DECLARATION, {"$syntax_error: $unexpected T_ID, $expecting ';' $or ','", 6, 7}},
                // The end of input keeps the range of the last token.
                {"x +", S_EXPRESSION, {"$syntax_error: $unexpected $end", 2, 3}},
                {"a - 2147483648", S_EXPRESSION, {"$syntax_error: $unexpected T_POS_NEG_MAX", 4, 14}},
                {"f(1 2)", S_EXPRESSION, {"$syntax_error: $unexpected T_NAT, $expecting ')' $or ','", 4, 5}},
                {"int x = 1 +;", S_DECLARATION, {"$syntax_error: $unexpected ';'", 11, 12}},
                {"x'' = y'", S_EXPRESSION, {"", 0, 0}},
                // Six types may follow const: too many to list.
                {"const clock x;", S_DECLARATION, {"$syntax_error: $unexpected T_CLOCK", 6, 11}},
                {"typedef int T", S_DECLARATION, {"$syntax_error: $unexpected $end, $expecting ';' $or ','", 12, 13}},
        };
        for (const MessageCase& c : cases) {
            GrammarRun run(c.text, c.part);
            // An empty expected message selects the no-error check.
            if (c.expected.message.empty()) {
                EXPECT_TRUE(run.errors().empty()) << c.text;
            } else {
                EXPECT_EQ((std::vector<ReportedError>{c.expected}), run.errors()) << c.text;
            }
        }
    }

    TEST(SyntaxErrorTest, NestingBeyondTheStackIsRefusedOnce)
    {
        // 195 nested parentheses still fit the parser stack and build only the inner name.
        GrammarRun deepest(repeated("(", 195) + "x" + repeated(")", 195), S_EXPRESSION);
        EXPECT_EQ(0, deepest.result);
        EXPECT_EQ((Calls{"exprId(\"x\")"}), deepest.built());

        // One more level exhausts it, giving one $memory_exhausted error and the result -1.
        GrammarRun tooDeep(repeated("(", 196) + "x" + repeated(")", 196), S_EXPRESSION);
        EXPECT_EQ(-1, tooDeep.result);
        ASSERT_EQ(1u, tooDeep.errors().size());
        EXPECT_EQ("$memory_exhausted", tooDeep.errors()[0].message);

        // Much deeper nesting, whether by parentheses, prefix negation or a right-nested chain of
        // assignments, still gives exactly one error, not one per level.
        const std::string huge[] = {repeated("(", 100000) + "x" + repeated(")", 100000),
                                    repeated("!", 100000) + "x", repeated("a = ", 100000) + "1"};
        for (const std::string& text : huge) {
            GrammarRun run(text, S_EXPRESSION);
            EXPECT_EQ(-1, run.result);
            // Only the first 8 characters label a failure, which keeps the output short.
            ASSERT_EQ(1u, run.errors().size()) << text.substr(0, 8);
            EXPECT_EQ("$memory_exhausted", run.errors()[0].message);
        }
    }

    TEST(SyntaxErrorTest, LexicalErrorIsFollowedByOneSyntaxError)
    {
        // The scanner reports the unknown character first, and it then reaches the grammar as a
        // T_ERROR token.
        GrammarRun run("a $ b", S_EXPRESSION);
        EXPECT_EQ(-1, run.result);
        const auto errors = run.errors();
        ASSERT_EQ(2u, errors.size());
        EXPECT_EQ((ReportedError{"$Unknown_symbol", 2, 3}), errors[0]);
        // Only the first 34 characters, up to and including "T_ERROR", are compared, so the rest
        // of the message is not checked.
        EXPECT_EQ("$syntax_error: $unexpected T_ERROR", errors[1].message.substr(0, 34));
    }

    // ---- expressions -------------------------------------------------------

    TEST(ExpressionGrammarTest, OperatorsBuildTheirTrees)
    {
        // Each pair is a source text and the tree that tree() prints for it. The cases cover left
        // and right associativity, precedence, implication written as OR(NOT(..)), the limit on
        // negative literals, and recovery that puts false where a damaged operand stood.
        const std::pair<const char*, const char*> cases[] = {
                {"a - b - c", "MINUS(MINUS(a, b), c)"},
                {"a = b = c", "ASSIGN(a, ASSIGN(b, c))"},
                {"a imply b", "OR(NOT(a), b)"},
                {"a imply b imply c", "OR(NOT(OR(NOT(a), b)), c)"},
                {"a || b imply c", "OR(NOT(OR(a, b)), c)"},
                {"-2147483648", "-2147483648"},
                {"a + -2147483648", "PLUS(a, -2147483648)"},
                {"a - 2147483648", "syntax error"},
                {"2147483648", "syntax error"},
                {"x''", "RATE(RATE(x))"},
                {"forall (i : int[0,3]) a && b", "FORALL.i.RANGE(0, 3)(AND(a, b))"},
                {"f(1, 2, 3)", "CALL(f)(1, 2, 3)"},
                {"f()", "CALL(f)()"},
                {"a + b * c", "PLUS(a, MULT(b, c))"},
                {"-a[1] + b", "PLUS(MINUS(ARRAY(a, 1)), b)"},
                {"not a and b", "AND(NOT(a), b)"},
                {"!a.f", "NOT(DOT.f(a))"},
                {"++a++", "PREINC(POSTINC(a))"},
                {"a <? b < c", "LT(MIN(a, b), c)"},
                {"a << b <? c", "MIN(LSHIFT(a, b), c)"},
                {"a = b ? c : d", "ASSIGN(a, IF(b, c, d))"},
                {"a ? b : c = d", "IF(a, b, ASSIGN(c, d))"},
                {"a ? b : c ? d : e", "IF(a, b, IF(c, d, e))"},
                {"a + b = c", "ASSIGN(PLUS(a, b), c)"},
                {"a += b == c && d", "ASSPLUS(a, AND(EQ(b, c), d))"},
                {"cos(x) + A + E", "PLUS(PLUS(COS(x), A), E)"},
                {"(x)", "x"},
                // A damaged index still gives one element.
                {"a[*] + 1", "PLUS(ARRAY(a, false), 1)"},
                {"(*) + 1", "PLUS(false, 1)"},
        };
        for (const auto& c : cases) {
            // tree() defaults to the expression part in the new syntax.
            EXPECT_EQ(c.second, tree(c.first)) << c.first;
        }
    }

    TEST(ExpressionGrammarTest, CallBeginsBeforeItsArgumentsAndEndsAfterADamagedList)
    {
        GrammarRun run("f(1, 2, 3)", S_EXPRESSION);
        // The call opens right after the callee, before any argument, and closes with the argument
        // count.
        EXPECT_EQ((Calls{"exprId(\"f\")", "exprCallBegin()", "exprNar(1)", "exprNar(2)", "exprNar(3)",
                         "exprCallEnd(3)"}),
                  run.built());
        // The start of the call is placed on "f(", at offsets 0..2.
        EXPECT_EQ((std::pair<int64_t, int64_t>(0, 2)), run.spanOf("exprCallBegin"));

        // The bad argument list is recovered: the result stays 0, the call closes with zero
        // arguments, one error is reported, and the outer + is still built once.
        GrammarRun damaged("f(1 +) + g", S_EXPRESSION);
        EXPECT_EQ(0, damaged.result);
        EXPECT_EQ((Calls{"exprCallEnd(0)"}), damaged.callsOf("exprCallEnd"));
        EXPECT_EQ(1u, damaged.errors().size());
        EXPECT_EQ((Calls{"exprBinary(0)"}), damaged.callsOf("exprBinary"));
    }

    TEST(ExpressionGrammarTest, ImplicationNegatesAfterTheLeftOperand)
    {
        GrammarRun run("a imply b", S_EXPRESSION);
        // The negation is emitted as soon as the left operand is built, before the right operand
        // is read.
        EXPECT_EQ((Calls{"exprId(\"a\")", "exprUnary(29)", "exprId(\"b\")", "exprBinary(11)"}), run.built());
        EXPECT_EQ((std::pair<int64_t, int64_t>(0, 1)), run.spanOf("exprUnary"));
        // The OR is placed on an empty range at offset 7, not over the whole expression.
        EXPECT_EQ((std::pair<int64_t, int64_t>(7, 7)), run.spanOf("exprBinary"));
    }

    // ---- declarations ------------------------------------------------------

    TEST(DeclarationGrammarTest, VariablesWithArraysAndInitialiserLists)
    {
        // Shows the order for a list of declarators. The base type comes once, then a duplicate
        // per declarator, and size expressions come before the array type. Each element gets one
        // declFieldInit, the count follows, then declVar with hasInit true, and a final typePop
        // ends the list.
        GrammarRun run("int a, b[3] = {1, 2, 3};", S_DECLARATION);
        EXPECT_EQ(0, run.result);
        EXPECT_EQ((Calls{"typeInt(0)", "typeDuplicate()", "declVar(\"a\", false)", "typeDuplicate()", "exprNar(3)",
                         "typeArrayOfSize(0)", "exprNar(1)", "declFieldInit(\"\")", "exprNar(2)",
                         "declFieldInit(\"\")", "exprNar(3)", "declFieldInit(\"\")", "declInitialieserList(3)",
                         "declVar(\"b\", true)", "typePop()"}),
                  run.built());
    }

    TEST(DeclarationGrammarTest, TypesAndTheirPrefixes)
    {
        const std::pair<const char*, Calls> cases[] = {
                {"urgent broadcast chan c;", {"typeChannel(6)"}},
                {"urgent chan c;", {"typeChannel(2)"}},
                {"const int[0,3] c = 1;", {"typeBoundedInt(1)"}},
                {"meta bool m;", {"typeBool(8)"}},
                {"clock x;", {"typeClock()"}},
                {"scalar[3] s;", {"typeScalar(0)"}},
                {"struct { int a, b; bool c; } s;", {"typeStruct(0, 3)"}},
                {"const struct { int a; } s;", {"typeStruct(1, 1)"}},
        };
        for (const auto& c : cases) {
            GrammarRun run(c.first, S_DECLARATION);
            EXPECT_TRUE(run.errors().empty()) << c.first;
            // Only calls of the operation named by the first expected call are compared, e.g.
            // typeChannel for "typeChannel(6)".
            const std::string operation = c.second[0].substr(0, c.second[0].find('('));
            EXPECT_EQ(c.second, run.callsOf(operation)) << c.first;
        }
        // Each wrong order or placement of a prefix gives exactly one error, and it is a syntax
        // error.
        for (const char* wrong : {"broadcast urgent chan c;", "const clock x;", "const void f() { }"}) {
            GrammarRun run(wrong, S_DECLARATION);
            ASSERT_EQ(1u, run.errors().size()) << wrong;
            EXPECT_EQ(0u, run.errors()[0].message.rfind("$syntax_error", 0)) << wrong;
        }
    }

    TEST(DeclarationGrammarTest, StructureFieldsAndNamedInitialisers)
    {
        // Named entries pass their field name, and positional entries pass an empty one.
        GrammarRun run("struct { int a, b; bool c; } s = { a: 1, 2, c: true };", S_DECLARATION);
        EXPECT_EQ((Calls{"structField(\"a\")", "structField(\"b\")", "structField(\"c\")"}),
                  run.callsOf("structField"));
        EXPECT_EQ((Calls{"declFieldInit(\"a\")", "declFieldInit(\"\")", "declFieldInit(\"c\")"}),
                  run.callsOf("declFieldInit"));

        GrammarRun typedefs("typedef int[0,3] T, U[2];", S_DECLARATION);
        // Typedef declarators follow the same pattern as declVar. The bound expressions come
        // before typeBoundedInt, and each name gets its own duplicate of the type.
        EXPECT_EQ((Calls{"exprNar(0)", "exprNar(3)", "typeBoundedInt(0)", "typeDuplicate()", "declTypeDef(\"T\")",
                         "typeDuplicate()", "exprNar(2)", "typeArrayOfSize(0)", "declTypeDef(\"U\")", "typePop()"}),
                  typedefs.built());
    }

    TEST(DeclarationGrammarTest, ArrayDimensionsCountThePendingIndexTypes)
    {
        const std::pair<const char*, Calls> cases[] = {
                {"int a[2][3];", {"typeArrayOfSize(0)", "typeArrayOfSize(0)"}},
                {"int a[T][3];", {"typeArrayOfSize(1)", "typeArrayOfType(1)"}},
                {"int a[T1][T2];", {"typeArrayOfType(2)", "typeArrayOfType(1)"}},
                // The field's own dimension does not disturb the outer count.
                {"int a[T1][struct { int f[2]; }];",
                 {"typeArrayOfSize(0)", "typeArrayOfType(2)", "typeArrayOfType(1)"}},
                {"int a[T1][struct { int f[T2]; }][3];",
                 {"typeArrayOfType(1)", "typeArrayOfSize(2)", "typeArrayOfType(2)", "typeArrayOfType(1)"}},
        };
        for (const auto& c : cases) {
            RecordingBuilder builder;
            // Names listed here are answered as type names, so T, T1 and T2 parse as index types.
            builder.typeNames = {"T", "T1", "T2"};
            EXPECT_EQ(0, parseXTA(c.first, &builder, true, S_DECLARATION, ""));
            Calls arrays;
            // Only the array-building calls are compared, in order.
            for (const std::string& call : builder.calls) {
                if (call.rfind("typeArrayOf", 0) == 0) {
                    arrays.push_back(call);
                }
            }
            EXPECT_EQ(c.second, arrays) << c.first;
        }
    }

    TEST(DeclarationGrammarTest, RecordIndexTypeIsReportedNotMisbuilt)
    {
        ZALT::TimedAutomataSystem system;
        ZALT::SystemBuilder builder(&system);
        // With the real SystemBuilder the parse returns 0, while the system collects the refusal
        // of the record index type.
        EXPECT_EQ(0, parseXTA("typedef int[0,3] T1; int a[T1][struct { int f[2]; }]; int b;", &builder, true,
                              S_DECLARATION, ""));
        std::vector<std::string> messages;
        for (const ZALT::error_t& error : system.getErrors()) {
            messages.push_back(error.message);
        }
        // Exactly one error is listed.
        EXPECT_EQ((std::vector<std::string>{"$Array_must_be_defined_over_an_integer_range_or_a_scalar_set"}),
                  messages);
    }

    TEST(DeclarationGrammarTest, DamagedDeclarationIsSkippedToItsSemicolon)
    {
        // At top level a damaged declaration is skipped up to its semicolon: there is one error,
        // the result is 0, and e is still declared.
        GrammarRun run("int a; int b c d; int e;", S_DECLARATION);
        EXPECT_EQ(0, run.result);
        EXPECT_EQ(1u, run.errors().size());
        EXPECT_EQ((Calls{"declVar(\"a\", false)", "declVar(\"b\", false)", "declVar(\"e\", false)"}),
                  run.callsOf("declVar"));

        GrammarRun local("int a; int b c d; int e;", S_LOCAL_DECL);
        // In a local declaration list the same text ends the parse at the error with -1, so e is
        // never declared.
        EXPECT_EQ(-1, local.result);
        EXPECT_EQ(1u, local.errors().size());
        EXPECT_EQ((Calls{"declVar(\"a\", false)", "declVar(\"b\", false)"}), local.callsOf("declVar"));
    }

    TEST(DeclarationGrammarTest, ParametersByValueAndByReference)
    {
        // While T is not known as a type, the third parameter fails: the first two are declared
        // and the result is -1.
        GrammarRun run("int &a, bool b[2], T c", S_PARAMETERS);
        EXPECT_EQ((Calls{"declParameter(\"a\", true)", "declParameter(\"b\", false)"}), run.callsOf("declParameter"));
        EXPECT_EQ(-1, run.result);

        RecordingBuilder builder;
        // Once T is a type name, the same list parses fully.
        builder.typeNames = {"T"};
        EXPECT_EQ(0, parseXTA("int &a, bool b[2], T c", &builder, true, S_PARAMETERS, ""));
        EXPECT_EQ((Calls{"declParameter(\"a\", true)", "declParameter(\"b\", false)", "declParameter(\"c\", false)"}),
                  builder.callsOf("declParameter"));
    }
}
