/*
 * Maps the search-order and representation options to a new passed/waiting list. The order option
 * collapses to the STATE_ORDER code 0, 1 or 2, which is set on the list once it is built. The
 * representation and the sweep-line flag choose the class. The environment variable is read once,
 * when static objects are initialized.
 */
#include "storage/PassedWaitingListFactory.h"

#include "base/Exceptions.h"
#include "runtime/System.h"
#include "storage/CSSBitStateHashingPassedWaitingList.h"
#include "storage/CSSPassedWaitingList.h"
#include "storage/CSSSweepLinePassedWaitingList.h"

#include <cstdlib>
#include <memory>

namespace
{
    // Read once at start-up; later changes to the environment have no effect.
    const bool sweepLineDisabled = std::getenv("KORVAL_DISABLE_SWEEPLINE") != nullptr;
}

bool isSweepLineDisabled() noexcept
{
    return sweepLineDisabled;
}

PassedWaitingList* newPassedWaitingList(int32_t searchOrder, int32_t representation, const System* system)
{
    return newPassedWaitingList(searchOrder, representation, system, !sweepLineDisabled);
}

PassedWaitingList* newPassedWaitingList(int32_t searchOrder, int32_t representation, const System* system,
                                        bool sweepLine)
{
    // The codes are those of makeStateOrder: 0 queue, 1 stack, 2 priority.
    int32_t orderCode;
    switch (searchOrder) {
    case 0:
        orderCode = 0;
        break;
    case 1:
    case 2:
    case 4:
        orderCode = 1;
        break;
    case 3:
    case 5:
        orderCode = 2;
        break;
    default:
        throw Bug("Order not supported");
    }
    // Sweeping needs a system with progress measures; a null system never sweeps.
    const bool sweep = sweepLine && system != nullptr && !system->progressMeasures.empty();
    // Owned here so that the list is deleted if setProperty throws.
    std::unique_ptr<PassedWaitingList> list;
    switch (representation) {
    case 0:
    case 1:
        list.reset(sweep ? static_cast<PassedWaitingList*>(new CSSSweepLinePassedWaitingList)
                         : new CSSPassedWaitingList);
        break;
    case 2:
        // Bit-state hashing bounds memory by itself; it never sweeps.
        list.reset(new CSSBitStateHashingPassedWaitingList);
        break;
    case 3:
        list.reset(sweep ? static_cast<PassedWaitingList*>(new CHSweepLinePassedWaitingList)
                         : new CHPassedWaitingList);
        break;
    default:
        throw Bug("Representation not supported");
    }
    // The order code is passed by address, and it is only valid during this call.
    list->setProperty(&base::keys::STATE_ORDER, &orderCode);
    return list.release();
}
