#include <string.h>

#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"
#include "writer_history/WriterHistoryRemoteReaderManager.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_DATABASE);

namespace {

const REDASequenceNumber WriterHistoryOdbcFind_g_unknownSn = {-1, 0xFFFFFFFFu};

QELBool WriterHistoryOdbcFind_isUnknown(const REDASequenceNumber *sn)
{
    return sn->high == -1 && sn->low == 0xFFFFFFFFu ? QEL_TRUE : QEL_FALSE;
}

/* A sample whose lifespan ran out by now (only writes have one). */
QELBool WriterHistoryOdbcFind_isExpired(WriterHistoryOdbc *history, const WriterHistoryOdbcSample *sample)
{
    const QELNtpTime &lifespan = history->property.lifespan;
    if (sample->parent.kind != HUVA_WRITER_HISTORY_KIND_WRITE || WriterHistoryTime_isInfinite(&lifespan) ||
        lifespan.sec == QEL_NTP_TIME_SEC_MAX) {
        return QEL_FALSE;
    }
    history->expirationLimit = WriterHistoryTime_subtract(&history->now, &lifespan);
    return WriterHistoryTime_compare(&sample->writerTimestamp, &history->expirationLimit) <= 0 ? QEL_TRUE : QEL_FALSE;
}

/* The counters a sample no longer adds to once it is unstored; undone by restore on failure. */
struct WriterHistoryOdbcFindCounts {
    int32_t nonReclaimable;
    int32_t instanceNonReclaimable;
    int32_t protocolUnacked;
};

WriterHistoryOdbcFindCounts WriterHistoryOdbcFind_lowerCounts(WriterHistoryOdbc *history,
                                                              const WriterHistoryOdbcSample *sample)
{
    auto *instance = reinterpret_cast<WriterHistoryOdbcInstance *>(sample->parent.instance);
    WriterHistoryOdbcFindCounts before = {history->nonReclaimableCount,
                                          instance != nullptr ? instance->nonReclaimableSampleCount : 0,
                                          history->protocolUnackedCount};
    if (WriterHistoryOdbcPlugin_isSampleNonReclaimable(history, sample, QEL_FALSE)) {
        --history->nonReclaimableCount;
        if (instance != nullptr) {
            --instance->nonReclaimableSampleCount;
        }
    }
    if (WriterHistoryOdbcPlugin_isSampleNonReclaimable(history, sample, QEL_TRUE)) {
        --history->protocolUnackedCount;
    }
    return before;
}

void WriterHistoryOdbcFind_restoreCounts(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance,
                                         const WriterHistoryOdbcFindCounts &before)
{
    history->nonReclaimableCount = before.nonReclaimable;
    if (instance != nullptr) {
        instance->nonReclaimableSampleCount = before.instanceNonReclaimable;
    }
    history->protocolUnackedCount = before.protocolUnacked;
}

void WriterHistoryOdbcFind_releaseUncached(WriterHistoryOdbc *history, WriterHistoryOdbcSample *sample,
                                           const char *method)
{
    if (!WriterHistoryOdbcPlugin_freeSample(history, sample)) {
        WRITERHISTORY_ODBC_FAIL(method, "free ODBC sample");
    }
}

void WriterHistoryOdbcFind_advanceIfFirst(WriterHistoryOdbc *history, const REDASequenceNumber *sn,
                                          REDASequenceNumber *firstAvailableSnOut, const char *method)
{
    if (REDASequenceNumber_compare(sn, &history->firstAvailableSn) != 0) {
        return;
    }
    if (!WriterHistoryOdbc_advanceFirstAvailableSn(history)) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_FAILURE_s, "advance first available sn");
    }
    *firstAvailableSnOut = history->firstAvailableSn;
}

