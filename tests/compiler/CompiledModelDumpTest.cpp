/*
 * Checks what compiling a model writes to standard output under the three run settings described
 * below. compiledOutput redirects std::cout into a temporary file during compilation and returns
 * the file's text; expectDump compares that text with a golden file when only compile-only mode is
 * on, and otherwise checks that no dump header appears and, outside compile-only mode, that the
 * compiler's row buffers and initial locations stay empty. Models are built with the fixture's
 * builders or, in CheckedModelDumpTest, parsed from XML and type checked first.
 */
#include "ModelFixture.h"

#include "model/Template.h"
#include "typechecker/ModelEntries.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace ZALT;
using namespace ZALT::Constants;

// Runs plainly, under KORVAL_COMPILE_ONLY alone, and under it together with
// KORVAL_DEBUG_VM (see CMakeLists.txt): only the second writes the dump and
// ends the process.

namespace
{
    class CompiledModelDumpTest : public ModelFixture
    {
    protected:
        /** The text the model's compilation writes to standard output. */
        std::string compiledOutput()
        {
            // mkstemp makes a unique file; its descriptor is closed because the streams reopen it
            // by path.
            char path[] = "/tmp/korval-dump-XXXXXX";
            const int fd = mkstemp(path);
            EXPECT_GE(fd, 0);
            close(fd);
            // Here the child must exit with code 0; running on to _Exit(3) fails the exit check.
            if (Compiler::compileOnly && !Compiler::debugVm) {
                // The dump ends the process: compile in a child.
                EXPECT_EXIT(
                    {
                        std::ofstream file(path);
                        std::cout.rdbuf(file.rdbuf());
                        compile();
                        std::_Exit(3); // not reached when the dump ends the process
                    },
                    ::testing::ExitedWithCode(0), "");
            } else {
                std::ofstream file(path);
                // std::cout is restored on both normal and exceptional exit, so later output never
                // goes into the closed file stream.
                std::streambuf* saved = std::cout.rdbuf(file.rdbuf());
                try {
                    compile();
                } catch (...) {
                    std::cout.rdbuf(saved);
                    throw;
                }
                std::cout.rdbuf(saved);
            }
            std::ifstream in(path);
            // The whole file is read before it is removed.
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::remove(path);
            return text;
        }

        /** Checks the dump where the switches ask for one, and its absence elsewhere. */
        void expectDump(const std::string& output, const std::string& goldenFile)
        {
            if (Compiler::compileOnly && !Compiler::debugVm) {
                std::ifstream in(std::string(KORVAL_DUMP_DIR) + "/" + goldenFile);
                const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                // A missing or empty golden file fails here rather than matching empty output.
                EXPECT_FALSE(golden.empty()) << goldenFile;
                EXPECT_EQ(output, golden);
                if (output != golden) {
                    // On a mismatch the actual text is kept beside the golden name in /tmp for
                    // comparison.
                    std::ofstream(std::string("/tmp/") + goldenFile + ".actual") << output;
                }
            } else {
                EXPECT_EQ(output.find("layout\n#index:const:value\n"), std::string::npos);
                ASSERT_TRUE(system);
                if (!Compiler::compileOnly) {
                    // Without compile-only mode the compiler collects no rows and no initial
                    // locations.
                    EXPECT_EQ(Compiler::expressionRows().str(), "");
                    EXPECT_EQ(Compiler::edgeRows().str(), "");
                    EXPECT_TRUE(Compiler::initialLocations().empty());
                }
            }
        }
    };

    TEST_F(CompiledModelDumpTest, OneProcessOneEdge)
    {
        template_t* t = addTemplate("P");
        state_t* A = location(t, "A");
        state_t* B = location(t, "B");
        t->addEdge(A->symbol, B->symbol, false, "");
        model.addProcess(*t);
        expectDump(compiledOutput(), "one_process.dump");
    }

    TEST_F(CompiledModelDumpTest, FunctionProcessSetSelectAndBranchpoint)
    {
        // Builds a template with a constant parameter, an invariant, an edge into a branchpoint
        // with a select, guard and an update calling inc, and two probabilistic edges out of it
        // weighted 1 and 2, one resetting x.
        const sym g = declare("g", range(0, 3));
        const sym x = declare("x", clockType());
        FunctionBuilder inc = function("inc", intType(), {{"a", intType()}});
        inc.add(new ReturnStatement(bin(PLUS, id(inc.parameters[0]), num(1))));
        template_t* t = addTemplate("Q", {constant(range(0, 1))});
        state_t* A = location(t, "A", bin(LE, id(x), num(5), type::create(INVARIANT)));
        state_t* B = location(t, "B");
        branchpoint_t* bp = t->addBranchpoint("bp");
        edge_t* in = t->addEdge(A->symbol, bp->symbol, false, "");
        in->select = frame_t::createFrame(t->frame);
        const sym s = in->select.addSymbol("s", range(0, 1));
        in->guard = bin(GT, id(x), num(1), guardType());
        in->update = assign(ASSIGN, id(g), call(inc.symbol(), {id(s)}));
        edge_t* back = t->addEdge(bp->symbol, A->symbol, false, "");
        back->update = assign(ASSIGN, id(x), num(0));
        back->probability = num(1);
        t->addEdge(bp->symbol, B->symbol, false, "")->probability = num(2);
        model.addProcess(*t);
        expectDump(compiledOutput(), "process_set.dump");
    }
}

namespace
{
    /** A model read from its XML document and type checked, as the server loads one. */
    class CheckedModelDumpTest : public CompiledModelDumpTest
    {
    protected:
        void read(const char* document)
        {
            // Parsing must return 0, and each error the model records becomes a separate test
            // failure.
            ASSERT_EQ(0, parseXMLBuffer(document, &model, true));
            for (const ZALT::error_t& error : model.getErrors()) {
                ADD_FAILURE() << error.message;
            }
        }
    };

    // The same shape as the built model, plus a synchronisation on go in both directions and a
    // local n updated with the parameter.
    TEST_F(CheckedModelDumpTest, FunctionsProcessSetSelectsAndABranchpoint)
    {
        read(R"(<?xml version="1.0" encoding="utf-8"?>
<nta>
<declaration>int[0,3] g; clock x;
int inc(int a) { return a + 1; }
chan go;</declaration>
<template><name>Q</name><parameter>const int[0,1] id</parameter>
<declaration>int[0,5] n;</declaration>
<location id="a"><name>A</name><label kind="invariant">x &lt;= 5</label></location>
<location id="b"><name>B</name></location>
<branchpoint id="p"/>
<init ref="a"/>
<transition><source ref="a"/><target ref="p"/>
<label kind="select">s : int[0,1]</label>
<label kind="guard">x &gt; 1 &amp;&amp; n &lt; 5</label>
<label kind="synchronisation">go!</label>
<label kind="assignment">g = inc(s)</label></transition>
<transition><source ref="p"/><target ref="a"/><label kind="assignment">x = 0</label>
<label kind="probability">1</label></transition>
<transition><source ref="p"/><target ref="b"/><label kind="probability">2</label></transition>
<transition><source ref="b"/><target ref="a"/><label kind="synchronisation">go?</label>
<label kind="assignment">n = n + id</label></transition>
</template>
<system>system Q;</system>
</nta>)");
        expectDump(compiledOutput(), "checked_model.dump");
    }
}
