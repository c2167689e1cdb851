/*
 * Reads an XML model into a TimedAutomataSystem and type checks it only when parsing left no
 * errors. Every error message is gathered into faults, and a runtime System is compiled and
 * analysed only when faults is empty, so system stays unset after any error.
 */
#ifndef KORVAL_TESTS_FILTERS_COMPILEDMODEL_H
#define KORVAL_TESTS_FILTERS_COMPILEDMODEL_H

#include "compiler/Compiler.h"
#include "model/System.h"
#include "parser/SystemBuilder.h"
#include "parser/XMLReader.h"
#include "runtime/ChannelTable.h"
#include "runtime/System.h"
#include "typechecker/TypeChecker.h"

#include <memory>
#include <string>
#include <vector>

/** A model read, type checked and compiled, as the model checker prepares it. */
struct CompiledModel
{
    explicit CompiledModel(const std::string& xml)
    {
        /* The channel table is cleared before reading and again in the destructor, bracketing each
           model's use. */
        clearChannels();
        ZALT::SystemBuilder builder(&model);
        parseXMLBuffer(xml.c_str(), &builder, true);
        if (!model.hasErrors()) {
            ZALT::TypeChecker checker(&model);
            model.accept(checker);
        }
        for (const ZALT::error_t& error : model.getErrors()) {
            faults.push_back(error.message);
        }
        if (faults.empty()) {
            compiler = std::make_unique<Compiler>(&model);
            system = compiler->compile();
            system->analyseProcesses();
        }
    }
    ~CompiledModel() { clearChannels(); }

    ZALT::TimedAutomataSystem model;
    std::vector<std::string> faults;
    std::unique_ptr<Compiler> compiler;
    base::Pointer<System> system;
};

#endif
