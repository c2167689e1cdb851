/*
 * Turns parser callbacks into model parts: templates with locations and edges, instantiations, the
 * system line, priorities, Gantt charts, IO declarations and scenario charts. Callbacks pop their
 * operands off the expression stack that the expression builder fills, then hand them to the
 * TimedAutomataSystem. Begin callbacks set shared state (currentTemplate, currentEdge, the current
 * chart parts, currentGantt, currentIODecl, params) that later label and end callbacks read. Each
 * scope a begin callback pushes is popped by its end callback, even when the begin reported an
 * error, so frames stays balanced. Operands are popped before the checks, so a refused callback
 * still leaves the stack as the grammar expects.
 */
#include "parser/SystemBuilder.h"

#include "model/TypeException.h"

#include <boost/format.hpp>

#include <algorithm>

namespace ZALT
{
    using namespace Constants;

    namespace
    {
        // Fills the %1% placeholder of a message pattern, e.g. "$Duplicate_definition_of %1%" with
        // "P" gives "$Duplicate_definition_of P".
        std::string formatted(const char* pattern, const std::string& name)
        {
            return (boost::format(pattern) % name).str();
        }

        // The kinds of symbol an edge may start or end at.
        bool isLocationOrBranchpoint(const symbol_t& symbol)
        {
            const type_t type = symbol.getType();
            return type.is(LOCATION) || type.is(BRANCHPOINT);
        }
    }

    SystemBuilder::SystemBuilder(TimedAutomataSystem* system) : StatementBuilder(system) {}

    SystemBuilder::~SystemBuilder() = default;

    declarations_t& SystemBuilder::currentDeclarations()
    {
        // currentTemplate is set by procBegin and cleared by procEnd, so declarations read between
        // them go to the template.
        return currentTemplate != nullptr ? *currentTemplate : system->getGlobalDeclarations();
    }

    // ---- declaration hooks --------------------------------------------------------

    variable_t* SystemBuilder::addVariable(type_t type, const char* name, expression_t initialiser)
    {
        // Inside a function body the variable is a local, placed in the innermost scope frame.
        if (currentFun != nullptr) {
            return system->addLocalVariable(*currentFun, frames.back(), type, name, initialiser);
        }
        return system->addVariable(currentDeclarations(), type, name, initialiser);
    }

    bool SystemBuilder::addFunction(type_t type, const char* name)
    {
        // Per the base class contract, this points currentFun at the new function and gives false
        // for a name already declared there.
        return currentDeclarations().addFunction(type, name, currentFun);
    }

    // ---- templates and locations ----------------------------------------------------

    void SystemBuilder::procBegin(const char* name, bool isTimedAutomaton, const std::string& type,
                                  const std::string& mode)
    {
        // A duplicate is reported, but the template is still created so that procEnd has a frame
        // to pop.
        if (frames.back().getIndexOf(std::string(name)) != -1) {
            handleError(formatted("$Duplicate_definition_of %1%", name));
        }
        // A chart is any non-timed automaton, or a timed one whose name is in lscTemplateNames;
        // e.g. a timed automaton "P" not in the list gives chart false, so addTemplate is told
        // true.
        const bool chart = !isTimedAutomaton || std::find(lscTemplateNames.begin(), lscTemplateNames.end(),
                                                          std::string(name)) != lscTemplateNames.end();
        // The kind texts come only with a chart the reader announced as one.
        currentTemplate = system->addTemplate(name, params, !chart, isTimedAutomaton ? std::string() : type,
                                              isTimedAutomaton ? std::string() : mode);
        // The template's own frame scopes its locations, edges and local declarations until
        // procEnd pops it.
        pushFrame(currentTemplate->frame);
        // The collected parameters now belong to the template; the next template or function
        // starts from an empty frame.
        params = frame_t::createFrame();
    }

    void SystemBuilder::procEnd()
    {
        // All per-template state is cleared before the template's frame is popped, so later
        // callbacks outside a template see nulls.
        currentTemplate = nullptr;
        currentEdge = nullptr;
        // Parts of a closed chart are never labelled again.
        currentInstanceLine = nullptr;
        currentMessage = nullptr;
        currentCondition = nullptr;
        currentUpdate = nullptr;
        popFrame();
    }

