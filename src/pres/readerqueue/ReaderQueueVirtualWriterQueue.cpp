#include <string.h>

#include "cdr/Guid.h"
#include "event/Generator.h"
#include "mig/WriterInfo.h"
#include "osapi/Clock.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/ReaderQueueVirtualWriterQueueI.h"
#include "pres/readerqueue/VirtualWriter.h"
#include "pres/readerqueue/VirtualWriterList.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

MIGRtpsWriterInfo *PRESReaderQueue_findWriterInfo(MIGRtpsWriterInfoList *writerInfoList,
                                                  const MIGRtpsGuid *remoteWriterGuid,
                                                  const PRESReaderQueueVirtualWriterList *virtualWriterList,
                                                  QELBool checkAllKnown, QELBool *allWritersKnown)
{
    *allWritersKnown = QEL_TRUE;
    QELBool found = QEL_FALSE;
    for (MIGRtpsWriterInfo *info = MIGRtpsWriterInfoList_getFirstWriterInfo(writerInfoList); info != nullptr;
         info = MIGRtpsWriterInfoList_getNextWriterInfo(writerInfoList)) {
        if (memcmp(&info->writerGuid, remoteWriterGuid, sizeof(MIGRtpsGuid)) == 0) {
            found = QEL_TRUE;
            if (!checkAllKnown) {
                return info;
            }
        }
        /* A writer below GROUP access is matched all the same: only the group's writers are in its set. */
        if (checkAllKnown && *allWritersKnown &&
            !(memcmp(&info->writerGuid, remoteWriterGuid, sizeof(MIGRtpsGuid)) == 0 &&
              PRESReaderQueueVirtualWriterList_isBelowGroupWriter(virtualWriterList, remoteWriterGuid)) &&
            !PRESReaderQueueVirtualWriterList_hasRemoteWriter(virtualWriterList, &info->writerGuid)) {
            *allWritersKnown = QEL_FALSE;
        }
    }
    if (!found) {
        return nullptr;
    }
    /* A received list shows one writer info at a time: walk back to the remote writer's. */
    for (MIGRtpsWriterInfo *info = MIGRtpsWriterInfoList_getFirstWriterInfo(writerInfoList); info != nullptr;
         info = MIGRtpsWriterInfoList_getNextWriterInfo(writerInfoList)) {
        if (memcmp(&info->writerGuid, remoteWriterGuid, sizeof(MIGRtpsGuid)) == 0) {
            return info;
        }
    }
    return nullptr;
}

uint32_t PRESReaderQueue_countSequenceNumbers(const REDASequenceNumber *first, const REDASequenceNumber *last)
{
    const int64_t count = ((int64_t)last->high - (int64_t)first->high) * (int64_t)0xFFFFFFFFu +
                          ((int64_t)last->low - (int64_t)first->low + 1);
    if (count <= 0) {
        return 0;
    }
    return count > (int64_t)0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)count;
}

QELBool PRESReaderQueue_getAppAckResponseTime(QELClock *clock, const QELNtpTime *delay, QELNtpTime *time)
{
    if (clock == nullptr || !clock->getTime(clock, time)) {
        return QEL_FALSE;
    }
    *time = QELEvent_addTime(time, delay);
    return QEL_TRUE;
}

void PRESReaderQueue_notePhysicalWriterSn(PRESReaderQueuePhysicalWriter *physical, const REDASequenceNumber *sn)
{
    REDASequenceNumber *numbers[] = {&physical->receivedVirtualSn, &physical->announcedVirtualSn,
                                     &physical->availableVirtualSn};
    for (REDASequenceNumber *number : numbers) {
        if (REDASequenceNumber_compare(number, sn) < 0) {
            *number = *sn;
        }
    }
    if (REDASequenceNumber_compare(&physical->receivedVirtualSn, &physical->announcedVirtualSn) >= 0 &&
        REDASequenceNumber_compare(&physical->receivedVirtualSn, &physical->availableVirtualSn) <= 0) {
        physical->receivedVirtualSn = physical->availableVirtualSn;
        physical->announcedVirtualSn = physical->availableVirtualSn;
    }
}

