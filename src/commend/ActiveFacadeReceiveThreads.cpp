#include <stdio.h>
#include <string.h>

#include "advlog/AdvLogger.h"
#include "commend/ActiveFacadeI.h"
#include "event/ThreadName.h"
#include "netio/Configurator.h"
#include "osapi/Heap.h"
#include "reda/Cursor.h"
#include "reda/Database.h"
#include "reda/OrderedDataType.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_ACTIVE_FACADE);

/* The table "RCV" of receive threads, how threads are added to it, and the loop each of them runs. */

namespace {

const char *const kRcv = COMMEND_ACTIVE_FACADE_RCV_TABLE_NAME;

/* The RTPS header alone is 20 bytes: a message must be longer to hold anything. */
const int32_t kShortestParsedMessage = 21;

struct COMMENDActiveFacadeReceiverLoopData {
    COMMENDActiveFacade *facade;
    REDAWeakReference record;
    REDAWorker *worker;
};

int compareWord(const void *left, const void *right)
{
    const uintptr_t a = *(const uintptr_t *)left;
    const uintptr_t b = *(const uintptr_t *)right;
    return a < b ? -1 : a > b ? 1 : 0;
}

void printWord(const void *value, const char *name, int)
{
    QELLog_debugPrint("%s: %lu\n", name != nullptr ? name : "", (unsigned long)*(const uintptr_t *)value);
}

int compareBuffer(const void *left, const void *right)
{
    const int result = memcmp(left, right, sizeof(COMMENDActiveFacadeReceiveBuffer));
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

void printBuffer(const void *value, const char *name, int)
{
    const COMMENDActiveFacadeReceiveBuffer *buffer = (const COMMENDActiveFacadeReceiveBuffer *)value;
    QELLog_debugPrint("%s: %d bytes at %p\n", name != nullptr ? name : "", (int)buffer->length,
                      (void *)buffer->address);
}

REDAOrderedDataType g_keyType;
REDAOrderedDataType g_bufferType;
REDAOrderedDataType g_handleType;

void onRecordFinalized(void *facade, void *, void *readOnlyArea, void *readWriteArea, REDAWorker *)
{
    COMMENDActiveFacade *self = (COMMENDActiveFacade *)facade;
    QELOsapiThread **handle = (QELOsapiThread **)readWriteArea;
    if (handle != nullptr && *handle != nullptr) {
        QELOsapiThreadFactory_deleteThread(self->receiveThreadFactory, *handle);
        *handle = nullptr;
    }
    COMMENDActiveFacadeReceiveBuffer *buffer = (COMMENDActiveFacadeReceiveBuffer *)readOnlyArea;
    if (buffer != nullptr && buffer->address != nullptr) {
        QELOsapiHeap_freeBufferAligned(buffer->address);
        buffer->address = nullptr;
    }
}

void onThreadTableFinalized(void *facade, void *, void *, REDAWorker *)
{
    COMMENDActiveFacade_changeActiveObjectCount((COMMENDActiveFacade *)facade, -1);
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, COMMEND_LOG_STOPPED_s, kRcv);
}

const char *nameOf(REDAWorker *worker)
{
    const char *name = worker != nullptr ? REDAWorker_getName(worker) : nullptr;
    return name != nullptr ? name : "";
}

void reportThreadEnd(COMMENDActiveFacade *self, REDAWorker *worker)
{
    if (self->threadListener.onThreadStopped != nullptr) {
        self->threadListener.onThreadStopped(self, self->threadListener.stoppedParameter, worker);
    }
}

/* Receives and parses until the facade stops running. */
void receiveMessages(COMMENDActiveFacade *self, REDAWorker *worker, const HUVA_Transport_Buffer *buffer)
{
    static const REDAWeakReference kNoResource = REDA_WEAK_REFERENCE_INITIALIZER;
    COMMENDFacade *head = &self->base;
    while (COMMENDActiveFacade_loadState(self) == COMMEND_ACTIVE_FACADE_STATE_RUNNING) {
        MIGInterpreterContext *context = MIGInterpreter_getContext(head->interpreter, worker);
        if (context == nullptr) {
            if (COMMENDActiveFacade_loadState(self) == COMMEND_ACTIVE_FACADE_STATE_RUNNING) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_INTERPRETER_CONTEXT_s, nameOf(worker));
            }
            return;
        }
        QELNetioReceivedMessage message;
        memset(&message, 0, sizeof(message));
        message.message.loanToken = HUVA_TRANSPORT_LOAN_TOKEN_NONE;
        REDAWeakReference resource = kNoResource;
        if (QELNetioReceiver_receiveFast(head->receiver, &message, &resource, buffer, worker) <= 0) {
            continue;
        }
        if (message.message.buffer.length >= kShortestParsedMessage) {
            QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_PARSING_MESSAGE_s, nameOf(worker));
            MIGInterpreter_parse(head->interpreter, context, &message, worker);
        }
        /*
         * A served resource stays claimed by this worker until it is disowned,
         * lent buffer or not: without this the thread could never serve it again.
         */
        if (resource.manager != nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_DISOWNING_RESOURCE_s, nameOf(worker));
            QELNetioReceiver_returnLoan(head->receiver, &resource, &message, worker);
            QELNetioReceiver_disownResource(head->receiver, &resource, worker);
        }
    }
}

} // namespace

