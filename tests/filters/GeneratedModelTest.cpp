/*
 * Checks that the generated fischer and csmacd benchmark models, at sizes 2 and 10, read and
 * type-check with no error messages. It also checks that a model with a guard over an undeclared
 * name does report errors. `faultsOf` parses the XML into a model and runs the type checker only
 * if reading reported nothing. It then returns every error message.
 */
#include "../../bench/models/ModelGenerator.h"

#include "model/System.h"
#include "parser/SystemBuilder.h"
#include "parser/XMLReader.h"
#include "typechecker/TypeChecker.h"

#include <gtest/gtest.h>

namespace
{
    /** The messages of the model's errors after reading and type checking. */
    std::vector<std::string> faultsOf(const std::string& xml)
    {
        ZALT::TimedAutomataSystem model;
        ZALT::SystemBuilder builder(&model);
        parseXMLBuffer(xml.c_str(), &builder, true);
        // Type checking is skipped after read errors, so those errors alone are reported.
        if (!model.hasErrors()) {
            ZALT::TypeChecker checker(&model);
            model.accept(checker);
        }
        std::vector<std::string> messages;
        for (const ZALT::error_t& error : model.getErrors()) {
            messages.push_back(error.message);
        }
        return messages;
    }

    TEST(GeneratedModelTest, BothProtocolsReadAndTypeCheckCleanly)
    {
        for (int n : {2, 10}) {
            SCOPED_TRACE(n);
            EXPECT_EQ(faultsOf(benchmodels::fischer(n)), std::vector<std::string>{});
            EXPECT_EQ(faultsOf(benchmodels::csmacd(n)), std::vector<std::string>{});
        }
    }

    TEST(GeneratedModelTest, AFaultyLabelIsReported)
    {
        // The check above must be able to fail: a guard over an unknown name.
        std::string xml = benchmodels::fischer(2);
        const std::string guard = "x &gt; k &amp;&amp; id == pid";
        // Changes the first occurrence of the guard so that it names "idd". If the generator stops
        // emitting that exact text, `find` gives `npos` and `replace` throws `std::out_of_range`,
        // failing the test.
        xml.replace(xml.find(guard), guard.size(), "x &gt; k &amp;&amp; idd == pid");
        EXPECT_FALSE(faultsOf(xml).empty());
    }
}