    void SystemBuilder::procState(const char* name, bool hasInvariant, bool hasRate)
    {
        // The rate lies above the invariant on the stack, so it is popped first; both are popped
        // before the template check.
        const expression_t rate = hasRate ? popExpression() : expression_t();
        const expression_t invariant = hasInvariant ? popExpression() : expression_t();
        if (currentTemplate == nullptr) {
            reportStackFault();
            return;
        }
        currentTemplate->addLocation(name, invariant, rate);
    }

    void SystemBuilder::flagLocation(const char* name, kind_t flag, kind_t refused)
    {
        symbol_t symbol;
        // The name must resolve to a location; a branchpoint or unknown name is refused.
        if (!resolve(name, symbol) || !symbol.getType().is(LOCATION)) {
            handleError(std::string("$Location_expected"));
            return;
        }
        const type_t type = symbol.getType();
        // Committed and urgent exclude each other: procStateCommit on an already urgent location
        // reports and leaves its type as it was.
        if (type.is(refused)) {
            handleError(std::string("$States_cannot_be_committed_and_urgent_at_the_same_time"));
            return;
        }
        // The location keeps its type, wrapped in a prefix of the flag at the current position.
        symbol.setType(type_t::createPrefix(type, flag, position));
    }

    void SystemBuilder::procStateCommit(const char* name)
    {
        flagLocation(name, COMMITTED, URGENT);
    }

    void SystemBuilder::procStateUrgent(const char* name)
    {
        flagLocation(name, URGENT, COMMITTED);
    }

    void SystemBuilder::procStateInit(const char* name)
    {
        symbol_t symbol;
        // The initial location must resolve to a location of an open template.
        if (!resolve(name, symbol) || !symbol.getType().is(LOCATION) || currentTemplate == nullptr) {
            handleError(std::string("$Location_expected"));
            return;
        }
        currentTemplate->initial = symbol;
    }

    void SystemBuilder::procBranchpoint(const char* name)
    {
        if (currentTemplate == nullptr) {
            reportStackFault();
            return;
        }
        // Without an open template the branchpoint is reported as a stack fault and not added.
        currentTemplate->addBranchpoint(name);
    }

    // ---- edges ---------------------------------------------------------------------------

    void SystemBuilder::procEdgeBegin(const char* source, const char* target, bool controllable,
                                      const char* actionName)
    {
        // Cleared first, so labels following a refused edge find no edge and change nothing.
        currentEdge = nullptr;
        // The edge's scope is opened in every case, so that its end stays balanced.
        pushFrame(frame_t::createFrame(frames.back()));
        symbol_t from;
        symbol_t to;
        // The first end that fails to resolve to a location or branchpoint is reported and no edge
        // is made; the scope stays pushed for procEdgeEnd.
        if (!resolve(source, from) || !isLocationOrBranchpoint(from)) {
            handleError(std::string("$No_such_location_or_branchpoint_(source)"));
            return;
        }
        if (!resolve(target, to) || !isLocationOrBranchpoint(to)) {
            handleError(std::string("$No_such_location_or_branchpoint_(destination)"));
            return;
        }
        if (currentTemplate == nullptr) {
            reportStackFault();
            return;
        }
        currentEdge = currentTemplate->addEdge(from, to, controllable, actionName);
        // Guard, update and probability start as the constant 1, which an edge keeps when it has
        // no such label.
        currentEdge->guard = makeConstant(1);
        currentEdge->update = makeConstant(1);
        currentEdge->probability = makeConstant(1);
        // The edge's own scope becomes its select frame, so procSelect declares into it.
        currentEdge->select = frames.back();
    }

    void SystemBuilder::procEdgeEnd(const char* source, const char* target)
    {
        currentEdge = nullptr;
        // Matches the push in procEdgeBegin, whether or not the edge was accepted.
        popFrame();
    }

    void SystemBuilder::setEdgeLabel(expression_t edge_t::*label, bool asSync, int32_t direction)
    {
        // The operand is popped even without an edge, keeping the stack balanced.
        const expression_t expr = popExpression();
        if (currentEdge != nullptr) {
            // The member pointer chooses the label; a sync is wrapped with its direction at the
            // current position.
            currentEdge->*label = asSync ? expression_t::createSync(expr, direction, position) : expr;
        }
    }

    void SystemBuilder::procSelect(const char* name)
    {
        if (currentEdge != nullptr) {
            declareSelect(name, currentEdge->select);
        } else {
            // Without an edge the select's type is still popped and nothing is declared.
            popType();
        }
    }

