#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "commend/FragmentedSampleTable.h"
#include "commend/ServiceSupportI.h"
#include "commend/SrReaderServiceI.h"
#include "osapi/Clock.h"
#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_READER);

namespace commendsr {

const REDAWeakReference kNoHandle = REDA_WEAK_REFERENCE_INITIALIZER;

int32_t ackKindOf(const COMMENDSrRemoteWriterRW *writer)
{
    if (writer->batchMode) {
        return COMMEND_SR_ACK_KIND_BATCH;
    }
    return writer->sessionEntryportCount > 0 ? COMMEND_SR_ACK_KIND_SESSION : COMMEND_SR_ACK_KIND_NORMAL;
}

bool moveLeadToFirstMissing(COMMENDSrRemoteWriterRW *writer)
{
    REDASequenceNumber firstMissing;
    COMMENDBitmap_findFirst(&writer->dataReceived, &firstMissing, QEL_FALSE);
    if (firstSettledLimit(writer, &firstMissing)) {
        writer->commitOwed = QEL_TRUE;
    }
    return COMMENDBitmap_shiftLead(&writer->dataReceived, &firstMissing) ? true : false;
}

bool firstSettledLimit(const COMMENDSrRemoteWriterRW *writer, REDASequenceNumber *sn)
{
    bool limited = false;
    for (int32_t i = 0; i < writer->deliveringCount; ++i) {
        const REDASequenceNumber &delivering = writer->deliveringSns[i];
        if (REDASequenceNumber_compare(&delivering, sn) < 0 &&
            REDASequenceNumber_compare(&delivering, &writer->dataReceived.lead) >= 0) {
            *sn = delivering;
            limited = true;
        }
    }
    if (writer->untrackedCount > 0 && REDASequenceNumber_compare(&writer->untrackedLowest, sn) < 0 &&
        REDASequenceNumber_compare(&writer->untrackedLowest, &writer->dataReceived.lead) >= 0) {
        *sn = writer->untrackedLowest;
        limited = true;
    }
    return limited;
}

int32_t reservedCountAt(const COMMENDSrRemoteWriterRW *writer, const REDASequenceNumber *sn)
{
    return COMMENDBitmap_countClearUpTo(&writer->dataReceived, sn);
}

void linkInterceptorHandles(COMMENDSrReaderRW *reader, COMMENDSrRemoteWriterRW *writer)
{
    MIGInterceptorHandleList_addRemoteEndpoint(&reader->secureDestination, &writer->remoteInterceptorHandles);
    reader->secureDestination.resetReceiversAtBegin = 0;
}

void unlinkInterceptorHandles(COMMENDSrReaderRW *reader, COMMENDSrRemoteWriterRW *writer)
{
    /* The writer's nodes never stay on the reader's lists: the writer may go before the next send. */
    MIGInterceptorHandleList_removeRemoteReader(&reader->secureDestination, &writer->remoteInterceptorHandles);
    reader->secureDestination.resetReceiversAtBegin = 1;
}

void countBoth(COMMENDSrReaderRW *reader, COMMENDSrRemoteWriterRW *writer, int localIndex, int matchedIndex,
               uint64_t amount)
{
    COMMENDStatisticsCounter_add(&COMMENDStatistics_counters(&reader->statistics)[localIndex], amount);
    if (writer->statistics != nullptr) {
        COMMENDStatisticsCounter_add(&COMMENDStatistics_counters(writer->statistics)[matchedIndex], amount);
    }
}

void releaseRemoteWriter(COMMENDSrRemoteWriterRO *ro, COMMENDSrRemoteWriterRW *rw, COMMENDSrReaderRW *reader,
                         FacadeParts *parts)
{
    if (ro->fragmentTable != nullptr) {
        COMMENDFragmentedSampleTable_delete(ro->fragmentTable);
        ro->fragmentTable = nullptr;
    }
    if (rw->batchInfoPool != nullptr && rw->batchInfoList.magic == REDA_SKIPLIST_MAGIC) {
        for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&rw->batchInfoList); node != nullptr;
             node = REDASkiplistNode_getNext(node)) {
            REDAFastBufferPool_returnBuffer(rw->batchInfoPool, node->userData);
        }
    }
    REDASkiplist_finalize(&rw->batchInfoList);
    if (rw->batchInfoDescription != nullptr) {
        REDASkiplist_deleteDefaultAllocator(rw->batchInfoDescription);
        QELOsapiHeap_freeStructure(rw->batchInfoDescription);
        rw->batchInfoDescription = nullptr;
    }
    if (rw->batchInfoPool != nullptr) {
        REDAFastBufferPool_delete(rw->batchInfoPool);
        rw->batchInfoPool = nullptr;
    }
    while (REDAInlineList_getFirst(&rw->outstandingNackList) != nullptr) {
        REDAInlineListNode *node = REDAInlineList_getFirst(&rw->outstandingNackList);
        REDAInlineList_removeNodeEA(node);
        if (rw->nackInfoPool != nullptr) {
            REDAFastBufferPool_returnBuffer(rw->nackInfoPool, node);
        }
    }
    REDASkiplist_finalize(&rw->outstandingNacks);
    if (rw->nackInfoPool != nullptr) {
        REDAFastBufferPool_delete(rw->nackInfoPool);
        rw->nackInfoPool = nullptr;
    }
    if (reader != nullptr) {
        COMMENDBitmap_finalize(&rw->dataReceived, reader->bitmapPool);
        MIGInterceptorHandleList_removeRemoteReader(&reader->secureDestination, &rw->remoteInterceptorHandles);
    }
    rw->sampleListener = nullptr;
    rw->activityListener = nullptr;
    for (int32_t i = 0; i < rw->replyDestinationCount; ++i) {
        if (parts != nullptr && parts->destinationCount < COMMEND_SR_REMOTE_DESTINATIONS_MAX) {
            parts->destinations[parts->destinationCount++] = rw->replyDestinations[i];
        }
        rw->replyDestinations[i] = kNoHandle;
    }
    rw->replyDestinationCount = 0;
    for (int32_t i = 0; i < rw->sessionEntryportCount; ++i) {
        if (parts != nullptr && parts->entryportCount < COMMEND_READER_UNICAST_LOCATORS_MAX) {
            parts->entryports[parts->entryportCount++] = rw->sessionEntryports[i];
        }
        rw->sessionEntryports[i] = kNoHandle;
    }
    rw->sessionEntryportCount = 0;
}

