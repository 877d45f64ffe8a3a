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

void prepareReader(void *area, COMMENDReaderActivityListener *activityListener,
                   const COMMENDSrReaderServiceReaderProperty *property)
{
    COMMENDBeReaderRO *ro = static_cast<COMMENDBeReaderRO *>(area);
    ro->activityListener = activityListener;
    ro->transportAliases = property->transportAliases;
}

void completeReader(COMMENDLocalReaderRW *rw)
{
    rw->statistics = &reinterpret_cast<COMMENDBeReaderRW *>(rw)->statistics;
}

void prepareRemoteWriter(void *area, const void *presentationReference, const void *remoteWriterProperty)
{
    COMMENDBeRemoteWriterRO *ro = static_cast<COMMENDBeRemoteWriterRO *>(area);
    if (presentationReference != nullptr) {
        memcpy(ro->presentationReference, presentationReference, sizeof(ro->presentationReference));
    }
    const COMMENDBeReaderServiceRemoteWriterProperty *property =
        static_cast<const COMMENDBeReaderServiceRemoteWriterProperty *>(remoteWriterProperty);
    ro->protectedSubmessagesOnly = property != nullptr && property->protectedSubmessagesOnly ? QEL_TRUE : QEL_FALSE;
}

void initializeRemoteWriter(void *area, const void *readerArea, const void *presentationReference)
{
    COMMENDBeRemoteWriterRW *rw = static_cast<COMMENDBeRemoteWriterRW *>(area);
    const COMMENDBeReaderRO *reader = static_cast<const COMMENDBeReaderRO *>(readerArea);
    rw->statistics = &rw->statisticsBlock;
    rw->activityListener = presentationReference != nullptr ? reader->activityListener : nullptr;
    for (REDAWeakReference &entryport : rw->entryports) {
        entryport = kNoEntryport;
    }
}

/* Opens an entry port for each of the remote writer's locators, in place of those it had. */
QELBool completeRemoteWriter(COMMENDBeReaderService *self, REDACursor *cursor, const void *readerArea,
                             const void *remoteWriterProperty, REDAWorker *worker)
{
    const COMMENDBeReaderRO *reader = static_cast<const COMMENDBeReaderRO *>(readerArea);
    const COMMENDBeReaderServiceRemoteWriterProperty *locators =
        static_cast<const COMMENDBeReaderServiceRemoteWriterProperty *>(remoteWriterProperty);
    COMMENDBeRemoteWriterRW *rw = (COMMENDBeRemoteWriterRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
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
            info.aliasList = reader->transportAliases;
            if (!self->facade->addEntryport(self->facade, &rw->entryports[rw->entryportCount], &info, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "entryPort");
                ok = QEL_FALSE;
                break;
            }
            ++rw->entryportCount;
        }
    }
    REDACursor_finishReadWriteArea(cursor);
    return ok;
}

void closeEntryports(COMMENDBeReaderService *self, void *rw, REDAWorker *worker)
{
    removeEntryports(self->facade, static_cast<COMMENDBeRemoteWriterRW *>(rw), worker);
}

const COMMENDBeReaderServiceSteps kSteps = {prepareReader,          completeReader,       prepareRemoteWriter,
                                            initializeRemoteWriter, completeRemoteWriter, closeEntryports};

} // namespace

const COMMENDBeReaderServiceKind COMMENDBeReaderService_g_kind = {
    COMMENDBeReaderService_onSubmessage,
    COMMENDBeReaderService_setLastReceivedSn,
    COMMEND_BE_READER_TABLE_NAME,
    COMMEND_BE_REMOTE_WRITER_TABLE_NAME,
    COMMEND_SUBMODULE_MASK_BE_READER,
    COMMEND_BE_READER_SERVICE_LAYOUT(COMMENDBeReaderRO, COMMENDBeReaderRW, COMMENDBeRemoteWriterRO, fragmentTable,
                                     COMMENDBeRemoteWriterRW),
    0,
    &kSteps};

COMMENDBeReaderService *COMMENDBeReaderService_new(REDADatabase *database, COMMENDFacade *facade,
                                                   const COMMENDServiceTableProperty *tableProperties,
                                                   REDAExclusiveArea *tableEA, REDAWorker *worker)
{
    const COMMENDServiceTableProperty *readerTable = tableProperties != nullptr ? &tableProperties[0] : nullptr;
    const COMMENDServiceTableProperty *remoteWriterTable = tableProperties != nullptr ? &tableProperties[1] : nullptr;
    return COMMENDBeReaderService_newOfKind(database, facade, &COMMENDBeReaderService_g_kind, readerTable,
                                            remoteWriterTable, tableEA, __func__, worker);
}