QELBool PRESReaderQueue_logAssertFailure(const char *method, int32_t failReason, const char *what)
{
    if (failReason == PRES_READER_QUEUE_FAIL_REASON_OUT_OF_RESOURCES) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, method, PRES_RQ_LOG_ASSERT_s, what);
        return QEL_TRUE;
    }
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, PRES_RQ_LOG_ASSERT_s, what);
    return QEL_FALSE;
}

namespace {

bool PRESReaderQueueWriterInfo_sameGuid(const MIGRtpsGuid &left, const MIGRtpsGuid &right)
{
    return memcmp(&left, &right, sizeof(MIGRtpsGuid)) == 0;
}

/* The virtual writer a writer info names: the writer's own, or one asserted in the list. */
PRESReaderQueueVirtualWriter *PRESReaderQueueWriterInfo_virtualWriter(const PRESReaderQueueWriterInfoTarget *t,
                                                                      const MIGRtpsGuid &virtualGuid)
{
    if (t->virtualWriter != nullptr && PRESReaderQueueWriterInfo_sameGuid(virtualGuid, *t->virtualGuid)) {
        return t->virtualWriter;
    }
    int32_t reason = 0;
    PRESReaderQueueVirtualWriter *virtualWriter =
        PRESReaderQueueVirtualWriterList_assertVirtualWriter(t->list, t->reader, &reason, &virtualGuid, t->fullState);
    if (virtualWriter == nullptr) {
        if (reason == PRES_READER_QUEUE_FAIL_REASON_OUT_OF_RESOURCES) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, t->method, PRES_RQ_LOG_TEXT_s, "exceeded max remote virtual writers");
        } else {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, t->method, PRES_RQ_LOG_ASSERT_s, "virtual writer");
        }
    }
    return virtualWriter;
}

/* A record's update from a HEARTBEAT that says nothing of its virtual writer. */
void PRESReaderQueueWriterInfo_updateUnannounced(PRESReaderQueuePhysicalWriter *physical,
                                                 MIGRtpsWriterInfoList *writerInfoList)
{
    PRESReaderQueueVirtualWriter *virtualWriter = physical->virtualWriter;
    const REDASequenceNumber unknown = {-1, 0xFFFFFFFFu};
    MIGRtpsVirtualWriterInfo info;
    memset(&info, 0, sizeof(info));
    info.virtualGuid = virtualWriter->virtualGuid;
    info.lastReceivedVirtualSn = unknown;
    info.lastAvailableVirtualSn = unknown;
    info.lastReceivedRtpsSn = unknown;
    info.lastAvailableRtpsSn = unknown;
    REDASequenceNumber highest;
    MIGRtpsWriterInfoList_getLastAvailableVirtualSn(writerInfoList, &highest, &virtualWriter->virtualGuid);
    PRESReaderQueueVirtualWriter_updatePhysicalWriterFromWriterInfo(virtualWriter, physical, &info, &highest);
}

} // namespace

