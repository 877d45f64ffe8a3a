#ifndef QEL_PRES_READERQUEUE_TIMEBASEDFILTER_H
#define QEL_PRES_READERQUEUE_TIMEBASEDFILTER_H

#include "cdr/Guid.h"
#include "osapi/NtpTime.h"
#include "osapi/Types.h"

/*
 * What the time-based filter keeps of the last sample admitted (an instance's, or a keyless queue's), besides the
 * time it was admitted: set with that time, zero until then.
 */
struct PRESReaderQueueAdmittedSample {
    QELNtpTime sourceTime;  /* zero when it had none */
    MIGRtpsGuid writerGuid; /* zero when unknown */
    QELBool waited;         /* it waited in its writer's entries before admission */
};

/*
 * Whether a sample of writer (null: unknown) stamped stamp (null: none), judged at now, comes sooner than the minimum
 * separation after the last one admitted at lastTime (zero: none yet); waited when it was held in its writer's
 * entries before admission. Never with a zero separation.
 */
QELBool PRESReaderQueue_isTooSoon(const QELNtpTime &separation, const QELNtpTime &lastTime,
                                  const PRESReaderQueueAdmittedSample &last, const MIGRtpsGuid *writer,
                                  const QELNtpTime *stamp, QELBool waited, const QELNtpTime *now);

/* A sample of writer (null: unknown) stamped stamp (null: none) was admitted at now, waited or not. */
void PRESReaderQueue_noteAdmitted(QELNtpTime *lastTime, PRESReaderQueueAdmittedSample *last, const MIGRtpsGuid *writer,
                                  const QELNtpTime *stamp, QELBool waited, const QELNtpTime *now);

#endif
