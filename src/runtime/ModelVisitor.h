#ifndef KORVAL_RUNTIME_MODELVISITOR_H
#define KORVAL_RUNTIME_MODELVISITOR_H

class System;
class Process;
class Location;
class Edge;

/**
 * Visitor over the elements of the compiled network. Elements visit their
 * children first and then themselves, so a visitor sees every location and
 * edge of a process before the process, and every process before the system.
 */
class ModelVisitor
{
public:
    virtual ~ModelVisitor() = default;
    virtual void visitSystem(System*) {}
    virtual void visitProcess(Process*) {}
    virtual void visitLocation(Location*) {}
    virtual void visitEdge(Edge*) {}
};

/** An element of the compiled network that a ModelVisitor can walk. */
class ModelElement
{
public:
    virtual ~ModelElement() = default;
    virtual void accept(ModelVisitor& visitor) = 0;
};

#endif
