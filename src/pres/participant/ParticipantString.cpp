#include <string.h>

#include "pres/participant/ParticipantI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * Names are stored once per participant and counted: every record whose key
 * names a string holds one reference. Only remove deletes a string record.
 */

namespace {

const char kStringTable[] = "string";

/* The cursor started on the record of the weak reference; null (cursor finished) with the failure logged. */
REDACursor *gotoStringRecord(PRESParticipant *self, const REDAWeakReference *reference, QELBool lock,
                             REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_STRING, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    if (lock && !REDACursor_lockTable(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_LOCK_s, kStringTable);
        REDACursor_finish(cursor);
        return nullptr;
    }
    if (!REDACursor_gotoWeakReference(cursor, nullptr, reference)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GOTO_WR_s, kStringTable);
        REDACursor_finish(cursor);
        return nullptr;
    }
    return cursor;
}

} // namespace

QELBool PRESParticipant_lookupStringWeakReference(PRESParticipant *self, REDAWeakReference *reference,
                                                  const char *string, REDAWorker *worker)
{
    if (string == nullptr || strlen(string) > PRES_PARTICIPANT_STRING_MAX) {
        return QEL_FALSE; /* no record can hold it */
    }
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_STRING, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    PRESParticipantStringKey key;
    memset(&key, 0, sizeof(key));
    strcpy(key.string, string);
    QELBool ok = QEL_FALSE;
    if (REDACursor_gotoKeyEqual(cursor, nullptr, &key)) {
        ok = REDACursor_getExistingWeakReference(cursor, nullptr, reference);
        if (!ok) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_WEAK_REFERENCE_s, kStringTable);
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESParticipant_addStringWeakReference(PRESParticipant *self, int32_t *status, REDAWeakReference *reference,
                                               const char *string, REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    /* A longer name would be cut to one another long name shares: refuse it. */
    if (string == nullptr || strlen(string) > PRES_PARTICIPANT_STRING_MAX) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ASSERT_s, kStringTable);
        return QEL_FALSE;
    }
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_STRING, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    PRESParticipantStringKey key;
    memset(&key, 0, sizeof(key));
    strcpy(key.string, string);
    if (!REDACursor_lockTable(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_LOCK_s, kStringTable);
    } else if (REDACursor_gotoKeyEqual(cursor, nullptr, &key)) {
        int32_t *count = (int32_t *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (count == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kStringTable);
        } else if (reference != nullptr && !REDACursor_getWeakReference(cursor, nullptr, reference)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_WEAK_REFERENCE_s, kStringTable);
        } else {
            ++*count;
            ok = QEL_TRUE;
        }
    } else {
        REDAWeakReference own = REDA_WEAK_REFERENCE_INITIALIZER;
        int32_t *count = (int32_t *)REDACursor_assertAndModifyReadWriteArea(cursor, nullptr, nullptr, &own, &key,
                                                                            nullptr, self->recordEA);
        if (count == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kStringTable);
        } else {
            *count = 1;
            if (reference != nullptr) {
                *reference = own;
            }
            ok = QEL_TRUE;
        }
    }
    REDACursor_finish(cursor);
    if (ok) {
        *status = PRES_PARTICIPANT_RETCODE_OK;
    }
    return ok;
}

QELBool PRESParticipant_changeCountInStringWeakReference(PRESParticipant *self, const REDAWeakReference *reference,
                                                         int32_t delta, REDAWorker *worker)
{
    REDACursor *cursor = gotoStringRecord(self, reference, QEL_FALSE, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    int32_t *count = (int32_t *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (count == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kStringTable);
    } else {
        *count += delta;
    }
    REDACursor_finish(cursor);
    return count != nullptr;
}

QELBool PRESParticipant_removeStringWeakReference(PRESParticipant *self, const REDAWeakReference *reference,
                                                  REDAWorker *worker)
{
    REDACursor *cursor = gotoStringRecord(self, reference, QEL_TRUE, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    int32_t *count = (int32_t *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (count == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kStringTable);
    } else {
        const int32_t before = (*count)--;
        REDACursor_finishReadWriteArea(cursor);
        ok = QEL_TRUE;
        if (before <= 1 && !REDACursor_removeRecord(cursor, nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOVE_RECORD_s, kStringTable);
            ok = QEL_FALSE;
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

const char *PRESParticipant_getStringFromStringWeakReference(PRESParticipant *self, const REDAWeakReference *reference,
                                                             REDAWorker *worker)
{
    REDACursor *cursor = gotoStringRecord(self, reference, QEL_FALSE, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    const char *string = (const char *)REDACursor_getKey(cursor);
    if (string == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_KEY_s, kStringTable);
    }
    REDACursor_finish(cursor);
    return string;
}

QELBool PRESParticipant_copyStringFromStringWeakReference(PRESParticipant *self, char *buffer, int32_t maximumLength,
                                                          const REDAWeakReference *reference, REDAWorker *worker)
{
    const char *string = PRESParticipant_getStringFromStringWeakReference(self, reference, worker);
    if (string == nullptr) {
        return QEL_FALSE;
    }
    const size_t length = strlen(string);
    if (maximumLength < 0 || length > (size_t)maximumLength) {
        return QEL_FALSE;
    }
    memcpy(buffer, string, length + 1);
    return QEL_TRUE;
}