/* The instance a sample read back belongs to: none for an end of coherent set, the one of a keyless history. */
QELBool WriterHistoryOdbcFind_attachInstance(WriterHistoryOdbc *history, WriterHistoryOdbcSample *sample,
                                             const char *method)
{
    if (sample->parent.kind == HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET) {
        sample->parent.instance = nullptr;
        return QEL_TRUE;
    }
    if (history->property.keyless) {
        sample->parent.instance = &history->odbcInstance->parent;
        return QEL_TRUE;
    }
    HUVA_WriterHistory_InstanceHandle keyHash;
    memset(&keyHash, 0, sizeof(keyHash));
    memcpy(keyHash.keyHash, sample->parent.keyHash.value, sizeof(keyHash.keyHash));
    keyHash.length = sample->parent.keyHash.length;
    WriterHistoryOdbcInstance *instance = nullptr;
    if (WriterHistoryOdbcPlugin_instancePresent(&instance, history, &keyHash) != HUVA_WRITER_HISTORY_RETCODE_OK ||
        instance == nullptr) {
        WRITERHISTORY_ODBC_FAIL(method, "find instance");
        return QEL_FALSE;
    }
    sample->parent.instance = &instance->parent;
    return QEL_TRUE;
}

void WriterHistoryOdbcFind_takeLoan(WriterHistoryOdbcSample *sample)
{
    if (sample->parent.loanCount++ == 0 && sample->parent.instance != nullptr) {
        ++reinterpret_cast<WriterHistoryOdbcInstance *>(sample->parent.instance)->loanedSampleCount;
    }
}

/* The lowest stored number from from on, or nextSn; cached unstored samples are passed over. */
QELBool WriterHistoryOdbcFind_nextStoredSn(WriterHistoryOdbc *history, const REDASequenceNumber *from,
                                           REDASequenceNumber *next, const char *method)
{
    REDASequenceNumber sn = *from;
    for (;;) {
        WriterHistoryOdbcSample *cached = WriterHistoryOdbc_findCachedSample(history, &sn);
        if (cached == nullptr) {
            break;
        }
        if (cached->sampleState != 5) {
            *next = sn;
            return QEL_TRUE;
        }
        REDASequenceNumber_plusplus(&sn);
    }
    history->targetSn = WriterHistoryOdbc_snToDatabase(&sn);
    QELBool found = QEL_FALSE;
    if (!WriterHistoryOdbc_fetchOne(history, history->selectNextRelevantStmt, &found, method, "select next sample",
                                    "fetch next sample")) {
        return QEL_FALSE;
    }
    *next = WriterHistoryOdbc_storedSnFrom(found, history->snColumn, &sn, &history->nextSn);
    return QEL_TRUE;
}

/*
 * A reader that acknowledged (or whose durable subscription acknowledged)
 * everything below floor is not given those samples again: its next number
 * is at least floor, within what the history holds.
 */
void WriterHistoryOdbcFind_raiseToFloor(WriterHistoryOdbc *history, const REDASequenceNumber *floor,
                                        REDASequenceNumber *nextSnOut, const REDASequenceNumber *firstAvailableSnOut)
{
    if (REDASequenceNumber_compare(nextSnOut, floor) >= 0) {
        return;
    }
    if (REDASequenceNumber_compare(floor, &history->nextSn) >= 0) {
        *nextSnOut = history->nextSn;
    } else if (REDASequenceNumber_compare(floor, firstAvailableSnOut) < 0) {
        *nextSnOut = *firstAvailableSnOut;
    } else {
        *nextSnOut = *floor;
    }
}

/* How many numbers from one to the other, counting both, in 64 bits. */
int64_t WriterHistoryOdbcFind_distance(const REDASequenceNumber *from, const REDASequenceNumber *to)
{
    return (int64_t)(to->high - from->high) * 0xFFFFFFFFLL + ((int64_t)to->low - (int64_t)from->low) + 1;
}

const int64_t WriterHistoryOdbcFind_g_readAheadDistance = 1000;

/*
 * Whether a reader's request takes its read-ahead cursor: far behind the
 * newest number, or its cursor already open, and past the last number the
 * cursor was asked for. The cursor lives on the autocommit connection: with
 * a manual transaction an open cursor would hold the commits back.
 */
QELBool WriterHistoryOdbcFind_usesReadAhead(const WriterHistoryOdbc *history, const WriterHistoryRemoteReader *reader,
                                            const REDASequenceNumber *sn)
{
    if (reader == nullptr || reader->statement == nullptr || !history->connection->autocommitMode) {
        return QEL_FALSE;
    }
    const QELBool far = WriterHistoryOdbcFind_distance(sn, &history->nextSn) > WriterHistoryOdbcFind_g_readAheadDistance
                            ? QEL_TRUE
                            : QEL_FALSE;
    return (far || reader->readAheadOpen) && REDASequenceNumber_compare(&reader->readAheadSn, sn) < 0 ? QEL_TRUE
                                                                                                      : QEL_FALSE;
}

