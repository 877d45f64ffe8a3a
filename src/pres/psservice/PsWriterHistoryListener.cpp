#include <string.h>

#include "advlog/AdvLogger.h"
#include "pres/psservice/PsWriterI.h"
#include "pres/psservice/PsWriterListenersI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

PRESPsWriterHistoryListenerContext *psContextOf(void *context)
{
    return static_cast<PRESPsWriterHistoryListenerContext *>(context);
}

/* The writer's record behind an endpoint header. */
PRESPsWriter *psWriterOfEndpoint(PRESLocalEndpoint *endpoint)
{
    return (PRESPsWriter *)((char *)endpoint - offsetof(PRESPsWriter, endpointEntity));
}

/* Some level would take the bit: a listener that is set and asks for it, the writer's first, then the group's. */
bool psSomeLevelWants(const PRESPsService *service, const PRESPsWriter *writer, uint32_t bit)
{
    const PRESPsEndpointHead &head = writer->head;
    if (head.listener != nullptr && (head.listenerMask & bit) != 0) {
        return true;
    }
    if (head.groupListener != nullptr && (head.groupListenerMask & bit) != 0) {
        return true;
    }
    return service->serviceListener != nullptr && (service->serviceListenerMask & bit) != 0;
}

/*
 * Steps 1-2 of the history callbacks: the writer's record through the given cursor. A writer that is gone is logged
 * at the local level; one that is not enabled is silent for instance replacement and "already destroyed" else.
 */
PRESPsWriter *psOpenWriter(PRESPsService *self, int32_t which, const REDAWeakReference *reference,
                           bool silentWhenDisabled, REDACursor **cursorOut, REDAWorker *worker)
{
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER];
    *cursorOut = nullptr;
    REDACursor *cursor = PRESPsService_startFreeCursorI(self, PRES_PS_SERVICE_TABLE_WRITER, which, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    if (!REDACursor_gotoWeakReference(cursor, nullptr, reference)) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_GOTO_WR_s, table);
        REDACursor_finish(cursor);
        return nullptr;
    }
    PRESPsWriter *writer = (PRESPsWriter *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (writer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, table);
        REDACursor_finish(cursor);
        return nullptr;
    }
    if (writer->endpointEntity.state != 1) {
        if (!silentWhenDisabled) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, table);
        }
        REDACursor_finish(cursor);
        return nullptr;
    }
    *cursorOut = cursor;
    return writer;
}

/* The writer's history is inside a callback on the worker's thread for as long as this lives. */
class PsHistoryCallback {
public:
    PsHistoryCallback(PRESPsWriter *writer, REDAWorker *worker) : writer_(writer)
    {
        if (writer_->historyCallbackDepth++ == 0) {
            __atomic_store_n(&writer_->historyCallbackWorker, worker, __ATOMIC_RELAXED);
        }
    }
    ~PsHistoryCallback()
    {
        if (--writer_->historyCallbackDepth == 0) {
            __atomic_store_n(&writer_->historyCallbackWorker, (REDAWorker *)nullptr, __ATOMIC_RELAXED);
        }
    }
    PsHistoryCallback(const PsHistoryCallback &) = delete;
    PsHistoryCallback &operator=(const PsHistoryCallback &) = delete;

private:
    PRESPsWriter *writer_;
};

REDAWorker *psCurrentWorker(bool dataPath)
{
    REDAWorker *worker = ADVLOGLogger_getCurrentWorker();
    if (worker == nullptr) {
        if (dataPath) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "worker");
        } else {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "get worker");
        }
    }
    return worker;
}

struct PsReplaced {
    PRESLocalEndpoint *endpoint;
    const PRESPsInstanceHandle *handle;
    REDAWorker *worker;
};
void psCallReplaced(PRESPsWriterListener *listener, void *argument)
{
    const PsReplaced *a = static_cast<const PsReplaced *>(argument);
    if (listener->onInstanceReplaced != nullptr) {
        listener->onInstanceReplaced(listener, a->endpoint, a->handle, a->worker);
    }
}

