/*
 * Builds a synthetic model as plain data and writes it out in two forms: as text in the textual
 * modelling language and as an XML model document. Both readers can then be timed on the same
 * content. generatedModel fills one Model with global declarations and count templates, and makes
 * one instance of each template. modelText and modelDocument walk the same Model in the same order
 * and differ only in syntax. modelDocument passes every label and declaration through escaped.
 */
#ifndef KORVAL_BENCH_PARSER_GENERATEDMODEL_H
#define KORVAL_BENCH_PARSER_GENERATEDMODEL_H

#include <string>
#include <vector>

namespace parser_bench
{
    // An empty label string means that label is left out of both outputs.
    struct Transition
    {
        std::string source, target, select, guard, sync, assign;
    };

    struct Template
    {
        std::string name, parameters, declarations, initial;
        // An empty invariant means the location has none. In the document the position in this
        // list sets the location's id: the first is id0, the next id1, and so on.
        std::vector<std::pair<std::string, std::string>> locations;  // name, invariant
        std::vector<Transition> transitions;
    };

    struct Model
    {
        std::string declarations;
        std::vector<Template> templates;
        std::string instantiations;
        // Holds the whole system line, keyword and closing semicolon included, so both writers
        // append it unchanged.
        std::string system;
    };

    /** A model of count templates: each with a local clock, variable and
        function, three locations with invariants and four transitions with
        select, guard, synchronisation and update labels. */
    inline Model generatedModel(int count)
    {
        Model model;
        // The go channels are indexed 0 to N - 1. The select range i : int[0, N - 1] and the index
        // id % N used in the transitions both stay inside that range.
        model.declarations = "const int N = 8;\nchan go[N];\nbroadcast chan tick;\nint[0, 1000] shared;\n";
        model.system = "system ";
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            Template t;
            t.name = "P" + n;
            t.parameters = "const int id";
            // Each template's bounded variable v<n> starts at i % 100, which keeps it inside [0,
            // 100]. For example, i = 250 gives an initial value of 50.
            t.declarations = "clock x;\nint[0, 100] v" + n + " = " + std::to_string(i % 100) +
                             ";\nint step(int a) {\n    if (a < 100) return a + 1;\n    return 0;\n}\n";
            t.locations = {{"idle", "x <= 10"}, {"busy", "x <= 5 && v" + n + " < 100"}, {"done", ""}};
            t.initial = "idle";
            t.transitions = {
                    {"idle", "busy", "i : int[0, N - 1]", "x >= 1 && v" + n + " < 100", "go[i]!",
                     "v" + n + " = step(v" + n + "), x = 0"},
                    {"busy", "done", "", "x >= 2", "tick?", "shared = shared + id % 10"},
                    {"done", "idle", "j : int[0, 3]", "v" + n + " + j > 2", "", "v" + n + " = 0, x = 0"},
                    {"busy", "idle", "", "x > 4", "go[id % N]?", ""},
            };
            model.templates.push_back(t);
            // The instance id is i % 8, which stays below N. For example, i = 9 gives "Q9 =
            // P9(1);".
            model.instantiations += "Q" + n + " = P" + n + "(" + std::to_string(i % 8) + ");\n";
            // Only the first name has no leading comma. count 3 gives "system Q0, Q1, Q2" before
            // the ";\n" is added.
            model.system += (i == 0 ? "Q" : ", Q") + n;
        }
        model.system += ";\n";
        return model;
    }

    /** The model in the textual modelling language. */
    inline std::string modelText(const Model& model)
    {
        std::string text = model.declarations;
        for (const Template& t : model.templates) {
            // Each template becomes one process block: its parameters in parentheses, its
            // declarations, and then a single comma-separated state list.
            text += "process " + t.name + "(" + t.parameters + ") {\n" + t.declarations + "state ";
            for (size_t i = 0; i < t.locations.size(); ++i) {
                // An invariant follows its location in braces, as in "idle { x <= 10 }, busy { ...
                // }, done".
                text += (i == 0 ? "" : ", ") + t.locations[i].first;
                if (!t.locations[i].second.empty()) {
                    text += " { " + t.locations[i].second + " }";
                }
            }
            text += ";\ninit " + t.initial + ";\ntrans\n";
            for (size_t i = 0; i < t.transitions.size(); ++i) {
                const Transition& e = t.transitions[i];
                // Transitions are joined by a comma and a newline. Each label is written as a
                // keyword and a semicolon inside the braces, always in the order select, guard,
                // sync, assign.
                text += std::string(i == 0 ? "    " : ",\n    ") + e.source + " -> " + e.target + " { ";
                if (!e.select.empty()) text += "select " + e.select + "; ";
                if (!e.guard.empty()) text += "guard " + e.guard + "; ";
                if (!e.sync.empty()) text += "sync " + e.sync + "; ";
                if (!e.assign.empty()) text += "assign " + e.assign + "; ";
                text += "}";
            }
            text += ";\n}\n";
        }
        return text + model.instantiations + model.system;
    }

    /** Text with the characters XML reserves escaped. */
    inline std::string escaped(const std::string& text)
    {
        // Only <, > and & are replaced, and all other characters pass through unchanged. For
        // example, "x <= 1 && y" becomes "x &lt;= 1 &amp;&amp; y".
        std::string out;
        for (char c : text) {
            switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            default: out += c;
            }
        }
        return out;
    }

    /** The model as a model document. */
    inline std::string modelDocument(const Model& model)
    {
        std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<nta>\n<declaration>" +
                           escaped(model.declarations) + "</declaration>\n";
        for (const Template& t : model.templates) {
            text += "<template>\n<name x=\"5\" y=\"5\">" + t.name + "</name>\n<parameter>" +
                    escaped(t.parameters) + "</parameter>\n<declaration>" + escaped(t.declarations) +
                    "</declaration>\n";
            for (size_t i = 0; i < t.locations.size(); ++i) {
                // Location ids come from positions, not names. The y coordinate 100 * i stacks the
                // locations one below another.
                const std::string id = "id" + std::to_string(i);
                text += "<location id=\"" + id + "\" x=\"0\" y=\"" + std::to_string(100 * i) + "\"><name>" +
                        t.locations[i].first + "</name>";
                if (!t.locations[i].second.empty()) {
                    text += "<label kind=\"invariant\">" + escaped(t.locations[i].second) + "</label>";
                }
                text += "</location>\n";
            }
            // Finds a location's positional id by a linear search over the list. A name that is
            // not in the list yields "none".
            const auto idOf = [&](const std::string& name) {
                for (size_t i = 0; i < t.locations.size(); ++i) {
                    if (t.locations[i].first == name) {
                        return "id" + std::to_string(i);
                    }
                }
                return std::string("none");
            };
            text += "<init ref=\"" + idOf(t.initial) + "\"/>\n";
            for (const Transition& e : t.transitions) {
                text += "<transition><source ref=\"" + idOf(e.source) + "\"/><target ref=\"" + idOf(e.target) +
                        "\"/>";
                // Pairs each label kind with its string. The fixed order matches the textual
                // writer, and empty labels are skipped.
                const std::pair<const char*, const std::string*> labels[] = {
                        {"select", &e.select}, {"guard", &e.guard}, {"synchronisation", &e.sync},
                        {"assignment", &e.assign}};
                for (const auto& label : labels) {
                    if (!label.second->empty()) {
                        text += "<label kind=\"" + std::string(label.first) + "\">" + escaped(*label.second) +
                                "</label>";
                    }
                }
                // Every transition ends with the same nail, so the reader also parses nail
                // elements.
                text += "<nail x=\"1\" y=\"2\"/></transition>\n";
            }
            text += "</template>\n";
        }
        return text + "<instantiation>" + escaped(model.instantiations) + "</instantiation>\n<system>" +
               escaped(model.system) + "</system>\n</nta>\n";
    }
}

#endif