namespace {

/* What findRemoteWriter found. */
enum RemoteWriterFound {
    REMOTE_WRITER_NEW,
    REMOTE_WRITER_KNOWN, /* asserted before: nothing to do */
    REMOTE_WRITER_FAILED /* logged */
};

char *objectIdText(char (&text)[16], uint32_t objectId)
{
    snprintf(text, sizeof(text), "%u", objectId);
    return text;
}

/* A service record is of the kind whose submessage listener it registers. */
const COMMENDBeReaderServiceKind *kindOf(const COMMENDBeReaderService *self)
{
    return self->listener.base.onSubmessage == COMMENDAnonReaderService_g_kind.onSubmessage
               ? &COMMENDAnonReaderService_g_kind
               : &COMMENDBeReaderService_g_kind;
}

/* The field of type T at offset bytes into a record area. */
template <typename T>
T *fieldAt(void *area, size_t offset)
{
    return reinterpret_cast<T *>(static_cast<unsigned char *>(area) + offset);
}

/* Releases what the record at the cursor owns and removes it; its interpreter listener is left to the caller. */
QELBool dropRemoteWriterRecord(COMMENDBeReaderService *self, const COMMENDBeReaderServiceKind *kind, REDACursor *cursor,
                               REDAWorker *worker)
{
    void *ro = REDACursor_getReadOnlyArea(cursor);
    void *rw = REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (ro == nullptr || rw == nullptr) {
        QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s,
                   kind->remoteWriterTable);
        return QEL_FALSE;
    }
    COMMENDFragmentedSampleTable **fragments =
        fieldAt<COMMENDFragmentedSampleTable *>(ro, kind->layout.remoteWriterFragments);
    COMMENDReaderSampleListener **sampleListener =
        fieldAt<COMMENDReaderSampleListener *>(rw, kind->layout.remoteWriterSampleListener);
    if (*sampleListener != nullptr && *fragments != nullptr) {
        COMMENDFragmentedSampleTable_delete(*fragments);
        *fragments = nullptr;
    }
    /* A receive thread that still finds the record hands nothing on. */
    *sampleListener = nullptr;
    if (kind->steps != nullptr) {
        kind->steps->releaseRemoteWriter(self, rw, worker);
    }
    REDACursor_finishReadWriteArea(cursor);
    if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
        QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s,
                   kind->remoteWriterTable);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* Tears down the remote writer the cursor stands on: its parts, its record, its interpreter listener. */
QELBool removeRemoteWriterRecord(COMMENDBeReaderService *self, const COMMENDBeReaderServiceKind *kind,
                                 REDACursor *cursor, REDAWorker *worker)
{
    const COMMENDRemoteEndpointKey key = *(const COMMENDRemoteEndpointKey *)REDACursor_getKey(cursor);
    if (!dropRemoteWriterRecord(self, kind, cursor, worker)) {
        return QEL_FALSE;
    }
    const MIGInterpreterListenerKey listener = COMMENDRemoteEndpointKey_toListenerKey(&key);
    if (!MIGInterpreter_remove(self->facade->interpreter, &listener, worker)) {
        if (kind->traits & COMMEND_BE_READER_KIND_NAME_WRITER_ON_LISTENER) {
            char text[64];
            QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_DELETE_s,
                       REDAOrderedDataType_quadIntText(key.remoteGuid, text, sizeof(text)));
        } else {
            QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s,
                       "delete interpreter listener");
        }
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* Gives back what the remote writer the cursor stands on owns outside its table; the table is going. */
void releaseRemoteWriter(COMMENDBeReaderService *self, const COMMENDBeReaderServiceKind *kind, REDACursor *cursor,
                         REDAWorker *worker)
{
    void *ro = REDACursor_getReadOnlyArea(cursor);
    if (kind->steps != nullptr) {
        void *rw = REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (rw != nullptr) {
            kind->steps->releaseRemoteWriter(self, rw, worker);
            REDACursor_finishReadWriteArea(cursor);
        }
    }
    if (ro != nullptr) {
        COMMENDFragmentedSampleTable **fragments =
            fieldAt<COMMENDFragmentedSampleTable *>(ro, kind->layout.remoteWriterFragments);
        if (*fragments != nullptr) {
            COMMENDFragmentedSampleTable_delete(*fragments);
            *fragments = nullptr;
        }
    }
}

