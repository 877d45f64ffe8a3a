#include "commend/CommendLogI.h"
#include "commend/ServiceSupportI.h"
#include <stdlib.h>

#include "mig/Generator.h"
#include "osapi/Clock.h"
#include "osapi/Heap.h"
#include "reda/Database.h"
#include "reda/String.h"

QELBool COMMENDTableCursor::start(REDACursorPerWorker *registration, const char *table, REDAWorker *worker, bool lock)
{
    REDACursor *candidate = registration != nullptr ? REDACursorPerWorker_assertCursor(registration, worker) : nullptr;
    if (candidate == nullptr || !REDACursor_start(candidate, nullptr)) {
        QELLog_log(COMMENDLog_g_masks, submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_START_s, table);
        return QEL_FALSE;
    }
    cursor = candidate;
    if (lock) {
        if (!REDACursor_lockTable(cursor, nullptr)) {
            QELLog_log(COMMENDLog_g_masks, submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_LOCK_s, table);
            return QEL_FALSE;
        }
        locked = true;
    }
    return QEL_TRUE;
}

void *COMMENDTableCursor::modify()
{
    release();
    void *area = REDACursor_modifyReadWriteArea(cursor, nullptr);
    modifying = area != nullptr;
    return area;
}

void *COMMENDTableCursor::modify(const char *table)
{
    void *area = modify();
    if (area == nullptr) {
        QELLog_log(COMMENDLog_g_masks, submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, table);
    }
    return area;
}

void COMMENDTableCursor::release()
{
    if (modifying) {
        REDACursor_finishReadWriteArea(cursor);
        modifying = false;
    }
}

void COMMENDTableCursor::finish()
{
    if (cursor != nullptr) {
        release();
        if (locked) {
            REDACursor_unlockTable(cursor);
            locked = false;
        }
        REDACursor_finish(cursor);
        cursor = nullptr;
    }
}

REDAOrderedDataType COMMENDServiceSupport_objectIdKey(REDAOrderedDataTypePrintFunction print)
{
    return REDAOrderedDataType{4, 4, REDAOrderedDataType_compareUInt, print};
}

REDAOrderedDataType COMMENDServiceSupport_remoteEndpointKey(REDAOrderedDataTypePrintFunction print)
{
    const int32_t size = (int32_t)sizeof(COMMENDRemoteEndpointKey);
    return REDAOrderedDataType{size, 4, REDAOrderedDataType_defineCompareFromSize(size), print};
}

REDAFastBufferPoolGrowthProperty COMMENDServiceTableProperty_growth(const COMMENDServiceTableProperty *property)
{
    const COMMENDServiceTableProperty defaults = COMMEND_SERVICE_TABLE_PROPERTY_DEFAULT;
    const COMMENDServiceTableProperty *used = property != nullptr ? property : &defaults;
    return REDAFastBufferPoolGrowthProperty{used->initialRecords, used->maximalRecords, used->increment};
}

/*
 * Gives back what a refused createTables made: its cursors, then its tables, each removed through a cursor needing
 * no heap (a table's own cursor may be what could not be had). The service's shutdown then finds none of them.
 */
static void COMMENDServiceSupport_removeMadeTables(REDADatabase *database, const COMMENDServiceTableRow *rows,
                                                   const REDAWeakReference *tables, int32_t made, uint32_t submodule,
                                                   const char *method, REDAWorker *worker)
{
    for (int32_t i = made - 1; i >= 0; --i) {
        for (REDACursorPerWorker **slot : rows[i].cursors) {
            if (slot != nullptr && *slot != nullptr) {
                REDADatabase_destroyCursorPerWorker(database, *slot, worker);
                *slot = nullptr;
            }
        }
        if (!REDADatabase_removeTableByReference(database, &tables[i], worker)) {
            QELLog_logWithName(COMMENDLog_g_masks, submodule, QEL_LOG_LEVEL_ERROR, method, COMMEND_LOG_REMOVE_TABLE_s,
                               rows[i].name);
        }
    }
}

