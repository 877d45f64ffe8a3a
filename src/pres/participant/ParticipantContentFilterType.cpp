#include <string.h>

#include "osapi/Heap.h"
#include "pres/participant/ParticipantI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * The participant's content-filter types by name: the DDS layer's filters and
 * the participant's own SQL filter. Content-filtered topics count their uses.
 */

namespace {

const char kFilterTypeTable[] = "contentFilterType";
const REDAWeakReference kNullWeakReference = REDA_WEAK_REFERENCE_INITIALIZER;

static_assert(sizeof(PRESContentFilterType) == 13 * sizeof(void *), "thirteen words");

void fillReadOnly(PRESParticipantContentFilterTypeRO *ro, const PRESContentFilterType *type, int32_t filterFlag)
{
    memset(ro, 0, sizeof(*ro));
    memcpy(ro->operations, type, sizeof(ro->operations));
    ro->filterObject = type->filterData;
    ro->filterFlag = filterFlag;
}

void rebuildType(PRESContentFilterType *type, const PRESParticipantContentFilterTypeRO *ro)
{
    memset(type, 0, sizeof(*type));
    memcpy(type, ro->operations, sizeof(ro->operations));
    type->flags = ro->filterFlag;
    type->filterData = ro->filterObject;
}

/* The record of a name, cursor positioned; null (finished) with the message logged. */
REDACursor *gotoFilterType(PRESParticipant *self, REDAWeakReference *nameReference, const char *name,
                           REDAWorker *worker)
{
    if (!PRESParticipant_lookupStringWeakReference(self, nameReference, name, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FILTER_NOT_REGISTERED_s, name);
        return nullptr;
    }
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_CONTENT_FILTER_TYPE, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    if (!REDACursor_gotoKeyEqual(cursor, nullptr, nameReference)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FILTER_NOT_REGISTERED_s, name);
        REDACursor_finish(cursor);
        return nullptr;
    }
    return cursor;
}

DDS_Boolean acceptEverySample(void *, void *, const void *, const void *)
{
    return DDS_BOOLEAN_TRUE;
}

void *answerNothing(void *, void *, void *)
{
    return nullptr;
}

void finalizeNothing(void *, void *) {}

} // namespace

QELBool PRESParticipant_registerContentFilterType(PRESParticipant *self, int32_t *failReason, const char *name,
                                                  const PRESContentFilterType *type, int32_t filterFlag,
                                                  REDAWorker *worker)
{
    int32_t ignored = 0;
    int32_t *reason = failReason != nullptr ? failReason : &ignored;
    *reason = PRES_PARTICIPANT_RETCODE_ERROR;
    REDAWeakReference nameReference;
    if (!PRESParticipant_addStringWeakReference(self, reason, &nameReference, name, worker)) {
        return QEL_FALSE;
    }
    *reason = PRES_PARTICIPANT_RETCODE_ERROR;
    QELBool ok = QEL_FALSE;
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_CONTENT_FILTER_TYPE, worker);
    if (cursor != nullptr) {
        PRESParticipantContentFilterTypeRO ro;
        fillReadOnly(&ro, type, filterFlag);
        int32_t tableReason = 0;
        QELBool existed = QEL_FALSE;
        PRESParticipantContentFilterTypeRW *rw = nullptr;
        if (!REDACursor_lockTable(cursor, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_LOCK_s, kFilterTypeTable);
        } else if ((rw = (PRESParticipantContentFilterTypeRW *)REDACursor_assertAndModifyReadWriteArea(
                        cursor, &tableReason, &existed, nullptr, &nameReference, &ro, self->recordEA)) == nullptr) {
            if (tableReason == PRES_PARTICIPANT_REDA_NOT_UNIQUE) {
                *reason = PRES_PARTICIPANT_RETCODE_ALREADY_EXISTS;
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_NAME_NOT_UNIQUE_s, name);
            } else {
                *reason = PRES_PARTICIPANT_RETCODE_OUT_OF_RESOURCES;
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ASSERT_s, name);
            }
        } else if (existed) {
            *reason = PRES_PARTICIPANT_RETCODE_ALREADY_EXISTS;
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ALREADY_EXISTS_ss, "ContentFilterType", name);
        } else {
            rw->reference = nullptr;
            rw->referenceCount = 0;
            rw->weakReference = kNullWeakReference;
            *reason = PRES_PARTICIPANT_RETCODE_OK;
            ok = QEL_TRUE;
        }
        REDACursor_finish(cursor);
    }
    if (!ok) {
        PRESParticipant_removeStringWeakReference(self, &nameReference, worker);
    }
    return ok;
}

