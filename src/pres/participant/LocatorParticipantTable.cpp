#include <string.h>

#include "log/Log.h"
#include "osapi/Clock.h"
#include "pres/participant/LocatorParticipantTable.h"
#include "pres/participant/ParticipantI.h"
#include "reda/String.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

namespace {

/* The smallest key of a participant: its prefix with an all-zero locator of kind -1. */
PRESLocatorParticipantKey firstKeyOf(const MIGRtpsGuidPrefix &prefix)
{
    PRESLocatorParticipantKey key;
    memset(&key, 0, sizeof(key));
    key.prefix = prefix;
    key.locator.kind = -1;
    return key;
}

bool samePrefix(const void *key, const MIGRtpsGuidPrefix &prefix)
{
    return key != nullptr && memcmp(key, &prefix, sizeof(prefix)) == 0;
}

REDACursor *startLocatorCursor(PRESParticipant *self, REDAWorker *worker)
{
    return PRESParticipant_startAndLockCursorI(self, PRES_PARTICIPANT_CURSOR_LOCATOR_REMOTE_PARTICIPANT, worker);
}

} // namespace

int PRESLocatorParticipantTable_compareKey(const void *left, const void *right)
{
    const int prefix = memcmp(left, right, sizeof(MIGRtpsGuidPrefix));
    if (prefix != 0) {
        return prefix < 0 ? -1 : 1;
    }
    return QELNetioLocator_compare(&((const PRESLocatorParticipantKey *)left)->locator,
                                   &((const PRESLocatorParticipantKey *)right)->locator);
}

int PRESLocatorParticipantTable_compareRO(const void *left, const void *right)
{
    const PRESLocatorParticipantRO *a = (const PRESLocatorParticipantRO *)left;
    const PRESLocatorParticipantRO *b = (const PRESLocatorParticipantRO *)right;
    const int lease = QELEvent_compareTime(&a->leaseDuration, &b->leaseDuration);
    if (lease != 0) {
        return lease;
    }
    return a->secure == b->secure ? 0 : (a->secure < b->secure ? -1 : 1);
}

int PRESLocatorParticipantTable_compareRW(const void *left, const void *right)
{
    const int order = memcmp(left, right, sizeof(PRESLocatorParticipantRW));
    return order == 0 ? 0 : (order < 0 ? -1 : 1);
}

void PRESLocatorParticipantTable_printRO(const void *value, const char *name, int indent)
{
    const PRESLocatorParticipantRO *ro = (const PRESLocatorParticipantRO *)value;
    REDAString_printIndent(indent);
    if (name != nullptr) {
        QELLog_debugPrint("%s: ", name);
    }
    QELLog_debugPrint("%d sec, %u frac, secure = %d\n", ro->leaseDuration.sec, ro->leaseDuration.frac, ro->secure);
}

void PRESLocatorParticipantTable_printRW(const void *value, const char *name, int indent)
{
    const PRESLocatorParticipantRW *rw = (const PRESLocatorParticipantRW *)value;
    REDAString_printIndent(indent);
    if (name != nullptr) {
        QELLog_debugPrint("%s: ", name);
    }
    QELLog_debugPrint("Timestamp: %lf\n", (double)rw->lastPingTime.sec + (double)rw->lastPingTime.frac / 4294967296.0);
}

