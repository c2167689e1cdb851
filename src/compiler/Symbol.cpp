/*
 * Builds the compiler's tree of layout nodes from model declarations. add chooses the shape by
 * type. Scalar kinds become leaves, and a reference's target or an array's element type becomes
 * one extra child. A record gets one child per field, and a process gets nested levels with
 * parameter and local nodes. A function gets a return-value child plus whatever the visits of its
 * body's blocks and loops add. getOffset and setOffset convert between the absolute cell index and
 * the offset stored relative to the parent.
 */
#include "compiler/Symbol.h"

#include "model/Declarations.h"
#include "model/Instance.h"
#include "model/Template.h"

#include <ostream>

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    /** The type without its reference, the prefixes above the reference kept. */
    type_t withoutReference(const type_t& type)
    {
        const kind_t kind = type.getKind();
        if (kind == REF) {
            return type[0];
        }
        // A prefix or label over the reference is rebuilt around the stripped inner type, so const
        // ref int becomes const int.
        if (type.size() > 0 && type.isPrefix()) {
            return type_t::createPrefix(withoutReference(type[0]), kind);
        }
        if (type.size() > 0 && kind == LABEL) {
            return type_t::createLabel(withoutReference(type[0]), type.getLabel(0));
        }
        return type;
    }

    /** Whether the type holds at least one integer or boolean cell. */
    bool holdsIntegerCells(const type_t& type)
    {
        switch (type.getKind()) {
        case INT: case BOOL:
            return true;
        case STRUCT:
            for (uint32_t i = 0; i < type.size(); ++i) {
                if (holdsIntegerCells(type[i])) {
                    return true;
                }
            }
            return false;
        case PROCESS: case PROCESS_SET: case INSTANCE: case FUNCTION: case LSC_INSTANCE:
            return false;
        default:
            // Other kinds, such as arrays and wrappers, answer for their first inner type; a kind
            // without one holds nothing.
            return type.size() > 0 && holdsIntegerCells(type[0]);
        }
    }
}

Symbol::~Symbol()
{
    // Release the chain of following siblings one by one: letting each
    // sibling release the next would recurse once per declaration.
    base::Pointer<Symbol> next = std::move(nextSibling);
    // A sibling held only by this chain is stripped of its own successor before it is dropped, so
    // its destructor has no chain to release; the walk stops at a sibling something else still
    // holds.
    while (next && next->getReferenceCount() == 1) {
        base::Pointer<Symbol> after = std::move(next->nextSibling);
        next = std::move(after);
    }
    next.reset();
    // lastChild is released first, so that when the first child's destructor walks the chain, the
    // last child is held only by its predecessor.
    lastChild.reset();
    firstChild.reset();
}

Symbol* Symbol::addChild(const std::string& childName, const type_t& childType)
{
    base::Pointer<Symbol> child(new Symbol());
    child->name = childName;
    child->type = childType;
    child->parent = this;
    if (lastChild) {
        lastChild->nextSibling = child;
    } else {
        firstChild = child;
    }
    lastChild = child;
    return child.get();
}

