// Loading a model: the document is parsed and type checked, then compiled
// by a new model checker; the answer is either the diagnostics of a model
// that cannot be used or what the client needs to show the loaded one.

#include "server/Server.h"

#include "base/Exceptions.h"
#include "checker/ModelChecker.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "server/AnswerBuffer.h"
#include "server/ProtocolError.h"
#include "typechecker/ModelEntries.h"

#include <sstream>

namespace
{
    bool isHidden(const std::string& name) { return !name.empty() && name[0] == '#'; }
}

void Server::writeNames(const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        out << name << ' ';
    }
    out << "\n.\n";
}

void Server::writeModelDiagnostics(const ZALT::TimedAutomataSystem& model)
{
    out << "ok\n";
    writeDiagnostics("error", model.getErrors());
    writeDiagnostics("warning", model.getWarnings());
    out << ".\n0\n";
}

void Server::dropModel()
{
    resetModelChecker();
    currentSystem.reset();
}

void Server::loadSystem(int version)
{
    resetModelChecker();
    std::ostringstream document;
    if (!readPayload(document)) {
        throw ProtocolError("Protocol violation when receiving system");
    }
    AnswerBuffer answer(out);
    loadDocument(document.str(), version);
    answer.commit();
}

void Server::loadDocument(const std::string& document, int version)
{
    // Each model is read into a system of its own: a faulty one is
    // answered and dropped, and the loaded one stays.
    auto model = std::make_unique<ZALT::TimedAutomataSystem>();
    parseXMLBuffer(document.c_str(), model.get(), !useOldSyntax);
    if (model->hasErrors()) {
        writeModelDiagnostics(*model);
        return;
    }

    // From here on the new model is the loaded one. A refusal while the
    // model checker is built (an option the model cannot be checked with)
    // leaves it loaded without a model checker.
    currentSystem = std::move(model);
    ensureModelChecker();
    ZALT::TimedAutomataSystem& loaded = *currentSystem;
    if (loaded.hasErrors()) {
        writeModelDiagnostics(loaded);
        dropModel();
        return;
    }

    base::Pointer<System> system = cachedModelChecker.get()->getSystem();
    try {
        system->getInitialState(nullptr)->recycle();
    } catch (const InitialStateUndefinedException&) {
        out << "ok\nerror\n";
        writeEscaped("/nta");
        out << "0 0 0 0\n";
        writeEscaped("$The_initial_state_is_undefined");
        out << ".\n0\n";
        dropModel();
        return;
    }
    writeSystemDescription(loaded, *system, version);
}

void Server::writeSystemDescription(const ZALT::TimedAutomataSystem& model, const System& system, int version)
{
    out << "ok\n";
    writeDiagnostics("warning", model.getWarnings());
    out << ".\n1\n";

    std::vector<std::string> names;
    for (int32_t index : system.stateVariables) {
        names.push_back(system.variables[static_cast<size_t>(index)]->getName());
    }
    for (int32_t index : system.metaVariables) {
        std::string name = system.variables[static_cast<size_t>(index)]->getName();
        if (!isHidden(name)) {
            names.push_back(std::move(name));
        }
    }
    writeNames(names);

    // The extra clock of fastest traces is the model checker's, not the model's.
    names.clear();
    const int32_t tau = ModelChecker::getTauClockIndex();
    for (size_t position = 0; position < system.clocks.size(); ++position) {
        if (static_cast<int32_t>(position) != tau) {
            names.push_back(system.variables[static_cast<size_t>(system.clocks[position])]->getName());
        }
    }
    writeNames(names);

    for (const base::Pointer<Process>& process : system.processes) {
        out << process->name << '\n' << process->templateName << '\n';
        for (const auto& parameter : process->parameters) {
            out << parameter.first << '\n';
            writeEscaped(parameter.second);
        }
        out << (version == 3 ? ".\n.\n" : ".\n");
    }
    out << ".\n";
}

void Server::newXMLSystem2() { loadSystem(2); }

void Server::newXMLSystem3() { loadSystem(3); }
