/*
 * Builds and holds a timed automata model: a root frame of global declarations, the variables,
 * templates, instances and processes declared into it, channel and process priorities, source
 * positions and the diagnostics raised while reading. Each declaration appends a record and then
 * adds a symbol whose user pointer names that record, so a name lookup through the frames leads
 * back to the model data. Templates get a sub-frame of the globals, so their local names fall back
 * to global ones. The constructor must run first, since it creates the global frame every other
 * declaration adds to.
 */
#include "model/System.h"

#include "model/TypeException.h"

#include <cassert>

namespace ZALT
{
    using namespace Constants;

    TimedAutomataSystem::TimedAutomataSystem()
    {
        // Created before the clock variable below, which becomes the first symbol added to it.
        globals.frame = frame_t::createFrame();
        // The parentheses keep the name apart from every name a model can
        // declare; the text printers skip this first variable.
        addVariable(globals, type_t::create(CLOCK), "t(0)", expression_t());
    }

    TimedAutomataSystem::~TimedAutomataSystem() = default;

    // ---- declarations -------------------------------------------------------

    variable_t* TimedAutomataSystem::declareVariable(std::list<variable_t>& variables, frame_t& frame,
                                                     const type_t& type, const std::string& name,
                                                     const expression_t& initialiser)
    {
        // The duplicate check looks only at this frame's name index, so shadowing a name from an
        // enclosing frame is allowed.
        const bool duplicate = frame.getIndexOf(name) != -1;
        variables.emplace_back();
        variable_t& variable = variables.back();
        // variables is a std::list, so the address stored as the symbol's user pointer stays valid
        // as later records are added.
        variable.symbol = frame.addSymbol(name, type, &variable);
        // On a duplicate the new record and symbol are kept and the name now indexes the newer
        // symbol; throwDuplicateDefinition is called before the initialiser is stored.
        if (duplicate) {
            throwDuplicateDefinition(name);
        }
        variable.initialiser = initialiser;
        return &variable;
    }

    variable_t* TimedAutomataSystem::addVariable(declarations_t& declarations, const type_t& type,
                                                 const std::string& name, const expression_t& initialiser)
    {
        return declareVariable(declarations.variables, declarations.frame, type, name, initialiser);
    }

    variable_t* TimedAutomataSystem::addLocalVariable(function_t& function, frame_t& scope, const type_t& type,
                                                      const std::string& name, const expression_t& initialiser)
    {
        // The record goes to the function's list while the name goes into the given scope, which
        // may be a nested block frame of the function.
        return declareVariable(function.variables, scope, type, name, initialiser);
    }

    void TimedAutomataSystem::addProgressMeasure(declarations_t& declarations, const expression_t& guard,
                                                 const expression_t& measure)
    {
        declarations.progressMeasures.push_back(progress_t{guard, measure});
    }

    void TimedAutomataSystem::addGanttChart(declarations_t& declarations, const gantt_t& chart)
    {
        declarations.ganttCharts.push_back(chart);
    }

    iodecl_t* TimedAutomataSystem::addIODecl()
    {
        globals.ioDecls.emplace_back();
        return &globals.ioDecls.back();
    }

    template_t* TimedAutomataSystem::addTemplate(const std::string& name, const frame_t& parameters,
                                                 bool isTimedAutomaton, const std::string& chartType,
                                                 const std::string& chartMode)
    {
        // Built from the parameter frame alone, before any names are added to the template frame.
        const type_t type = isTimedAutomaton ? type_t::createInstance(parameters)
                                             : type_t::createLscInstance(parameters);
        templates.emplace_back();
        template_t& tmpl = templates.back();
        tmpl.parameters = parameters;
        // A sub-frame of the globals, so resolve falls back to global names for anything the
        // template does not declare.
        tmpl.frame = frame_t::createFrame(globals.frame);
        tmpl.frame.add(parameters);  // parameters resolve as local names
        tmpl.templateRef = &tmpl;
        // The symbol names the instance part, as for instances and processes.
        tmpl.symbol = globals.frame.addSymbol(name, type, static_cast<instance_t*>(&tmpl));
        tmpl.argumentCount = 0;
        // Every parameter starts unbound; with three parameters and no arguments, unboundCount is
        // 3 and argumentCount 0.
        tmpl.unboundCount = static_cast<int32_t>(parameters.getSize());
        tmpl.isTimedAutomaton = isTimedAutomaton;
        tmpl.chartType = chartType;
        tmpl.chartMode = chartMode;
        return &tmpl;
    }

    instance_t* TimedAutomataSystem::addInstanceTo(std::list<instance_t>& list, const type_t& type,
                                                   const std::string& name, const instance_t& instantiated,
                                                   const frame_t& parameters,
                                                   const std::vector<expression_t>& arguments)
    {
        list.emplace_back();
        instance_t& instance = list.back();
        try {
            // Before the name is declared, so a refused argument list
            // leaves nothing behind.
            instantiate(instance, instantiated, parameters, arguments);
        } catch (...) {
            list.pop_back();
            throw;
        }
        // The list is a std::list, so the address stored as the symbol's user pointer stays valid
        // as more instances are added.
        instance.symbol = globals.frame.addSymbol(name, type, &instance);
        return &instance;
    }

