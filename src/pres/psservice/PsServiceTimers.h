#ifndef QEL_PRES_PSSERVICE_PSSERVICETIMERS_H
#define QEL_PRES_PSSERVICE_PSSERVICETIMERS_H

#include "event/Generator.h"
#include "pres/psservice/PsServiceI.h"

/*
 * The service's timed promises: the deadline of local writers and readers, the liveliness of manually asserted
 * local writers and of the remote writers matched with local readers, and the participant-wide minima those checks
 * run at. Every event ends at once while the service is not enabled; epochs let a superseded event expire when it
 * next fires instead of being searched for in the generator.
 */

/* The service's event records of these events, by their place in the service's list. */
#define PRES_PS_SERVICE_EVENT_WRITER_DEADLINE 0
#define PRES_PS_SERVICE_EVENT_READER_DEADLINE 1
#define PRES_PS_SERVICE_EVENT_WRITER_LIVELINESS 2
#define PRES_PS_SERVICE_EVENT_READER_LIVELINESS 3
#define PRES_PS_SERVICE_EVENT_FIND_MIN_LIVELINESS 7

/* The service's minLeaseDurations slots: assert periods (unprotected, protected), leases and the reader period. */
#define PRES_PS_SERVICE_MIN_ASSERT_PERIOD 0
#define PRES_PS_SERVICE_MIN_ASSERT_PERIOD_PROTECTED 1
#define PRES_PS_SERVICE_MIN_PARTICIPANT_LEASE 2
#define PRES_PS_SERVICE_MIN_READER_LEASE 3
#define PRES_PS_SERVICE_READER_CHECK_PERIOD 4
/* The service's changeEpochs slots: MANUAL_BY_PARTICIPANT writers, MANUAL_BY_TOPIC writers, readers. */
#define PRES_PS_SERVICE_EPOCH_PARTICIPANT_WRITERS 0
#define PRES_PS_SERVICE_EPOCH_TOPIC_WRITERS 1
#define PRES_PS_SERVICE_EPOCH_READERS 2

/* Liveliness kinds. */
#define PRES_PS_LIVELINESS_AUTOMATIC 0
#define PRES_PS_LIVELINESS_MANUAL_BY_PARTICIPANT 1
#define PRES_PS_LIVELINESS_MANUAL_BY_TOPIC 2

/* Minimum-search types. */
#define PRES_PS_SERVICE_FIND_MIN_READERS 1
#define PRES_PS_SERVICE_FIND_MIN_WRITERS 2

/* Event data. */
struct PRESPsServiceDeadlineEventData {
    REDAWeakReference endpoint;
    uint32_t epoch;
};
struct PRESPsServiceWriterLivelinessEventData {
    uint32_t epoch;
    int32_t kind;
};
struct PRESPsServiceReaderLivelinessEventData {
    uint32_t epoch;
};
struct PRESPsServiceFindMinEventData {
    int32_t type;
    int32_t kind;
    int32_t protectedFlag;
};

/*
 * A writer appeared, changed or went (infinite new values): the participant's minimum assert period (AUTOMATIC) or
 * the MANUAL lease minimum is searched again when this writer may have moved it.
 */
QELBool PRESPsService_updateWriterMinAssertPeriodOrLeaseDuration(PRESPsService *self, const QELNtpTime *oldAssertPeriod,
                                                                 const QELNtpTime *newAssertPeriod,
                                                                 const QELNtpTime *oldLeaseDuration,
                                                                 const QELNtpTime *newLeaseDuration, int32_t kind,
                                                                 QELBool protectedFlag, REDAWorker *worker);
/* The same for a reader's lease; the reader liveliness event is (re)posted when its period shrank. */
QELBool PRESPsService_updateReaderMinLeaseDuration(PRESPsService *self, const QELNtpTime *oldLeaseDuration,
                                                   const QELNtpTime *newLeaseDuration, int32_t kind,
                                                   QELBool protectedFlag, REDAWorker *worker);
/* Walks readers (type 1) or writers of a liveliness kind (type 2) for the minimum; posts the events it implies. */
QELBool PRESPsService_findMinLeaseDuration(PRESPsService *self, int32_t type, int32_t kind, QELBool protectedFlag,
                                           REDAWorker *worker);

/* Event handlers; each gives 1 to run again at *newTime (+ *newSnooze), 0 to end. */
int32_t PRESPsService_onWriterDeadlineEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                            QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                            const QELNtpTime *snooze, void *storage, REDAWorker *worker);
int32_t PRESPsService_onReaderDeadlineEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                            QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                            const QELNtpTime *snooze, void *storage, REDAWorker *worker);
int32_t PRESPsService_onWriterLivelinessEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                              QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                              const QELNtpTime *snooze, void *storage, REDAWorker *worker);
int32_t PRESPsService_onReaderLivelinessEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                              QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                              const QELNtpTime *snooze, void *storage, REDAWorker *worker);
/* The minimum-search event {type, kind, protected flag}; never posted again. */
int32_t PRESPsService_onFindMinAssertPeriodOrLeaseDurationListener(const QELEventListener *listener,
                                                                   QELNtpTime *newTime, QELNtpTime *newSnooze,
                                                                   const QELNtpTime *now, const QELNtpTime *time,
                                                                   const QELNtpTime *snooze, void *storage,
                                                                   REDAWorker *worker);
/* Installs the handlers above in the service's event records. */
void PRESPsService_installTimerListeners(PRESPsService *self);

/* ---- Time rules of the timers ---- */

inline bool PRESPsService_isInfiniteTimeI(const QELNtpTime &t)
{
    return t.sec == QEL_NTP_TIME_SEC_MAX;
}
/* Strictly before. */
inline bool PRESPsService_isBeforeI(const QELNtpTime &a, const QELNtpTime &b)
{
    return QELEvent_compareTime(&a, &b) < 0;
}
inline QELNtpTime PRESPsService_minTimeI(const QELNtpTime &a, const QELNtpTime &b)
{
    return PRESPsService_isBeforeI(b, a) ? b : a;
}
/* Half of the 64-bit value seconds:fraction, shifted with the sign of the seconds. */
inline QELNtpTime PRESPsService_halfTimeI(const QELNtpTime &t)
{
    const int64_t packed = (int64_t)(((uint64_t)(uint32_t)t.sec << 32) | t.frac);
    const int64_t half = packed >> 1;
    QELNtpTime result;
    result.sec = (int32_t)(half >> 32);
    result.frac = (uint32_t)half;
    return result;
}
/* The liveliness-protected bit of a local writer's or reader's entity flags. */
inline QELBool PRESPsService_isLivelinessProtectedI(uint32_t endpointKindFlags)
{
    return (endpointKindFlags & 0x40u) != 0 ? QEL_TRUE : QEL_FALSE;
}
/*
 * The period the reader liveliness event runs at: min(min reader lease, detection period), the latter on ties and
 * when the lease is zero or less.
 */
QELNtpTime PRESPsService_getReaderCheckPeriodI(const PRESPsService *self, const QELNtpTime &minReaderLease);
/* The max liveliness-loss detection period; an unset (zero) period is taken as the 60 s default. */
QELNtpTime PRESPsService_getLivelinessDetectionPeriodI(const PRESPsService *self);
/*
 * The latest assertion a MANUAL writer's lease runs from: its own (kind 2), or the later of the participant's and its
 * own (kind 1), as readers count them; its enabling counts as its first.
 */
QELNtpTime PRESPsService_getWriterLivelinessAssertionI(const PRESPsWriter *writer, int32_t kind,
                                                       const QELNtpTime &participantUpdate);

#endif
