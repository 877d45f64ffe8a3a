#include <string.h>

#include "cdr/Guid.h"
#include "event/Generator.h"
#include "mig/WriterInfo.h"
#include "osapi/Clock.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/ReaderQueueVirtualWriterQueueI.h"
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
        if (checkAllKnown && *allWritersKnown &&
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
