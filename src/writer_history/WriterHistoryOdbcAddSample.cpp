#include <string.h>

#include "writer_history/WriterHistoryDurableSubscriptionManager.h"
#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"
#include "writer_history/WriterHistoryRemoteReaderManager.h"
#include "writer_history/WriterHistoryTime.h"

namespace {

const REDASequenceNumber WriterHistoryOdbcAdd_g_unknownSn = {-1, 0xFFFFFFFFu};

QELBool WriterHistoryOdbcAdd_isUnknown(const REDASequenceNumber *sn)
{
    return sn->high == -1 && sn->low == 0xFFFFFFFFu ? QEL_TRUE : QEL_FALSE;
}

QELBool WriterHistoryOdbcAdd_sameSn(const REDASequenceNumber *left, const REDASequenceNumber *right)
{
    return left->high == right->high && left->low == right->low ? QEL_TRUE : QEL_FALSE;
}

QELBool WriterHistoryOdbcAdd_isZeroGuid(const MIGRtpsGuid *guid)
{
    static const MIGRtpsGuid zero = {};
    return guid == nullptr || memcmp(guid, &zero, sizeof(zero)) == 0 ? QEL_TRUE : QEL_FALSE;
}

/* A sum of times that stays infinite when either term is. */
QELNtpTime WriterHistoryOdbcAdd_sum(const QELNtpTime *left, const QELNtpTime *right)
{
    if (WriterHistoryTime_isInfinite(left) || WriterHistoryTime_isInfinite(right) ||
        left->sec == QEL_NTP_TIME_SEC_MAX || right->sec == QEL_NTP_TIME_SEC_MAX) {
        return WriterHistoryTime_infinite();
    }
    return WriterHistoryTime_add(left, right);
}

/* The newest entry goes to the front: the replacement searches take the oldest from the back. */
void WriterHistoryOdbcAdd_moveToFront(REDAInlineList *list, REDAInlineListNode *node)
{
    if (node->list != nullptr) {
        REDAInlineList_removeNodeEA(node);
    }
    REDAInlineList_addNodeToFrontEA(list, node);
}

} // namespace

int32_t WriterHistoryOdbcPlugin_addBatchSampleGroup(HUVA_WriterHistory_Plugin *,
                                                    PRESWriterHistoryDriverBatchSampleGroup *,
                                                    HUVA_WriterHistory_Handle, const QELNtpTime *, const QELNtpTime *)
{
    WRITERHISTORY_ODBC_FAIL("WriterHistoryOdbcPlugin_addBatchSampleGroup", "supported");
    return HUVA_WRITER_HISTORY_RETCODE_UNSUPPORTED;
}

int32_t WriterHistoryOdbcPlugin_getNextSn(HUVA_WriterHistory_Plugin *, REDASequenceNumber *nextSns,
                                          HUVA_WriterHistory_Handle handle, int32_t count, const int32_t *)
{
    WriterHistoryOdbc *history = static_cast<WriterHistoryOdbc *>(handle);
    if (WriterHistoryOdbc_refuses(history, "WriterHistoryOdbcPlugin_getNextSn")) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    for (int32_t i = 0; i < count; ++i) {
        nextSns[i] = history->nextSn;
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

namespace {

/* What a failed add has to undo in memory; database work is undone only by the rollbacks of the steps. */
struct WriterHistoryOdbcAddProgress {
    WriterHistoryOdbcSample *sample;
    WriterHistoryOdbcInstance *instance;
    QELBool sampleCounted;
    QELBool unstoredCounted;
    QELBool lastSnChanged;
    REDASequenceNumber oldLastSn;
    /* The sample was to be its coherent set's first: refused, the set is still empty. */
    QELBool setFirstTaken;
};

void WriterHistoryOdbcAdd_cleanup(WriterHistoryOdbc *history, WriterHistoryOdbcAddProgress *progress,
                                  const char *method)
{
    WriterHistoryOdbcSample *sample = progress->sample;
    if (sample == nullptr) {
        return;
    }
    if (history->coherentSetEndSample == sample) {
        history->coherentSetEndSample = nullptr;
    }
    if (progress->setFirstTaken) {
        history->coherentSetFirstSn = WriterHistoryOdbcAdd_g_unknownSn;
    }
    if (WriterHistoryOdbcAdd_sameSn(&history->firstAvailableSn, &sample->parent.sn)) {
        history->firstAvailableSn = WriterHistoryOdbcAdd_g_unknownSn;
    }
    if (progress->lastSnChanged) {
        history->lastSn = progress->oldLastSn;
    }
    if (progress->unstoredCounted) {
        --history->unstoredSampleCount;
    }
    sample->parent.loanCount = 0;
    if (!WriterHistoryOdbcCache_removeNode(&history->sampleCache, &sample->parent.sn)) {
        WRITERHISTORY_ODBC_FAIL(method, "remove sample from cache");
    }
    if (progress->sampleCounted) {
        --history->sampleCount;
        history->statistics.sampleCount = history->sampleCount;
    }
    WriterHistoryOdbcInstance *instance = progress->instance;
    if (instance != nullptr) {
        --instance->sampleCount;
        if (history->inMemoryState && history->property.replaceEmptyInstances && instance->sampleCount == 0) {
            REDAInlineList *list = !instance->parent.registered ? &history->emptyUnregisteredInstances
                                   : instance->parent.disposed  ? &history->emptyDisposedInstances
                                                                : &history->emptyAliveInstances;
            WriterHistoryOdbcAdd_moveToFront(list, &instance->emptyNode);
        }
        if (progress->unstoredCounted) {
            --instance->unstoredSampleCount;
        }
    }
}

/* Room for one more sample of the instance, or of the history; 0, or the refusal with its warning. */
int32_t WriterHistoryOdbcAdd_refuseFull(WriterHistoryOdbc *history, int32_t unstored, const char *method)
{
    if (unstored != 0) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_WARNING, method, WRITERHISTORY_LOG_RESOURCE_CONTENTION);
        return HUVA_WRITER_HISTORY_RETCODE_RESOURCE_CONTENTION;
    }
    (void)history;
    WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_WARNING, method, WRITERHISTORY_LOG_HISTORY_FULL);
    return HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL;
}

