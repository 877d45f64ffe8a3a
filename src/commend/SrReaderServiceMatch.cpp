#include <string.h>

#include "commend/FragmentedSampleTable.h"
#include "commend/LocalWriter.h"
#include "commend/ServiceSupportI.h"
#include "commend/SrReaderServiceI.h"
#include "netio/Configurator.h"
#include "netio/Sender.h"
#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_READER);

using namespace commendsr;

namespace {

const REDASequenceNumber kUnknownSn = MIG_RTPS_SEQUENCE_NUMBER_UNKNOWN;

/* Whether the comma-separated alias list is empty or names "shmem" as one of its elements, exactly. */
bool aliasListAllowsShmem(const QELNetioAliasList *aliases)
{
    const char *text = aliases->text;
    if (text[0] == '\0') {
        return true;
    }
    const char *element = text;
    for (const char *p = text;; ++p) {
        if (*p == ',' || *p == '\0') {
            if (p - element == 5 && strncmp(element, "shmem", 5) == 0) {
                return true;
            }
            if (*p == '\0') {
                return false;
            }
            element = p + 1;
        }
    }
}

int32_t clampCount(int32_t count, int32_t max)
{
    return count < 0 ? 0 : (count > max ? max : count);
}

bool handleIsValid(const REDAWeakReference *handle)
{
    return handle->manager != nullptr && handle->slot != -1;
}

/* A destination in the network sender for a candidate locator, with the reader's priority and aliases. */
bool addReplyDestination(COMMENDSrReaderService *self, REDAWeakReference *out, const QELNetioLocator *locator,
                         const COMMENDSrReaderRO *reader, REDAWorker *worker)
{
    QELNetioLocatorInfo info;
    memset(&info, 0, sizeof(info));
    info.locator = *locator;
    info.transport_priority = reader->transportPriority;
    info.aliasList = reader->transportAliasList;
    *out = kNoHandle;
    if (self->facade->sender == nullptr) {
        return false;
    }
    return QELNetioSender_addDestination(self->facade->sender, nullptr, nullptr, nullptr, 0, out, nullptr, &info,
                                         worker)
               ? true
               : false;
}

/* The errors of a writer no installed transport reaches: once, then every locator that cannot be reached. */
void reportUnreachable(COMMENDSrReaderService *self, const COMMENDRemoteEndpointKey *key,
                       const COMMENDSrReaderServiceRemoteWriterProperty *property, const COMMENDSrReaderRO *reader)
{
    bool first = true;
    const int32_t count = clampCount(property->unicastLocatorCount, COMMEND_READER_UNICAST_LOCATORS_MAX);
    for (int32_t i = 0; i < count; ++i) {
        const QELNetioLocator *locator = &property->unicastLocators[i];
        if (self->facade->configurator != nullptr &&
            QELNetioConfigurator_isShmemClassId(self->facade->configurator, locator->kind)) {
            continue;
        }
        if (first) {
            char guid[64];
            REDAOrderedDataType_quadIntText(key->remoteGuid, guid, sizeof(guid));
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, COMMEND_LOG_CREATE_s, "reachable destination");
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_SRR_NON_ADDRESSABLE_LOCATOR_ss, "remote writer", guid);
            first = false;
        }
        if ((QELLogModuleMasks_getVerbosity(COMMENDLog_g_masks) & QEL_LOG_LEVEL_ERROR) &&
            (QELLogModuleMasks_getSubmodules(COMMENDLog_g_masks) & COMMEND_SUBMODULE_MASK_SR_READER)) {
            QELNetioLocatorInfo info;
            memset(&info, 0, sizeof(info));
            info.locator = *locator;
            info.transport_priority = reader->transportPriority;
            info.aliasList = reader->transportAliasList;
            QELNetioLocatorInfo_print(&info, "can't reach", 0);
        }
    }
}

QELBool postEvent(COMMENDSrReaderService *self, const COMMENDSrReaderServiceEventListener *listener,
                  const QELNtpTime *period, const void *data, int32_t size)
{
    QELEventGenerator *generator = self->facade->eventGenerator;
    if (generator == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_SRR_ADD_s, "event");
        return QEL_FALSE;
    }
    const QELNtpTime now = COMMENDServiceSupport_now(self->facade);
    const QELNtpTime time = QELEvent_addTimeSaturated(&now, period);
    const QELNtpTime snooze = {0, 0};
    /* Generators copy their whole storage: the data goes in a full, zero-filled one. */
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
    memset(storage, 0, sizeof(storage));
    memcpy(storage, data, size < (int32_t)sizeof(storage) ? (size_t)size : sizeof(storage));
    if (!generator->postEvent(generator, &time, &snooze, &listener->base, storage, size)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_SRR_ADD_s, "event");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* Takes a record's batch-info parts apart after a failure, leaving it removable. */
