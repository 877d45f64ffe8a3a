#include <stddef.h>
#include <string.h>

#include "writer_history/WriterHistoryDurableSubscriptionManager.h"
#include "writer_history/WriterHistoryMemoryI.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MEMORY);

/* The configured durable subscriptions of a history and the hand-over of one subscription's state. */

#define WRITERHISTORY_ACK_KIND_DURABLE 0

int32_t WriterHistoryMemoryPlugin_setDurableSubscriptions(HUVA_WriterHistory_Plugin *table, int32_t *spaceFreed,
                                                          HUVA_WriterHistory_Handle handle,
                                                          const HUVA_WriterHistory_DurableSubscription *subscriptions,
                                                          int32_t count)
{
    WriterHistoryMemory *history = (WriterHistoryMemory *)handle;
    if (spaceFreed != nullptr) {
        *spaceFreed = 0;
    }
    WriterHistoryDurableSubscriptionManager *manager = history->durableSubscriptionManager;
    if (manager == nullptr) {
        return WRITERHISTORY_RESULT_OK;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (WriterHistoryDurableSubscriptionManager_assertDurSub(manager, nullptr, subscriptions[i].name,
                                                                 subscriptions[i].quorum) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_ASSERT_s, "durable subscription");
            return WRITERHISTORY_RESULT_ERROR;
        }
    }
    QELBool removed = QEL_FALSE;
    for (WriterHistoryDurableSubscription *current = WriterHistoryDurableSubscriptionManager_getFirstDurSub(manager);
         current != nullptr;) {
        WriterHistoryDurableSubscription *next = WriterHistoryDurableSubscriptionManager_getNextDurSub(manager);
        bool listed = false;
        for (int32_t i = 0; i < count && !listed; ++i) {
            listed = subscriptions[i].name != nullptr && strcmp(subscriptions[i].name, current->name) == 0;
        }
        if (!listed) {
            WriterHistoryDurableSubscriptionManager_removeDurSub(manager, nullptr, current);
            removed = QEL_TRUE;
        }
        current = next;
    }
    if (!removed) {
        return WRITERHISTORY_RESULT_OK;
    }
    if (WriterHistoryDurableSubscriptionManager_getDurSubCount(manager) > 0 &&
        !WriterHistoryDurableSubscriptionManager_updateDurAckState(manager, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "update dur ack state");
        return WRITERHISTORY_RESULT_ERROR;
    }
    QELBool freed = QEL_FALSE;
    if (WriterHistoryMemoryPlugin_changeNonProtocolAckState(table, &freed, history, WRITERHISTORY_ACK_KIND_DURABLE,
                                                            QEL_TRUE) != WRITERHISTORY_RESULT_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "change dur ack state");
        return WRITERHISTORY_RESULT_ERROR;
    }
    if (spaceFreed != nullptr) {
        *spaceFreed = freed ? 1 : 0;
    }
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_getDurableSubscriptionInfo(HUVA_WriterHistory_Plugin *table, void **info,
                                                             HUVA_WriterHistory_Handle handle, const char *name)
{
    (void)table;
    WriterHistoryMemory *history = (WriterHistoryMemory *)handle;
    *info = nullptr;
    if (history->durableSubscriptionManager == nullptr) {
        return WRITERHISTORY_RESULT_OK;
    }
    WriterHistoryDurableSubscription *subscription =
        WriterHistoryDurableSubscriptionManager_findDurSub(history->durableSubscriptionManager, name);
    if (subscription == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_GET_s, "durable subscription");
        return WRITERHISTORY_RESULT_OK;
    }
    *info = subscription->name;
    return WRITERHISTORY_RESULT_OK;
}

/* The info is a subscription record from its name on, as get_durable_subscription_info handed it out. */
int32_t WriterHistoryMemoryPlugin_setDurableSubscriptionInfo(HUVA_WriterHistory_Plugin *table,
                                                             HUVA_WriterHistory_Handle handle, void *info)
{
    WriterHistoryMemory *history = (WriterHistoryMemory *)handle;
    WriterHistoryDurableSubscriptionManager *manager = history->durableSubscriptionManager;
    if (manager == nullptr || info == nullptr) {
        return WRITERHISTORY_RESULT_OK;
    }
    WriterHistoryDurableSubscription *given = reinterpret_cast<WriterHistoryDurableSubscription *>(
        static_cast<char *>(info) - offsetof(WriterHistoryDurableSubscription, name));
    WriterHistoryDurableSubscription *subscription =
        WriterHistoryDurableSubscriptionManager_findDurSub(manager, given->name);
    if (subscription == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "found durable subscription");
        return WRITERHISTORY_RESULT_ERROR;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&given->virtualWriters); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        WriterHistoryDurableSubscriptionVirtualWriter *record =
            reinterpret_cast<WriterHistoryDurableSubscriptionVirtualWriter *>(node);
        if (!WriterHistoryDurableSubscriptionManager_updateDurSubAckState(
                manager, subscription, nullptr, &record->virtualGuid, nullptr, &record->durAckedIntervals)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "update durable subscription ack state");
            return WRITERHISTORY_RESULT_ERROR;
        }
    }
    QELBool freed = QEL_FALSE;
    if (WriterHistoryMemoryPlugin_changeNonProtocolAckState(table, &freed, history, WRITERHISTORY_ACK_KIND_DURABLE,
                                                            QEL_FALSE) != WRITERHISTORY_RESULT_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "change dur ack state");
        return WRITERHISTORY_RESULT_ERROR;
    }
    return WRITERHISTORY_RESULT_OK;
}
