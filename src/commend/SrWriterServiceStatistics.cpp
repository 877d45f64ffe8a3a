#include <string.h>

#include "commend/SrWriterServiceI.h"
#include "netio/Sender.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_WRITER);

using namespace commendsrw;

namespace {

static_assert(sizeof(COMMENDSrWriterServiceLocalWriterStats) == sizeof(COMMENDLocalWriterStatistics),
              "the local writer's block is the record the operation table exchanges");
static_assert(sizeof(COMMENDSrWriterServiceRemoteReaderStats) == sizeof(COMMENDMatchedSubscriptionStatistics),
              "a reader's block is the record the operation table exchanges");
static_assert(sizeof(COMMENDSrWriterServiceLocatorStats) == 10 * sizeof(COMMENDStatisticsCounter),
              "a locator's block is its ten pairs");

const int32_t kLocatorCounters = 10;

const COMMENDStatisticsAccess kAccess = {
    COMMEND_SUBMODULE_MASK_SR_WRITER,       COMMEND_SR_WRITER_TABLE_NAME, COMMEND_SR_REMOTE_READER_TABLE_NAME,
    "copyReadWriteArea of local SRW stats", "copy matched stats",         "copy matched stats"};

/* The object id of the writer named by the weak reference; logs and fails when it is gone. */
QELBool writerObjectIdOf(COMMENDSrWriterService *self, uint32_t *objectIdOut, const REDAWeakReference *writer,
                         REDAWorker *worker)
{
    TableCursor writers;
    if (!writers.start(self->writerCursor[1], COMMEND_SR_WRITER_TABLE_NAME, worker)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(writers.cursor, nullptr, writer)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    *objectIdOut = *(const uint32_t *)REDACursor_getKey(writers.cursor);
    return QEL_TRUE;
}

/*
 * Walks the writer's locator records in key order with the destination's
 * network locator; visit returns false to stop with a failure.
 */
template <typename Visit>
QELBool forEachLocatorOf(COMMENDSrWriterService *self, const REDAWeakReference *writer, REDAWorker *worker, Visit visit)
{
    uint32_t objectId = 0;
    if (!writerObjectIdOf(self, &objectId, writer, worker)) {
        return QEL_FALSE;
    }
    return forEachLocatorRecordOf(
        self->writerLocatorCursor[1], objectId, worker,
        [&](TableCursor *locators, const COMMENDSrWriterServiceLocatorKey *key) {
            QELNetioLocator at;
            if (!QELNetioSender_getLocatorFromWR(self->facade->sender, &at, &key->destination, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "getLocatorFromWR");
                return -1;
            }
            return visit(locators, &at) ? 1 : -1;
        });
}

/* The record of the kind's count and bytes pairs in a block laid out as the locator's: pushed, filtered, heartbeat, repaired, GAP. */
struct KindPairs {
    int32_t kind;
    int32_t locatorPair;
    int32_t readerPair; /* -1: a locator's count of this kind does not reach its readers */
};
const KindPairs kKindPairs[] = {
    {COMMEND_SR_STATS_PUSHED, 0, 0},    {COMMEND_SR_STATS_FILTERED, 2, -1}, {COMMEND_SR_STATS_HEARTBEAT, 4, 4},
    {COMMEND_SR_STATS_REPAIRED, 6, -1}, {COMMEND_SR_STATS_GAP, 8, 12},
};

const KindPairs *pairsOf(int32_t kind)
{
    for (const KindPairs &pairs : kKindPairs) {
        if (pairs.kind == kind) {
            return &pairs;
        }
    }
    return nullptr;
}

void count(COMMENDStatisticsCounter *counters, int32_t pair, uint32_t bytes)
{
    COMMENDStatisticsCounter_add(&counters[pair], 1);
    COMMENDStatisticsCounter_add(&counters[pair + 1], bytes);
}

} // namespace

QELBool COMMENDSrWriterService_getMatchedDestinations(COMMENDWriterService *service, int32_t *countOut,
                                                      QELNetioLocator *locators, const REDAWeakReference *writer,
                                                      REDAWorker *worker)
{
    if (service == nullptr || countOut == nullptr || writer == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    *countOut = 0;
    return forEachLocatorOf(serviceOf(service), writer, worker, [&](TableCursor *, const QELNetioLocator *at) {
        if (locators != nullptr) {
            locators[*countOut] = *at;
        }
        ++*countOut;
        return true;
    });
}

QELBool COMMENDSrWriterService_getLocalWriterStatistics(COMMENDWriterService *service,
                                                        COMMENDLocalWriterStatistics *out,
                                                        const REDAWeakReference *writer, QELBool clearChanges,
                                                        REDAWorker *worker)
{
    return COMMENDStatistics_getLocal(&kAccess, service != nullptr ? serviceOf(service)->writerCursor[1] : nullptr, out,
                                      (int32_t)sizeof(*out), COMMEND_WRITER_STATISTICS_COUNTERS, writer, clearChanges,
                                      worker);
}

QELBool COMMENDSrWriterService_setLocalWriterStatistics(COMMENDWriterService *service,
                                                        const COMMENDLocalWriterStatistics *in,
                                                        const REDAWeakReference *writer, REDAWorker *worker)
{
    return COMMENDStatistics_setLocal(&kAccess, service != nullptr ? serviceOf(service)->writerCursor[1] : nullptr, in,
                                      (int32_t)sizeof(*in), writer, worker);
}

QELBool COMMENDSrWriterService_getMatchedSubscriptionStatistics(COMMENDWriterService *service,
                                                                COMMENDMatchedSubscriptionStatistics *out,
                                                                const void *remoteReaderGuid,
                                                                const REDAWeakReference *writer, QELBool clearChanges,
                                                                REDAWorker *worker)
{
    if (service == nullptr) {
        return QEL_FALSE;
    }
    COMMENDSrWriterService *self = serviceOf(service);
    return COMMENDStatistics_getMatched(&kAccess, self->writerCursor[1], self->remoteReaderCursor[1], out,
                                        (int32_t)sizeof(*out), COMMEND_WRITER_STATISTICS_COUNTERS, remoteReaderGuid,
                                        writer, clearChanges, worker);
}

QELBool COMMENDSrWriterService_setMatchedSubscriptionStatistics(COMMENDWriterService *service,
                                                                const COMMENDMatchedSubscriptionStatistics *in,
                                                                const void *remoteReaderGuid,
                                                                const REDAWeakReference *writer, REDAWorker *worker)
{
    if (service == nullptr) {
        return QEL_FALSE;
    }
    COMMENDSrWriterService *self = serviceOf(service);
    return COMMENDStatistics_setMatched(&kAccess, self->writerCursor[1], self->remoteReaderCursor[1], in,
                                        (int32_t)sizeof(*in), remoteReaderGuid, writer, worker);
}

QELBool COMMENDSrWriterService_getMatchedSubscriptionStatisticsByLocator(COMMENDWriterService *service,
                                                                         COMMENDMatchedSubscriptionStatistics *inOut,
                                                                         const QELNetioLocator *locator,
                                                                         const REDAWeakReference *writer,
                                                                         QELBool clearChanges, REDAWorker *worker)
{
    if (service == nullptr || inOut == nullptr || locator == nullptr || writer == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDStatisticsCounter *sum = COMMENDStatistics_counters(inOut);
    return forEachLocatorOf(serviceOf(service), writer, worker, [&](TableCursor *locators, const QELNetioLocator *at) {
        if (QELNetioLocator_compare(at, locator) != 0) {
            return true;
        }
        COMMENDSrWriterServiceLocatorRW *record = (COMMENDSrWriterServiceLocatorRW *)locators->modify();
        if (record == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "copy matched stats");
            return false;
        }
        COMMENDStatisticsCounter *counters = COMMENDStatistics_counters(&record->statisticsBlock);
        for (int32_t i = 0; i < kLocatorCounters; ++i) {
            sum[i].total += counters[i].total;
            sum[i].change += counters[i].change;
            if (clearChanges) {
                counters[i].change = 0;
            }
        }
        locators->release();
        return true;
    });
}

QELBool COMMENDSrWriterService_setMatchedSubscriptionStatisticsByLocator(COMMENDWriterService *service,
                                                                         const COMMENDMatchedSubscriptionStatistics *in,
                                                                         const QELNetioLocator *locator,
                                                                         const REDAWeakReference *writer,
                                                                         REDAWorker *worker)
{
    if (service == nullptr || in == nullptr || locator == nullptr || writer == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    return forEachLocatorOf(serviceOf(service), writer, worker, [&](TableCursor *locators, const QELNetioLocator *at) {
        if (QELNetioLocator_compare(at, locator) != 0) {
            return true;
        }
        COMMENDSrWriterServiceLocatorRW *record = (COMMENDSrWriterServiceLocatorRW *)locators->modify();
        if (record == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "copy matched stats");
            return false;
        }
        memcpy(&record->statisticsBlock, in, sizeof(record->statisticsBlock));
        locators->release();
        return true;
    });
}

QELBool COMMENDSrWriterServiceMatchedStats_updateLocatorFromRemoteReader(
    uint32_t bytes, COMMENDSrWriterService *self, const COMMENDSrWriterServiceRemoteReaderRW *readerRW, int32_t kind,
    REDACursor *locatorCursor, REDAWorker *worker)
{
    TableCursor own;
    REDACursor *cursor = locatorCursor;
    if (cursor == nullptr) {
        if (!own.start(self->writerLocatorCursor[1], COMMEND_SR_WRITER_LOCATOR_TABLE_NAME, worker)) {
            return QEL_FALSE;
        }
        cursor = own.cursor;
    }
    const KindPairs *pairs = pairsOf(kind);
    const bool multicast = readerRW->multicastLocatorCount > 0;
    const int32_t n = multicast ? readerRW->multicastLocatorCount : readerRW->unicastLocatorCount;
    const REDAWeakReference *records = multicast ? readerRW->multicastLocatorWR : readerRW->unicastLocatorWR;
    for (int32_t i = 0; i < n; ++i) {
        if (!REDACursor_gotoWeakReference(cursor, nullptr, &records[i])) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
            return QEL_FALSE;
        }
        COMMENDSrWriterServiceLocatorRW *locator =
            (COMMENDSrWriterServiceLocatorRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (locator == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
            return QEL_FALSE;
        }
        if (pairs != nullptr) {
            count(COMMENDStatistics_counters(&locator->statisticsBlock), pairs->locatorPair, bytes);
        }
        REDACursor_finishReadWriteArea(cursor);
    }
    return QEL_TRUE;
}

QELBool COMMENDSrWriterServiceMatchedStats_updateRemoteReaderFromLocator(
    uint32_t bytes, const COMMENDSrWriterServiceLocatorRW *locatorRW, int32_t kind, REDACursor *readerCursor)
{
    const KindPairs *pairs = pairsOf(kind);
    for (int32_t i = 0; i < locatorRW->remoteReaderCount; ++i) {
        if (!REDACursor_gotoWeakReference(readerCursor, nullptr, &locatorRW->remoteReaderWR[i])) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_REMOTE_READER_TABLE_NAME);
            return QEL_FALSE;
        }
        COMMENDSrWriterServiceRemoteReaderRW *reader =
            (COMMENDSrWriterServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(readerCursor, nullptr);
        if (reader == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_REMOTE_READER_TABLE_NAME);
            return QEL_FALSE;
        }
        if (pairs != nullptr && pairs->readerPair >= 0) {
            count(reader->statisticsBlock.counters, pairs->readerPair, bytes);
        }
        REDACursor_finishReadWriteArea(readerCursor);
    }
    return QEL_TRUE;
}

QELBool COMMENDSrWriterServiceMatchedStats_updateRemoteReaderTimeOfLastVirtualHbFromLocator(
    REDACursor *readerCursor, COMMENDSrWriterService *self, const COMMENDSrWriterServiceLocatorRW *locatorRW)
{
    const QELNtpTime now = COMMENDServiceSupport_now(self->facade);
    for (int32_t i = 0; i < locatorRW->remoteReaderCount; ++i) {
        if (!REDACursor_gotoWeakReference(readerCursor, nullptr, &locatorRW->remoteReaderWR[i])) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_REMOTE_READER_TABLE_NAME);
            return QEL_FALSE;
        }
        COMMENDSrWriterServiceRemoteReaderRW *reader =
            (COMMENDSrWriterServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(readerCursor, nullptr);
        if (reader == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_REMOTE_READER_TABLE_NAME);
            return QEL_FALSE;
        }
        reader->lastVirtualHeartbeatTime = now;
        REDACursor_finishReadWriteArea(readerCursor);
    }
    return QEL_TRUE;
}