void dropFacadeParts(COMMENDSrReaderService *self, const FacadeParts *parts, REDAWorker *worker)
{
    for (int32_t i = 0; i < parts->destinationCount; ++i) {
        if (self->facade->removeDestination != nullptr) {
            self->facade->removeDestination(self->facade, nullptr, &parts->destinations[i], worker);
        }
    }
    for (int32_t i = 0; i < parts->entryportCount; ++i) {
        if (self->facade->removeEntryport != nullptr) {
            self->facade->removeEntryport(self->facade, &parts->entryports[i], worker);
        }
    }
}

} // namespace commendsr

using namespace commendsr;

namespace {

/* The reader's own parts: NACK node allocator, window pool, the common areas. */
void releaseReader(COMMENDSrReaderService *self, COMMENDSrReaderRO *ro, COMMENDSrReaderRW *rw, REDAWorker *worker)
{
    if (rw->nackListDescriptionCreated) {
        REDASkiplist_deleteDefaultAllocator(&rw->nackListDescription);
        rw->nackListDescriptionCreated = QEL_FALSE;
    }
    if (rw->bitmapPool != nullptr) {
        REDAFastBufferPool_delete(rw->bitmapPool);
        rw->bitmapPool = nullptr;
    }
    MIGInterceptorHandleList_clear(&rw->secureDestination);
    COMMENDLocalReaderRW_finalize(&rw->base, self->facade, worker);
    COMMENDLocalReaderRO_finalize(&ro->base);
}

QELBool removeRemoteWritersOf(COMMENDSrReaderService *self, uint32_t readerObjectId, COMMENDSrReaderRW *reader,
                              REDAWorker *worker)
{
    TableCursor remotes;
    if (!remotes.start(self->remoteWriterCursor, COMMEND_SR_REMOTE_WRITER_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    for (QELBool on = COMMENDServiceSupport_gotoFirstOf(remotes.cursor, readerObjectId); on;
         on = COMMENDServiceSupport_gotoNextOf(remotes.cursor, readerObjectId)) {
        const COMMENDRemoteEndpointKey key = *(const COMMENDRemoteEndpointKey *)REDACursor_getKey(remotes.cursor);
        COMMENDSrRemoteWriterRO *ro = (COMMENDSrRemoteWriterRO *)REDACursor_getReadOnlyArea(remotes.cursor);
        COMMENDSrRemoteWriterRW *rw =
            (COMMENDSrRemoteWriterRW *)REDACursor_modifyReadWriteArea(remotes.cursor, nullptr);
        if (ro == nullptr || rw == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_SR_REMOTE_WRITER_TABLE_NAME);
            return QEL_FALSE;
        }
        FacadeParts parts;
        releaseRemoteWriter(ro, rw, reader, &parts);
        REDACursor_finishReadWriteArea(remotes.cursor);
        dropFacadeParts(self, &parts, worker);
        if (!REDACursor_removeRecord(remotes.cursor, nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_SR_REMOTE_WRITER_TABLE_NAME);
            return QEL_FALSE;
        }
        const MIGInterpreterListenerKey listener = COMMENDRemoteEndpointKey_toListenerKey(&key);
        if (!MIGInterpreter_remove(self->facade->interpreter, &listener, worker)) {
            char text[64];
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_DELETE_s,
                    REDAOrderedDataType_quadIntText(key.remoteGuid, text, sizeof(text)));
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

} // namespace

COMMENDSrReaderService *COMMENDSrReaderService_new(REDADatabase *database, COMMENDFacade *facade,
                                                   const COMMENDServiceTableProperty *tableProperties,
                                                   REDAExclusiveArea *tableEA, REDAWorker *worker)
{
    if (database == nullptr || facade == nullptr || tableEA == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return nullptr;
    }
    COMMENDSrReaderService *self = COMMENDServiceSupport_allocate<COMMENDSrReaderService>();
    if (self == nullptr) {
        return nullptr;
    }
    self->base = COMMENDReaderService{
        COMMENDSrReaderService_createReader,
        COMMENDSrReaderService_destroyReader,
        COMMENDSrReaderService_assertRemoteWriter,
        COMMENDSrReaderService_removeRemoteWriter,
        COMMENDSrReaderService_getRemoteWriterStatus,
        COMMENDSrReaderService_setReaderProperty,
        COMMENDSrReaderService_setLastReceivedSn,
        COMMENDSrReaderService_shutdown,
        COMMENDSrReaderService_delete,
        COMMENDSrReaderService_getLocalReaderStatistics,
        COMMENDSrReaderService_getMatchedPublicationStatistics,
        COMMENDSrReaderService_setLocalReaderStatistics,
        COMMENDSrReaderService_setMatchedPublicationStatistics,
        COMMENDSrReaderService_sendAppAck,
    };
    self->database = database;
    self->facade = facade;
    self->ackOnceListener.base.onEvent = COMMENDSrReaderService_onAckOnceEvent;
    self->ackOnceListener.service = self;
    self->ackPeriodicListener.base.onEvent = COMMENDSrReaderService_onAckPeriodicEvent;
    self->ackPeriodicListener.service = self;
    self->submessageListener.base.onSubmessage = COMMENDSrReaderService_onSubmessage;
    self->submessageListener.service = self;
    self->appAckPeriodicListener.base.onEvent = COMMENDSrReaderService_onAppAckPeriodicEvent;
    self->appAckPeriodicListener.service = self;

    /* Remote writers are walked in key order by reader id; the tables are ordered, not hashed. */
    const COMMENDServiceTableRow rows[] = {
        {COMMEND_SR_READER_TABLE_NAME,
         COMMENDServiceSupport_objectIdKey(nullptr),
         COMMENDServiceSupport_area<COMMENDSrReaderRO>(),
         COMMENDServiceSupport_area<COMMENDSrReaderRW>(),
         COMMENDServiceTableProperty_growth(tableProperties != nullptr ? &tableProperties[0] : nullptr),
         1,
         nullptr,
         nullptr,
         {&self->readerCursor, &self->readerEventCursor}},
        {COMMEND_SR_REMOTE_WRITER_TABLE_NAME,
         COMMENDServiceSupport_remoteEndpointKey(nullptr),
         COMMENDServiceSupport_area<COMMENDSrRemoteWriterRO>(),
         COMMENDServiceSupport_area<COMMENDSrRemoteWriterRW>(),
         COMMENDServiceTableProperty_growth(tableProperties != nullptr ? &tableProperties[1] : nullptr),
         1,
         nullptr,
         nullptr,
         {&self->remoteWriterCursor, &self->remoteWriterEventCursor}},
    };
    if (!COMMENDServiceSupport_createTables(database, rows, 2, tableEA, COMMEND_SUBMODULE_MASK_SR_READER, __func__,
                                            worker)) {
        COMMENDSrReaderService_delete(&self->base, worker);
        return nullptr;
    }
    return self;
}

QELBool COMMENDSrReaderService_createReader(COMMENDReaderService *service, REDAWeakReference *readerOut,
                                            uint32_t readerObjectId, REDAFastBufferPool *dataPool,
                                            COMMENDReaderSampleListener *sampleListener,
                                            COMMENDReaderActivityListener *activityListener,
                                            const void *presentationReference, const void *propertyIn,
                                            REDAExclusiveArea *recordEA, REDAWorker *worker)
{
    const COMMENDSrReaderServiceReliableReaderProperty *property =
        static_cast<const COMMENDSrReaderServiceReliableReaderProperty *>(propertyIn);
    if (service == nullptr || sampleListener == nullptr || activityListener == nullptr || property == nullptr ||
        recordEA == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDSrReaderService *self = serviceOf(service);
    QELBool asserted = QEL_FALSE;
    {
        TableCursor readers;
        if (!readers.start(self->readerCursor, COMMEND_SR_READER_TABLE_NAME, worker, true)) {
            return QEL_FALSE;
        }
        if (REDACursor_gotoKeyEqual(readers.cursor, nullptr, &readerObjectId)) {
            /* The reader already there keeps its record and its writers. */
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
            return QEL_FALSE;
        }
        COMMENDSrReaderRO ro;
        memset(&ro, 0, sizeof(ro));
        if (!COMMENDLocalReaderRO_init(&ro.base, self->facade, &property->base, sampleListener, dataPool)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_INIT_s, "ro");
            return QEL_FALSE;
        }
        if (presentationReference != nullptr) {
            memcpy(ro.base.presentationReference, presentationReference, sizeof(ro.base.presentationReference));
        }
        ro.activityListener = activityListener;
        ro.heartbeatSuppressionDuration = property->heartbeatSuppressionDuration;
        ro.transportPriority = property->base.transportPriority;
        ro.transportAliasList = property->base.transportAliases;
        ro.relativeStartDepth = property->relativeStartDepth;
        ro.noPositiveAcks = property->noPositiveAcks;
        ro.disablePreemptiveNack = property->disablePreemptiveNack;
        ro.appAckMode = property->appAckMode;
        ro.appAckPeriod = property->appAckPeriod;
        ro.recordExclusiveArea = recordEA;
        ro.volatileStart = property->volatileStart;

        QELBool existed = QEL_FALSE;
        REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
        COMMENDSrReaderRW *rw = (COMMENDSrReaderRW *)REDACursor_assertAndModifyReadWriteArea(
            readers.cursor, nullptr, &existed, &reference, &readerObjectId, &ro, recordEA);
        if (rw == nullptr || existed) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ASSERT_s, COMMEND_SR_READER_TABLE_NAME);
            if (rw != nullptr) {
                REDACursor_finishReadWriteArea(readers.cursor);
            }
            COMMENDLocalReaderRO_finalize(&ro.base);
            return QEL_FALSE;
        }
        asserted = QEL_TRUE;
        memset(rw, 0, sizeof(*rw));
        bool ok = true;
        if (!COMMENDLocalReaderRW_init(&rw->base, self->facade, &property->base, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_INIT_s, "rw");
            ok = false;
        }
        if (ok) {
            rw->nackPeriod = property->nackPeriod;
            rw->nackPeriodCompanion = property->nackPeriodCompanion;
            rw->eventEpoch = 0;
            rw->ackNackCount = property->initialAckEpoch;
            rw->nackFragCount = property->initialAckEpoch;
            rw->roundTripTime = property->roundTripTime;
            rw->receiveWindowSize = property->receiveWindowSize < 0 ? 0 : property->receiveWindowSize;
            /*
             * At most the words whose bits a 32-bit count can number: a window within 31 of the largest size (which
             * the QoS allows) rounded up to 2^26 words, whose 2^31 bits overflowed the window's signed capacity and
             * left it with no bits at all.
             */
            rw->receiveWindowWords =
                (int32_t)std::min<int64_t>(((int64_t)rw->receiveWindowSize + 31) / 32, INT32_MAX / 32);
            const MIGSecureDestination &settings = property->secureDestinationSettings;
            rw->secureDestination.submessageProtection = settings.submessageProtection;
            rw->secureDestination.messageProtection = settings.messageProtection;
            rw->secureDestination.corruptPayload = settings.corruptPayload;
            rw->secureDestination.localHandle = settings.localHandle;
            rw->secureDestination.resetReceiversAtBegin = 1;
            rw->periodicAckScheduled = QEL_FALSE;
            rw->appAckScheduled = QEL_FALSE;
        }
        if (ok && !timeIsZero(&rw->roundTripTime)) {
            if (!REDASkiplist_newDefaultAllocator(&rw->nackListDescription,
                                                  REDASkiplist_getLevelFromCount(rw->receiveWindowSize), 256)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "nackListDescription");
                ok = false;
            } else {
                rw->nackListDescriptionCreated = QEL_TRUE;
            }
        }
        if (ok) {
            REDAFastBufferPoolProperty poolProperty = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
            poolProperty.growth.initial = property->initialBitmapCount > 0 ? property->initialBitmapCount : 1;
            poolProperty.growth.maximal = -1;
            poolProperty.growth.increment = -1;
            const int32_t words = rw->receiveWindowWords > 0 ? rw->receiveWindowWords : 1;
            rw->bitmapPool = REDAFastBufferPool_new(words * 4, 4, &poolProperty);
            if (rw->bitmapPool == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_WORKER_SPECIFIC_OBJECT);
                ok = false;
            }
        }
        rw->base.statistics = &rw->statistics;
        memset(&rw->statistics, 0, sizeof(rw->statistics));
        REDACursor_finishReadWriteArea(readers.cursor);
        if (ok) {
            if (readerOut != nullptr) {
                *readerOut = reference;
            }
            return QEL_TRUE;
        }
    }
    if (asserted) {
        COMMENDSrReaderService_destroyReader(service, readerObjectId, worker);
    }
    return QEL_FALSE;
}

