#ifndef QEL_PRES_PSSERVICE_PSWRITEREVENTSI_H
#define QEL_PRES_PSSERVICE_PSWRITEREVENTSI_H

#include "pres/psservice/PsServiceI.h"
#include "writer_history/WriterHistorySample.h"

/* The service's event records of the writer's own events, by their place in the service's list. */
#define PRES_PS_SERVICE_EVENT_WRITER_RESEND 4
#define PRES_PS_SERVICE_EVENT_SAMPLE_REMOVED 23

/*
 * A writer's record opened by its weak reference on the worker's cursor `which` of "pres psWriter": the cursor
 * started, positioned and owning the area. Null when any step fails, logged ("!start %s\n", "!goto WR %s\n" at
 * gotoLevel, "!modify %s\n") and the cursor finished.
 */
PRESPsWriter *PRESPsWriter_openByWeakReferenceI(PRESPsService *self, int32_t which, const REDAWeakReference *reference,
                                                uint32_t gotoLevel, REDACursor **cursor, REDAWorker *worker);
/*
 * The same for the application's own write and flush, without the table's lock: those may block until readers
 * acknowledge, and a table lock held meanwhile would stall the event and receive threads that bring the
 * acknowledgements in.
 */
PRESPsWriter *PRESPsWriter_openForWriteI(PRESPsService *self, const REDAWeakReference *reference, REDACursor **cursor,
                                         REDAWorker *worker);
/* Posts on the service's event generator through its record `index`; false (logged "!add %s\n") when refused. */
bool PRESPsService_postWriterEventI(PRESPsService *self, int32_t index, const QELNtpTime *time,
                                    const QELNtpTime *snooze, const void *data, int32_t dataSize,
                                    int32_t identityLength);
/*
 * a + b with the infinite rule, infinite too when the sum passes the last representable second; a − b borrowing from
 * the seconds.
 */
QELNtpTime PRESPsService_addTimeI(const QELNtpTime &a, const QELNtpTime &b);
QELNtpTime PRESPsService_subtractTimeI(const QELNtpTime &a, const QELNtpTime &b);
/* The service's internal clock now; zero without a clock. */
QELNtpTime PRESPsService_nowI(PRESPsService *self);

#endif
