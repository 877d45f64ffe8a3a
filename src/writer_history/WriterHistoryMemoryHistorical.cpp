#include <stddef.h>
#include <string.h>

#include "mig/WriterInfo.h"
#include "writer_history/WriterHistoryMemoryI.h"
#include "writer_history/WriterHistoryMemoryVirtualWriterInfo.h"
#include "writer_history/WriterHistoryVirtualWriterList.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MEMORY);

/* A stored sample offered again to the topic-query session; SN helpers of virtual writers. */

int32_t WriterHistoryMemoryPlugin_addHistoricalSample(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Sample **out,
                                                      int32_t *sessionIndex, REDASequenceNumber *firstSn,
                                                      REDASequenceNumber *secondSn, HUVA_WriterHistory_Handle handle,
                                                      HUVA_WriterHistory_Sample *stored,
                                                      const QELNtpTime *sourceTimestamp, int32_t endianness,
                                                      void *handedOn, const QELNtpTime *nowArgument, int32_t flags,
                                                      const HUVA_WriterHistory_RelatedIdentity *relatedIdentity)
{
    (void)table;
    (void)handedOn;
    (void)flags;
    WriterHistoryMemory *history = (WriterHistoryMemory *)handle;
    *out = nullptr;
    if (history->topicQuerySessionIndex == -1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_PRECONDITION_s, "historical data not enabled for this writer");
        return 1;
    }
    if (stored == nullptr || stored->entryCount < 1 || stored->virtualSamples[0] == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_PRECONDITION);
        return 1;
    }
    const QELNtpTime now = WriterHistoryMemoryPlugin_now(history, nowArgument);
    WriterHistoryMemoryEntry *entry = (WriterHistoryMemoryEntry *)stored->virtualSamples[0];
    const WriterHistoryVirtualSampleInfo *first = WriterHistoryMemoryListNode_record<WriterHistoryVirtualSampleInfo>(
        REDAInlineList_getFirst(&entry->virtualSamples));
    HUVA_WriterHistory_OriginalWriterInfo original;
    HUVA_WriterHistory_OriginalWriterInfo related;
    static const MIGRtpsGuid zero = {};
    WriterHistoryMemorySampleArguments arguments;
    memset(&arguments, 0, sizeof(arguments));
    if (first != nullptr && memcmp(&first->virtualWriterGuid, &zero, sizeof(zero)) != 0) {
        original.guid = first->virtualWriterGuid;
        original.sn = first->virtualSn;
        arguments.originalWriterInfo = &original;
    }
    if (first != nullptr && memcmp(&first->relatedSampleGuid, &zero, sizeof(zero)) != 0) {
        related.guid = first->relatedSampleGuid;
        related.sn = first->relatedSampleSn;
        arguments.relatedOriginalWriterInfo = &related;
    }
    arguments.endianness = endianness;
    arguments.allocate = QEL_TRUE;
    arguments.sharedPayload = stored->serializedData;
    arguments.sharedRefCount = stored->refCount;
    arguments.cookie = &stored->cookie;
    arguments.cookieByReference = QEL_TRUE;
    arguments.timestamp = now;
    arguments.sourceTimestamp = sourceTimestamp != nullptr ? *sourceTimestamp : entry->timestamp;
    arguments.filterStatus = &stored->filterStatus;
    arguments.priority = stored->priority;
    arguments.coherentSetSn.high = -1;
    arguments.coherentSetSn.low = 0xFFFFFFFFu;
    arguments.relatedIdentity = relatedIdentity;
    const int32_t result = WriterHistoryMemoryPlugin_addEntryToSession(out, history->topicQuerySessionIndex, history,
                                                                       entry, entry->instance, &arguments);
    if (result == WRITERHISTORY_RESULT_OUT_OF_RESOURCES) {
        return result;
    }
    if (result != WRITERHISTORY_RESULT_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "add entry to historical-data session");
        return result;
    }
    if (sessionIndex != nullptr) {
        *sessionIndex = history->topicQuerySessionIndex;
    }
    WriterHistoryMemoryPlugin_getSessionsFirstAvailableSn(firstSn, secondSn, history, 1, out);
    return WRITERHISTORY_RESULT_OK;
}

