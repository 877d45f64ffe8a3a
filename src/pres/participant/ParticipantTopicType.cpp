#include <string.h>

#include "pres/participant/ParticipantI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * One record per (topic name, type name) pair seen locally or remotely. It
 * holds one reference on each name and lives while an enabled local topic or
 * a remote endpoint counts on it.
 */

namespace {

const char kTopicTypeTable[] = "topicType";
const REDAWeakReference kNoTopic = REDA_WEAK_REFERENCE_INITIALIZER;

QELBool sameRecord(const REDAWeakReference *left, const REDAWeakReference *right)
{
    return left->manager == right->manager && left->slot == right->slot;
}

/* The cursor on the record of reference with its area taken; null (cursor finished) with the step logged. */
PRESParticipantTopicTypeRW *modifyTopicType(PRESParticipant *self, REDACursor **cursor,
                                            const REDAWeakReference *reference, REDAWorker *worker)
{
    *cursor = PRESParticipant_startAndLockCursorI(self, PRES_PARTICIPANT_CURSOR_TOPIC_TYPE, worker);
    if (*cursor == nullptr) {
        return nullptr;
    }
    PRESParticipantTopicTypeRW *area = nullptr;
    if (!REDACursor_gotoWeakReference(*cursor, nullptr, reference)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GOTO_WR_s, kTopicTypeTable);
    } else if ((area = (PRESParticipantTopicTypeRW *)REDACursor_modifyReadWriteArea(*cursor, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kTopicTypeTable);
    }
    if (area == nullptr) {
        REDACursor_finish(*cursor);
        *cursor = nullptr;
    }
    return area;
}

/* Removes the record under the cursor (area released) and, unless another cursor had, the names it held. */
QELBool removeTopicTypeRecord(PRESParticipant *self, REDACursor *cursor, REDAWorker *worker)
{
    const PRESParticipantTopicTypeKey key = *(const PRESParticipantTopicTypeKey *)REDACursor_getKey(cursor);
    QELBool alreadyRemoved = QEL_FALSE;
    if (!REDACursor_removeRecord(cursor, nullptr, &alreadyRemoved)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOVE_RECORD_s, kTopicTypeTable);
        return QEL_FALSE;
    }
    if (!alreadyRemoved) {
        PRESParticipant_removeStringWeakReference(self, &key.topicName, worker);
        PRESParticipant_removeStringWeakReference(self, &key.typeName, worker);
    }
    return QEL_TRUE;
}

/* The cursor given, or the participant's own of the slot, started (own: set and to be finished). */
REDACursor *topicTypeCursor(PRESParticipant *self, REDACursor *given, REDACursor **own, int32_t slot,
                            REDAWorker *worker)
{
    *own = nullptr;
    if (given != nullptr) {
        return given;
    }
    *own = PRESParticipant_startCursorI(self, slot, worker);
    return *own;
}

/* The key of the record of reference, read through cursor; false when the record is gone. */
QELBool readTopicTypeKey(REDACursor *cursor, const REDAWeakReference *reference, PRESParticipantTopicTypeKey *key)
{
    if (!REDACursor_gotoWeakReference(cursor, nullptr, reference)) {
        return QEL_FALSE;
    }
    *key = *(const PRESParticipantTopicTypeKey *)REDACursor_getKey(cursor);
    return QEL_TRUE;
}

QELBool equalTopicTypeField(PRESParticipant *self, const REDAWeakReference *left, const REDAWeakReference *right,
                            REDACursor *cursor, int32_t slot, QELBool typeName, REDAWorker *worker)
{
    REDACursor *own = nullptr;
    REDACursor *used = topicTypeCursor(self, cursor, &own, slot, worker);
    if (used == nullptr) {
        return QEL_FALSE;
    }
    PRESParticipantTopicTypeKey a, b;
    QELBool equal = readTopicTypeKey(used, left, &a) && readTopicTypeKey(used, right, &b);
    if (equal) {
        equal = typeName ? sameRecord(&a.typeName, &b.typeName) : sameRecord(&a.topicName, &b.topicName);
    }
    if (own != nullptr) {
        REDACursor_finish(own);
    }
    return equal;
}

} // namespace

