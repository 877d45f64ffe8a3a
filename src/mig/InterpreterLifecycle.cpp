#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "mig/InterpreterI.h"
#include "mig/MigLog.h"
#include "osapi/Heap.h"
#include "reda/Database.h"
#include "reda/String.h"

QEL_LOG_SITE(MIGLog_g_masks, MIG_SUBMODULE_MASK_INTERPRETER);

namespace {

int32_t hashListenerKey(const void *key, int32_t bucketCount)
{
    const MIGInterpreterListenerKey *k = (const MIGInterpreterListenerKey *)key;
    /* The local entity is left out: one remote entity's listeners share a bucket. */
    int32_t sum = (int32_t)(k->hostId + k->appId + k->instanceId + k->remoteEntityId);
    int64_t magnitude = sum < 0 ? -(int64_t)sum : (int64_t)sum;
    return bucketCount <= 0 ? 0 : (int32_t)(magnitude % bucketCount);
}

void printListenerRO(const void *value, const char *name, int indent)
{
    const MIGInterpreterListenerRO *ro = (const MIGInterpreterListenerRO *)value;
    REDAString_printIndent(indent);
    if (name != nullptr) {
        QELLog_debugPrint("%s: ", name);
    }
    QELLog_debugPrint("listener %p\n", (const void *)ro->listener);
}

/* "%#X,%#X,%#X,%#X,%#X" of a key. */
const char *keyText(const MIGInterpreterListenerKey *key, char *text, int32_t size)
{
    REDABuffer buffer = {size, text};
    if (REDAOrderedDataType_toStringQuintInt(key, &buffer) == nullptr) {
        text[0] = '\0';
    }
    return text;
}

REDACursor *startRegistrationCursor(MIGInterpreter *self, REDAWorker *worker)
{
    REDACursor *cursor = REDACursorPerWorker_assertCursor(self->registrationCursors, worker);
    if (cursor == nullptr || !REDACursor_startAndResetFlags(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_START_s, MIG_INTERPRETER_LISTENER_TABLE_NAME);
        return nullptr;
    }
    if (!REDACursor_lockTable(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_LOCK_s, MIG_INTERPRETER_LISTENER_TABLE_NAME);
        REDACursor_finish(cursor);
        return nullptr;
    }
    return cursor;
}

} // namespace

int MIGInterpreterListener_compare(const void *left, const void *right)
{
    int result = memcmp(left, right, offsetof(MIGInterpreterListenerRO, registration));
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

MIGInterpreter *MIGInterperter_new(REDADatabase *database, REDAExclusiveArea *exclusiveArea, uint32_t hostId,
                                   uint32_t appId, uint32_t instanceId,
                                   const MIGInterpreterStoppedListener *stoppedListener,
                                   const MIGInterpreterProperty *property, QELClock *clock, REDAWorker *worker)
{
    if (database == nullptr || exclusiveArea == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_PRECONDITION);
        return nullptr;
    }
    MIGInterpreter *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, MIGInterpreter);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(MIGInterpreter));
        return nullptr;
    }
    self->database = database;
    self->exclusiveArea = exclusiveArea;
    self->ownGuidPrefix = MIGRtpsGuidPrefix{hostId, appId, instanceId};
    if (stoppedListener != nullptr) {
        self->stoppedListener = *stoppedListener;
    }
    const MIGInterpreterProperty defaults = MIG_INTERPRETER_PROPERTY_DEFAULT;
    self->property = property != nullptr ? *property : defaults;
    self->clock = clock;
    self->statistics.lastCrcErrorTime.sec = -1;
    REDAOrderedDataType_define(&self->keyType, (int32_t)sizeof(MIGInterpreterListenerKey), 4,
                               REDAOrderedDataType_compareQuintUInt, REDAOrderedDataType_printQuintInt);
    REDAOrderedDataType_define(&self->readOnlyType, (int32_t)sizeof(MIGInterpreterListenerRO),
                               (int32_t)alignof(MIGInterpreterListenerRO), MIGInterpreterListener_compare,
                               printListenerRO);
    REDAHashDefinition hash = {hashListenerKey, self->property.listenerHashBuckets > 0
                                                    ? self->property.listenerHashBuckets
                                                    : 1};
    if (!REDADatabase_createTable(database, &self->listenerTable, MIG_INTERPRETER_LISTENER_TABLE_NAME,
                                  &self->keyType, &self->readOnlyType, nullptr, &hash, exclusiveArea,
                                  MIGInterpreter_onFinalized, self, nullptr, nullptr,
                                  &self->property.listenerAllocation, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_CREATE_TABLE_s, MIG_INTERPRETER_LISTENER_TABLE_NAME);
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    self->registrationCursors = REDADatabase_createCursorPerWorker(database, &self->listenerTable);
    self->parseCursors = REDADatabase_createCursorPerWorker(database, &self->listenerTable);
    self->contextSlot = REDAWorkerFactory_createObjectPerWorker(database->workerFactory, "MIGInterpreterContext",
                                                                MIGInterpreter_createContext, self,
                                                                MIGInterpreter_destroyContext, self);
    /* The creating worker has its registration cursor now: shutting down on that worker then needs no heap. */
    if (self->registrationCursors == nullptr || self->parseCursors == nullptr || self->contextSlot == nullptr ||
        REDACursorPerWorker_assertCursor(self->registrationCursors, worker) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_CREATE_WORKER_SPECIFIC_OBJECT);
        /*
         * The table goes through a cursor needing no heap and is finalized here, without a word to the owner, who
         * never had the interpreter; then what was made is freed. A table that stays names this record, which must
         * then outlive it.
         */
        self->stoppedListener.onStopped = nullptr;
        self->state = MIG_INTERPRETER_STATE_SHUTTING_DOWN;
        if (!REDADatabase_removeTableByReference(database, &self->listenerTable, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_REMOVE_TABLE_s, MIG_INTERPRETER_LISTENER_TABLE_NAME);
            return nullptr;
        }
        REDADatabase_cleanup(database, nullptr, worker);
        if (MIGInterpreter_getState(self) == MIG_INTERPRETER_STATE_FINALIZED) {
            MIGInterpreter_delete(self, worker);
        }
        return nullptr;
    }
    self->state = MIG_INTERPRETER_STATE_CREATED;
    return self;
}

