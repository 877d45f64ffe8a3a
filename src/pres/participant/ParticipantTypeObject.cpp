#include <string.h>

#include "pres/participant/ParticipantI.h"
#include "typeobject/TypeObjectAssignability.h"
#include "typeobject/TypeObjectFactory.h"
#include "typeobject/TypeObjectLibrary.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * Every distinct TypeObject is stored once, keyed by its digest, and counted
 * by the local registrations and remote endpoints that use it. A missing or
 * oversized TypeObject is no failure: the caller gets an empty reference and
 * matches by type name.
 */

namespace {

const char kTypeObjectTable[] = "typeObject";
const REDAWeakReference kEmptyTypeObjectReference = REDA_WEAK_REFERENCE_INITIALIZER;

/* Counts one use in the record under the cursor and returns its reference; the area is released. */
QELBool countTypeObjectUse(REDACursor *cursor, PRESParticipantTypeObjectCounts *counts, QELBool remote)
{
    if (remote) {
        ++counts->remoteEndpointCount;
    } else {
        ++counts->localRegistrationCount;
    }
    return REDACursor_finishReadWriteArea(cursor);
}

/*
 * Stores typeObject under key (the record keeps it) or counts the record that
 * has it (the caller deletes its copy: *stored stays false).
 */
QELBool assertTypeObjectRecord(PRESParticipant *self, REDACursor *cursor, REDAWeakReference *reference, const void *key,
                               QELCdrTypeObject *typeObject, QELBool *stored, QELBool remote)
{
    *stored = QEL_FALSE;
    PRESParticipantTypeObjectCounts *counts = nullptr;
    if (REDACursor_gotoKeyEqual(cursor, nullptr, key)) {
        if (!REDACursor_getWeakReference(cursor, nullptr, reference)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_WEAK_REFERENCE_s, kTypeObjectTable);
            return QEL_FALSE;
        }
        counts = (PRESParticipantTypeObjectCounts *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (counts == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kTypeObjectTable);
            return QEL_FALSE;
        }
    } else {
        if (typeObject == nullptr) {
            return QEL_FALSE;
        }
        counts = (PRESParticipantTypeObjectCounts *)REDACursor_assertAndModifyReadWriteArea(
            cursor, nullptr, nullptr, reference, key, &typeObject, self->recordEA);
        if (counts == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ASSERT_s, kTypeObjectTable);
            return QEL_FALSE;
        }
        memset(counts, 0, sizeof(*counts));
        *stored = QEL_TRUE;
    }
    return countTypeObjectUse(cursor, counts, remote);
}

} // namespace

void PRESParticipant_finalizeTypeObjectRecordI(void *participant, void *, void *readOnlyArea, void *, REDAWorker *)
{
    PRESParticipant *self = (PRESParticipant *)participant;
    QELCdrTypeObject **typeObject = (QELCdrTypeObject **)readOnlyArea;
    if (*typeObject != nullptr && self->typeObjectFactory != nullptr) {
        QELCdrTypeObjectFactory_deleteTypeObject(self->typeObjectFactory, *typeObject);
    }
    *typeObject = nullptr;
}

QELBool PRESParticipant_assertTypeObjectFromTypeCode(PRESParticipant *self, REDAWeakReference *reference,
                                                     const DDS_TypeCode *typeCode, REDAWorker *worker)
{
    *reference = kEmptyTypeObjectReference;
    const PRESParticipantResourceLimits &limits = self->property.resourceLimits;
    if (typeCode == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_TEXT_s, "TypeCode not available");
        return QEL_TRUE;
    }
    if (limits.typeObjectMaxDeserializedLength == 0 || self->typeObjectFactory == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PARTICIPANT_LOG_TEXT_s, "TypeObject usage is disabled");
        return QEL_TRUE;
    }
    if (limits.typeObjectMaxSerializedLength == 0) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PARTICIPANT_LOG_TYPE_OBJECT_NOT_SERIALIZABLE_sd, __func__,
                limits.typeObjectMaxSerializedLength);
        return QEL_TRUE;
    }
    QELCdrTypeObjectTypeIdKey key;
    memset(&key, 0, sizeof(key));
    QELCdrTypeObject *typeObject =
        QELCdrTypeObjectFactory_createTypeObjectBufferFromTypeCode(self->typeObjectFactory, &key, typeCode);
    if (typeObject == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_CREATE_s, "TypeObject from TypeCode");
        return QEL_TRUE;
    }
    QELBool stored = QEL_FALSE;
    QELBool ok = QEL_FALSE;
    REDACursor *cursor = PRESParticipant_startAndLockCursorI(self, PRES_PARTICIPANT_CURSOR_TYPE_OBJECT, worker);
    if (cursor != nullptr) {
        ok = assertTypeObjectRecord(self, cursor, reference, &key, typeObject, &stored, QEL_FALSE);
        REDACursor_finish(cursor);
    }
    if (!stored) {
        QELCdrTypeObjectFactory_deleteTypeObject(self->typeObjectFactory, typeObject);
    }
    if (!ok) {
        *reference = kEmptyTypeObjectReference;
    }
    return ok;
}

