/*
 * Checks the system-level parts of a model that lie outside function bodies: process
 * instantiations and their arguments, free process parameters, channel priorities, input/output
 * declarations, progress measures, Gantt charts, and message, condition and update labels. Most
 * visits first type an expression with checkExpression and skip further tests when typing fails,
 * so a fault is reported only once. The remaining tests ask for compile-time values, freedom from
 * side effects and the right value class. Channel priorities and input/output declarations share
 * checkChannels. visitIODecl keeps syncUsage across calls, so the order in which declarations are
 * visited decides which one reports a mix of synchronisation styles.
 */
#include "typechecker/TypeChecker.h"
#include "typechecker/TypePredicates.h"

#include <algorithm>

namespace ZALT
{
    using namespace Constants;

    void TypeChecker::visitInstance(instance_t& instance)
    {
        const type_t type = instance.symbol.getType();
        // The instance symbol's type has one child per free parameter; an unknown type counts as
        // none, so no child is read.
        const uint32_t free = type.isUnknown() ? 0 : type.size();
        for (uint32_t i = 0; i < free; ++i) {
            // The free parameters take the first positions of the frame, and the bound ones follow
            // them.
            checkDeclaredType(type[i], false);
        }
        const frame_t& parameters = instance.parameters;
        // A negative argument count is clamped to zero, so no bound parameter is checked.
        const uint32_t bound = static_cast<uint32_t>(std::max(instance.argumentCount, 0));
        // The frame size also bounds the loop. With free 1, bound 2 and a frame of 2, only index 1
        // is checked.
        for (uint32_t i = free; i < free + bound && i < parameters.getSize(); ++i) {
            const symbol_t parameter = parameters[i];
            const auto found = instance.mapping.find(parameter);
            // A parameter with no argument in the mapping has nothing to check here.
            if (found == instance.mapping.end()) {
                continue;
            }
            const expression_t& argument = found->second;
            // An argument that fails typing was already reported by checkExpression.
            if (argument.empty() || !checkExpression(argument)) {
                continue;
            }
            if (argument.changesAnyVariable()) {
                handleError(argument, "$Argument_must_be_side-effect_free");
                continue;
            }
            // A reference must name one variable for good; a value must be
            // known when the process is made.
            const type_t parameterType = parameter.getType();
            // Example: for a parameter int &x, the argument a[i] with a variable i fails
            // isUniqueReference and gets "$Incompatible_argument", while a[2] passes.
            const bool acceptable = parameterType.is(REF) && !parameterType.isConstant()
                                        ? isUniqueReference(argument)
                                        : isCompileTimeComputable(argument);
            if (!acceptable) {
                handleError(argument, "$Incompatible_argument");
                continue;
            }
            checkArgument(parameterType, argument);
        }
    }

    void TypeChecker::visitProcess(instance_t& process)
    {
        const frame_t& parameters = process.parameters;
        // Only the first unboundCount parameters are free; a negative count checks none.
        const uint32_t free = static_cast<uint32_t>(std::max(process.unboundCount, 0));
        for (uint32_t i = 0; i < free && i < parameters.getSize(); ++i) {
            const symbol_t parameter = parameters[i];
            const type_t type = parameter.getType();
            // A free parameter must range over a finite set, so a plain int, a clock or any
            // reference is refused.
            if ((!type.is(SCALAR) && !type.is(RANGE)) || type.is(REF)) {
                handleError(type, "$Free_process_parameters_must_be_a_bounded_integer_or_a_scalar");
            }
            // Both faults may be reported for the same parameter, since the two tests are
            // independent.
            if (process.restrictedSymbols.count(parameter) > 0) {
                handleError(type, "$Free_process_parameters_must_not_be_used_directly_or_indirectly_in_an_array_"
                                  "declaration_or_select_expression");
            }
        }
    }

    void TypeChecker::checkChannel(const expression_t& channel)
    {
        type_t type = channel.getType();
        // Strips every array layer: a chan c[3][2] reaches its channel element after two steps.
        while (type.is(ARRAY)) {
            type = type.getElementType();
        }
        if (!type.is(CHANNEL)) {
            handleError(channel, "$Channel_expected");
        }
        // Priorities and interfaces are fixed before the run: every index
        // must be known then.
        for (expression_t access = channel; access.getKind() == ARRAY; access = access[0]) {
            const expression_t& index = access[1];
            if (!isCompileTimeComputable(index)) {
                handleError(index, "$Must_be_computable_at_compile_time");
            } else if (channel.changesAnyVariable()) {
                handleError(index, "$Index_must_be_side-effect_free");
            }
        }
    }

    void TypeChecker::checkChannels(const std::list<expression_t>& channels)
    {
        // Empty entries are skipped, and so are entries that fail typing, which already reported
        // their fault.
        for (const expression_t& channel : channels) {
            if (!channel.empty() && checkExpression(channel)) {
                checkChannel(channel);
            }
        }
    }

    void TypeChecker::visitSystemAfter(TimedAutomataSystem*)
    {
        for (const chan_priority_t& priority : system->getChanPriorities()) {
            // The head and all tail entries of one priority declaration are checked together as
            // one list.
            std::list<expression_t> channels{priority.head};
            for (const chan_priority_t::entry_t& entry : priority.tail) {
                channels.push_back(entry.channel);
            }
            // An empty expression is the default class.
            checkChannels(channels);
        }
    }

