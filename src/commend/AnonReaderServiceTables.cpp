#include <stddef.h>
#include <string.h>

#include "commend/AnonReaderService.h"
#include "commend/BeReaderServiceI.h"
#include "commend/CommendLogI.h"
#include "commend/FragmentedSampleTable.h"
#include "commend/ServiceSupportI.h"
#include "commend/Statistics.h"
#include "mig/Rtps.h"
#include "osapi/Heap.h"
#include "reda/Cursor.h"
#include "reda/Database.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_ANON_READER);

namespace {

using TableCursor = COMMENDServiceCursor<COMMEND_SUBMODULE_MASK_ANON_READER>;

COMMENDAnonReaderService *serviceOf(COMMENDReaderService *service)
{
    return reinterpret_cast<COMMENDAnonReaderService *>(service);
}

void logGuid(const COMMENDRemoteEndpointKey *key)
{
    char text[64];
    snprintf(text, sizeof(text), "%#X,%#X,%#X,%#X", key->remoteGuid[0], key->remoteGuid[1], key->remoteGuid[2],
             key->remoteGuid[3]);
    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_DELETE_s, text);
}

/* Tears down the remote writer the cursor stands on: its table, the record, the interpreter listener. */
QELBool removeRemoteWriterRecord(COMMENDAnonReaderService *self, REDACursor *cursor, REDAWorker *worker)
{
    const COMMENDRemoteEndpointKey key = *(const COMMENDRemoteEndpointKey *)REDACursor_getKey(cursor);
    COMMENDAnonRemoteWriterRO *ro = (COMMENDAnonRemoteWriterRO *)REDACursor_getReadOnlyArea(cursor);
    COMMENDAnonRemoteWriterRW *rw = (COMMENDAnonRemoteWriterRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (ro == nullptr || rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_ANON_REMOTE_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    if (rw->sampleListener != nullptr && ro->fragmentedSampleTable != nullptr) {
        COMMENDFragmentedSampleTable_delete(ro->fragmentedSampleTable);
        ro->fragmentedSampleTable = nullptr;
    }
    rw->sampleListener = nullptr;
    REDACursor_finishReadWriteArea(cursor);
    if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_ANON_REMOTE_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    const MIGInterpreterListenerKey listener = COMMENDRemoteEndpointKey_toListenerKey(&key);
    if (!MIGInterpreter_remove(self->facade->interpreter, &listener, worker)) {
        logGuid(&key);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void releaseRemoteWriter(COMMENDAnonReaderService *, REDACursor *cursor, REDAWorker *)
{
    COMMENDAnonRemoteWriterRO *ro = (COMMENDAnonRemoteWriterRO *)REDACursor_getReadOnlyArea(cursor);
    if (ro != nullptr && ro->fragmentedSampleTable != nullptr) {
        COMMENDFragmentedSampleTable_delete(ro->fragmentedSampleTable);
        ro->fragmentedSampleTable = nullptr;
    }
}

const COMMENDBeReaderServiceKind kKind = {COMMEND_ANON_READER_TABLE_NAME,
                                          COMMEND_ANON_REMOTE_WRITER_TABLE_NAME,
                                          COMMEND_SUBMODULE_MASK_ANON_READER,
                                          sizeof(COMMENDLocalReaderRW),
                                          removeRemoteWriterRecord,
                                          releaseRemoteWriter,
                                          nullptr};

} // namespace

COMMENDAnonReaderService *COMMENDAnonReaderService_new(REDADatabase *database, COMMENDFacade *facade,
                                                       const COMMENDAnonReaderServiceProperty *property,
                                                       REDAExclusiveArea *tableEA, REDAWorker *worker)
{
    const COMMENDReaderService functions = {
        COMMENDAnonReaderService_createReader,
        COMMENDAnonReaderService_destroyReader,
        COMMENDAnonReaderService_assertRemoteWriter,
        COMMENDAnonReaderService_removeRemoteWriter,
        COMMENDAnonReaderService_getRemoteWriterStatus,
        COMMENDAnonReaderService_setReaderProperty,
        COMMENDAnonReaderService_setLastReceivedSn,
        COMMENDAnonReaderService_shutdown,
        COMMENDAnonReaderService_delete,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return COMMENDBeReaderService_newWithTables(
        database, facade, &functions, COMMENDAnonReaderService_onSubmessage,
        {COMMEND_ANON_READER_TABLE_NAME, COMMENDServiceSupport_area<COMMENDAnonReaderRO>(),
         COMMENDServiceSupport_area<COMMENDLocalReaderRW>(),
         COMMENDServiceTableProperty_growth(property != nullptr ? &property->readerTable : nullptr)},
        {COMMEND_ANON_REMOTE_WRITER_TABLE_NAME, COMMENDServiceSupport_area<COMMENDAnonRemoteWriterRO>(),
         COMMENDServiceSupport_area<COMMENDAnonRemoteWriterRW>(),
         COMMENDServiceTableProperty_growth(property != nullptr ? &property->remoteWriterTable : nullptr)},
        tableEA, COMMEND_SUBMODULE_MASK_ANON_READER, __func__, worker);
}

QELBool COMMENDAnonReaderService_createReader(COMMENDReaderService *service, REDAWeakReference *readerOut,
                                              uint32_t readerObjectId, REDAFastBufferPool *dataPool,
                                              COMMENDReaderSampleListener *sampleListener,
                                              COMMENDReaderActivityListener *activityListener,
                                              const void *presentationReference, const void *propertyIn,
                                              REDAExclusiveArea *recordEA, REDAWorker *worker)
{
    (void)activityListener;
    const COMMENDSrReaderServiceReaderProperty *property =
        static_cast<const COMMENDSrReaderServiceReaderProperty *>(propertyIn);
    if (service == nullptr || property == nullptr || sampleListener == nullptr || recordEA == nullptr ||
        worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDAnonReaderRO ro;
    memset(&ro, 0, sizeof(ro));
    ro.recordExclusiveArea = recordEA;
    return COMMENDBeReaderService_insertReader(serviceOf(service), &kKind, readerOut, readerObjectId, &ro, dataPool,
                                               sampleListener, presentationReference, property, recordEA, worker);
}

QELBool COMMENDAnonReaderService_setReaderProperty(COMMENDReaderService *service, uint32_t readerObjectId,
                                                   const void *propertyIn, REDAWorker *worker)
{
    const COMMENDSrReaderServiceReaderProperty *property =
        static_cast<const COMMENDSrReaderServiceReaderProperty *>(propertyIn);
    if (service == nullptr || property == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    return COMMENDBeReaderService_updateReader(serviceOf(service), &kKind, readerObjectId, property, worker);
}

QELBool COMMENDAnonReaderService_destroyReader(COMMENDReaderService *service, uint32_t readerObjectId,
                                               REDAWorker *worker)
{
    if (service == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    return COMMENDBeReaderService_removeReaderRecords(serviceOf(service), &kKind, readerObjectId, worker);
}

QELBool COMMENDAnonReaderService_assertRemoteWriter(COMMENDReaderService *service, uint32_t readerObjectId,
                                                    const void *remoteWriterGuid, const void *presentationKey,
                                                    const void *presentationReference, const void *remoteWriterProperty,
                                                    REDAWorker *worker)
{
    (void)presentationReference;
    if (service == nullptr || remoteWriterGuid == nullptr || presentationKey == nullptr ||
        remoteWriterProperty == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDAnonReaderService *self = serviceOf(service);
    COMMENDAnonReaderRO reader;
    if (!COMMENDBeReaderService_copyReader(self, &kKind, readerObjectId, &reader, sizeof(reader), true, worker)) {
        return QEL_FALSE;
    }
    const COMMENDRemoteEndpointKey key =
        COMMENDRemoteEndpointKey_make(readerObjectId, static_cast<const MIGRtpsGuid *>(remoteWriterGuid));
    TableCursor remotes;
    COMMENDAnonRemoteWriterRO ro;
    memset(&ro, 0, sizeof(ro));
    memcpy(ro.presentationKey, presentationKey, sizeof(ro.presentationKey));
    const COMMENDBeReaderServiceRemoteWriterFound found = COMMENDBeReaderService_findRemoteWriter(
        self, &kKind, &remotes, &key, &reader.base, &ro.fragmentedSampleTable, worker);
    if (found != COMMEND_BE_READER_REMOTE_WRITER_NEW) {
        return found == COMMEND_BE_READER_REMOTE_WRITER_KNOWN ? QEL_TRUE : QEL_FALSE;
    }
    QELBool existed = QEL_FALSE;
    REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
    COMMENDAnonRemoteWriterRW *rw = (COMMENDAnonRemoteWriterRW *)REDACursor_assertAndModifyReadWriteArea(
        remotes.cursor, nullptr, &existed, &reference, &key, &ro, reader.recordExclusiveArea);
    if (rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ASSERT_s, COMMEND_ANON_REMOTE_WRITER_TABLE_NAME);
        if (ro.fragmentedSampleTable != nullptr) {
            COMMENDFragmentedSampleTable_delete(ro.fragmentedSampleTable);
        }
        return QEL_FALSE;
    }
    memset(rw, 0, sizeof(*rw));
    rw->sampleListener = reader.base.sampleListener;
    REDACursor_finishReadWriteArea(remotes.cursor);

    if (!COMMENDBeReaderService_listen(self, &kKind, &key, &reference, worker)) {
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool COMMENDAnonReaderService_removeRemoteWriter(COMMENDReaderService *service, uint32_t readerObjectId,
                                                    const void *remoteWriterGuid, REDAWorker *worker)
{
    if (service == nullptr || remoteWriterGuid == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    return COMMENDBeReaderService_removeRemoteWriterOf(serviceOf(service), &kKind, readerObjectId, remoteWriterGuid,
                                                       worker);
}

QELBool COMMENDAnonReaderService_setLastReceivedSn(COMMENDReaderService *service, int32_t *codeOut,
                                                   uint32_t readerObjectId, const void *remoteWriterGuid, int32_t mode,
                                                   const REDASequenceNumber *sn, REDAWorker *worker)
{
    (void)service, (void)readerObjectId, (void)remoteWriterGuid, (void)mode, (void)sn, (void)worker;
    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_INVALID_s, "operation");
    if (codeOut != nullptr) {
        *codeOut = 4;
    }
    return QEL_FALSE;
}

QELBool COMMENDAnonReaderService_shutdown(COMMENDReaderService *service, REDAWorker *worker)
{
    COMMENDAnonReaderService *self = serviceOf(service);
    if (self == nullptr || self->database == nullptr) {
        return QEL_TRUE;
    }
    return COMMENDBeReaderService_removeTables(self, &kKind, worker);
}
