#include "netio/LocatorList.h"
#include "netio/NetioLog.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(QELNetioLog_g_masks, QEL_NETIO_SUBMODULE_MASK_LOCATOR);

QELNetioLocatorInlineListNode *QELNetioLocatorInlineList_addEA(QELNetioLocatorInlineList *self,
                                                               REDAFastBufferPool *pool,
                                                               const QELNetioLocator *locator)
{
    QELNetioLocatorInlineListNode *node =
        (QELNetioLocatorInlineListNode *)REDAFastBufferPool_getBuffer(pool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
    if (node == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_MALLOC_FAILURE_lu,
                (unsigned long)sizeof(QELNetioLocatorInlineListNode));
        return nullptr;
    }
    node->node.list = nullptr;
    node->node.next = nullptr;
    node->node.prev = nullptr;
    node->locator = *locator;
    node->useCount = 0;
    REDAInlineList_addNodeToFrontEA(&self->list, &node->node);
    return node;
}

QELNetioLocatorInlineListNode *QELNetioLocatorInlineList_find(const QELNetioLocatorInlineList *self,
                                                              const QELNetioLocator *locator)
{
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->list); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        QELNetioLocatorInlineListNode *entry = (QELNetioLocatorInlineListNode *)node;
        if (QELNetioLocator_compare(&entry->locator, locator) == 0) {
            return entry;
        }
    }
    return nullptr;
}

void QELNetioLocatorInlineList_removeEA(QELNetioLocatorInlineList *self, REDAFastBufferPool *pool,
                                        const QELNetioLocator *locator)
{
    QELNetioLocatorInlineListNode *node = QELNetioLocatorInlineList_find(self, locator);
    if (node == nullptr) {
        return;
    }
    REDAInlineList_removeNodeEA(&node->node);
    REDAFastBufferPool_returnBuffer(pool, node);
}

void QELNetioLocatorInlineList_removeAllEA(QELNetioLocatorInlineList *self, REDAFastBufferPool *pool)
{
    REDAInlineListNode *node = REDAInlineList_getFirst(&self->list);
    while (node != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        REDAInlineList_removeNodeEA(node);
        REDAFastBufferPool_returnBuffer(pool, node);
        node = next;
    }
}
