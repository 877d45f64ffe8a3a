#include <string.h>

#include "commend/BeWriterServiceI.h"
#include "netio/Sender.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_BE_WRITER);

namespace {

const REDAWeakReference kNullReference = REDA_WEAK_REFERENCE_INITIALIZER;

const COMMENDStatisticsAccess kAccess = {
    COMMEND_SUBMODULE_MASK_BE_WRITER,       COMMEND_BE_WRITER_TABLE_NAME, COMMEND_BE_REMOTE_READER_TABLE_NAME,
    "copyReadWriteArea of local SRW stats", "copy matched stats",         "copy matched stats"};

/*
 * Walks the writer's groups whose destination resolves to the locator and
 * hands each one's statistics, held, to visit.
 */
template <typename Visit>
QELBool forEachGroupAt(COMMENDBeWriterService *self, const QELNetioLocator *locator, const REDAWeakReference *writer,
                       REDAWorker *worker, Visit visit)
{
    COMMENDBeWriterCursor writers;
    if (!writers.start(self->writerCursor[1], COMMEND_BE_WRITER_TABLE_NAME, worker)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(writers.cursor, nullptr, writer)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_BE_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    const uint32_t writerObjectId = *(const uint32_t *)REDACursor_getKey(writers.cursor);
    COMMENDBeWriterCursor groups;
    if (!groups.start(self->groupCursor[1], COMMEND_BE_GROUP_TABLE_NAME, worker)) {
        return QEL_FALSE;
    }
    const COMMENDBeGroupKey first = COMMENDBeWriterService_groupKey(writerObjectId, -1, &kNullReference, 0);
    QELBool positioned = REDACursor_gotoKeyLargerOrEqual(groups.cursor, nullptr, &first);
    while (positioned) {
        const COMMENDBeGroupKey *key = (const COMMENDBeGroupKey *)REDACursor_getKey(groups.cursor);
        if (key->writerObjectId != writerObjectId) {
            break;
        }
        if (!COMMENDBeWriterService_isNullReference(&key->destination)) {
            QELNetioLocator found;
            if (!QELNetioSender_getLocatorFromWR(self->facade->sender, &found, &key->destination, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "getLocatorFromWR");
                return QEL_FALSE;
            }
            if (QELNetioLocator_compare(&found, locator) == 0) {
                COMMENDBeGroupRW *group = (COMMENDBeGroupRW *)groups.modify();
                if (group == nullptr) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "copy matched stats");
                    return QEL_FALSE;
                }
                visit(COMMENDStatistics_counters(group->statistics));
                groups.release();
            }
        }
        positioned = REDACursor_gotoNext(groups.cursor);
    }
    return QEL_TRUE;
}

} // namespace

QELBool COMMENDBeWriterService_getLocalWriterStatistics(COMMENDWriterService *service,
                                                        COMMENDLocalWriterStatistics *out,
                                                        const REDAWeakReference *writer, QELBool clearChanges,
                                                        REDAWorker *worker)
{
    return COMMENDStatistics_getLocal(
        &kAccess, service != nullptr ? COMMENDBeWriterService_of(service)->writerCursor[1] : nullptr, out,
        (int32_t)sizeof(*out), COMMEND_WRITER_STATISTICS_COUNTERS, writer, clearChanges, worker);
}

QELBool COMMENDBeWriterService_getMatchedSubscriptionStatistics(COMMENDWriterService *service,
                                                                COMMENDMatchedSubscriptionStatistics *out,
                                                                const void *remoteReaderGuid,
                                                                const REDAWeakReference *writer, QELBool clearChanges,
                                                                REDAWorker *worker)
{
    if (service == nullptr) {
        return QEL_FALSE;
    }
    COMMENDBeWriterService *self = COMMENDBeWriterService_of(service);
    return COMMENDStatistics_getMatched(&kAccess, self->writerCursor[1], self->remoteReaderCursor[1], out,
                                        (int32_t)sizeof(*out), COMMEND_WRITER_STATISTICS_COUNTERS, remoteReaderGuid,
                                        writer, clearChanges, worker);
}

