#ifndef KORVAL_RUNTIME_PROPERTYBUILDER_H
#define KORVAL_RUNTIME_PROPERTYBUILDER_H

#include "base/Object.h"
#include "model/Expression.h"
#include "model/System.h"
#include "parser/StatementBuilder.h"
#include "runtime/PropertyType.h"
#include "typechecker/TypeChecker.h"

#include <cstdint>
#include <cstdio>
#include <list>

/** Whether the expression or one of its sub-expressions is the deadlock predicate. */
bool containsDeadlock(const ZALT::expression_t& expr);

/**
 * Turns query text into query records whose formulas passed the type
 * check and that the checkers can handle on the model. Each complete
 * query of the text is one entry; a query that fails leaves its errors in
 * the model's error list. Counted: the model checker hands it out as a
 * base::Pointer. The model must outlive the builder.
 */
class PropertyBuilder : public ZALT::StatementBuilder, public base::Object
{
public:
    struct entry_t
    {
        /** Line within the query text (from 1) where the query starts. */
        int32_t line;
        /** Index of the entry in the list when it was added. */
        int32_t no;
        /** A PropertyType code; -1 for a formula of no query kind. */
        int32_t type;
        /** The formula, annotated with its types. */
        ZALT::expression_t formula;
    };

    explicit PropertyBuilder(ZALT::TimedAutomataSystem* system);
    ~PropertyBuilder() override;

    void property() override;
    void scenario(const char* name) override;
    /** Empties the list and parses the queries: 0 when the parser succeeded, -1 otherwise. */
    int32_t parse(const char* text) override;
    /** As parse, reading an open file. */
    int32_t parseFile(FILE* stream);
    bool allowProcessReferences() override;
    ZALT::variable_t* addVariable(ZALT::type_t type, const char* name, ZALT::expression_t initialiser) override;
    bool addFunction(ZALT::type_t type, const char* name) override;

    const std::list<entry_t>& getProperties() const { return properties; }
    void clear() { properties.clear(); }
    void typeCheck(const ZALT::expression_t& formula);

private:
    ZALT::TypeChecker checker;
    std::list<entry_t> properties;
};

#endif