namespace {

/*
 * The table counts as one of the facade's live objects, and shutdown removes it through the facade's cursor: made
 * without that cursor, it is removed here through one of its own, or the shutdown would wait for its end forever.
 */
void removeUnreachableTable(COMMENDActiveFacade *self, const REDAWeakReference *table, REDAWorker *worker)
{
    if (self->rcvCursor != nullptr) {
        return;
    }
    if (!REDADatabase_removeTableByReference(self->base.database, table, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_TABLE_s, kRcv);
    }
}

/*
 * Defined once for the process: participants made on several threads at once would otherwise write them while
 * another one's tables copy them.
 */
void defineThreadTableTypes()
{
    static const bool defined = [] {
        REDAOrderedDataType_define(&g_keyType, (int32_t)sizeof(uintptr_t), (int32_t)alignof(uintptr_t), compareWord,
                                   printWord);
        REDAOrderedDataType_define(&g_bufferType, (int32_t)sizeof(COMMENDActiveFacadeReceiveBuffer),
                                   (int32_t)alignof(COMMENDActiveFacadeReceiveBuffer), compareBuffer, printBuffer);
        REDAOrderedDataType_define(&g_handleType, (int32_t)sizeof(uintptr_t), (int32_t)alignof(uintptr_t), compareWord,
                                   printWord);
        return true;
    }();
    (void)defined;
}

} // namespace