void MIGInterpreter_getProperty(const MIGInterpreter *self, MIGInterpreterProperty *property)
{
    *property = self->property;
}

void MIGInterpreter_setProperty(MIGInterpreter *self, const MIGInterpreterProperty *property)
{
    self->property = *property;
}

int32_t MIGInterpreter_getState(const MIGInterpreter *self)
{
    return __atomic_load_n(&self->state, __ATOMIC_ACQUIRE);
}

void MIGInterpreter_getStatistics(const MIGInterpreter *self, MIGInterpreterStatistics *statistics)
{
    const uint64_t *from = (const uint64_t *)&self->statistics;
    uint64_t *to = (uint64_t *)statistics;
    const size_t words = offsetof(MIGInterpreterStatistics, lastCrcErrorTime) / sizeof(uint64_t);
    for (size_t i = 0; i < words; ++i) {
        to[i] = __atomic_load_n(&from[i], __ATOMIC_RELAXED);
    }
    statistics->lastCrcErrorTime = self->statistics.lastCrcErrorTime;
}

void *MIGInterpreter_createContext(void *interpreter, REDAWorker *worker)
{
    MIGInterpreter *self = (MIGInterpreter *)interpreter;
    MIGInterpreterContext *context = nullptr;
    QELOsapiHeap_allocateStructure(&context, MIGInterpreterContext);
    if (context == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(MIGInterpreterContext));
        return nullptr;
    }
    context->cursor = REDACursorPerWorker_assertCursor(self->parseCursors, worker);
    if (context->cursor == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_ASSERT_s, MIG_INTERPRETER_LISTENER_TABLE_NAME);
        QELOsapiHeap_freeStructure(context);
        return nullptr;
    }
    context->ownGuidPrefix = self->ownGuidPrefix;
    if (self->property.useSecureBuffers) {
        QELOsapiHeap_allocateBufferAligned(&context->decodedMessage.pointer, MIG_INTERPRETER_DECODE_BUFFER_SIZE, 4);
        QELOsapiHeap_allocateBufferAligned(&context->decodedSubmessage.pointer, MIG_INTERPRETER_DECODE_BUFFER_SIZE, 4);
        if (context->decodedMessage.pointer == nullptr || context->decodedSubmessage.pointer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_NO_HEAP_ALIGNED_dd, MIG_INTERPRETER_DECODE_BUFFER_SIZE, 4);
            MIGInterpreter_destroyContext(context, self, worker);
            return nullptr;
        }
    }
    return context;
}

void MIGInterpreter_destroyContext(void *context, void *interpreter, REDAWorker *worker)
{
    (void)interpreter;
    (void)worker;
    MIGInterpreterContext *self = (MIGInterpreterContext *)context;
    if (self == nullptr) {
        return;
    }
    if (self->decodedMessage.pointer != nullptr) {
        QELOsapiHeap_freeBufferAligned(self->decodedMessage.pointer);
    }
    if (self->decodedSubmessage.pointer != nullptr) {
        QELOsapiHeap_freeBufferAligned(self->decodedSubmessage.pointer);
    }
    QELOsapiHeap_freeStructure(self);
}