void releaseBatchParts(COMMENDSrRemoteWriterRW *rw)
{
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
}

int compareBatchInfo(const void *left, const void *right)
{
    return REDASequenceNumber_compare(&((const COMMENDSrBatchInfo *)left)->batchSn,
                                      &((const COMMENDSrBatchInfo *)right)->batchSn);
}

int compareNackInfo(const void *left, const void *right)
{
    return COMMENDNackRange_compare(&((const COMMENDSrNackInfo *)left)->range,
                                    &((const COMMENDSrNackInfo *)right)->range);
}

/* Builds a new record's protocol parts into rw (zero-filled by the caller); false after logging. */
bool buildRemoteWriter(COMMENDSrRemoteWriterRW *rw, COMMENDSrReaderRW *reader, const COMMENDSrReaderRO *readerRO,
                       const COMMENDSrReaderServiceRemoteWriterProperty *property)
{
    rw->sampleListener = readerRO->base.sampleListener;
    rw->activityListener = readerRO->activityListener;
    rw->windowBitCount = (property->windowLimit >= 0 && property->windowLimit <= 256) ? property->windowLimit : 256;
    rw->maxNackBits = (property->nackBitsLimit >= 0 && property->nackBitsLimit <= 256) ? property->nackBitsLimit : 256;
    if (property->windowLimit > 0 && property->windowLimit <= rw->maxNackBits) {
        rw->maxNackBits = property->windowLimit;
    }
    for (REDAWeakReference &handle : rw->replyDestinations) {
        handle = kNoHandle;
    }
    for (REDAWeakReference &handle : rw->sessionEntryports) {
        handle = kNoHandle;
    }
    REDAFastBufferPoolProperty poolProperty = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    poolProperty.growth.initial = 32;
    poolProperty.growth.maximal = 256;
    poolProperty.growth.increment = -1;
    rw->batchInfoPool = REDAFastBufferPool_new((int32_t)sizeof(COMMENDSrBatchInfo), 8, &poolProperty);
    if (rw->batchInfoPool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "batch info pool");
        return false;
    }
    QELOsapiHeap_allocateStructure(&rw->batchInfoDescription, struct REDASkiplistDescription);
    if (rw->batchInfoDescription == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "batch info skiplist description");
        return false;
    }
    if (!REDASkiplist_newDefaultAllocator(rw->batchInfoDescription, 8, 32)) {
        QELOsapiHeap_freeStructure(rw->batchInfoDescription);
        rw->batchInfoDescription = nullptr;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "batch info skiplist description");
        return false;
    }
    if (!REDASkiplist_init(&rw->batchInfoList, rw->batchInfoDescription, compareBatchInfo, nullptr, 0, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_INIT_s, "batch info list");
        return false;
    }
    if (!COMMENDBitmap_init(&rw->dataReceived, reader->receiveWindowWords, reader->bitmapPool)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_INIT_s, "dataReceived");
        return false;
    }
    if (!timeIsZero(&reader->roundTripTime)) {
        if (!REDASkiplist_init(&rw->outstandingNacks, &reader->nackListDescription, compareNackInfo, nullptr, 0, 0)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_INIT_s, "outstanding nack list");
            return false;
        }
        REDAInlineList_init(&rw->outstandingNackList);
        REDAFastBufferPoolProperty nackPool = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        nackPool.growth.initial = 8;
        nackPool.growth.maximal = -1;
        nackPool.growth.increment = -1;
        rw->nackInfoPool = REDAFastBufferPool_new((int32_t)sizeof(COMMENDSrNackInfo), 8, &nackPool);
        if (rw->nackInfoPool == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "nack info pool");
            return false;
        }
    }
    REDASequenceNumber lead = {0, 1};
    if (!snIsUnknown(&property->lastReceivedSn)) {
        rw->lastReservedSn = property->lastReceivedSn;
        lead = snPlus(&property->lastReceivedSn, 1);
        /* Zero: nothing received yet, the start is the writer's to tell. */
        rw->lossCounted = snIsZero(&property->lastReceivedSn) ? QEL_FALSE : QEL_TRUE;
        rw->lossCountedFrom = lead;
        rw->lossStartedByGap = QEL_FALSE;
    }
    COMMENDBitmap_reset(&rw->dataReceived, &lead, reader->receiveWindowSize);
    if (property->relativeStart && readerRO->relativeStartDepth != 0) {
        rw->relativeStartMode = -1;
        rw->relativeStartOffset.high = 0;
        rw->relativeStartOffset.low = (uint32_t)readerRO->relativeStartDepth;
    }
    rw->flags = COMMEND_SR_FLAG_CREATED;
    rw->acceptAnyHeartbeatCount = QEL_TRUE;
    rw->acceptAnyHbVirtualCount = QEL_TRUE;
    if (!snIsUnknown(&property->lastAvailableSn)) {
        rw->lastAvailableSn = property->lastAvailableSn;
    }
    rw->remoteInterceptorHandles.allSubmessageReceivers.handle = property->interceptorHandles[0];
    rw->remoteInterceptorHandles.allMessageReceivers.handle = property->interceptorHandles[1];
    rw->remoteInterceptorHandles.submessageReceivers.handle = property->interceptorHandles[2];
    rw->remoteInterceptorHandles.messageReceivers.handle = property->interceptorHandles[3];
    return true;
}