    void SystemBuilder::procGuard()
    {
        setEdgeLabel(&edge_t::guard, false, 0);
    }

    void SystemBuilder::procSync(int32_t direction)
    {
        setEdgeLabel(&edge_t::sync, true, direction);
    }

    void SystemBuilder::procUpdate()
    {
        setEdgeLabel(&edge_t::update, false, 0);
    }

    void SystemBuilder::procProb()
    {
        setEdgeLabel(&edge_t::probability, false, 0);
    }

    void SystemBuilder::declareSelect(const char* name, frame_t& frame)
    {
        type_t type = popType();
        // Select variables are always constant; the prefix is added only when the type lacks it.
        if (!type.is(CONSTANT)) {
            type = type_t::createPrefix(type, CONSTANT);
        }
        // The type must be a scalar set or an integer, and it must carry a range.
        if (!type.is(SCALAR) && !type.is(INT)) {
            handleError(std::string("$Scalar_set_or_integer_expected"));
            return;
        }
        if (!type.is(RANGE)) {
            handleError(std::string("$Range_expected"));
            return;
        }
        symbol_t visible;
        // A visible symbol of the same name only warns; the select is declared in the given frame
        // regardless.
        if (resolve(name, visible)) {
            handleWarning(formatted("%1% $shadows_a_variable", name));
        }
        frame.addSymbol(name, type, nullptr);
    }

    // ---- instantiation and the system line ---------------------------------------------

    void SystemBuilder::instantiationBegin(const char* name, uint32_t parameterCount, const char* templateName)
    {
        // A duplicate name is reported, and the scope is still opened so instantiationEnd can pop
        // it.
        if (frames.back().getIndexOf(std::string(name)) != -1) {
            handleError(formatted("$Duplicate_definition_of %1%", name));
        }
        symbol_t instantiated;
        // The template name must resolve to a timed or chart template; otherwise a report, but the
        // scope is still opened.
        if (!resolve(templateName, instantiated)
            || (instantiated.getType().getKind() != INSTANCE && instantiated.getType().getKind() != LSC_INSTANCE)) {
            handleError(std::string("$Not_a_template"));
        }
        // The new scope holds the parameters read for this instantiation; params is emptied for
        // whatever comes next.
        pushFrame(frame_t::createFrame(frames.back()));
        frames.back().add(params);
        params = frame_t::createFrame();
    }

    void SystemBuilder::instantiationEnd(const char* name, uint32_t parameterCount, const char* templateName,
                                         uint32_t argumentCount)
    {
        // The scope is copied before it is popped; it becomes the instance's parameters.
        const frame_t parameters = frames.back();
        popFrame();
        requireExpressions(argumentCount);

        symbol_t instantiated;
        // An unresolved name gets kind UNKNOWN, so no symbol data is read.
        const kind_t kind = resolve(templateName, instantiated) ? instantiated.getType().getKind() : UNKNOWN;
        // An unknown name resolves to no symbol, which has no data to read.
        const auto* record = kind == INSTANCE || kind == LSC_INSTANCE
                                 ? static_cast<const instance_t*>(instantiated.getData())
                                 : nullptr;
        if (record == nullptr) {
            // Not a template: the arguments are dropped to keep the stack balanced.
            popExpressions(argumentCount);
            return;
        }
        std::vector<expression_t> arguments;
        // The template type's size is the number of arguments it asks for.
        if (!popArguments(argumentCount, instantiated.getType().size(), arguments)) {
            return;
        }
        // The kind decides between a timed instance and a chart instance.
        instance_t* instance = kind == INSTANCE ? system->addInstance(name, *record, parameters, arguments)
                                                : system->addLscInstance(name, *record, parameters, arguments);
        restrictArguments(*instance, *record, arguments);
    }

    bool SystemBuilder::popArguments(uint32_t argumentCount, uint32_t n, std::vector<expression_t>& arguments)
    {
        // E.g. a template asking for 2 arguments given 3: "$Too_many_arguments" is reported, 3
        // expressions are popped and false is returned.
        if (argumentCount != n) {
            handleError(std::string(argumentCount < n ? "$Too_few_arguments" : "$Too_many_arguments"));
            popExpressions(argumentCount);
            return false;
        }
        arguments.clear();
        arguments.reserve(n);
        // i runs from n down to 1, so top(i - 1) reads deepest first and arguments keep their
        // written order: for n = 3 it reads top(2), top(1), top(0).
        for (uint32_t i = n; i > 0; --i) {
            arguments.push_back(fragments.top(i - 1));
        }
        popExpressions(n);
        return true;
    }

