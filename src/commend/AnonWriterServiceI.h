#ifndef QEL_COMMEND_ANONWRITERSERVICEI_H
#define QEL_COMMEND_ANONWRITERSERVICEI_H

#include "commend/AnonWriterService.h"
#include "commend/CommendLog.h"
#include "reda/Cursor.h"
#include "reda/Database.h"

#define ANW_LOG(LEVEL, RECORD, ...) COMMEND_LOG(COMMEND_SUBMODULE_MASK_ANON_WRITER, LEVEL, RECORD, ##__VA_ARGS__)

/* A started cursor that finishes itself: the read-write area it holds, the table lock, then the cursor. */
struct COMMENDAnonWriterCursor {
    REDACursor *cursor = nullptr;
    bool locked = false;
    bool holding = false;

    COMMENDAnonWriterCursor() = default;
    COMMENDAnonWriterCursor(const COMMENDAnonWriterCursor &) = delete;
    COMMENDAnonWriterCursor &operator=(const COMMENDAnonWriterCursor &) = delete;
    ~COMMENDAnonWriterCursor()
    {
        if (cursor != nullptr) {
            release();
            if (locked) {
                REDACursor_unlockTable(cursor);
            }
            REDACursor_finish(cursor);
        }
    }
    QELBool start(REDACursorPerWorker *registration, const char *name, REDAWorker *worker, bool lock)
    {
        REDACursor *candidate = REDACursorPerWorker_assertCursor(registration, worker);
        if (candidate == nullptr || !REDACursor_start(candidate, nullptr)) {
            ANW_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_START_s, name);
            return QEL_FALSE;
        }
        cursor = candidate;
        if (lock) {
            if (!REDACursor_lockTable(cursor, nullptr)) {
                ANW_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_LOCK_s, name);
                return QEL_FALSE;
            }
            locked = true;
        }
        return QEL_TRUE;
    }
    /* The read-write area of the current record, held until release. */
    void *modify(const char *name)
    {
        release();
        void *area = REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (area == nullptr) {
            ANW_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, name);
            return nullptr;
        }
        holding = true;
        return area;
    }
    void release()
    {
        if (holding) {
            REDACursor_finishReadWriteArea(cursor);
            holding = false;
        }
    }
};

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

/* A GUID's four words as the logs print them. */
void COMMENDAnonWriterService_guidText(char *text, size_t size, const uint32_t guid[4]);

#endif
