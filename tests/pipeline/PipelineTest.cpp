/*
 * Tests for the pipeline building blocks: collections that own and visit connectables, compound
 * filters, sink replacement, fan-out, observed filters, function adapters, buffers and property
 * keys. Stage logs every call with its name into a shared Log, so the order of prepare,
 * setProperty, unprepare and deletion can be compared as one list. Recorder is a terminal sink
 * with a fixed answer. TwoStages chains two owned Stages inside a CompoundFilter. Queue is a FIFO
 * Buffer reached through both its Sink and its Source side.
 */
#include "pipeline/Buffer.h"
#include "pipeline/CompoundFilter.h"
#include "pipeline/ConnectableCollection.h"
#include "pipeline/FunctionToSinkAdapter.h"
#include "pipeline/ObservableFilter.h"
#include "pipeline/While.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using base::PropertyKey;
namespace keys = base::keys;

namespace
{
    using Log = std::vector<std::string>;

    /**
     * A stage over ints that logs every call with its name, adds its step
     * to each item and passes it on. It takes "verifier:SYSTEM" as the
     * address of an int, copied, and "verifier:STOP" as a request.
     */
    class Stage : public pipeline::AbstractFilter<int, int>
    {
    public:
        // The log is held by reference and must outlive the stage. The destructor's entry lets
        // tests see which owner deletes it.
        Stage(Log& log, std::string name, int step = 0) : log(log), name(std::move(name)), step(step) {}
        ~Stage() override { log.push_back(name + ".delete"); }

        void prepare() override { log.push_back(name + ".prepare"); }
        void unprepare() override { log.push_back(name + ".unprepare"); }
        // Keys are matched by address, so another key with the same text is ignored. A SYSTEM
        // value is read as an int and copied. STOP ignores its value, so nullptr is allowed.
        void setProperty(const PropertyKey* key, void* value) override
        {
            log.push_back(name + ".setProperty " + key->getText());
            if (key == &keys::SYSTEM) {
                system = *static_cast<int*>(value);
            } else if (key == &keys::STOP) {
                stopped = true;
            }
        }
        // The value is logged before the step is added, then the same pointer is forwarded. For
        // example, step 1 and item 0 log "tryPut 0" and pass on 1. Without a sink the item is
        // accepted.
        bool tryPut(int* item) override
        {
            log.push_back(name + ".tryPut " + std::to_string(*item));
            *item += step;
            return sink == nullptr || sink->tryPut(item);
        }

        // -1 means no SYSTEM setting has arrived yet.
        int system = -1;
        bool stopped = false;

    private:
        Log& log;
        std::string name;
        int step;
    };

    /** A sink that records the items it takes and answers as told. */
    class Recorder : public pipeline::Sink<int>
    {
    public:
        // The answer can be changed later through accept.
        explicit Recorder(bool accept = true) : accept(accept) {}
        bool tryPut(int* item) override
        {
            items.push_back(*item);
            return accept;
        }
        // Counts setProperty calls, so tests can check that broadcasts do not reach a compound's
        // sink.
        void setProperty(const PropertyKey*, void*) override { ++properties; }

        std::vector<int> items;
        int properties = 0;
        bool accept;
    };

    /** A chain of its own members: first -> second -> the compound's sink. */
    class TwoStages : public pipeline::CompoundFilter<int, int>
    {
    public:
        // The stages are added to members, which deletes them with the compound, as the log's
        // delete entries show. first is wired to second here.
        TwoStages(Log& log)
        {
            first = new Stage(log, "first", 1);
            second = new Stage(log, "second", 10);
            members.add(first);
            members.add(second);
            first->setSink(second);
        }
        void prepare() override
        {
            // second's sink is set only in prepare, because the compound's own sink may be set
            // after construction.
            second->setSink(sink);
            CompoundFilter::prepare();
        }
        // Items enter through first, so the chain adds 1 and then 10.
        bool tryPut(int* item) override { return first->tryPut(item); }

        Stage* first;
        Stage* second;
    };

    /** A first-in first-out buffer: one Connectable part, reached from both sides. */
    class Queue : public pipeline::Buffer<int, int>
    {
    public:
        bool tryPut(int* item) override
        {
            items.push_back(*item);
            return true;
        }
        // When empty, tryGet returns false and leaves item unchanged.
        bool tryGet(int& item) override
        {
            if (items.empty()) {
                return false;
            }
            item = items.front();
            items.pop_front();
            return true;
        }
        int32_t size() override { return static_cast<int32_t>(items.size()); }
        void setProperty(const PropertyKey*, void*) override { ++properties; }

        std::deque<int> items;
        int properties = 0;
    };
}