    void SystemBuilder::restrictArguments(instance_t& instance, const instance_t& record,
                                          const std::vector<expression_t>& arguments)
    {
        // The loop stops at the shorter of the arguments and the record's parameters.
        for (size_t i = 0; i < arguments.size() && i < record.parameters.getSize(); ++i) {
            // An argument bound to a restricted parameter of the record makes every symbol it
            // depends on restricted in the instance.
            if (record.restrictedSymbols.count(record.parameters[static_cast<uint32_t>(i)]) != 0) {
                collectDependencies(instance.restrictedSymbols, arguments[i]);
            }
        }
    }

    void SystemBuilder::process(const char* name)
    {
        symbol_t symbol;
        // An unknown process on the system line throws instead of being reported.
        if (!resolve(name, symbol)) {
            throw TypeException(boost::format("$No_such_process: %1%") % name);
        }
        const auto* instance = static_cast<const instance_t*>(symbol.getData());
        // Only timed-automaton instances with data become processes; a chart instance throws here.
        if (symbol.getType().getKind() != INSTANCE || instance == nullptr) {
            throw TypeException(boost::format("$Not_a_template: %1%") % symbol.getName());
        }
        system->addProcess(*instance);
        // The new process gets the level currentProcPriority holds at this point.
        procPriority(name);
    }

    void SystemBuilder::incProcPriority()
    {
        // Each call raises the level given to processes named after it.
        ++currentProcPriority;
    }

    void SystemBuilder::procPriority(const char* name)
    {
        symbol_t symbol;
        if (resolve(name, symbol)) {
            system->setProcPriority(name, currentProcPriority);
        } else {
            handleError(formatted("$No_such_process: %1%", name));
        }
    }

    // ---- priorities and system-level updates ---------------------------------------------

    void SystemBuilder::beginChanPriority()
    {
        system->beginChanPriority(popExpression());
    }

    void SystemBuilder::addChanPriority(char separator)
    {
        const expression_t channel = popExpression();
        // A channel arriving before any priority declaration was begun is a stack fault; its
        // expression is already popped.
        if (system->getChanPriorities().empty()) {
            reportStackFault();  // no declaration was begun
            return;
        }
        system->addChanPriority(separator, channel);
    }

    void SystemBuilder::defaultChanPriority()
    {
        // Pushes an empty expression, which the next priority callback pops as its channel.
        fragments.push(expression_t());
    }

    void SystemBuilder::beforeUpdate()
    {
        system->setBeforeUpdate(popExpression());
    }

    void SystemBuilder::afterUpdate()
    {
        system->setAfterUpdate(popExpression());
    }

    void SystemBuilder::declProgress(bool hasGuard)
    {
        // The measure lies on top, the optional guard beneath it.
        const expression_t measure = popExpression();
        const expression_t guard = hasGuard ? popExpression() : expression_t();
        system->addProgressMeasure(currentDeclarations(), guard, measure);
    }

    // ---- Gantt charts ------------------------------------------------------------------------

    void SystemBuilder::ganttDeclStart(const char* name)
    {
        // A new chart replaces any unfinished one; the pushed frame collects its selects until
        // ganttDeclEnd.
        currentGantt.reset(new gantt_t());
        currentGantt->name = name;
        currentGantt->parameters = frame_t::createFrame();
        pushFrame(frame_t::createFrame(frames.back()));
    }

    void SystemBuilder::ganttDeclSelect(const char* name)
    {
        declareSelect(name, frames.back());
    }

    void SystemBuilder::ganttStart()
    {
        // Each entry gets its own frame nested in the chart's, popped by ganttEntryEnd.
        pushFrame(frame_t::createFrame(frames.back()));
    }

    void SystemBuilder::ganttEntrySelect(const char* name)
    {
        declareSelect(name, frames.back());
    }

    void SystemBuilder::ganttEntryEnd()
    {
        requireExpressions(2);
        ganttmap_t entry;
        // The predicate lies below the mapping on the stack.
        entry.predicate = fragments.top(1);
        entry.mapping = fragments.top(0);
        popExpressions(2);
        // The entry keeps its own select frame as its parameters.
        entry.parameters = frames.back();
        popFrame();
        if (currentGantt != nullptr) {
            currentGantt->entries.push_back(entry);
        }
    }

