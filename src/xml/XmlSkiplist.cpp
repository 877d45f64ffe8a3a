#include "xml/XmlLog.h"
#include "xml/XmlSkiplist.h"

QELBool QELXMLSkiplist_create(const char *method, REDASkiplist *list, REDASkiplistDescription *allocator,
                              uint8_t maxLevel, int32_t expectedCount, REDAOrderedDataTypeCompareFunction compare,
                              const char *allocatorName, const char *listName)
{
    if (!REDASkiplist_newDefaultAllocator(allocator, maxLevel, expectedCount)) {
        QELXMLLog_errorWithName(method, QEL_LOG_CREATION_FAILURE_s, allocatorName);
        return QEL_FALSE;
    }
    if (!REDASkiplist_init(list, allocator, compare, nullptr, 0, 0)) {
        QELXMLLog_errorWithName(method, QEL_LOG_INIT_FAILURE_s, listName);
        REDASkiplist_deleteDefaultAllocator(allocator);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void QELXMLSkiplist_destroy(REDASkiplist *list, REDASkiplistDescription *allocator)
{
    REDASkiplist_finalize(list);
    REDASkiplist_deleteDefaultAllocator(allocator);
}