void WriterHistoryOdbcFind_closeReadAhead(WriterHistoryOdbc *history, WriterHistoryRemoteReader *reader)
{
    history->connection->driver.SQLFreeStmt(static_cast<DLDRIVEROdbcHandle>(reader->statement), DLDRIVER_ODBC_CLOSE);
    reader->readAheadOpen = 0;
}

/*
 * The row of sn through the reader's read-ahead cursor, into the row image:
 * 1 found, 0 not stored (next: the next stored number when the cursor saw
 * it), -1 failure (logged).
 */
int WriterHistoryOdbcFind_readAhead(WriterHistoryOdbc *history, WriterHistoryRemoteReader *reader,
                                    const REDASequenceNumber *sn, REDASequenceNumber *next, const char *method)
{
    auto statement = static_cast<DLDRIVEROdbcHandle>(reader->statement);
    DLDRIVEROdbc &driver = history->connection->driver;
    reader->readAheadSn = *sn;
    history->targetSn = WriterHistoryOdbc_snToDatabase(sn);
    QELBool fresh = QEL_FALSE;
    auto execute = [&]() -> QELBool {
        if (!WriterHistoryOdbc_checkStatement(history, driver.SQLExecute(statement), statement, QEL_FALSE, method,
                                              "select sample")) {
            return QEL_FALSE;
        }
        reader->readAheadOpen = 1;
        fresh = QEL_TRUE;
        return QEL_TRUE;
    };
    if (!reader->readAheadOpen && !execute()) {
        return -1;
    }
    for (;;) {
        const DLDRIVEROdbcReturn fetched = driver.SQLFetch(statement);
        if (fetched == DLDRIVER_ODBC_NO_DATA) {
            WriterHistoryOdbcFind_closeReadAhead(history, reader);
            if (fresh) {
                return 0;
            }
            if (!execute()) {
                return -1;
            }
            continue;
        }
        if (!WriterHistoryOdbc_checkStatement(history, fetched, statement, QEL_FALSE, method, "fetch sample")) {
            WriterHistoryOdbcFind_closeReadAhead(history, reader);
            return -1;
        }
        const QELBool queriedForSn = fresh;
        fresh = QEL_FALSE;
        if (!WriterHistoryOdbcPlugin_copySampleBigints(history)) {
            WRITERHISTORY_ODBC_FAIL(method, "copy sample bigints");
            WriterHistoryOdbcFind_closeReadAhead(history, reader);
            return -1;
        }
        const REDASequenceNumber rowSn = history->odbcSample->parent.sn;
        const int order = REDASequenceNumber_compare(&rowSn, sn);
        if (order == 0) {
            return 1;
        }
        if (order > 0) {
            /* The number is not stored; the row the cursor stands on is the next one that is. */
            WriterHistoryOdbcFind_closeReadAhead(history, reader);
            *next = rowSn;
            return 0;
        }
        if (queriedForSn) {
            /*
             * Below the number the query asked for: not a number (a damaged row the database orders after them
             * all), so none at or above it can be read; querying again would hand out the same row for ever.
             */
            WriterHistoryOdbcFind_closeReadAhead(history, reader);
            return 0;
        }
        if (WriterHistoryOdbcFind_distance(&rowSn, sn) > WriterHistoryOdbcFind_g_readAheadDistance) {
            WriterHistoryOdbcFind_closeReadAhead(history, reader);
            if (!execute()) {
                return -1;
            }
        }
    }
}

} // namespace

