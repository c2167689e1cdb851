#ifndef KORVAL_RUNTIME_EDGE_H
#define KORVAL_RUNTIME_EDGE_H

#include "base/Object.h"
#include "runtime/Expression.h"
#include "runtime/ModelVisitor.h"

#include <cstdint>
#include <forward_list>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

class Location;
class Process;
class PublicState;
class System;

/**
 * One executable transition of one process. The guard exists twice: as a
 * symbolic expression that can tighten a zone and as a plain data guard.
 * Members are read directly by the analyses and filters.
 */
class Edge : public base::Object, public ModelElement
{
public:
    Edge() = default;
    Edge(const Edge&) = delete;
    Edge& operator=(const Edge&) = delete;

    void accept(ModelVisitor& visitor) override { visitor.visitEdge(this); }

    void setProcess(Process* owner) { process = owner; }
    void setGuard(base::Pointer<Expression> data, base::Pointer<Expression> symbolic, const std::string& text);
    /** channels holds -c for every receive and +c for every send the sync can denote. */
    void setSync(base::Pointer<Expression> expression, const std::set<int32_t>& channels, const std::string& text);
    void setAssignment(base::Pointer<Expression> expression, const std::string& text);
    void setProbability(base::Pointer<Expression> expression, const std::string& text);
    /** Conjoins a symbolic guard to the guard; "old && (text)". Nothing for a null expression. */
    void addGuard(const base::Pointer<Expression>& expression, const std::string& text);
    /** Files one more model edge; the one filed last is listed first. */
    void addModelEdge(int32_t number) { modelEdges.push_front(number); }

    bool evaluateGuard(PublicState* state) { return dataGuard->evaluate(state) != 0; }
    /** On a symbolic state this also tightens its zone. */
    bool applyGuard(PublicState* state) { return guard->evaluate(state) != 0; }

    /** The variables read by the guards, the synchronisation and the update. */
    std::set<uint32_t> getReads() const;
    /** The variables the update writes. */
    std::set<uint32_t> getWrites() const;
    /** One bit per clock of the system that the edge reads or writes. */
    void computeClocks(const System& system);

    void markVisited(size_t index, size_t size);
    bool isVisited(size_t index) const { return index < visited.size() && visited[index] != 0; }

    /** "P.A->P.B { guard, sync, update }", indented, without a line end. */
    void print(std::ostream& out, int indent) const;
    /** Refused: an edge is only printed with a stream. */
    [[noreturn]] void print() const;
    /** One line "process model-edge+1" per model edge. */
    void printNumbers(std::ostream& out) const;

    std::string guardText;
    std::string syncText;
    std::string assignmentText;
    std::string probabilityText;
    Location* source = nullptr;
    Location* target = nullptr;
    Process* process = nullptr;
    /** The edge's index in its process's edge list; -1 until the process is analysed. */
    int32_t position = -1;
    std::forward_list<int32_t> modelEdges;
    bool controllable = false;
    base::Pointer<Expression> sync;
    base::Pointer<Expression> guard;
    base::Pointer<Expression> dataGuard;
    base::Pointer<Expression> assignment;
    base::Pointer<Expression> probability;
    int32_t branch = 0;
    std::set<int32_t> channels;
    /** Empty until computed. */
    std::vector<uint32_t> clocks;
    int32_t distance = 0;
    int32_t visits = 0;
    /** Empty until the first markVisited. */
    std::vector<uint8_t> visited;
};

#endif