/* Without a virtual writer list every answer is the session's own: its next SN. */
int32_t WriterHistoryMemoryPlugin_getVirtualWriterSessionSn(WriterHistoryMemory *history, REDASequenceNumber *out,
                                                            const REDASequenceNumber *virtualSn,
                                                            WriterHistoryVirtualSampleInfo *virtualSample,
                                                            int32_t sessionIndex)
{
    (void)virtualSn;
    WriterHistorySessionManager *manager = history->sessionManager;
    const int32_t index = sessionIndex & (int32_t)WRITERHISTORY_SESSION_INDEX_MASK;
    if (index < 0 || index >= manager->sessionCount) {
        return WRITERHISTORY_RESULT_ERROR;
    }
    if (virtualSample == nullptr || virtualSample->entry == nullptr) {
        *out = *manager->sessions[index].snSource;
        return WRITERHISTORY_RESULT_OK;
    }
    WriterHistoryMemorySessionSampleInfo *info =
        WriterHistoryMemoryEntry_findSessionSampleInfo(virtualSample->entry, index);
    if (info == nullptr) {
        out->high = -1;
        out->low = 0xFFFFFFFFu;
    } else {
        *out = info->sample->sn;
    }
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_getLastVirtualWriterSn(WriterHistoryMemory *history, REDASequenceNumber *out,
                                                         const MIGRtpsGuid *virtualWriter, int32_t sessionIndex)
{
    (void)sessionIndex;
    out->high = 0;
    out->low = 0;
    if (virtualWriter != nullptr && history->virtualWriterList != nullptr) {
        const WriterHistoryVirtualWriter *writer =
            WriterHistoryVirtualWriterList_findVirtualWriter(history->virtualWriterList, virtualWriter);
        if (writer != nullptr && writer->sampleCount > 0) {
            *out = writer->lastVirtualSn;
        }
        return WRITERHISTORY_RESULT_OK;
    }
    /* Without virtual writers the writer's own samples are all there is. */
    if (virtualWriter == nullptr || memcmp(virtualWriter, &history->writerGuid, sizeof(*virtualWriter)) != 0) {
        return WRITERHISTORY_RESULT_OK;
    }
    const WriterHistoryMemoryEntry *last =
        WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(REDAInlineList_getLast(&history->entryList));
    if (last != nullptr) {
        const WriterHistoryVirtualSampleInfo *info = WriterHistoryMemoryListNode_record<WriterHistoryVirtualSampleInfo>(
            REDAInlineList_getLast(&last->virtualSamples));
        if (info != nullptr) {
            *out = info->virtualSn;
        }
    }
    return WRITERHISTORY_RESULT_OK;
}

/* A session's summaries are read as the virtual writer entries of its writer info, from the node linking each. */
static_assert(offsetof(WriterHistoryMemoryVirtualWriterNode, info) -
                      offsetof(WriterHistoryMemoryVirtualWriterNode, sessionNode) ==
                  offsetof(MIGRtpsVirtualWriterInfo, virtualGuid),
              "a summary follows its session link as a virtual writer entry follows its node");
static_assert(offsetof(WriterHistoryMemoryVirtualWriterSummary, firstVirtualSn) ==
                      offsetof(MIGRtpsVirtualWriterInfo, lastReceivedVirtualSn) -
                          offsetof(MIGRtpsVirtualWriterInfo, virtualGuid) &&
                  offsetof(WriterHistoryMemoryVirtualWriterSummary, lastVirtualSn) ==
                      offsetof(MIGRtpsVirtualWriterInfo, lastAvailableVirtualSn) -
                          offsetof(MIGRtpsVirtualWriterInfo, virtualGuid) &&
                  offsetof(WriterHistoryMemoryVirtualWriterSummary, firstSessionSn) ==
                      offsetof(MIGRtpsVirtualWriterInfo, lastReceivedRtpsSn) -
                          offsetof(MIGRtpsVirtualWriterInfo, virtualGuid) &&
                  offsetof(WriterHistoryMemoryVirtualWriterSummary, lastSessionSn) ==
                      offsetof(MIGRtpsVirtualWriterInfo, lastAvailableRtpsSn) -
                          offsetof(MIGRtpsVirtualWriterInfo, virtualGuid),
              "a summary's numbers lie where a virtual writer entry's do");

int32_t WriterHistoryMemoryPlugin_getVirtualWriterInfoList(HUVA_WriterHistory_Plugin *table, void **list,
                                                           HUVA_WriterHistory_Handle handle, int32_t sessionIndex)
{
    (void)table;
    WriterHistoryMemory *history = (WriterHistoryMemory *)handle;
    /*
     * What the session announces: its list of virtual writer summaries, each linked by the node that precedes it,
     * which is the layout of a writer info's virtual writer entry. The whole history's list would name every
     * session's virtual writers under each one.
     */
    const int32_t index = sessionIndex & (int32_t)WRITERHISTORY_SESSION_INDEX_MASK;
    *list = history->virtualWriterInfoListCreated && history->sessionVirtualWriterInfos != nullptr && index >= 0 &&
                    index < history->property.sessionCount
                ? &history->sessionVirtualWriterInfos[index]
                : nullptr;
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_checkSampleKeepDuration(HUVA_WriterHistory_Plugin *table, int32_t *spaceFreed,
                                                          REDASequenceNumber *sns, QELNtpTime *times,
                                                          HUVA_WriterHistory_Handle handle, int32_t n,
                                                          const int32_t *indexes, const QELNtpTime *now)
{
    return WriterHistoryMemoryPlugin_pruneSampleKeepDurationExpiredSamples(table, spaceFreed, sns, times, handle, n,
                                                                           indexes, now);
}

int32_t WriterHistoryMemoryPlugin_addBatchSampleGroupEntryToSessions(WriterHistoryMemoryEntry *entry,
                                                                     WriterHistoryMemory *history, int32_t sessionCount,
                                                                     const int32_t *sessionIndexes,
                                                                     const REDABuffer *cursors)
{
    WriterHistorySessionManager *manager = history->sessionManager;
    for (int32_t i = 0; i < sessionCount; ++i) {
        const int32_t index = sessionIndexes[i];
        if (index < 0 || index >= manager->sessionCount || manager->sessions[index].batchInProgress == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_PRECONDITION);
            return 1;
        }
        HUVA_WriterHistory_Sample *batch = manager->sessions[index].batchInProgress;
        WriterHistoryMemorySessionSampleInfo *info =
            WriterHistoryMemoryEntry_addSessionSampleInfo(history, entry, batch);
        if (info == nullptr) {
            return WRITERHISTORY_RESULT_OUT_OF_RESOURCES;
        }
        if (cursors != nullptr) {
            info->cursorLength = cursors[i].length;
            info->cursorPosition = (int32_t)(intptr_t)cursors[i].pointer;
        }
        batch->virtualSamples[batch->entryCount] = entry;
        ++batch->entryCount;
        ++batch->entryRefCount;
        batch->batchSampleCount += entry->sampleCount;
    }
    return WRITERHISTORY_RESULT_OK;
}
