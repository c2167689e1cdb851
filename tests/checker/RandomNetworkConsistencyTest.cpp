// Self-consistency of the symbolic checkers on seeded random networks.
//
// Each seed makes a small network (up to four templates, global and local
// clocks, local clocks that are never reset, bounded integers with initial
// values, shared by the processes and stepped within their range by
// guarded updates, handshakes, committed and urgent locations, invariants,
// guards with every comparison, templates with several instances) and a
// few queries, and checks every query under every storage representation,
// search order, state-space reduction and extrapolation choice:
//
// - the exact representations (0 and 1) all give the same answer;
// - bit-state hashing (2) under-approximates: it may miss a goal, never
//   find one that the exact search does not reach;
// - convex hulls (3) over-approximate: they may find a goal that is not
//   reachable (answered M or N), never miss one (so their F of E<> and T of
//   A[] are definite), and their T of E<> (F of A[]), which a trace they
//   confirmed stands for, must be a real goal;
// - sup and inf: the exact representations answer T with the same values;
//   bit-state hashing answers N with values no more extreme, or T (stopped
//   at the limits) with the exact values; convex hulls answer M with values
//   no less extreme;
// - the exact answer to a sup or inf agrees with reachability on the same
//   network: a bound printed as attained (<= c, >= c) is reached by a state
//   of the predicate and nothing lies beyond it, a strict one (< c, > c) is
//   not reached but approached, < inf exceeds every constant of the network,
//   and ??? means no state satisfies the predicate;
// - the trace of a goal found for certain (T of E<>, F of A[]) is a run:
//   each step leaves from where its processes are, with its data guards
//   true, and rebuilt with its zones from the initial state the trace ends
//   in the goal;
// - every run ends within a work bound (for bit-state hashing, the size of
//   its table); a run past it is a failure, except for a sup or inf of a
//   clock, which leaves that clock unextrapolated: its zone graph may be
//   infinite.
//
// The fixed seeds run in the test command. KORVAL_RANDOM_SEEDS=N checks N
// seeds instead (from KORVAL_RANDOM_FIRST_SEED, default 1): a longer run
// that reports every discrepancy with its seed, model, query and settings.
// The seeds are shared out over three tests (slices), which run side by side
// under ctest.

#include "CheckerFixture.h"

#include "base/Exceptions.h"
#include "filters/Path.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace checkertest;

namespace
{
    /** States a single run may explore before it counts as not ending. */
    constexpr int32_t workBound = 100000;
    /**
     * The bound of a sup or inf of a clock, whose zone graph may be infinite
     * (see unboundedClockSearch): smaller, as the ever more zones of one
     * discrete state make each inclusion test dearer than the last.
     */
    constexpr int32_t clockSearchBound = 2000;
    /** Log2 of the bit-state table in bits. */
    constexpr int32_t hashSize = 20;
    /**
     * The bound of bit-state hashing: it tells states apart by their hash
     * alone, never by inclusion, so it may explore far more states than an
     * exact search; but each state it explores sets a bit that was clear.
     */
    constexpr int32_t bitStateBound = (1 << hashSize) + 1;
    /**
     * Wall-clock time a single run may take: the bound for the parts of a
     * check that explore no states of the search (a trace check, say).
     * Generous, so that the sanitizer build stays far below it.
     */
    constexpr std::chrono::seconds timeBound{60};