int32_t WriterHistoryOdbcPlugin_findSampleI(WriterHistoryOdbc *history, WriterHistoryOdbcSample **out,
                                            REDASequenceNumber *firstAvailableSnOut, REDASequenceNumber *nextSnOut,
                                            const REDASequenceNumber *snArgument, const MIGRtpsGuid *remoteReaderGuid,
                                            const QELNtpTime *now)
{
    const char *method = "WriterHistoryOdbcPlugin_findSample";
    REDASequenceNumber firstLocal;
    REDASequenceNumber nextLocal;
    REDASequenceNumber *first = firstAvailableSnOut != nullptr ? firstAvailableSnOut : &firstLocal;
    REDASequenceNumber *next = nextSnOut != nullptr ? nextSnOut : &nextLocal;
    *out = nullptr;
    *next = WriterHistoryOdbcFind_g_unknownSn;
    if (!WriterHistoryOdbc_enterAt(history, now, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    const REDASequenceNumber sn = *snArgument;
    WriterHistoryOdbcSample *sample = nullptr;
    if (!WriterHistoryOdbcPlugin_computeFirstAvailableSn(first, history)) {
        WRITERHISTORY_ODBC_FAIL(method, "compute first available sn");
        goto fail;
    }
    sample = WriterHistoryOdbc_findCachedSample(history, &sn);
    if (sample != nullptr && sample->sampleState == 5) {
        sample = nullptr;
        WriterHistoryOdbcFind_advanceIfFirst(history, &sn, first, method);
    } else if (sample == nullptr) {
        history->targetSn = WriterHistoryOdbc_snToDatabase(&sn);
        QELBool found = QEL_FALSE;
        WriterHistoryRemoteReader *reader =
            remoteReaderGuid != nullptr && history->remoteReaderManager != nullptr
                ? WriterHistoryRemoteReaderManager_findRemoteReader(history->remoteReaderManager, remoteReaderGuid,
                                                                    WRITERHISTORY_REMOTE_READER_LIST_ALL)
                : nullptr;
        if (WriterHistoryOdbcFind_usesReadAhead(history, reader, &sn)) {
            const int read = WriterHistoryOdbcFind_readAhead(history, reader, &sn, next, method);
            if (read < 0) {
                goto fail;
            }
            found = read == 1 ? QEL_TRUE : QEL_FALSE;
        } else if (!WriterHistoryOdbc_fetchOne(history, history->findSampleStmt, &found, method, "select sample",
                                               "fetch sample")) {
            goto fail;
        }
        if (!found) {
            WriterHistoryOdbcFind_advanceIfFirst(history, &sn, first, method);
        } else {
            if (!WriterHistoryOdbcPlugin_copySampleBigints(history)) {
                WRITERHISTORY_ODBC_FAIL(method, "copy sample bigints");
                goto fail;
            }
            if (WriterHistoryOdbcPlugin_sampleCacheAdd(&sample, history, QEL_FALSE, -1, nullptr, nullptr, 0, nullptr,
                                                       nullptr, nullptr, nullptr, nullptr, nullptr, QEL_TRUE, 0, 0,
                                                       nullptr) != HUVA_WRITER_HISTORY_RETCODE_OK) {
                WRITERHISTORY_ODBC_FAIL(method, "add sample to cache");
                sample = nullptr;
                goto fail;
            }
            if (!WriterHistoryOdbcFind_attachInstance(history, sample, method)) {
                WriterHistoryOdbcFind_releaseUncached(history, sample, method);
                sample = nullptr;
                goto fail;
            }
        }
    }
    if (sample != nullptr && WriterHistoryOdbcFind_isExpired(history, sample)) {
        if (sample->uncached) {
            WriterHistoryOdbcFind_releaseUncached(history, sample, method);
        } else if (!history->inMemoryState) {
            auto *instance = reinterpret_cast<WriterHistoryOdbcInstance *>(sample->parent.instance);
            const WriterHistoryOdbcFindCounts before = WriterHistoryOdbcFind_lowerCounts(history, sample);
            QELBool removed = QEL_FALSE;
            if (!WriterHistoryOdbcPlugin_checkRemoveSample(history, &removed, nullptr, sample, QEL_TRUE, QEL_TRUE)) {
                WRITERHISTORY_ODBC_FAIL(method, "remove sample");
                if (!removed) {
                    WriterHistoryOdbcFind_restoreCounts(history, instance, before);
                }
                WriterHistoryOdbcPlugin_rollbackTx(history->connection);
                sample = nullptr;
                goto fail;
            }
        }
        sample = nullptr;
    }
    if (WriterHistoryOdbcFind_isUnknown(next)) {
        REDASequenceNumber after = sn;
        REDASequenceNumber_plusplus(&after);
        if (!WriterHistoryOdbcFind_nextStoredSn(history, &after, next, method)) {
            goto fail;
        }
    }
    if (remoteReaderGuid != nullptr && history->remoteReaderManager != nullptr) {
        WriterHistoryRemoteReaderManager *manager = history->remoteReaderManager;
        WriterHistoryRemoteReader *reader = WriterHistoryRemoteReaderManager_findRemoteReader(
            manager, remoteReaderGuid, WRITERHISTORY_REMOTE_READER_LIST_ALL);
        if (reader != nullptr && manager->database != nullptr) {
            if (!WriterHistoryRemoteReaderManager_refreshRemoteReaderInfo(manager, reader, remoteReaderGuid)) {
                WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_FAILURE_s,
                                       "refresh remote reader info from database");
            }
            WriterHistoryOdbcFind_raiseToFloor(history, &reader->firstNonAckSn, next, first);
            if (sample != nullptr && REDASequenceNumber_compare(&sample->parent.sn, &reader->firstNonAckSn) < 0) {
                if (sample->uncached) {
                    WriterHistoryOdbcFind_releaseUncached(history, sample, method);
                }
                sample = nullptr;
            }
        }
    }
    if (sample == nullptr) {
        return HUVA_WRITER_HISTORY_RETCODE_NO_MORE_ITERATION;
    }
    WriterHistoryOdbcFind_takeLoan(sample);
    *out = sample;
    return HUVA_WRITER_HISTORY_RETCODE_OK;

fail:
    history->error = QEL_TRUE;
    return HUVA_WRITER_HISTORY_RETCODE_ERROR;
}

/*
 * The driver asks with the number in requestedSn (passedOn2, when given,
 * holds it instead); the first available number goes to passedOn1 when it is
 * given, and the next stored number back into requestedSn.
 */
int32_t WriterHistoryOdbcPlugin_findSample(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_Sample **sample,
                                           void *passedOn1, const REDASequenceNumber *, const REDASequenceNumber *,
                                           REDASequenceNumber *requestedSn, HUVA_WriterHistory_Handle handle, int32_t,
                                           void *passedOn2, const MIGRtpsGuid *remoteReaderGuid, const QELNtpTime *now)
{
    *sample = nullptr;
    const REDASequenceNumber *sn =
        passedOn2 != nullptr ? static_cast<const REDASequenceNumber *>(passedOn2) : requestedSn;
    if (sn == nullptr) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    const REDASequenceNumber wanted = *sn;
    WriterHistoryOdbcSample *found = nullptr;
    REDASequenceNumber next = WriterHistoryOdbcFind_g_unknownSn;
    int32_t result = WriterHistoryOdbcPlugin_findSampleI(static_cast<WriterHistoryOdbc *>(handle), &found,
                                                         static_cast<REDASequenceNumber *>(passedOn1), &next, &wanted,
                                                         remoteReaderGuid, now);
    if (requestedSn != nullptr && !WriterHistoryOdbcFind_isUnknown(&next)) {
        *requestedSn = next;
    }
    *sample = found != nullptr ? &found->parent : nullptr;
    return result;
}

int32_t WriterHistoryOdbcPlugin_returnSampleLoanI(WriterHistoryOdbc *history, int32_t *removed,
                                                  WriterHistoryOdbcSample *sample, const QELNtpTime *now)
{
    const char *method = "WriterHistoryOdbcPlugin_returnSampleLoanI";
    if (removed != nullptr) {
        *removed = 0;
    }
    if (!WriterHistoryOdbc_enterAt(history, now, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    auto *instance = reinterpret_cast<WriterHistoryOdbcInstance *>(sample->parent.instance);
    if (sample->parent.loanCount > 0 && --sample->parent.loanCount == 0 && instance != nullptr &&
        instance->loanedSampleCount > 0) {
        --instance->loanedSampleCount;
    }
    if (!sample->uncached) {
        if (sample->sampleState != 5 && WriterHistoryOdbcFind_isExpired(history, sample)) {
            if (history->inMemoryState) {
                /* Lifespan pruning owns the in-memory infos: it removes this sample with the others. */
                return HUVA_WRITER_HISTORY_RETCODE_OK;
            }
            WriterHistoryOdbcFind_lowerCounts(history, sample);
            sample->sampleState = 5;
            sample->isAppAck = 1;
            sample->isDurAck = 1;
        }
        if (sample->parent.loanCount == 0 && sample->sampleState == 5) {
            QELBool gone = QEL_FALSE;
            if (!WriterHistoryOdbcPlugin_checkRemoveSample(history, &gone, nullptr, sample, QEL_TRUE, QEL_TRUE)) {
                WRITERHISTORY_ODBC_FAIL(method, "check sample removal");
                history->error = QEL_TRUE;
                return HUVA_WRITER_HISTORY_RETCODE_ERROR;
            }
            if (gone) {
                if (removed != nullptr) {
                    *removed = 1;
                }
                return HUVA_WRITER_HISTORY_RETCODE_OK;
            }
        }
    }
    if (sample->inDatabase && WriterHistoryOdbcPlugin_isSampleChanged(sample)) {
        if (!WriterHistoryOdbcPlugin_copyChangeableToODBCSample(history, sample)) {
            WRITERHISTORY_ODBC_FAIL(method, "copy to ODBC sample for update");
            history->error = QEL_TRUE;
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
        if (!WriterHistoryOdbc_executePrepared(history, history->updateSampleStmt, method, "update sample")) {
            history->error = QEL_TRUE;
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
        if (!WriterHistoryOdbcPlugin_storeChangeableSampleFields(history, sample)) {
            WRITERHISTORY_ODBC_FAIL(method, "store changeable sample fields");
            history->error = QEL_TRUE;
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
    }
    if (sample->uncached && sample->parent.loanCount == 0) {
        WriterHistoryOdbcFind_releaseUncached(history, sample, method);
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_returnSampleLoan(HUVA_WriterHistory_Plugin *, int32_t *removed,
                                                 HUVA_WriterHistory_Handle handle, HUVA_WriterHistory_Sample *sample,
                                                 const QELNtpTime *now)
{
    return WriterHistoryOdbcPlugin_returnSampleLoanI(static_cast<WriterHistoryOdbc *>(handle), removed,
                                                     reinterpret_cast<WriterHistoryOdbcSample *>(sample), now);
}

namespace {

int32_t WriterHistoryOdbcFind_beginIteration(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement,
                                             const REDASequenceNumber *first, QELBool restart, const char *method)
{
    if (!WriterHistoryOdbc_enter(history, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    DLDRIVEROdbc &driver = history->connection->driver;
    if (history->sampleIterationActive && restart && history->iterationStatement != nullptr &&
        !WriterHistoryOdbc_checkStatement(history, driver.SQLFreeStmt(history->iterationStatement, DLDRIVER_ODBC_CLOSE),
                                          history->iterationStatement, QEL_FALSE, method, "close cursor")) {
        history->error = QEL_TRUE;
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    history->targetSn = first != nullptr ? WriterHistoryOdbc_snToDatabase(first) : 0;
    if (!WriterHistoryOdbc_checkStatement(history, driver.SQLExecute(statement), statement, QEL_FALSE, method,
                                          "execute select samples statement")) {
        history->error = QEL_TRUE;
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    history->iterationStatement = statement;
    history->iterationSample = nullptr;
    history->sampleIterationActive = QEL_TRUE;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

} // namespace

int32_t WriterHistoryOdbcPlugin_beginSampleIteration(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_Handle handle,
                                                     int32_t, const REDASequenceNumber *firstSn, int32_t restart)
{
    auto *history = static_cast<WriterHistoryOdbc *>(handle);
    return WriterHistoryOdbcFind_beginIteration(history, history->selectSampleIterationStmt, firstSn, restart,
                                                "WriterHistoryOdbcPlugin_beginSampleIteration");
}

int32_t WriterHistoryOdbcPlugin_beginVirtualSampleIteration(WriterHistoryOdbc *history, int32_t,
                                                            const REDASequenceNumber *firstVirtualSn, QELBool restart)
{
    return WriterHistoryOdbcFind_beginIteration(history, history->selectVirtualSampleIterationStmt, firstVirtualSn,
                                                restart, "WriterHistoryOdbcPlugin_beginVirtualSampleIteration");
}

int32_t WriterHistoryOdbcPlugin_nextSampleI(WriterHistoryOdbc *history, WriterHistoryOdbcSample **out)
{
    const char *method = "WriterHistoryOdbcPlugin_nextSampleI";
    *out = nullptr;
    if (!WriterHistoryOdbc_enter(history, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    DLDRIVEROdbc &driver = history->connection->driver;
    WriterHistoryOdbcSample *sample = nullptr;
    WriterHistoryOdbcInstance *instance = nullptr;
    DLDRIVEROdbcReturn fetched = 0;
    if (history->iterationSample != nullptr) {
        WriterHistoryOdbcSample *previous = history->iterationSample;
        history->iterationSample = nullptr;
        if (WriterHistoryOdbcPlugin_returnSampleLoanI(history, nullptr, previous, nullptr) !=
            HUVA_WRITER_HISTORY_RETCODE_OK) {
            WRITERHISTORY_ODBC_FAIL(method, "return sample loan");
            goto fail;
        }
    }
    if (history->iterationStatement == nullptr) {
        goto fail;
    }
    fetched = driver.SQLFetch(history->iterationStatement);
    if (fetched == DLDRIVER_ODBC_NO_DATA) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    if (!WriterHistoryOdbc_checkStatement(history, fetched, history->iterationStatement, QEL_FALSE, method,
                                          "fetch sample")) {
        driver.SQLFreeStmt(history->iterationStatement, DLDRIVER_ODBC_CLOSE);
        goto fail;
    }
    if (!WriterHistoryOdbcPlugin_copySampleBigints(history)) {
        WRITERHISTORY_ODBC_FAIL(method, "copy sample bigints");
        goto fail;
    }
    sample = WriterHistoryOdbc_findCachedSample(history, &history->odbcSample->parent.sn);
    if (sample == nullptr) {
        if (WriterHistoryOdbcPlugin_sampleCacheAdd(&sample, history, QEL_FALSE, -1, nullptr, nullptr, 0, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr, QEL_FALSE, 0, 0,
                                                   nullptr) != HUVA_WRITER_HISTORY_RETCODE_OK) {
            WRITERHISTORY_ODBC_FAIL(method, "add sample to cache");
            goto fail;
        }
        if (!WriterHistoryOdbcFind_attachInstance(history, sample, method)) {
            if (!WriterHistoryOdbcCache_removeNode(&history->sampleCache, sample)) {
                WRITERHISTORY_ODBC_FAIL(method, "remove sample from cache");
            }
            goto fail;
        }
        instance = reinterpret_cast<WriterHistoryOdbcInstance *>(sample->parent.instance);
        if (instance != nullptr && !history->property.keyless) {
            ++instance->cachedSampleCount;
        }
    }
    WriterHistoryOdbcFind_takeLoan(sample);
    history->iterationSample = sample;
    *out = sample;
    return HUVA_WRITER_HISTORY_RETCODE_OK;

fail:
    history->iterationSample = nullptr;
    history->error = QEL_TRUE;
    return HUVA_WRITER_HISTORY_RETCODE_ERROR;
}

int32_t WriterHistoryOdbcPlugin_nextSample(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_Sample **sample,
                                           HUVA_WriterHistory_Handle handle, int32_t)
{
    WriterHistoryOdbcSample *next = nullptr;
    int32_t result = WriterHistoryOdbcPlugin_nextSampleI(static_cast<WriterHistoryOdbc *>(handle), &next);
    *sample = next != nullptr ? &next->parent : nullptr;
    return result;
}

int32_t WriterHistoryOdbcPlugin_endSampleIteration(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_endSampleIteration";
    if (!WriterHistoryOdbc_enter(history, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (history->iterationSample != nullptr) {
        WriterHistoryOdbcSample *last = history->iterationSample;
        history->iterationSample = nullptr;
        if (WriterHistoryOdbcPlugin_returnSampleLoanI(history, nullptr, last, nullptr) !=
            HUVA_WRITER_HISTORY_RETCODE_OK) {
            WRITERHISTORY_ODBC_FAIL(method, "return sample loan");
            history->error = QEL_TRUE;
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
    }
    if (history->iterationStatement != nullptr &&
        !WriterHistoryOdbc_checkStatement(
            history, history->connection->driver.SQLFreeStmt(history->iterationStatement, DLDRIVER_ODBC_CLOSE),
            history->iterationStatement, QEL_FALSE, method, "close cursor")) {
        history->error = QEL_TRUE;
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    history->sampleIterationActive = QEL_FALSE;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_endSampleIterationForDriver(HUVA_WriterHistory_Plugin *,
                                                            HUVA_WriterHistory_Handle handle, int32_t)
{
    return WriterHistoryOdbcPlugin_endSampleIteration(static_cast<WriterHistoryOdbc *>(handle));
}