QELBool COMMENDActiveFacade_createThreadTable(COMMENDActiveFacade *self, REDAWorker *worker)
{
    defineThreadTableTypes();
    REDAWeakReference table;
    if (!REDADatabase_createTable(self->base.database, &table, kRcv, &g_keyType, &g_bufferType, &g_handleType, nullptr,
                                  self->base.exclusiveArea, onThreadTableFinalized, self, onRecordFinalized, self,
                                  &self->property.rcvTableProperty, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_TABLE_s, kRcv);
        return QEL_FALSE;
    }
    COMMENDActiveFacade_changeActiveObjectCount(self, 1);
    self->rcvCursor = REDADatabase_createCursorPerWorker(self->base.database, &table);
    self->rcvLoopCursor = REDADatabase_createCursorPerWorker(self->base.database, &table);
    if (self->rcvCursor == nullptr || self->rcvLoopCursor == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_WORKER_SPECIFIC_OBJECT);
        removeUnreachableTable(self, &table, worker);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

int32_t COMMENDActiveFacade_getReceiverThreadCount(COMMENDActiveFacade *self, REDAWorker *worker)
{
    REDACursor *cursor = REDACursorPerWorker_assertCursor(self->rcvCursor, worker);
    if (cursor == nullptr || !REDACursor_start(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_START_s, kRcv);
        return -1;
    }
    const int32_t count = REDACursor_getTableRecordCount(cursor);
    REDACursor_finish(cursor);
    return count;
}

int32_t COMMENDActiveFacade_addReceiverThread(COMMENDActiveFacade *self, int32_t wantedCount, REDAWorker *worker)
{
    int32_t count = COMMENDActiveFacade_getReceiverThreadCount(self, worker);
    if (count < 0) {
        return 0;
    }
    REDACursor *cursor = REDACursorPerWorker_assertCursor(self->rcvCursor, worker);
    if (cursor == nullptr || !REDACursor_start(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_START_s, kRcv);
        return count;
    }
    if (!REDACursor_lockTable(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_LOCK_s, kRcv);
        REDACursor_finish(cursor);
        return count;
    }
    COMMENDActiveFacadeProperty &property = self->property;
    while (count < wantedCount) {
        COMMENDActiveFacadeReceiverLoopData *loop = nullptr;
        if (QELOsapiHeap_allocateStructure(&loop, struct COMMENDActiveFacadeReceiverLoopData) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_NO_SPACE_STRUCTURE_d,
                    (int)sizeof(COMMENDActiveFacadeReceiverLoopData));
            break;
        }
        memset(loop, 0, sizeof(*loop));
        loop->facade = self;
        char prefix[QEL_EVENT_THREAD_NAME_SIZE];
        snprintf(prefix, sizeof(prefix), "qR%02d", (int)count);
        char name[QEL_EVENT_THREAD_NAME_SIZE];
        QELEvent_formatThreadName(name, sizeof(name), prefix, property.base.domainId, property.base.participantId,
                                  property.base.participantIdIsIndex == 1, -1);
        if (property.receiveBufferSize == COMMEND_ACTIVE_FACADE_RECEIVE_BUFFER_SIZE_AUTO) {
            int32_t largest = 0;
            if (!QELNetioConfigurator_getMaxMaxMessageSize(self->base.configurator, &largest, worker) || largest <= 0) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "failed to determine max max message size");
                QELOsapiHeap_freeStructure(loop);
                break;
            }
            property.receiveBufferSize = largest;
        }
        COMMENDActiveFacadeReceiveBuffer buffer;
        memset(&buffer, 0, sizeof(buffer));
        buffer.length = property.receiveBufferSize;
        if (buffer.length <= 0 || QELOsapiHeap_allocateBufferAligned(&buffer.address, buffer.length,
                                                                     property.receiveBufferAlignment) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_NO_SPACE_ALIGNED_dd, (int)buffer.length,
                    (int)property.receiveBufferAlignment);
            QELOsapiHeap_freeStructure(loop);
            break;
        }
        loop->worker = REDAWorkerFactory_createWorker(self->base.workerFactory, name);
        if (loop->worker == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, name);
            QELOsapiHeap_freeBufferAligned(buffer.address);
            QELOsapiHeap_freeStructure(loop);
            break;
        }
        const uintptr_t key = (uintptr_t)loop->worker;
        QELBool existed = QEL_FALSE;
        QELOsapiThread **handle = (QELOsapiThread **)REDACursor_assertAndModifyReadWriteArea(
            cursor, nullptr, &existed, &loop->record, &key, &buffer, self->base.exclusiveArea);
        if (handle == nullptr || existed) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ASSERT_s, name);
            if (handle != nullptr) {
                REDACursor_finishReadWriteArea(cursor);
            }
            REDAWorkerFactory_destroyWorker(self->base.workerFactory, loop->worker);
            QELOsapiHeap_freeBufferAligned(buffer.address);
            QELOsapiHeap_freeStructure(loop);
            break;
        }
        /* From here the record owns the buffer: removing it frees the buffer. */
        *handle = nullptr;
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, COMMEND_LOG_RECEIVE_THREAD_STARTING_sdd, name, (int)property.receiveThreadPriority,
                (int)property.receiveThreadStackSize);
        /* Counted before the thread can end and count itself out. */
        COMMENDActiveFacade_changeThreadCount(self, 1);
        REDAWorker *threadWorker = loop->worker;
        QELOsapiThread *thread = QELOsapiThreadFactory_createThread(
            self->receiveThreadFactory, name, property.receiveThreadPriority, property.receiveThreadOptions,
            property.receiveThreadStackSize, &property.receiveThreadCpuSettings.bitmap,
            COMMENDActiveFacadeReceiver_loop, loop);
        if (thread == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, name);
            COMMENDActiveFacade_changeThreadCount(self, -1);
            REDACursor_finishReadWriteArea(cursor);
            REDACursor_removeRecord(cursor, nullptr, nullptr);
            REDAWorkerFactory_destroyWorker(self->base.workerFactory, threadWorker);
            QELOsapiHeap_freeStructure(loop);
            break;
        }
        ++property.receiveThreadCpuSettings.rotationIndex;
        *handle = thread;
        REDACursor_finishReadWriteArea(cursor);
        ++count;
    }
    REDACursor_finish(cursor);
    return count;
}

