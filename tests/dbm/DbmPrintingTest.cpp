// Text forms of bounds, constraints, matrices, zones and federations, and
// the file-handle twins of the printers.

#include "dbm/DbmPrinting.h"
#include "dbm/Federation.h"

#include "TestFederation.h"
#include "TestZone.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace testzone;
using namespace testfed;

namespace {

// The diff printers write H before and P after each highlighted entry, as the expected diff texts
// show.
const std::string H = "\33[1;31m";
const std::string P = "\33[0;0m";

/** Restores the process-wide print settings after every test. */
class DbmPrinting : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The prefix and federation format are process-wide settings. Resetting both to nullptr
        // keeps one test's settings from leaking into the next.
        dbm_setPrintPrefix(nullptr);
        dbm_setFedPrintFormat(nullptr);
    }
};

template <class Print>
std::string streamed(Print print)
{
    // A fresh stream per call, so each result holds only what print wrote.
    std::ostringstream out;
    print(out);
    return out.str();
}

/** What print wrote to a temporary file. */
std::string filed(const std::function<void(FILE*)>& print)
{
    // The deleter closes the file on every return path. After writing, the file is rewound and
    // read back one byte at a time until EOF.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), &std::fclose);
    EXPECT_NE(file, nullptr);
    if (file == nullptr) {
        return {};
    }
    print(file.get());
    std::rewind(file.get());
    std::string text;
    for (int c; (c = std::fgetc(file.get())) != EOF;) {
        text += static_cast<char>(c);
    }
    return text;
}

/** 1 <= x <= 3 and x < 2 in dimension 2, with their rows as printed. */
const Zone oneToThree(2, between(1, 1, 3));
// Each entry is followed by a tab, and each row ends with a backslash and a newline. Row 0 holds
// x0 - x1 <= -1, i.e. x >= 1, and row 1 holds x1 - x0 <= 3.
const std::string oneToThreeRows = "<=0\t<=-1\t\\\n<=3\t<=0\t\\\n";
const Zone belowTwo(2, {lt(1, 0, 2)});
const std::string belowTwoRows = "<=0\t<=0\t\\\n<2\t<=0\t\\\n";

/** A matrix list node owning room for its matrix. */
struct MatrixNodes
{
    // uint64_t arrays give each node 8-byte alignment for its header and bounds.
    std::vector<std::unique_ptr<uint64_t[]>> storage;

    /** Links a copy of the zone in front of next. */
    dbm::matrixnode_t* push(const Zone& zone, const dbm::matrixnode_t* next)
    {
        size_t bytes = sizeof(dbm::matrixnode_t) + zone.m.size() * sizeof(bound_t);
        // The byte count is rounded up to whole 8-byte words, e.g. 30 bytes become (30 + 7) / 8 =
        // 4 words.
        storage.emplace_back(new uint64_t[(bytes + 7) / 8]);
        auto* node = reinterpret_cast<dbm::matrixnode_t*>(storage.back().get());
        node->next = next;
        // Copies the zone's bounds into the node's matrix storage. The node only points at next
        // and does not own it.
        std::copy(zone.m.begin(), zone.m.end(), node->matrix());
        return node;
    }
};

TEST_F(DbmPrinting, ConstantsAndBounds)
{
    struct Case
    {
        int32_t value;
        const char* raw;
    };
    // Up to ±1073741822 values print as numbers, ±0x3fffffff prints as INF or -INF, and anything
    // beyond that prints "illegal".
    const Case raws[] = {
        {0x3ffffffe, "1073741822"}, {-0x3ffffffe, "-1073741822"}, {0x3fffffff, "INF"},
        {-0x3fffffff, "-INF"},      {0x40000000, "illegal"},      {-0x40000000, "illegal"},
        {INT32_MIN, "illegal"},     {0, "0"},                     {-7, "-7"},
    };
    for (const Case& c : raws) {
        EXPECT_EQ(streamed([&](std::ostream& o) { dbm_printRaw(o, c.value); }), c.raw) << c.value;
    }

    struct BoundCase
    {
        bound_t bound;
        const char* text;
    };
    // Per these cases, the low bit selects the relation: raw 1 prints "<=0" and raw 0 prints "<0".
    const BoundCase bounds[] = {
        {1, "<=0"},          {0, "<0"},           {infinity, "<INF"},
        {boundLE(-3), "<=-3"}, {boundLT(7), "<7"}, {boundLE(dbm::maxConstant), "<=1073741822"},
    };
    for (const BoundCase& c : bounds) {
        EXPECT_EQ(streamed([&](std::ostream& o) { dbm_printBound(o, c.bound); }), c.text) << c.bound;
    }
}