QELBool PRESParticipant_unregisterContentFilterType(PRESParticipant *self, int32_t *failReason, const char *name,
                                                    void **filterObject, REDAWorker *worker)
{
    int32_t ignored = 0;
    int32_t *reason = failReason != nullptr ? failReason : &ignored;
    *reason = PRES_PARTICIPANT_RETCODE_ERROR;
    REDAWeakReference nameReference;
    REDACursor *cursor = gotoFilterType(self, &nameReference, name, worker);
    if (cursor == nullptr) {
        *reason = PRES_PARTICIPANT_RETCODE_NOT_FOUND;
        return QEL_FALSE;
    }
    QELBool removed = QEL_FALSE;
    REDAWeakReference recordReference;
    PRESParticipantContentFilterTypeRW *rw = nullptr;
    if (!REDACursor_lockTable(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_LOCK_s, kFilterTypeTable);
    } else if (!REDACursor_getWeakReference(cursor, nullptr, &recordReference)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_WEAK_REFERENCE_s, kFilterTypeTable);
    } else if ((rw = (PRESParticipantContentFilterTypeRW *)REDACursor_modifyReadWriteArea(cursor, nullptr)) ==
               nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kFilterTypeTable);
        *reason = PRES_PARTICIPANT_RETCODE_NOT_FOUND;
    } else if (rw->referenceCount != 0) {
        *reason = PRES_PARTICIPANT_RETCODE_PRECONDITION_NOT_MET;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FILTER_USERS_d, rw->referenceCount);
    } else {
        const PRESParticipantContentFilterTypeRO *ro =
            (const PRESParticipantContentFilterTypeRO *)REDACursor_getReadOnlyArea(cursor);
        void *object = ro->filterObject;
        REDACursor_finishReadWriteArea(cursor);
        if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOVE_RECORD_s, kFilterTypeTable);
        } else {
            removed = QEL_TRUE;
            if (filterObject != nullptr) {
                *filterObject = object;
            }
        }
    }
    REDACursor_finish(cursor);
    if (!removed) {
        return QEL_FALSE;
    }
    const QELBool ok = PRESParticipant_finalizeFilteredRemoteReaders(self, nullptr, &recordReference, worker) &&
                       PRESParticipant_removeFilteredTypeWriters(self, &nameReference, worker);
    if (ok) {
        PRESParticipant_removeStringWeakReference(self, &nameReference, worker);
        *reason = PRES_PARTICIPANT_RETCODE_OK;
    }
    return ok;
}

DDS_Boolean PRESParticipant_lookupContentFilterType(PRESParticipant *self, const char *name,
                                                    PRESContentFilterType *type, void *reference, DDS_Long increment,
                                                    REDAWorker *worker)
{
    REDAWeakReference nameReference;
    REDACursor *cursor = gotoFilterType(self, &nameReference, name, worker);
    if (cursor == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    QELBool ok = QEL_TRUE;
    rebuildType(type, (const PRESParticipantContentFilterTypeRO *)REDACursor_getReadOnlyArea(cursor));
    if (reference != nullptr) {
        if (!REDACursor_getWeakReference(cursor, nullptr, (REDAWeakReference *)reference)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_WEAK_REFERENCE_s, kFilterTypeTable);
            ok = QEL_FALSE;
        } else if (increment) {
            PRESParticipantContentFilterTypeRW *rw =
                (PRESParticipantContentFilterTypeRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
            if (rw == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kFilterTypeTable);
                ok = QEL_FALSE;
            } else {
                ++rw->referenceCount;
            }
        }
    }
    REDACursor_finish(cursor);
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

QELBool PRESParticipant_getContentFilterTypes(PRESParticipant *self, char **names, int32_t capacity, int32_t *count,
                                              QELBool copy, REDAWorker *worker)
{
    *count = 0;
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_CONTENT_FILTER_TYPE, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        if (names != nullptr && copy && *count < capacity) {
            const REDAWeakReference *key = (const REDAWeakReference *)REDACursor_getKey(cursor);
            const char *name = PRESParticipant_getStringFromStringWeakReference(self, key, worker);
            const int32_t length = name == nullptr ? 0 : (int32_t)strlen(name);
            /*
             * Room for the terminator too. A failed resize leaves the element's earlier string in place, too short
             * for the name: only the result tells.
             */
            if (name == nullptr || QELOsapiHeap_reallocateString(&names[*count], length + 1) == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "allocate string");
                ok = QEL_FALSE;
                break;
            }
            memcpy(names[*count], name, (size_t)length + 1);
        }
        ++*count;
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESParticipant_updateReferenceCountToContentFilterType(PRESParticipant *self,
                                                                const REDAWeakReference *reference, int32_t change,
                                                                REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_CONTENT_FILTER_TYPE, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    PRESParticipantContentFilterTypeRW *rw = nullptr;
    if (reference == nullptr || !REDACursor_gotoWeakReference(cursor, nullptr, reference)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GOTO_WR_s, kFilterTypeTable);
    } else if ((rw = (PRESParticipantContentFilterTypeRW *)REDACursor_modifyReadWriteArea(cursor, nullptr)) ==
               nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kFilterTypeTable);
    } else {
        rw->referenceCount += change;
        ok = QEL_TRUE;
    }
    REDACursor_finish(cursor);
    return ok;
}