QELBool PRESParticipant_assertTopicTypeWeakReference(PRESParticipant *self, int32_t *status,
                                                     REDAWeakReference *topicType, int32_t *inconsistentCount,
                                                     const REDAWeakReference *topicName,
                                                     const REDAWeakReference *typeName,
                                                     const REDAWeakReference *localTopic, REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    REDACursor *cursor = PRESParticipant_startAndLockCursorI(self, PRES_PARTICIPANT_CURSOR_TOPIC_TYPE, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    PRESParticipantTopicTypeKey key;
    memset(&key, 0, sizeof(key));
    key.topicName = *topicName;
    key.typeName = *typeName;
    QELBool existed = QEL_FALSE;
    QELBool ok = QEL_FALSE;
    /*
     * The caller keeps the reference in its topic and gives it back when the topic goes: a refused topic must not be
     * left holding the pair of the topic that has it, or its destruction would remove that topic's pair.
     */
    REDAWeakReference asserted = kNoTopic;
    PRESParticipantTopicTypeRW *area = (PRESParticipantTopicTypeRW *)REDACursor_assertAndModifyReadWriteArea(
        cursor, nullptr, &existed, &asserted, &key, nullptr, self->recordEA);
    if (area == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ASSERT_s, kTopicTypeTable);
    } else if (!existed) {
        memset(area, 0, sizeof(*area));
        area->localTopic = *localTopic;
        REDACursor_finishReadWriteArea(cursor);
        ok = PRESParticipant_changeCountInStringWeakReference(self, topicName, 1, worker);
        if (ok && !PRESParticipant_changeCountInStringWeakReference(self, typeName, 1, worker)) {
            PRESParticipant_changeCountInStringWeakReference(self, topicName, -1, worker);
            ok = QEL_FALSE;
        }
        if (!ok) {
            REDACursor_removeRecord(cursor, nullptr, nullptr);
        }
    } else if (PRES_PARTICIPANT_EMPTY_REFERENCE(&area->localTopic)) {
        area->localTopic = *localTopic;
        REDACursor_finishReadWriteArea(cursor);
        ok = QEL_TRUE;
    } else if (REDAWeakReference_compare(&area->localTopic, localTopic) != 0) {
        REDACursor_finishReadWriteArea(cursor);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ALREADY_CREATED_s, kTopicTypeTable);
    } else {
        REDACursor_finishReadWriteArea(cursor);
        ok = QEL_TRUE;
    }
    REDACursor_finish(cursor);
    if (ok) {
        *topicType = asserted;
        *inconsistentCount = 0;
        *status = PRES_PARTICIPANT_RETCODE_OK;
    }
    return ok;
}

QELBool PRESParticipant_removeTopicTypeWeakReference(PRESParticipant *self, const REDAWeakReference *topicType,
                                                     REDAWorker *worker)
{
    REDACursor *cursor = nullptr;
    PRESParticipantTopicTypeRW *area = modifyTopicType(self, &cursor, topicType, worker);
    if (area == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    if (area->remoteEndpointCount < 1) {
        REDACursor_finishReadWriteArea(cursor);
        ok = removeTopicTypeRecord(self, cursor, worker);
    } else {
        area->localTopic = kNoTopic;
        REDACursor_finishReadWriteArea(cursor);
    }
    REDACursor_finish(cursor);
    return ok;
}

/* A copy of the local topic's record; false when it cannot be had (logged when log is set). */
static bool copyLocalTopicArea(PRESParticipant *self, PRESParticipantLocalTopicRW *area,
                               const REDAWeakReference *localTopic, bool log, REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, worker);
    if (cursor == nullptr) {
        return false;
    }
    bool copied = false;
    if (!REDACursor_gotoWeakReference(cursor, nullptr, localTopic)) {
        if (log) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GOTO_WR_s, "localTopic");
        }
    } else if (!REDACursor_copyReadWriteArea(cursor, nullptr, area, (int32_t)sizeof(*area), 0, QEL_FALSE)) {
        if (log) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_COPY_IN_TABLE_s, "localTopic");
        }
    } else {
        copied = true;
    }
    REDACursor_finish(cursor);
    return copied;
}

QELBool PRESParticipant_getTopicTypeWR(PRESParticipant *self, REDAWeakReference *topicType,
                                       const REDAWeakReference *localTopic, REDAWorker *worker)
{
    PRESParticipantLocalTopicRW area;
    if (!copyLocalTopicArea(self, &area, localTopic, true, worker) || area.handle.state != PRES_TOPIC_STATE_ENABLED) {
        return QEL_FALSE;
    }
    *topicType = area.handle.topicType;
    return QEL_TRUE;
}