MIGInterpreterContext *MIGInterpreter_getContext(MIGInterpreter *self, REDAWorker *worker)
{
    MIGInterpreterContext *context = (MIGInterpreterContext *)REDAWorker_assertObject(worker, self->contextSlot);
    if (context == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_GET_WORKER_SPECIFIC_OBJECT);
        return nullptr;
    }
    context->version = (uint16_t)((MIG_RTPS_PROTOCOL_VERSION_MAJOR << 8) | MIG_RTPS_PROTOCOL_VERSION_MINOR);
    context->vendorId = 0;
    memset(&context->sourceGuidPrefix, 0, sizeof(context->sourceGuidPrefix));
    context->destinationGuidPrefix = context->ownGuidPrefix;
    memset(context->unicastReplyAddress, 0, sizeof(context->unicastReplyAddress));
    context->unicastReplyPort = 0;
    memset(context->multicastReplyAddress, 0, sizeof(context->multicastReplyAddress));
    context->multicastReplyPort = 0;
    context->timestamp.sec = 0;
    context->timestamp.frac = 0;
    context->timestampValid = QEL_FALSE;
    context->extraFlags = 0;
    context->octetsToInlineQos = 0;
    context->readerId = 0;
    context->writerId = 0;
    context->submessageId = MIG_RTPS_PAD;
    context->submessageProtected = QEL_FALSE;
    context->submessageFlags = 0;
    context->submessageLength = 0;
    context->body = nullptr;
    return context;
}

QELBool MIGInterpreter_assertListener(MIGInterpreter *self, const MIGInterpreterListenerKey *key,
                                      MIGInterpreterListener *listener, const void *registrationData,
                                      REDAWorker *worker)
{
    if (self == nullptr || key == nullptr || listener == nullptr || registrationData == nullptr ||
        worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    REDACursor *cursor = startRegistrationCursor(self, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    MIGInterpreterListenerRO readOnly;
    memset(&readOnly, 0, sizeof(readOnly));
    readOnly.listener = listener;
    memcpy(readOnly.data, registrationData, sizeof(readOnly.data));
    /* Registrations are one at a time under the table's lock. */
    readOnly.registration = __atomic_load_n(&self->registrationCount, __ATOMIC_RELAXED) + 1;
    readOnly.registrant = worker;
    QELBool existed = QEL_FALSE;
    char text[64];
    QELBool ok = REDACursor_assertRecord(cursor, nullptr, &existed, nullptr, key, &readOnly);
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_ASSERT_s, keyText(key, text, (int32_t)sizeof(text)));
    } else if (existed) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, MIG_LOG_ALREADY_CREATED_s, keyText(key, text, (int32_t)sizeof(text)));
    } else {
        /*
         * A message another thread is parsing already, received before this listener existed, is not handed to it
         * (a reader matched meanwhile would take a sample written before it was made); a listener that registers one
         * while it is called sees the rest of its message as before, by the registrant, not by a later count: that
         * would also let in what other threads registered since the parse began.
         */
        __atomic_store_n(&self->registrationCount, readOnly.registration, __ATOMIC_RELEASE);
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool MIGInterpreter_remove(MIGInterpreter *self, const MIGInterpreterListenerKey *key, REDAWorker *worker)
{
    if (self == nullptr || key == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    REDACursor *cursor = startRegistrationCursor(self, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    char text[64];
    QELBool ok = QEL_FALSE;
    if (!REDACursor_gotoKeyEqual(cursor, nullptr, key)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, MIG_LOG_GOTO_KEY_s, keyText(key, text, (int32_t)sizeof(text)));
    } else if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, MIG_LOG_REMOVE_RECORD_s, keyText(key, text, (int32_t)sizeof(text)));
    } else {
        ok = QEL_TRUE;
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool MIGInterpreter_shutdown(MIGInterpreter *self, REDAWorker *worker)
{
    __atomic_store_n(&self->state, MIG_INTERPRETER_STATE_SHUTTING_DOWN, __ATOMIC_RELEASE);
    REDACursor *cursor = startRegistrationCursor(self, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    if (!REDACursor_removeTable(cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_REMOVE_TABLE_s, MIG_INTERPRETER_LISTENER_TABLE_NAME);
    }
    REDACursor_finish(cursor);
    return QEL_TRUE;
}

void MIGInterpreter_onFinalized(void *interpreter, void *recordFinalizeParameter, void *tableValue,
                                REDAWorker *worker)
{
    (void)recordFinalizeParameter;
    (void)tableValue;
    MIGInterpreter *self = (MIGInterpreter *)interpreter;
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, MIG_LOG_STOPPED_s, "interpreter");
    if (self->stoppedListener.onStopped != nullptr) {
        self->stoppedListener.onStopped(self, self->stoppedListener.parameter, worker);
    }
    __atomic_store_n(&self->state, MIG_INTERPRETER_STATE_FINALIZED, __ATOMIC_RELEASE);
}

void MIGInterpreter_delete(MIGInterpreter *self, REDAWorker *worker)
{
    if (self == nullptr) {
        return;
    }
    int32_t state = MIGInterpreter_getState(self);
    if (worker == nullptr || state == MIG_INTERPRETER_STATE_CREATED || state == MIG_INTERPRETER_STATE_SHUTTING_DOWN) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_PRECONDITION);
        return;
    }
    if (self->contextSlot != nullptr) {
        REDAWorkerFactory_destroyObjectPerWorker(self->database->workerFactory, self->contextSlot, worker);
    }
    REDADatabase_destroyCursorPerWorker(self->database, self->registrationCursors, worker);
    REDADatabase_destroyCursorPerWorker(self->database, self->parseCursors, worker);
    memset(self, 0, sizeof(*self));
    QELOsapiHeap_freeStructure(self);
}
