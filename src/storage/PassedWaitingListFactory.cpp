#include "storage/PassedWaitingListFactory.h"

#include "base/Exceptions.h"
#include "storage/CSSPassedWaitingList.h"

#include <memory>

PassedWaitingList* newPassedWaitingList(int32_t searchOrder, int32_t representation, const System*)
{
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
    std::unique_ptr<PassedWaitingList> list;
    switch (representation) {
    case 0:
    case 1:
        list.reset(new CSSPassedWaitingList);
        break;
    case 2:
        throw SystemException("$Checker_is_not_available_yet");
    case 3:
        list.reset(new CHPassedWaitingList);
        break;
    default:
        throw Bug("Representation not supported");
    }
    list->setProperty(&base::keys::STATE_ORDER, &orderCode);
    return list.release();
}
