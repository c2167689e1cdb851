#ifndef KORVAL_BENCH_MODELS_MODELGENERATOR_H
#define KORVAL_BENCH_MODELS_MODELGENERATOR_H

// XML models of two classic protocols for any number of processes, the
// common workload of the storage, successor and checker benchmarks.

#include "../parser/GeneratedModel.h"

#include <string>
#include <vector>

namespace benchmodels
{
    /** A location of a template: its name, an invariant (empty for none), committed or not. */
    struct LocationText
    {
        std::string name;
        std::string invariant;
        bool committed = false;
        bool urgent = false;
    };

    /** An edge of a template between location names; the labels may be empty. */
    struct EdgeText
    {
        std::string from;
        std::string to;
        std::string guard;
        std::string sync;
        std::string update;
        std::string select = "";
    };

    using parser_bench::escaped;

    /**
     * The whole document: global declarations, the templates, the instances
     * and the system line, followed by what the system section adds to it
     * (progress measures, say).
     */
    inline std::string document(const std::string& declaration, const std::string& templates,
                                const std::string& instantiation, const std::string& system,
                                const std::string& afterSystem = "")
    {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><nta><declaration>" + escaped(declaration) +
               "</declaration>" + templates + "<instantiation>" + escaped(instantiation) +
               "</instantiation><system>" + escaped("system " + system + ";" + afterSystem) + "</system></nta>";
    }

    inline std::string templateXml(const std::string& name, const std::string& parameter,
                                   const std::string& declaration, const std::vector<LocationText>& locations,
                                   const std::string& initial, const std::vector<EdgeText>& edges)
    {
        const auto id = [&](const std::string& location) { return "id_" + name + "_" + location; };
        std::string xml = "<template><name>" + name + "</name>";
        if (!parameter.empty()) {
            xml += "<parameter>" + escaped(parameter) + "</parameter>";
        }
        xml += "<declaration>" + escaped(declaration) + "</declaration>";
        for (const LocationText& l : locations) {
            xml += "<location id=\"" + id(l.name) + "\"><name>" + l.name + "</name>";
            if (!l.invariant.empty()) {
                xml += "<label kind=\"invariant\">" + escaped(l.invariant) + "</label>";
            }
            xml += l.urgent ? "<urgent/>" : "";
            xml += l.committed ? "<committed/>" : "";
            xml += "</location>";
        }
        xml += "<init ref=\"" + id(initial) + "\"/>";
        for (const EdgeText& e : edges) {
            xml += "<transition><source ref=\"" + id(e.from) + "\"/><target ref=\"" + id(e.to) + "\"/>";
            if (!e.select.empty()) {
                xml += "<label kind=\"select\">" + escaped(e.select) + "</label>";
            }
            if (!e.guard.empty()) {
                xml += "<label kind=\"guard\">" + escaped(e.guard) + "</label>";
            }
            if (!e.sync.empty()) {
                xml += "<label kind=\"synchronisation\">" + escaped(e.sync) + "</label>";
            }
            if (!e.update.empty()) {
                xml += "<label kind=\"assignment\">" + escaped(e.update) + "</label>";
            }
            xml += "</transition>";
        }
        return xml + "</template>";
    }

    /** name1 = T(1); ... and the system line over them. */
    inline std::string instances(const std::string& prefix, const std::string& templ, int n, std::string& system)
    {
        std::string text;
        for (int i = 1; i <= n; ++i) {
            const std::string process = prefix + std::to_string(i);
            text += process + " = " + templ + "(" + std::to_string(i) + ");\n";
            system += (system.empty() ? "" : ", ") + process;
        }
        return text;
    }

