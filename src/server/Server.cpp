#include "server/Server.h"

#include "base/Exceptions.h"
#include "server/ClientStateText.h"
#include "server/ProtocolError.h"
#include "server/Services.h"

#include <cstdlib>
#include <limits>
#include <new>
#include <sstream>
#include <stdexcept>

Server::Server(std::istream& in, std::ostream& out)
    : in(in), out(out), useOldSyntax(std::getenv("KORVAL_OLD_SYNTAX") != nullptr)
{
    options.setStatisticalDefaults();
}

void Server::greet()
{
    out << "ok\n.\n";
    out.flush();
}

bool Server::readCommandLine(std::string& line)
{
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
        return false;
    }
    // A longer line is cut; the rest up to its line feed is discarded and
    // never read as a command.
    while (c != std::char_traits<char>::eof() && c != '\n') {
        if (line.size() < MAX_COMMAND_LENGTH) {
            line.push_back(static_cast<char>(c));
        }
        c = buffer->sbumpc();
    }
    return true;
}

int Server::run()
{
    std::string line;
    while (readCommandLine(line)) {
        if (line.empty()) {
            continue;
        }
        try {
            const Services::Entry* entry =
                Services::lookup(line.data(), static_cast<unsigned>(line.size()));
            if (entry == nullptr) {
                throw ProtocolError("%s: Unknown command", line.c_str());
            }
            if (entry->handler == nullptr) {
                return 0;   // quit
            }
            (this->*entry->handler)();
            out.flush();
        } catch (...) {
            if (!answerFailure()) {
                return 1;
            }
        }
    }
    resetModelChecker();
    return 0;
}

bool Server::answerFailure()
{
    try {
        throw;
    } catch (const ProtocolError& e) {
        writeError(e.what());
    } catch (const InputError& e) {
        writeError(e.what());
    } catch (const std::bad_alloc&) {
        out << "error\n$memory_exhausted\n.\n";
        out.flush();
    } catch (const UnrepresentableValue& e) {
        // An assignment this engine cannot carry out: named by its place
        // in the model, so the client can find the edge.
        std::string message = e.what();
        const std::pair<int32_t, int32_t> position = e.getPosition();
        if (currentSystem && position.second != std::numeric_limits<int32_t>::max() &&
            currentSystem->getPositions().size() != 0) {
            const ZALT::Positions::line_t& line = currentSystem->findPosition(static_cast<uint32_t>(position.first));
            if (!line.path.empty()) {
                message += sourcePlace(line, position.first);
            }
        }
        writeError(message);
        resetModelChecker();
    } catch (const KorvalException& e) {
        // Failures a model or query can provoke: answer, drop the model
        // checker (rebuilt from the loaded model when needed) and go on.
        writeError(e.what());
        resetModelChecker();
    } catch (const std::runtime_error& e) {
        writeError(e.what());
        resetModelChecker();
    } catch (const std::exception& e) {
        // An internal inconsistency (Bug, logic errors): nothing can be
        // trusted any more.
        writeError(e.what());
        return false;
    } catch (...) {
        writeError("Internal error");
        return false;
    }
    return true;
}

int Server::nextPayloadChar()
{
    std::streambuf* buffer = in.rdbuf();
    int c;
    do {
        c = buffer->sbumpc();
    } while (c == '\r');
    return c;
}

bool Server::readPayload(std::ostream& destination)
{
    constexpr int eof = std::char_traits<char>::eof();
    int window[3];
    for (int& c : window) {
        c = nextPayloadChar();
        if (c == eof) {
            return false;
        }
    }
    // The end marker is only recognised after a line feed of the payload,
    // so the first line is never taken for it.
    while (!(window[0] == '\n' && window[1] == '.' && window[2] == '\n')) {
        destination.put(static_cast<char>(window[0]));
        window[0] = window[1];
        window[1] = window[2];
        window[2] = nextPayloadChar();
        if (window[2] == eof) {
            return false;
        }
    }
    destination.put('\n');
    return true;
}

std::string sourcePlace(const ZALT::Positions::line_t& line, int32_t position)
{
    std::ostringstream text;
    text << " (" << line.path << ", line " << line.line << ", column "
         << static_cast<uint32_t>(position) - line.position + 1 << ')';
    return text.str();
}

void Server::writeEscaped(const std::string& text)
{
    for (char c : text) {
        if (c == '.') {
            out.put('.');
        }
        out.put(c);
    }
    out << ".\n";
}

void Server::writeError(const std::string& message)
{
    out << "error\n";
    writeEscaped(message);
    out.flush();
}

void Server::resetModelChecker() { cachedModelChecker.reset(); }

void Server::ensureModelChecker()
{
    if (cachedModelChecker) {
        return;
    }
    if (!currentSystem) {
        throw ProtocolError("No system received");
    }
    // The model checker copies the options and compiles the model; a failure
    // leaves the slot empty, so the next command tries again.
    cachedModelChecker.set(base::Pointer<ModelChecker>(new ModelChecker(currentSystem.get(), &options)));
}

void Server::skipSymbolicState()
{
    ClientStateText text;
    readStateText(text);
}

void Server::skipPayload(Payload payload)
{
    switch (payload) {
    case Payload::None:
        break;
    case Payload::Lines: {
        std::ostream discard(nullptr);
        readPayload(discard);
        break;
    }
    case Payload::SymbolicState:
        skipSymbolicState();
        break;
    }
}

void Server::ensureModelCheckerFor(Payload payload)
{
    try {
        ensureModelChecker();
    } catch (...) {
        // The refused command's payload is client text for this command:
        // consume it so that none of it is read as a command.
        skipPayload(payload);
        throw;
    }
}

void Server::writeDiagnostics(const char* kind, const std::vector<ZALT::error_t>& diagnostics)
{
    for (const ZALT::error_t& diagnostic : diagnostics) {
        out << kind << '\n';
        writeEscaped(diagnostic.startLine.path);
        // Unsigned, as the client reads them: a diagnostic without a
        // source position still prints.
        const uint32_t startColumn =
            static_cast<uint32_t>(diagnostic.start) - diagnostic.startLine.position + 1;
        const uint32_t endColumn = static_cast<uint32_t>(diagnostic.end) - diagnostic.endLine.position + 1;
        out << diagnostic.startLine.line << ' ' << startColumn << ' ' << diagnostic.endLine.line << ' '
            << endColumn << '\n';
        writeEscaped(diagnostic.message);
    }
}