/* The reply destinations of a writer already matched, made to follow the new candidates. */
bool updateReplyDestinations(COMMENDSrReaderService *self, REDAWeakReference *handles, int32_t *handleCount,
                             const QELNetioLocator *candidates, int32_t candidateCount, const COMMENDSrReaderRO *reader,
                             const COMMENDRemoteEndpointKey *key, REDAWorker *worker)
{
    QELNetioLocator existing[COMMEND_SR_REMOTE_DESTINATIONS_MAX];
    for (int32_t i = 0; i < *handleCount; ++i) {
        if (!QELNetioSender_getLocatorFromWR(self->facade->sender, &existing[i], &handles[i], worker)) {
            return false;
        }
    }
    for (int32_t i = 0; i < *handleCount; ++i) {
        if (QELNetioLocator_isInArray(candidates, candidateCount, &existing[i])) {
            continue;
        }
        char text[QEL_NETIO_LOCATOR_STRING_LENGTH_MAX];
        if (!QELNetioLocator_toString(&existing[i], &reader->transportAliasList, text, sizeof(text))) {
            text[0] = '\0';
        }
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, COMMEND_LOG_SRR_LOCATOR_DELETED_ssxxxx, __func__, text, key->remoteGuid[0],
                key->remoteGuid[1], key->remoteGuid[2], key->remoteGuid[3]);
        if (self->facade->removeDestination != nullptr) {
            self->facade->removeDestination(self->facade, nullptr, &handles[i], worker);
        }
        handles[i] = kNoHandle;
    }
    REDAWeakReference result[COMMEND_SR_REMOTE_DESTINATIONS_MAX];
    int32_t resultCount = 0;
    for (int32_t c = 0; c < candidateCount && resultCount < COMMEND_SR_REMOTE_DESTINATIONS_MAX; ++c) {
        int32_t match = -1;
        for (int32_t i = 0; i < *handleCount; ++i) {
            if (QELNetioLocator_compare(&candidates[c], &existing[i]) == 0) {
                match = i;
                break;
            }
        }
        if (match >= 0) {
            if (handleIsValid(&handles[match])) {
                result[resultCount++] = handles[match];
            }
            continue;
        }
        char text[QEL_NETIO_LOCATOR_STRING_LENGTH_MAX];
        if (!QELNetioLocator_toString(&candidates[c], &reader->transportAliasList, text, sizeof(text))) {
            text[0] = '\0';
        }
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, COMMEND_LOG_SRR_LOCATOR_ADDED_ssxxxx, __func__, text, key->remoteGuid[0],
                key->remoteGuid[1], key->remoteGuid[2], key->remoteGuid[3]);
        if (addReplyDestination(self, &result[resultCount], &candidates[c], reader, worker)) {
            ++resultCount;
        }
    }
    memcpy(handles, result, sizeof(result[0]) * (size_t)resultCount);
    for (int32_t i = resultCount; i < COMMEND_SR_REMOTE_DESTINATIONS_MAX; ++i) {
        handles[i] = kNoHandle;
    }
    *handleCount = resultCount;
    return true;
}

/* Registers the remote writer's submessages with the interpreter; a refusal is logged with the writer's GUID. */
bool registerRemoteWriterListener(COMMENDSrReaderService *self, const COMMENDRemoteEndpointKey *key,
                                  const REDAWeakReference *writerReference, const REDAWeakReference *readerReference,
                                  REDAWorker *worker)
{
    const REDAWeakReference noReader = REDA_WEAK_REFERENCE_INITIALIZER;
    const MIGInterpreterListenerKey listener = COMMENDRemoteEndpointKey_toListenerKey(key);
    unsigned char registration[MIG_INTERPRETER_REGISTRATION_DATA_SIZE];
    COMMENDReaderRegistration_fill(registration, writerReference,
                                   readerReference != nullptr ? readerReference : &noReader);
    if (!MIGInterpreter_assertListener(self->facade->interpreter, &listener, &self->submessageListener.base,
                                       registration, worker)) {
        char text[64];
        REDAOrderedDataType_quadIntText(key->remoteGuid, text, sizeof(text));
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, text);
        return false;
    }
    return true;
}

} // namespace