    /**
     * n instances of one template Pa over shared clocks gy and gz and a
     * shared integer: from l0 a process goes to l1 (back to l0 when gy is 3,
     * resetting the integer), to l2 (invariant gz <= 1) while the integer is
     * -2, raising it, or resets gy in l0. Only one process at a time can
     * enter l2, so no two are ever there together. A small network whose
     * robust check unfolds its loops hundreds of states deep along the path.
     */
    inline std::string sharedResetLoops(int n)
    {
        const std::string declaration = "typedef int[1," + std::to_string(n) +
                                        "] id_t;\nclock gy;\nclock gz;\nint[-2,-1] v0 = -2;\n";
        const std::string templates = templateXml("Pa", "const id_t pid", "",
                                                  {{"l0", ""}, {"l1", ""}, {"l2", "gz <= 1"}}, "l0",
                                                  {{"l0", "l1", "", "", ""},
                                                   {"l0", "l2", "v0 <= -2", "", "v0 = v0 + 1"},
                                                   {"l1", "l0", "gy == 3", "", "v0 = -2"},
                                                   {"l0", "l0", "", "", "gy = 0"}});
        return document(declaration, templates, "", "Pa");
    }

    /**
     * Fischer's mutual exclusion for n processes: a shared id, a constant k;
     * each process waits in req at most k, writes its id, waits longer than
     * k in wait and enters cs when the id is still its own. The entry guard
     * may be given: "x >= k" is the classic bug that lets two processes in.
     */
    inline std::string fischer(int n, const std::string& entry = "x > k")
    {
        const std::string declaration =
            "const int N = " + std::to_string(n) + ";\nconst int k = 2;\ntypedef int[1,N] pid_t;\nint id;\n";
        const std::string templates = templateXml("P", "const pid_t pid", "clock x;",
                           {{"idle", "", false}, {"req", "x <= k", false}, {"wait", "", false}, {"cs", "", false}},
                           "idle",
                           {{"idle", "req", "id == 0", "", "x = 0"},
                            {"req", "wait", "x <= k", "", "x = 0, id = pid"},
                            {"wait", "req", "id == 0", "", "x = 0"},
                            {"wait", "cs", entry + " && id == pid", "", ""},
                            {"cs", "idle", "", "", "id = 0"}});
        std::string system;
        const std::string instantiation = instances("P", "P", n, system);
        return document(declaration, templates, instantiation, system);
    }

    /**
     * Fischer's protocol with the process identities a scalar set: one
     * template P over pid_t instantiated for every element. A scalar cannot
     * be 0, so a flag tells whether id is claimed; id keeps its last value.
     */
    inline std::string fischerScalar(int n)
    {
        const std::string declaration = "const int N = " + std::to_string(n) +
                                        ";\nconst int k = 2;\ntypedef scalar[N] pid_t;\nbool claimed;\npid_t id;\n";
        const std::string templates = templateXml("P", "const pid_t pid", "clock x;",
                           {{"idle", "", false}, {"req", "x <= k", false}, {"wait", "", false}, {"cs", "", false}},
                           "idle",
                           {{"idle", "req", "!claimed", "", "x = 0"},
                            {"req", "wait", "x <= k", "", "x = 0, id = pid, claimed = true"},
                            {"wait", "req", "!claimed", "", "x = 0"},
                            {"wait", "cs", "x > k && claimed && id == pid", "", ""},
                            {"cs", "idle", "", "", "claimed = false"}});
        return document(declaration, templates, "", "P");
    }

    /** Mutual exclusion of the scalar-set Fischer model, over all pairs of elements. */
    inline std::string fischerScalarMutualExclusion()
    {
        return "A[] forall (i : pid_t) forall (j : pid_t) P(i).cs && P(j).cs imply i == j";
    }

    /** The mutual exclusion property of the Fischer model: no two processes in cs at once. */
    inline std::string fischerMutualExclusion(int n)
    {
        std::string query = "A[] not (";
        for (int i = 1; i <= n; ++i) {
            for (int j = i + 1; j <= n; ++j) {
                query += std::string(query.back() == '(' ? "" : " or ") + "(P" + std::to_string(i) + ".cs and P" +
                         std::to_string(j) + ".cs)";
            }
        }
        return query + ")";
    }

