#ifndef QEL_PRES_PSSERVICE_PSWRITERLISTEDLOCATORSI_H
#define QEL_PRES_PSSERVICE_PSWRITERLISTEDLOCATORSI_H

#include "netio/Locator.h"
#include "osapi/Heap.h"
#include "reda/InlineList.h"

/*
 * A list's locators in one array, as the protocol writers read a directed sample's: in place for a few, else from
 * the heap. The caller tells where each node keeps its locator (null: none, skipped).
 */
class PRESPsWriterListedLocators {
public:
    PRESPsWriterListedLocators() = default;
    PRESPsWriterListedLocators(const PRESPsWriterListedLocators &) = delete;
    PRESPsWriterListedLocators &operator=(const PRESPsWriterListedLocators &) = delete;
    ~PRESPsWriterListedLocators()
    {
        if (array != inPlace_) {
            QELOsapiHeap_freeArray(array);
        }
    }
    template <typename LocatorOf>
    bool copy(const REDAInlineList *list, LocatorOf locatorOf)
    {
        const int32_t size = REDAInlineList_getSize(list);
        if (size > kInPlace) {
            QELNetioLocator *allocated = nullptr;
            if (QELOsapiHeap_allocateArray(&allocated, size, QELNetioLocator) == nullptr) {
                return false;
            }
            array = allocated;
        }
        for (const REDAInlineListNode *node = REDAInlineList_getFirst(list); node != nullptr && count < size;
             node = REDAInlineListNode_getNext(node)) {
            const QELNetioLocator *locator = locatorOf(node);
            if (locator != nullptr) {
                array[count++] = *locator;
            }
        }
        return true;
    }

    QELNetioLocator *array = inPlace_;
    int32_t count = 0;

private:
    static const int32_t kInPlace = 4;
    QELNetioLocator inPlace_[kInPlace];
};

#endif