struct PsAcknowledged {
    PRESLocalEndpoint *endpoint;
    const PRESPsWriterAppAckRecord *record;
    REDAWorker *worker;
};
void psCallAcknowledged(PRESPsWriterListener *listener, void *argument)
{
    const PsAcknowledged *a = static_cast<const PsAcknowledged *>(argument);
    if (listener->onApplicationAcknowledgment != nullptr) {
        listener->onApplicationAcknowledgment(listener, a->endpoint, a->record, a->worker);
    }
}

struct PsRemoved {
    PRESLocalEndpoint *endpoint;
    const PRESPsWriterCookie *cookie;
    REDAWorker *worker;
};
void psCallRemoved(PRESPsWriterListener *listener, void *argument)
{
    const PsRemoved *a = static_cast<const PsRemoved *>(argument);
    if (listener->onSampleRemoved != nullptr) {
        listener->onSampleRemoved(listener, a->endpoint, a->cookie, a->worker);
    }
}

/* Instance replacement, from the history's thread or the service's event: deliver and raise the bit. */
bool psDeliverReplaced(PRESPsService *self, int32_t which, const REDAWeakReference *reference,
                       const uint8_t keyHash[16], int32_t length, REDAWorker *worker)
{
    REDACursor *cursor = nullptr;
    PRESPsWriter *writer = psOpenWriter(self, which, reference, true, &cursor, worker);
    if (writer == nullptr) {
        return false;
    }
    PRESPsInstanceHandle handle;
    memset(&handle, 0, sizeof(handle));
    memcpy(handle.value, keyHash, sizeof(handle.value));
    handle.length = length;
    handle.isValid = PRESPsWriter_instanceHandleKindI(writer);
    REDACursor_clearReadWriteAreaOwner(cursor);
    PsReplaced argument = {&writer->endpointEntity.head, &handle, worker};
    bool handled = false;
    {
        PsHistoryCallback inside(writer, worker);
        handled = PRESPsService_deliverWriterEventI(self, writer, PRES_PS_STATUS_INSTANCE_REPLACED, psCallReplaced,
                                                    &argument);
    }
    PRESStatusCondition_raise_statuses(&writer->endpointEntity.statusCondition, PRES_PS_STATUS_INSTANCE_REPLACED,
                                       handled ? QEL_TRUE : QEL_FALSE, worker);
    REDACursor_finish(cursor);
    return true;
}

/* The instance-replaced event's data: the writer's weak reference, then the key hash and its length. */
struct PsReplacedEventData {
    REDAWeakReference writer;
    uint8_t keyHash[16];
    int32_t length;
};

} // namespace

bool PRESPsWriter_refuseInsideHistoryCallbackI(const PRESPsWriter *writer, REDAWorker *worker, int32_t *failReason)
{
    if (worker == nullptr || __atomic_load_n(&writer->historyCallbackWorker, __ATOMIC_RELAXED) != worker) {
        return false;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TEXT_s, "the writer's history is inside a callback of its own");
    if (failReason != nullptr) {
        *failReason = PRES_PS_WRITE_RETCODE_ILLEGAL_OPERATION;
    }
    return true;
}

