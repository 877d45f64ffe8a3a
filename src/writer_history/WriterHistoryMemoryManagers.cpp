#include "writer_history/WriterHistoryDurableSubscriptionManager.h"
#include "writer_history/WriterHistoryMemoryI.h"
#include "writer_history/WriterHistoryRemoteReaderManager.h"
#include "writer_history/WriterHistoryVirtualWriterList.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MEMORY);

/*
 * The virtual writer list and the acknowledgement managers of a history that
 * keeps virtual writers (application acknowledgement) or durable
 * subscriptions.
 */

int32_t WriterHistoryMemoryPlugin_createManagers(WriterHistoryMemory *history, const MIGRtpsGuid *virtualGuid)
{
    const HUVA_WriterHistory_Property *p = &history->property;
    if (WriterHistoryMemoryPlugin_createVirtualWriterInfoList(history) != WRITERHISTORY_RESULT_OK) {
        WriterHistoryMemoryPlugin_deleteVirtualWriterInfoList(history);
        return WRITERHISTORY_RESULT_ERROR;
    }
    if (!p->keepVirtualWriters && !p->durableSubscriptionsEnabled) {
        return WRITERHISTORY_RESULT_OK;
    }
    /* Batches announce their own writer's samples per batch: explicit acknowledgement is handled as automatic. */
    const int32_t ackKind =
        (p->batchingEnabled && p->ackKind == WRITERHISTORY_VIRTUAL_WRITER_ACK_KIND_APPLICATION_EXPLICIT) ? 1
                                                                                                         : p->ackKind;
    history->virtualWriterList = WriterHistoryVirtualWriterList_new(
        QEL_TRUE, ackKind, virtualGuid != nullptr ? virtualGuid : &history->writerGuid, &history->writerGuid, nullptr,
        p->maxSamples, p->initialSamples, p->initialVirtualWriters, p->maxVirtualWriters, nullptr,
        p->keepVirtualWriters ? QEL_TRUE : QEL_FALSE, QEL_TRUE);
    if (history->virtualWriterList == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_CREATE_s, "virtual writer list");
        return WRITERHISTORY_RESULT_ERROR;
    }
    const WriterHistoryRemoteReaderManagerSizes sizes = {p->maxRemoteReaders, p->maxAppAckRemoteReaders,
                                                         p->maxVirtualWriters, p->maxSamples};
    history->remoteReaderManager = WriterHistoryRemoteReaderManager_new(
        &sizes, history->virtualWriterList, nullptr, &history->writerGuid, nullptr, &history->nextSn);
    if (history->remoteReaderManager == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_CREATE_s, "remote reader manager");
        WriterHistoryMemoryPlugin_deleteManagers(history);
        return WRITERHISTORY_RESULT_ERROR;
    }
    if (p->durableSubscriptionsEnabled) {
        const WriterHistoryDurableSubscriptionManagerSettings settings = {p->maxVirtualWriters, p->maxSamples, 0,
                                                                          history->writerGuid};
        history->durableSubscriptionManager =
            WriterHistoryDurableSubscriptionManager_new(&settings, history->virtualWriterList, nullptr, nullptr);
        if (history->durableSubscriptionManager == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_CREATE_s, "durable subscription manager");
            WriterHistoryMemoryPlugin_deleteManagers(history);
            return WRITERHISTORY_RESULT_ERROR;
        }
    }
    return WRITERHISTORY_RESULT_OK;
}

void WriterHistoryMemoryPlugin_deleteManagers(WriterHistoryMemory *history)
{
    WriterHistoryDurableSubscriptionManager_delete(history->durableSubscriptionManager);
    history->durableSubscriptionManager = nullptr;
    WriterHistoryRemoteReaderManager_delete(history->remoteReaderManager);
    history->remoteReaderManager = nullptr;
    WriterHistoryVirtualWriterList_delete(history->virtualWriterList);
    history->virtualWriterList = nullptr;
    WriterHistoryMemoryPlugin_deleteVirtualWriterInfoList(history);
}
