/*
 * Builds and queries a system's model. Variables, clocks, processes and locations are registered
 * in order, and each variable's position in variables is the index that clocks, stateVariables,
 * metaVariables and initialisedVariables store. Adding clocks, state, meta or bit variables first
 * empties the state pool, because pooled states were built for the earlier counts, such as a zone
 * sized by the number of clocks. The file also prints the model and the per-location and per-edge
 * statistics, and resets those statistics.
 */
#include "runtime/System.h"

#include "base/Exceptions.h"
#include "runtime/Edge.h"

#include <boost/format.hpp>

#include <ostream>

void System::accept(ModelVisitor& visitor)
{
    // Every process is visited before the system itself.
    for (const base::Pointer<Process>& process : processes) {
        process->accept(visitor);
    }
    visitor.visitSystem(this);
}

void System::registerVariable(Variable* variable)
{
    // The index given to the variable equals the position it takes in variables after
    // emplace_back.
    variable->registerAt(static_cast<uint32_t>(variables.size()));
    variables.emplace_back(variable);
}

Variable* System::addConstant(int32_t value)
{
    return addVariable(new ConstantVariable(value));
}

Variable* System::addProcess(base::Pointer<Process> process)
{
    // A process's index is its position in processes, and a constant of that same value is
    // registered as a variable.
    int32_t index = static_cast<int32_t>(processes.size());
    process->index = index;
    processes.push_back(std::move(process));
    return addConstant(index);
}

ClockVariable* System::addClock(const std::string& name)
{
    emptyStatePool();
    // The clock stores the variable index it is about to receive; its clock number is its position
    // in clocks.
    clocks.push_back(static_cast<int32_t>(variables.size()));
    return addVariable(new ClockVariable(name, static_cast<int32_t>(clocks.size()) - 1));
}

ClockVariable* System::addTimeClock()
{
    // timeClock is set before the clock is added, so it equals the clock number #time receives.
    timeClock = static_cast<int32_t>(clocks.size());
    return addClock("#time");
}

ClockVariable* System::addTauClock()
{
    const int32_t clock = static_cast<int32_t>(clocks.size());
    ClockVariable* tau = addClock("#tau");
    tauClockIndex = clock;
    return tau;
}

void System::removeTimeClock()
{
    if (timeClock == -1) {
        return;
    }
    // Dropping whatever came last would remove another clock or variable.
    if (static_cast<size_t>(timeClock) + 1 != clocks.size()
        || static_cast<size_t>(clocks.back()) + 1 != variables.size()) {
        throw Bug("#time is no longer the last clock and variable");
    }
    // The clock count shrinks, so pooled states sized for the old count are dropped first.
    emptyStatePool();
    variables.pop_back();
    clocks.pop_back();
    timeClock = -1;
}

StaticVariable* System::addStaticVariable(const std::string& name, int32_t lower, int32_t upper)
{
    return addVariable(new StaticVariable(lower, upper, name));
}

Variable* System::addLocationVariable(int32_t process, Location* location)
{
    return addVariable(new LocationVariable(location->name, process, location));
}

StateVariable* System::addStateVariable(const std::string& name, int32_t lower, int32_t upper, int32_t initial)
{
    emptyStatePool();
    int32_t index = static_cast<int32_t>(variables.size());
    stateVariables.push_back(index);
    initialisedVariables.push_back(index);
    // intCount is the new variable's slot in the integer variable array and then grows by one.
    return addVariable(new StateVariable(initial, lower, upper, name, intCount++));
}

MetaVariable* System::addMetaVariable(const std::string& name, int32_t lower, int32_t upper, int32_t initial)
{
    emptyStatePool();
    int32_t index = static_cast<int32_t>(variables.size());
    metaVariables.push_back(index);
    initialisedVariables.push_back(index);
    // metaCount gives the slot among the meta variables in the same way.
    return addVariable(new MetaVariable(initial, lower, upper, name, metaCount++));
}

template <class BitVariable>
std::vector<Variable*> System::addBitVariables(const std::string& name, int32_t first, const std::vector<bool>& bits,
                                               std::vector<int32_t>& list, int32_t& count)
{
    emptyStatePool();
    std::vector<Variable*> result;
    result.reserve(bits.size());
    for (size_t j = 0; j < bits.size(); ++j) {
        // Every 32 bits share one word: j = 0, 32 and 64 each open a new word, so 40 bits take two
        // words, with bits 32 to 39 at positions 0 to 7 of the second.
        if (j % 32 == 0) {
            ++count;
        }
        // Element names count from first in 64 bits, so first plus j cannot overflow; name b with
        // first 3 gives b[3], b[4] and so on.
        std::string element = (boost::format("%1%[%2%]") % name % (static_cast<int64_t>(first) + static_cast<int64_t>(j))).str();
        int32_t index = static_cast<int32_t>(variables.size());
        list.push_back(index);
        initialisedVariables.push_back(index);
        // count - 1 is the word opened most recently.
        result.push_back(addVariable(new BitVariable(element, static_cast<int32_t>(j % 32), bits[j], count - 1)));
    }
    return result;
}

std::vector<Variable*> System::addStateBitVariables(const std::string& name, int32_t first, const std::vector<bool>& bits)
{
    return addBitVariables<StateBitVariable>(name, first, bits, stateVariables, intCount);
}

