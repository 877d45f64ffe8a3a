#include <limits.h>

#include "event/Generator.h"
#include "pres/readerqueue/GroupSampleList.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "pres/readerqueue/VirtualWriterListI.h"

uint32_t PRESPsReaderQueue_getReadStateMask(const PRESPsReaderQueue *self)
{
    return PRESReaderQueue_getConditionStateMask(self->readEntryCount, self->unreadEntryCount, self->viewState,
                                                 self->instanceState, self->kind);
}

QELBool PRESPsReaderQueue_hasOutstandingLoans(const PRESPsReaderQueue *self)
{
    return self->outstandingLoanCount != 0 ? QEL_TRUE : QEL_FALSE;
}

void PRESPsReaderQueue_setContentFilter(PRESPsReaderQueue *self, void *filter)
{
    self->contentFilter = filter;
}

void PRESPsReaderQueue_setDeadlinePeriod(PRESPsReaderQueue *self, const QELNtpTime *deadline)
{
    self->property.deadline = *deadline;
    self->hasDeadline = deadline->sec != QEL_NTP_TIME_SEC_MAX ? QEL_TRUE : QEL_FALSE;
}

void PRESPsReaderQueue_setMinimumSeparation(PRESPsReaderQueue *self, const QELNtpTime *separation)
{
    self->property.minimumSeparation = *separation;
}

void PRESPsReaderQueue_setFirstSampleTime(PRESPsReaderQueue *self, const QELNtpTime *time)
{
    if (!self->hasReceivedSample) {
        self->lastSampleTime = *time;
        self->hasReceivedSample = QEL_TRUE;
    }
}

void PRESPsReaderQueue_getRemoteWriterQueueFirstRelevantSn(const PRESPsReaderQueue *, REDASequenceNumber *sn,
                                                           const PRESPsReaderQueueRemoteWriterQueue *writer)
{
    *sn = writer->firstRelevantSn;
}

int32_t PRESPsReaderQueue_getRemoteWriterFreeCount(const PRESPsReaderQueue *self,
                                                   const PRESPsReaderQueueRemoteWriterQueue *writer)
{
    int32_t writerPart = self->property.maxSamplesPerRemoteWriter < 0
                             ? INT32_MAX
                             : self->property.maxSamplesPerRemoteWriter - writer->sampleCount;
    if (writer->maxBatchSampleCount != 0) {
        writerPart /= writer->maxBatchSampleCount;
    }
    int32_t queuePart = INT32_MAX;
    if (self->maxSamples >= 0) {
        queuePart = self->maxSamples - self->remoteWriterSampleCount;
        if (self->property.history.kind == PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST) {
            queuePart += self->entrySampleCount;
        }
    }
    if (self->maxBatchSampleCount != 0) {
        queuePart /= self->maxBatchSampleCount;
    }
    return writerPart < queuePart ? writerPart : queuePart;
}

QELBool PRESPsReaderQueue_checkSampleTime(const PRESPsReaderQueue *self, const PRESReaderQueueSample *sample,
                                          const QELNtpTime *time, const QELNtpTime *tolerance)
{
    int order = QELEvent_compareTime(&sample->sourceTimestamp, &self->lastSourceTimestamp);
    if (order < 0) {
        return QEL_FALSE;
    }
    /* Before the first sample the reference is zero with no writer: a first stamp of zero follows nothing. */
    const bool noReference =
        PRESReaderQueue_isZeroTime(self->lastSourceTimestamp) && MIGRtpsGuid_isZero(&self->lastSourceWriterGuid);
    if (order == 0 && !noReference && sample->entry->hasWriterGuid &&
        REDAOrderedDataType_compareQuadUInt(&sample->entry->remoteWriterGuid, &self->lastSourceWriterGuid) > 0) {
        return QEL_FALSE;
    }
    /* An infinite tolerance accepts a stamp however far ahead of the reception it is, as the keyed twin does. */
    if (tolerance->sec == QEL_NTP_TIME_SEC_MAX) {
        return QEL_TRUE;
    }
    const QELNtpTime earliest = QELEvent_subtractTime(&sample->sourceTimestamp, tolerance);
    return QELEvent_compareTime(&earliest, time) < 0 ? QEL_TRUE : QEL_FALSE;
}