/*
 * The info joins the history's list, and the reclaim walk starts at it when nothing before it waits: an end of a
 * set the walk never reaches would be counted as waiting for good.
 */
void WriterHistoryOdbcAdd_linkInfo(WriterHistoryOdbc *history, const WriterHistoryOdbcSample *sample,
                                   WriterHistoryOdbcSampleInfo *info)
{
    REDAInlineList_addNodeToBackEA(&history->sampleInfoList, &info->historyNode);
    const uint8_t state = sample->sampleState;
    if (WriterHistoryOdbcAdd_sameSn(&history->firstNonReclaimableSn, &sample->parent.sn) && state != 1 && state != 2) {
        history->firstNonReclaimableSn = history->nextSn;
    }
    if (WriterHistoryOdbcAdd_sameSn(&history->firstKeepDurationSn, &sample->parent.sn) && state != 1 && state != 3) {
        history->firstKeepDurationSn = history->nextSn;
    }
    if (history->firstNonReclaimableInfo == nullptr && state != 4 && state != 5) {
        history->firstNonReclaimableInfo = info;
    }
}

/* The in-memory info of a new sample with an instance, with its keep-duration deadline. */
QELBool WriterHistoryOdbcAdd_addInfo(WriterHistoryOdbcSampleInfo **out, WriterHistoryOdbc *history,
                                     WriterHistoryOdbcSample *sample, WriterHistoryOdbcInstance *instance,
                                     const char *method)
{
    WriterHistoryOdbcSampleInfo *info =
        static_cast<WriterHistoryOdbcSampleInfo *>(REDAFastBufferPool_getBuffer(history->sampleInfoPool, -1));
    if (info == nullptr) {
        WRITERHISTORY_ODBC_FAIL(method, "get sample info");
        return QEL_FALSE;
    }
    memset(static_cast<void *>(info), 0, sizeof(*info));
    info->sn = sample->parent.sn;
    info->kind = sample->parent.kind;
    info->writerTimestamp = sample->writerTimestamp;
    info->instance = instance;
    const QELNtpTime ownDeadline = WriterHistoryOdbcAdd_sum(&sample->writerTimestamp, &history->sampleKeepDuration);
    if (sample->parent.sn.high == 0 && sample->parent.sn.low == 1) {
        info->keepDurationDeadline = ownDeadline;
    } else {
        info->keepDurationDeadline =
            WriterHistoryOdbcAdd_sum(&history->lastKeepDurationDeadline, &history->sampleKeepDurationStep);
    }
    history->lastKeepDurationDeadline = ownDeadline;
    REDAInlineList_addNodeToBackEA(&instance->sampleInfos, &info->instanceNode);
    WriterHistoryOdbcAdd_linkInfo(history, sample, info);
    *out = info;
    return QEL_TRUE;
}

/*
 * A writer that commits by its period alone returns from any number of adds before a commit, and may send each of
 * those samples: killed before the period ends, their rows are gone but their numbers were used. Before an add returns
 * with a number past the writer row's, the row moves a block of numbers ahead and is committed (with the rows added so
 * far), so that a restart goes on past every number handed out, for one commit more in a block of adds.
 */
const int64_t WriterHistoryOdbcAdd_g_reservedNumbers = 256;