void *COMMENDActiveFacadeReceiver_loop(void *loopData)
{
    COMMENDActiveFacadeReceiverLoopData *loop = (COMMENDActiveFacadeReceiverLoopData *)loopData;
    COMMENDActiveFacade *self = loop->facade;
    REDAWorker *worker = loop->worker;
    ADVLOGLogger_setCurrentWorker(worker);
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, COMMEND_LOG_CREATED_s, nameOf(worker));
    if (self->threadListener.onThreadStarted != nullptr) {
        self->threadListener.onThreadStarted(self, self->threadListener.startedParameter, worker);
    }
    REDACursor *cursor = nullptr;
    if (COMMENDActiveFacade_loadState(self) == COMMEND_ACTIVE_FACADE_STATE_RUNNING) {
        cursor = REDACursorPerWorker_assertCursor(self->rcvLoopCursor, worker);
        if (cursor == nullptr || !REDACursor_start(cursor, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_START_s, kRcv);
            cursor = nullptr;
        } else if (!REDACursor_gotoWeakReference(cursor, nullptr, &loop->record)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, kRcv);
        } else {
            const COMMENDActiveFacadeReceiveBuffer area =
                *(const COMMENDActiveFacadeReceiveBuffer *)REDACursor_getReadOnlyArea(cursor);
            const HUVA_Transport_Buffer buffer = {area.length, (char *)area.address};
            receiveMessages(self, worker, &buffer);
            if (!REDACursor_lockTable(cursor, nullptr)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_LOCK_s, kRcv);
            } else {
                if (!REDACursor_gotoWeakReference(cursor, nullptr, &loop->record) ||
                    !REDACursor_removeRecord(cursor, nullptr, nullptr)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, kRcv);
                }
                REDACursor_unlockTable(cursor);
            }
        }
    }
    if (cursor != nullptr) {
        REDACursor_finish(cursor);
    }
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, COMMEND_LOG_STOPPED_s, nameOf(worker));
    reportThreadEnd(self, worker);
    /*
     * The thread's own worker goes with it (its record is removed, and no one
     * else uses it); the count comes last, as the facade may be deleted as
     * soon as it reaches zero.
     */
    ADVLOGLogger_setCurrentWorker(nullptr);
    REDAWorkerFactory_destroyWorker(self->base.workerFactory, worker);
    memset(loop, 0, sizeof(*loop));
    QELOsapiHeap_freeStructure(loop);
    COMMENDActiveFacade_changeThreadCount(self, -1);
    return nullptr;
}