/* Room for either kind's read-only area of a local reader, and of a remote writer. */
union ReaderArea {
    COMMENDBeReaderRO bestEffort;
    COMMENDAnonReaderRO stateless;
};
union RemoteWriterArea {
    COMMENDBeRemoteWriterRO bestEffort;
    COMMENDAnonRemoteWriterRO stateless;
};

REDAOrderedDataType areaOf(size_t size)
{
    return REDAOrderedDataType{(int32_t)size, 8, nullptr, nullptr};
}

/*
 * The opening of the table operations: the service's kind when there is a
 * service and the rest of what the operation needs is given; false, logged
 * under the kind's submodule (the best-effort one without a service),
 * otherwise.
 */
bool opened(COMMENDReaderService *service, bool given, const COMMENDBeReaderServiceKind **kind, const char *method)
{
    *kind = service != nullptr ? kindOf(serviceOf(service)) : &COMMENDBeReaderService_g_kind;
    if (service == nullptr || !given) {
        QELLog_logWithName(COMMENDLog_g_masks, (*kind)->submodule, QEL_LOG_LEVEL_ERROR, method,
                           COMMEND_LOG_PRECONDITION);
        return false;
    }
    return true;
}

QELBool insertReader(COMMENDBeReaderService *self, const COMMENDBeReaderServiceKind *kind, REDAWeakReference *readerOut,
                     uint32_t readerObjectId, void *ro, REDAFastBufferPool *dataPool,
                     COMMENDReaderSampleListener *sampleListener, const void *presentationReference,
                     const COMMENDSrReaderServiceReaderProperty *property, REDAExclusiveArea *recordEA,
                     REDAWorker *worker)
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
        memset(rw, 0, kind->layout.readerReadWriteSize);
        const QELBool initialized = COMMENDLocalReaderRW_init(rw, self->facade, property, worker);
        if (kind->steps != nullptr) {
            kind->steps->completeReader(rw);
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

QELBool removeReaderRecords(COMMENDBeReaderService *self, const COMMENDBeReaderServiceKind *kind,
                            uint32_t readerObjectId, REDAWorker *worker)
{
    {
        COMMENDTableCursor remotes(kind->submodule);
        if (!remotes.start(self->remoteWriterCursor, kind->remoteWriterTable, worker, true)) {
            return QEL_FALSE;
        }
        for (QELBool on = COMMENDServiceSupport_gotoFirstOf(remotes.cursor, readerObjectId); on;
             on = COMMENDServiceSupport_gotoNextOf(remotes.cursor, readerObjectId)) {
            if (!removeRemoteWriterRecord(self, kind, remotes.cursor, worker)) {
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
    /* Under the area: a receive thread gives a reassembled sample back to the pool under it. */
    COMMENDLocalReaderRO_finalize(ro);
    REDACursor_finishReadWriteArea(readers.cursor);
    if (!REDACursor_removeRecord(readers.cursor, nullptr, nullptr)) {
        QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s,
                   kind->readerTable);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool updateReader(COMMENDBeReaderService *self, const COMMENDBeReaderServiceKind *kind, uint32_t readerObjectId,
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

QELBool removeRemoteWriterOf(COMMENDBeReaderService *self, const COMMENDBeReaderServiceKind *kind,
                             uint32_t readerObjectId, const void *remoteWriterGuid, REDAWorker *worker)
{
    const COMMENDRemoteEndpointKey key =
        COMMENDRemoteEndpointKey_make(readerObjectId, static_cast<const MIGRtpsGuid *>(remoteWriterGuid));
    COMMENDTableCursor remotes(kind->submodule);
    if (!remotes.start(self->remoteWriterCursor, kind->remoteWriterTable, worker, true)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(remotes.cursor, nullptr, &key)) {
        char text[64];
        QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s,
                   REDAOrderedDataType_quadIntText(key.remoteGuid, text, sizeof(text)));
        return QEL_FALSE;
    }
    return removeRemoteWriterRecord(self, kind, remotes.cursor, worker);
}

QELBool removeTables(COMMENDBeReaderService *self, const COMMENDBeReaderServiceKind *kind, REDAWorker *worker)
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
                releaseRemoteWriter(self, kind, cursor.cursor, worker);
                continue;
            }
            COMMENDLocalReaderRO *ro = (COMMENDLocalReaderRO *)REDACursor_getReadOnlyArea(cursor.cursor);
            COMMENDLocalReaderRW *rw = (COMMENDLocalReaderRW *)REDACursor_modifyReadWriteArea(cursor.cursor, nullptr);
            if (rw != nullptr) {
                COMMENDLocalReaderRW_finalize(rw, self->facade, worker);
                if (ro != nullptr) {
                    COMMENDLocalReaderRO_finalize(ro);
                }
                REDACursor_finishReadWriteArea(cursor.cursor);
            } else if (ro != nullptr) {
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

QELBool copyReader(COMMENDBeReaderService *self, const COMMENDBeReaderServiceKind *kind, uint32_t readerObjectId,
                   void *out, size_t size, bool lock, REDAWorker *worker, REDAWeakReference *referenceOut = nullptr)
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
    if (referenceOut != nullptr && !REDACursor_getExistingWeakReference(readers.cursor, nullptr, referenceOut)) {
        *referenceOut = REDA_WEAK_REFERENCE_INITIALIZER;
    }
    return QEL_TRUE;
}

QELBool listen(COMMENDBeReaderService *self, const COMMENDBeReaderServiceKind *kind,
               const COMMENDRemoteEndpointKey *key, const REDAWeakReference *remoteWriter,
               const REDAWeakReference *reader, REDAWorker *worker)
{
    const MIGInterpreterListenerKey listener = COMMENDRemoteEndpointKey_toListenerKey(key);
    unsigned char registration[MIG_INTERPRETER_REGISTRATION_DATA_SIZE];
    COMMENDReaderRegistration_fill(registration, remoteWriter, reader);
    if (!MIGInterpreter_assertListener(self->facade->interpreter, &listener, &self->listener.base, registration,
                                       worker)) {
        QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s,
                   "assertInterpreterListener");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

RemoteWriterFound findRemoteWriter(COMMENDBeReaderService *self, const COMMENDBeReaderServiceKind *kind,
                                   COMMENDTableCursor *remotes, const COMMENDRemoteEndpointKey *key,
                                   const COMMENDLocalReaderRO *reader, COMMENDFragmentedSampleTable **fragments,
                                   REDAWorker *worker)
{
    if (!remotes->start(self->remoteWriterCursor, kind->remoteWriterTable, worker, true)) {
        return REMOTE_WRITER_FAILED;
    }
    if (REDACursor_gotoKeyEqual(remotes->cursor, nullptr, key)) {
        return REMOTE_WRITER_KNOWN;
    }
    if (reader->fragmentSupport && reader->fragmentPool != nullptr) {
        *fragments = COMMENDFragmentedSampleTable_new(reader->fragmentPool);
        if (*fragments == nullptr) {
            QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s,
                       "fragmentedSampleTable");
            return REMOTE_WRITER_FAILED;
        }
    }
    return REMOTE_WRITER_NEW;
}

} // namespace

COMMENDBeReaderService *COMMENDBeReaderService_newOfKind(REDADatabase *database, COMMENDFacade *facade,
                                                         const COMMENDBeReaderServiceKind *kind,
                                                         const COMMENDServiceTableProperty *readerTable,
                                                         const COMMENDServiceTableProperty *remoteWriterTable,
                                                         REDAExclusiveArea *tableEA, const char *method,
                                                         REDAWorker *worker)
{
    if (database == nullptr || facade == nullptr || tableEA == nullptr || worker == nullptr) {
        QELLog_logWithName(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, method, COMMEND_LOG_PRECONDITION);
        return nullptr;
    }
    COMMENDBeReaderService *self = COMMENDServiceSupport_allocate<COMMENDBeReaderService>();
    if (self == nullptr) {
        return nullptr;
    }
    self->base = COMMENDReaderService{
        COMMENDBeReaderService_createReader,
        COMMENDBeReaderService_removeReader,
        COMMENDBeReaderService_assertRemoteWriter,
        COMMENDBeReaderService_removeRemoteWriter,
        COMMENDAnonReaderService_getRemoteWriterStatus,
        COMMENDBeReaderService_setReaderProperty,
        kind->setLastReceivedSn,
        COMMENDBeReaderService_shutdown,
        COMMENDAnonReaderService_delete,
        kind->steps != nullptr ? COMMENDBeReaderService_getLocalReaderStatistics : nullptr,
        kind->steps != nullptr ? COMMENDBeReaderService_getMatchedPublicationStatistics : nullptr,
        kind->steps != nullptr ? COMMENDBeReaderService_setLocalReaderStatistics : nullptr,
        kind->steps != nullptr ? COMMENDBeReaderService_setMatchedPublicationStatistics : nullptr,
        nullptr,
    };
    self->database = database;
    self->facade = facade;
    self->listener.base.onSubmessage = kind->onSubmessage;
    self->listener.service = self;
    /* Walks by reader id need the ordered list; the tables are not hashed. */
    const COMMENDServiceTableRow rows[] = {
        {kind->readerTable,
         COMMENDServiceSupport_objectIdKey(nullptr),
         areaOf(kind->layout.readerReadOnlySize),
         areaOf(kind->layout.readerReadWriteSize),
         COMMENDServiceTableProperty_growth(readerTable),
         1,
         nullptr,
         nullptr,
         {&self->readerCursor, &self->listenerReaderCursor}},
        {kind->remoteWriterTable,
         COMMENDServiceSupport_remoteEndpointKey(nullptr),
         areaOf(kind->layout.remoteWriterReadOnlySize),
         areaOf(kind->layout.remoteWriterReadWriteSize),
         COMMENDServiceTableProperty_growth(remoteWriterTable),
         1,
         nullptr,
         nullptr,
         {&self->remoteWriterCursor, &self->listenerRemoteWriterCursor}},
    };
    if (!COMMENDServiceSupport_createTables(database, rows, 2, tableEA, kind->submodule, method, worker)) {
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
    const COMMENDBeReaderServiceKind *kind = nullptr;
    if (!opened(service, property != nullptr && sampleListener != nullptr && recordEA != nullptr && worker != nullptr,
                &kind, __func__)) {
        return QEL_FALSE;
    }
    ReaderArea ro;
    memset(&ro, 0, sizeof(ro));
    *fieldAt<REDAExclusiveArea *>(&ro, kind->layout.readerRecordArea) = recordEA;
    if (kind->steps != nullptr) {
        kind->steps->prepareReader(&ro, activityListener, property);
    }
    return insertReader(serviceOf(service), kind, readerOut, readerObjectId, &ro, dataPool, sampleListener,
                        presentationReference, property, recordEA, worker);
}

QELBool COMMENDBeReaderService_removeReader(COMMENDReaderService *service, uint32_t readerObjectId, REDAWorker *worker)
{
    const COMMENDBeReaderServiceKind *kind = nullptr;
    if (!opened(service, worker != nullptr, &kind, __func__)) {
        return QEL_FALSE;
    }
    return removeReaderRecords(serviceOf(service), kind, readerObjectId, worker);
}

QELBool COMMENDBeReaderService_assertRemoteWriter(COMMENDReaderService *service, uint32_t readerObjectId,
                                                  const void *remoteWriterGuid, const void *presentationKey,
                                                  const void *presentationReference, const void *remoteWriterProperty,
                                                  REDAWorker *worker)
{
    const COMMENDBeReaderServiceKind *kind = nullptr;
    if (!opened(service, remoteWriterGuid != nullptr && presentationKey != nullptr && worker != nullptr, &kind,
                __func__)) {
        return QEL_FALSE;
    }
    if ((kind->traits & COMMEND_BE_READER_KIND_REMOTE_WRITER_PROPERTY) && remoteWriterProperty == nullptr) {
        QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDBeReaderService *self = serviceOf(service);
    ReaderArea reader;
    REDAWeakReference readerReference = REDA_WEAK_REFERENCE_INITIALIZER;
    if (!copyReader(self, kind, readerObjectId, &reader, kind->layout.readerReadOnlySize,
                    (kind->traits & COMMEND_BE_READER_KIND_LOCK_READER_TO_ASSERT) != 0, worker, &readerReference)) {
        return QEL_FALSE;
    }
    const COMMENDLocalReaderRO *local = reinterpret_cast<const COMMENDLocalReaderRO *>(&reader);
    REDAExclusiveArea *recordEA = *fieldAt<REDAExclusiveArea *>(&reader, kind->layout.readerRecordArea);
    const COMMENDRemoteEndpointKey key =
        COMMENDRemoteEndpointKey_make(readerObjectId, static_cast<const MIGRtpsGuid *>(remoteWriterGuid));
    COMMENDTableCursor remotes(kind->submodule);
    RemoteWriterArea ro;
    memset(&ro, 0, sizeof(ro));
    /* Both kinds hand the presentation key back with every sample: it comes first. */
    static_assert(offsetof(COMMENDBeRemoteWriterRO, presentationKey) == 0 &&
                      offsetof(COMMENDAnonRemoteWriterRO, presentationKey) == 0,
                  "a remote writer's presentation key leads its read-only area");
    memcpy(&ro, presentationKey, sizeof(ro.bestEffort.presentationKey));
    if (kind->steps != nullptr) {
        kind->steps->prepareRemoteWriter(&ro, presentationReference, remoteWriterProperty);
    }
    COMMENDFragmentedSampleTable **fragments =
        fieldAt<COMMENDFragmentedSampleTable *>(&ro, kind->layout.remoteWriterFragments);
    const RemoteWriterFound found = findRemoteWriter(self, kind, &remotes, &key, local, fragments, worker);
    if (found != REMOTE_WRITER_NEW) {
        return found == REMOTE_WRITER_KNOWN ? QEL_TRUE : QEL_FALSE;
    }
    QELBool existed = QEL_FALSE;
    REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
    void *rw =
        REDACursor_assertAndModifyReadWriteArea(remotes.cursor, nullptr, &existed, &reference, &key, &ro, recordEA);
    if (rw == nullptr) {
        QELLog_log(COMMENDLog_g_masks, kind->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ASSERT_s,
                   kind->remoteWriterTable);
        if (*fragments != nullptr) {
            COMMENDFragmentedSampleTable_delete(*fragments);
        }
        return QEL_FALSE;
    }
    memset(rw, 0, kind->layout.remoteWriterReadWriteSize);
    *fieldAt<COMMENDReaderSampleListener *>(rw, kind->layout.remoteWriterSampleListener) = local->sampleListener;
    if (kind->steps != nullptr) {
        kind->steps->initializeRemoteWriter(rw, &reader, presentationReference);
    }
    REDACursor_finishReadWriteArea(remotes.cursor);

    if (!listen(self, kind, &key, &reference, &readerReference, worker)) {
        /*
         * Without its listener the record would never hear the writer, and an assertion finding it would change
         * nothing: it goes again, so that the next assertion makes it whole.
         */
        if (REDACursor_gotoKeyEqual(remotes.cursor, nullptr, &key)) {
            dropRemoteWriterRecord(self, kind, remotes.cursor, worker);
        }
        return QEL_FALSE;
    }
    if (kind->steps == nullptr) {
        return QEL_TRUE;
    }
    return kind->steps->completeRemoteWriter(self, remotes.cursor, &reader, remoteWriterProperty, worker);
}

QELBool COMMENDBeReaderService_removeRemoteWriter(COMMENDReaderService *service, uint32_t readerObjectId,
                                                  const void *remoteWriterGuid, REDAWorker *worker)
{
    const COMMENDBeReaderServiceKind *kind = nullptr;
    if (!opened(service, remoteWriterGuid != nullptr && worker != nullptr, &kind, __func__)) {
        return QEL_FALSE;
    }
    return removeRemoteWriterOf(serviceOf(service), kind, readerObjectId, remoteWriterGuid, worker);
}

QELBool COMMENDBeReaderService_setReaderProperty(COMMENDReaderService *service, uint32_t readerObjectId,
                                                 const void *propertyIn, REDAWorker *worker)
{
    const COMMENDSrReaderServiceReaderProperty *property =
        static_cast<const COMMENDSrReaderServiceReaderProperty *>(propertyIn);
    const COMMENDBeReaderServiceKind *kind = nullptr;
    if (!opened(service, property != nullptr && worker != nullptr, &kind, __func__)) {
        return QEL_FALSE;
    }
    return updateReader(serviceOf(service), kind, readerObjectId, property, worker);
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
    return removeTables(self, kindOf(self), worker);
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