QELBool WriterHistoryOdbcAdd_reserveNumbers(WriterHistoryOdbc *history, const char *method)
{
    const WriterHistoryOdbcDatabaseConnection *connection = history->connection;
    /* Committing every add, or every so many (a restore skips those), leaves no number unbounded. */
    if (connection->autocommitMode || connection->checkpointVolume > 1) {
        return QEL_TRUE;
    }
    REDASequenceNumber last = history->nextSn;
    REDASequenceNumber_minusminus(&last);
    const int64_t used = WriterHistoryOdbc_snToDatabase(&last);
    if (used <= history->reservedSn) {
        return QEL_TRUE;
    }
    const int64_t before = history->reservedSn;
    history->reservedSn = used + WriterHistoryOdbcAdd_g_reservedNumbers - 1;
    if (!WriterHistoryOdbc_updateWriterRow(history, method)) {
        history->reservedSn = before;
        return QEL_FALSE;
    }
    if (!WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction")) {
        WRITERHISTORY_ODBC_FAIL(method, "commit transaction");
        history->reservedSn = before;
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

} // namespace

namespace {

/*
 * A new sample waits for the durable subscriptions and the application
 * acknowledging readers there are now; a virtual writer the list has no room
 * for cannot be waited for. False on a fatal failure (logged).
 */
QELBool WriterHistoryOdbcAddSample_takeAckFlags(WriterHistoryOdbc *history, WriterHistoryOdbcSample *sample,
                                                const char *method)
{
    WriterHistoryVirtualWriterList *list = history->virtualWriterList;
    WriterHistoryVirtualWriter *writer = nullptr;
    QELBool asserted = QEL_FALSE;
    auto assertWriter = [&]() -> QELBool {
        asserted = QEL_TRUE;
        int32_t reason = WRITERHISTORY_VIRTUAL_WRITER_REASON_ERROR;
        writer = WriterHistoryVirtualWriterList_assertVirtualWriter(list, &reason, nullptr, &sample->virtualGuid, 0, 0,
                                                                    0, 0, 0, 0, 0, 0, 0, 0);
        if (writer != nullptr) {
            return QEL_TRUE;
        }
        if (reason == WRITERHISTORY_VIRTUAL_WRITER_REASON_OUT_OF_RESOURCES) {
            WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_CREATE_s, "virtual writer");
            return QEL_TRUE;
        }
        QELLog_printFatalMessage(method, &WRITERHISTORY_LOG_CREATE_s, "virtual writer");
        return QEL_FALSE;
    };
    sample->isDurAck = 1;
    if (history->property.durableSubscriptionsEnabled && history->durSubManager != nullptr && list != nullptr &&
        WriterHistoryDurableSubscriptionManager_getDurSubCount(history->durSubManager) > 0) {
        if (!assertWriter()) {
            return QEL_FALSE;
        }
        if (writer != nullptr) {
            sample->isDurAck = WriterHistoryVirtualWriterList_isSampleDurAck(list, writer, nullptr, &sample->virtualSn,
                                                                             &sample->parent.sn)
                                   ? 1
                                   : 0;
        }
    }
    sample->isAppAck = 1;
    if (history->property.ackKind != 0 && list != nullptr) {
        if (!asserted && !assertWriter()) {
            return QEL_FALSE;
        }
        const int32_t readers =
            history->remoteReaderManager != nullptr
                ? WriterHistoryRemoteReaderManager_getAppAckRemoteReaderCount(history->remoteReaderManager)
                : 0;
        if (readers > 0 && writer != nullptr) {
            sample->isAppAck =
                WriterHistoryVirtualWriterList_isSampleAppAck(list, writer, nullptr, &sample->virtualSn) ? 1 : 0;
            if (sample->isAppAck) {
                ++writer->ackedOnAddCount;
            }
        }
    }
    return QEL_TRUE;
}

} // namespace