QELBool COMMENDSrReaderService_destroyReader(COMMENDReaderService *service, uint32_t readerObjectId, REDAWorker *worker)
{
    if (service == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDSrReaderService *self = serviceOf(service);
    TableCursor readers;
    if (!readers.start(self->readerCursor, COMMEND_SR_READER_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    COMMENDSrReaderRO *ro = nullptr;
    COMMENDSrReaderRW *rw = nullptr;
    if (REDACursor_gotoKeyEqual(readers.cursor, nullptr, &readerObjectId)) {
        ro = (COMMENDSrReaderRO *)REDACursor_getReadOnlyArea(readers.cursor);
        rw = (COMMENDSrReaderRW *)REDACursor_modifyReadWriteArea(readers.cursor, nullptr);
        if (rw != nullptr) {
            /*
             * The area stays where it is while the table is locked; the
             * writers' records share its exclusive area, so they reach it
             * under their own hold, with no area held across facade calls.
             */
            REDACursor_finishReadWriteArea(readers.cursor);
        }
    }
    /* The writers' window bits go back to the reader's pool, so the writers go first. */
    const QELBool writersRemoved = removeRemoteWritersOf(self, readerObjectId, rw, worker);
    if (rw == nullptr || ro == nullptr) {
        char text[16];
        snprintf(text, sizeof(text), "%#X", readerObjectId);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, text);
        return QEL_FALSE;
    }
    if (!writersRemoved) {
        return QEL_FALSE;
    }
    rw = (COMMENDSrReaderRW *)REDACursor_modifyReadWriteArea(readers.cursor, nullptr);
    if (rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_READER_TABLE_NAME);
        return QEL_FALSE;
    }
    /* A periodic event still posted for this id stops at its next firing. */
    ++rw->eventEpoch;
    /* Under the area: a receive thread gives a reassembled sample back to the pool under it. */
    COMMENDLocalReaderRO_finalize(&ro->base);
    REDACursor_finishReadWriteArea(readers.cursor);
    releaseReader(self, ro, rw, worker);
    if (!REDACursor_removeRecord(readers.cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_SR_READER_TABLE_NAME);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool COMMENDSrReaderService_setReaderProperty(COMMENDReaderService *service, uint32_t readerObjectId,
                                                 const void *propertyIn, REDAWorker *worker)
{
    const COMMENDSrReaderServiceReliableReaderProperty *property =
        static_cast<const COMMENDSrReaderServiceReliableReaderProperty *>(propertyIn);
    if (service == nullptr || property == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDSrReaderService *self = serviceOf(service);
    TableCursor readers;
    if (!readers.start(self->readerCursor, COMMEND_SR_READER_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(readers.cursor, nullptr, &readerObjectId)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, COMMEND_SR_READER_TABLE_NAME);
        return QEL_FALSE;
    }
    COMMENDSrReaderRW *rw = (COMMENDSrReaderRW *)REDACursor_modifyReadWriteArea(readers.cursor, nullptr);
    if (rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_SR_READER_TABLE_NAME);
        return QEL_FALSE;
    }
    rw->nackPeriod = property->nackPeriod;
    rw->nackPeriodCompanion = property->nackPeriodCompanion;
    const QELBool ok = COMMENDLocalReaderRW_updateEntryports(&rw->base, self->facade, &property->base, worker);
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, "entryports");
    }
    REDACursor_finishReadWriteArea(readers.cursor);
    return ok;
}

QELBool COMMENDSrReaderService_shutdown(COMMENDReaderService *service, REDAWorker *worker)
{
    COMMENDSrReaderService *self = service != nullptr ? serviceOf(service) : nullptr;
    if (self == nullptr || self->database == nullptr) {
        return QEL_TRUE;
    }
    TableCursor remotes;
    TableCursor readers;
    if (!remotes.start(self->remoteWriterCursor, COMMEND_SR_REMOTE_WRITER_TABLE_NAME, worker, true) ||
        !readers.start(self->readerCursor, COMMEND_SR_READER_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    /*
     * What records still own outside the tables (pools, heap parts,
     * destinations, entry ports) is given back before the tables go, so that
     * a shutdown never leaks them.
     */
    REDACursor_gotoTop(remotes.cursor);
    while (REDACursor_gotoNext(remotes.cursor)) {
        const COMMENDRemoteEndpointKey *key = (const COMMENDRemoteEndpointKey *)REDACursor_getKey(remotes.cursor);
        COMMENDSrRemoteWriterRO *ro = (COMMENDSrRemoteWriterRO *)REDACursor_getReadOnlyArea(remotes.cursor);
        COMMENDSrRemoteWriterRW *rw =
            (COMMENDSrRemoteWriterRW *)REDACursor_modifyReadWriteArea(remotes.cursor, nullptr);
        COMMENDSrReaderRW *reader = nullptr;
        if (REDACursor_gotoKeyEqual(readers.cursor, nullptr, &key->localObjectId)) {
            reader = (COMMENDSrReaderRW *)REDACursor_modifyReadWriteArea(readers.cursor, nullptr);
        }
        FacadeParts parts;
        if (ro != nullptr && rw != nullptr) {
            releaseRemoteWriter(ro, rw, reader, &parts);
        }
        if (reader != nullptr) {
            REDACursor_finishReadWriteArea(readers.cursor);
        }
        if (rw != nullptr) {
            REDACursor_finishReadWriteArea(remotes.cursor);
        }
        dropFacadeParts(self, &parts, worker);
    }
    REDACursor_gotoTop(readers.cursor);
    while (REDACursor_gotoNext(readers.cursor)) {
        COMMENDSrReaderRO *ro = (COMMENDSrReaderRO *)REDACursor_getReadOnlyArea(readers.cursor);
        COMMENDSrReaderRW *rw = (COMMENDSrReaderRW *)REDACursor_modifyReadWriteArea(readers.cursor, nullptr);
        if (rw != nullptr) {
            ++rw->eventEpoch;
            if (ro != nullptr) {
                COMMENDLocalReaderRO_finalize(&ro->base);
            }
            REDACursor_finishReadWriteArea(readers.cursor);
        }
        if (ro != nullptr && rw != nullptr) {
            releaseReader(self, ro, rw, worker);
        }
    }
    QELBool ok = QEL_TRUE;
    if (!REDACursor_removeTable(remotes.cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_TABLE_s, COMMEND_SR_REMOTE_WRITER_TABLE_NAME);
        ok = QEL_FALSE;
    }
    if (!REDACursor_removeTable(readers.cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_TABLE_s, COMMEND_SR_READER_TABLE_NAME);
        ok = QEL_FALSE;
    }
    return ok;
}

QELBool COMMENDSrReaderService_delete(COMMENDReaderService *service, REDAWorker *worker)
{
    if (service == nullptr) {
        return QEL_TRUE;
    }
    COMMENDSrReaderService *self = serviceOf(service);
    if (self->database != nullptr) {
        COMMENDServiceSupport_destroyCursors(
            self->database,
            {&self->readerCursor, &self->remoteWriterCursor, &self->readerEventCursor, &self->remoteWriterEventCursor},
            worker);
    }
    memset(self, 0, sizeof(*self));
    QELOsapiHeap_freeStructure(self);
    return QEL_TRUE;
}