    /**
     * Ends the test process with a report when a run takes longer than the
     * time bound: a check cannot be stopped from outside, and a hang is a
     * failure, never a skip.
     */
    class Watchdog
    {
    public:
        Watchdog() : thread([this] { watch(); }) {}
        ~Watchdog()
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                quit = true;
            }
            wake.notify_one();
            thread.join();
        }
        Watchdog(const Watchdog&) = delete;
        Watchdog& operator=(const Watchdog&) = delete;

        void start(const std::string& what)
        {
            std::lock_guard<std::mutex> lock(mutex);
            current = what;
            since = std::chrono::steady_clock::now();
            running = true;
        }
        void stop()
        {
            std::lock_guard<std::mutex> lock(mutex);
            running = false;
        }

    private:
        void watch()
        {
            std::unique_lock<std::mutex> lock(mutex);
            while (!quit) {
                wake.wait_for(lock, std::chrono::milliseconds(200));
                if (running && std::chrono::steady_clock::now() - since > timeBound) {
                    std::fprintf(stderr, "no answer within %lld s: %s\n", static_cast<long long>(timeBound.count()),
                                 current.c_str());
                    std::fflush(stderr);
                    std::abort();
                }
            }
        }

        std::mutex mutex;
        std::condition_variable wake;
        std::string current;
        std::chrono::steady_clock::time_point since;
        bool running = false;
        bool quit = false;
        std::thread thread;
    };

    /** A small deterministic generator, the same on every platform. */
    class Random
    {
    public:
        explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
        uint32_t next()
        {
            uint64_t z = (state += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
        }
        /** 0 to n - 1. */
        int below(int n) { return n <= 1 ? 0 : static_cast<int>(next() % static_cast<uint32_t>(n)); }
        int between(int low, int high) { return low + below(high - low + 1); }
        bool percent(int p) { return below(100) < p; }
        template <class T>
        const T& pick(const std::vector<T>& items)
        {
            return items[static_cast<size_t>(below(static_cast<int>(items.size())))];
        }

    private:
        uint64_t state;
    };

    std::string escaped(const std::string& text)
    {
        std::string out;
        for (char c : text) {
            out += c == '<' ? std::string("&lt;") : c == '>' ? std::string("&gt;") : c == '&' ? std::string("&amp;")
                                                                                               : std::string(1, c);
        }
        return out;
    }

    struct Integer
    {
        std::string name;
        int low;
        int high;
        bool initialised;  // declared with an initial value, else the language's default
        int initial;
    };

    struct Location
    {
        std::string name;
        std::string invariant;
        bool urgent = false;
        bool committed = false;
    };

    struct Transition
    {
        int from;
        int to;
        std::string guard;
        std::string sync;
        std::string update;
    };

    struct Template
    {
        std::string name;
        int instances = 1;  // more than one: a parameter pid over [1, instances]
        std::string localClock;
        /** False: no edge resets the local clock, which then tells the time since the start. */
        bool localClockReset = true;
        std::vector<Location> locations;
        std::vector<Transition> transitions;
        /** The process names of the system: T or T(1), T(2), ... */
        std::vector<std::string> processes() const
        {
            if (instances == 1) {
                return {name};
            }
            std::vector<std::string> names;
            for (int i = 1; i <= instances; ++i) {
                names.push_back(name + "(" + std::to_string(i) + ")");
            }
            return names;
        }
    };

    /** One generated network with its queries. */
    struct Network
    {
        std::vector<std::string> globalClocks;
        std::vector<Integer> integers;
        std::vector<std::string> channels;
        std::vector<Template> templates;
        /** Every clock is bounded by an invariant in every location: no extrapolation is needed to end. */
        bool bounded = false;
        std::vector<std::string> queries;

        std::string declarations() const
        {
            std::string text;
            for (const std::string& c : globalClocks) {
                text += "clock " + c + ";\n";
            }
            for (const Integer& i : integers) {
                text += "int[" + std::to_string(i.low) + "," + std::to_string(i.high) + "] " + i.name +
                        (i.initialised ? " = " + std::to_string(i.initial) : std::string()) + ";\n";
            }
            for (const std::string& c : channels) {
                text += "chan " + c + ";\n";
            }
            for (const Template& t : templates) {
                if (t.instances > 1) {
                    text += "typedef int[1," + std::to_string(t.instances) + "] " + t.name + "_id;\n";
                }
            }
            return text;
        }

        std::string system() const
        {
            std::string text = "system ";
            for (size_t i = 0; i < templates.size(); ++i) {
                text += (i == 0 ? "" : ", ") + templates[i].name;
            }
            return text + ";";
        }

        std::string xml() const
        {
            std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?><nta><declaration>" +
                               escaped(declarations()) + "</declaration>";
            for (const Template& t : templates) {
                text += "<template><name>" + t.name + "</name>";
                if (t.instances > 1) {
                    text += "<parameter>const " + t.name + "_id pid</parameter>";
                }
                text += "<declaration>" + (t.localClock.empty() ? "" : "clock " + t.localClock + ";") +
                        "</declaration>";
                for (size_t l = 0; l < t.locations.size(); ++l) {
                    const Location& location = t.locations[l];
                    text += "<location id=\"" + t.name + "_" + location.name + "\"><name>" + location.name + "</name>";
                    if (!location.invariant.empty()) {
                        text += "<label kind=\"invariant\">" + escaped(location.invariant) + "</label>";
                    }
                    text += location.urgent ? "<urgent/>" : "";
                    text += location.committed ? "<committed/>" : "";
                    text += "</location>";
                }
                text += "<init ref=\"" + t.name + "_" + t.locations[0].name + "\"/>";
                for (const Transition& e : t.transitions) {
                    text += "<transition><source ref=\"" + t.name + "_" + t.locations[e.from].name +
                            "\"/><target ref=\"" + t.name + "_" + t.locations[e.to].name + "\"/>";
                    if (!e.guard.empty()) {
                        text += "<label kind=\"guard\">" + escaped(e.guard) + "</label>";
                    }
                    if (!e.sync.empty()) {
                        text += "<label kind=\"synchronisation\">" + escaped(e.sync) + "</label>";
                    }
                    if (!e.update.empty()) {
                        text += "<label kind=\"assignment\">" + escaped(e.update) + "</label>";
                    }
                    text += "</transition>";
                }
                text += "</template>";
            }
            return text + "<system>" + escaped(system()) + "</system></nta>";
        }

        /** The network as a reader would write it down, for failure reports. */
        std::string listing() const
        {
            std::string text = declarations();
            for (const Template& t : templates) {
                text += "template " + t.name + (t.instances > 1 ? "(const " + t.name + "_id pid)" : "") +
                        (t.localClock.empty() ? "" : " clock " + t.localClock + ";") + "\n";
                for (const Location& l : t.locations) {
                    text += "  " + l.name + (l.urgent ? " urgent" : "") + (l.committed ? " committed" : "") +
                            (l.invariant.empty() ? "" : " inv " + l.invariant) + "\n";
                }
                for (const Transition& e : t.transitions) {
                    text += "  " + t.locations[e.from].name + " -> " + t.locations[e.to].name;
                    text += e.guard.empty() ? "" : " guard " + e.guard;
                    text += e.sync.empty() ? "" : " sync " + e.sync;
                    text += e.update.empty() ? "" : " do " + e.update;
                    text += "\n";
                }
            }
            return text + system() + "\n";
        }
    };

    const std::vector<std::string> clockComparisons = {"<", "<=", "==", ">=", ">"};
    const std::vector<std::string> integerComparisons = {"<", "<=", "==", "!=", ">=", ">"};

    class NetworkGenerator
    {
    public:
        explicit NetworkGenerator(uint64_t seed) : random(seed) {}

        Network generate()
        {
            Network n;
            n.bounded = random.percent(30);
            for (int i = 0, count = random.between(1, 2); i < count; ++i) {
                n.globalClocks.push_back("g" + std::to_string(i));
            }
            for (int i = 0, count = random.between(0, 2); i < count; ++i) {
                const int low = random.between(-2, 0);
                const int high = low + random.between(1, 3);
                const bool initialised = random.percent(50);
                n.integers.push_back(
                    {"v" + std::to_string(i), low, high, initialised, initialised ? random.between(low, high) : 0});
            }
            for (int i = 0, count = random.between(0, 2); i < count; ++i) {
                n.channels.push_back("c" + std::to_string(i));
            }
            const int templates = random.between(1, 4);
            int processes = 0;
            for (int t = 0; t < templates; ++t) {
                Template temp;
                temp.name = std::string(1, static_cast<char>('A' + t));
                temp.instances = processes < 4 && random.percent(40) ? random.between(2, 3) : 1;
                processes += temp.instances;
                if (random.percent(50)) {
                    temp.localClock = "x";
                    temp.localClockReset = random.percent(70);
                }
                generateTemplate(n, temp);
                n.templates.push_back(temp);
            }
            for (int q = 0; q < 3; ++q) {
                n.queries.push_back(query(n));
            }
            return n;
        }

    private:
        std::vector<std::string> clocksOf(const Network& n, const Template& t) const
        {
            std::vector<std::string> clocks = n.globalClocks;
            if (!t.localClock.empty()) {
                clocks.push_back(t.localClock);
            }
            return clocks;
        }

        std::string clockAtom(const std::vector<std::string>& clocks)
        {
            const std::string& op = random.pick(clockComparisons);
            return random.pick(clocks) + " " + op + " " + std::to_string(random.between(op == "<" ? 1 : 0, 5));
        }

        std::string integerAtom(const Integer& i, bool withPid)
        {
            const std::string& op = random.pick(integerComparisons);
            const std::string value = withPid && random.percent(40) ? "pid" : std::to_string(random.between(i.low, i.high));
            return i.name + " " + op + " " + value;
        }

        void generateTemplate(const Network& n, Template& t)
        {
            const std::vector<std::string> clocks = clocksOf(n, t);
            const std::vector<std::string> resettable = t.localClockReset ? clocks : n.globalClocks;
            const int count = random.between(2, 5);
            for (int l = 0; l < count; ++l) {
                Location location;
                location.name = "l" + std::to_string(l);
                std::vector<std::string> invariant;
                if (random.percent(35)) {
                    invariant.push_back(random.pick(clocks) + (random.percent(50) ? " <= " : " < ") +
                                        std::to_string(random.between(1, 5)));
                }
                if (n.bounded) {
                    for (const std::string& c : clocks) {
                        invariant.push_back(c + " <= 6");
                    }
                }
                for (size_t i = 0; i < invariant.size(); ++i) {
                    location.invariant += (i == 0 ? "" : " && ") + invariant[i];
                }
                const int kind = random.below(10);
                location.urgent = kind == 0;
                location.committed = kind == 1;
                t.locations.push_back(location);
            }
            const int edges = count + random.below(count + 2);
            for (int e = 0; e < edges; ++e) {
                Transition transition;
                // The first edges chain the locations, so that most of them can be reached.
                transition.from = e < count - 1 ? e : random.below(count);
                transition.to = e < count - 1 ? e + 1 : random.below(count);
                std::vector<std::string> guard;
                std::vector<std::string> update;
                for (int a = 0, atoms = random.between(0, 2); a < atoms; ++a) {
                    if (n.integers.empty() || random.percent(60)) {
                        guard.push_back(clockAtom(clocks));
                    } else {
                        guard.push_back(integerAtom(random.pick(n.integers), t.instances > 1));
                    }
                }
                if (!n.channels.empty() && random.percent(35)) {
                    transition.sync = random.pick(n.channels) + (random.percent(50) ? "!" : "?");
                }
                if (random.percent(45)) {
                    update.push_back(random.pick(resettable) + " = 0");
                }
                if (!n.integers.empty() && random.percent(40)) {
                    const Integer& i = random.pick(n.integers);
                    const int kind = random.below(100);
                    if (kind < 35) {
                        // Wraps around, so that it stays in range even when both
                        // sides of a handshake count.
                        update.push_back(i.name + " = " + i.name + " < " + std::to_string(i.high) + " ? " + i.name +
                                         " + 1 : " + std::to_string(i.low));
                    } else if (kind < 65 && transition.sync.empty()) {
                        // A step by one that its guard keeps in range; only
                        // without a handshake, whose other side might step too.
                        const bool down = random.percent(50);
                        guard.push_back(down ? i.name + " - 1 >= " + std::to_string(i.low)
                                             : i.name + " + 1 <= " + std::to_string(i.high));
                        update.push_back(i.name + " = " + i.name + (down ? " - 1" : " + 1"));
                    } else if (t.instances > 1 && i.low <= 1 && t.instances <= i.high && random.percent(40)) {
                        update.push_back(i.name + " = pid");
                    } else {
                        update.push_back(i.name + " = " + std::to_string(random.between(i.low, i.high)));
                    }
                }
                for (size_t i = 0; i < guard.size(); ++i) {
                    transition.guard += (i == 0 ? "" : " && ") + guard[i];
                }
                for (size_t i = 0; i < update.size(); ++i) {
                    transition.update += (i == 0 ? "" : ", ") + update[i];
                }
                t.transitions.push_back(transition);
            }
        }

        /** A state predicate: a process location, maybe with a clock or integer condition. */
        std::string predicate(const Network& n)
        {
            const Template& t = random.pick(n.templates);
            const std::string process = random.pick(t.processes());
            std::string text = process + "." + random.pick(t.locations).name;
            const int extra = random.below(4);
            if (extra == 1) {
                std::vector<std::string> clocks = n.globalClocks;
                if (!t.localClock.empty()) {
                    clocks.push_back(process + "." + t.localClock);
                }
                text += " && " + clockAtom(clocks);
            } else if (extra == 2 && !n.integers.empty()) {
                text += " && " + integerAtom(random.pick(n.integers), false);
            } else if (extra == 3) {
                const Template& other = random.pick(n.templates);
                text += (random.percent(50) ? " && " : " || ") + random.pick(other.processes()) + "." +
                        random.pick(other.locations).name;
            }
            return text;
        }

        std::string query(const Network& n)
        {
            const int kind = random.below(100);
            if (kind < 40) {
                return "E<> " + predicate(n);
            }
            if (kind < 70) {
                return "A[] not (" + predicate(n) + ")";
            }
            if (kind < 75) {
                return random.percent(50) ? "E<> deadlock" : "A[] not deadlock";
            }
            const bool sup = kind < 88;
            std::string observed;
            if (!n.integers.empty() && random.percent(50)) {
                observed = random.pick(n.integers).name;
            } else {
                observed = random.pick(n.globalClocks);
            }
            std::string text = sup ? "sup" : "inf";
            if (random.percent(50)) {
                const Template& t = random.pick(n.templates);
                text += "{" + random.pick(t.processes()) + "." + random.pick(t.locations).name + "}";
            }
            return text + ": " + observed;
        }

        Random random;
    };

    /** One combination of the options that decide how the state space is searched and stored. */
    struct Settings
    {
        int32_t representation;
        int32_t searchOrder;
        int32_t reduction;
        int32_t extrapolation;
        int32_t traceKind;

        std::string text() const
        {
            std::ostringstream out;
            out << "representation " << representation << ", order " << searchOrder << ", reduction " << reduction
                << ", extrapolation " << extrapolation << ", trace " << traceKind;
            return out.str();
        }
    };

    /** What one run answered: the verdict letter and the result text, or why it gave none. */
    struct Outcome
    {
        Settings settings;
        char letter = '?';
        std::string text;
        std::string failure;
    };

    /**
     * A sup or inf of a clock: the clock is then never extrapolated, so
     * the zone graph is infinite when the clock can grow without bound on
     * a cycle that never resets it (its values in every zone differ), and
     * such a search runs into the work bound under every setting.
     */
    bool unboundedClockSearch(const std::string& query)
    {
        const bool supInf = query.compare(0, 3, "sup") == 0 || query.compare(0, 3, "inf") == 0;
        const size_t observed = query.rfind(": ");
        return supInf && observed != std::string::npos && query.compare(observed + 2, 1, "g") == 0;
    }

    /** What an answer to E<> or A[] says about the goal (the E<> formula, or the negated A[] formula). */
    enum class Claim
    {
        Reached,
        Unreachable,
        MaybeReached,  // found under an over-approximation
        MaybeMissed,   // not found under an under-approximation
        None
    };

    Claim claimOf(bool universal, char letter)
    {
        switch (letter) {
        case 'T':
            return universal ? Claim::Unreachable : Claim::Reached;
        case 'F':
            return universal ? Claim::Reached : Claim::Unreachable;
        case 'M':
            return universal ? Claim::MaybeMissed : Claim::MaybeReached;
        case 'N':
            return universal ? Claim::MaybeReached : Claim::MaybeMissed;
        default:
            return Claim::None;
        }
    }

    /**
     * An extreme value of a sup or inf line as one ordered number: twice
     * the bound, plus one when it is included; "< inf" is the largest.
     * A value no state gave ("???") is below every sup and above every inf.
     */
    bool boundsOf(const std::string& text, bool sup, std::vector<int64_t>& bounds)
    {
        std::istringstream lines(text);
        std::string line;
        std::getline(lines, line);  // the heading
        while (std::getline(lines, line)) {
            if (line.size() >= 5 && line.compare(line.size() - 5, 5, "< inf") == 0) {
                bounds.push_back(INT64_MAX);
                continue;
            }
            if (line.size() >= 3 && line.compare(line.size() - 3, 3, "???") == 0) {
                bounds.push_back(sup ? INT64_MIN : INT64_MAX);
                continue;
            }
            const size_t space = line.rfind(' ');
            const size_t opAt = line.rfind(' ', space - 1);
            if (space == std::string::npos || opAt == std::string::npos) {
                return false;
            }
            const std::string op = line.substr(opAt + 1, space - opAt - 1);
            const int64_t value = std::stoll(line.substr(space + 1));
            // Ordered by the set of values allowed: for sup, < n is below <= n;
            // for inf, > n is above >= n, so >= counts as the smaller.
            const bool inclusive = op == "<=" || op == ">=";
            bounds.push_back(2 * value + ((op[0] == '<') == inclusive ? 1 : 0));
        }
        return true;
    }

    class RandomNetworkConsistencyTest : public CheckerFixture
    {
    protected:
        Watchdog watchdog;

        /** Checks the queries under the settings on a checker of its own; never throws. */
        std::vector<Outcome> runAll(uint64_t seed, const std::string& listing, const std::vector<std::string>& queries,
                                    const Settings& s)
        {
            std::vector<Outcome> outcomes(queries.size());
            for (Outcome& o : outcomes) {
                o.settings = s;
            }
            options = VerifierOptions();
            options.representation = s.representation;
            options.searchOrder = s.searchOrder;
            options.reduction = s.reduction;
            options.extrapolation = s.extrapolation;
            options.traceKind = s.traceKind;
            options.hashSize = hashSize;
            checker = new ModelChecker(model.get(), &options);
            for (size_t q = 0; q < queries.size(); ++q) {
                Outcome& outcome = outcomes[q];
                try {
                    if (model->hasErrors() || !checker->getSystem()) {
                        outcome.failure = "the model did not compile";
                        continue;
                    }
                    base::Pointer<PropertyBuilder> builder = checker->newPropertyBuilder();
                    builder->parse(queries[q].c_str());
                    if (model->hasErrors() || builder->getProperties().size() != 1) {
                        outcome.failure = "the query did not compile";
                        model->clearErrors();
                        continue;
                    }
                    int32_t bound = workBound;
                    if (unboundedClockSearch(queries[q])) {
                        bound = clockSearchBound;
                    } else if (s.representation == 2) {
                        bound = bitStateBound;
                    }
                    base::Pointer<BoundedJob> job(new BoundedJob(builder->getProperties().front(), bound));
                    watchdog.start("seed " + std::to_string(seed) + ", " + queries[q] + " under " + s.text() +
                                   ", model:\n" + listing);
                    checker->check(job.get());
                    watchdog.stop();
                    outcome.letter = letter(job->getStatus());
                    outcome.text = checker->getResultText();
                    if (outcome.letter == 'E') {
                        outcome.failure = "error answer" +
                                          (model->hasErrors() ? ": " + model->getErrors()[0].message : std::string());
                        model->clearErrors();
                    } else if (s.traceKind != 0 && foundForCertain(queries[q], outcome.letter)) {
                        outcome.failure = traceFault(*job);
                    }
                } catch (const std::exception& e) {
                    watchdog.stop();
                    outcome.failure = e.what();
                    // A check stopped half-way leaves nothing the next one may
                    // trust. The old checker goes first: the compiled model
                    // of the moment is process-wide.
                    checker.reset();
                    checker = new ModelChecker(model.get(), &options);
                }
            }
            checker.reset();
            return outcomes;
        }

        /** An E<> answered T or an A[] answered F: a goal found for certain. */
        static bool foundForCertain(const std::string& query, char answer)
        {
            return (query.compare(0, 3, "E<>") == 0 && answer == 'T') ||
                   (query.compare(0, 3, "A[]") == 0 && answer == 'F');
        }

        /**
         * Why the trace of a goal found for certain is no run to it (empty
         * when it is one). Walked over the discrete states alone, every
         * edge of a step must leave from where its process is, with its data
         * guard true, and the updates give the next state; rebuilt with its
         * zones from the initial state, the trace must end in a goal.
         */
        std::string traceFault(AbstractJob& job)
        {
            if (!job.getTrace()) {
                return "a goal found for certain without its trace";
            }
            System* system = checker->getSystem().get();
            SymbolicState* walked = system->getInitialState(nullptr);
            std::string fault;
            base::Pointer<Trace> trace = job.getTrace();
            try {
                int32_t step = 0;
                for (trace->reset(); !trace->atEnd() && fault.empty(); trace->next(), ++step) {
                    for (Edge* const* e = trace->current().get(); *e != nullptr && fault.empty(); ++e) {
                        // Any clock values: only the discrete part is judged here.
                        walked->zone.setUnconstrained();
                        if (walked->getLocationOf((*e)->process->index) != (*e)->source ||
                            !(*e)->evaluateGuard(walked)) {
                            fault = "step " + std::to_string(step + 1) + " of its trace takes an edge of " +
                                    (*e)->process->name + " that cannot be taken there";
                        }
                    }
                    if (fault.empty()) {
                        for (Edge* const* e = trace->current().get(); *e != nullptr; ++e) {
                            walked->setLocation((*e)->process->index, (*e)->target);
                        }
                        system->executeUpdates(*walked, trace->current());
                    }
                }
            } catch (const std::exception& e) {
                fault = std::string("its trace cannot be walked: ") + e.what();
            }
            walked->recycle();
            if (!fault.empty()) {
                return fault;
            }
            SymbolicState* initial = system->getInitialState(nullptr);
            base::Pointer<Path> last;
            try {
                last = checker->getSymbolicTrace(initial, job.getTrace(), job.getExpression(0));
            } catch (...) {
                initial->recycle();
                throw;
            }
            initial->recycle();
            return last ? std::string() : "its trace is no run to the goal";
        }

        /** Every combination the network allows; no extrapolation only where clocks are bounded. */
        static std::vector<Settings> allSettings(const Network& n)
        {
            std::vector<Settings> settings;
            for (int32_t representation = 0; representation <= 3; ++representation) {
                for (int32_t order = 0; order <= 2; ++order) {
                    for (int32_t reduction = 0; reduction <= 3; ++reduction) {
                        for (int32_t extrapolation = 0; extrapolation <= 4; ++extrapolation) {
                            if (extrapolation == 1 && !n.bounded) {
                                continue;
                            }
                            for (int32_t trace = 0; trace <= (representation == 3 ? 2 : 1); ++trace) {
                                settings.push_back({representation, order, reduction, extrapolation, trace});
                            }
                        }
                    }
                }
            }
            return settings;
        }

        /** How a run under the settings may answer the query. */
        enum class Kind
        {
            Exact,
            Under,
            Over,
            // Bit-state hashing refuses a search whose extrapolation over-approximates.
            Refused
        };

        static Kind kindOf(const Settings& s, const std::string& query)
        {
            // The lower/upper extrapolation keeps only what E<> and A[]
            // without deadlock need: for other queries it over-approximates.
            const bool reachability = query.compare(0, 3, "A[]") == 0 || query.compare(0, 3, "E<>") == 0;
            const bool extrapolationApproximate =
                s.extrapolation == 4 && (!reachability || query.find("deadlock") != std::string::npos);
            if (s.representation == 2) {
                return extrapolationApproximate ? Kind::Refused : Kind::Under;
            }
            return s.representation == 3 || extrapolationApproximate ? Kind::Over : Kind::Exact;
        }

        /** The first answer of an exact search, or null when none ended. */
        static const Outcome* exactReference(const std::string& query, const std::vector<Outcome>& outcomes)
        {
            for (const Outcome& o : outcomes) {
                if (o.failure.empty() && kindOf(o.settings, query) == Kind::Exact) {
                    return &o;
                }
            }
            return nullptr;
        }

        /** The discrepancies of one query's outcomes, one line each (empty when all agree). */
        static std::vector<std::string> discrepancies(const std::string& query, const std::vector<Outcome>& outcomes)
        {
            std::vector<std::string> found;
            const auto report = [&](const Outcome& o, const std::string& what) {
                found.push_back(query + " under " + o.settings.text() + ": " + what);
            };
            const char* const refusal =
                "$Cannot_use_under-approximation_for_system_with_expressions_over_clock_differences_and_non-zero_"
                "assignments_to_clocks";
            for (const Outcome& o : outcomes) {
                const Kind kind = kindOf(o.settings, query);
                if (kind == Kind::Refused) {
                    if (o.failure != refusal) {
                        report(o, "answers " + (o.failure.empty() ? std::string(1, o.letter) : o.failure) +
                                      " where it should refuse");
                    }
                } else if (!o.failure.empty()) {
                    if (!(o.failure == WorkBoundReached().what() && unboundedClockSearch(query))) {
                        report(o, o.failure);
                    }
                }
            }
            const Outcome* reference = exactReference(query, outcomes);
            if (reference == nullptr) {
                return found;
            }
            const bool universal = query.compare(0, 3, "A[]") == 0;
            const bool reachability = universal || query.compare(0, 3, "E<>") == 0;
            const auto answer = [&](const Outcome& o) {
                return reachability ? std::string(1, o.letter) : std::string(1, o.letter) + " " + o.text;
            };
            const std::string versus = " where " + reference->settings.text() + " answers " + answer(*reference);
            for (const Outcome& o : outcomes) {
                const Kind kind = kindOf(o.settings, query);
                if (!o.failure.empty() || kind == Kind::Refused) {
                    continue;
                }
                if (reachability) {
                    const Claim truth = claimOf(universal, reference->letter);
                    const Claim claim = claimOf(universal, o.letter);
                    const bool sound = kind == Kind::Exact ? claim == truth
                                       : claim == Claim::Reached ? truth == Claim::Reached
                                       : kind == Kind::Under ? claim == Claim::MaybeMissed
                                                             : claim == Claim::MaybeReached ||
                                                                   (claim == Claim::Unreachable &&
                                                                    truth == Claim::Unreachable);
                    if (!sound) {
                        report(o, std::string("answers ") + o.letter + versus);
                    }
                    continue;
                }
                // sup and inf: the values agree where the search is exact; bit-state
                // hashing sees fewer states, over-approximations see more. Only an
                // exact search is certain (T), and bit-state hashing when it
                // stopped at the limits, with the exact values then; over-
                // approximations answer M, other bit-state searches N.
                const bool sup = query.compare(0, 3, "sup") == 0;
                std::vector<int64_t> exact;
                std::vector<int64_t> other;
                const bool letterFits = kind == Kind::Exact  ? o.letter == 'T'
                                        : kind == Kind::Over ? o.letter == 'M'
                                                             : o.letter == 'N' || o.letter == 'T';
                if (!boundsOf(reference->text, sup, exact) || !boundsOf(o.text, sup, other) ||
                    exact.size() != other.size() || !letterFits) {
                    report(o, "answers " + answer(o) + versus);
                    continue;
                }
                for (size_t i = 0; i < exact.size(); ++i) {
                    const bool certain = kind == Kind::Exact || o.letter == 'T';
                    const bool wrong = certain                          ? other[i] != exact[i]
                                       : (kind == Kind::Over) == sup ? other[i] < exact[i]
                                                                       : other[i] > exact[i];
                    if (wrong) {
                        report(o, "answers " + answer(o) + versus);
                        break;
                    }
                }
            }
            return found;
        }

        /**
         * The letter of an E<> query under the default (exact) settings, or
         * the failure that kept it from an answer.
         */
        std::string reachable(uint64_t seed, const std::string& listing, const std::string& query)
        {
            options = VerifierOptions();
            checker = new ModelChecker(model.get(), &options);
            std::string answer;
            try {
                base::Pointer<PropertyBuilder> builder = checker->newPropertyBuilder();
                builder->parse(query.c_str());
                if (model->hasErrors() || builder->getProperties().size() != 1) {
                    model->clearErrors();
                    answer = "the query did not compile";
                } else {
                    base::Pointer<BoundedJob> job(new BoundedJob(builder->getProperties().front(), workBound));
                    watchdog.start("seed " + std::to_string(seed) + ", " + query + ", model:\n" + listing);
                    checker->check(job.get());
                    watchdog.stop();
                    answer = std::string(1, letter(job->getStatus()));
                }
            } catch (const std::exception& e) {
                watchdog.stop();
                answer = e.what();
            }
            checker.reset();
            return answer;
        }

        /**
         * Where the exact answer to a sup or inf query disagrees with
         * reachability on the same network, one line each. With φ the
         * query's predicate (true when it has none) and e its expression, a
         * line e <= c (sup) or e >= c (inf) needs E<> φ && e == c and no
         * state beyond c; e < c needs e == c unreachable but e > c - 1
         * reachable (zone bounds are integers, so the supremum is then c),
         * and e > c the mirror image; e < inf needs e above every constant
         * of the network; e ??? needs φ unreachable.
         */
        std::vector<std::string> boundFaults(uint64_t seed, const std::string& listing, const std::string& query,
                                             const Outcome& answer)
        {
            // The generator writes no constant above this.
            constexpr int aboveEveryConstant = 7;
            const bool sup = query.compare(0, 3, "sup") == 0;
            const size_t colon = query.rfind(": ");
            const std::string phi =
                query[3] == '{' ? "(" + query.substr(4, colon - 5) + ")" : std::string("true");
            const std::string observed = query.substr(colon + 2);
            std::vector<std::string> faults;
            // Expected: 'T' (some state) or 'F' (none).
            const auto expect = [&](char expected, const std::string& goal, const std::string& line) {
                const std::string q = "E<> " + phi + (goal.empty() ? "" : " && " + goal);
                const std::string got = reachable(seed, listing, q);
                if (got != std::string(1, expected)) {
                    faults.push_back(query + " answers \"" + line + "\", but " + q + " answers " + got);
                }
            };
            std::istringstream lines(answer.text);
            std::string line;
            std::getline(lines, line);  // the heading
            const char phiLetter = reachable(seed, listing, "E<> " + phi)[0];
            while (std::getline(lines, line)) {
                std::istringstream words(line);
                std::string name;
                std::string op;
                std::string value;
                words >> name >> op >> value;
                if (name != observed) {
                    faults.push_back(query + " answers the line \"" + line + "\"");
                } else if (op == "???") {
                    expect('F', "", line);
                } else if (phiLetter != 'T') {
                    // An integer reached by no state reads as its range's bound.
                    if (observed[0] == 'g') {
                        faults.push_back(query + " answers \"" + line + "\", but E<> " + phi + " answers " +
                                         std::string(1, phiLetter));
                    }
                } else if (value == "inf") {
                    expect('T', observed + " > " + std::to_string(aboveEveryConstant), line);
                } else {
                    const int c = std::stoi(value);
                    const std::string beyond = sup ? " > " : " < ";
                    if (op == "<=" || op == ">=") {
                        expect('T', observed + " == " + value, line);
                        expect('F', observed + beyond + value, line);
                    } else {
                        expect('F', observed + (sup ? " >= " : " <= ") + value, line);
                        expect('T', observed + beyond + std::to_string(sup ? c - 1 : c + 1), line);
                    }
                }
            }
            return faults;
        }

        /**
         * Generates the network of the seed and checks its queries; adds one
         * failure per query with discrepancies. Returns the number of runs.
         */
        size_t checkSeed(uint64_t seed)
        {
            const Network network = NetworkGenerator(seed).generate();
            load(network.xml());
            if (HasFatalFailure()) {
                ADD_FAILURE() << "seed " << seed << " made a model that does not load:\n" << network.listing();
                return 0;
            }
            checker.reset();
            const Ticking ticking(bitStateBound);
            const std::string listing = network.listing();
            size_t runs = 0;
            std::vector<std::vector<Outcome>> outcomes(network.queries.size());
            for (const Settings& s : allSettings(network)) {
                std::vector<Outcome> each = runAll(seed, listing, network.queries, s);
                for (size_t q = 0; q < each.size(); ++q) {
                    outcomes[q].push_back(each[q]);
                }
                runs += each.size();
            }
            for (size_t q = 0; q < network.queries.size(); ++q) {
                std::vector<std::string> found = discrepancies(network.queries[q], outcomes[q]);
                const std::string& query = network.queries[q];
                const Outcome* reference = exactReference(query, outcomes[q]);
                if (reference != nullptr && (query.compare(0, 3, "sup") == 0 || query.compare(0, 3, "inf") == 0)) {
                    for (const std::string& fault : boundFaults(seed, listing, query, *reference)) {
                        found.push_back(fault);
                    }
                }
                if (!found.empty()) {
                    std::string text;
                    for (size_t i = 0; i < found.size() && i < 8; ++i) {
                        text += "  " + found[i] + "\n";
                    }
                    ADD_FAILURE() << "seed " << seed << ", " << found.size() << " discrepancies, first ones:\n"
                                  << text << "model:\n"
                                  << network.listing();
                }
            }
            return runs;
        }
    };

    /** A seed count from the environment, or 0. */
    uint64_t environmentNumber(const char* name, uint64_t otherwise)
    {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : otherwise;
    }

    // The seeds are dealt to a few slices, each a test of its own, so that the
    // test command runs them side by side.
    constexpr int sliceCount = 3;

    class RandomNetworkSlice : public RandomNetworkConsistencyTest, public ::testing::WithParamInterface<int>
    {
    };

    TEST_P(RandomNetworkSlice, AllSettingsAgreeOnRandomNetworks)
    {
        const uint64_t count = environmentNumber("KORVAL_RANDOM_SEEDS", 0);
        const uint64_t first = environmentNumber("KORVAL_RANDOM_FIRST_SEED", 1);
        std::vector<uint64_t> all;
        if (count == 0) {
            // A few networks keep the test command fast: 16 has four
            // templates and local clocks never reset, 29 initial values and
            // guarded steps, and 331 sends the convex-hull search through
            // refinements after which its goals must still come with runs.
            all = {16, 29, 331};
        } else {
            for (uint64_t seed = first; seed < first + count; ++seed) {
                all.push_back(seed);
            }
        }
        std::vector<uint64_t> seeds;
        for (size_t i = static_cast<size_t>(GetParam()); i < all.size(); i += sliceCount) {
            seeds.push_back(all[i]);
        }
        size_t runs = 0;
        for (uint64_t seed : seeds) {
            runs += checkSeed(seed);
            if (count != 0) {
                std::cerr << "seed " << seed << " checked, " << runs << " runs so far\n";
            }
        }
        RecordProperty("runs", static_cast<int>(runs));
        std::cout << seeds.size() << " networks, " << runs << " runs\n";
    }

    INSTANTIATE_TEST_SUITE_P(Slices, RandomNetworkSlice, ::testing::Range(0, sliceCount));
}
