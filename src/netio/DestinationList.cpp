#include "netio/LocatorList.h"
#include "netio/NetioLog.h"
#include "reda/ExclusiveArea.h"
#include "reda/FastBufferPool.h"
#include "reda/Worker.h"

QEL_LOG_SITE(QELNetioLog_g_masks, QEL_NETIO_SUBMODULE_MASK_LOCATOR);

namespace {

QELBool enterArea(QELNetioDestinationList *self, REDAWorker *worker)
{
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->ea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_WORKER_EA_FAILURE_s, REDAWorker_getName(worker));
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool leaveArea(QELNetioDestinationList *self, REDAWorker *worker)
{
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->ea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_WORKER_EA_FAILURE_s, REDAWorker_getName(worker));
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

} // namespace

QELBool QELNetioDestinationList_init(QELNetioDestinationList *self, REDAExclusiveArea *ea)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth.initial = 2;
    property.growth.maximal = -1;
    property.growth.increment = -1;
    /* The node holds pointers: aligned for them. */
    self->pool = REDAFastBufferPool_new((int32_t)sizeof(QELNetioLocatorInlineListNode),
                                        (int32_t)alignof(QELNetioLocatorInlineListNode), &property);
    if (self->pool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_CREATE_FAILURE_s, "pool");
        return QEL_FALSE;
    }
    REDAInlineList_init(&self->list.list);
    self->ea = ea;
    return QEL_TRUE;
}

void QELNetioDestinationList_finalize(QELNetioDestinationList *self)
{
    if (self->pool != nullptr) {
        QELNetioLocatorInlineList_removeAllEA(&self->list, self->pool);
        REDAFastBufferPool_delete(self->pool);
        self->pool = nullptr;
    }
    self->ea = nullptr;
}

QELBool QELNetioDestinationList_assert(QELNetioDestinationList *self, const QELNetioLocator *locators,
                                       int32_t count, QELBool *added, REDAWorker *worker)
{
    if (added != nullptr) {
        *added = QEL_FALSE;
    }
    if (!enterArea(self, worker)) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    for (int32_t i = 0; i < count; ++i) {
        QELNetioLocatorInlineListNode *node = QELNetioLocatorInlineList_find(&self->list, &locators[i]);
        if (node == nullptr) {
            node = QELNetioLocatorInlineList_addEA(&self->list, self->pool, &locators[i]);
            if (node == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_ADD_FAILURE_s, "node");
                ok = QEL_FALSE;
                break;
            }
            if (added != nullptr) {
                *added = QEL_TRUE;
            }
        }
        ++node->useCount;
    }
    if (!leaveArea(self, worker)) {
        ok = QEL_FALSE;
    }
    return ok;
}

QELBool QELNetioDestinationList_remove(QELNetioDestinationList *self, const QELNetioLocator *locators,
                                       int32_t count, QELBool force, QELBool *removed, REDAWorker *worker)
{
    if (removed != nullptr) {
        *removed = QEL_FALSE;
    }
    if (!enterArea(self, worker)) {
        return QEL_FALSE;
    }
    for (int32_t i = 0; i < count; ++i) {
        QELNetioLocatorInlineListNode *node = QELNetioLocatorInlineList_find(&self->list, &locators[i]);
        if (node == nullptr) {
            continue;
        }
        if (--node->useCount <= 0 || force) {
            REDAInlineList_removeNodeEA(&node->node);
            REDAFastBufferPool_returnBuffer(self->pool, node);
            if (removed != nullptr) {
                *removed = QEL_TRUE;
            }
        }
    }
    leaveArea(self, worker);
    return QEL_TRUE;
}

QELBool QELNetioDestinationList_startIteration(QELNetioDestinationList *self,
                                               QELNetioLocatorInlineListNode **first, REDAWorker *worker)
{
    *first = nullptr;
    if (!enterArea(self, worker)) {
        return QEL_FALSE;
    }
    *first = (QELNetioLocatorInlineListNode *)REDAInlineList_getFirst(&self->list.list);
    return QEL_TRUE;
}

QELBool QELNetioDestinationList_endIteration(QELNetioDestinationList *self, REDAWorker *worker)
{
    return leaveArea(self, worker);
}
