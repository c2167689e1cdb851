#include "server/Server.h"

#include "checker/AbstractJob.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{
    /** A counter that P raises from 0 to 60, one state per value; x lets runs take time. */
    const char* const counterModel =
        "newXMLSystem3\n"
        "<nta><declaration>clock x; int[0,60] i;</declaration><template><name>T</name>"
        "<location id=\"la\"><name>A</name><label kind=\"invariant\">x &lt;= 1</label></location>"
        "<init ref=\"la\"/>"
        "<transition><source ref=\"la\"/><target ref=\"la\"/><label kind=\"guard\">i &lt; 60 &amp;&amp; x &gt;= 1</label>"
        "<label kind=\"assignment\">i++, x = 0</label></transition>"
        "</template><instantiation>P = T();</instantiation><system>system P;</system></nta>\n"
        ".\n";

    std::string check(const char* query) { return std::string("modelCheck\n") + query + "\n.\n"; }

    /** Sets the process's tick bound for one test and clears it after. */
    struct TickBound
    {
        explicit TickBound(int32_t ticks) { AbstractJob::setTickBound(ticks); }
        ~TickBound() { AbstractJob::setTickBound(0); }
    };

    /** The answers to the input, one session. */
    std::string serve(const std::string& input)
    {
        std::istringstream in(input);
        std::ostringstream out;
        Server server(in, out);
        EXPECT_EQ(server.run(), 0);
        return out.str();
    }
}

// The bound ends a check that would explore more states than it allows, or
// a run of more steps, with an error answer, and gives back every state; the
// server then answers the next check on the same model as without the bound.
TEST(TickBoundTest, BoundedChecksAnswerAnErrorAndTheSessionGoesOn)
{
    const char* const queries[] = {"E<> i == 60", "A[] i <= 60", "sup: i", "Pr[#<=100](<> i == 60)"};
    const std::string stopped = "error\nCheck stopped after 20 states or steps, the bound set for this process.\n";

    std::string checks;
    for (const char* query : queries) {
        checks += check(query);
    }
    const std::string unbounded = serve(counterModel + checks);
    EXPECT_EQ(unbounded.find("error"), std::string::npos) << unbounded;

    TickBound bound(20);
    checks.clear();
    for (const char* query : queries) {
        checks += check(query) + check("E<> i == 3");
    }
    const std::string bounded = serve(counterModel + checks);
    size_t at = 0;
    for (const char* query : queries) {
        at = bounded.find(stopped, at);
        ASSERT_NE(at, std::string::npos) << query << "\n" << bounded;
        at += stopped.size();
        // The small check after it still runs to its verdict.
        EXPECT_EQ(bounded.compare(at, 5, "ok\nT\n"), 0) << query << "\n" << bounded;
    }
}
