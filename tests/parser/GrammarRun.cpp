/*
 * Runs one grammar entry over a text into a RecordingBuilder and turns the recorded call strings
 * back into values the tests can compare. Positions come from setPosition records, which carry
 * global offsets. errors() and spanOf() subtract the first number of the first addPosition record,
 * so their results are offsets from the text's first byte. TreeBuilder instead overrides the
 * expression callbacks and folds them on a string stack into OPERATOR(operands) text, which tree()
 * joins and returns.
 */
#include "GrammarRun.h"

#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace parser_test
{
    std::ostream& operator<<(std::ostream& out, const ReportedError& error)
    {
        // Written as a brace initialiser, e.g. {"$Unknown_symbol", 2, 3}, so gtest failure output
        // looks like the way the tests spell their expected values.
        return out << "{\"" << error.message << "\", " << error.start << ", " << error.end << "}";
    }

    GrammarRun::GrammarRun(const std::string& text, grammar_part_t part, bool newSyntax)
    {
        // Queries are read in their own syntax, through their own entry.
        result = part == S_PROPERTY ? parseProperty(text.c_str(), &builder)
                                    : parseXTA(text.c_str(), &builder, newSyntax, part, "/p");
    }

    std::vector<std::string> GrammarRun::built() const
    {
        std::vector<std::string> found;
        for (const std::string& call : builder.calls) {
            // rfind(prefix, 0) == 0 is a starts-with test: only calls whose text begins with one
            // of these three names are dropped.
            if (call.rfind("setPosition(", 0) != 0 && call.rfind("isType(", 0) != 0 &&
                call.rfind("addPosition(", 0) != 0) {
                found.push_back(call);
            }
        }
        return found;
    }

    namespace
    {
        // Reads integers after the first '(' until one fails to parse, skipping one separator
        // character after each. "setPosition(12, 17)" gives {12, 17}. "addPosition(40, 0, 1,
        // \"/p\")" gives {40, 0, 1}, because the quote stops the read.
        std::vector<int64_t> numbersIn(const std::string& call)
        {
            std::vector<int64_t> numbers;
            std::istringstream in(call.substr(call.find('(') + 1));
            int64_t number;
            char separator;
            while (in >> number) {
                numbers.push_back(number);
                in >> separator;
            }
            return numbers;
        }
    }

    int64_t GrammarRun::textStart() const
    {
        for (const std::string& call : builder.calls) {
            if (call.rfind("addPosition(", 0) == 0) {
                // Only the first addPosition counts, so when there are several line records the
                // earliest one sets the origin.
                return numbersIn(call).at(0);
            }
        }
        throw std::logic_error("no line record");
    }

    std::vector<ReportedError> GrammarRun::errors() const
    {
        // textStart throws before any call is read if the run recorded no addPosition.
        const int64_t start = textStart();
        std::vector<ReportedError> found;
        // An error recorded before any setPosition is placed at global 0, so its relative offsets
        // come out as minus the start.
        std::vector<int64_t> range{0, 0};
        for (const std::string& call : builder.calls) {
            if (call.rfind("setPosition(", 0) == 0) {
                // Each setPosition replaces the range, so every error takes the range of the
                // latest position before it.
                range = numbersIn(call);
            } else if (call.rfind("handleError(\"", 0) == 0) {
                // 13 is the length of the prefix handleError(" and 15 adds the closing quote and
                // parenthesis, leaving only the message text.
                const std::string message = call.substr(13, call.size() - 15);
                found.push_back({message, range[0] - start, range[1] - start});
            }
        }
        return found;
    }

    std::pair<int64_t, int64_t> GrammarRun::spanOf(const std::string& operation) const
    {
        const int64_t start = textStart();
        std::vector<int64_t> range{0, 0};
        for (const std::string& call : builder.calls) {
            if (call.rfind("setPosition(", 0) == 0) {
                range = numbersIn(call);
            } else if (call.rfind(operation + "(", 0) == 0) {
                return {range[0] - start, range[1] - start};
            }
        }
        // A missing operation fails the test through this exception rather than returning a
        // default span.
        throw std::logic_error("no call of " + operation);
    }

    namespace
    {
        /** Builds the tree text from the recorded calls, as the expression
            builder would build the tree. */
        class TreeBuilder : public RecordingBuilder
        {
        public:
            // Every callback pushes or replaces entries here, and tree() prints whatever is left.
            std::vector<std::string> stack;

            std::string pop()
            {
                if (stack.empty()) {
                    throw std::logic_error("empty expression stack");
                }
                std::string top = stack.back();
                stack.pop_back();
                return top;
            }

            // Fills the operands from the end, so the earliest pushed becomes the first argument:
            // a, b and then MINUS give "MINUS(a, b)". Too few entries throw through pop.
            void combine(const std::string& name, size_t n)
            {
                std::vector<std::string> operands(n);
                for (size_t i = n; i > 0; --i) {
                    operands[i - 1] = pop();
                }
                std::string text = name + "(";
                for (size_t i = 0; i < n; ++i) {
                    text += (i == 0 ? "" : ", ") + operands[i];
                }
                stack.push_back(text + ")");
            }

            static std::string kindName(ZALT::Constants::kind_t kind)
            {
                // A code without an entry prints as its decimal number, so the tree still shows an
                // unmapped operator.
                static const std::map<int, std::string> names = {
                        {0, "PLUS"},  {1, "MINUS"}, {2, "MULT"},   {3, "DIV"},       {10, "AND"},
                        {11, "OR"},   {12, "MIN"},  {13, "MAX"},   {14, "RATE"},     {15, "FRACTION"},
                        {16, "LT"},   {17, "LE"},   {18, "EQ"},   {20, "GE"},   {21, "GT"},    {29, "NOT"},      {39, "ASSIGN"},
                        {40, "ASSPLUS"}, {8, "LSHIFT"}, {33, "COS"}};
                const auto found = names.find(static_cast<int>(kind));
                return found == names.end() ? std::to_string(static_cast<int>(kind)) : found->second;
            }

            void exprId(const char* name) override { stack.push_back(name); }
            void exprNar(int32_t value) override { stack.push_back(std::to_string(value)); }
            void exprTrue() override { stack.push_back("true"); }
            void exprFalse() override { stack.push_back("false"); }
            void exprBinary(ZALT::Constants::kind_t kind) override { combine(kindName(kind), 2); }
            void exprUnary(ZALT::Constants::kind_t kind) override { combine(kindName(kind), 1); }
            void exprAssignment(ZALT::Constants::kind_t kind) override { combine(kindName(kind), 2); }
            void exprBuiltinFunction1(ZALT::Constants::kind_t kind) override { combine(kindName(kind), 1); }
            void exprInlineIf() override { combine("IF", 3); }
            void exprComma() override { combine("COMMA", 2); }
            void exprArray() override { combine("ARRAY", 2); }
            // Member access wraps the object, giving DOT.f(a).
            void exprDot(const char* name) override { combine(std::string("DOT.") + name, 1); }
            void exprPostIncrement() override { combine("POSTINC", 1); }
            void exprPreIncrement() override { combine("PREINC", 1); }
            // The marker "|" separates the callee, pushed just before it, from the arguments.
            void exprCallBegin() override { stack.push_back("|"); }
            void exprCallEnd(uint32_t n) override
            {
                combine("ARGS", n);
                std::string arguments = pop();
                if (pop() != "|") {
                    throw std::logic_error("call without its begin");
                }
                combine("CALL", 1);
                stack.back() = stack.back() + arguments.substr(4);
            }
            void typeBoundedInt(int32_t) override
            {
                // The two bound expressions on the stack become RANGE(lo, hi) and move to types,
                // which leaves the expression stack as it was before the bounds.
                combine("RANGE", 2);
                types.push_back(pop());
            }
            void typeInt(int32_t) override { types.push_back("int"); }
            void exprForAllBegin(const char* name) override { quantified.push_back(name); }
            void exprForAllEnd(const char* name) override
            {
                // The body on the stack is wrapped with the bound name and the latest type, e.g.
                // FORALL.i.RANGE(0, 3)(AND(a, b)). That type is then dropped, so nested
                // quantifiers each take their own.
                combine(std::string("FORALL.") + name + "." + types.back(), 1);
                types.pop_back();
                quantified.pop_back();
            }

        private:
            std::vector<std::string> types;
            std::vector<std::string> quantified;
        };
    }

    std::string tree(const std::string& expression, grammar_part_t part, bool newSyntax)
    {
        TreeBuilder builder;
        // Any non-zero result gives the fixed text "syntax error". The path is empty here, unlike
        // in GrammarRun.
        if (parseXTA(expression.c_str(), &builder, newSyntax, part, "") != 0) {
            return "syntax error";
        }
        std::string text;
        // Entries are joined with " ; ", so leftover operands show up in the text instead of being
        // lost.
        for (const std::string& entry : builder.stack) {
            text += (text.empty() ? "" : " ; ") + entry;
        }
        return text;
    }
}