QELBool PRESLocatorParticipantTable_assertLocator(PRESParticipant *participant, const MIGRtpsGuid *remoteGuid,
                                                  const QELNetioLocator *locator, const QELNtpTime *leaseDuration,
                                                  QELBool secure, QELBool create, REDAWorker *worker)
{
    REDACursor *cursor = startLocatorCursor(participant, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    const PRESLocatorParticipantKey first = firstKeyOf(remoteGuid->prefix);
    PRESLocatorParticipantRO templateArea = {QEL_NTP_TIME_INFINITE_INITIALIZER, secure ? 1 : 0};
    if (leaseDuration != nullptr) {
        templateArea.leaseDuration = *leaseDuration;
    }
    const bool known = REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, &first) &&
                       samePrefix(REDACursor_getKey(cursor), remoteGuid->prefix);
    if (known) {
        templateArea = *(const PRESLocatorParticipantRO *)REDACursor_getReadOnlyArea(cursor);
    }
    QELNtpTime now = {0, 0u};
    if (!known && !create) {
        /* pings never create records for participants that were not asserted */
    } else if (participant->clock == nullptr || !participant->clock->getTime(participant->clock, &now)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "get current timestamp");
        ok = QEL_FALSE;
    } else {
        PRESLocatorParticipantKey key;
        memset(&key, 0, sizeof(key));
        key.prefix = remoteGuid->prefix;
        key.locator = *locator;
        if (REDACursor_gotoKeyEqual(cursor, nullptr, &key)) {
            PRESLocatorParticipantRW *rw = (PRESLocatorParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
            if (rw == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, "locatorCursor");
                ok = QEL_FALSE;
            } else {
                rw->lastPingTime = now;
                if (rw->state != PRES_LOCATOR_PARTICIPANT_STATE_REACHABLE) {
                    rw->state = PRES_LOCATOR_PARTICIPANT_STATE_REACHABLE;
                    rw->announced = QEL_FALSE;
                }
                REDACursor_finishReadWriteArea(cursor);
            }
        } else {
            PRESLocatorParticipantRW content;
            memset(&content, 0, sizeof(content));
            content.lastPingTime = now;
            content.state = PRES_LOCATOR_PARTICIPANT_STATE_REACHABLE;
            content.locator = *locator;
            if (!REDACursor_assertRecordWithReadWriteArea(cursor, nullptr, nullptr, nullptr, &key, &templateArea,
                                                          &content, participant->recordEA)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ASSERT_s, "locator");
                ok = QEL_FALSE;
            }
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESLocatorParticipantTable_assertLocatorList(PRESParticipant *participant, const MIGRtpsGuid *remoteGuid,
                                                      const QELNetioLocator *locators, int32_t count,
                                                      const QELNtpTime *leaseDuration, QELBool secure, QELBool create,
                                                      REDAWorker *worker)
{
    for (int32_t i = 0; i < count; ++i) {
        if (!PRESLocatorParticipantTable_assertLocator(participant, remoteGuid, &locators[i], leaseDuration, secure,
                                                       create, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to assert locator participant");
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool PRESLocatorParticipantTable_removePingLocatorRecordsByParticipant(PRESParticipant *participant,
                                                                          const MIGRtpsGuid *remoteGuid,
                                                                          REDAWorker *worker)
{
    REDACursor *cursor = startLocatorCursor(participant, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    const PRESLocatorParticipantKey first = firstKeyOf(remoteGuid->prefix);
    if (!REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, &first)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GOTO_KEY_s, "locator participant");
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    while (samePrefix(REDACursor_getKey(cursor), remoteGuid->prefix)) {
        if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOVE_RECORD_s, "locator participant");
            ok = QEL_FALSE;
            break;
        }
        if (!REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, &first)) {
            break;
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESLocatorParticipantTable_getIterator(PRESParticipant *participant, PRESLocatorParticipantIterator *iterator,
                                                REDAWorker *worker)
{
    memset(iterator, 0, sizeof(*iterator));
    iterator->cursor = startLocatorCursor(participant, worker);
    if (iterator->cursor == nullptr) {
        return QEL_FALSE;
    }
    REDACursor_gotoTop(iterator->cursor);
    return QEL_TRUE;
}

QELBool PRESLocatorParticipantTable_getNextLocatorPing(PRESParticipant *, PRESLocatorParticipantIterator *iterator)
{
    if (iterator->rw != nullptr) {
        REDACursor_finishReadWriteArea(iterator->cursor);
        iterator->rw = nullptr;
    }
    iterator->key = nullptr;
    iterator->ro = nullptr;
    if (!REDACursor_gotoNext(iterator->cursor)) {
        return QEL_FALSE;
    }
    iterator->key = (const PRESLocatorParticipantKey *)REDACursor_getKey(iterator->cursor);
    if (iterator->key == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_KEY_s, "local locator");
        return QEL_FALSE;
    }
    iterator->ro = (const PRESLocatorParticipantRO *)REDACursor_getReadOnlyArea(iterator->cursor);
    if (iterator->ro == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_READ_ONLY_AREA_s, "local locator");
        return QEL_FALSE;
    }
    iterator->rw = (PRESLocatorParticipantRW *)REDACursor_modifyReadWriteArea(iterator->cursor, nullptr);
    if (iterator->rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, "local locator");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void PRESLocatorParticipantTable_finishIterator(PRESParticipant *, PRESLocatorParticipantIterator *iterator)
{
    if (iterator->cursor != nullptr) {
        REDACursor_finish(iterator->cursor);
    }
    memset(iterator, 0, sizeof(*iterator));
}
