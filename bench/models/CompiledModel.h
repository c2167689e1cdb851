#ifndef KORVAL_BENCH_MODELS_COMPILEDMODEL_H
#define KORVAL_BENCH_MODELS_COMPILEDMODEL_H

// A generated XML model parsed, type checked and compiled to the runtime
// system the successor stages work on.

#include "compiler/Compiler.h"
#include "model/System.h"
#include "parser/SystemBuilder.h"
#include "parser/XMLReader.h"
#include "runtime/System.h"
#include "typechecker/TypeChecker.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace benchmodels
{
    /** The model tree, its compiler and the analysed runtime system; throws when the model has errors. */
    struct CompiledModel
    {
        explicit CompiledModel(const std::string& xml)
        {
            ZALT::SystemBuilder builder(&model);
            parseXMLBuffer(xml.c_str(), &builder, true);
            if (!model.hasErrors()) {
                ZALT::TypeChecker checker(&model);
                model.accept(checker);
            }
            if (model.hasErrors()) {
                throw std::runtime_error("the generated model has errors: " + model.getErrors()[0].message);
            }
            compiler = std::make_unique<Compiler>(&model);
            system = compiler->compile();
            system->analyseProcesses();
        }

        ZALT::TimedAutomataSystem model;
        std::unique_ptr<Compiler> compiler;
        base::Pointer<System> system;
    };
}

#endif
