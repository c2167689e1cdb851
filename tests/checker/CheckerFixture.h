#ifndef KORVAL_TESTS_CHECKER_CHECKERFIXTURE_H
#define KORVAL_TESTS_CHECKER_CHECKERFIXTURE_H

// A model checker on an XML model written for the test, and jobs made from
// query texts, checked as the server would check them.

#include "../../bench/models/ModelGenerator.h"

#include "base/Exceptions.h"
#include "checker/AbstractJob.h"
#include "checker/ModelChecker.h"
#include "model/System.h"
#include "parser/SystemBuilder.h"
#include "parser/XMLReader.h"
#include "runtime/PropertyBuilder.h"
#include "typechecker/TypeChecker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace checkertest
{
    /** A job that counts progress ticks and throws refusals, as the server's does. */
    class TestJob : public AbstractJob
    {
    public:
        explicit TestJob(const PropertyBuilder::entry_t& entry) : AbstractJob(entry) {}
        void progress() override { ++ticks; }
        void error(const char* message) override { throw std::runtime_error(message); }
        unsigned ticks = 0;
    };

    /** Past its work bound a job stops its check with this exception. */
    struct WorkBoundReached : std::runtime_error
    {
        WorkBoundReached() : std::runtime_error("no answer within the work bound") {}
    };

    /** A job that ends its check once it has ticked more than its work bound. */
    class BoundedJob : public AbstractJob
    {
    public:
        BoundedJob(const PropertyBuilder::entry_t& entry, int32_t workBound) : AbstractJob(entry), workBound(workBound)
        {}
        void progress() override
        {
            if (++ticks > workBound) {
                throw WorkBoundReached();
            }
        }
        void error(const char* message) override { throw std::runtime_error(message); }
        int32_t ticks = 0;

    private:
        int32_t workBound;
    };

    /** Sets the process-wide tick bound while it lives, so that even silent checks tick their jobs. */
    struct Ticking
    {
        explicit Ticking(int32_t workBound) { AbstractJob::setTickBound(workBound + 1); }
        ~Ticking() { AbstractJob::setTickBound(0); }
        Ticking(const Ticking&) = delete;
        Ticking& operator=(const Ticking&) = delete;
    };

    /** The letter the server prints for a final status. */
    inline char letter(int32_t status)
    {
        static const char letters[] = "??TFMNE";
        return status >= 0 && status <= 6 ? letters[status] : '?';
    }

    /** One process P with the given locations, initial A, and edges, over the global declarations. */
    inline std::string oneProcess(const std::string& declarations, const std::vector<benchmodels::LocationText>& locations,
                                  const std::vector<benchmodels::EdgeText>& edges, const std::string& local = "")
    {
        std::string system;
        return benchmodels::document(declarations, benchmodels::templateXml("T", "", local, locations, "A", edges),
                                     "P = T();", "P");
    }

    /** P: A (initial) -> B with guard x >= 2. */
    inline std::string guardedStep()
    {
        return oneProcess("clock x;", {{"A", ""}, {"B", ""}}, {{"A", "B", "x >= 2", "", ""}});
    }

    class CheckerFixture : public ::testing::Test
    {
    protected:
        ~CheckerFixture() override { checker.reset(); }

        /** Reads, type checks and loads the model into a new checker; fails on model errors. */
        void load(const std::string& xml)
        {
            checker.reset();
            model = std::make_unique<ZALT::TimedAutomataSystem>();
            ZALT::SystemBuilder builder(model.get());
            parseXMLBuffer(xml.c_str(), &builder, true);
            if (!model->hasErrors()) {
                ZALT::TypeChecker typeChecker(model.get());
                model->accept(typeChecker);
            }
            ASSERT_FALSE(model->hasErrors()) << model->getErrors()[0].message;
            checker = new ModelChecker(model.get(), &options);
            ASSERT_FALSE(model->hasErrors()) << model->getErrors()[0].message;
            ASSERT_TRUE(checker->getSystem());
        }

        /** A job of the class, made from the one query of the text and the further arguments. */
        template <class Job, class... Arguments>
        base::Pointer<Job> jobOf(const std::string& query, Arguments... arguments)
        {
            base::Pointer<PropertyBuilder> builder = checker->newPropertyBuilder();
            builder->parse(query.c_str());
            EXPECT_FALSE(model->hasErrors()) << query << ": " << model->getErrors()[0].message;
            if (builder->getProperties().size() != 1) {
                throw std::runtime_error("not one query: " + query);
            }
            return base::Pointer<Job>(new Job(builder->getProperties().front(), arguments...));
        }

        /** A job for the one query of the text. */
        base::Pointer<TestJob> job(const std::string& query) { return jobOf<TestJob>(query); }

        /** Checks the query and returns the job with its status and traces. */
        base::Pointer<TestJob> run(const std::string& query)
        {
            base::Pointer<TestJob> j = job(query);
            checker->check(j.get());
            return j;
        }

        char verdict(const std::string& query) { return letter(run(query)->getStatus()); }

        /** The check's exception message; fails when it does not throw. */
        std::string refusal(const std::string& query)
        {
            try {
                run(query);
            } catch (const std::exception& e) {
                return e.what();
            }
            ADD_FAILURE() << query << " was not refused";
            return "";
        }

        VerifierOptions options;
        std::unique_ptr<ZALT::TimedAutomataSystem> model;
        base::Pointer<ModelChecker> checker;
    };
}

#endif
