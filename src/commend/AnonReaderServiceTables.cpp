#include <stddef.h>
#include <string.h>

#include "commend/AnonReaderService.h"
#include "commend/BeReaderServiceI.h"
#include "commend/CommendLog.h"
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
        tableEA, COMMEND_SUBMODULE_MASK_ANON_READER, worker);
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
    COMMENDAnonReaderService *self = serviceOf(service);
    COMMENDAnonReaderRO ro;
    memset(&ro, 0, sizeof(ro));
    if (!COMMENDLocalReaderRO_init(&ro.base, self->facade, property, sampleListener, dataPool)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_INIT_s, "ro");
        return QEL_FALSE;
    }
    if (presentationReference != nullptr) {
        memcpy(ro.base.presentationReference, presentationReference, sizeof(ro.base.presentationReference));
    }
    ro.recordExclusiveArea = recordEA;

    QELBool asserted = QEL_FALSE;
    {
        TableCursor readers;
        if (!readers.start(self->readerCursor, COMMEND_ANON_READER_TABLE_NAME, worker, true)) {
            COMMENDLocalReaderRO_finalize(&ro.base);
            return QEL_FALSE;
        }
        if (REDACursor_gotoKeyEqual(readers.cursor, nullptr, &readerObjectId)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
            COMMENDLocalReaderRO_finalize(&ro.base);
            return QEL_FALSE;
        }
        QELBool existed = QEL_FALSE;
        REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
        COMMENDLocalReaderRW *rw = (COMMENDLocalReaderRW *)REDACursor_assertAndModifyReadWriteArea(
            readers.cursor, nullptr, &existed, &reference, &readerObjectId, &ro, recordEA);
        if (rw == nullptr || existed) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ASSERT_s, COMMEND_ANON_READER_TABLE_NAME);
            if (rw == nullptr) {
                COMMENDLocalReaderRO_finalize(&ro.base);
            } else {
                REDACursor_finishReadWriteArea(readers.cursor);
            }
            return QEL_FALSE;
        }
        asserted = QEL_TRUE;
        memset(rw, 0, sizeof(*rw));
        const QELBool initialized = COMMENDLocalReaderRW_init(rw, self->facade, property, worker);
        REDACursor_finishReadWriteArea(readers.cursor);
        if (initialized) {
            if (readerOut != nullptr) {
                *readerOut = reference;
            }
            return QEL_TRUE;
        }
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_INIT_s, "rw");
    }
    if (asserted) {
        /* A record that could not open its entry ports is not left behind half made. */
        COMMENDAnonReaderService_destroyReader(service, readerObjectId, worker);
    }
    return QEL_FALSE;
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
    COMMENDAnonReaderService *self = serviceOf(service);
    TableCursor readers;
    if (!readers.start(self->readerCursor, COMMEND_ANON_READER_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(readers.cursor, nullptr, &readerObjectId)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, COMMEND_ANON_READER_TABLE_NAME);
        return QEL_FALSE;
    }
    COMMENDLocalReaderRW *rw = (COMMENDLocalReaderRW *)REDACursor_modifyReadWriteArea(readers.cursor, nullptr);
    if (rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_ANON_READER_TABLE_NAME);
        return QEL_FALSE;
    }
    const QELBool ok = COMMENDLocalReaderRW_updateEntryports(rw, self->facade, property, worker);
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, "entryports");
    }
    REDACursor_finishReadWriteArea(readers.cursor);
    return ok;
}

