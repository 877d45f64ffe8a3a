#include "xml/XmlLog.h"
#include "xml/XmlSkiplist.h"

QEL_LOG_SITE(QELXMLLog_g_masks, QEL_XML_SUBMODULE_MASK_PARSER);

QELBool QELXMLSkiplist_create(const char *method, REDASkiplist *list, REDASkiplistDescription *allocator,
                              uint8_t maxLevel, int32_t expectedCount, REDAOrderedDataTypeCompareFunction compare,
                              const char *allocatorName, const char *listName)
{
    if (!REDASkiplist_newDefaultAllocator(allocator, maxLevel, expectedCount)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_CREATION_FAILURE_s, allocatorName);
        return QEL_FALSE;
    }
    if (!REDASkiplist_init(list, allocator, compare, nullptr, 0, 0)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_INIT_FAILURE_s, listName);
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