TEST_F(DbmPrinting, NumbersFollowTheStreamsBase)
{
    std::ostringstream out;
    out << std::hex;
    dbm_printBound(out, boundLE(255)) << ' ';
    dbm::printConstraint(out, le(10, 0, 26));
    // Both printers honour std::hex, clock indices included: 255 prints as ff, 26 as 1a, and clock
    // 10 as "xa".
    EXPECT_EQ(out.str(), "<=ff xa-x0<=1a");
}

TEST_F(DbmPrinting, ArraysAndConstraints)
{
    const int32_t raws[] = {3, dbm::infinityConstant, -2};
    const bound_t bounds[] = {boundLE(3), infinity, boundLT(-2)};
    const constraint_t list[] = {le(1, 0, 5), lt(0, 2, -3)};

    // A zero count prints only the brackets. Otherwise entries are separated by single spaces.
    EXPECT_EQ(streamed([&](std::ostream& o) { dbm_printRawArray(o, raws, 0); }), "[]");
    EXPECT_EQ(streamed([&](std::ostream& o) { dbm_printRawArray(o, raws, 3); }), "[3 INF -2]");
    EXPECT_EQ(streamed([&](std::ostream& o) { dbm_printBoundArray(o, bounds, 0); }), "[]");
    EXPECT_EQ(streamed([&](std::ostream& o) { dbm_printBoundArray(o, bounds, 3); }), "[<=3 <INF <-2]");
    EXPECT_EQ(streamed([&](std::ostream& o) { dbm::printConstraint(o, le(1, 0, 5)); }), "x1-x0<=5");
    EXPECT_EQ(streamed([&](std::ostream& o) { dbm::printConstraint(o, lt(0, 2, -3)); }), "x0-x2<-3");
    // The list form writes clocks as "(i)" and separates constraints with spaces. An empty list
    // prints nothing at all.
    EXPECT_EQ(streamed([&](std::ostream& o) { dbm_printConstraintList(o, list, 2); }),
              "(1)-(0)<=5 (0)-(2)<-3");
    EXPECT_EQ(streamed([&](std::ostream& o) { dbm_printConstraintList(o, list, 0); }), "");
}

TEST_F(DbmPrinting, MatricesAndZones)
{
    const Zone free2(2);
    const std::string freeRows = "<=0\t<=0\t\\\n<INF\t<=0\t\\\n";
    EXPECT_EQ(streamed([&](std::ostream& o) { dbm_printMatrix(o, free2.data(), 2); }), freeRows);
    // A null matrix, or dimension 0, prints nothing.
    EXPECT_EQ(streamed([&](std::ostream& o) { dbm_printMatrix(o, nullptr, 2); }), "");
    EXPECT_EQ(streamed([&](std::ostream& o) { dbm_printMatrix(o, free2.data(), 0); }), "");

    dbm_setPrintPrefix("# ");
    // The prefix is written at the start of every row.
    EXPECT_EQ(streamed([&](std::ostream& o) { dbm_printMatrix(o, free2.data(), 2); }),
              "# <=0\t<=0\t\\\n# <INF\t<=0\t\\\n");
    dbm_setPrintPrefix(nullptr);

    const dbm::zone_t zone = handleOf(oneToThree);
    EXPECT_EQ(streamed([&](std::ostream& o) { dbm_printZone(o, zone); }), oneToThreeRows);
    // An empty zone prints nothing.
    EXPECT_EQ(streamed([&](std::ostream& o) { dbm_printZone(o, dbm::zone_t::empty(3)); }), "");
}

TEST_F(DbmPrinting, MatrixList)
{
    MatrixNodes nodes;
    // Nodes are pushed back to front, so oneToThree heads the list and is printed first. A blank
    // line separates the matrices, and braces wrap the whole list.
    const dbm::matrixnode_t* list = nodes.push(oneToThree, nodes.push(belowTwo, nullptr));
    EXPECT_EQ(streamed([&](std::ostream& o) { dbm_printMatrixList(o, list, 2); }),
              "{\n" + oneToThreeRows + "\n" + belowTwoRows + "}\n");
    EXPECT_EQ(streamed([&](std::ostream& o) { dbm_printMatrixList(o, nullptr, 2); }), "{\n}\n");
}