    instance_t* TimedAutomataSystem::addInstance(const std::string& name, const instance_t& instantiated,
                                                 const frame_t& parameters,
                                                 const std::vector<expression_t>& arguments)
    {
        // Of the instance's own parameters only, taken before they are extended.
        const type_t type = type_t::createInstance(parameters);
        return addInstanceTo(instances, type, name, instantiated, parameters, arguments);
    }

    instance_t* TimedAutomataSystem::addLscInstance(const std::string& name, const instance_t& instantiated,
                                                    const frame_t& parameters,
                                                    const std::vector<expression_t>& arguments)
    {
        const type_t type = type_t::createLscInstance(parameters);
        return addInstanceTo(lscInstances, type, name, instantiated, parameters, arguments);
    }

    instance_t* TimedAutomataSystem::addProcess(const instance_t& instance)
    {
        // The process is a copy of the instance record, so at first its symbol is still the
        // instance's own symbol.
        processes.push_back(instance);
        instance_t& process = processes.back();
        type_t type;
        // Parameters left unbound make a process set typed from the instance's symbol type; a
        // fully bound instance gets a process type over its template's frame.
        if (process.unboundCount != 0) {
            type = type_t::createProcessSet(process.symbol.getType());
        } else {
            assert(process.templateRef != nullptr);
            // Labelled by the local names, so they can be reached as fields.
            type = type_t::createProcess(process.templateRef->frame);
        }
        // Declared under the instance's name: the global name index now maps that name to the
        // process, while the instance's entry stays in the frame at its earlier position.
        process.symbol = globals.frame.addSymbol(process.symbol.getName(), type, &process);
        return &process;
    }

    void TimedAutomataSystem::removeProcess(const symbol_t& process)
    {
        // Removal rebuilds the global index, so a name shared with an instance maps back to the
        // instance's entry; only the first process record with this symbol is erased.
        globals.frame.remove(process);
        for (auto it = processes.begin(); it != processes.end(); ++it) {
            if (it->symbol == process) {
                processes.erase(it);
                return;
            }
        }
    }

    void TimedAutomataSystem::copyVariables(const template_t& source, template_t& target)
    {
        // Counted first: the target may be the source.
        size_t count = source.variables.size();
        for (auto it = source.variables.begin(); count > 0; ++it, --count) {
            // The copy shares the same symbol node, whose user pointer still names the source's
            // record and whose owner stays the source's frame, since add does not change owners.
            target.variables.push_back(*it);
            target.frame.add(it->symbol);
        }
    }

    // ---- priorities ---------------------------------------------------------

    void TimedAutomataSystem::beginChanPriority(const expression_t& channel)
    {
        // Any channel priority declaration turns the flag on.
        priorities = true;
        chanPriorities.emplace_back();
        chanPriorities.back().head = channel;
    }

    void TimedAutomataSystem::addChanPriority(char separator, const expression_t& channel)
    {
        if (chanPriorities.empty()) {
            throw TypeException("A channel priority declaration must be begun before it is extended");
        }
        // Each entry keeps the separator written before its channel and is appended to the
        // declaration begun last.
        chanPriorities.back().tail.push_back(chan_priority_t::entry_t{separator, channel});
    }

    void TimedAutomataSystem::setProcPriority(const std::string& name, int32_t priority)
    {
        // Only a non-zero priority sets the flag, but a zero is still stored; getProcPriority
        // answers zero both for it and for names never set.
        if (priority != 0) {
            priorities = true;
        }
        procPriorities[name] = priority;
    }

    int32_t TimedAutomataSystem::getProcPriority(const std::string& name) const
    {
        auto it = procPriorities.find(name);
        return it == procPriorities.end() ? 0 : it->second;
    }

    // ---- positions and diagnostics ------------------------------------------

    void TimedAutomataSystem::addPosition(uint32_t position, uint32_t offset, uint32_t line,
                                          const std::string& path)
    {
        positions.add(position, offset, line, path);
    }

    const Positions::line_t& TimedAutomataSystem::findPosition(uint32_t position) const
    {
        return positions.find(position);
    }

    error_t TimedAutomataSystem::makeError(int32_t start, int32_t end, const std::string& message) const
    {
        // A diagnostic raised before the first line record (a failure
        // before any text was read) keeps its message with empty line
        // records rather than being lost to a failed lookup.
        if (positions.size() == 0) {
            return error_t(Positions::line_t(), Positions::line_t(), start, end, message);
        }
        // Both offsets are looked up in the same position table, each giving the line record that
        // contains it.
        const Positions::line_t& endLine = positions.find(static_cast<uint32_t>(end));
        const Positions::line_t& startLine = positions.find(static_cast<uint32_t>(start));
        return error_t(startLine, endLine, start, end, message);
    }

    void TimedAutomataSystem::addError(int32_t start, int32_t end, const std::string& message)
    {
        // Errors and warnings share one builder and differ only in the list they go to.
        errors.push_back(makeError(start, end, message));
    }

    void TimedAutomataSystem::addWarning(int32_t start, int32_t end, const std::string& message)
    {
        warnings.push_back(makeError(start, end, message));
    }
}
