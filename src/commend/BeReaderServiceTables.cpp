#include <string.h>

#include "commend/BeReaderServiceI.h"
#include "commend/CommendLog.h"
#include "commend/FragmentedSampleTable.h"
#include "commend/ServiceSupportI.h"
#include "mig/Rtps.h"
#include "osapi/Heap.h"
#include "reda/Cursor.h"
#include "reda/Database.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_BE_READER);

namespace {

using TableCursor = COMMENDServiceCursor<COMMEND_SUBMODULE_MASK_BE_READER>;

const REDAWeakReference kNoEntryport = REDA_WEAK_REFERENCE_INITIALIZER;

COMMENDBeReaderService *serviceOf(COMMENDReaderService *service)
{
    return reinterpret_cast<COMMENDBeReaderService *>(service);
}

void removeEntryports(COMMENDFacade *facade, COMMENDBeRemoteWriterRW *rw, REDAWorker *worker)
{
    for (int32_t i = 0; i < rw->entryportCount; ++i) {
        facade->removeEntryport(facade, &rw->entryports[i], worker);
        rw->entryports[i] = kNoEntryport;
    }
    rw->entryportCount = 0;
}

/* Tears down the remote writer the cursor stands on: table, entry ports, record, listener. */
QELBool removeRemoteWriterRecord(COMMENDBeReaderService *self, REDACursor *cursor, REDAWorker *worker)
{
    const COMMENDRemoteEndpointKey key = *(const COMMENDRemoteEndpointKey *)REDACursor_getKey(cursor);
    COMMENDBeRemoteWriterRO *ro = (COMMENDBeRemoteWriterRO *)REDACursor_getReadOnlyArea(cursor);
    COMMENDBeRemoteWriterRW *rw = (COMMENDBeRemoteWriterRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (ro == nullptr || rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_BE_REMOTE_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    if (rw->sampleListener != nullptr && ro->fragmentTable != nullptr) {
        COMMENDFragmentedSampleTable_delete(ro->fragmentTable);
        ro->fragmentTable = nullptr;
    }
    removeEntryports(self->facade, rw, worker);
    REDACursor_finishReadWriteArea(cursor);
    if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_BE_REMOTE_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    const MIGInterpreterListenerKey listener = COMMENDRemoteEndpointKey_toListenerKey(&key);
    if (!MIGInterpreter_remove(self->facade->interpreter, &listener, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "delete interpreter listener");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

} // namespace

COMMENDBeReaderService *COMMENDBeReaderService_new(REDADatabase *database, COMMENDFacade *facade,
                                                   const COMMENDServiceTableProperty *tableProperties,
                                                   REDAExclusiveArea *tableEA, REDAWorker *worker)
{
    const COMMENDReaderService functions = {
        COMMENDBeReaderService_createReader,
        COMMENDBeReaderService_removeReader,
        COMMENDBeReaderService_assertRemoteWriter,
        COMMENDBeReaderService_removeRemoteWriter,
        COMMENDAnonReaderService_getRemoteWriterStatus,
        COMMENDBeReaderService_setReaderProperty,
        COMMENDBeReaderService_setLastReceivedSn,
        COMMENDBeReaderService_shutdown,
        COMMENDAnonReaderService_delete,
        COMMENDBeReaderService_getLocalReaderStatistics,
        COMMENDBeReaderService_getMatchedPublicationStatistics,
        COMMENDBeReaderService_setLocalReaderStatistics,
        COMMENDBeReaderService_setMatchedPublicationStatistics,
        nullptr,
    };
    const COMMENDServiceTableProperty *readerTable = tableProperties != nullptr ? &tableProperties[0] : nullptr;
    const COMMENDServiceTableProperty *remoteWriterTable = tableProperties != nullptr ? &tableProperties[1] : nullptr;
    return COMMENDBeReaderService_newWithTables(
        database, facade, &functions, COMMENDBeReaderService_onSubmessage,
        {COMMEND_BE_READER_TABLE_NAME, COMMENDServiceSupport_area<COMMENDBeReaderRO>(),
         COMMENDServiceSupport_area<COMMENDBeReaderRW>(), COMMENDServiceTableProperty_growth(readerTable)},
        {COMMEND_BE_REMOTE_WRITER_TABLE_NAME, COMMENDServiceSupport_area<COMMENDBeRemoteWriterRO>(),
         COMMENDServiceSupport_area<COMMENDBeRemoteWriterRW>(), COMMENDServiceTableProperty_growth(remoteWriterTable)},
        tableEA, COMMEND_SUBMODULE_MASK_BE_READER, worker);
}

COMMENDBeReaderService *COMMENDBeReaderService_newWithTables(
    REDADatabase *database, COMMENDFacade *facade, const COMMENDReaderService *functions,
    MIGInterpreterListenerOnSubmessageFcn onSubmessage, const COMMENDBeReaderServiceTable &reader,
    const COMMENDBeReaderServiceTable &remoteWriter, REDAExclusiveArea *tableEA, uint32_t submodule,
    REDAWorker *worker)
{
    if (database == nullptr || facade == nullptr || tableEA == nullptr || worker == nullptr) {
        QELLog_log(COMMENDLog_g_masks, submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return nullptr;
    }
    COMMENDBeReaderService *self = COMMENDServiceSupport_allocate<COMMENDBeReaderService>();
    if (self == nullptr) {
        return nullptr;
    }
    self->base = *functions;
    self->database = database;
    self->facade = facade;
    self->listener.base.onSubmessage = onSubmessage;
    self->listener.service = self;
    /* Walks by reader id need the ordered list; the tables are not hashed. */
    const COMMENDServiceTableRow rows[] = {
        {reader.name, COMMENDServiceSupport_objectIdKey(nullptr), reader.readOnly, reader.readWrite, reader.growth, 1,
         nullptr, nullptr, {&self->readerCursor, &self->listenerReaderCursor}},
        {remoteWriter.name, COMMENDServiceSupport_remoteEndpointKey(nullptr), remoteWriter.readOnly,
         remoteWriter.readWrite, remoteWriter.growth, 1, nullptr, nullptr,
         {&self->remoteWriterCursor, &self->listenerRemoteWriterCursor}},
    };
    if (!COMMENDServiceSupport_createTables(database, rows, 2, tableEA, submodule, worker)) {
        COMMENDAnonReaderService_delete(&self->base, worker);
        return nullptr;
    }
    return self;
}

QELBool COMMENDBeReaderService_createReader(COMMENDReaderService *service, REDAWeakReference *readerOut,
                                            uint32_t readerObjectId, REDAFastBufferPool *dataPool,
                                            COMMENDReaderSampleListener *sampleListener,
                                            COMMENDReaderActivityListener *activityListener,
                                            const void *presentationReference, const void *propertyIn,
                                            REDAExclusiveArea *recordEA, REDAWorker *worker)
{
    const COMMENDSrReaderServiceReaderProperty *property =
        static_cast<const COMMENDSrReaderServiceReaderProperty *>(propertyIn);
    if (service == nullptr || property == nullptr || sampleListener == nullptr || recordEA == nullptr ||
        worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDBeReaderService *self = serviceOf(service);
    COMMENDBeReaderRO ro;
    memset(&ro, 0, sizeof(ro));
    if (!COMMENDLocalReaderRO_init(&ro.base, self->facade, property, sampleListener, dataPool)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_INIT_s, "ro");
        return QEL_FALSE;
    }
    if (presentationReference != nullptr) {
        memcpy(ro.base.presentationReference, presentationReference, sizeof(ro.base.presentationReference));
    }
    ro.activityListener = activityListener;
    ro.recordExclusiveArea = recordEA;
    ro.transportAliases = property->transportAliases;

    QELBool asserted = QEL_FALSE;
    {
        TableCursor readers;
        if (!readers.start(self->readerCursor, COMMEND_BE_READER_TABLE_NAME, worker, true)) {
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
        COMMENDBeReaderRW *rw = (COMMENDBeReaderRW *)REDACursor_assertAndModifyReadWriteArea(
            readers.cursor, nullptr, &existed, &reference, &readerObjectId, &ro, recordEA);
        if (rw == nullptr || existed) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_BE_READER_TABLE_NAME);
            if (rw == nullptr) {
                COMMENDLocalReaderRO_finalize(&ro.base);
                return QEL_FALSE;
            }
            REDACursor_finishReadWriteArea(readers.cursor);
            return QEL_FALSE;
        }
        asserted = QEL_TRUE;
        memset(rw, 0, sizeof(*rw));
        const QELBool initialized = COMMENDLocalReaderRW_init(&rw->base, self->facade, property, worker);
        rw->base.statistics = &rw->statistics;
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
        COMMENDBeReaderService_removeReader(service, readerObjectId, worker);
    }
    return QEL_FALSE;
}

QELBool COMMENDBeReaderService_removeReader(COMMENDReaderService *service, uint32_t readerObjectId, REDAWorker *worker)
{
    if (service == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDBeReaderService *self = serviceOf(service);
    {
        TableCursor remotes;
        if (!remotes.start(self->remoteWriterCursor, COMMEND_BE_REMOTE_WRITER_TABLE_NAME, worker, true)) {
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
    if (!readers.start(self->readerCursor, COMMEND_BE_READER_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(readers.cursor, nullptr, &readerObjectId)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, "ber reader");
        return QEL_FALSE;
    }
    COMMENDBeReaderRO *ro = (COMMENDBeReaderRO *)REDACursor_getReadOnlyArea(readers.cursor);
    COMMENDBeReaderRW *rw = (COMMENDBeReaderRW *)REDACursor_modifyReadWriteArea(readers.cursor, nullptr);
    if (ro == nullptr || rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_BE_READER_TABLE_NAME);
        return QEL_FALSE;
    }
    COMMENDLocalReaderRW_finalize(&rw->base, self->facade, worker);
    REDACursor_finishReadWriteArea(readers.cursor);
    COMMENDLocalReaderRO_finalize(&ro->base);
    if (!REDACursor_removeRecord(readers.cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_BE_READER_TABLE_NAME);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool COMMENDBeReaderService_assertRemoteWriter(COMMENDReaderService *service, uint32_t readerObjectId,
                                                  const void *remoteWriterGuid, const void *presentationKey,
                                                  const void *presentationReference, const void *remoteWriterProperty,
                                                  REDAWorker *worker)
{
    if (service == nullptr || remoteWriterGuid == nullptr || presentationKey == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDBeReaderService *self = serviceOf(service);
    const COMMENDBeReaderServiceRemoteWriterProperty *locators =
        static_cast<const COMMENDBeReaderServiceRemoteWriterProperty *>(remoteWriterProperty);
    COMMENDBeReaderRO reader;
    {
        TableCursor readers;
        if (!readers.start(self->readerCursor, COMMEND_BE_READER_TABLE_NAME, worker, false)) {
            return QEL_FALSE;
        }
        if (!REDACursor_gotoKeyEqual(readers.cursor, nullptr, &readerObjectId)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
            return QEL_FALSE;
        }
        const COMMENDBeReaderRO *ro = (const COMMENDBeReaderRO *)REDACursor_getReadOnlyArea(readers.cursor);
        if (ro == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_BE_READER_TABLE_NAME);
            return QEL_FALSE;
        }
        reader = *ro;
    }
    const COMMENDRemoteEndpointKey key =
        COMMENDRemoteEndpointKey_make(readerObjectId, static_cast<const MIGRtpsGuid *>(remoteWriterGuid));
    TableCursor remotes;
    if (!remotes.start(self->remoteWriterCursor, COMMEND_BE_REMOTE_WRITER_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    if (REDACursor_gotoKeyEqual(remotes.cursor, nullptr, &key)) {
        return QEL_TRUE;
    }
    COMMENDBeRemoteWriterRO ro;
    memset(&ro, 0, sizeof(ro));
    memcpy(ro.presentationKey, presentationKey, sizeof(ro.presentationKey));
    if (reader.base.fragmentSupport && reader.base.fragmentPool != nullptr) {
        ro.fragmentTable = COMMENDFragmentedSampleTable_new(reader.base.fragmentPool);
        if (ro.fragmentTable == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "fragmentTable");
            return QEL_FALSE;
        }
    }
    if (presentationReference != nullptr) {
        memcpy(ro.presentationReference, presentationReference, sizeof(ro.presentationReference));
    }
    QELBool existed = QEL_FALSE;
    REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
    COMMENDBeRemoteWriterRW *rw = (COMMENDBeRemoteWriterRW *)REDACursor_assertAndModifyReadWriteArea(
        remotes.cursor, nullptr, &existed, &reference, &key, &ro, reader.recordExclusiveArea);
    if (rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_BE_REMOTE_WRITER_TABLE_NAME);
        if (ro.fragmentTable != nullptr) {
            COMMENDFragmentedSampleTable_delete(ro.fragmentTable);
        }
        return QEL_FALSE;
    }
    memset(rw, 0, sizeof(*rw));
    rw->statistics = &rw->statisticsBlock;
    rw->sampleListener = reader.base.sampleListener;
    rw->activityListener = presentationReference != nullptr ? reader.activityListener : nullptr;
    for (REDAWeakReference &entryport : rw->entryports) {
        entryport = kNoEntryport;
    }
    REDACursor_finishReadWriteArea(remotes.cursor);

    const MIGInterpreterListenerKey listener = COMMENDRemoteEndpointKey_toListenerKey(&key);
    /* The interpreter keeps a fixed-size copy of the registration data. */
    unsigned char registration[MIG_INTERPRETER_REGISTRATION_DATA_SIZE];
    static_assert(sizeof(reference) <= sizeof(registration), "a weak reference fits the registration data");
    memset(registration, 0, sizeof(registration));
    memcpy(registration, &reference, sizeof(reference));
    if (!MIGInterpreter_assertListener(self->facade->interpreter, &listener, &self->listener.base, registration,
                                       worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "listener");
        return QEL_FALSE;
    }
    rw = (COMMENDBeRemoteWriterRW *)REDACursor_modifyReadWriteArea(remotes.cursor, nullptr);
    if (rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_BE_REMOTE_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    removeEntryports(self->facade, rw, worker);
    QELBool ok = QEL_TRUE;
    if (locators != nullptr) {
        const int32_t count = locators->locatorCount < COMMEND_READER_UNICAST_LOCATORS_MAX
                                  ? locators->locatorCount
                                  : COMMEND_READER_UNICAST_LOCATORS_MAX;
        for (int32_t i = 0; i < count; ++i) {
            QELNetioLocatorInfo info;
            memset(&info, 0, sizeof(info));
            info.locator.kind = locators->locators[i].kind;
            memcpy(info.locator.address, locators->locators[i].address, sizeof(info.locator.address));
            info.locator.port = locators->locators[i].port;
            info.aliasList = reader.transportAliases;
            if (!self->facade->addEntryport(self->facade, &rw->entryports[rw->entryportCount], &info, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "entryPort");
                ok = QEL_FALSE;
                break;
            }
            ++rw->entryportCount;
        }
    }
    REDACursor_finishReadWriteArea(remotes.cursor);
    return ok;
}

QELBool COMMENDBeReaderService_removeRemoteWriter(COMMENDReaderService *service, uint32_t readerObjectId,
                                                  const void *remoteWriterGuid, REDAWorker *worker)
{
    if (service == nullptr || remoteWriterGuid == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDBeReaderService *self = serviceOf(service);
    const COMMENDRemoteEndpointKey key =
        COMMENDRemoteEndpointKey_make(readerObjectId, static_cast<const MIGRtpsGuid *>(remoteWriterGuid));
    TableCursor remotes;
    if (!remotes.start(self->remoteWriterCursor, COMMEND_BE_REMOTE_WRITER_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(remotes.cursor, nullptr, &key)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, COMMEND_BE_REMOTE_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    return removeRemoteWriterRecord(self, remotes.cursor, worker);
}

QELBool COMMENDBeReaderService_setReaderProperty(COMMENDReaderService *service, uint32_t readerObjectId,
                                                 const void *propertyIn, REDAWorker *worker)
{
    const COMMENDSrReaderServiceReaderProperty *property =
        static_cast<const COMMENDSrReaderServiceReaderProperty *>(propertyIn);
    if (service == nullptr || property == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDBeReaderService *self = serviceOf(service);
    TableCursor readers;
    if (!readers.start(self->readerCursor, COMMEND_BE_READER_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(readers.cursor, nullptr, &readerObjectId)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, COMMEND_BE_READER_TABLE_NAME);
        return QEL_FALSE;
    }
    COMMENDBeReaderRW *rw = (COMMENDBeReaderRW *)REDACursor_modifyReadWriteArea(readers.cursor, nullptr);
    if (rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_BE_READER_TABLE_NAME);
        return QEL_FALSE;
    }
    const QELBool ok = COMMENDLocalReaderRW_updateEntryports(&rw->base, self->facade, property, worker);
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, "entryports");
    }
    REDACursor_finishReadWriteArea(readers.cursor);
    return ok;
}

QELBool COMMENDBeReaderService_setLastReceivedSn(COMMENDReaderService *service, int32_t *codeOut,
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

QELBool COMMENDBeReaderService_shutdown(COMMENDReaderService *service, REDAWorker *worker)
{
    COMMENDBeReaderService *self = serviceOf(service);
    if (self == nullptr || self->database == nullptr) {
        return QEL_TRUE;
    }
    struct Table {
        REDACursorPerWorker *cursor;
        const char *name;
    };
    const Table tables[] = {{self->remoteWriterCursor, COMMEND_BE_REMOTE_WRITER_TABLE_NAME},
                            {self->readerCursor, COMMEND_BE_READER_TABLE_NAME}};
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
                COMMENDBeRemoteWriterRO *ro = (COMMENDBeRemoteWriterRO *)REDACursor_getReadOnlyArea(cursor.cursor);
                COMMENDBeRemoteWriterRW *rw =
                    (COMMENDBeRemoteWriterRW *)REDACursor_modifyReadWriteArea(cursor.cursor, nullptr);
                if (rw != nullptr) {
                    removeEntryports(self->facade, rw, worker);
                    REDACursor_finishReadWriteArea(cursor.cursor);
                }
                if (ro != nullptr && ro->fragmentTable != nullptr) {
                    COMMENDFragmentedSampleTable_delete(ro->fragmentTable);
                    ro->fragmentTable = nullptr;
                }
            } else {
                COMMENDBeReaderRO *ro = (COMMENDBeReaderRO *)REDACursor_getReadOnlyArea(cursor.cursor);
                COMMENDBeReaderRW *rw = (COMMENDBeReaderRW *)REDACursor_modifyReadWriteArea(cursor.cursor, nullptr);
                if (rw != nullptr) {
                    COMMENDLocalReaderRW_finalize(&rw->base, self->facade, worker);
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

QELBool COMMENDAnonReaderService_delete(COMMENDReaderService *service, REDAWorker *worker)
{
    COMMENDBeReaderService *self = serviceOf(service);
    if (self == nullptr) {
        return QEL_TRUE;
    }
    COMMENDServiceSupport_destroyCursors(self->database,
                                         {&self->readerCursor, &self->remoteWriterCursor, &self->listenerReaderCursor,
                                          &self->listenerRemoteWriterCursor},
                                         worker);
    memset(self, 0, sizeof(*self));
    QELOsapiHeap_freeStructure(self);
    return QEL_TRUE;
}

QELBool COMMENDAnonReaderService_getRemoteWriterStatus(COMMENDReaderService *service, QELBool *failureOut,
                                                       REDASequenceNumber *lastAvailableOut, uint32_t readerObjectId,
                                                       const void *remoteWriterGuid, REDAWorker *worker)
{
    (void)service, (void)failureOut, (void)readerObjectId, (void)remoteWriterGuid, (void)worker;
    if (lastAvailableOut == nullptr) {
        return QEL_FALSE;
    }
    lastAvailableOut->high = 0;
    lastAvailableOut->low = 0;
    return QEL_TRUE;
}