QELBool COMMENDAnonReaderService_destroyReader(COMMENDReaderService *service, uint32_t readerObjectId,
                                               REDAWorker *worker)
{
    if (service == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDAnonReaderService *self = serviceOf(service);
    {
        TableCursor remotes;
        if (!remotes.start(self->remoteWriterCursor, COMMEND_ANON_REMOTE_WRITER_TABLE_NAME, worker, true)) {
            return QEL_FALSE;
        }
        for (QELBool on = COMMENDServiceSupport_gotoFirstOf(remotes.cursor, readerObjectId); on;
             on = COMMENDServiceSupport_gotoNextOf(remotes.cursor, readerObjectId)) {
            if (!removeRemoteWriterRecord(self, remotes.cursor, worker)) {
                return QEL_FALSE;
            }
        }
    }
    TableCursor readers;
    if (!readers.start(self->readerCursor, COMMEND_ANON_READER_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(readers.cursor, nullptr, &readerObjectId)) {
        char text[16];
        snprintf(text, sizeof(text), "%u", readerObjectId);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, text);
        return QEL_FALSE;
    }
    COMMENDAnonReaderRO *ro = (COMMENDAnonReaderRO *)REDACursor_getReadOnlyArea(readers.cursor);
    COMMENDLocalReaderRW *rw = (COMMENDLocalReaderRW *)REDACursor_modifyReadWriteArea(readers.cursor, nullptr);
    if (ro == nullptr || rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_ANON_READER_TABLE_NAME);
        return QEL_FALSE;
    }
    COMMENDLocalReaderRW_finalize(rw, self->facade, worker);
    REDACursor_finishReadWriteArea(readers.cursor);
    COMMENDLocalReaderRO_finalize(&ro->base);
    if (!REDACursor_removeRecord(readers.cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_ANON_READER_TABLE_NAME);
        return QEL_FALSE;
    }
    return QEL_TRUE;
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
    {
        /* Released before the remote-writer table is locked: destroyReader takes them the other way round. */
        TableCursor readers;
        if (!readers.start(self->readerCursor, COMMEND_ANON_READER_TABLE_NAME, worker, true)) {
            return QEL_FALSE;
        }
        if (!REDACursor_gotoKeyEqual(readers.cursor, nullptr, &readerObjectId)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
            return QEL_FALSE;
        }
        const COMMENDAnonReaderRO *readerRO = (const COMMENDAnonReaderRO *)REDACursor_getReadOnlyArea(readers.cursor);
        if (readerRO == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_ANON_READER_TABLE_NAME);
            return QEL_FALSE;
        }
        reader = *readerRO;
    }
    const COMMENDRemoteEndpointKey key =
        COMMENDRemoteEndpointKey_make(readerObjectId, static_cast<const MIGRtpsGuid *>(remoteWriterGuid));
    TableCursor remotes;
    if (!remotes.start(self->remoteWriterCursor, COMMEND_ANON_REMOTE_WRITER_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    if (REDACursor_gotoKeyEqual(remotes.cursor, nullptr, &key)) {
        return QEL_TRUE;
    }
    COMMENDAnonRemoteWriterRO ro;
    memset(&ro, 0, sizeof(ro));
    memcpy(ro.presentationKey, presentationKey, sizeof(ro.presentationKey));
    if (reader.base.fragmentSupport && reader.base.fragmentPool != nullptr) {
        ro.fragmentedSampleTable = COMMENDFragmentedSampleTable_new(reader.base.fragmentPool);
        if (ro.fragmentedSampleTable == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "fragmentedSampleTable");
            return QEL_FALSE;
        }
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

    const MIGInterpreterListenerKey listener = COMMENDRemoteEndpointKey_toListenerKey(&key);
    /* The interpreter keeps a fixed-size copy of the registration data. */
    unsigned char registration[MIG_INTERPRETER_REGISTRATION_DATA_SIZE];
    static_assert(sizeof(reference) <= sizeof(registration), "a weak reference fits the registration data");
    memset(registration, 0, sizeof(registration));
    memcpy(registration, &reference, sizeof(reference));
    if (!MIGInterpreter_assertListener(self->facade->interpreter, &listener, &self->listener.base, registration,
                                       worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "assertInterpreterListener");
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
    COMMENDAnonReaderService *self = serviceOf(service);
    const COMMENDRemoteEndpointKey key =
        COMMENDRemoteEndpointKey_make(readerObjectId, static_cast<const MIGRtpsGuid *>(remoteWriterGuid));
    TableCursor remotes;
    if (!remotes.start(self->remoteWriterCursor, COMMEND_ANON_REMOTE_WRITER_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(remotes.cursor, nullptr, &key)) {
        char text[64];
        snprintf(text, sizeof(text), "%#X,%#X,%#X,%#X", key.remoteGuid[0], key.remoteGuid[1], key.remoteGuid[2],
                 key.remoteGuid[3]);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, text);
        return QEL_FALSE;
    }
    return removeRemoteWriterRecord(self, remotes.cursor, worker);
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
    struct Table {
        REDACursorPerWorker *cursor;
        const char *name;
    };
    const Table tables[] = {{self->remoteWriterCursor, COMMEND_ANON_REMOTE_WRITER_TABLE_NAME},
                            {self->readerCursor, COMMEND_ANON_READER_TABLE_NAME}};
    QELBool ok = QEL_TRUE;
    for (const Table &table : tables) {
        TableCursor cursor;
        if (!cursor.start(table.cursor, table.name, worker, true)) {
            ok = QEL_FALSE;
            continue;
        }
        /* Records still present give back what they own before the tables go. */
        REDACursor_gotoTop(cursor.cursor);
        while (REDACursor_gotoNext(cursor.cursor)) {
            if (table.cursor == self->remoteWriterCursor) {
                COMMENDAnonRemoteWriterRO *ro = (COMMENDAnonRemoteWriterRO *)REDACursor_getReadOnlyArea(cursor.cursor);
                if (ro != nullptr && ro->fragmentedSampleTable != nullptr) {
                    COMMENDFragmentedSampleTable_delete(ro->fragmentedSampleTable);
                    ro->fragmentedSampleTable = nullptr;
                }
            } else {
                COMMENDAnonReaderRO *ro = (COMMENDAnonReaderRO *)REDACursor_getReadOnlyArea(cursor.cursor);
                COMMENDLocalReaderRW *rw =
                    (COMMENDLocalReaderRW *)REDACursor_modifyReadWriteArea(cursor.cursor, nullptr);
                if (rw != nullptr) {
                    COMMENDLocalReaderRW_finalize(rw, self->facade, worker);
                    REDACursor_finishReadWriteArea(cursor.cursor);
                }
                if (ro != nullptr) {
                    COMMENDLocalReaderRO_finalize(&ro->base);
                }
            }
        }
        if (!REDACursor_removeTable(cursor.cursor, nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_TABLE_s, table.name);
            ok = QEL_FALSE;
        }
    }
    return ok;
}