    void TypeChecker::visitIODecl(iodecl_t& declaration)
    {
        for (const expression_t& parameter : declaration.parameters) {
            // Parameters that fail typing are skipped, because their fault is already recorded.
            if (parameter.empty() || !checkExpression(parameter)) {
                continue;
            }
            // The chain reports only the first fault of each parameter; bool is refused because
            // hasIntegerType asks for int.
            if (!hasIntegerType(parameter)) {
                handleError(parameter, "$Integer_expected");
            } else if (!isCompileTimeComputable(parameter)) {
                handleError(parameter, "$Must_be_computable_at_compile_time");
            } else if (parameter.changesAnyVariable()) {
                handleError(parameter, "$Index_must_be_side-effect_free");
            }
        }

        const bool directed = !declaration.inputs.empty() || !declaration.outputs.empty();
        const bool csp = !declaration.cspChannels.empty();
        if (directed || csp) {
            // The value is -1 when this declaration uses both styles, 1 for inputs/outputs only
            // and 2 for CSP only. Example: a first directed declaration sets 1; a later CSP one
            // sees 2, which mismatches, so the state becomes -1 with an error.
            const int32_t seen = directed && csp ? -1 : (directed ? 1 : 2);
            // Once the state is -1, every later declaration, with or without synchronisation,
            // records the error again.
            if (syncUsage == 0 && seen != -1) {
                syncUsage = seen;
            } else if (syncUsage != seen || seen == -1) {
                syncUsage = -1;
                // The mix belongs to the model as a whole: no source range.
                system->addError(0, position_t().end, "$CSP_and_IO_synchronisations_cannot_be_mixed");
            }
        } else if (syncUsage == -1) {
            system->addError(0, position_t().end, "$CSP_and_IO_synchronisations_cannot_be_mixed");
        }
        // Copies the running state onto the model after each declaration.
        system->syncUsage = syncUsage;

        checkChannels(declaration.inputs);
        checkChannels(declaration.outputs);
        // The compiler reads the CSP channels as well, so they get the
        // same checks as the other two lists.
        checkChannels(declaration.cspChannels);
    }

    void TypeChecker::visitProgressMeasure(progress_t& progress)
    {
        checkExpression(progress.guard);
        checkExpression(progress.measure);
        // isIntegral also accepts bool, which is how a boolean guard passes this test.
        if (!progress.guard.empty() && !progress.guard.getType().isIntegral()) {
            handleError(progress.guard, "$Progress_guard_must_evaluate_to_a_boolean");
        }
        if (!progress.measure.empty() && !progress.measure.getType().isIntegral()) {
            handleError(progress.measure, "$Progress_measure_must_evaluate_to_a_value");
        }
    }

    void TypeChecker::visitGanttChart(gantt_t& chart)
    {
        const auto checkFrame = [this](const frame_t& frame) {
            // A default-constructed frame stands for no parameters and is skipped.
            if (frame != frame_t()) {
                for (uint32_t i = 0; i < frame.getSize(); ++i) {
                    checkDeclaredType(frame[i].getType(), false);
                }
            }
        };
        checkFrame(chart.parameters);
        for (ganttmap_t& entry : chart.entries) {
            checkFrame(entry.parameters);
            checkExpression(entry.predicate);
            // The predicate may also be a clock constraint, not only an integral value.
            if (!entry.predicate.empty() && !entry.predicate.getType().isIntegral()
                && !entry.predicate.getType().isConstraint()) {
                handleError(entry.predicate, "$Boolean_expected");
            }
            checkExpression(entry.mapping);
            if (!entry.mapping.empty() && !entry.mapping.getType().isIntegral()) {
                handleError(entry.mapping, "$Integer_expected");
            }
        }
    }

    void TypeChecker::visitMessage(message_t& message)
    {
        const expression_t& label = message.label;
        if (label.empty() || !checkExpression(label)) {
            return;
        }
        // The channel is the first operand of the label; a label with no operands is reported as a
        // whole.
        if (label.getSize() == 0 || !label[0].getType().is(CHANNEL)) {
            handleError(label.getSize() == 0 ? label : label[0], "$Channel_expected");
        } else if (label.changesAnyVariable()) {
            handleError(label, "$Message_must_be_side-effect_free");
        }
    }

    void TypeChecker::visitCondition(condition_t& condition)
    {
        const expression_t& label = condition.label;
        if (label.empty() || !checkExpression(label)) {
            return;
        }
        // The type name goes into the message so the report shows what was found.
        if (!label.getType().isGuard()) {
            handleError(label, "$Expression_of_type " + label.getType().toString() + " $cannot_be_used_as_a_condition");
        } else if (label.changesAnyVariable()) {
            handleError(label, "$Condition_must_be_side-effect_free");
        }
    }

    void TypeChecker::visitUpdate(update_t& update)
    {
        // The result is not needed here: checkAssignment records its own errors and warnings.
        checkAssignment(update.label);
    }
}