// A null entry is accepted and leaves no trace. prepare, setProperty and unprepare visit the
// members from the last added to the first. Destruction deletes them in that same order.
TEST(ConnectableCollectionTest, LastAddedIsVisitedFirstAndEveryMemberIsDeleted)
{
    Log log;
    {
        pipeline::ConnectableCollection collection;
        EXPECT_TRUE(collection.empty());
        collection.add(new Stage(log, "A"));
        collection.add(nullptr);
        collection.add(new Stage(log, "B"));
        collection.add(new Stage(log, "C"));
        collection.prepare();
        int value = 3;
        collection.setProperty(&keys::SYSTEM, &value);
        collection.unprepare();
    }
    EXPECT_EQ(log, (Log{"C.prepare", "B.prepare", "A.prepare",
                        "C.setProperty verifier:SYSTEM", "B.setProperty verifier:SYSTEM",
                        "A.setProperty verifier:SYSTEM", "C.unprepare", "B.unprepare",
                        "A.unprepare", "C.delete", "B.delete", "A.delete"}));
}

TEST(ConnectableCollectionTest, ClearDeletesEveryMember)
{
    Log log;
    pipeline::ConnectableCollection collection;
    collection.add(new Stage(log, "A"));
    collection.add(new Stage(log, "B"));
    // clear deletes in reverse order of adding and empties the collection. A later prepare logs
    // nothing until a new member is added.
    collection.clear();
    EXPECT_EQ(log, (Log{"B.delete", "A.delete"}));
    EXPECT_TRUE(collection.empty());
    collection.prepare();
    EXPECT_EQ(log.size(), 2u);
    collection.add(new Stage(log, "C"));   // usable again
    collection.prepare();
    EXPECT_EQ(log.back(), "C.prepare");
}

// setProperty is called before prepare and reaches each member once, last added first, but never
// the sink. The item goes 0, then 1, then 11.
TEST(CompoundFilterTest, BroadcastsReachEveryMemberOnceButNeverItsSink)
{
    Log log;
    Recorder sink;
    {
        TwoStages compound(log);
        compound.setSink(&sink);
        int value = 5;
        compound.setProperty(&keys::SYSTEM, &value);
        compound.prepare();
        int item = 0;
        EXPECT_TRUE(compound.tryPut(&item));
        compound.unprepare();
        EXPECT_EQ(compound.first->system, 5);
        EXPECT_EQ(compound.second->system, 5);
    }
    EXPECT_EQ(sink.properties, 0);
    EXPECT_EQ(sink.items, (std::vector<int>{11}));
    EXPECT_EQ(log, (Log{"second.setProperty verifier:SYSTEM", "first.setProperty verifier:SYSTEM",
                        "second.prepare", "first.prepare", "first.tryPut 0", "second.tryPut 1",
                        "second.unprepare", "first.unprepare", "second.delete", "first.delete"}));
}

TEST(AbstractFilterTest, SetSinkReplaces)
{
    Log log;
    Stage stage(log, "S", 1);
    Recorder a, b;
    EXPECT_EQ(stage.getSink(), nullptr);
    stage.setSink(&a);
    // The second setSink replaces the first, so only b gets the item, 1 plus step 1.
    stage.setSink(&b);
    int item = 1;
    EXPECT_TRUE(stage.tryPut(&item));
    EXPECT_TRUE(a.items.empty());
    EXPECT_EQ(b.items, (std::vector<int>{2}));
}

TEST(WhileTest, OffersEachSinkInOrderUntilOneRefuses)
{
    struct Case
    {
        std::vector<bool> answers;
        bool result;
        size_t offered;   // how many sinks saw the item
    };
    // offered is the position of the first refusing sink plus one, or all sinks when none refuses.
    // With no sinks, tryPut returns true.
    const Case cases[] = {
        {{}, true, 0},
        {{true}, true, 1},
        {{true, true, true}, true, 3},
        {{false, true}, false, 1},
        {{true, false, true}, false, 2},
    };
    for (const Case& c : cases) {
        pipeline::While<int> fanOut;
        std::vector<Recorder> sinks;
        // All Recorders are created before any address is taken, because emplace_back may
        // reallocate the vector.
        for (bool answer : c.answers) {
            sinks.emplace_back(answer);
        }
        for (Recorder& sink : sinks) {
            fanOut.setSink(&sink);   // appends
        }
        int item = 7;
        EXPECT_EQ(fanOut.tryPut(&item), c.result);
        for (size_t i = 0; i < sinks.size(); ++i) {
            EXPECT_EQ(sinks[i].items.size(), i < c.offered ? 1u : 0u) << i;
        }
    }
}

TEST(WhileTest, ClearedSinksAreForgotten)
{
    pipeline::While<int> fanOut;
    Recorder refusing(false), accepting;
    fanOut.setSink(&refusing);
    // After clearSinks, only sinks added later are offered items.
    fanOut.clearSinks();
    fanOut.setSink(&accepting);
    int item = 1;
    EXPECT_TRUE(fanOut.tryPut(&item));
    EXPECT_TRUE(refusing.items.empty());
}