const char *PRESParticipant_getContentFilterTypeName(PRESParticipant *self, const REDAWeakReference *reference,
                                                     REDAWorker *worker)
{
    if (reference == nullptr || reference->slot == REDA_WEAK_REFERENCE_SLOT_NONE) {
        return nullptr;
    }
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_CONTENT_FILTER_TYPE, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    const char *name = nullptr;
    if (!REDACursor_gotoWeakReference(cursor, nullptr, reference)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GOTO_WR_s, kFilterTypeTable);
    } else {
        const REDAWeakReference key = *(const REDAWeakReference *)REDACursor_getKey(cursor);
        REDACursor_finish(cursor);
        return PRESParticipant_getStringFromStringWeakReference(self, &key, worker);
    }
    REDACursor_finish(cursor);
    return name;
}

DDS_Long PRESContentFilter_defaultCompile(void *handle, void *, const char *, const char *const *, DDS_Long,
                                          DDS_TypeCode *, const char *, void *, DDS_Long *errorCode,
                                          void **compiledFilter)
{
    if (handle != nullptr) {
        *(void **)handle = nullptr;
    }
    if (errorCode != nullptr) {
        *errorCode = 0;
    }
    if (compiledFilter != nullptr) {
        *compiledFilter = (void *)(uintptr_t)0xDEADC0DEu;
    }
    return 0;
}

QELBool PRESParticipant_registerDefaultContentFilterType(PRESParticipant *self, REDAWorker *worker)
{
    PRESContentFilterType type;
    memset(&type, 0, sizeof(type));
    type.compile = PRESContentFilter_defaultCompile;
    type.evaluate = acceptEverySample;
    type.evaluateOnSerialized = acceptEverySample;
    type.info = answerNothing;
    type.finalize = finalizeNothing;
    int32_t reason = 0;
    return PRESParticipant_registerContentFilterType(self, &reason, "QELSQLFILTER", &type, 1, worker);
}

int PRESParticipant_compareContentFilterTypeReadOnlyI(const void *left, const void *right)
{
    const PRESParticipantContentFilterTypeRO *a = (const PRESParticipantContentFilterTypeRO *)left;
    const PRESParticipantContentFilterTypeRO *b = (const PRESParticipantContentFilterTypeRO *)right;
    /* operations 1, 3 and 5 of the record: compile, evaluate, evaluate on serialized data */
    const bool same = a->operations[0] == b->operations[0] && a->operations[2] == b->operations[2] &&
                      a->operations[4] == b->operations[4] && a->filterObject == b->filterObject;
    return same ? 0 : 1;
}

int PRESParticipant_compareContentFilterTypeReadWriteI(const void *left, const void *right)
{
    const int order = memcmp(left, right, sizeof(PRESParticipantContentFilterTypeRW));
    return order == 0 ? 0 : (order < 0 ? -1 : 1);
}

void PRESParticipant_finalizeContentFilterTypeRecordI(void *, void *, void *, void *readWriteArea, REDAWorker *)
{
    PRESParticipantContentFilterTypeRW *rw = (PRESParticipantContentFilterTypeRW *)readWriteArea;
    if (rw != nullptr && rw->reference != nullptr) {
        uint32_t *words = rw->reference;
        rw->reference = nullptr;
        memset(words, 0, 3 * sizeof(uint32_t));
    }
}