QELBool PRESParticipant_isLocalTopicWaitingForEnable(PRESParticipant *self, const REDAWeakReference *localTopic,
                                                     REDAWorker *worker)
{
    PRESParticipantLocalTopicRW area;
    return copyLocalTopicArea(self, &area, localTopic, false, worker) && area.handle.state == PRES_TOPIC_STATE_CREATED
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool PRESParticipant_addRemoteTopicType(PRESParticipant *self, int32_t *status, REDAWeakReference *topicType,
                                           const char *topicName, const char *typeName, REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    REDACursor *cursor = PRESParticipant_startAndLockCursorI(self, PRES_PARTICIPANT_CURSOR_TOPIC_TYPE, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    PRESParticipantTopicTypeKey key;
    memset(&key, 0, sizeof(key));
    QELBool addedTopic = QEL_FALSE;
    QELBool addedType = QEL_FALSE;
    QELBool ok = QEL_FALSE;
    QELBool existed = QEL_FALSE;
    PRESParticipantTopicTypeRW *area = nullptr;
    int32_t stringStatus = 0;
    if (PRESParticipant_lookupStringWeakReference(self, &key.topicName, topicName, worker) &&
        PRESParticipant_lookupStringWeakReference(self, &key.typeName, typeName, worker) &&
        REDACursor_gotoKeyEqual(cursor, nullptr, &key)) {
        existed = QEL_TRUE;
        if (!REDACursor_getWeakReference(cursor, nullptr, topicType)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_WEAK_REFERENCE_s, kTopicTypeTable);
        } else if ((area = (PRESParticipantTopicTypeRW *)REDACursor_modifyReadWriteArea(cursor, nullptr)) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kTopicTypeTable);
        }
    } else {
        memset(&key, 0, sizeof(key));
        addedTopic = PRESParticipant_addStringWeakReference(self, &stringStatus, &key.topicName, topicName, worker);
        addedType =
            addedTopic && PRESParticipant_addStringWeakReference(self, &stringStatus, &key.typeName, typeName, worker);
        if (addedType) {
            area = (PRESParticipantTopicTypeRW *)REDACursor_assertAndModifyReadWriteArea(
                cursor, nullptr, &existed, topicType, &key, nullptr, self->recordEA);
            if (area == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ASSERT_s, kTopicTypeTable);
            } else if (!existed) {
                memset(area, 0, sizeof(*area));
                area->localTopic = kNoTopic;
            }
        }
    }
    if (area != nullptr) {
        ++area->remoteEndpointCount;
        REDACursor_finishReadWriteArea(cursor);
        ok = QEL_TRUE;
    }
    REDACursor_finish(cursor);
    /* A new record keeps the names' references; otherwise the ones taken here go back. */
    if (!ok || existed) {
        if (addedType) {
            PRESParticipant_removeStringWeakReference(self, &key.typeName, worker);
        }
        if (addedTopic) {
            PRESParticipant_removeStringWeakReference(self, &key.topicName, worker);
        }
    }
    if (ok) {
        *status = PRES_PARTICIPANT_RETCODE_OK;
    }
    return ok;
}

