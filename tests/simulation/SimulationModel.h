#ifndef KORVAL_TESTS_SIMULATION_SIMULATIONMODEL_H
#define KORVAL_TESTS_SIMULATION_SIMULATIONMODEL_H

// Small XML models written for the simulation tests, compiled as the model
// checker compiles them, and a concrete state of the compiled system with
// chosen clock values.

#include "../../bench/models/CompiledModel.h"
#include "../../bench/parser/GeneratedModel.h"

#include "runtime/ConcreteState.h"
#include "runtime/System.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace simtest
{
    using parser_bench::escaped;

    struct Loc
    {
        std::string name;
        std::string invariant = "";
        std::string rate = ""; // exponential rate
        bool urgent = false;
        bool committed = false;
    };

    /** An edge between location or branchpoint names; labels may be empty. */
    struct Trans
    {
        std::string from;
        std::string to;
        std::string guard = "";
        std::string sync = "";
        std::string update = "";
        std::string probability = "";
    };

    inline std::string label(const std::string& kind, const std::string& text)
    {
        return text.empty() ? std::string() : "<label kind=\"" + kind + "\">" + escaped(text) + "</label>";
    }

    /** A template; branchpoints are named like locations and listed apart. */
    inline std::string automaton(const std::string& name, const std::string& declaration,
                                 const std::vector<Loc>& locations, const std::string& initial,
                                 const std::vector<Trans>& edges, const std::vector<std::string>& branchpoints = {})
    {
        const auto id = [&](const std::string& l) { return "id_" + name + "_" + l; };
        std::string xml = "<template><name>" + name + "</name><declaration>" + escaped(declaration) + "</declaration>";
        for (const Loc& l : locations) {
            xml += "<location id=\"" + id(l.name) + "\"><name>" + l.name + "</name>" +
                   label("invariant", l.invariant) + label("exponentialrate", l.rate) +
                   (l.urgent ? "<urgent/>" : "") + (l.committed ? "<committed/>" : "") + "</location>";
        }
        for (const std::string& b : branchpoints) {
            xml += "<branchpoint id=\"" + id(b) + "\"/>";
        }
        xml += "<init ref=\"" + id(initial) + "\"/>";
        for (const Trans& e : edges) {
            xml += "<transition><source ref=\"" + id(e.from) + "\"/><target ref=\"" + id(e.to) + "\"/>" +
                   label("guard", e.guard) + label("synchronisation", e.sync) + label("assignment", e.update) +
                   label("probability", e.probability) + "</transition>";
        }
        return xml + "</template>";
    }

    inline std::string document(const std::string& declaration, const std::string& templates,
                                const std::string& system)
    {
        return "<nta><declaration>" + escaped(declaration) + "</declaration>" + templates + "<system>" +
               escaped("system " + system + ";") + "</system></nta>";
    }

    /** A model read, type checked, compiled and analysed; a model with errors throws. */
    struct CompiledModel : benchmodels::CompiledModel
    {
        using benchmodels::CompiledModel::CompiledModel;

        /** The initial state with the named clocks set. */
        std::unique_ptr<ConcreteState> initial(const std::vector<std::pair<std::string, double>>& clocks = {}) const
        {
            std::unique_ptr<ConcreteState> state = ConcreteState::createInitial(system.get());
            for (const auto& [name, value] : clocks) {
                state->setClockValue(clock(name), value);
            }
            return state;
        }

        /** The clock number of a clock variable. */
        int32_t clock(const std::string& name) const
        {
            Variable* variable = system->findVariable(name);
            EXPECT_NE(variable, nullptr) << name;
            return variable == nullptr ? 0 : variable->evaluate(nullptr);
        }

    };
}

#endif
