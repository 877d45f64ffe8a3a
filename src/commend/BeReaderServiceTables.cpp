#include <string.h>

#include "commend/AnonReaderService.h"
#include "commend/BeReaderServiceI.h"
#include "commend/CommendLogI.h"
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

void releaseRemoteWriter(COMMENDBeReaderService *self, REDACursor *cursor, REDAWorker *worker)
{
    COMMENDBeRemoteWriterRO *ro = (COMMENDBeRemoteWriterRO *)REDACursor_getReadOnlyArea(cursor);
    COMMENDBeRemoteWriterRW *rw = (COMMENDBeRemoteWriterRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (rw != nullptr) {
        removeEntryports(self->facade, rw, worker);
        REDACursor_finishReadWriteArea(cursor);
    }
    if (ro != nullptr && ro->fragmentTable != nullptr) {
        COMMENDFragmentedSampleTable_delete(ro->fragmentTable);
        ro->fragmentTable = nullptr;
    }
}

void completeReader(COMMENDLocalReaderRW *rw)
{
    rw->statistics = &reinterpret_cast<COMMENDBeReaderRW *>(rw)->statistics;
}

const COMMENDBeReaderServiceKind kKind = {COMMEND_BE_READER_TABLE_NAME,
                                          COMMEND_BE_REMOTE_WRITER_TABLE_NAME,
                                          COMMEND_SUBMODULE_MASK_BE_READER,
                                          sizeof(COMMENDBeReaderRW),
                                          removeRemoteWriterRecord,
                                          releaseRemoteWriter,
                                          completeReader};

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
        tableEA, COMMEND_SUBMODULE_MASK_BE_READER, __func__, worker);
}

