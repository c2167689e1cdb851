/*
 * Checks the fault reports of the simulation stages: each report sets the flag it was given and
 * replaces the feedback text with a description of the state followed by the kind of fault.
 * Reporter fills SimuError's system, feedback and error flag pointers directly and makes the three
 * protected reports public for the tests. The expected texts list the locations, then the clock
 * valuation in brackets, then the variable values, then the fault.
 */
#include "SimulationModel.h"

#include "simulation/SimuError.h"

namespace
{
    using namespace simtest;

    /** A stage's fault reports, opened for the test. */
    struct Reporter : SimuError
    {
        // Only the pointers are kept, so text and flag must outlive the reporter; text may be
        // null.
        Reporter(System* system, std::string* text, bool* flag)
        {
            this->system = system;
            feedback = text;
            errorFlag = flag;
        }
        using SimuError::reportInputNondeterminism;
        using SimuError::reportSanityViolation;
        using SimuError::reportTimeLock;
    };

    const std::string network =
        document("clock x, y; int n = 3;",
                 automaton("P", "", {{"A"}}, "A", {}) + automaton("Q", "", {{"B"}}, "B", {}), "P, Q");

    TEST(SimuErrorTest, ReportsDescribeTheState)
    {
        struct Case
        {
            const char* model;
            // Any kind other than 0 or 1 reaches the sanity report in the switch below.
            int kind; // 0 time-lock, 1 input nondeterminism, 2 sanity after a delay
            double x;
            std::string text;
        };
        const std::string clockless = document("", automaton("P", "", {{"A"}}, "A", {}), "P");
        const std::vector<Case> cases = {
            {"network", 0, 1.5, "State\n( P.A Q.B )\n[ x=1.5 y=0 ]\nn=3 \nis time-locked.\n"},
            {"network", 1, 1.5, "State\n( P.A Q.B )\n[ x=1.5 y=0 ]\nn=3 \nviolates input determinism."},
            {"network", 2, 0.1,
             "State\n( P.A Q.B )\n[ x=0.10000000000000000555111512312578 y=0 ]\nn=3 \n"
             "violates model sanity with transition\n"},
            {"clockless", 0, 0, "State\n( P.A )\n[ ]\n\nis time-locked.\n"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            CompiledModel model(std::string(c.model) == "network" ? network : clockless);
            std::unique_ptr<ConcreteState> state = model.initial();
            // Clocks start at 0, so only nonzero values are written; the clockless model has no x
            // and its case uses 0.
            if (c.x != 0) {
                state->setClockValue(model.clock("x"), c.x);
            }
            // The text starts non-empty and the expected texts do not contain it, so every case
            // shows the report replacing the old text, not appending to it.
            std::string text = "earlier text";
            bool flag = false;
            Reporter reporter(model.system.get(), &text, &flag);
            // A one-entry edge array that holds only null: the sanity text then ends right after
            // "with transition" and its newline.
            Edge* const empty[] = {nullptr};
            switch (c.kind) {
            case 0: reporter.reportTimeLock(*state); break;
            case 1: reporter.reportInputNondeterminism(*state); break;
            default: reporter.reportSanityViolation(*state, ConstEdgeArray(empty)); break;
            }
            EXPECT_TRUE(flag);
            EXPECT_EQ(text, c.text);
        }
    }

    // The flag stays set, and the text holds only the second report, ending without a newline.
    TEST(SimuErrorTest, SecondReportReplacesTheFirst)
    {
        CompiledModel model(network);
        std::unique_ptr<ConcreteState> state = model.initial();
        std::string text;
        bool flag = false;
        Reporter reporter(model.system.get(), &text, &flag);
        reporter.reportTimeLock(*state);
        reporter.reportInputNondeterminism(*state);
        EXPECT_EQ(text, "State\n( P.A Q.B )\n[ x=0 y=0 ]\nn=3 \nviolates input determinism.");
    }

    TEST(SimuErrorTest, WithoutFeedbackTheFlagIsStillSet)
    {
        CompiledModel model(network);
        std::unique_ptr<ConcreteState> state = model.initial();
        bool flag = false;
        // With null feedback there is no text to write, but the report must still raise the flag.
        Reporter reporter(model.system.get(), nullptr, &flag);
        reporter.reportTimeLock(*state);
        EXPECT_TRUE(flag);
    }
}