    void SystemBuilder::ganttDeclEnd()
    {
        // The chart-level selects become the chart's parameters; the frame is popped even when no
        // chart is open.
        const frame_t parameters = frames.back();
        popFrame();
        if (currentGantt == nullptr) {
            return;
        }
        currentGantt->parameters = parameters;
        system->addGanttChart(currentDeclarations(), *currentGantt);
        // The chart is passed to the system before being freed here, so the next declaration
        // starts empty.
        currentGantt.reset();
    }

    // ---- IO declarations -----------------------------------------------------------------------

    void SystemBuilder::exprSync(int32_t role)
    {
        const expression_t channel = popExpression();
        if (currentIODecl == nullptr) {
            // An IO declaration is created lazily, with its first channel or at declIO.
            currentIODecl = system->addIODecl();
        }
        // Inputs and outputs by role; any other role counts as a CSP channel.
        switch (role) {
        case IO_INPUT:
            currentIODecl->inputs.push_back(channel);
            break;
        case IO_OUTPUT:
            currentIODecl->outputs.push_back(channel);
            break;
        default:
            currentIODecl->cspChannels.push_back(channel);
            break;
        }
    }

    void SystemBuilder::declIO(const char* name, uint32_t parameterCount, uint32_t channelCount)
    {
        if (currentIODecl == nullptr) {
            currentIODecl = system->addIODecl();
        }
        currentIODecl->instanceName = name;
        // Only expressions that are there; typed parameters of the
        // declaration never stay for the next template or function.
        const size_t count = std::min<size_t>(parameterCount, fragments.size());
        currentIODecl->parameters.clear();
        // Deepest first, so the parameters keep their written order.
        for (size_t i = count; i > 0; --i) {
            currentIODecl->parameters.push_back(fragments.top(i - 1));
        }
        popExpressions(count);
        params = frame_t::createFrame();
        // Cleared, so the next channel starts a new IO declaration.
        currentIODecl = nullptr;
    }

    // ---- scenario charts -------------------------------------------------------------------

    void SystemBuilder::procInstanceLine()
    {
        // Without an open template the line is null and reported.
        currentInstanceLine = currentTemplate != nullptr ? currentTemplate->addInstanceLine() : nullptr;
        if (currentInstanceLine == nullptr) {
            reportStackFault();
        }
    }

    void SystemBuilder::instanceName(const char* name, bool isTemplateInstance)
    {
        // A plain name that refers to a template with parameters is reported, but the line is
        // still named.
        if (!isTemplateInstance) {
            symbol_t named;
            if (resolve(name, named) && named.getType().getKind() == INSTANCE) {
                const auto* record = static_cast<const instance_t*>(named.getData());
                if (record != nullptr && record->parameters.getSize() != 0) {
                    handleError(std::string("$Wrong_number_of_arguments_in_instance_line_name"));
                }
            }
        }
        // Without a template or open line the name is dropped.
        if (currentTemplate == nullptr || currentInstanceLine == nullptr) {
            reportStackFault();
            return;
        }
        // The line's symbol lives in its chart only; it has no place in the text.
        currentInstanceLine->symbol =
                currentTemplate->frame.addSymbol(name, type_t::create(INSTANCE_LINE), currentInstanceLine);
    }

    // Like instantiationBegin: a scope holding the collected parameters, popped by instancNameEnd.
    void SystemBuilder::instanceNameBegin(const char* name)
    {
        pushFrame(frame_t::createFrame(frames.back()));
        frames.back().add(params);
        params = frame_t::createFrame();
    }

    void SystemBuilder::instancNameEnd(const char* name, uint32_t argumentCount)
    {
        const frame_t parameters = frames.back();
        popFrame();
        requireExpressions(argumentCount);

        symbol_t instantiated;
        // Only timed-automaton templates can be instantiated on a line.
        const auto* record = resolve(name, instantiated) && instantiated.getType().getKind() == INSTANCE
                                     ? static_cast<const instance_t*>(instantiated.getData())
                                     : nullptr;
        if (record == nullptr) {
            popExpressions(argumentCount);
            return;
        }
        // The count is checked here: the model then gets one report, and a
        // refused line stays unnamed.
        std::vector<expression_t> arguments;
        if (!popArguments(argumentCount, instantiated.getType().size(), arguments)) {
            return;
        }
        // The line's symbol name spells out its arguments: name "P" with arguments 1 and x gives
        // "P(1,x)".
        std::string display = std::string(name) + "(";
        for (size_t i = 0; i < arguments.size(); ++i) {
            display += (i == 0 ? "" : ",") + arguments[i].toString();
        }
        display += ")";
        // Passing true skips the argument check done for plain names.
        instanceName(display.c_str(), true);
        // A refused line is left unnamed and uninstantiated.
        if (currentInstanceLine == nullptr) {
            return;
        }
        currentInstanceLine->instantiate(*record, parameters, arguments);
        restrictArguments(*currentInstanceLine, *record, arguments);
    }

