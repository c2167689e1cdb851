#include "checker/LeadsToChecker.h"

#include "base/PropertyKeys.h"
#include "checker/AbstractJob.h"
#include "checker/LivenessChecker.h"

LeadsToChecker::LeadsToChecker(pipeline::Filter<Successor, Successor>* outer, const FilterConfiguration* registry)
    : outer(outer), inner(LivenessChecker::newInstance(registry))
{
    members.add(inner);
}

void LeadsToChecker::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::JOB) {
        AbstractJob* job = static_cast<AbstractJob*>(value);
        outer->setProperty(&base::keys::SUP_FEEDBACK, nullptr);
        base::Pointer<Expression> p = job->getExpression(0);
        outer->setProperty(&base::keys::EXPRESSION, p.get());
        base::Pointer<Expression> notQ = job->getExpression(1);
        inner->setProperty(&base::keys::EXPRESSION, notQ.get());
    }
    outer->setProperty(key, value);
    CompoundFilter::setProperty(key, value);
}

void LeadsToChecker::prepare()
{
    outer->setSink(inner);
    inner->setSink(sink);
    outer->prepare();
    members.prepare();
}

void LeadsToChecker::unprepare()
{
    outer->unprepare();
    members.unprepare();
}

bool LeadsToChecker::tryPut(Successor* successor)
{
    return outer->tryPut(successor);
}