QELBool PRESReaderQueue_applyWriterInfo(const PRESReaderQueueWriterInfoTarget *t, MIGRtpsWriterInfoList *writerInfoList,
                                        QELBool *newPhysicalWriter)
{
    QELBool allWritersKnown = QEL_TRUE;
    MIGRtpsWriterInfo *own =
        PRESReaderQueue_findWriterInfo(writerInfoList, t->remoteWriterGuid, t->list, t->groupScope, &allWritersKnown);
    if (own == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, t->method, PRES_RQ_LOG_GET_s, "writer info");
        return QEL_FALSE;
    }
    QELBool available = QEL_FALSE;
    MIGRtpsGuid previousGuid;
    REDASequenceNumber highest = {-1, 0xFFFFFFFFu};
    bool firstInfo = true;
    for (MIGRtpsVirtualWriterInfo *info = MIGRtpsWriterInfo_getFirstVirtualWriterInfo(own); info != nullptr;
         info = MIGRtpsWriterInfo_getNextVirtualWriterInfo(own)) {
        const MIGRtpsVirtualWriterInfo current = *info;
        PRESReaderQueueVirtualWriter *virtualWriter = PRESReaderQueueWriterInfo_virtualWriter(t, current.virtualGuid);
        if (virtualWriter == nullptr) {
            continue;
        }
        QELBool existed = QEL_FALSE;
        PRESReaderQueuePhysicalWriter *physical =
            t->ops->assertPhysicalWriter(t->queue, t->writer, virtualWriter, &existed);
        if (physical == nullptr) {
            continue;
        }
        physical->allWritersKnown = allWritersKnown;
        if (!existed) {
            if (newPhysicalWriter != nullptr) {
                *newPhysicalWriter = QEL_TRUE;
            }
            if (t->appAck) {
                t->ops->acknowledgeAll(t->queue, virtualWriter);
            }
        }
        if (firstInfo || !PRESReaderQueueWriterInfo_sameGuid(previousGuid, current.virtualGuid)) {
            MIGRtpsWriterInfoList_getLastAvailableVirtualSn(writerInfoList, &highest, &current.virtualGuid);
        }
        firstInfo = false;
        previousGuid = current.virtualGuid;
        PRESReaderQueueVirtualWriter_updatePhysicalWriterFromWriterInfo(virtualWriter, physical, &current, &highest);
        physical->writerInfoSeen = QEL_TRUE;
        available |= t->ops->commit(t->queue, virtualWriter, t->context);
    }
    for (PRESReaderQueuePhysicalWriter *physical = t->ops->firstRecord(t->queue, t->writer); physical != nullptr;
         physical = t->ops->nextRecord(t->queue, t->writer)) {
        if (physical->writerInfoSeen) {
            continue;
        }
        physical->allWritersKnown = allWritersKnown;
        PRESReaderQueueWriterInfo_updateUnannounced(physical, writerInfoList);
        available |= t->ops->commit(t->queue, physical->virtualWriter, t->context);
    }
    for (PRESReaderQueuePhysicalWriter *physical = t->ops->firstRecord(t->queue, t->writer); physical != nullptr;
         physical = t->ops->nextRecord(t->queue, t->writer)) {
        physical->writerInfoSeen = QEL_FALSE;
    }
    /* The streams other writers of the list deliver: this writer may deliver them too. */
    for (MIGRtpsWriterInfo *other = MIGRtpsWriterInfoList_getFirstWriterInfo(writerInfoList); other != nullptr;
         other = MIGRtpsWriterInfoList_getNextWriterInfo(writerInfoList)) {
        if (PRESReaderQueueWriterInfo_sameGuid(other->writerGuid, *t->remoteWriterGuid)) {
            continue;
        }
        for (MIGRtpsVirtualWriterInfo *info = MIGRtpsWriterInfo_getFirstVirtualWriterInfo(other); info != nullptr;
             info = MIGRtpsWriterInfo_getNextVirtualWriterInfo(other)) {
            const MIGRtpsVirtualWriterInfo current = *info;
            PRESReaderQueueVirtualWriter *virtualWriter =
                PRESReaderQueueWriterInfo_virtualWriter(t, current.virtualGuid);
            if (virtualWriter == nullptr) {
                continue;
            }
            QELBool existed = QEL_FALSE;
            PRESReaderQueuePhysicalWriter *physical =
                t->ops->assertPhysicalWriter(t->queue, t->writer, virtualWriter, &existed);
            if (physical == nullptr || existed) {
                continue;
            }
            if (t->appAck) {
                t->ops->acknowledgeAll(t->queue, virtualWriter);
            }
            MIGRtpsWriterInfoList_getLastAvailableVirtualSn(writerInfoList, &highest, &current.virtualGuid);
            PRESReaderQueueVirtualWriter_updatePhysicalWriterFromWriterInfo(virtualWriter, physical, &current,
                                                                            &highest);
            available |= t->ops->commit(t->queue, virtualWriter, t->context);
        }
    }
    return available;
}