    void SystemBuilder::hasPrechart(bool prechart)
    {
        if (currentTemplate == nullptr) {
            reportStackFault();
            return;
        }
        currentTemplate->hasPrechart = prechart;
    }

    bool SystemBuilder::resolveAnchor(const std::string& name, symbol_t& anchor) const
    {
        // An anchor must be an instance line with data, which instanceName attaches to the line's
        // symbol.
        return resolve(name, anchor) && anchor.getType().is(INSTANCE_LINE) && anchor.getData() != nullptr;
    }

    void SystemBuilder::procMessage(const char* source, const char* target, int32_t location, bool prechart)
    {
        // Cleared first, so a label following a refused message changes nothing.
        currentMessage = nullptr;
        symbol_t from;
        symbol_t to;
        if (!resolveAnchor(source, from)) {
            handleError(std::string("$No_such_instance_line_(source)"));
            return;
        }
        if (!resolveAnchor(target, to)) {
            handleError(std::string("$No_such_instance_line_(destination)"));
            return;
        }
        if (currentTemplate == nullptr) {
            reportStackFault();
            return;
        }
        currentMessage = currentTemplate->addMessage(from, to, location, prechart);
    }

    void SystemBuilder::procMessage(int32_t direction)
    {
        // The channel is popped even when no message is open.
        const expression_t channel = popExpression();
        if (currentMessage != nullptr) {
            currentMessage->label = expression_t::createSync(channel, direction, position);
        }
    }

    void SystemBuilder::procCondition(std::vector<std::string> anchors, int32_t location, bool prechart, bool hot)
    {
        currentCondition = nullptr;
        bool refused = false;
        std::vector<symbol_t> lines;
        lines.reserve(anchors.size());
        // Every unresolved anchor is reported, not only the first.
        for (const std::string& anchor : anchors) {
            symbol_t line;
            if (resolveAnchor(anchor, line)) {
                lines.push_back(line);
            } else {
                handleError(std::string("$No_such_instance_line_(anchor)"));
                refused = true;
            }
        }
        // A hot condition in the prechart is turned cold with a warning, issued even when the
        // condition is then refused.
        if (prechart && hot) {
            handleWarning(std::string("$In_the_prechart_all_conditions_are_cold"));
            hot = false;
        }
        if (refused) {
            return;
        }
        if (currentTemplate == nullptr) {
            reportStackFault();
            return;
        }
        currentCondition = currentTemplate->addCondition(lines, location, prechart, hot);
        // The condition starts with the constant 1 as its label, kept when no label follows.
        currentCondition->label = makeConstant(1);
    }

    void SystemBuilder::procCondition()
    {
        // Popped even when the condition was refused.
        const expression_t label = popExpression();
        if (currentCondition != nullptr) {
            currentCondition->label = label;
        }
    }

    void SystemBuilder::procLscUpdate(const char* anchor, int32_t location, bool prechart)
    {
        // Cleared first, so a label following a refused update changes nothing.
        currentUpdate = nullptr;
        symbol_t line;
        if (!resolveAnchor(anchor, line)) {
            handleError(std::string("$No_such_instance_line_(anchor)"));
            return;
        }
        if (currentTemplate == nullptr) {
            reportStackFault();
            return;
        }
        currentUpdate = currentTemplate->addUpdate(line, location, prechart);
        // The update starts with the constant 1 as its label until procLscUpdate() replaces it.
        currentUpdate->label = makeConstant(1);
    }

    void SystemBuilder::procLscUpdate()
    {
        // Popped even when the update was refused.
        const expression_t label = popExpression();
        if (currentUpdate != nullptr) {
            currentUpdate->label = label;
        }
    }
}