TEST(ObservableFilterTest, TheObserverDecidesBeforeAndAfter)
{
    // notifyBefore lets only non-negative items through; notifyAfter returns the opposite of the
    // sink's answer.
    struct Observer : pipeline::ObservableFilter<int>::Observer
    {
        bool notifyBefore(int* item) override { return *item >= 0; }
        bool notifyAfter(bool passed) override
        {
            answers.push_back(passed);
            return !passed;
        }
        std::vector<bool> answers;
    };
    Observer observer;
    pipeline::ObservableFilter<int> filter(&observer);
    Recorder sink(true);
    filter.setSink(&sink);

    int refused = -1;
    // A refusal before the sink means the sink is not offered the item, notifyAfter is not called,
    // and tryPut returns false.
    EXPECT_FALSE(filter.tryPut(&refused));
    EXPECT_TRUE(sink.items.empty());
    EXPECT_TRUE(observer.answers.empty());

    int passed = 4;
    EXPECT_FALSE(filter.tryPut(&passed));   // the observer inverts the sink's true
    sink.accept = false;
    // With the sink refusing, the inverted answer becomes true.
    EXPECT_TRUE(filter.tryPut(&passed));
    EXPECT_EQ(sink.items, (std::vector<int>{4, 4}));
    EXPECT_EQ(observer.answers, (std::vector<bool>{true, false}));

    // The default observer lets everything through and keeps the sink's answer.
    pipeline::ObservableFilter<int>::Observer plain;
    // With the default observer, the result is the sink's own answer, even for -1.
    pipeline::ObservableFilter<int> transparent(&plain);
    transparent.setSink(&sink);
    EXPECT_FALSE(transparent.tryPut(&refused));
    sink.accept = true;
    EXPECT_TRUE(transparent.tryPut(&refused));
}

TEST(FunctionToSinkAdapterTest, CallsTheFunctionWithTheItem)
{
    std::vector<int> seen;
    auto keepEven = [&seen](int* item) {
        seen.push_back(*item);
        return *item % 2 == 0;
    };
    // The adapter's answer is the function's return value, and every item reaches the function.
    pipeline::FunctionToSinkAdapter<decltype(keepEven), int> adapter(keepEven);
    int two = 2, three = 3;
    EXPECT_TRUE(adapter.tryPut(&two));
    EXPECT_FALSE(adapter.tryPut(&three));
    EXPECT_EQ(seen, (std::vector<int>{2, 3}));

    // A member function bound to its object, as stages use it for a second input.
    Recorder target(false);
    // The bound member function is called on target, and its refusal comes back through the
    // adapter.
    auto bound = std::bind(&Recorder::tryPut, &target, std::placeholders::_1);
    pipeline::FunctionToSinkAdapter<decltype(bound), int> memberAdapter(bound);
    EXPECT_FALSE(memberAdapter.tryPut(&two));
    EXPECT_EQ(target.items, (std::vector<int>{2}));
}

TEST(BufferTest, OneConnectablePartForBothSides)
{
    Queue queue;
    pipeline::Sink<int>& in = queue;
    pipeline::Source<int>& out = queue;
    // Both setProperty calls land on the one Queue object, giving a count of 2.
    in.setProperty(&keys::STOP, nullptr);
    out.setProperty(&keys::STOP, nullptr);
    EXPECT_EQ(queue.properties, 2);

    int a = 1, b = 2;
    // Items come out in the order they went in. Once drained, tryGet returns false and size is 0.
    in.tryPut(&a);
    in.tryPut(&b);
    EXPECT_EQ(queue.size(), 2);
    int item = 0;
    EXPECT_TRUE(out.tryGet(item));
    EXPECT_EQ(item, 1);
    EXPECT_TRUE(out.tryGet(item));
    EXPECT_EQ(item, 2);
    EXPECT_FALSE(out.tryGet(item));
    EXPECT_EQ(queue.size(), 0);
}

TEST(PropertyKeyTest, StagesMatchTheKeyObjectNotItsText)
{
    Log log;
    Stage stage(log, "S");
    // Same text as keys::SYSTEM but a different object, so the stage ignores it.
    static const PropertyKey impostor("verifier:SYSTEM");
    int first = 1, second = 2, other = 99;

    stage.setProperty(&impostor, &other);
    EXPECT_EQ(stage.system, -1);
    stage.setProperty(&keys::JOB, &other);   // a key the stage does not know
    EXPECT_EQ(stage.system, -1);
    EXPECT_FALSE(stage.stopped);

    stage.setProperty(&keys::SYSTEM, &first);
    // Each setting overwrites the last. The copy means changing second afterwards does not change
    // system.
    stage.setProperty(&keys::SYSTEM, &second);   // the second setting stays in force
    second = 3;                                  // the value was copied
    EXPECT_EQ(stage.system, 2);

    stage.setProperty(&keys::STOP, nullptr);   // a request by itself
    EXPECT_TRUE(stage.stopped);
}

TEST(PipelineTest, ExceptionsPassThroughEveryStage)
{
    Log log;
    Stage head(log, "head"), middle(log, "middle");
    // The exception leaves tail and passes up through middle and head. The log holds only the two
    // calls made before the throw.
    auto failing = [](int*) -> bool { throw std::runtime_error("stage failed"); };
    pipeline::FunctionToSinkAdapter<decltype(failing), int> tail(failing);
    head.setSink(&middle);
    middle.setSink(&tail);
    int item = 0;
    EXPECT_THROW(head.tryPut(&item), std::runtime_error);
    EXPECT_EQ(log, (Log{"head.tryPut 0", "middle.tryPut 0"}));
}