TEST_F(DbmPrinting, Federations)
{
    struct Case
    {
        const char* name;
        fed_t fed;
        const char* prefix;
        const void* fedForm;
        std::string text;
    };
    // Any non-null format pointer selects the "Fed(n)" form, while nullptr selects the counted
    // form.
    const int on = 1;
    // The counted form says "DBM" for 0 or 1 zones and "DBMs" from two. The empty case has no
    // space before "{}". With a prefix set, it precedes every row, the "," separator and the
    // closing brace.
    const std::vector<Case> cases = {
        {"empty, counted", fed_t(3), nullptr, nullptr, "0 DBM 3x3{}"},
        {"empty, Fed form", fed_t(3), nullptr, &on, "Fed(3) {}"},
        {"one zone, counted", fedOf(2, {oneToThree}), nullptr, nullptr, "1 DBM 2x2 {\n" + oneToThreeRows + "}"},
        {"one zone, Fed form", fedOf(2, {oneToThree}), nullptr, &on,
         "Fed(2) { matrix\\\n" + oneToThreeRows + "}"},
        {"two zones, counted", fedOf(2, {oneToThree, belowTwo}), nullptr, nullptr,
         "2 DBMs 2x2 {\n" + oneToThreeRows + ",\n" + belowTwoRows + "}"},
        {"two zones, counted, prefix", fedOf(2, {oneToThree, belowTwo}), "P:", nullptr,
         "2 DBMs 2x2 {\nP:<=0\t<=-1\t\\\nP:<=3\t<=0\t\\\nP:,\nP:<=0\t<=0\t\\\nP:<2\t<=0\t\\\nP:}"},
        {"two zones, Fed form", fedOf(2, {oneToThree, belowTwo}), nullptr, &on,
         "Fed(2) {[\n matrix\\\n" + oneToThreeRows + ",matrix\\\n" + belowTwoRows + "]}"},
        {"two zones, Fed form, prefix", fedOf(2, {oneToThree, belowTwo}), "P:", &on,
         "Fed(2) {[\nP: matrix\\\nP:<=0\t<=-1\t\\\nP:<=3\t<=0\t\\\nP:,matrix\\\n"
         "P:<=0\t<=0\t\\\nP:<2\t<=0\t\\\nP:]}"},
        {"dimension 1, counted", fedOf(1, {Zone(1)}), nullptr, nullptr, "1 DBM 1x1 {\n<=0\n}"},
        {"dimension 1, Fed form", fedOf(1, {Zone(1)}), nullptr, &on, "Fed(1) { matrix\\\n<=0 }"},
    };
    for (const Case& c : cases) {
        dbm_setPrintPrefix(c.prefix);
        dbm_setFedPrintFormat(c.fedForm);
        // Both settings are reset in each iteration, so every case starts from its own prefix and
        // format.
        EXPECT_EQ(streamed([&](std::ostream& o) { dbm_printFed(o, c.fed); }), c.text) << c.name;
    }
}

TEST_F(DbmPrinting, DiffHighlightsTheEntriesThatDiffer)
{
    const Zone free2(2);
    // The row prefix is not written here.
    dbm_setPrintPrefix("# ");
    // The first matrix is printed, then a blank line, then the second. Entries that differ are
    // highlighted in both copies, and rows end without the backslash used by dbm_printMatrix.
    EXPECT_EQ(streamed([&](std::ostream& o) { dbm_printDiff(o, oneToThree.data(), free2.data(), 2); }),
              "DBM diff 2x2:\n"
              "<=0\t" + H + "<=-1" + P + "\n" + H + "<=3" + P + "\t<=0\n"
              "\n"
              "<=0\t" + H + "<=0" + P + "\n" + H + "<INF" + P + "\t<=0\n");
    EXPECT_EQ(streamed([&](std::ostream& o) { dbm_printDiff(o, free2.data(), free2.data(), 2); }),
              "DBM diff 2x2:\n<=0\t<=0\n<INF\t<=0\n\n<=0\t<=0\n<INF\t<=0\n");
    // Dimension 0 prints only the header and the blank line.
    EXPECT_EQ(streamed([&](std::ostream& o) { dbm_printDiff(o, nullptr, nullptr, 0); }), "DBM diff 0x0:\n\n");
}

TEST_F(DbmPrinting, ClosureDiffShowsWhatClosingTightens)
{
    // x <= 1 and y - x <= 2 leave x - y <= 1 and y <= 3 unwritten.
    Zone open(3);
    // x1 - x0 <= 1 and x2 - x1 <= 2. Closing derives (2,0) = 2 + 1 = 3 and (1,2) = (1,0) + (0,2) =
    // 1 + 0 = 1.
    open(1, 0) = boundLE(1);
    open(2, 1) = boundLE(2);
    // The matrix is printed as given and then as closed, with the tightened entries highlighted.
    EXPECT_EQ(streamed([&](std::ostream& o) { dbm_printClosureDiff(o, open.data(), 3); }),
              "DBM diff 3x3:\n"
              "<=0\t<=0\t<=0\n"
              "<=1\t<=0\t" + H + "<INF" + P + "\n" +
              H + "<INF" + P + "\t<=2\t<=0\n"
              "\n"
              "<=0\t<=0\t<=0\n"
              "<=1\t<=0\t" + H + "<=1" + P + "\n" +
              H + "<=3" + P + "\t<=2\t<=0\n");

    // A closed matrix shows no difference.
    EXPECT_EQ(streamed([&](std::ostream& o) { dbm_printClosureDiff(o, oneToThree.data(), 2); }),
              "DBM diff 2x2:\n<=0\t<=-1\n<=3\t<=0\n\n<=0\t<=-1\n<=3\t<=0\n");
}