QELBool COMMENDServiceSupport_createTables(REDADatabase *database, const COMMENDServiceTableRow *rows, int32_t count,
                                           REDAExclusiveArea *tableEA, uint32_t submodule, const char *method,
                                           REDAWorker *worker)
{
    REDAWeakReference tables[COMMEND_SERVICE_TABLES_MAX];
    if (count > COMMEND_SERVICE_TABLES_MAX) {
        QELLog_logWithName(COMMENDLog_g_masks, submodule, QEL_LOG_LEVEL_ERROR, method, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    bool missing = false;
    for (int32_t i = 0; i < count; ++i) {
        const COMMENDServiceTableRow &row = rows[i];
        const REDAHashDefinition hash = {COMMENDServiceSupport_hashFirstWord,
                                         row.hashBuckets > 1 ? row.hashBuckets : 1};
        if (!REDADatabase_createTable(database, &tables[i], row.name, &row.key,
                                      row.readOnly.size > 0 ? &row.readOnly : nullptr, &row.readWrite,
                                      hash.bucketCount > 1 ? &hash : nullptr, tableEA, nullptr, nullptr, row.finalize,
                                      row.finalizeParameter, &row.growth, nullptr, worker)) {
            QELLog_logWithName(COMMENDLog_g_masks, submodule, QEL_LOG_LEVEL_ERROR, method, COMMEND_LOG_CREATE_TABLE_s,
                               row.name);
            COMMENDServiceSupport_removeMadeTables(database, rows, tables, i, submodule, method, worker);
            return QEL_FALSE;
        }
        for (REDACursorPerWorker **slot : row.cursors) {
            if (slot != nullptr) {
                *slot = REDADatabase_createCursorPerWorker(database, &tables[i]);
                missing = missing || *slot == nullptr;
            }
        }
    }
    if (missing) {
        QELLog_logWithName(COMMENDLog_g_masks, submodule, QEL_LOG_LEVEL_ERROR, method,
                           COMMEND_LOG_CREATE_WORKER_SPECIFIC_OBJECT);
        COMMENDServiceSupport_removeMadeTables(database, rows, tables, count, submodule, method, worker);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void COMMENDServiceSupport_destroyCursors(REDADatabase *database, std::initializer_list<REDACursorPerWorker **> slots,
                                          REDAWorker *worker)
{
    for (REDACursorPerWorker **slot : slots) {
        if (*slot != nullptr) {
            REDADatabase_destroyCursorPerWorker(database, *slot, worker);
            *slot = nullptr;
        }
    }
}

QELBool COMMENDServiceSupport_gotoFirstOf(REDACursor *cursor, uint32_t localObjectId)
{
    COMMENDRemoteEndpointKey first;
    memset(&first, 0, sizeof(first));
    first.localObjectId = localObjectId;
    return REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, &first) &&
           ((const COMMENDRemoteEndpointKey *)REDACursor_getKey(cursor))->localObjectId == localObjectId;
}

QELBool COMMENDServiceSupport_gotoNextOf(REDACursor *cursor, uint32_t localObjectId)
{
    return REDACursor_gotoNext(cursor) &&
           ((const COMMENDRemoteEndpointKey *)REDACursor_getKey(cursor))->localObjectId == localObjectId;
}

COMMENDRemoteEndpointKey COMMENDRemoteEndpointKey_make(uint32_t localObjectId, const MIGRtpsGuid *remoteGuid)
{
    COMMENDRemoteEndpointKey key;
    key.localObjectId = localObjectId;
    key.remoteGuid[0] = remoteGuid->prefix.hostId;
    key.remoteGuid[1] = remoteGuid->prefix.appId;
    key.remoteGuid[2] = remoteGuid->prefix.instanceId;
    key.remoteGuid[3] = remoteGuid->objectId;
    return key;
}

MIGRtpsGuid COMMENDRemoteEndpointKey_getGuid(const COMMENDRemoteEndpointKey *key)
{
    MIGRtpsGuid guid;
    guid.prefix.hostId = key->remoteGuid[0];
    guid.prefix.appId = key->remoteGuid[1];
    guid.prefix.instanceId = key->remoteGuid[2];
    guid.objectId = key->remoteGuid[3];
    return guid;
}

MIGInterpreterListenerKey COMMENDRemoteEndpointKey_toListenerKey(const COMMENDRemoteEndpointKey *key)
{
    MIGInterpreterListenerKey result;
    result.hostId = key->remoteGuid[0];
    result.appId = key->remoteGuid[1];
    result.instanceId = key->remoteGuid[2];
    result.remoteEntityId = key->remoteGuid[3];
    result.localEntityId = key->localObjectId;
    return result;
}

void COMMENDReaderRegistration_fill(unsigned char *registration, const REDAWeakReference *remoteWriter,
                                    const REDAWeakReference *reader)
{
    static_assert(2 * sizeof(REDAWeakReference) <= MIG_INTERPRETER_REGISTRATION_DATA_SIZE,
                  "two weak references fit the registration data");
    memset(registration, 0, MIG_INTERPRETER_REGISTRATION_DATA_SIZE);
    memcpy(registration, remoteWriter, sizeof(*remoteWriter));
    memcpy(registration + sizeof(*remoteWriter), reader, sizeof(*reader));
}

const REDAWeakReference *COMMENDReaderRegistration_getRemoteWriter(const void *registration)
{
    return static_cast<const REDAWeakReference *>(registration);
}

QELBool COMMENDReaderRegistration_gotoReader(const void *registration, REDACursor *readers, uint32_t readerId)
{
    const REDAWeakReference *reader = static_cast<const REDAWeakReference *>(registration) + 1;
    /* A reference that went stale, or names another reader, leaves the search by key. */
    if (REDACursor_gotoWeakReference(readers, nullptr, reader) &&
        *(const uint32_t *)REDACursor_getKey(readers) == readerId) {
        return QEL_TRUE;
    }
    return REDACursor_gotoKeyEqual(readers, nullptr, &readerId);
}

void COMMENDServiceSupport_logRefusedArea(uint32_t submodule, const char *table)
{
    QELLog_log(COMMENDLog_g_masks, submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, table);
}

bool COMMENDServiceSupport_refusesPlainSubmessage(uint32_t submodule, bool protectedOnly,
                                                  const MIGInterpreterContext *context)
{
    if (!protectedOnly || context->submessageProtected) {
        return false;
    }
    QELLog_log(COMMENDLog_g_masks, submodule, QEL_LOG_LEVEL_REMOTE, COMMEND_LOG_TEXT_s,
               "received unprotected submessage for an endpoint whose submessages are protected. Dropping it...");
    return true;
}

void *COMMENDServiceSupport_createDestinationArray(const void *count)
{
    const int32_t length = count != nullptr ? *(const int32_t *)count : 0;
    if (length < 1) {
        return nullptr;
    }
    REDAWeakReference *array = nullptr;
    QELOsapiHeap_allocateArray(&array, length, REDAWeakReference);
    if (array != nullptr) {
        const REDAWeakReference empty = REDA_WEAK_REFERENCE_INITIALIZER;
        for (int32_t i = 0; i < length; ++i) {
            array[i] = empty;
        }
    }
    return array;
}

void COMMENDServiceSupport_destroyArray(void *array, void *, REDAWorker *)
{
    QELOsapiHeap_freeArray(array);
}

QELBool COMMENDServiceSupport_returnSerializationBuffer(COMMENDWriterSampleListener *listener,
                                                        const COMMENDWriterPresentationKey *key,
                                                        MIGGeneratorSample *sample, int32_t encapsulationIndex,
                                                        int32_t encapsulationId, REDAWorker *worker)
{
    const QELBool returned = listener == nullptr || listener->onReturnSerializationBuffer == nullptr ||
                             listener->onReturnSerializationBuffer(listener, key, sample, encapsulationId, worker);
    if (sample->serializedData != nullptr) {
        sample->serializedData[encapsulationIndex].pointer = nullptr;
        sample->serializedData[encapsulationIndex].length = 0;
    }
    return returned;
}

QELNtpTime COMMENDServiceSupport_now(COMMENDFacade *facade)
{
    QELNtpTime now = {0, 0};
    QELClock *clock = facade->clock;
    if (clock == nullptr || !clock->getTime(clock, &now)) {
        now.sec = 0;
        now.frac = 0;
    }
    return now;
}

int32_t COMMENDServiceSupport_hashFirstWord(const void *key, int32_t bucketCount)
{
    const int64_t word = (int32_t) * (const uint32_t *)key;
    return bucketCount > 0 ? (int32_t)(llabs(word) % bucketCount) : 0;
}

void COMMENDServiceSupport_printPrefix(const char *name, int indent)
{
    REDAString_printIndent(indent);
    if (name != nullptr) {
        QELLog_debugPrint("%s: ", name);
    }
}

void COMMENDServiceSupport_printReferences(const char *title, const REDAWeakReference *references, int32_t count,
                                           int indent)
{
    REDAString_printIndent(indent);
    QELLog_debugPrint("%s\n", title);
    for (int32_t i = 0; i < count; ++i) {
        REDAWeakReference_print(&references[i], nullptr, indent + 1);
    }
}