std::vector<Variable*> System::addMetaBitVariables(const std::string& name, int32_t first, const std::vector<bool>& bits)
{
    return addBitVariables<MetaBitVariable>(name, first, bits, metaVariables, metaCount);
}

void System::addDistanceVariable()
{
    // Added only once; a second call finds #dist and does nothing.
    if (findVariable("#dist") == nullptr) {
        addMetaVariable("#dist", INT32_MIN, INT32_MAX, 0);
    }
}

void System::addDepthVariable()
{
    if (findVariable("#depth") == nullptr) {
        MetaVariable* depth = addMetaVariable("#depth", 0, INT32_MAX, 0);
        // The increment is registered only when #depth is first created, so repeated calls never
        // add it twice.
        addAfterUpdate(new IncrementVariable(depth));
    }
}

void System::truncateVariables(size_t n)
{
    // Only shrinks; a larger n is ignored. The pool and the index lists are left as they are.
    if (n < variables.size()) {
        variables.resize(n);
    }
}

Variable* System::findVariable(const std::string& name) const
{
    for (const base::Pointer<Variable>& variable : variables) {
        if (variable->getName() == name) {
            return variable.get();
        }
    }
    return nullptr;
}

Process* System::findProcess(const std::string& name) const
{
    for (const base::Pointer<Process>& process : processes) {
        if (process->name == name) {
            return process.get();
        }
    }
    return nullptr;
}

namespace
{
    // The numbers that one exact variable class gives those of the indices it holds.
    template <class V, class Number>
    std::set<uint32_t> numbersOf(const std::vector<base::Pointer<Variable>>& variables,
                                 const std::set<uint32_t>& indices, Number number)
    {
        std::set<uint32_t> result;
        for (uint32_t index : indices) {
            // Indices past the end and variables that are not of class V are skipped, so the
            // result can have fewer entries than indices.
            if (index < variables.size()) {
                if (const V* variable = dynamic_cast<const V*>(variables[index].get())) {
                    result.insert(static_cast<uint32_t>(number(*variable)));
                }
            }
        }
        return result;
    }
}

std::set<uint32_t> System::getClocks(const std::set<uint32_t>& variableIndices) const
{
    return numbersOf<ClockVariable>(variables, variableIndices, [](const ClockVariable& v) { return v.getClock(); });
}

std::set<uint32_t> System::getStateSlots(const std::set<uint32_t>& variableIndices) const
{
    return numbersOf<StateVariable>(variables, variableIndices, [](const StateVariable& v) { return v.getOffset(); });
}

void System::reserveLocations(size_t n)
{
    // The check covers the total number of locations across all processes and runs before any
    // location is added.
    if (n > maxLocations) {
        throw RuntimeError("Cannot handle systems with more than 16777216 locations");
    }
    // The deque needs no reservation: its elements never move.
}

Location* System::addLocation(int32_t process, int32_t number, const std::string& name, bool committed, bool urgent)
{
    if (locations.size() >= maxLocations) {
        throw RuntimeError("Cannot handle systems with more than 16777216 locations");
    }
    // A location's id is its position in the deque; the returned pointer stays valid because
    // adding at the end of a deque never moves existing elements.
    locations.emplace_back(static_cast<int32_t>(locations.size()), process, number, name, committed, urgent);
    return &locations.back();
}

void System::append(base::Pointer<Expression>& chain, base::Pointer<Expression> expression)
{
    // An empty chain takes the expression itself; otherwise the old chain becomes the left side of
    // a comma expression and the new expression its right side.
    if (!chain) {
        chain = std::move(expression);
    } else {
        chain = new CommaExpression(chain, std::move(expression));
    }
}

void System::analyseProcesses()
{
    for (const base::Pointer<Process>& process : processes) {
        // All processes are analysed before the urgent-sync scratch space is prepared for them.
        process->analyse(*this, hasClockCopies);
    }
    urgentSyncScratch.prepare(processes);
}

void System::printVariableTable(std::ostream& out) const
{
    for (const base::Pointer<Variable>& variable : variables) {
        variable->print(out);
        out << "\n";
    }
}

void System::print(std::ostream& out) const
{
    out << "The system has " << processes.size() << " processes.\n\n";
    for (const base::Pointer<Process>& process : processes) {
        process->print(out);
    }
}

void System::resetStatistics()
{
    for (Location& location : locations) {
        location.entered = 0;
        location.timeSpent = 0.0;
    }
    for (const base::Pointer<Process>& process : processes) {
        for (const base::Pointer<Edge>& edge : process->edges) {
            edge->visits = 0;
        }
    }
}

void System::printStatistics(std::ostream& out) const
{
    // Prefixes each line with "process.location => ".
    auto locationName = [this, &out](const Location& location) -> std::ostream& {
        return out << processes[static_cast<size_t>(location.process)]->name << '.' << location.name << " => ";
    };
    out << "\nEntered locations:\n";
    for (const Location& location : locations) {
        locationName(location) << location.entered << "\n";
    }
    out << "\nTime spent in locations:\n";
    for (const Location& location : locations) {
        locationName(location) << location.timeSpent << "\n";
    }
    out << "\nVisited edges: \n";
    for (const base::Pointer<Process>& process : processes) {
        for (const base::Pointer<Edge>& edge : process->edges) {
            // Each edge is printed with argument 0, followed by its visit count.
            edge->print(out, 0);
            out << " => " << edge->visits << "\n";
        }
    }
}