    /**
     * The train-gate controller for n trains Train(1) .. Train(n): a train
     * approaches (Appr, at most 20), crosses after 10 unless the gate stops
     * it in time (by 10), and a stopped train starts again when the gate
     * lets it go (Start, 7 to 15), then crosses (3 to 5) and leaves. The gate
     * queues the trains in the order they approach (q, the first len slots;
     * an empty slot is 0): the first may cross, every later one is stopped,
     * and when the first has left, the next is let go.
     */
    inline std::string trainGate(int n)
    {
        const std::string declaration =
            "const int N = " + std::to_string(n) +
            ";\ntypedef int[1,N] id_t;\nchan appr[N + 1], stop[N + 1], leave[N + 1];\nurgent chan go[N + 1];\n"
            "int[0,N] q[N];\nint[0,N] len;\n"
            "void enqueue(int[1,N] e) { q[len] = e; len = len + 1; }\n"
            "void dequeue() { int i = 0; len = len - 1; while (i < len) { q[i] = q[i + 1]; i = i + 1; } q[i] = 0; }\n"
            "int front() { return q[0]; }\n"
            "int tail() { return q[len - 1]; }\n";
        std::string templates = templateXml("Train", "const id_t id", "clock x;",
                                            {{"Safe", ""},
                                             {"Appr", "x <= 20"},
                                             {"Stop", ""},
                                             {"Start", "x <= 15"},
                                             {"Cross", "x <= 5"}},
                                            "Safe",
                                            {{"Safe", "Appr", "", "appr[id]!", "x = 0"},
                                             {"Appr", "Stop", "x <= 10", "stop[id]?", ""},
                                             {"Appr", "Cross", "x >= 10", "", "x = 0"},
                                             {"Stop", "Start", "", "go[id]?", "x = 0"},
                                             {"Start", "Cross", "x >= 7", "", "x = 0"},
                                             {"Cross", "Safe", "x >= 3", "leave[id]!", ""}});
        templates += templateXml("Gate", "", "", {{"Free", ""}, {"Occ", ""}, {"Stopping", "", true}}, "Free",
                                 {{"Free", "Occ", "len > 0", "go[front()]!", ""},
                                  {"Free", "Occ", "len == 0", "appr[e]?", "enqueue(e)", "e : int[1,N]"},
                                  {"Occ", "Stopping", "", "appr[e]?", "enqueue(e)", "e : int[1,N]"},
                                  {"Stopping", "Occ", "", "stop[tail()]!", ""},
                                  {"Occ", "Free", "e == front()", "leave[e]?", "dequeue()", "e : int[1,N]"}});
        return document(declaration, templates, "", "Train, Gate");
    }

    /**
     * A controller and n workers that hand it jobs over the urgent channel
     * start: a worker gets ready between 2 and 5 after it went idle, and a
     * ready worker starts at once whenever the controller is free; a job
     * takes 1 to 3 and ends with done. The common use of urgent channels:
     * a few processes at a time can meet on one, and while the controller
     * is busy the ready workers have no partner.
     */
    inline std::string urgentWorkers(int n)
    {
        const std::string declaration = "const int N = " + std::to_string(n) +
                                        ";\ntypedef int[1,N] id_t;\nurgent chan start;\nchan done;\n";
        std::string templates = templateXml("Ctrl", "", "", {{"Free", "", false}, {"Serving", "", false}}, "Free",
                                            {{"Free", "Serving", "", "start?", ""},
                                             {"Serving", "Free", "", "done?", ""}});
        templates += templateXml("Worker", "const id_t id", "clock x;",
                                 {{"Idle", "x <= 5", false}, {"Ready", "", false}, {"Busy", "x <= 3", false}}, "Idle",
                                 {{"Idle", "Ready", "x >= 2", "", "x = 0"},
                                  {"Ready", "Busy", "", "start!", "x = 0"},
                                  {"Busy", "Idle", "x >= 1", "done!", "x = 0"}});
        std::string system = "Ctrl";
        const std::string instantiation = instances("W", "Worker", n, system);
        return document(declaration, templates, instantiation, system);
    }