int32_t WriterHistoryOdbcPlugin_addSample(
    HUVA_WriterHistory_Plugin *, int32_t *added, HUVA_WriterHistory_Sample **out, int32_t *,
    REDASequenceNumber *firstAvailableSnOut, REDASequenceNumber *firstAvailableSnCopyOut,
    HUVA_WriterHistory_Handle handle, int32_t kind, const HUVA_WriterHistory_InstanceHandle *keyHash,
    const QELNtpTime *sourceTimestamp, int32_t initializeWord, const void *sampleData, void *, const PRESFilterStatus *,
    const MIGRtpsGuid *registrationGuid, const HUVA_WriterHistory_OriginalWriterInfo *originalWriterInfo,
    const HUVA_WriterHistory_OriginalWriterInfo *initializePointer, const QELNtpTime *writerTimestamp, void *,
    int32_t registerIfAbsent, void *, const HUVA_WriterHistory_RelatedIdentity *relatedGuids)
{
    const char *method = "WriterHistoryOdbcPlugin_addSample";
    WriterHistoryOdbc *history = static_cast<WriterHistoryOdbc *>(handle);
    const HUVA_WriterHistory_Property &property = history->property;
    *added = 0;
    if (out != nullptr) {
        *out = nullptr;
    }
    if (!WriterHistoryOdbc_enter(history, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (writerTimestamp != nullptr) {
        history->now = *writerTimestamp;
    } else if (history->clock == nullptr || !history->clock->getTime(history->clock, &history->now)) {
        WRITERHISTORY_ODBC_FAIL(method, "get time");
        history->error = QEL_TRUE;
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    history->nowValue = WriterHistoryTime_toInt64(&history->now);

    /* Ordering by source timestamp: nothing changes before a refusal. */
    const QELBool keyed = property.keyless ? QEL_FALSE : QEL_TRUE;
    const QELBool instanceScope = keyed && property.orderScopeTopic == 0 ? QEL_TRUE : QEL_FALSE;
    QELBool updateInstanceTimestamp = QEL_FALSE;
    /*
     * Ordered across the topic, the instance keeps the latest stamp it took all the same, in memory only: a writer
     * that goes stamps its disposal of the instance with it, and would otherwise be refused.
     */
    QELBool keepTopicTimestamp = QEL_FALSE;
    if (sourceTimestamp != nullptr) {
        if (kind == HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET || property.orderBySourceTimestamp != 1) {
            history->lastSourceTimestamp = *sourceTimestamp;
        } else {
            WriterHistoryOdbcInstance *found = nullptr;
            if (instanceScope) {
                const int32_t present = WriterHistoryOdbcPlugin_instancePresent(&found, history, keyHash);
                if (present != HUVA_WRITER_HISTORY_RETCODE_OK &&
                    present != HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND) {
                    WRITERHISTORY_ODBC_FAIL(method, "find instance");
                    history->error = QEL_TRUE;
                    return HUVA_WRITER_HISTORY_RETCODE_ERROR;
                }
            }
            const QELNtpTime *reference =
                instanceScope ? (found != nullptr ? &found->parent.lastSourceTimestamp : sourceTimestamp)
                              : &history->lastSourceTimestamp;
            if (WriterHistoryTime_compare(sourceTimestamp, reference) >= 0) {
                history->lastSourceTimestamp = *sourceTimestamp;
                updateInstanceTimestamp = instanceScope;
                keepTopicTimestamp = keyed && !instanceScope ? QEL_TRUE : QEL_FALSE;
            } else {
                const QELNtpTime zero = {0, 0};
                const QELNtpTime *tolerance = property.sourceTimestampTolerance.sec == QEL_NTP_TIME_SEC_MAX
                                                  ? &zero
                                                  : &property.sourceTimestampTolerance;
                const QELNtpTime limit = WriterHistoryTime_subtract(reference, tolerance);
                if (WriterHistoryTime_compare(sourceTimestamp, &limit) < 0) {
                    WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_WARNING, method, WRITERHISTORY_LOG_OUT_OF_ORDER);
                    return HUVA_WRITER_HISTORY_RETCODE_TIMESTAMP_ORDER;
                }
                if (found != nullptr) {
                    history->lastSourceTimestamp = found->parent.lastSourceTimestamp;
                }
            }
        }
    }

    /* Expired on arrival: the number is used up, nothing is stored. */
    if (kind == HUVA_WRITER_HISTORY_KIND_WRITE && property.lifespan.sec != QEL_NTP_TIME_SEC_MAX) {
        history->expirationLimit = WriterHistoryTime_subtract(&history->now, &property.lifespan);
        if (WriterHistoryTime_compare(&history->expirationLimit, &history->now) >= 0) {
            if (WriterHistoryOdbcAdd_sameSn(&history->firstAvailableSn, &history->nextSn)) {
                REDASequenceNumber_plusplus(&history->firstAvailableSn);
            }
            REDASequenceNumber_plusplus(&history->nextSn);
            if (history->sampleCount == history->unstoredSampleCount) {
                const char *failure = nullptr;
                if (!WriterHistoryOdbc_updateWriterRow(history, method)) {
                    failure = "update writer history row";
                } else if (history->connection->autocommitMode &&
                           !WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction")) {
                    failure = "commit transaction";
                }
                if (failure != nullptr) {
                    WRITERHISTORY_ODBC_FAIL(method, failure);
                    WriterHistoryOdbcPlugin_rollbackTx(history->connection);
                    history->error = QEL_TRUE;
                    return HUVA_WRITER_HISTORY_RETCODE_ERROR;
                }
            }
            WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_WARNING, method, WRITERHISTORY_LOG_LIFESPAN_EXPIRED);
            return HUVA_WRITER_HISTORY_RETCODE_LIFESPAN_EXPIRED;
        }
    }

    const QELBool ownWriterGuid =
        originalWriterInfo != nullptr &&
                memcmp(&originalWriterInfo->guid, &history->writerGuid, sizeof(history->writerGuid)) == 0
            ? QEL_TRUE
            : QEL_FALSE;
    if (ownWriterGuid) {
        history->nextSn = originalWriterInfo->sn;
    }
    if (originalWriterInfo == nullptr || ownWriterGuid) {
        history->appAck = QEL_FALSE;
        if (history->remoteReaderManager != nullptr) {
            history->remoteReaderManager->skipOwnVirtualWriter = 0;
        }
    }

    int32_t result = HUVA_WRITER_HISTORY_RETCODE_ERROR;
    WriterHistoryOdbcAddProgress progress;
    memset(&progress, 0, sizeof(progress));
    WriterHistoryOdbcSample *sample = nullptr;
    WriterHistoryOdbcInstance *instance = nullptr;
    WriterHistoryOdbcSampleInfo *info = nullptr;
    QELBool changed = QEL_FALSE;
    QELBool aliveNow = QEL_FALSE;
    QELBool unregisteredNow = QEL_FALSE;
    QELBool disposedNow = QEL_FALSE;
    const int32_t cacheResult = WriterHistoryOdbcPlugin_sampleCacheAdd(
        &sample, history, QEL_TRUE, initializeWord, sampleData, keyHash, kind, &history->nextSn,
        &history->lastSourceTimestamp, &history->now, registrationGuid, originalWriterInfo, initializePointer,
        QEL_FALSE, 0, 0, relatedGuids);
    if (cacheResult != HUVA_WRITER_HISTORY_RETCODE_OK) {
        if (cacheResult == HUVA_WRITER_HISTORY_RETCODE_ERROR) {
            WRITERHISTORY_ODBC_FAIL(method, "add sample to cache");
            history->error = QEL_TRUE;
        }
        return cacheResult;
    }
    progress.sample = sample;
    sample->parent.loanCount += 1;

    /* Acknowledgement flags as the writer's readers and durable subscriptions stand now. */
    if (!WriterHistoryOdbcAddSample_takeAckFlags(history, sample, method)) {
        WriterHistoryOdbcPlugin_rollbackTx(history->connection);
        goto done;
    }
    if (!history->keepDurationEnabled) {
        sample->sampleState = 2;
    } else {
        sample->sampleState = history->keepDurationWithAck ? 1 : 3;
    }

    if (kind == HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET) {
        history->coherentChangesActive = QEL_FALSE;
        if (WriterHistoryOdbcAdd_isUnknown(&history->coherentSetFirstSn)) {
            WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_WARNING, method, WRITERHISTORY_LOG_EMPTY_COHERENT_SET);
            result = HUVA_WRITER_HISTORY_RETCODE_EMPTY_COHERENT_SET;
            goto done;
        }
        history->coherentSetFirstSn = WriterHistoryOdbcAdd_g_unknownSn;
        history->coherentSetEndSample = sample;
    } else {
        if (!keyed) {
            if (history->instanceCount != 0) {
                instance = history->odbcInstance;
            }
        } else {
            const int32_t present = WriterHistoryOdbcPlugin_instancePresent(&instance, history, keyHash);
            if (present != HUVA_WRITER_HISTORY_RETCODE_OK &&
                present != HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND) {
                WRITERHISTORY_ODBC_FAIL(method, "find instance");
                goto done;
            }
            if (present != HUVA_WRITER_HISTORY_RETCODE_OK) {
                instance = nullptr;
            }
        }
        if (instance == nullptr) {
            if (!registerIfAbsent) {
                WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_INSTANCE_NOT_FOUND);
                result = HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND;
                goto done;
            }
            const int32_t created = WriterHistoryOdbcPlugin_addInstance(&instance, history, keyHash, sampleData,
                                                                        &history->lastSourceTimestamp);
            if (created != HUVA_WRITER_HISTORY_RETCODE_OK) {
                if (created == HUVA_WRITER_HISTORY_RETCODE_ERROR) {
                    WRITERHISTORY_ODBC_FAIL(method, "add instance");
                }
                result = created;
                instance = nullptr;
                goto done;
            }
            if (!property.keyless) {
                instance = nullptr;
                if (WriterHistoryOdbcPlugin_instancePresent(&instance, history, keyHash) !=
                    HUVA_WRITER_HISTORY_RETCODE_OK) {
                    WRITERHISTORY_ODBC_FAIL(method, "find instance");
                    goto done;
                }
            } else {
                instance = history->odbcInstance;
            }
            updateInstanceTimestamp = QEL_FALSE;
        }
        sample->parent.instance = &instance->parent;
        ++instance->sampleCount;
        progress.instance = instance;
        if (history->inMemoryState && property.replaceEmptyInstances && instance->emptyNode.list != nullptr) {
            REDAInlineList_removeNodeEA(&instance->emptyNode);
        }
        if ((kind == HUVA_WRITER_HISTORY_KIND_DISPOSE || kind == HUVA_WRITER_HISTORY_KIND_DISPOSE_UNREGISTER) &&
            history->driverListener.initializeSample != nullptr) {
            HUVA_WriterHistory_RelatedIdentity identity;
            memset(&identity, 0, sizeof(identity));
            if (relatedGuids != nullptr) {
                identity = *relatedGuids;
            }
            const int32_t initialized = history->driverListener.initializeSample(
                &history->driverListener, &sample->parent, &instance->parent, 1, initializeWord, originalWriterInfo,
                initializePointer, 0, &identity, sampleData);
            if (initialized != 0) {
                result = initialized;
                goto done;
            }
            WriterHistoryOdbcPlugin_storeChangeableSampleFields(history, sample);
        }
        /* Keep last: the instance's oldest sample makes way for this one. */
        if (property.historyKind == 0 && instance->sampleCount > property.historyDepth &&
            !WriterHistoryOdbcPlugin_removeOldestInstanceSample(history, instance)) {
            WRITERHISTORY_ODBC_FAIL(method, "remove oldest instance sample");
            goto done;
        }
        if (property.maxSamplesPerInstance != -1 && instance->sampleCount > property.maxSamplesPerInstance) {
            const QELBool room =
                property.keyless
                    ? WriterHistoryOdbcPlugin_createResources(history, QEL_FALSE, QEL_TRUE, QEL_FALSE, QEL_FALSE) == 0
                    : WriterHistoryOdbcPlugin_createInstanceResources(history, instance);
            if (!room) {
                result = WriterHistoryOdbcAdd_refuseFull(history, instance->unstoredSampleCount, method);
                goto done;
            }
        }
        if (history->coherentChangesActive && WriterHistoryOdbcAdd_isUnknown(&history->coherentSetFirstSn)) {
            history->coherentSetFirstSn = sample->parent.sn;
            progress.setFirstTaken = QEL_TRUE;
        }
    }

    ++history->sampleCount;
    progress.sampleCounted = QEL_TRUE;
    history->statistics.sampleCount = history->sampleCount;
    if (history->statistics.peakSampleCount < history->sampleCount) {
        history->statistics.peakSampleCount = history->sampleCount;
    }
    if (property.maxSamples != -1 && history->sampleCount > property.maxSamples &&
        WriterHistoryOdbcPlugin_createResources(history, QEL_FALSE, QEL_TRUE, QEL_FALSE, QEL_FALSE) != 0) {
        result = WriterHistoryOdbcAdd_refuseFull(history, history->unstoredSampleCount, method);
        goto done;
    }

    if (instance != nullptr) {
        const QELBool zeroRegistration = WriterHistoryOdbcAdd_isZeroGuid(registrationGuid);
        if ((kind == HUVA_WRITER_HISTORY_KIND_UNREGISTER || kind == HUVA_WRITER_HISTORY_KIND_DISPOSE_UNREGISTER) &&
            instance->parent.registered && zeroRegistration) {
            instance->parent.registered = 0;
            --history->registeredInstanceCount;
            QELBool removed = QEL_FALSE;
            if (!WriterHistoryOdbcPlugin_checkRemoveInstance(&removed, history, instance, QEL_FALSE)) {
                WRITERHISTORY_ODBC_FAIL(method, "check instance removal");
                goto done;
            }
            unregisteredNow = QEL_TRUE;
            changed = QEL_TRUE;
        }
        if (kind == HUVA_WRITER_HISTORY_KIND_WRITE) {
            if (keyed && (!WriterHistoryTime_isInfinite(&property.deadlinePeriod) || !property.durable)) {
                changed = QEL_TRUE;
            }
            if (!instance->parent.registered) {
                instance->parent.registered = 1;
                /* The one instance of a keyless topic has no row to insert. */
                if (keyed && !instance->inDatabase) {
                    if (!WriterHistoryOdbcPlugin_copyInstanceToOdbc(history, instance)) {
                        WRITERHISTORY_ODBC_FAIL(method, "copy instance");
                        goto done;
                    }
                    if (!WriterHistoryOdbc_executePrepared(history, history->insertInstanceStmt, method,
                                                           "insert instance")) {
                        goto done;
                    }
                    instance->inDatabase = QEL_TRUE;
                }
                ++history->registeredInstanceCount;
                /* The row has to be registered again whatever the durability, or a restore brings the instance
                 * back unregistered. */
                changed = QEL_TRUE;
            }
            if (instance->parent.disposed) {
                instance->parent.disposed = 0;
                if (!history->inMemoryState) {
                    HUVA_WriterHistory_InstanceHandle row;
                    WriterHistoryOdbc_keyHashToRow(&row, &instance->parent.handle);
                    if (!WriterHistoryOdbcDisposedCache_remove(&history->disposedInstanceCache,
                                                               reinterpret_cast<const unsigned char *>(&row))) {
                        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_REMOVE_s,
                                               "instance from cache");
                        goto done;
                    }
                }
                /* The row has to lose its disposed flag whatever the replacement kind, or a restore brings
                 * the instance back disposed. */
                changed = QEL_TRUE;
            }
            if (history->now.sec == QEL_NTP_TIME_SEC_MAX) {
                instance->nextDeadline = WriterHistoryTime_infinite();
            } else if (WriterHistoryTime_isInfinite(&property.deadlinePeriod)) {
                instance->nextDeadline = history->now;
            } else {
                instance->nextDeadline = WriterHistoryOdbcAdd_sum(&history->now, &property.deadlinePeriod);
            }
            if (keyed) {
                instance->aliveTime = history->lastSourceTimestamp;
                aliveNow = QEL_TRUE;
                const int32_t replacement = property.instanceReplacement;
                if (replacement == 1 || replacement == 3 || replacement == 4 || replacement == 5) {
                    changed = QEL_TRUE;
                }
            }
        }
        if (kind == HUVA_WRITER_HISTORY_KIND_DISPOSE || kind == HUVA_WRITER_HISTORY_KIND_DISPOSE_UNREGISTER) {
            if (!instance->parent.disposed) {
                instance->parent.disposed = 1;
                instance->disposeTime = history->lastSourceTimestamp;
                disposedNow = QEL_TRUE;
                changed = QEL_TRUE;
                if (!history->inMemoryState) {
                    HUVA_WriterHistory_InstanceHandle row;
                    WriterHistoryOdbc_keyHashToRow(&row, &instance->parent.handle);
                    if (!WriterHistoryOdbcDisposedCache_add(&history->disposedInstanceCache,
                                                            reinterpret_cast<const unsigned char *>(&row))) {
                        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_ADD_s,
                                               "instance to cache");
                        goto done;
                    }
                }
            }
            if (!instance->parent.registered && (kind == HUVA_WRITER_HISTORY_KIND_DISPOSE || !zeroRegistration)) {
                instance->parent.registered = 1;
                ++history->registeredInstanceCount;
            }
        }
        if (history->inMemoryState && keyed) {
            REDAInlineList *list = aliveNow          ? &history->aliveInstances
                                   : unregisteredNow ? &history->unregisteredInstances
                                   : disposedNow     ? &history->disposedInstances
                                                     : nullptr;
            if (list != nullptr) {
                WriterHistoryOdbcAdd_moveToFront(list, &instance->stateNode);
            }
        }
    }

    if (sample->sampleState != 5) {
        if (!WriterHistoryOdbcPlugin_copyToODBCSample(history, sample)) {
            WRITERHISTORY_ODBC_FAIL(method, "copy sample");
            goto done;
        }
        if (!WriterHistoryOdbc_executePrepared(history, history->insertSampleStmt, method, "insert sample")) {
            WriterHistoryOdbcPlugin_rollbackTx(history->connection);
            goto done;
        }
        sample->inDatabase = QEL_TRUE;
        if (!WriterHistoryOdbcPlugin_storeChangeableSampleFields(history, sample)) {
            WRITERHISTORY_ODBC_FAIL(method, "store changeable sample fields");
            WriterHistoryOdbcPlugin_rollbackTx(history->connection);
            goto done;
        }
    }
    if (instance != nullptr && updateInstanceTimestamp) {
        instance->parent.lastSourceTimestamp = *sourceTimestamp;
        changed = QEL_TRUE;
    } else if (instance != nullptr && keepTopicTimestamp) {
        instance->parent.lastSourceTimestamp = *sourceTimestamp;
    }
    if (instance != nullptr && changed && instance->inDatabase) {
        if (!WriterHistoryOdbcPlugin_copyInstanceStateToOdbc(history, instance)) {
            WRITERHISTORY_ODBC_FAIL(method, "copy instance for update");
            WriterHistoryOdbcPlugin_rollbackTx(history->connection);
            goto done;
        }
        if (!WriterHistoryOdbc_executePrepared(history, history->updateInstanceManualStmt, method, "update instance")) {
            WriterHistoryOdbcPlugin_rollbackTx(history->connection);
            goto done;
        }
    }
    if (sample->sampleState == 5) {
        sample->inDatabase = QEL_FALSE;
        ++history->unstoredSampleCount;
        if (instance != nullptr) {
            ++instance->unstoredSampleCount;
        }
        progress.unstoredCounted = QEL_TRUE;
    }
    progress.oldLastSn = history->lastSn;
    progress.lastSnChanged = QEL_TRUE;
    history->lastSn = sample->parent.sn;
    if (history->sampleCount == history->unstoredSampleCount && !WriterHistoryOdbc_updateWriterRow(history, method)) {
        WriterHistoryOdbcPlugin_rollbackTx(history->connection);
        goto done;
    }
    if (history->connection->autocommitMode &&
        !WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction")) {
        WRITERHISTORY_ODBC_FAIL(method, "commit transaction");
        WriterHistoryOdbcPlugin_rollbackTx(history->connection);
        goto done;
    }
    /* An instance replaced for this sample went with the commit above. */
    history->replacementPending = QEL_FALSE;
    if (firstAvailableSnOut != nullptr) {
        if (!WriterHistoryOdbcPlugin_computeFirstAvailableSn(firstAvailableSnOut, history)) {
            WRITERHISTORY_ODBC_FAIL(method, "compute first available sn");
            goto done;
        }
        if (firstAvailableSnCopyOut != nullptr) {
            *firstAvailableSnCopyOut = *firstAvailableSnOut;
        }
    } else if (firstAvailableSnCopyOut != nullptr &&
               !WriterHistoryOdbcPlugin_computeFirstAvailableSn(firstAvailableSnCopyOut, history)) {
        WRITERHISTORY_ODBC_FAIL(method, "compute first available sn");
        goto done;
    }
    REDASequenceNumber_plusplus(&history->nextSn);
    if (WriterHistoryOdbcPlugin_isSampleNonReclaimable(history, sample, QEL_FALSE)) {
        ++history->nonReclaimableCount;
        if (instance != nullptr) {
            ++instance->nonReclaimableSampleCount;
        }
    }
    if (WriterHistoryOdbcPlugin_isSampleNonReclaimable(history, sample, QEL_TRUE)) {
        ++history->protocolUnackedCount;
    }
    if (history->inMemoryState) {
        if (instance != nullptr) {
            if (!WriterHistoryOdbcAdd_addInfo(&info, history, sample, instance, method)) {
                goto done;
            }
        } else {
            info = WriterHistoryOdbc_takeEndInfo(history);
            if (info == nullptr) {
                WRITERHISTORY_ODBC_FAIL(method, "get sample info");
                goto done;
            }
            memset(static_cast<void *>(info), 0, sizeof(*info));
            info->sn = sample->parent.sn;
            info->writerTimestamp = sample->writerTimestamp;
            info->kind = kind;
            WriterHistoryOdbcAdd_linkInfo(history, sample, info);
        }
    }
    if (instance != nullptr) {
        ++instance->cachedSampleCount;
        ++instance->loanedSampleCount;
    }
    if (history->virtualWriterList != nullptr) {
        WriterHistoryVirtualSample *virtualSample = nullptr;
        if (!WriterHistoryVirtualWriterList_addVirtualSample(
                history->virtualWriterList, &virtualSample, &sample->parent.sn, &sample->parent.sn,
                &history->writerGuid, sample->isAppAck, sample->isDurAck, info)) {
            WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_ADD_s, "virtual sample");
        } else if (info != nullptr) {
            info->virtualSamples[0] = virtualSample;
        }
        if (originalWriterInfo != nullptr && !ownWriterGuid) {
            virtualSample = nullptr;
            if (!WriterHistoryVirtualWriterList_addVirtualSample(
                    history->virtualWriterList, &virtualSample, &sample->parent.sn, &originalWriterInfo->sn,
                    &originalWriterInfo->guid, sample->isAppAck, sample->isDurAck, info)) {
                WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_ADD_s, "virtual sample");
            } else if (info != nullptr) {
                info->virtualSamples[1] = virtualSample;
            }
        }
    }
    {
        WriterHistoryOdbcDatabaseConnection *connection = history->connection;
        if (connection->checkpointVolume > 1 && ++connection->uncommittedCount >= connection->checkpointVolume) {
            connection->uncommittedCount = 0;
            if (!WriterHistoryOdbcPlugin_commitTx(connection, "commit transaction")) {
                /* The rows of the volume are lost to a restart: the caller has to know. */
                WRITERHISTORY_ODBC_FAIL(method, "commit transaction");
                history->error = QEL_TRUE;
                return HUVA_WRITER_HISTORY_RETCODE_ERROR;
            }
        } else if (!WriterHistoryOdbcAdd_reserveNumbers(history, method)) {
            /* The number may be handed out again after a restart: the caller has to know. */
            history->error = QEL_TRUE;
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
    }
    if (out != nullptr) {
        *out = &sample->parent;
    }
    *added = 1;
    return HUVA_WRITER_HISTORY_RETCODE_OK;

done:
    WriterHistoryOdbcAdd_cleanup(history, &progress, method);
    if (result == 1 || result == HUVA_WRITER_HISTORY_RETCODE_ERROR) {
        history->error = QEL_TRUE;
    }
    /*
     * An instance replaced for a sample that is not stored: a failed add keeps it in the tables, for a restart to
     * find; a refused one lets it go, as the records in memory did.
     */
    if (!WriterHistoryOdbc_settleReplacement(history, history->error ? QEL_FALSE : QEL_TRUE, method)) {
        history->error = QEL_TRUE;
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    return result;
}
