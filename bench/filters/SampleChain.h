#ifndef KORVAL_BENCH_FILTERS_SAMPLECHAIN_H
#define KORVAL_BENCH_FILTERS_SAMPLECHAIN_H

// The successor stages of a search chained on a compiled generated model,
// and reachable states sampled through them: the inputs of the filter
// benchmarks.

#include "../models/CompiledModel.h"

#include "base/PropertyKeys.h"
#include "filters/DelayFilter.h"
#include "filters/LazyCopyFilter.h"
#include "filters/SuccessorFilter.h"
#include "filters/TransitionFilter.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include <deque>
#include <vector>

namespace benchfilters
{
    /** Keeps every state it is given, or counts and recycles it. */
    class EndSink : public pipeline::Sink<Successor>
    {
    public:
        bool tryPut(Successor* successor) override
        {
            if (keep != nullptr) {
                keep->push_back(successor->state);
                if (transitions != nullptr) {
                    transitions->push_back(successor->edges.intern());
                }
            } else {
                successor->state->recycle();
            }
            ++count;
            return true;
        }

        std::deque<SymbolicState*>* keep = nullptr;
        /** With keep: the transition of each kept state. */
        std::deque<ConstEdgeArray>* transitions = nullptr;
        int64_t count = 0;
    };

    /** A compiled model with the four stages chained into one sink. */
    struct Chain
    {
        explicit Chain(const std::string& xml) : compiled(xml), system(compiled.system)
        {
            transition.setProperty(&base::keys::SYSTEM, system.get());
            transition.setSink(&copy);
            copy.setSink(&successor);
            successor.setSink(&delay);
            delay.setSink(&sink);
            transition.prepare();
        }

        /** Up to count states met breadth first from the initial one, without storage. */
        std::vector<SymbolicState*> sample(size_t count)
        {
            std::deque<SymbolicState*> waiting;
            sink.keep = &waiting;
            Successor first(system->getInitialState(nullptr), ConstEdgeArray(noEdges));
            delay.tryPut(&first);
            std::vector<SymbolicState*> states;
            while (!waiting.empty() && states.size() < count) {
                SymbolicState* state = waiting.front();
                waiting.pop_front();
                states.push_back(state->clone());
                transition.tryPut(state);
            }
            for (SymbolicState* state : waiting) {
                state->recycle();
            }
            sink.keep = nullptr;
            return states;
        }

        static constexpr Edge* const noEdges[1] = {nullptr};
        benchmodels::CompiledModel compiled;
        base::Pointer<System> system;
        TransitionFilter transition;
        LazyCopyFilter copy;
        SuccessorFilter successor;
        DelayFilter delay;
        EndSink sink;
    };
}

#endif