QELBool COMMENDSrReaderService_getCandidateLocators(COMMENDSrReaderService *service, int32_t *countOut,
                                                    QELNetioLocator *locatorsOut, const COMMENDSrReaderRO *reader,
                                                    const COMMENDSrReaderServiceRemoteWriterProperty *property,
                                                    REDAWorker *worker)
{
    QELNetioConfigurator *configurator = service->facade->configurator;
    const int32_t count = clampCount(property->unicastLocatorCount, COMMEND_READER_UNICAST_LOCATORS_MAX);
    bool shmemPreferred = false;
    if ((reader->base.shmemPreferredUdpv4 || reader->base.shmemPreferredUdpv6) &&
        aliasListAllowsShmem(&reader->transportAliasList) && !property->shmemIncompatible && configurator != nullptr) {
        for (int32_t i = 0; i < count && !shmemPreferred; ++i) {
            shmemPreferred = QELNetioConfigurator_isShmemClassId(configurator, property->unicastLocators[i].kind);
        }
    }
    int32_t out = 0;
    for (int32_t i = 0; i < count; ++i) {
        const QELNetioLocator *locator = &property->unicastLocators[i];
        if (shmemPreferred &&
            (locator->kind == QEL_NETIO_LOCATOR_KIND_UDPv4 ||
             QELNetioConfigurator_isUdpv6ClassId(configurator, locator->kind)) &&
            QELNetioConfigurator_isLocalUdpLocator(configurator, locator, worker)) {
            continue;
        }
        locatorsOut[out++] = *locator;
    }
    *countOut = out;
    return QEL_TRUE;
}

