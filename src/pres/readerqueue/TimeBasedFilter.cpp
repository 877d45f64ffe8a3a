#include "pres/readerqueue/TimeBasedFilter.h"

#include <string.h>

#include "event/Generator.h"
#include "mig/Rtps.h"
#include "pres/readerqueue/VirtualWriterListI.h"

QELBool PRESReaderQueue_isTooSoon(const QELNtpTime &separation, const QELNtpTime &lastTime,
                                  const PRESReaderQueueAdmittedSample &last, const MIGRtpsGuid *writer,
                                  const QELNtpTime *stamp, QELBool waited, const QELNtpTime *now)
{
    if (PRESReaderQueue_isZeroTime(separation) || PRESReaderQueue_isZeroTime(lastTime)) {
        return QEL_FALSE;
    }
    /*
     * A now before the last admission: the reader's clock was set back, by how much is unknown. Held to the old
     * admission, every sample would be filtered until the clock had caught up again, an hour for an hour's step;
     * this one is admitted and the separation counts from it.
     */
    if (QELEvent_compareTime(now, &lastTime) < 0) {
        return QEL_FALSE;
    }
    /* A separation whose end passes the last representable second holds samples back for good, not for no time. */
    const QELNtpTime allowed = QELEvent_addTimeSaturated(&lastTime, &separation);
    if (QELEvent_compareTime(now, &allowed) >= 0) {
        return QEL_FALSE;
    }
    /*
     * Samples that waited in their writer's entries, behind a lost one or as parts of a batch, are admitted together
     * once the repair comes: judged by the time of their admission alone, all but the first would go, the last of
     * them with them however long after the rest it was written, and so would a sample that comes just after them.
     * When this sample or the one admitted last waited, a sample its writer stamped at least the separation after
     * that one, from the same writer, is not too soon. Samples of other writers, whose clocks may differ, and a clock
     * that went back, are judged by the reader's time only, and so are samples admitted as they come.
     */
    if ((!waited && !last.waited) || writer == nullptr || stamp == nullptr || MIGRtpsGuid_isZero(writer) ||
        PRESReaderQueue_isZeroTime(last.sourceTime) || !MIGRtpsGuid_equals(writer, &last.writerGuid) ||
        QELEvent_compareTime(stamp, &last.sourceTime) < 0) {
        return QEL_TRUE;
    }
    const QELNtpTime written = QELEvent_addTimeSaturated(&last.sourceTime, &separation);
    return QELEvent_compareTime(stamp, &written) < 0 ? QEL_TRUE : QEL_FALSE;
}

void PRESReaderQueue_noteAdmitted(QELNtpTime *lastTime, PRESReaderQueueAdmittedSample *last, const MIGRtpsGuid *writer,
                                  const QELNtpTime *stamp, QELBool waited, const QELNtpTime *now)
{
    *lastTime = *now;
    memset(last, 0, sizeof(*last));
    last->waited = waited;
    if (stamp != nullptr) {
        last->sourceTime = *stamp;
    }
    if (writer != nullptr) {
        last->writerGuid = *writer;
    }
}
