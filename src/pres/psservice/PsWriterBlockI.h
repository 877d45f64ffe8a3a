#ifndef QEL_PRES_PSSERVICE_PSWRITERBLOCKI_H
#define QEL_PRES_PSSERVICE_PSWRITERBLOCKI_H

#include "pres/psservice/PsServiceI.h"

struct QELOsapiSemaphore;

/*
 * A write's wait for room in the history. True: the caller holds the writer's area again and tries the add once
 * more; false: the failure reason says why (0x20d100a when max_blocking_time is over).
 */
QELBool PRESPsReaderWriter_blockWriter(const QELNtpTime *now, const QELNtpTime *start, PRESPsService *service,
                                       int32_t *failReason, REDACursor *cursor, PRESPsWriter *writer,
                                       QELOsapiSemaphore *semaphore, const REDAWeakReference *record,
                                       REDAWorker *worker);
/* The worker's semaphore and its "pres semaphore" record; the record's cursor joins the caller's stack. */
QELOsapiSemaphore *PRESPsReaderWriter_obtainSemaphore(PRESPsService *service, REDAWorker *worker, REDACursor **stack,
                                                      int32_t *stackCount, REDACursor **cursor,
                                                      REDAWeakReference *record);
QELBool PRESPsReaderWriter_releaseSemaphore(REDACursor *cursor);

#endif