QELBool COMMENDBeWriterService_getMatchedSubscriptionStatisticsByLocator(COMMENDWriterService *service,
                                                                         COMMENDMatchedSubscriptionStatistics *out,
                                                                         const QELNetioLocator *locator,
                                                                         const REDAWeakReference *writer,
                                                                         QELBool clearChanges, REDAWorker *worker)
{
    if (service == nullptr || out == nullptr || locator == nullptr || writer == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDStatisticsCounter *sum = COMMENDStatistics_counters(out);
    return forEachGroupAt(COMMENDBeWriterService_of(service), locator, writer, worker,
                          [&](COMMENDStatisticsCounter *counters) {
                              for (int32_t i = 0; i < COMMEND_DESTINATION_GROUP_STATISTICS_COUNTERS; ++i) {
                                  sum[i].total += counters[i].total;
                                  sum[i].change += counters[i].change;
                                  if (clearChanges) {
                                      counters[i].change = 0;
                                  }
                              }
                          });
}

QELBool COMMENDBeWriterService_setLocalWriterStatistics(COMMENDWriterService *service,
                                                        const COMMENDLocalWriterStatistics *in,
                                                        const REDAWeakReference *writer, REDAWorker *worker)
{
    return COMMENDStatistics_setLocal(
        &kAccess, service != nullptr ? COMMENDBeWriterService_of(service)->writerCursor[1] : nullptr, in,
        (int32_t)sizeof(*in), writer, worker);
}

QELBool COMMENDBeWriterService_setMatchedSubscriptionStatistics(COMMENDWriterService *service,
                                                                const COMMENDMatchedSubscriptionStatistics *in,
                                                                const void *remoteReaderGuid,
                                                                const REDAWeakReference *writer, REDAWorker *worker)
{
    if (service == nullptr) {
        return QEL_FALSE;
    }
    COMMENDBeWriterService *self = COMMENDBeWriterService_of(service);
    return COMMENDStatistics_setMatched(&kAccess, self->writerCursor[1], self->remoteReaderCursor[1], in,
                                        (int32_t)sizeof(*in), remoteReaderGuid, writer, worker);
}

QELBool COMMENDBeWriterService_setMatchedSubscriptionStatisticsByLocator(COMMENDWriterService *service,
                                                                         const COMMENDMatchedSubscriptionStatistics *in,
                                                                         const QELNetioLocator *locator,
                                                                         const REDAWeakReference *writer,
                                                                         REDAWorker *worker)
{
    if (service == nullptr || in == nullptr || locator == nullptr || writer == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    const COMMENDStatisticsCounter *given = (const COMMENDStatisticsCounter *)in;
    return forEachGroupAt(
        COMMENDBeWriterService_of(service), locator, writer, worker, [&](COMMENDStatisticsCounter *counters) {
            memcpy(counters, given, sizeof(COMMENDStatisticsCounter) * COMMEND_DESTINATION_GROUP_STATISTICS_COUNTERS);
        });
}

QELBool COMMENDBeWriterServiceMatchedStats_updateRemoteReaderFromGroup(REDAWorker *worker, COMMENDBeWriterService *self,
                                                                       int64_t bytes, const COMMENDBeGroupRW *group,
                                                                       int32_t kind, REDACursor *remoteReaderCursor)
{
    COMMENDBeWriterCursor own;
    REDACursor *cursor = remoteReaderCursor;
    if (cursor == nullptr) {
        if (!own.start(self->remoteReaderCursor[1], COMMEND_BE_REMOTE_READER_TABLE_NAME, worker)) {
            return QEL_FALSE;
        }
        cursor = own.cursor;
    }
    for (int32_t i = 0; i < group->readerSlotCount; ++i) {
        if (!REDACursor_gotoWeakReference(cursor, nullptr, &group->readerSlots[i])) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_BE_REMOTE_READER_TABLE_NAME);
            return QEL_FALSE;
        }
        COMMENDBeRemoteReaderRW *reader = (COMMENDBeRemoteReaderRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (reader == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_BE_REMOTE_READER_TABLE_NAME);
            return QEL_FALSE;
        }
        if (kind & COMMEND_BE_WRITER_STATS_SAMPLE) {
            COMMENDStatisticsCounter_add(&reader->matchedStatistics.pushedSampleCount, 1);
            COMMENDStatisticsCounter_add(&reader->matchedStatistics.pushedSampleBytes, (uint64_t)bytes);
        }
        if (kind & COMMEND_BE_WRITER_STATS_GAP) {
            COMMENDStatisticsCounter_add(&reader->matchedStatistics.sentGapCount, 1);
            COMMENDStatisticsCounter_add(&reader->matchedStatistics.sentGapBytes, (uint64_t)bytes);
        }
        REDACursor_finishReadWriteArea(cursor);
    }
    return QEL_TRUE;
}

QELBool COMMENDBeWriterServiceMatchedStats_updateGroupFromRemoteReader(int64_t bytes,
                                                                       const COMMENDBeRemoteReaderRW *reader,
                                                                       uint32_t writerObjectId, int32_t kind,
                                                                       REDACursor *groupCursor)
{
    const bool multicast = reader->multicastDestinationCount > 0;
    const REDAWeakReference *destinations = multicast ? reader->multicastDestinations : reader->unicastDestinations;
    const int32_t count = multicast ? reader->multicastDestinationCount : reader->unicastDestinationCount;
    for (int32_t i = 0; i < count; ++i) {
        /* Each destination's own group: the first of its kind whose destination is this one. */
        const COMMENDBeGroupKey first =
            COMMENDBeWriterService_groupKey(writerObjectId, INT32_MIN, &destinations[i], multicast ? 1 : 0);
        QELBool positioned = REDACursor_gotoKeyLargerOrEqual(groupCursor, nullptr, &first);
        bool found = false;
        while (positioned) {
            const COMMENDBeGroupKey *key = (const COMMENDBeGroupKey *)REDACursor_getKey(groupCursor);
            if (key->writerObjectId != writerObjectId || key->multicast != (multicast ? 1 : 0)) {
                break;
            }
            if (key->destination.manager == destinations[i].manager && key->destination.slot == destinations[i].slot &&
                key->destination.epoch == destinations[i].epoch) {
                found = true;
                break;
            }
            positioned = REDACursor_gotoNext(groupCursor);
        }
        if (!found) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, COMMEND_BE_GROUP_TABLE_NAME);
            return QEL_FALSE;
        }
        COMMENDBeGroupRW *group = (COMMENDBeGroupRW *)REDACursor_modifyReadWriteArea(groupCursor, nullptr);
        if (group == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_BE_GROUP_TABLE_NAME);
            return QEL_FALSE;
        }
        if (kind & COMMEND_BE_WRITER_STATS_SAMPLE) {
            COMMENDStatisticsCounter_add(&group->groupStatistics.counters[0], 1);
            COMMENDStatisticsCounter_add(&group->groupStatistics.counters[1], (uint64_t)bytes);
        } else if (kind & COMMEND_BE_WRITER_STATS_GAP) {
            COMMENDStatisticsCounter_add(&group->groupStatistics.counters[8], 1);
            COMMENDStatisticsCounter_add(&group->groupStatistics.counters[9], (uint64_t)bytes);
        }
        REDACursor_finishReadWriteArea(groupCursor);
    }
    return QEL_TRUE;
}