TEST_F(DbmPrinting, ClosureDiffOfAnEmptyMatrixStartsWithTheWarning)
{
    // x >= 5 and x <= 3.
    Zone empty(2);
    empty(0, 1) = boundLE(-5);
    // x0 - x1 <= -5 together with x1 - x0 <= 3 forms a cycle of weight 3 - 5 = -2, so the closure
    // is empty.
    empty(1, 0) = boundLE(3);
    const bound_t before = empty(0, 0);
    std::string text = streamed([&](std::ostream& o) { dbm_printClosureDiff(o, empty.data(), 2); });
    const std::string start = H + "Warning: empty DBM!" + P + " DBM diff 2x2:\n";
    // The warning is printed on the same line, just before the diff header.
    EXPECT_EQ(text.substr(0, start.size()), start);
    EXPECT_EQ(empty(0, 0), before) << "the matrix printed is not changed";
}

TEST_F(DbmPrinting, RelationNames)
{
    EXPECT_STREQ(dbm_relationName(dbm::Different), "Different");
    EXPECT_STREQ(dbm_relationName(dbm::Superset), "Superset");
    EXPECT_STREQ(dbm_relationName(dbm::Subset), "Subset");
    EXPECT_STREQ(dbm_relationName(dbm::Equal), "Equal");
    // Codes outside the four named relations, including all bits set, are named "Error".
    EXPECT_STREQ(dbm_relationName(static_cast<dbm::relcode_t>(4)), "Error");
    EXPECT_STREQ(dbm_relationName(static_cast<dbm::relcode_t>(0xffffffffu)), "Error");
}

TEST_F(DbmPrinting, FileTwinsWriteTheSameText)
{
    // 0x40000000 makes the file twin also exercise the "illegal" text.
    const int32_t raws[] = {3, dbm::infinityConstant, 0x40000000};
    const bound_t bounds[] = {boundLE(3), infinity};
    const constraint_t list[] = {le(1, 0, 5), lt(0, 2, -3)};
    const Zone free2(2);
    Zone empty(2);
    empty(0, 1) = boundLE(-5);
    empty(1, 0) = boundLE(3);
    MatrixNodes nodes;
    const dbm::matrixnode_t* matrices = nodes.push(oneToThree, nodes.push(belowTwo, nullptr));
    // A prefix is set so that the row-printing twins are compared with prefixed rows.
    dbm_setPrintPrefix("> ");

    struct Twin
    {
        const char* name;
        std::function<void(std::ostream&)> toStream;
        std::function<void(FILE*)> toFile;
    };
    const Twin twins[] = {
        {"raw", [&](std::ostream& o) { dbm_printRaw(o, -12); }, [&](FILE* f) { dbm_fprintRaw(f, -12); }},
        {"bound", [&](std::ostream& o) { dbm_printBound(o, infinity); },
         [&](FILE* f) { dbm_fprintBound(f, infinity); }},
        {"raw array", [&](std::ostream& o) { dbm_printRawArray(o, raws, 3); },
         [&](FILE* f) { dbm_fprintRawArray(f, raws, 3); }},
        {"bound array", [&](std::ostream& o) { dbm_printBoundArray(o, bounds, 2); },
         [&](FILE* f) { dbm_fprintBoundArray(f, bounds, 2); }},
        {"constraint list", [&](std::ostream& o) { dbm_printConstraintList(o, list, 2); },
         [&](FILE* f) { dbm_fprintConstraintList(f, list, 2); }},
        {"matrix", [&](std::ostream& o) { dbm_printMatrix(o, oneToThree.data(), 2); },
         [&](FILE* f) { dbm_fprintMatrix(f, oneToThree.data(), 2); }},
        {"matrix list", [&](std::ostream& o) { dbm_printMatrixList(o, matrices, 2); },
         [&](FILE* f) { dbm_fprintMatrixList(f, matrices, 2); }},
        {"diff", [&](std::ostream& o) { dbm_printDiff(o, oneToThree.data(), free2.data(), 2); },
         [&](FILE* f) { dbm_fprintDiff(f, oneToThree.data(), free2.data(), 2); }},
        {"closure diff", [&](std::ostream& o) { dbm_printClosureDiff(o, empty.data(), 2); },
         [&](FILE* f) { dbm_fprintClosureDiff(f, empty.data(), 2); }},
    };
    for (const Twin& t : twins) {
        const std::string expected = streamed(t.toStream);
        // Guards against a stream twin and a file twin that both write nothing and still compare
        // equal.
        EXPECT_FALSE(expected.empty()) << t.name;
        EXPECT_EQ(filed(t.toFile), expected) << t.name;
    }
}

} // namespace
