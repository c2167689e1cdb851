#ifndef KORVAL_RUNTIME_VARIABLE_H
#define KORVAL_RUNTIME_VARIABLE_H

#include "runtime/Expression.h"
#include "runtime/PublicState.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

/**
 * A variable of the compiled network: a trivial expression whose value is
 * its value in the state it is evaluated on. The subclasses differ in where
 * the value lives. The bytecode refers to variables by their index in the
 * system's variable table.
 */
class Variable : public TrivialExpression
{
public:
    /** The largest clock value a reset may store: the largest finite zone constant. */
    static constexpr int32_t maxClockValue = 1073741822;

    Variable(bool constant, int32_t initialValue, int32_t lower, int32_t upper, std::string name);

    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(PublicState* state) override { return getValue(state); }
    bool isConstant() const override { return constant; }

    virtual int32_t getValue(PublicState* state);
    /** False, with nothing written, when the value is refused. */
    virtual bool setValue(PublicState* state, int32_t value);
    /** setValue of the current value plus n, wrapping at 32 bits. */
    virtual bool addValue(PublicState* state, int32_t n);
    virtual std::string getName() const { return name; }
    /** One row of the variable table; only this base row ends its line. */
    virtual void print(std::ostream& out) const;

    uint32_t getIndex() const { return index; }
    /** Called by the system when it files the variable at this table position. */
    void registerAt(uint32_t position);
    int32_t getInitialValue() const { return initialValue; }
    int32_t getLower() const { return lower; }
    int32_t getUpper() const { return upper; }

protected:
    static int32_t wrappingSum(int32_t a, int32_t b)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    }
    bool inRange(int32_t value) const { return lower <= value && value <= upper; }

    uint32_t index = 0;
    bool constant;
    int32_t initialValue;
    int32_t lower;
    int32_t upper;
    std::string name;
};

std::ostream& operator<<(std::ostream& out, const Variable& variable);

// Where the slot and bit variables keep their words: the state's integer
// variables (read through readVariables, so that a buffered update reads
// the values from before it) or its meta variables.
struct StateWords
{
    static const int32_t* read(PublicState* state) { return state->readVariables(); }
    static int32_t* write(PublicState* state) { return state->getVariables(); }
    static constexpr const char* kind = "var";
};

struct MetaWords
{
    static const int32_t* read(PublicState* state) { return state->getMetaVariables(); }
    static int32_t* write(PublicState* state) { return state->getMetaVariables(); }
    static constexpr const char* kind = "meta";
};

/** An integer in one slot of the state's words, within its declared range. */
template <class Words>
class SlotVariable : public Variable
{
public:
    SlotVariable(int32_t initialValue, int32_t lower, int32_t upper, std::string name, int32_t offset)
        : Variable(false, initialValue, lower, upper, std::move(name)), offset(offset)
    {}

    int32_t evaluate(PublicState* state) override { return SlotVariable::getValue(state); }
    int32_t getValue(PublicState* state) override { return Words::read(state)[offset]; }
    bool setValue(PublicState* state, int32_t value) override
    {
        if (!inRange(value)) {
            return false;
        }
        Words::write(state)[offset] = value;
        return true;
    }
    bool addValue(PublicState* state, int32_t n) override
    {
        return SlotVariable::setValue(state, wrappingSum(SlotVariable::getValue(state), n));
    }
    void print(std::ostream& out) const override
    {
        out << index << ':' << Words::kind << ':' << lower << ':' << upper << ':' << initialValue << ':'
            << static_cast<uint32_t>(offset) << ':' << name;
    }
    int32_t getOffset() const { return offset; }

private:
    int32_t offset;
};

class StateVariable final : public SlotVariable<StateWords>
{
public:
    using SlotVariable::SlotVariable;
};

/** An integer in the meta variables (not part of the state's identity). */
class MetaVariable final : public SlotVariable<MetaWords>
{
public:
    using SlotVariable::SlotVariable;
};

/**
 * One bit of a word of the state's words; any non-zero value sets it. The
 * word is read through the writable view, as the update writing it sees it.
 */
template <class Words>
class BitVariable : public Variable
{
public:
    BitVariable(std::string name, int32_t bit, bool initialValue, int32_t word)
        : Variable(false, initialValue ? 1 : 0, 0, 1, std::move(name)), mask(1u << bit), word(word)
    {}

    int32_t evaluate(PublicState* state) override { return BitVariable::getValue(state); }
    int32_t getValue(PublicState* state) override
    {
        return (static_cast<uint32_t>(Words::write(state)[word]) & mask) != 0 ? 1 : 0;
    }
    bool setValue(PublicState* state, int32_t value) override
    {
        int32_t& w = Words::write(state)[word];
        const uint32_t bits = static_cast<uint32_t>(w);
        w = static_cast<int32_t>(value != 0 ? (bits | mask) : (bits & ~mask));
        return true;
    }
    void print(std::ostream& out) const override
    {
        out << index << ':' << Words::kind << ":0:1:" << initialValue << ':' << static_cast<uint32_t>(word) << ':'
            << name;
    }
    uint32_t getMask() const { return mask; }
    int32_t getWord() const { return word; }

private:
    uint32_t mask;
    int32_t word;
};

class StateBitVariable final : public BitVariable<StateWords>
{
public:
    using BitVariable::BitVariable;
};

class MetaBitVariable final : public BitVariable<MetaWords>
{
public:
    using BitVariable::BitVariable;
};

/**
 * A clock. Its own value is the clock's index (the bytecode passes clocks
 * by index); writing it resets the clock in the state.
 */
class ClockVariable final : public Variable
{
public:
    ClockVariable(std::string name, int32_t clock);

    int32_t evaluate(PublicState*) override { return clock; }
    int32_t getValue(PublicState*) override { return clock; }
    /** Refuses values a zone bound cannot hold: below 0 and above maxClockValue. */
    bool setValue(PublicState* state, int32_t value) override;
    void print(std::ostream& out) const override;
    int32_t getClock() const { return clock; }

private:
    int32_t clock;
};

/** A value kept in the variable itself, shared by every state. */
class StaticVariable final : public Variable
{
public:
    StaticVariable(int32_t lower, int32_t upper, std::string name);

    int32_t evaluate(PublicState*) override { return value; }
    int32_t getValue(PublicState*) override { return value; }
    bool setValue(PublicState* state, int32_t value) override;
    void print(std::ostream& out) const override;

private:
    int32_t value;
};

class Location;

/** 1 when a process is in one location: a test, never written. */
class LocationVariable final : public Variable
{
public:
    LocationVariable(std::string name, int32_t process, const Location* location);

    int32_t evaluate(PublicState* state) override { return LocationVariable::getValue(state); }
    int32_t getValue(PublicState* state) override { return state->getLocation(process) == location ? 1 : 0; }
    void print(std::ostream& out) const override;
    int32_t getProcess() const { return process; }
    const Location* getLocation() const { return location; }

private:
    int32_t process;
    const Location* location;
};

/** A named constant; it has no place in any state. */
class ConstantVariable final : public Variable
{
public:
    explicit ConstantVariable(int32_t value);

    int32_t evaluate(PublicState*) override { return initialValue; }
    void print(std::ostream& out) const override;
};

#endif