COMMENDBeReaderService *COMMENDBeReaderService_newWithTables(REDADatabase *database, COMMENDFacade *facade,
                                                             const COMMENDReaderService *functions,
                                                             MIGInterpreterListenerOnSubmessageFcn onSubmessage,
                                                             const COMMENDBeReaderServiceTable &reader,
                                                             const COMMENDBeReaderServiceTable &remoteWriter,
                                                             REDAExclusiveArea *tableEA, uint32_t submodule,
                                                             const char *method, REDAWorker *worker)
{
    if (database == nullptr || facade == nullptr || tableEA == nullptr || worker == nullptr) {
        QELLog_logWithName(COMMENDLog_g_masks, submodule, QEL_LOG_LEVEL_ERROR, method, COMMEND_LOG_PRECONDITION);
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
        {reader.name,
         COMMENDServiceSupport_objectIdKey(nullptr),
         reader.readOnly,
         reader.readWrite,
         reader.growth,
         1,
         nullptr,
         nullptr,
         {&self->readerCursor, &self->listenerReaderCursor}},
        {remoteWriter.name,
         COMMENDServiceSupport_remoteEndpointKey(nullptr),
         remoteWriter.readOnly,
         remoteWriter.readWrite,
         remoteWriter.growth,
         1,
         nullptr,
         nullptr,
         {&self->remoteWriterCursor, &self->listenerRemoteWriterCursor}},
    };
    if (!COMMENDServiceSupport_createTables(database, rows, 2, tableEA, submodule, method, worker)) {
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
    COMMENDBeReaderRO ro;
    memset(&ro, 0, sizeof(ro));
    ro.activityListener = activityListener;
    ro.recordExclusiveArea = recordEA;
    ro.transportAliases = property->transportAliases;
    return COMMENDBeReaderService_insertReader(serviceOf(service), &kKind, readerOut, readerObjectId, &ro, dataPool,
                                               sampleListener, presentationReference, property, recordEA, worker);
}

QELBool COMMENDBeReaderService_removeReader(COMMENDReaderService *service, uint32_t readerObjectId, REDAWorker *worker)
{
    if (service == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    return COMMENDBeReaderService_removeReaderRecords(serviceOf(service), &kKind, readerObjectId, worker);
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
    if (!COMMENDBeReaderService_copyReader(self, &kKind, readerObjectId, &reader, sizeof(reader), false, worker)) {
        return QEL_FALSE;
    }
    const COMMENDRemoteEndpointKey key =
        COMMENDRemoteEndpointKey_make(readerObjectId, static_cast<const MIGRtpsGuid *>(remoteWriterGuid));
    TableCursor remotes;
    COMMENDBeRemoteWriterRO ro;
    memset(&ro, 0, sizeof(ro));
    memcpy(ro.presentationKey, presentationKey, sizeof(ro.presentationKey));
    const COMMENDBeReaderServiceRemoteWriterFound found =
        COMMENDBeReaderService_findRemoteWriter(self, &kKind, &remotes, &key, &reader.base, &ro.fragmentTable, worker);
    if (found != COMMEND_BE_READER_REMOTE_WRITER_NEW) {
        return found == COMMEND_BE_READER_REMOTE_WRITER_KNOWN ? QEL_TRUE : QEL_FALSE;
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

    if (!COMMENDBeReaderService_listen(self, &kKind, &key, &reference, worker)) {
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
    return COMMENDBeReaderService_removeRemoteWriterOf(serviceOf(service), &kKind, readerObjectId, remoteWriterGuid,
                                                       worker);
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
    return COMMENDBeReaderService_updateReader(serviceOf(service), &kKind, readerObjectId, property, worker);
}

QELBool COMMENDBeReaderService_setLastReceivedSn(COMMENDReaderService *service, int32_t *codeOut,
                                                 uint32_t readerObjectId, const void *remoteWriterGuid, int32_t mode,
                                                 const REDASequenceNumber *sn, REDAWorker *worker)
{
    return COMMENDAnonReaderService_setLastReceivedSn(service, codeOut, readerObjectId, remoteWriterGuid, mode, sn,
                                                      worker);
}

QELBool COMMENDBeReaderService_shutdown(COMMENDReaderService *service, REDAWorker *worker)
{
    COMMENDBeReaderService *self = serviceOf(service);
    if (self == nullptr || self->database == nullptr) {
        return QEL_TRUE;
    }
    return COMMENDBeReaderService_removeTables(self, &kKind, worker);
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

namespace {

char *objectIdText(char (&text)[16], uint32_t objectId)
{
    snprintf(text, sizeof(text), "%u", objectId);
    return text;
}

} // namespace

QELBool COMMENDBeReaderService_insertReader(COMMENDBeReaderService *self, const COMMENDBeReaderServiceKind *kind,
                                            REDAWeakReference *readerOut, uint32_t readerObjectId, void *ro,
                                            REDAFastBufferPool *dataPool, COMMENDReaderSampleListener *sampleListener,
                                            const void *presentationReference,
                                            const COMMENDSrReaderServiceReaderProperty *property,
                                            REDAExclusiveArea *recordEA, REDAWorker *worker)
{
    COMMENDLocalReaderRO *localRO = static_cast<COMMENDLocalReaderRO *>(ro);
    if (!COMMENDLocalReaderRO_init(localRO, self->facade, property, sampleListener, dataPool)) {
        QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_INIT_s, "ro");
        return QEL_FALSE;
    }
    if (presentationReference != nullptr) {
        memcpy(localRO->presentationReference, presentationReference, sizeof(localRO->presentationReference));
    }
    QELBool asserted = QEL_FALSE;
    {
        COMMENDTableCursor readers(kind->submodule);
        if (!readers.start(self->readerCursor, kind->readerTable, worker, true)) {
            COMMENDLocalReaderRO_finalize(localRO);
            return QEL_FALSE;
        }
        if (REDACursor_gotoKeyEqual(readers.cursor, nullptr, &readerObjectId)) {
            QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
            COMMENDLocalReaderRO_finalize(localRO);
            return QEL_FALSE;
        }
        QELBool existed = QEL_FALSE;
        REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
        COMMENDLocalReaderRW *rw = (COMMENDLocalReaderRW *)REDACursor_assertAndModifyReadWriteArea(
            readers.cursor, nullptr, &existed, &reference, &readerObjectId, ro, recordEA);
        if (rw == nullptr || existed) {
            QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ASSERT_s,
                       kind->readerTable);
            if (rw == nullptr) {
                COMMENDLocalReaderRO_finalize(localRO);
            } else {
                REDACursor_finishReadWriteArea(readers.cursor);
            }
            return QEL_FALSE;
        }
        asserted = QEL_TRUE;
        memset(rw, 0, kind->readerReadWriteSize);
        const QELBool initialized = COMMENDLocalReaderRW_init(rw, self->facade, property, worker);
        if (kind->completeReader != nullptr) {
            kind->completeReader(rw);
        }
        REDACursor_finishReadWriteArea(readers.cursor);
        if (initialized) {
            if (readerOut != nullptr) {
                *readerOut = reference;
            }
            return QEL_TRUE;
        }
        QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_INIT_s, "rw");
    }
    if (asserted) {
        /* A record that could not open its entry ports is not left behind half made. */
        self->base.destroyReader(&self->base, readerObjectId, worker);
    }
    return QEL_FALSE;
}

QELBool COMMENDBeReaderService_removeReaderRecords(COMMENDBeReaderService *self, const COMMENDBeReaderServiceKind *kind,
                                                   uint32_t readerObjectId, REDAWorker *worker)
{
    {
        COMMENDTableCursor remotes(kind->submodule);
        if (!remotes.start(self->remoteWriterCursor, kind->remoteWriterTable, worker, true)) {
            return QEL_FALSE;
        }
        for (QELBool on = COMMENDServiceSupport_gotoFirstOf(remotes.cursor, readerObjectId); on;
             on = COMMENDServiceSupport_gotoNextOf(remotes.cursor, readerObjectId)) {
            if (!kind->removeRemoteWriterRecord(self, remotes.cursor, worker)) {
                return QEL_FALSE;
            }
        }
    }
    COMMENDTableCursor readers(kind->submodule);
    if (!readers.start(self->readerCursor, kind->readerTable, worker, true)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(readers.cursor, nullptr, &readerObjectId)) {
        char text[16];
        QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s,
                   objectIdText(text, readerObjectId));
        return QEL_FALSE;
    }
    COMMENDLocalReaderRO *ro = (COMMENDLocalReaderRO *)REDACursor_getReadOnlyArea(readers.cursor);
    COMMENDLocalReaderRW *rw = (COMMENDLocalReaderRW *)REDACursor_modifyReadWriteArea(readers.cursor, nullptr);
    if (ro == nullptr || rw == nullptr) {
        QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, kind->readerTable);
        return QEL_FALSE;
    }
    COMMENDLocalReaderRW_finalize(rw, self->facade, worker);
    REDACursor_finishReadWriteArea(readers.cursor);
    COMMENDLocalReaderRO_finalize(ro);
    if (!REDACursor_removeRecord(readers.cursor, nullptr, nullptr)) {
        QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s,
                   kind->readerTable);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool COMMENDBeReaderService_updateReader(COMMENDBeReaderService *self, const COMMENDBeReaderServiceKind *kind,
                                            uint32_t readerObjectId,
                                            const COMMENDSrReaderServiceReaderProperty *property, REDAWorker *worker)
{
    COMMENDTableCursor readers(kind->submodule);
    if (!readers.start(self->readerCursor, kind->readerTable, worker, true)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(readers.cursor, nullptr, &readerObjectId)) {
        QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, kind->readerTable);
        return QEL_FALSE;
    }
    COMMENDLocalReaderRW *rw = (COMMENDLocalReaderRW *)REDACursor_modifyReadWriteArea(readers.cursor, nullptr);
    if (rw == nullptr) {
        QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, kind->readerTable);
        return QEL_FALSE;
    }
    const QELBool ok = COMMENDLocalReaderRW_updateEntryports(rw, self->facade, property, worker);
    if (!ok) {
        QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, "entryports");
    }
    REDACursor_finishReadWriteArea(readers.cursor);
    return ok;
}