Symbol* Symbol::add(const std::string& childName, const type_t& childType, void* childData)
{
    Symbol* child;
    if (childType.is(REF)) {
        child = addChild(childName, childType);
        // The reference node keeps the data; its single child describes the referenced type and
        // gets none.
        child->isReference = true;
        child->add(childName, withoutReference(childType), nullptr);
        child->data = childData;
    } else if (childType.is(INT) || childType.is(BOOL) || childType.is(CLOCK) || childType.is(CHANNEL)
               || childType.is(LOCATION) || childType.is(SCALAR) || childType.is(COST)) {
        child = addChild(childName, childType);
        child->data = childData;
    } else if (childType.is(ARRAY)) {
        child = addChild(childName, childType);
        child->data = childData;
        // One unnamed child stands for every element of the array and shares the array's data.
        child->add(std::string(), childType.getElementType(), childData);
    } else if (childType.is(STRUCT)) {
        child = addChild(childName, childType);
        child->data = childData;
        const uint32_t fields = childType.getFieldCount();
        for (uint32_t i = 0; i < fields; ++i) {
            // Fields get no data, so they carry no initialiser; index is the field number, which
            // getChild looks up.
            if (Symbol* field = child->add(childType.getFieldLabel(i), childType.getChild(i), nullptr)) {
                field->index = i;
            }
        }
    } else if (childType.is(PROCESS) || childType.is(PROCESS_SET)) {
        child = addChild(childName, childType);
        auto* instance = static_cast<instance_t*>(childData);
        child->data = instance;
        Symbol* level = child;
        if (instance != nullptr) {
            // Adds one further nested level per unbound parameter, each with the process's name
            // and type; parameters and locals hang under the innermost level.
            for (int32_t i = 0; i < instance->unboundCount; ++i) {
                level = level->addChild(childName, childType);
                level->data = instance;
            }
            template_t* tmpl = instance->templateRef;
            for (uint32_t i = 0; i < instance->parameters.getSize(); ++i) {
                symbol_t parameter = instance->parameters[i];
                Symbol* node = level->add(parameter.getName(), parameter.getType(), parameter.getData());
                if (node == nullptr) {
                    continue;
                }
                // index is the parameter's position in the template frame, or 0 when it is not
                // found or there is no template; value is the bound argument, or an empty
                // expression when there is none.
                const int32_t position = tmpl != nullptr ? tmpl->frame.getIndexOf(parameter) : -1;
                node->index = position < 0 ? 0 : static_cast<uint32_t>(position);
                node->symbol = parameter;
                node->isParameter = true;
                node->hasValue = true;
                auto bound = instance->mapping.find(parameter);
                node->value = bound != instance->mapping.end() ? bound->second : expression_t();
            }
            if (tmpl != nullptr) {
                // Frame entries after the template's parameters are its locals, indexed by their
                // frame position.
                for (uint32_t i = tmpl->parameters.getSize(); i < tmpl->frame.getSize(); ++i) {
                    symbol_t local = tmpl->frame[i];
                    if (Symbol* node = level->add(local.getName(), local.getType(), local.getData())) {
                        node->index = i;
                        node->symbol = local;
                        node->isParameter = false;
                    }
                }
            }
        }
    } else if (childType.is(FUNCTION)) {
        child = addChild(childName, childType);
        child->data = childData;
        child->add("return value", childType.stripPrefixes()[0], nullptr);
        auto* function = static_cast<function_t*>(childData);
        if (function != nullptr && function->body) {
            // The body is visited with this node as the visitor, so block locals and loop
            // variables land under the function's node.
            function->body->accept(child);
        }
    } else if (childType.is(VOID_TYPE)) {
        addChild(childName, childType);
        return nullptr;
    } else {
        return nullptr;
    }

    // Only declarations with integer or boolean cells take their initialiser as value; childData
    // is then read as a variable record.
    if (childData != nullptr && holdsIntegerCells(childType) && !childType.is(PROCESS)
        && !childType.is(PROCESS_SET) && !childType.is(FUNCTION)) {
        child->hasValue = true;
        child->value = static_cast<variable_t*>(childData)->initialiser;
    }
    return child;
}

void Symbol::addFrame(const frame_t& frame)
{
    const uint32_t count = frame.getSize();
    for (uint32_t i = 0; i < count; ++i) {
        symbol_t declared = frame[i];
        if (Symbol* node = add(declared.getName(), declared.getType(), declared.getData())) {
            node->index = i;
            node->symbol = declared;
        }
    }
}

Symbol* Symbol::resolve(const symbol_t& wanted)
{
    for (Symbol* scope = this; scope != nullptr; scope = scope->parent) {
        // Only the direct children of each scope are checked before moving on to the parent, so
        // the nearest declaration wins.
        for (Symbol* child = scope->firstChild.get(); child != nullptr; child = child->nextSibling.get()) {
            if (child->symbol == wanted) {
                return child;
            }
        }
    }
    return nullptr;
}

Symbol* Symbol::getChild(uint32_t wanted) const
{
    for (Symbol* child = firstChild.get(); child != nullptr; child = child->nextSibling.get()) {
        if (child->index == wanted) {
            return child;
        }
    }
    return nullptr;
}

int32_t Symbol::getOffset() const
{
    int32_t sum = 0;
    for (const Symbol* node = this; node != nullptr; node = node->parent) {
        // Summed in unsigned arithmetic, so a total out of range wraps around; offsets 10 on the
        // parent and 3 on the child give 13.
        sum = static_cast<int32_t>(static_cast<uint32_t>(sum) + static_cast<uint32_t>(node->offset));
    }
    return sum;
}

void Symbol::setOffset(int32_t absolute)
{
    // Inverse of getOffset: absolute 13 under a parent at absolute 10 stores 3; a root stores the
    // absolute value itself.
    offset = parent == nullptr
        ? absolute
        : static_cast<int32_t>(static_cast<uint32_t>(absolute) - static_cast<uint32_t>(parent->getOffset()));
}

void Symbol::print(const std::string& indent, std::ostream& out) const
{
    out << indent << "name: '" << name << "', array: " << arrayLower << " to " << arrayUpper << ", size: " << size
        << ", offset: " << offset << ", ref: " << (isReference ? 1 : 0) << ", type: " << type.toString() << "\n";
    const std::string inner = indent + "    ";
    for (const Symbol* child = firstChild.get(); child != nullptr; child = child->nextSibling.get()) {
        child->print(inner, out);
    }
}

int32_t Symbol::visitBlockStatement(BlockStatement* statement)
{
    // The block's locals are added directly under this node rather than under a new scope node.
    addFrame(statement->frame);
    return AbstractStatementVisitor::visitBlockStatement(statement);
}

int32_t Symbol::visitIterationStatement(IterationStatement* statement)
{
    // The loop variable gets null data, so it takes no initial value, and its index stays 0.
    if (Symbol* node = add(statement->symbol.getName(), statement->symbol.getType(), nullptr)) {
        node->symbol = statement->symbol;
        node->isLoopVariable = true;
    }
    return AbstractStatementVisitor::visitIterationStatement(statement);
}