void PRESPsService_fillWriterHistoryDriverListener(PRESPsService *service, PRESPsWriter *writer,
                                                   PRESWriterHistoryDriverListener *listener,
                                                   PRESWriterHistoryDriverListenerContext *context)
{
    memset(listener, 0, sizeof(*listener));
    if (psSomeLevelWants(service, writer, PRES_PS_STATUS_SAMPLE_REMOVED)) {
        listener->onSampleRemoved = PRESPsService_writerHistoryDriverListenerOnSampleRemoved;
    }
    if (psSomeLevelWants(service, writer, PRES_PS_STATUS_INSTANCE_REPLACED)) {
        listener->onInstanceReplaced = PRESPsService_writerHistoryDriverListenerOnInstanceReplaced;
    }
    if (psSomeLevelWants(service, writer, PRES_PS_STATUS_APPLICATION_ACKNOWLEDGMENT)) {
        listener->onApplicationAcknowledgement = PRESPsService_writerHistoryDriverListenerOnApplicationAcknowledgement;
    }
    listener->onDataRequest = PRESPsService_writerHistoryDriverListenerOnDataRequest;
    listener->onDataReturn = PRESPsService_writerHistoryDriverListenerOnDataReturn;
    PRESPsWriterHistoryListenerContext &own = writer->historyListenerContext;
    own.service = service;
    own.endpoint = &writer->endpointEntity.head;
    own.word = nullptr;
    own.listener = writer->head.listener;
    if (context != nullptr) {
        memset(context, 0, sizeof(*context));
        context->listenerData = (void *)&writer->historyListenerContext;
    }
}

int32_t PRESPsService_writerHistoryDriverListenerOnInstanceReplaced(void *, HUVA_WriterHistory_Instance *instance,
                                                                    void *context)
{
    REDAWorker *worker = psCurrentWorker(false);
    if (worker == nullptr) {
        return 0;
    }
    PRESPsWriterHistoryListenerContext *c = psContextOf(context);
    PRESPsWriter *writer = psWriterOfEndpoint(c->endpoint);
    const HUVA_WriterHistory_InstanceHandle &handle = instance->handle;
    return psDeliverReplaced(c->service, PRES_PS_WRITER_CALLBACK_CURSOR_SECOND, &writer->endpointEntity.self,
                             handle.keyHash, (int32_t)handle.length, worker)
               ? 1
               : 0;
}

int32_t PRESPsService_onInstanceReplacedEvent(const QELEventListener *listener, QELNtpTime *, QELNtpTime *,
                                              const QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                                              void *eventData, REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    const PsReplacedEventData *data = static_cast<const PsReplacedEventData *>(eventData);
    psDeliverReplaced(self, PRES_PS_WRITER_CALLBACK_CURSOR_FIRST, &data->writer, data->keyHash, data->length, worker);
    return 0;
}

int32_t PRESPsService_writerHistoryDriverListenerOnApplicationAcknowledgement(
    void *, const MIGRtpsGuid *writerGuid, const REDASequenceNumber *sn, const REDABuffer *cookie,
    const REDABuffer *responseData, int32_t responseFlag, void *readerBytes, int32_t, HUVA_WriterHistory_Sample *,
    void *context, REDAWorker *)
{
    REDAWorker *worker = psCurrentWorker(false);
    if (worker == nullptr) {
        return 0;
    }
    PRESPsWriterHistoryListenerContext *c = psContextOf(context);
    PRESPsWriter *target = psWriterOfEndpoint(c->endpoint);
    REDACursor *cursor = nullptr;
    PRESPsWriter *writer = psOpenWriter(c->service, PRES_PS_WRITER_CALLBACK_CURSOR_SECOND, &target->endpointEntity.self,
                                        false, &cursor, worker);
    if (writer == nullptr) {
        return 0;
    }
    PRESPsWriterAppAckRecord record;
    memset(&record, 0, sizeof(record));
    if (readerBytes != nullptr) {
        memcpy(record.readerHandle.value, readerBytes, sizeof(record.readerHandle.value));
    }
    record.readerHandle.length = 16;
    record.readerHandle.isValid = 1;
    record.writerGuid = *writerGuid;
    record.sn = *sn;
    if (cookie != nullptr) {
        record.cookie = {cookie->length, cookie->length, cookie->pointer};
    }
    record.responseFlag = responseFlag;
    if (responseData != nullptr) {
        record.responseData = {responseData->length, responseData->length, responseData->pointer};
    }
    REDACursor_clearReadWriteAreaOwner(cursor);
    PsAcknowledged argument = {&writer->endpointEntity.head, &record, worker};
    {
        PsHistoryCallback inside(writer, worker);
        PRESPsService_deliverWriterEventI(c->service, writer, PRES_PS_STATUS_APPLICATION_ACKNOWLEDGMENT,
                                          psCallAcknowledged, &argument);
    }
    REDACursor_finish(cursor);
    return 1;
}

