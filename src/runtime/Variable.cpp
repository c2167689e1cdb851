/*
 * Holds the out-of-line members of the variable kinds: their construction with bounds, the base
 * value access, and each kind's row for print. The base returns its initial value and refuses
 * every write by throwing Bug. Its addValue therefore works only where a subclass overrides
 * setValue. Clocks write by resetting the state's clock, and statics keep their value in the
 * object itself.
 */
#include "runtime/Variable.h"

#include "base/Exceptions.h"
#include "runtime/Location.h"

#include <ostream>
#include <utility>

Variable::Variable(bool constant, int32_t initialValue, int32_t lower, int32_t upper, std::string name)
    : constant(constant), initialValue(initialValue), lower(lower), upper(upper), name(std::move(name))
{}

int32_t Variable::getValue(PublicState*)
{
    return initialValue;
}

bool Variable::setValue(PublicState*, int32_t)
{
    throw Bug("Variable::setValue() should never be called.");
}

bool Variable::addValue(PublicState* state, int32_t n)
{
    // wrappingSum adds in unsigned arithmetic, so INT32_MAX + 1 becomes INT32_MIN instead of
    // overflowing. Whether the sum is accepted is left to setValue.
    return setValue(state, wrappingSum(getValue(state), n));
}

void Variable::registerAt(uint32_t position)
{
    index = position;
    reads.insert(position);
}

void Variable::print(std::ostream& out) const
{
    out << index << ":unknown\n";
}

std::ostream& operator<<(std::ostream& out, const Variable& variable)
{
    variable.print(out);
    return out;
}

ClockVariable::ClockVariable(std::string name, int32_t clock)
    : Variable(true, 0, 0, 1073741823, std::move(name)), clock(clock)
{}

bool ClockVariable::setValue(PublicState* state, int32_t value)
{
    // Values beyond the largest finite constant would wrap in the bound encoding.
    if (value < 0 || value > maxClockValue) {
        return false;
    }
    state->reset(static_cast<uint32_t>(clock), value);
    return true;
}

void ClockVariable::print(std::ostream& out) const
{
    out << index << ":clock:" << clock << ':' << name;
}

StaticVariable::StaticVariable(int32_t lower, int32_t upper, std::string name)
    : Variable(false, lower, lower, upper, std::move(name)), value(lower)
{}

bool StaticVariable::setValue(PublicState*, int32_t v)
{
    if (!inRange(v)) {
        return false;
    }
    value = v;
    return true;
}

void StaticVariable::print(std::ostream& out) const
{
    out << index << ":static:" << lower << ':' << upper << ':' << name;
}

ConstantVariable::ConstantVariable(int32_t value)
    : Variable(true, value, value, value, std::string())
{}

void ConstantVariable::print(std::ostream& out) const
{
    out << index << ":const:" << initialValue;
}

LocationVariable::LocationVariable(std::string name, int32_t process, const Location* location)
    : Variable(false, 0, 0, 1, std::move(name)), process(process), location(location)
{}

void LocationVariable::print(std::ostream& out) const
{
    // The middle field is empty when the location is neither urgent nor committed; urgent is
    // printed when both flags are set.
    out << index << ":location:" << (location->urgent ? "urgent" : location->committed ? "committed" : "") << ':'
        << name;
}
