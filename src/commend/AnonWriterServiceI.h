#ifndef QEL_COMMEND_ANONWRITERSERVICEI_H
#define QEL_COMMEND_ANONWRITERSERVICEI_H

#include "commend/AnonWriterService.h"
#include "commend/CommendLogI.h"
#include "commend/ServiceSupportI.h"
#include "reda/Cursor.h"
#include "reda/Database.h"

using COMMENDAnonWriterCursor = COMMENDServiceCursor<COMMEND_SUBMODULE_MASK_ANON_WRITER>;

/* The writer found by weak reference, its areas held; false (logged) when it is gone. */
struct COMMENDAnonWriterRecord {
    COMMENDAnonWriterCursor writers;
    uint32_t objectId = 0;
    COMMENDAnonWriterRO *ro = nullptr;
    COMMENDAnonWriterRW *rw = nullptr;

    QELBool find(COMMENDAnonWriterService *self, const REDAWeakReference *writer, bool quiet, REDAWorker *worker);
};

/* An answer to ACKNACKs: the request (set bits asked for) sent to one open message's destination. */
void COMMENDAnonWriterService_answer(COMMENDAnonWriterService *self, COMMENDAnonWriterRecord *writer,
                                     MIGRtpsBitmap *request, const REDAWeakReference *destination, QELBool fromEvent,
                                     REDAWorker *worker);

#endif
