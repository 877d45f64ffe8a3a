#include "commend/BeReaderService.h"
#include "commend/CommendLog.h"
#include "reda/Cursor.h"
#include "reda/Database.h"

#define BER_LOG(LEVEL, RECORD, ...) COMMEND_LOG(COMMEND_SUBMODULE_MASK_BE_READER, LEVEL, RECORD, ##__VA_ARGS__)

void COMMENDBeReaderService_onSubmessage(MIGInterpreterListener *listener, MIGInterpreterContext *context,
                                         const QELNtpTime *receptionTime, const void *registrationData,
                                         REDAWorker *worker)
{
    (void)context, (void)receptionTime;
    COMMENDBeReaderService *self = reinterpret_cast<COMMENDBeReaderServiceListener *>(listener)->service;
    REDACursor *cursor = REDACursorPerWorker_assertCursor(self->listenerRemoteWriterCursor, worker);
    if (cursor == nullptr || !REDACursor_start(cursor, nullptr)) {
        BER_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_START_s, COMMEND_BE_REMOTE_WRITER_TABLE_NAME);
        return;
    }
    if (!REDACursor_gotoWeakReference(cursor, nullptr, static_cast<const REDAWeakReference *>(registrationData))) {
        BER_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_GOTO_WR_s, COMMEND_BE_REMOTE_WRITER_TABLE_NAME);
        REDACursor_finish(cursor);
        return;
    }
    /* The submessage kinds are taken in turn by the receive path; until it exists nothing is delivered. */
    REDACursor_finish(cursor);
}
