#include <string.h>

#include "event/Generator.h"
#include "pres/readerqueue/PsReaderQueue.h"

static QELBool PRESPsReaderQueue_isZeroGuid(const MIGRtpsGuid *guid)
{
    static const MIGRtpsGuid zero = {};
    return memcmp(guid, &zero, sizeof(zero)) == 0 ? QEL_TRUE : QEL_FALSE;
}

static void PRESPsReaderQueue_clearOwner(PRESPsReaderQueue *self)
{
    memset(&self->ownerGuid, 0, sizeof(self->ownerGuid));
    memset(&self->ownerVirtualGuid, 0, sizeof(self->ownerVirtualGuid));
    self->ownerStrength = PRES_PS_READER_QUEUE_NO_OWNER_STRENGTH;
}

QELBool PRESPsReaderQueue_isNewOwner(const PRESPsReaderQueue *self, const PRESPsReaderQueueRemoteWriterQueue *writer)
{
    if (writer->ownershipStrength != self->ownerStrength) {
        return writer->ownershipStrength > self->ownerStrength ? QEL_TRUE : QEL_FALSE;
    }
    return (PRESPsReaderQueue_isZeroGuid(&self->ownerGuid) ||
            REDAOrderedDataType_compareQuadUInt(&writer->remoteWriterGuid, &self->ownerGuid) <= 0)
               ? QEL_TRUE
               : QEL_FALSE;
}

void PRESPsReaderQueue_updateOwner(PRESPsReaderQueue *self, QELBool excludeCurrentOwner)
{
    MIGRtpsGuid excluded = {};
    QELBool excluding = excludeCurrentOwner && !PRESPsReaderQueue_isZeroGuid(&self->ownerGuid);
    if (excluding) {
        excluded = self->ownerGuid;
    }
    PRESPsReaderQueue_clearOwner(self);
    for (PRESPsReaderQueueRemoteWriterQueue *writer = self->remoteWriterQueueListHead; writer != nullptr;
         writer = writer->queueListNext) {
        if (excluding && memcmp(&writer->remoteWriterGuid, &excluded, sizeof(excluded)) == 0) {
            writer->lostOwnership = QEL_TRUE;
        } else if (writer->isActive && !writer->lostOwnership && PRESPsReaderQueue_isNewOwner(self, writer)) {
            self->ownerGuid = writer->remoteWriterGuid;
            self->ownerVirtualGuid = writer->virtualWriterGuid;
            self->ownerStrength = writer->ownershipStrength;
        }
    }
}

QELBool PRESPsReaderQueue_checkDeadline(PRESPsReaderQueue *self, QELNtpTime *nextDeadline, const QELNtpTime *now)
{
    static const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
    const QELNtpTime &deadline = self->property.deadline;
    /*
     * An instance no longer alive is owed no samples, as each instance of a keyed reader: left to count, a writer
     * lost while still matched would be reported missed period after period. Its next sample revives the instance
     * and starts the count again from its own time. Before its first sample (no state yet) the count runs from the
     * reader's enabling.
     */
    const int32_t notAlive = PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_DISPOSED |
                             PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_NO_WRITERS;
    if (deadline.sec == QEL_NTP_TIME_SEC_MAX || (self->instanceState & notAlive) != 0) {
        *nextDeadline = infinite;
        return QEL_FALSE;
    }
    *nextDeadline = QELEvent_addTimeSaturated(&self->lastSampleTime, &deadline);
    if (!self->hasReceivedSample || QELEvent_compareTime(nextDeadline, now) > 0) {
        return QEL_FALSE;
    }
    self->lastSampleTime = *now;
    *nextDeadline = QELEvent_addTimeSaturated(now, &deadline);
    if (self->property.ownershipKind == PRES_PS_READER_QUEUE_OWNERSHIP_EXCLUSIVE) {
        if (self->hasDeadline) {
            PRESPsReaderQueue_updateOwner(self, QEL_TRUE);
        } else {
            PRESPsReaderQueue_clearOwner(self);
        }
    }
    return QEL_TRUE;
}
