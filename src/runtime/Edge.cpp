/*
 * Stores an edge's guard, synchronisation, update and probability together with their source text,
 * and derives from those expressions the sets of variables it reads and writes and a bit set of
 * the clocks it touches. It also marks the edge as visited at an index and prints it as text or as
 * model-edge numbers.
 */
#include "runtime/Edge.h"

#include "base/Exceptions.h"
#include "runtime/ClockExpression.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/System.h"

#include <ostream>
#include <string>

void Edge::setGuard(base::Pointer<Expression> data, base::Pointer<Expression> symbolic, const std::string& text)
{
    dataGuard = std::move(data);
    guard = std::move(symbolic);
    guardText = text;
}

void Edge::setSync(base::Pointer<Expression> expression, const std::set<int32_t>& denoted, const std::string& text)
{
    sync = std::move(expression);
    channels = denoted;
    syncText = text;
}

void Edge::setAssignment(base::Pointer<Expression> expression, const std::string& text)
{
    assignment = std::move(expression);
    assignmentText = text;
}

void Edge::setProbability(base::Pointer<Expression> expression, const std::string& text)
{
    probability = std::move(expression);
    probabilityText = text;
}

void Edge::addGuard(const base::Pointer<Expression>& expression, const std::string& text)
{
    if (!expression) {
        return;
    }
    // Only the symbolic guard grows; dataGuard, which evaluateGuard reads, stays as it was.
    guard = makeConjunction(guard, expression);
    guardText += " && (";
    guardText += text;
    guardText += ")";
}

std::set<uint32_t> Edge::getReads() const
{
    std::set<uint32_t> reads;
    // The reads of all four expressions are merged, so an index read by several counts once.
    for (const Expression* e : {guard.get(), dataGuard.get(), sync.get(), assignment.get()}) {
        if (e != nullptr) {
            reads.insert(e->reads.begin(), e->reads.end());
        }
    }
    return reads;
}

std::set<uint32_t> Edge::getWrites() const
{
    return assignment ? assignment->writes : std::set<uint32_t>();
}

void Edge::computeClocks(const System& system)
{
    // One bit per clock, rounded up to whole words: 33 clocks give (33+31)/32 = 2 words. assign
    // also clears bits from an earlier call.
    clocks.assign((system.clocks.size() + 31) / 32, 0);
    for (const std::set<uint32_t>& variables : {getReads(), getWrites()}) {
        for (uint32_t clock : system.getClocks(variables)) {
            clocks[clock >> 5] |= 1u << (clock & 31);
        }
    }
}

void Edge::markVisited(size_t index, size_t size)
{
    // The size is fixed by the first call; later sizes are ignored, so every index must be below
    // the first size.
    if (visited.empty()) {
        visited.assign(size, 0);
    }
    visited[index] = 1;
}

void Edge::print(std::ostream& out, int indent) const
{
    // A negative indent prints no tabs.
    const std::string tabs(indent > 0 ? static_cast<size_t>(indent) : 0, '\t');
    out << tabs << process->name << '.' << source->name << "->" << process->name << '.' << target->name << " { "
        << tabs << guardText << ", " << syncText << ", " << assignmentText << " }";
}

void Edge::print() const
{
    throw Bug("Edge::print() should NOT be used !!");
}

void Edge::printNumbers(std::ostream& out) const
{
    for (int32_t number : modelEdges) {
        // Numbers are shown from 1: model edge 4 of process 2 prints as "2 5".
        out << process->index << ' ' << number + 1 << '\n';
    }
}