QELBool COMMENDBeReaderService_removeRemoteWriterOf(COMMENDBeReaderService *self,
                                                    const COMMENDBeReaderServiceKind *kind, uint32_t readerObjectId,
                                                    const void *remoteWriterGuid, REDAWorker *worker)
{
    const COMMENDRemoteEndpointKey key =
        COMMENDRemoteEndpointKey_make(readerObjectId, static_cast<const MIGRtpsGuid *>(remoteWriterGuid));
    COMMENDTableCursor remotes(kind->submodule);
    if (!remotes.start(self->remoteWriterCursor, kind->remoteWriterTable, worker, true)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(remotes.cursor, nullptr, &key)) {
        char text[64];
        snprintf(text, sizeof(text), "%#X,%#X,%#X,%#X", key.remoteGuid[0], key.remoteGuid[1], key.remoteGuid[2],
                 key.remoteGuid[3]);
        QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, text);
        return QEL_FALSE;
    }
    return kind->removeRemoteWriterRecord(self, remotes.cursor, worker);
}

QELBool COMMENDBeReaderService_removeTables(COMMENDBeReaderService *self, const COMMENDBeReaderServiceKind *kind,
                                            REDAWorker *worker)
{
    struct Table {
        REDACursorPerWorker *cursor;
        const char *name;
    };
    const Table tables[] = {{self->remoteWriterCursor, kind->remoteWriterTable},
                            {self->readerCursor, kind->readerTable}};
    QELBool ok = QEL_TRUE;
    for (const Table &table : tables) {
        COMMENDTableCursor cursor(kind->submodule);
        if (!cursor.start(table.cursor, table.name, worker, true)) {
            ok = QEL_FALSE;
            continue;
        }
        /* Records still present give back what they own before the tables go. */
        REDACursor_gotoTop(cursor.cursor);
        while (REDACursor_gotoNext(cursor.cursor)) {
            if (table.cursor == self->remoteWriterCursor) {
                kind->releaseRemoteWriter(self, cursor.cursor, worker);
                continue;
            }
            COMMENDLocalReaderRO *ro = (COMMENDLocalReaderRO *)REDACursor_getReadOnlyArea(cursor.cursor);
            COMMENDLocalReaderRW *rw = (COMMENDLocalReaderRW *)REDACursor_modifyReadWriteArea(cursor.cursor, nullptr);
            if (rw != nullptr) {
                COMMENDLocalReaderRW_finalize(rw, self->facade, worker);
                REDACursor_finishReadWriteArea(cursor.cursor);
            }
            if (ro != nullptr) {
                COMMENDLocalReaderRO_finalize(ro);
            }
        }
        if (!REDACursor_removeTable(cursor.cursor, nullptr, nullptr)) {
            QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_TABLE_s,
                       table.name);
            ok = QEL_FALSE;
        }
    }
    return ok;
}