QELBool PRESParticipant_assertTypeObject(PRESParticipant *self, int32_t *status, REDAWeakReference *reference,
                                         const void *key, const QELCdrTypeObject *typeObject, QELBool remote,
                                         REDAWorker *worker)
{
    if (status != nullptr) {
        *status = PRES_PARTICIPANT_RETCODE_ERROR;
    }
    *reference = kEmptyTypeObjectReference;
    if (typeObject == nullptr) {
        return QEL_TRUE;
    }
    const int32_t maximum = self->property.resourceLimits.typeObjectMaxDeserializedLength;
    if (maximum == 0 || self->typeObjectFactory == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_TEXT_s, "TypeObject usage is disabled");
        return QEL_TRUE;
    }
    REDACursor *cursor = PRESParticipant_startAndLockCursorI(self, PRES_PARTICIPANT_CURSOR_TYPE_OBJECT, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    QELBool stored = QEL_FALSE;
    QELCdrTypeObject *copy = nullptr;
    if (!REDACursor_gotoKeyEqual(cursor, nullptr, key)) {
        const int32_t size = QELCdrTypeObjectFactory_getTypeObjectSize(self->typeObjectFactory, typeObject);
        if (maximum != -1 && size > maximum) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_TYPE_OBJECT_TOO_LARGE_sdd, __func__, maximum, size);
            REDACursor_finish(cursor);
            return QEL_TRUE;
        }
        copy = QELCdrTypeObjectFactory_copyTypeObject(self->typeObjectFactory, typeObject, QEL_FALSE);
        if (copy == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_CREATE_s, "TypeObject copy");
            REDACursor_finish(cursor);
            return QEL_FALSE;
        }
    }
    ok = assertTypeObjectRecord(self, cursor, reference, key, copy, &stored, remote);
    REDACursor_finish(cursor);
    if (copy != nullptr && !stored) {
        QELCdrTypeObjectFactory_deleteTypeObject(self->typeObjectFactory, copy);
    }
    if (!ok) {
        *reference = kEmptyTypeObjectReference;
        return QEL_FALSE;
    }
    if (status != nullptr) {
        *status = PRES_PARTICIPANT_RETCODE_OK;
    }
    return QEL_TRUE;
}

QELCdrTypeObject *PRESParticipant_getTypeObject(PRESParticipant *self, void *key, const REDAWeakReference *reference,
                                                REDACursor *cursor, REDAWorker *worker)
{
    if (reference == nullptr || PRES_PARTICIPANT_EMPTY_REFERENCE(reference)) {
        return nullptr;
    }
    REDACursor *own = nullptr;
    if (cursor == nullptr) {
        own = PRESParticipant_startAndLockCursorI(self, PRES_PARTICIPANT_CURSOR_TYPE_OBJECT, worker);
        if (own == nullptr) {
            return nullptr;
        }
        cursor = own;
    }
    QELCdrTypeObject *typeObject = nullptr;
    if (REDACursor_gotoWeakReference(cursor, nullptr, reference)) {
        typeObject = *(QELCdrTypeObject **)REDACursor_getReadOnlyArea(cursor);
        if (key != nullptr) {
            memcpy(key, REDACursor_getKey(cursor), sizeof(QELCdrTypeObjectTypeIdKey));
        }
    }
    if (own != nullptr) {
        REDACursor_finish(own);
    }
    return typeObject;
}

QELBool PRESParticipant_removeTypeObject(PRESParticipant *self, const REDAWeakReference *reference, QELBool local,
                                         REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startAndLockCursorI(self, PRES_PARTICIPANT_CURSOR_TYPE_OBJECT, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    PRESParticipantTypeObjectCounts *counts = nullptr;
    if (!REDACursor_gotoWeakReference(cursor, nullptr, reference) ||
        (counts = (PRESParticipantTypeObjectCounts *)REDACursor_modifyReadWriteArea(cursor, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "TypeObject not found");
    } else {
        if (local) {
            --counts->localRegistrationCount;
        } else {
            --counts->remoteEndpointCount;
        }
        const QELBool unused = counts->localRegistrationCount == 0 && counts->remoteEndpointCount == 0;
        REDACursor_finishReadWriteArea(cursor);
        ok = QEL_TRUE;
        if (unused && !REDACursor_removeRecord(cursor, nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "remove record from table");
            ok = QEL_FALSE;
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESParticipant_compareTypeObjects(PRESParticipant *self, const REDAWeakReference *first,
                                           const REDAWeakReference *second, QELBool assignability,
                                           const QELCdrTypeObjectAssignabilityProperty *options, REDACursor *cursor,
                                           REDAWorker *worker)
{
    if (PRES_PARTICIPANT_EMPTY_REFERENCE(first) || PRES_PARTICIPANT_EMPTY_REFERENCE(second)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_TEXT_s, "TypeObject not available");
        return QEL_FALSE;
    }
    if (first->manager == second->manager && first->slot == second->slot) {
        return QEL_TRUE;
    }
    const QELCdrTypeObject *a = PRESParticipant_getTypeObject(self, nullptr, first, cursor, worker);
    if (a == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, "first TypeObject");
        return QEL_FALSE;
    }
    const QELCdrTypeObject *b = PRESParticipant_getTypeObject(self, nullptr, second, cursor, worker);
    if (b == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, "second TypeObject");
        return QEL_FALSE;
    }
    if (assignability) {
        return QELCdrTypeObject_is_assignable(a, b, options);
    }
    /* The capacity counts characters: the terminator takes the last octet. */
    char nameA[PRES_PARTICIPANT_STRING_MAX + 1] = "";
    char nameB[PRES_PARTICIPANT_STRING_MAX + 1] = "";
    if (!QELCdrTypeObject_getFullyQualifiedName(a, nameA, PRES_PARTICIPANT_STRING_MAX)) {
        nameA[0] = '\0';
    }
    if (!QELCdrTypeObject_getFullyQualifiedName(b, nameB, PRES_PARTICIPANT_STRING_MAX)) {
        nameB[0] = '\0';
    }
    if (QELCdrTypeObject_equals(a, b, QEL_FALSE)) {
        return QEL_TRUE;
    }
    QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_TYPES_NOT_EQUIVALENT_ss, nameA, nameB);
    return QEL_FALSE;
}
