#ifndef KORVAL_COMPILER_SCALARINFO_H
#define KORVAL_COMPILER_SCALARINFO_H

#include "model/Type.h"

#include <cstdint>
#include <list>
#include <map>
#include <vector>

class Compiler;
class Variable;

/**
 * What the symmetry reduction needs to know of the scalar sets of a model:
 * for every scalar-set type its size, the variables whose values are its
 * elements, and per element the processes, variables, meta variables and
 * clocks declared for that element (in an array indexed by the set, or in
 * a process instantiated with the element). The compiler fills it while it
 * lays out the model, opening one level per array dimension or free
 * process parameter it declares.
 */
class ScalarInfo
{
public:
    /** One element of a scalar set and what belongs to it. */
    struct element_t
    {
        uint32_t index = 0;
        std::vector<int32_t> locations;   // process indices
        std::vector<Variable*> variables;
        std::vector<Variable*> metaVariables;
        std::vector<int32_t> clocks;      // clock numbers
    };

    /** One scalar set. */
    struct scalarset_t
    {
        uint32_t size = 0;
        ZALT::type_t type;                // as first met
        std::vector<Variable*> data;      // variables of this type
        std::vector<Variable*> metadata;  // meta variables of this type
        std::vector<element_t> elements;  // exactly size entries
    };

    explicit ScalarInfo(Compiler* compiler) : compiler(compiler) {}
    ScalarInfo(const ScalarInfo&) = delete;
    ScalarInfo& operator=(const ScalarInfo&) = delete;

    bool empty() const { return scalarsets.empty(); }
    const std::list<scalarset_t>& getScalarsets() const { return scalarsets; }

    /** Opens a level for an array dimension or free process parameter of the type. */
    void pushScope(const ZALT::type_t& type);
    /** Closes the innermost level, filing what it recorded per element. */
    void popScope();
    void pushIndex(int32_t index) { indices.push_back(static_cast<uint32_t>(index)); }
    void popIndex() { indices.pop_back(); }

    void addClock(int32_t clock);
    void addLocation(int32_t process);
    void addVariable(const ZALT::type_t& type, Variable* variable);
    void addMetaVariable(const ZALT::type_t& type, Variable* variable);

    /** The record of a scalar-set type, made on first use. */
    scalarset_t* getScalarset(const ZALT::type_t& type);

    /** Two scalar-set types are one set when they carry the same chain of names (through ref, const and meta). */
    static bool sameScalarsetType(const ZALT::type_t& a, const ZALT::type_t& b);

private:
    element_t& currentElement(size_t level);

    std::vector<uint32_t> indices;
    std::vector<scalarset_t*> levels;
    std::vector<std::map<uint32_t, element_t>> elementMaps;
    std::list<scalarset_t> scalarsets;
    Compiler* compiler;
};

#endif