QELBool COMMENDBeReaderService_copyReader(COMMENDBeReaderService *self, const COMMENDBeReaderServiceKind *kind,
                                          uint32_t readerObjectId, void *out, size_t size, bool lock,
                                          REDAWorker *worker)
{
    COMMENDTableCursor readers(kind->submodule);
    if (!readers.start(self->readerCursor, kind->readerTable, worker, lock)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(readers.cursor, nullptr, &readerObjectId)) {
        QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    const void *ro = REDACursor_getReadOnlyArea(readers.cursor);
    if (ro == nullptr) {
        QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, kind->readerTable);
        return QEL_FALSE;
    }
    memcpy(out, ro, size);
    return QEL_TRUE;
}

QELBool COMMENDBeReaderService_listen(COMMENDBeReaderService *self, const COMMENDBeReaderServiceKind *kind,
                                      const COMMENDRemoteEndpointKey *key, const REDAWeakReference *remoteWriter,
                                      REDAWorker *worker)
{
    const MIGInterpreterListenerKey listener = COMMENDRemoteEndpointKey_toListenerKey(key);
    /* The interpreter keeps a fixed-size copy of the registration data. */
    unsigned char registration[MIG_INTERPRETER_REGISTRATION_DATA_SIZE];
    static_assert(sizeof(*remoteWriter) <= sizeof(registration), "a weak reference fits the registration data");
    memset(registration, 0, sizeof(registration));
    memcpy(registration, remoteWriter, sizeof(*remoteWriter));
    if (!MIGInterpreter_assertListener(self->facade->interpreter, &listener, &self->listener.base, registration,
                                       worker)) {
        QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s,
                   "assertInterpreterListener");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

COMMENDBeReaderServiceRemoteWriterFound
COMMENDBeReaderService_findRemoteWriter(COMMENDBeReaderService *self, const COMMENDBeReaderServiceKind *kind,
                                        COMMENDTableCursor *remotes, const COMMENDRemoteEndpointKey *key,
                                        const COMMENDLocalReaderRO *reader, COMMENDFragmentedSampleTable **fragments,
                                        REDAWorker *worker)
{
    if (!remotes->start(self->remoteWriterCursor, kind->remoteWriterTable, worker, true)) {
        return COMMEND_BE_READER_REMOTE_WRITER_FAILED;
    }
    if (REDACursor_gotoKeyEqual(remotes->cursor, nullptr, key)) {
        return COMMEND_BE_READER_REMOTE_WRITER_KNOWN;
    }
    if (reader->fragmentSupport && reader->fragmentPool != nullptr) {
        *fragments = COMMENDFragmentedSampleTable_new(reader->fragmentPool);
        if (*fragments == nullptr) {
            QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s,
                       "fragmentedSampleTable");
            return COMMEND_BE_READER_REMOTE_WRITER_FAILED;
        }
    }
    return COMMEND_BE_READER_REMOTE_WRITER_NEW;
}
