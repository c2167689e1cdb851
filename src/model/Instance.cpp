#include "model/Instance.h"

#include "model/Chart.h"
#include "model/TypeException.h"

namespace ZALT
{
    void instantiate(instance_t& record, const instance_t& instantiated, frame_t parameters,
                     const std::vector<expression_t>& arguments)
    {
        // The reader counts the arguments before it instantiates; a mismatch
        // here would bind parameters that do not exist.
        const size_t expected = static_cast<size_t>(instantiated.unboundCount);
        if (arguments.size() < expected) {
            throw TypeException("$Too_few_arguments");
        }
        if (arguments.size() > expected) {
            throw TypeException("$Too_many_arguments");
        }

        // Taken before the record changes: the two may be the same record.
        const frame_t bound = instantiated.parameters;
        const bool same = &record == &instantiated;

        record.unboundCount = static_cast<int32_t>(parameters.getSize());
        parameters.add(bound);
        record.parameters = parameters;
        if (!same) {
            record.mapping = instantiated.mapping;
        }
        record.argumentCount = static_cast<int32_t>(arguments.size());
        record.templateRef = instantiated.templateRef;
        for (size_t i = 0; i < arguments.size(); ++i) {
            record.mapping[bound[static_cast<uint32_t>(i)]] = arguments[i];
        }
    }

    void instanceLine_t::instantiate(const instance_t& instantiated, const frame_t& parameters,
                                     const std::vector<expression_t>& arguments)
    {
        ZALT::instantiate(*this, instantiated, parameters, arguments);
    }
}