int32_t PRESPsService_writerHistoryDriverListenerOnSampleRemoved(void *, void *removedCookie, void *context)
{
    const REDABuffer *cookie = static_cast<const REDABuffer *>(removedCookie);
    if (cookie == nullptr || cookie->length == 0) {
        return 1;
    }
    REDAWorker *worker = psCurrentWorker(false);
    if (worker == nullptr) {
        return 0;
    }
    PRESPsWriterHistoryListenerContext *c = psContextOf(context);
    PRESPsWriter *target = psWriterOfEndpoint(c->endpoint);
    REDACursor *cursor = nullptr;
    PRESPsWriter *writer = psOpenWriter(c->service, PRES_PS_WRITER_CALLBACK_CURSOR_SECOND, &target->endpointEntity.self,
                                        false, &cursor, worker);
    if (writer == nullptr) {
        return 0;
    }
    const PRESPsWriterCookie record = {cookie->length, cookie->length, cookie->pointer};
    REDACursor_clearReadWriteAreaOwner(cursor);
    PsRemoved argument = {&writer->endpointEntity.head, &record, worker};
    {
        PsHistoryCallback inside(writer, worker);
        PRESPsService_deliverWriterEventI(c->service, writer, PRES_PS_STATUS_SAMPLE_REMOVED, psCallRemoved, &argument);
    }
    REDACursor_finish(cursor);
    return 1;
}

const void *PRESPsService_writerHistoryDriverListenerOnDataRequest(void *, const REDABuffer *cookie, void *context)
{
    REDAWorker *worker = psCurrentWorker(true);
    if (worker == nullptr) {
        return nullptr;
    }
    if (cookie == nullptr || cookie->length == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ZERO_LENGTH_COOKIE);
        return nullptr;
    }
    PRESPsWriterHistoryListenerContext *c = psContextOf(context);
    PRESPsWriterListener *listener = (PRESPsWriterListener *)c->listener;
    const PRESPsWriterCookie record = {cookie->length, cookie->length, cookie->pointer};
    const bool called = listener != nullptr && listener->onDataRequest != nullptr;
    if (called) {
        PsHistoryCallback inside(psWriterOfEndpoint(c->endpoint), worker);
        void *sample = listener->onDataRequest(listener, c->endpoint, &record, worker);
        if (sample != nullptr) {
            return sample;
        }
    }
    QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_DATA_REQUEST_REPLY_NULL);
    if (!called) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s, "on_data_request is not implemented");
    }
    return nullptr;
}

void PRESPsService_writerHistoryDriverListenerOnDataReturn(void *, const void *sample, const REDABuffer *cookie,
                                                           void *context)
{
    REDAWorker *worker = psCurrentWorker(true);
    if (worker == nullptr) {
        return;
    }
    PRESPsWriterHistoryListenerContext *c = psContextOf(context);
    PRESPsWriterListener *listener = (PRESPsWriterListener *)c->listener;
    if (listener != nullptr && listener->onDataReturn != nullptr) {
        const PRESPsWriterCookie record = {cookie != nullptr ? cookie->length : 0,
                                           cookie != nullptr ? cookie->length : 0,
                                           cookie != nullptr ? cookie->pointer : nullptr};
        PsHistoryCallback inside(psWriterOfEndpoint(c->endpoint), worker);
        listener->onDataReturn(listener, c->endpoint, (void *)sample, &record, worker);
    }
}