    /** A property of the worker model that holds: a busy worker has the controller serving it. */
    inline std::string urgentWorkersSafety() { return "A[] not (Ctrl.Free and W1.Busy)"; }

    /**
     * P hands over to Q on a or b by x = 5; b needs x >= 2 of P and x <= 3
     * of Q. Q takes either with a select k of the given range (for example
     * "int[0,1023]", or "int" for the whole range), so each channel's
     * handshakes form one class of that many transitions. The priority
     * declaration given (say "chan priority a < b;") puts the b class
     * above the a class: every a handshake carries the condition that none
     * of the b handshakes is enabled.
     */
    inline std::string priorityHandover(const std::string& range, const std::string& priorities)
    {
        const std::string select = "k : " + range;
        std::string templates = templateXml("TP", "", "", {{"A", "x <= 5", false}, {"B", "", false}}, "A",
                                            {{"A", "B", "", "a!", ""}, {"A", "B", "x >= 2", "b!", ""}});
        templates += templateXml("TQ", "", "", {{"A", "", false}, {"B", "", false}}, "A",
                                 {EdgeText{"A", "B", "", "a?", "", select}, EdgeText{"A", "B", "x <= 3", "b?", "", select}});
        return document("clock x; chan a, b; " + priorities, templates, "P = TP(); Q = TQ();", "P, Q");
    }

    /**
     * CSMA/CD with a bus and n stations (lambda = 808, sigma = 26). A station
     * sends for lambda time units, retries within 2 sigma after a collision;
     * the bus tells a station that arrives while it is busy, and signals a
     * collision to the stations one at a time from a committed location, so
     * that only handshake channels are needed.
     */
    inline std::string csmacd(int n)
    {
        const std::string declaration = "const int N = " + std::to_string(n) +
                                        ";\nconst int lambda = 808;\nconst int sigma = 26;\ntypedef int[1,N] id_t;\n"
                                        "chan begin, end, busy;\nchan cd[N + 1];\n";
        std::string templates = templateXml("Bus", "", "clock y;\nint[1,N] j = 1;",
                           {{"Idle", "", false},
                            {"Active", "", false},
                            {"Collision", "y <= sigma", false},
                            {"Signal", "", true}},
                           "Idle",
                           {{"Idle", "Active", "", "begin?", "y = 0"},
                            {"Active", "Idle", "", "end?", "y = 0"},
                            {"Active", "Active", "y >= sigma", "busy!", ""},
                            {"Active", "Collision", "y < sigma", "begin?", "y = 0"},
                            {"Collision", "Signal", "y <= sigma", "", "j = 1"},
                            {"Signal", "Signal", "j < N", "cd[j]!", "j = j + 1"},
                            {"Signal", "Idle", "j == N", "cd[j]!", "y = 0, j = 1"}});
        templates += templateXml("Station", "const id_t id", "clock x;",
                           {{"Wait", "", false}, {"Start", "x <= lambda", false}, {"Retry", "x <= 2 * sigma", false}},
                           "Wait",
                           {{"Wait", "Start", "", "begin!", "x = 0"},
                            {"Wait", "Retry", "", "busy?", "x = 0"},
                            {"Wait", "Retry", "", "cd[id]?", "x = 0"},
                            {"Start", "Wait", "x == lambda", "end!", "x = 0"},
                            {"Start", "Retry", "", "cd[id]?", "x = 0"},
                            {"Retry", "Start", "x <= 2 * sigma", "begin!", "x = 0"},
                            {"Retry", "Retry", "", "busy?", "x = 0"},
                            {"Retry", "Retry", "", "cd[id]?", "x = 0"}});
        std::string system = "Bus";
        const std::string instantiation = instances("S", "Station", n, system);
        return document(declaration, templates, instantiation, system);
    }
}

#endif