QELBool PRESParticipant_lookupRemoteTopicType(PRESParticipant *self, REDAWeakReference *topicType,
                                              const char *topicName, const char *typeName, REDAWorker *worker)
{
    *topicType = kNoTopic;
    PRESParticipantTopicTypeKey key;
    memset(&key, 0, sizeof(key));
    if (!PRESParticipant_lookupStringWeakReference(self, &key.topicName, topicName, worker) ||
        !PRESParticipant_lookupStringWeakReference(self, &key.typeName, typeName, worker)) {
        return QEL_FALSE;
    }
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_TOPIC_TYPE, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    if (REDACursor_gotoKeyEqual(cursor, nullptr, &key)) {
        ok = REDACursor_getWeakReference(cursor, nullptr, topicType);
        if (!ok) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_WEAK_REFERENCE_s, kTopicTypeTable);
            *topicType = kNoTopic;
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESParticipant_isRemoteTopicTypeIgnored(PRESParticipant *self, const REDAWeakReference *topicType,
                                                 REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_TOPIC_TYPE, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    PRESParticipantTopicTypeRW area;
    const QELBool ignored = REDACursor_gotoWeakReference(cursor, nullptr, topicType) &&
                            REDACursor_copyReadWriteArea(cursor, nullptr, &area, (int32_t)sizeof(area), 0, QEL_FALSE) &&
                            area.ignoreTopic != 0;
    REDACursor_finish(cursor);
    return ignored;
}

QELBool PRESParticipant_removeRemoteTopicType(PRESParticipant *self, const REDAWeakReference *topicType,
                                              REDAWorker *worker)
{
    REDACursor *cursor = nullptr;
    PRESParticipantTopicTypeRW *area = modifyTopicType(self, &cursor, topicType, worker);
    if (area == nullptr) {
        return QEL_FALSE;
    }
    --area->remoteEndpointCount;
    const QELBool unused = area->remoteEndpointCount < 1 && PRES_PARTICIPANT_EMPTY_REFERENCE(&area->localTopic);
    REDACursor_finishReadWriteArea(cursor);
    const QELBool ok = unused ? removeTopicTypeRecord(self, cursor, worker) : QEL_TRUE;
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESParticipant_equalTopicName(PRESParticipant *self, const REDAWeakReference *left,
                                       const REDAWeakReference *right, REDACursor *cursor, REDAWorker *worker)
{
    return equalTopicTypeField(self, left, right, cursor, PRES_PARTICIPANT_CURSOR_TOPIC_TYPE_2, QEL_FALSE, worker);
}

QELBool PRESParticipant_equalTypeName(PRESParticipant *self, const REDAWeakReference *left,
                                      const REDAWeakReference *right, REDACursor *cursor, REDAWorker *worker)
{
    return equalTopicTypeField(self, left, right, cursor, PRES_PARTICIPANT_CURSOR_TOPIC_TYPE, QEL_TRUE, worker);
}

QELBool PRESParticipant_copyStringsFromTopicType(PRESParticipant *self, char *topicName, int32_t topicNameSize,
                                                 char *typeName, int32_t typeNameSize, REDAWeakReference *localTopic,
                                                 const REDAWeakReference *topicType, REDACursor *cursor,
                                                 REDAWorker *worker)
{
    REDACursor *own = nullptr;
    REDACursor *used = topicTypeCursor(self, cursor, &own, PRES_PARTICIPANT_CURSOR_TOPIC_TYPE, worker);
    if (used == nullptr) {
        return QEL_FALSE;
    }
    PRESParticipantTopicTypeKey key;
    QELBool ok = QEL_TRUE;
    if (!readTopicTypeKey(used, topicType, &key)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GOTO_WR_s, kTopicTypeTable);
        ok = QEL_FALSE;
    } else {
        if (localTopic != nullptr) {
            PRESParticipantTopicTypeRW area;
            if (REDACursor_copyReadWriteArea(used, nullptr, &area, (int32_t)sizeof(area), 0, QEL_FALSE)) {
                *localTopic = area.localTopic;
            } else {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_COPY_IN_TABLE_s, kTopicTypeTable);
                ok = QEL_FALSE;
            }
        }
        if (topicName != nullptr && !PRESParticipant_copyStringFromStringWeakReference(self, topicName, topicNameSize,
                                                                                       &key.topicName, worker)) {
            ok = QEL_FALSE;
        }
        if (typeName != nullptr &&
            !PRESParticipant_copyStringFromStringWeakReference(self, typeName, typeNameSize, &key.typeName, worker)) {
            ok = QEL_FALSE;
        }
    }
    if (own != nullptr) {
        REDACursor_finish(own);
    }
    return ok;
}

QELBool PRESParticipant_assertEntityToIgnoreTable(PRESParticipant *self, const MIGRtpsGuid *guid, REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startAndLockCursorI(self, PRES_PARTICIPANT_CURSOR_IGNORED_ENTITY, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    PRESParticipantTableSettings settings;
    PRESParticipantProperty_getTableSettings(&self->property, PRES_PARTICIPANT_CURSOR_IGNORED_ENTITY, &settings);
    QELBool ok = QEL_FALSE;
    if (settings.maximalCount == -1 || REDACursor_getTableRecordCount(cursor) < settings.maximalCount) {
        QELBool existed = QEL_FALSE;
        PRESParticipantIgnoredEntityRW *area =
            (PRESParticipantIgnoredEntityRW *)REDACursor_assertAndModifyReadWriteArea(
                cursor, nullptr, &existed, nullptr, guid, nullptr, self->recordEA);
        if (area != nullptr) {
            if (!existed) {
                memset(area, 0, sizeof(*area));
            }
            REDACursor_finishReadWriteArea(cursor);
            ok = QEL_TRUE;
        }
    }
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ASSERT_s, "ignoredEntity");
    }
    REDACursor_finish(cursor);
    return ok;
}

void PRESParticipant_finalizeIgnoredEntityRecordI(void *, void *, void *, void *readWriteArea, REDAWorker *)
{
    PRESParticipantIgnoredEntityRW *area = (PRESParticipantIgnoredEntityRW *)readWriteArea;
    area->self = kNoTopic;
    if (area->node.list != nullptr) {
        REDAInlineList_removeNodeEA(&area->node);
    }
    memset(&area->node, 0, sizeof(area->node));
}