QELBool COMMENDSrReaderService_assertRemoteWriter(COMMENDReaderService *service, uint32_t readerObjectId,
                                                  const void *remoteWriterGuid, const void *presentationKey,
                                                  const void *presentationReference, const void *propertyIn,
                                                  REDAWorker *worker)
{
    const COMMENDSrReaderServiceRemoteWriterProperty *property =
        static_cast<const COMMENDSrReaderServiceRemoteWriterProperty *>(propertyIn);
    if (service == nullptr || remoteWriterGuid == nullptr || property == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDSrReaderService *self = serviceOf(service);
    const MIGRtpsGuid writerGuid = *static_cast<const MIGRtpsGuid *>(remoteWriterGuid);
    const COMMENDRemoteEndpointKey key = COMMENDRemoteEndpointKey_make(readerObjectId, &writerGuid);

    TableCursor readers;
    if (!readers.start(self->readerCursor, COMMEND_SR_READER_TABLE_NAME, worker, false)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(readers.cursor, nullptr, &readerObjectId)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    const COMMENDSrReaderRO *readerRO = (const COMMENDSrReaderRO *)REDACursor_getReadOnlyArea(readers.cursor);
    REDAWeakReference readerReference = REDA_WEAK_REFERENCE_INITIALIZER;
    const QELBool haveReaderReference = REDACursor_getWeakReference(readers.cursor, nullptr, &readerReference);
    if (readerRO == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_SR_READER_TABLE_NAME);
        return QEL_FALSE;
    }
    TableCursor remotes;
    if (!remotes.start(self->remoteWriterCursor, COMMEND_SR_REMOTE_WRITER_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    QELNetioLocator candidates[COMMEND_READER_UNICAST_LOCATORS_MAX];
    int32_t candidateCount = 0;
    if (!COMMENDSrReaderService_getCandidateLocators(self, &candidateCount, candidates, readerRO, property, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "failed to get candidate locators for remote writer");
        return QEL_FALSE;
    }
    const bool existing = REDACursor_gotoKeyEqual(remotes.cursor, nullptr, &key) ? true : false;
    REDAWeakReference writerReference = REDA_WEAK_REFERENCE_INITIALIZER;

    /*
     * Destinations and entry ports are made and removed with no record area
     * held: the sender and receiver take their own areas.
     */
    if (!existing) {
        REDAWeakReference destinations[COMMEND_SR_REMOTE_DESTINATIONS_MAX];
        int32_t destinationCount = 0;
        for (int32_t i = 0; i < candidateCount && destinationCount < COMMEND_SR_REMOTE_DESTINATIONS_MAX; ++i) {
            if (addReplyDestination(self, &destinations[destinationCount], &candidates[i], readerRO, worker)) {
                ++destinationCount;
            }
        }
        if (destinationCount == 0) {
            reportUnreachable(self, &key, property, readerRO);
        }
        COMMENDSrRemoteWriterRO ro;
        memset(&ro, 0, sizeof(ro));
        if (presentationKey != nullptr) {
            memcpy(ro.presentationKey, presentationKey, sizeof(ro.presentationKey));
        }
        if (presentationReference != nullptr) {
            memcpy(ro.presentationReference, presentationReference, sizeof(ro.presentationReference));
        }
        ro.transportPriority = readerRO->transportPriority;
        ro.noPositiveAcks = (property->noPositiveAcks || readerRO->noPositiveAcks) ? QEL_TRUE : QEL_FALSE;
        ro.zeroBasedFragmentNumbers = property->zeroBasedFragmentNumbers ? QEL_TRUE : QEL_FALSE;
        ro.protectedSubmessagesOnly = property->protectedSubmessagesOnly ? QEL_TRUE : QEL_FALSE;
        if (readerRO->base.fragmentSupport && readerRO->base.fragmentPool != nullptr) {
            ro.fragmentTable = COMMENDFragmentedSampleTable_new(readerRO->base.fragmentPool);
            if (ro.fragmentTable == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "fragmentTable");
                return QEL_FALSE;
            }
        }
        COMMENDSrReaderRW *readerRW = (COMMENDSrReaderRW *)REDACursor_modifyReadWriteArea(readers.cursor, nullptr);
        if (readerRW == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_SR_READER_TABLE_NAME);
            if (ro.fragmentTable != nullptr) {
                COMMENDFragmentedSampleTable_delete(ro.fragmentTable);
            }
            return QEL_FALSE;
        }
        COMMENDSrRemoteWriterRW built;
        memset(&built, 0, sizeof(built));
        const bool ok = buildRemoteWriter(&built, readerRW, readerRO, property);
        if (ok) {
            memcpy(built.replyDestinations, destinations, sizeof(destinations[0]) * (size_t)destinationCount);
            built.replyDestinationCount = destinationCount;
        }
        QELBool existed = QEL_FALSE;
        COMMENDSrRemoteWriterRW *rw =
            ok ? (COMMENDSrRemoteWriterRW *)REDACursor_assertAndModifyReadWriteArea(
                     remotes.cursor, nullptr, &existed, &writerReference, &key, &ro, readerRO->recordExclusiveArea)
               : nullptr;
        if (rw == nullptr || existed) {
            if (ok) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ASSERT_s, COMMEND_SR_REMOTE_WRITER_TABLE_NAME);
            }
            if (rw != nullptr) {
                REDACursor_finishReadWriteArea(remotes.cursor);
            }
            /* Nothing of the failed record stays but the destinations, which the sender keeps. */
            FacadeParts parts;
            releaseRemoteWriter(&ro, &built, readerRW, &parts);
            REDACursor_finishReadWriteArea(readers.cursor);
            return QEL_FALSE;
        }
        memcpy(rw, &built, sizeof(*rw));
        /* An inline list refers to itself; the (empty) list is made again where it lives. */
        REDAInlineList_init(&rw->outstandingNackList);
        REDACursor_finishReadWriteArea(remotes.cursor);
        REDACursor_finishReadWriteArea(readers.cursor);

        if (!registerRemoteWriterListener(self, &key, &writerReference,
                                          haveReaderReference ? &readerReference : nullptr, worker)) {
            /* The record stays whole but deaf until an assertion of the writer registers its listener. */
            rw = (COMMENDSrRemoteWriterRW *)REDACursor_modifyReadWriteArea(remotes.cursor, nullptr);
            if (rw != nullptr) {
                rw->listenerMissing = QEL_TRUE;
                REDACursor_finishReadWriteArea(remotes.cursor);
            }
            return QEL_FALSE;
        }
    }

    /* Common to both: destinations (re-assertion), statistics, entry ports, the preemptive ACKNACK, events. */
    REDAWeakReference oldEntryports[COMMEND_READER_UNICAST_LOCATORS_MAX];
    int32_t oldEntryportCount = 0;
    REDAWeakReference destinations[COMMEND_SR_REMOTE_DESTINATIONS_MAX];
    int32_t destinationCount = 0;
    bool listenerMissing = false;
    {
        COMMENDSrRemoteWriterRW *rw =
            (COMMENDSrRemoteWriterRW *)REDACursor_modifyReadWriteArea(remotes.cursor, nullptr);
        if (rw == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_SR_REMOTE_WRITER_TABLE_NAME);
            return QEL_FALSE;
        }
        if (!existing) {
            REDACursor_finishReadWriteArea(remotes.cursor);
        } else {
            if (!REDACursor_getWeakReference(remotes.cursor, nullptr, &writerReference)) {
                REDACursor_finishReadWriteArea(remotes.cursor);
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_SR_REMOTE_WRITER_TABLE_NAME);
                return QEL_FALSE;
            }
            listenerMissing = rw->listenerMissing != QEL_FALSE;
            destinationCount = rw->replyDestinationCount;
            memcpy(destinations, rw->replyDestinations, sizeof(destinations));
            oldEntryportCount = rw->sessionEntryportCount;
            memcpy(oldEntryports, rw->sessionEntryports, sizeof(oldEntryports));
            for (REDAWeakReference &handle : rw->sessionEntryports) {
                handle = kNoHandle;
            }
            rw->sessionEntryportCount = 0;
            REDACursor_finishReadWriteArea(remotes.cursor);
            if (listenerMissing &&
                !registerRemoteWriterListener(self, &key, &writerReference,
                                              haveReaderReference ? &readerReference : nullptr, worker)) {
                return QEL_FALSE;
            }
            if (!updateReplyDestinations(self, destinations, &destinationCount, candidates, candidateCount, readerRO,
                                         &key, worker)) {
                return QEL_FALSE;
            }
            for (int32_t i = 0; i < oldEntryportCount; ++i) {
                self->facade->removeEntryport(self->facade, &oldEntryports[i], worker);
            }
        }
    }
    REDAWeakReference entryports[COMMEND_READER_UNICAST_LOCATORS_MAX];
    int32_t entryportCount = 0;
    const int32_t multicastCount = clampCount(property->multicastLocatorCount, COMMEND_READER_UNICAST_LOCATORS_MAX);
    for (int32_t i = 0; i < multicastCount; ++i) {
        QELNetioLocatorInfo info;
        memset(&info, 0, sizeof(info));
        info.locator = property->multicastLocators[i];
        info.transport_priority = readerRO->transportPriority;
        info.aliasList = readerRO->transportAliasList;
        if (self->facade->addEntryport == nullptr ||
            !self->facade->addEntryport(self->facade, &entryports[entryportCount], &info, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "session entryPort");
            continue;
        }
        ++entryportCount;
    }

    COMMENDSrReaderRW *readerRW = (COMMENDSrReaderRW *)REDACursor_modifyReadWriteArea(readers.cursor, nullptr);
    if (readerRW == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_SR_READER_TABLE_NAME);
        return QEL_FALSE;
    }
    COMMENDSrRemoteWriterRW *rw = (COMMENDSrRemoteWriterRW *)REDACursor_modifyReadWriteArea(remotes.cursor, nullptr);
    const COMMENDSrRemoteWriterRO *writerRO =
        (const COMMENDSrRemoteWriterRO *)REDACursor_getReadOnlyArea(remotes.cursor);
    if (rw == nullptr || writerRO == nullptr) {
        if (rw != nullptr) {
            REDACursor_finishReadWriteArea(remotes.cursor);
        }
        REDACursor_finishReadWriteArea(readers.cursor);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_SR_REMOTE_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    if (existing) {
        rw->listenerMissing = QEL_FALSE;
        memcpy(rw->replyDestinations, destinations, sizeof(destinations));
        rw->replyDestinationCount = destinationCount;
        if (!snIsUnknown(&property->lastAvailableSn) &&
            REDASequenceNumber_compare(&property->lastAvailableSn, &rw->lastAvailableSn) > 0) {
            rw->lastAvailableSn = property->lastAvailableSn;
        }
    }
    rw->statistics = &rw->statisticsBlock;
    memset(&rw->statisticsBlock, 0, sizeof(rw->statisticsBlock));
    memcpy(rw->sessionEntryports, entryports, sizeof(entryports[0]) * (size_t)entryportCount);
    rw->sessionEntryportCount = entryportCount;

    bool preemptiveSent = false;
    if (!readerRO->disablePreemptiveNack) {
        AnswerContext a = {self,       readerObjectId,
                           readerRO,   readerRW,
                           writerRO,   rw,
                           writerGuid, COMMENDServiceSupport_now(self->facade),
                           worker};
        const int32_t kind = ackKindOf(rw);
        MIGRtpsBitmap set;
        memset(&set, 0, sizeof(set));
        const bool newAndUnknown = !existing && snIsZero(&rw->lastAvailableSn);
        if (REDASequenceNumber_compare(&rw->lastAvailableSn, &rw->dataReceived.lead) < 0) {
            if (newAndUnknown) {
                ++readerRW->ackNackCount;
                int32_t size = 0;
                if (!sendSingleAck(&a, &set, 0, kind, &size)) {
                    QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s, "send preemptive ACK");
                }
                preemptiveSent = true;
            }
        } else {
            COMMENDBitmap_toRtpsBitmap(&rw->dataReceived, &set, rw->maxNackBits);
            MIGRtpsBitmap_truncateAfter(&set, &rw->lastAvailableSn);
            MIGRtpsBitmap_invert(&set);
            const bool final = MIGRtpsBitmap_countBits(&set, QEL_TRUE) == 0;
            ++readerRW->ackNackCount;
            int32_t size = 0;
            if (!sendSingleAck(&a, &set, final ? MIG_RTPS_HEARTBEAT_FLAG_F : 0, kind, &size)) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s, "send preemptive NACK");
            }
            if (!final) {
                rw->flags &= (uint8_t)~COMMEND_SR_FLAG_MUST_RESPOND;
            }
            preemptiveSent = true;
        }
        rw->preemptiveAckPending = QEL_TRUE;
    } else {
        rw->preemptiveAckPending = QEL_FALSE;
    }
    rw->firstHeartbeatLastSn = kUnknownSn;

    QELBool ok = QEL_TRUE;
    if (!readerRW->appAckScheduled && readerRO->appAckMode > 0 && !timeIsZero(&readerRO->appAckPeriod)) {
        if (!haveReaderReference) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_SRR_CREATE_WR_s, "event");
        } else if (postEvent(self, &self->appAckPeriodicListener, &readerRO->appAckPeriod, &readerReference,
                             (int32_t)sizeof(readerReference))) {
            readerRW->appAckScheduled = QEL_TRUE;
        } else {
            ok = QEL_FALSE;
        }
    }
    if (ok && preemptiveSent && !timeIsZero(&readerRW->nackPeriod) && !readerRW->periodicAckScheduled) {
        if (!haveReaderReference) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_SRR_CREATE_WR_s, "event");
        } else {
            COMMENDSrAckPeriodicEventData data;
            memset(&data, 0, sizeof(data));
            data.reader = readerReference;
            data.eventEpoch = readerRW->eventEpoch;
            if (postEvent(self, &self->ackPeriodicListener, &readerRW->nackPeriod, &data, (int32_t)sizeof(data))) {
                readerRW->periodicAckScheduled = QEL_TRUE;
            } else {
                ok = QEL_FALSE;
            }
        }
    }
    if (!ok && !existing) {
        /* The record stays, removable, but owns nothing a later failure could leave behind. */
        releaseBatchParts(rw);
    }
    REDACursor_finishReadWriteArea(remotes.cursor);
    REDACursor_finishReadWriteArea(readers.cursor);
    return ok;
}

QELBool COMMENDSrReaderService_removeRemoteWriter(COMMENDReaderService *service, uint32_t readerObjectId,
                                                  const void *remoteWriterGuid, REDAWorker *worker)
{
    if (service == nullptr || remoteWriterGuid == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDSrReaderService *self = serviceOf(service);
    const COMMENDRemoteEndpointKey key =
        COMMENDRemoteEndpointKey_make(readerObjectId, static_cast<const MIGRtpsGuid *>(remoteWriterGuid));
    TableCursor readers;
    TableCursor remotes;
    if (!readers.start(self->readerCursor, COMMEND_SR_READER_TABLE_NAME, worker, false) ||
        !remotes.start(self->remoteWriterCursor, COMMEND_SR_REMOTE_WRITER_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(remotes.cursor, nullptr, &key)) {
        char text[64];
        REDAOrderedDataType_quadIntText(key.remoteGuid, text, sizeof(text));
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, text);
        return QEL_FALSE;
    }
    COMMENDSrRemoteWriterRO *ro = (COMMENDSrRemoteWriterRO *)REDACursor_getReadOnlyArea(remotes.cursor);
    COMMENDSrRemoteWriterRW *rw = (COMMENDSrRemoteWriterRW *)REDACursor_modifyReadWriteArea(remotes.cursor, nullptr);
    if (ro == nullptr || rw == nullptr) {
        if (rw != nullptr) {
            REDACursor_finishReadWriteArea(remotes.cursor);
        }
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_SR_REMOTE_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    COMMENDSrReaderRW *reader = nullptr;
    if (!REDACursor_gotoKeyEqual(readers.cursor, nullptr, &readerObjectId)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
    } else {
        /* Same record area as the writer's, already held. */
        reader = (COMMENDSrReaderRW *)REDACursor_modifyReadWriteArea(readers.cursor, nullptr);
        if (reader == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_SR_READER_TABLE_NAME);
        }
    }
    if (reader == nullptr) {
        REDACursor_finishReadWriteArea(remotes.cursor);
        return QEL_FALSE;
    }
    FacadeParts parts;
    releaseRemoteWriter(ro, rw, reader, &parts);
    REDACursor_finishReadWriteArea(readers.cursor);
    REDACursor_finishReadWriteArea(remotes.cursor);
    dropFacadeParts(self, &parts, worker);
    if (!REDACursor_removeRecord(remotes.cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_SR_REMOTE_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    const MIGInterpreterListenerKey listener = COMMENDRemoteEndpointKey_toListenerKey(&key);
    if (!MIGInterpreter_remove(self->facade->interpreter, &listener, worker)) {
        char text[64];
        REDAOrderedDataType_quadIntText(key.remoteGuid, text, sizeof(text));
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_DELETE_s, text);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool COMMENDSrReaderService_getRemoteWriterStatus(COMMENDReaderService *service, QELBool *failureOut,
                                                     REDASequenceNumber *lastAvailableOut, uint32_t readerObjectId,
                                                     const void *remoteWriterGuid, REDAWorker *worker)
{
    if (service == nullptr || failureOut == nullptr || lastAvailableOut == nullptr || remoteWriterGuid == nullptr ||
        worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    *failureOut = QEL_TRUE;
    COMMENDSrReaderService *self = serviceOf(service);
    const COMMENDRemoteEndpointKey key =
        COMMENDRemoteEndpointKey_make(readerObjectId, static_cast<const MIGRtpsGuid *>(remoteWriterGuid));
    TableCursor remotes;
    if (!remotes.start(self->remoteWriterCursor, COMMEND_SR_REMOTE_WRITER_TABLE_NAME, worker, false)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(remotes.cursor, nullptr, &key)) {
        char text[64];
        REDAOrderedDataType_quadIntText(key.remoteGuid, text, sizeof(text));
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, text);
        return QEL_FALSE;
    }
    COMMENDSrRemoteWriterRW *rw = (COMMENDSrRemoteWriterRW *)REDACursor_modifyReadWriteArea(remotes.cursor, nullptr);
    if (rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_SR_REMOTE_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    *lastAvailableOut = rw->firstHeartbeatReceived ? rw->lastAvailableSn : kUnknownSn;
    *failureOut = QEL_FALSE;
    REDACursor_finishReadWriteArea(remotes.cursor);
    return QEL_TRUE;
}

QELBool COMMENDSrReaderService_setLastReceivedSn(COMMENDReaderService *service, int32_t *codeOut,
                                                 uint32_t readerObjectId, const void *remoteWriterGuid, int32_t mode,
                                                 const REDASequenceNumber *sn, REDAWorker *worker)
{
    if (service == nullptr || codeOut == nullptr || remoteWriterGuid == nullptr || sn == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    *codeOut = 1;
    if (sn->high < 0) {
        *codeOut = 3;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDSrReaderService *self = serviceOf(service);
    const COMMENDRemoteEndpointKey key =
        COMMENDRemoteEndpointKey_make(readerObjectId, static_cast<const MIGRtpsGuid *>(remoteWriterGuid));
    TableCursor remotes;
    if (!remotes.start(self->remoteWriterCursor, COMMEND_SR_REMOTE_WRITER_TABLE_NAME, worker, false)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(remotes.cursor, nullptr, &key)) {
        char text[64];
        REDAOrderedDataType_quadIntText(key.remoteGuid, text, sizeof(text));
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, text);
        *codeOut = 3;
        return QEL_FALSE;
    }
    COMMENDSrRemoteWriterRW *rw = (COMMENDSrRemoteWriterRW *)REDACursor_modifyReadWriteArea(remotes.cursor, nullptr);
    if (rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_SR_REMOTE_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    if (!snIsZero(&rw->lastReservedSn)) {
        REDACursor_finishReadWriteArea(remotes.cursor);
        *codeOut = 3;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    if (mode == 0) {
        if (!snIsZero(sn)) {
            rw->lastReservedSn = *sn;
            const REDASequenceNumber lead = snPlus(sn, 1);
            rw->lossCounted = QEL_TRUE;
            rw->lossCountedFrom = lead;
            rw->lossStartedByGap = QEL_FALSE;
            /* Never more bits than the window's storage holds. */
            const int32_t capacity = rw->dataReceived.wordCapacity * 32;
            const int32_t bits = rw->windowBitCount < capacity ? rw->windowBitCount : capacity;
            COMMENDBitmap_reset(&rw->dataReceived, &lead, bits);
        }
    } else {
        rw->relativeStartMode = mode;
        rw->relativeStartOffset = *sn;
    }
    REDACursor_finishReadWriteArea(remotes.cursor);
    *codeOut = 0;
    return QEL_TRUE;
}
