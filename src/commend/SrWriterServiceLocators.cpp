#include <string.h>

#include "commend/SrWriterServiceI.h"
#include "event/JobDispatcher.h"
#include "netio/Sender.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_WRITER);

using namespace commendsrw;

namespace {

bool isValidReference(const REDAWeakReference *reference)
{
    return reference->manager != nullptr && reference->slot != REDA_WEAK_REFERENCE_SLOT_NONE;
}

COMMENDSrWriterServiceLocatorKey locatorKey(uint32_t writerObjectId, const REDAWeakReference *destination,
                                            int32_t multicast)
{
    COMMENDSrWriterServiceLocatorKey key;
    memset(&key, 0, sizeof(key));
    key.writerObjectId = writerObjectId;
    key.destination = *destination;
    key.multicast = multicast;
    return key;
}

/* A new record's fields common to both kinds; the kind-specific counts are the caller's. */
QELBool initializeNewLocator(COMMENDSrWriterService *self, COMMENDSrWriterServiceLocatorRW *locator,
                             const COMMENDSrLocalWriterRW *writerRW, const REDAWeakReference *destination,
                             QELNetioLocator *locatorOut, const char *locatorFailure, REDAWorker *worker)
{
    locator->lastSnSent = writerRW->lastSn;
    locator->lastVirtualSnSent = writerRW->lastVirtualSn;
    locator->highestSnSent = writerRW->lastSn;
    for (REDAWeakReference &reader : locator->remoteReaderWR) {
        reader = kEmptyReference;
    }
    REDAInlineList_init(&locator->remoteReaderList);
    int32_t gatherMax = 0;
    if (!QELNetioSender_queryLeastCommonCapability(self->facade->sender, &locator->destinationMessageSizeMax,
                                                   &gatherMax, nullptr, destination, 1, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "determine max message size");
        return QEL_FALSE;
    }
    locator->designatedEncapsulation = COMMEND_SR_NO_ENCAPSULATION;
    locator->designatedEncapsulationIndex = 0;
    if (!QELNetioSender_getLocatorFromWR(self->facade->sender, locatorOut, destination, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, locatorFailure);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void returnReaderNodes(COMMENDSrWriterService *self, COMMENDSrWriterServiceLocatorRW *locator)
{
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&locator->remoteReaderList); node != nullptr;) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        REDAInlineList_removeNodeEA(node);
        REDAFastBufferPool_returnBuffer(self->weakReferencePool, node);
        node = next;
    }
}

/* Unlinks the node of the reader the cursor stands on from the record's reader list, when it has one there. */
void unlistReaderNode(COMMENDSrWriterService *self, COMMENDSrWriterServiceLocatorRW *locator, REDACursor *readerCursor)
{
    REDAWeakReference reader = REDA_WEAK_REFERENCE_INITIALIZER;
    if (readerCursor == nullptr || !REDACursor_getWeakReference(readerCursor, nullptr, &reader)) {
        return;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&locator->remoteReaderList); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        if (REDAWeakReference_compare(&((COMMENDSrWriterWeakReferenceNode *)node)->reference, &reader) == 0) {
            REDAInlineList_removeNodeEA(node);
            REDAFastBufferPool_returnBuffer(self->weakReferencePool, node);
            return;
        }
    }
}

QELBool removeJobAgent(COMMENDSrWriterService *self, const COMMENDSrLocalWriterRO *writerRO,
                       COMMENDSrWriterServiceLocatorRW *locator, REDAWorker *worker)
{
    if (writerRO->asynchronousPublisher && locator->jobAgent != nullptr) {
        if (!QELEventJobDispatcher_removeAgent(self->facade->jobDispatcher, locator->jobAgent, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "remove job agent");
            return QEL_FALSE;
        }
    }
    locator->jobAgent = nullptr;
    return QEL_TRUE;
}

/* Claims the record of the key, or logs which step failed. */
COMMENDSrWriterServiceLocatorRW *claimByKey(REDACursor *locatorCursor, const COMMENDSrWriterServiceLocatorKey *key)
{
    if (!REDACursor_gotoKeyEqual(locatorCursor, nullptr, key)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
        return nullptr;
    }
    COMMENDSrWriterServiceLocatorRW *locator =
        (COMMENDSrWriterServiceLocatorRW *)REDACursor_modifyReadWriteArea(locatorCursor, nullptr);
    if (locator == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
    }
    return locator;
}

enum class Kind { Unicast, Multicast };

QELBool assertLocator(Kind kind, COMMENDSrWriterService *self, REDAWeakReference *locatorOut, const uint32_t *writerKey,
                      const COMMENDSrLocalWriterRO *writerRO, COMMENDSrLocalWriterRW *writerRW,
                      const COMMENDSrWriterServiceRemoteReaderRO *readerRO,
                      const COMMENDSrWriterServiceRemoteReaderRW *readerRW, const REDAWeakReference *destination,
                      REDACursor *locatorCursor, REDAWorker *worker)
{
    const COMMENDSrWriterServiceLocatorKey key = locatorKey(*writerKey, destination, kind == Kind::Multicast ? 1 : 0);
    QELBool existed = QEL_FALSE;
    COMMENDSrWriterServiceLocatorRW *locator =
        (COMMENDSrWriterServiceLocatorRW *)REDACursor_assertAndModifyReadWriteArea(
            locatorCursor, nullptr, &existed, locatorOut, &key, nullptr, writerRO->writerExclusiveArea);
    if (locator == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ASSERT_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
        return QEL_FALSE;
    }
    /* Each reader that takes a share starts the record's statistics again. */
    locator->stats = &locator->statisticsBlock;
    memset(&locator->statisticsBlock, 0, sizeof(locator->statisticsBlock));
    const bool readerHasMulticast = readerRW->multicastLocatorCount > 0;
    const int32_t virtualShare = readerRW->wantsVirtualHeartbeat != 0 ? 1 : 0;
    QELNetioLocator at;
    memset(&at, 0, sizeof(at));
    if (kind == Kind::Unicast) {
        if (existed) {
            if (!readerHasMulticast && ++locator->usagecount == 1) {
                ++writerRW->unicastLocatorsInUse;
            }
        } else {
            locator->usagecount = readerHasMulticast ? 0 : 1;
            if (locator->usagecount == 1) {
                ++writerRW->unicastLocatorsInUse;
            }
            if (!initializeNewLocator(self, locator, writerRW, destination, &at, "getLocatorFromWR 4", worker)) {
                REDACursor_finishReadWriteArea(locatorCursor);
                return QEL_FALSE;
            }
        }
        ++locator->refcount;
        locator->virtualHeartbeatReaderCount += virtualShare;
    } else {
        if (existed) {
            ++locator->usagecount;
            --locator->refcount;
            locator->virtualHeartbeatReaderCount -= virtualShare;
        } else {
            ++writerRW->multicastLocatorRecordCount;
            locator->usagecount = 1;
            locator->refcount = -1;
            locator->virtualHeartbeatReaderCount = -virtualShare;
            if (!initializeNewLocator(self, locator, writerRW, destination, &at, "getLocatorFromWR 3", worker)) {
                REDACursor_finishReadWriteArea(locatorCursor);
                return QEL_FALSE;
            }
            /* A multicast record lists no reader. */
            memset(locator->remoteReaderWR, 0, sizeof(locator->remoteReaderWR));
        }
        if (readerRO->sendTag != 0) {
            ++locator->sendTagReaderCount;
        }
    }
    /* An asynchronous writer sends to the destination through the record's own job agent. */
    if (!existed && writerRO->asynchronousPublisher) {
        COMMENDSrWriterServiceAgentParameter parameter;
        unsigned char storage[QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE];
        static_assert(sizeof(parameter) <= sizeof(storage), "the agent parameter fits the agent's storage");
        memset(&parameter, 0, sizeof(parameter));
        memset(storage, 0, sizeof(storage));
        parameter.service = self;
        parameter.locator = *locatorOut;
        memcpy(storage, &parameter, sizeof(parameter));
        locator->jobAgent = QELEventJobDispatcher_assertAgent(
            self->facade->jobDispatcher, writerRO->flowController, writerRO->agentThread,
            COMMENDSrWriterService_agentFunction, storage, nullptr, worker);
        if (locator->jobAgent == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "assert job agent");
            REDACursor_finishReadWriteArea(locatorCursor);
            return QEL_FALSE;
        }
    }
    REDACursor_finishReadWriteArea(locatorCursor);
    COMMENDWriterStatusListener *listener = writerRW->locatorListener;
    if (!existed && listener != nullptr && listener->onNewWriterLocatorPair != nullptr) {
        listener->onNewWriterLocatorPair(listener, &writerRO->base.presentationKey, *writerKey, &at, worker);
    }
    return QEL_TRUE;
}

} // namespace

QELBool COMMENDSrWriterService_assertUnicastLocator(COMMENDSrWriterService *self, REDAWeakReference *locatorOut,
                                                    const uint32_t *writerKey, const COMMENDSrLocalWriterRO *writerRO,
                                                    COMMENDSrLocalWriterRW *writerRW,
                                                    const COMMENDSrWriterServiceRemoteReaderRO *readerRO,
                                                    const COMMENDSrWriterServiceRemoteReaderRW *readerRW,
                                                    const REDAWeakReference *destination, REDACursor *locatorCursor,
                                                    REDAWorker *worker)
{
    return assertLocator(Kind::Unicast, self, locatorOut, writerKey, writerRO, writerRW, readerRO, readerRW,
                         destination, locatorCursor, worker);
}

QELBool COMMENDSrWriterService_assertMulticastLocator(COMMENDSrWriterService *self, REDAWeakReference *locatorOut,
                                                      const uint32_t *writerKey, const COMMENDSrLocalWriterRO *writerRO,
                                                      COMMENDSrLocalWriterRW *writerRW,
                                                      const COMMENDSrWriterServiceRemoteReaderRO *readerRO,
                                                      const COMMENDSrWriterServiceRemoteReaderRW *readerRW,
                                                      const REDAWeakReference *destination, REDACursor *locatorCursor,
                                                      REDAWorker *worker)
{
    return assertLocator(Kind::Multicast, self, locatorOut, writerKey, writerRO, writerRW, readerRO, readerRW,
                         destination, locatorCursor, worker);
}

QELBool COMMENDSrWriterService_addRemoteReaderToLocator(COMMENDSrWriterService *self, const REDAWeakReference *reader,
                                                        const COMMENDSrWriterServiceRemoteReaderRO *readerRO,
                                                        const COMMENDSrWriterServiceRemoteReaderRW *readerRW,
                                                        const REDAWeakReference *locatorReference,
                                                        REDACursor *locatorCursor)
{
    if (!REDACursor_gotoWeakReference(locatorCursor, nullptr, locatorReference)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, "locator");
        return QEL_FALSE;
    }
    COMMENDSrWriterServiceLocatorRW *locator =
        (COMMENDSrWriterServiceLocatorRW *)REDACursor_modifyReadWriteArea(locatorCursor, nullptr);
    if (locator == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
        return QEL_FALSE;
    }
    if (locator->remoteReaderCount < COMMEND_SR_WRITER_LOCATOR_READERS_MAX) {
        if (readerRO->sendTag != 0) {
            memmove(&locator->remoteReaderWR[1], &locator->remoteReaderWR[0],
                    sizeof(REDAWeakReference) * (size_t)locator->remoteReaderCount);
            locator->remoteReaderWR[0] = *reader;
            ++locator->sendTagReaderCount;
        } else {
            locator->remoteReaderWR[locator->remoteReaderCount] = *reader;
        }
        ++locator->remoteReaderCount;
        if (readerRW->filterIndex != COMMEND_FILTER_INDEX_NONE) {
            ++locator->filteredReaderCount;
        }
    }
    COMMENDSrWriterWeakReferenceNode *node =
        (COMMENDSrWriterWeakReferenceNode *)REDAFastBufferPool_getBuffer(self->weakReferencePool, -1);
    if (node == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, "weak reference node");
        REDACursor_finishReadWriteArea(locatorCursor);
        return QEL_FALSE;
    }
    memset(node, 0, sizeof(*node));
    node->reference = *reader;
    REDAInlineList_addNodeToBackEA(&locator->remoteReaderList, &node->node);
    REDACursor_finishReadWriteArea(locatorCursor);
    return QEL_TRUE;
}

QELBool COMMENDSrWriterService_freeFilterIndex(const COMMENDSrWriterServiceLocatorKey *key,
                                               const COMMENDSrWriterServiceRemoteReaderRO *readerRO,
                                               const COMMENDSrWriterServiceRemoteReaderRW *readerRW,
                                               REDACursor *readerCursor, REDACursor *locatorCursor)
{
    COMMENDSrWriterServiceLocatorRW *locator = claimByKey(locatorCursor, key);
    if (locator == nullptr) {
        return QEL_FALSE;
    }
    REDAWeakReference reader = kEmptyReference;
    if (!REDACursor_getWeakReference(readerCursor, nullptr, &reader)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
        REDACursor_finishReadWriteArea(locatorCursor);
        return QEL_FALSE;
    }
    int32_t listed = -1;
    for (int32_t i = 0; i < locator->remoteReaderCount && listed < 0; ++i) {
        if (REDAWeakReference_compare(&locator->remoteReaderWR[i], &reader) == 0) {
            listed = i;
        }
    }
    if (listed >= 0) {
        /* The last valid entry after the hole fills it; its own place becomes the hole. */
        int32_t hole = listed;
        for (int32_t j = COMMEND_SR_WRITER_LOCATOR_READERS_MAX - 1; j > listed; --j) {
            if (isValidReference(&locator->remoteReaderWR[j])) {
                locator->remoteReaderWR[listed] = locator->remoteReaderWR[j];
                hole = j;
                break;
            }
        }
        locator->remoteReaderWR[hole] = kEmptyReference;
        --locator->remoteReaderCount;
        if (readerRO->sendTag != 0) {
            --locator->sendTagReaderCount;
        }
        if (readerRW->filterIndex != COMMEND_FILTER_INDEX_NONE) {
            --locator->filteredReaderCount;
        }
    }
    REDACursor_finishReadWriteArea(locatorCursor);
    return QEL_TRUE;
}

QELNetioSenderDestinationGroup *
COMMENDSrWriterService_getUnicastDestinationGroup(const COMMENDSrLocalWriterRO *writerRO,
                                                  const COMMENDSrWriterServiceRemoteReaderRW *readerRW,
                                                  const REDAWeakReference *destination)
{
    for (int32_t i = 0; i < COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX; ++i) {
        if (destination == &readerRW->unicastDestinationWR[i]) {
            return readerRW->unicastDestinationInGroup[i] != 0 ? writerRO->base.destinationGroup : nullptr;
        }
    }
    /* Not one of the reader's entries: the group its destinations are added to now. */
    return readerRW->groupCount < 1 ? writerRO->base.destinationGroup : nullptr;
}

QELBool COMMENDSrWriterService_removeRemoteReaderLocator(
    COMMENDSrWriterService *self, const REDAWeakReference *destination, const uint32_t *writerKey,
    const COMMENDSrLocalWriterRO *writerRO, COMMENDSrLocalWriterRW *writerRW,
    const COMMENDSrWriterServiceRemoteReaderRO *readerRO, COMMENDSrWriterServiceRemoteReaderRW *readerRW,
    REDACursor *readerCursor, REDACursor *locatorCursor, REDAWorker *worker)
{
    QELNetioSenderDestinationGroup *group =
        COMMENDSrWriterService_getUnicastDestinationGroup(writerRO, readerRW, destination);
    QELNetioLocator at;
    memset(&at, 0, sizeof(at));
    if (!QELNetioSender_getLocatorFromWR(self->facade->sender, &at, destination, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "getLocatorFromWR");
        return QEL_FALSE;
    }
    self->facade->removeDestination(self->facade, group, destination, worker);
    const COMMENDSrWriterServiceLocatorKey key = locatorKey(*writerKey, destination, 0);
    if (!COMMENDSrWriterService_freeFilterIndex(&key, readerRO, readerRW, readerCursor, locatorCursor)) {
        return QEL_FALSE;
    }
    readerRW->filterIndex = COMMEND_FILTER_INDEX_NONE;
    COMMENDSrWriterServiceLocatorRW *locator = claimByKey(locatorCursor, &key);
    if (locator == nullptr) {
        return QEL_FALSE;
    }
    --locator->refcount;
    if (readerRW->wantsVirtualHeartbeat != 0) {
        --locator->virtualHeartbeatReaderCount;
    }
    if (readerRW->multicastLocatorCount < 1 && --locator->usagecount == 0) {
        --writerRW->unicastLocatorsInUse;
    }
    bool removed = false;
    if (locator->refcount == 0) {
        if (!removeJobAgent(self, writerRO, locator, worker)) {
            REDACursor_finishReadWriteArea(locatorCursor);
            return QEL_FALSE;
        }
        returnReaderNodes(self, locator);
        REDACursor_finishReadWriteArea(locatorCursor);
        if (!REDACursor_removeRecord(locatorCursor, nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
        }
        removed = true;
    } else {
        /*
         * The record stays for its other readers; this one, still matched when its locators change, must leave the
         * walk of the record's writes, which would count it as owing what it is no longer sent here.
         */
        unlistReaderNode(self, locator, readerCursor);
        REDACursor_finishReadWriteArea(locatorCursor);
    }
    COMMENDWriterStatusListener *listener = writerRW->locatorListener;
    if (removed && listener != nullptr && listener->onDeletedWriterLocatorPair != nullptr) {
        listener->onDeletedWriterLocatorPair(listener, &writerRO->base.presentationKey, *writerKey, &at, worker);
    }
    return QEL_TRUE;
}

namespace commendsrw {

void unlistReaderFromMulticastLocator(COMMENDSrWriterService *self, uint32_t writerObjectId,
                                      const REDAWeakReference *destination,
                                      const COMMENDSrWriterServiceRemoteReaderRO *readerRO,
                                      const COMMENDSrWriterServiceRemoteReaderRW *readerRW, REDACursor *readerCursor,
                                      REDACursor *locatorCursor)
{
    const COMMENDSrWriterServiceLocatorKey key = locatorKey(writerObjectId, destination, 1);
    if (!isValidReference(destination) || !REDACursor_gotoKeyEqual(locatorCursor, nullptr, &key)) {
        return;
    }
    COMMENDSrWriterService_freeFilterIndex(&key, readerRO, readerRW, readerCursor, locatorCursor);
    COMMENDSrWriterServiceLocatorRW *locator =
        (COMMENDSrWriterServiceLocatorRW *)REDACursor_modifyReadWriteArea(locatorCursor, nullptr);
    if (locator != nullptr) {
        unlistReaderNode(self, locator, readerCursor);
        REDACursor_finishReadWriteArea(locatorCursor);
    }
}

} // namespace commendsrw

QELBool COMMENDSrWriterService_removeRemoteReaderMulticastLocator(
    COMMENDSrWriterService *self, const REDAWeakReference *destination, const uint32_t *writerKey,
    const COMMENDSrLocalWriterRO *writerRO, COMMENDSrLocalWriterRW *writerRW,
    const COMMENDSrWriterServiceRemoteReaderRO *readerRO, const COMMENDSrWriterServiceRemoteReaderRW *readerRW,
    REDACursor *locatorCursor, REDAWorker *worker)
{
    QELNetioSenderDestinationGroup *group = readerRW->groupCount > 0 ? writerRO->base.destinationGroup : nullptr;
    QELNetioLocator at;
    memset(&at, 0, sizeof(at));
    if (!QELNetioSender_getLocatorFromWR(self->facade->sender, &at, destination, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "getLocatorFromWR 1");
        return QEL_FALSE;
    }
    self->facade->removeDestination(self->facade, group, destination, worker);
    if (!isValidReference(destination)) {
        return QEL_TRUE;
    }
    const COMMENDSrWriterServiceLocatorKey key = locatorKey(*writerKey, destination, 1);
    COMMENDSrWriterServiceLocatorRW *locator = claimByKey(locatorCursor, &key);
    if (locator == nullptr) {
        return QEL_FALSE;
    }
    ++locator->refcount;
    if (readerRW->wantsVirtualHeartbeat != 0) {
        ++locator->virtualHeartbeatReaderCount;
    }
    if (readerRO->sendTag != 0) {
        --locator->sendTagReaderCount;
    }
    if (locator->refcount != 0) {
        REDACursor_finishReadWriteArea(locatorCursor);
        return QEL_TRUE;
    }
    if (!removeJobAgent(self, writerRO, locator, worker)) {
        REDACursor_finishReadWriteArea(locatorCursor);
        return QEL_FALSE;
    }
    --writerRW->multicastLocatorRecordCount;
    returnReaderNodes(self, locator);
    REDACursor_finishReadWriteArea(locatorCursor);
    if (!REDACursor_removeRecord(locatorCursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
        return QEL_FALSE;
    }
    COMMENDWriterStatusListener *listener = writerRW->locatorListener;
    if (listener != nullptr && listener->onDeletedWriterLocatorPair != nullptr) {
        listener->onDeletedWriterLocatorPair(listener, &writerRO->base.presentationKey, *writerKey, &at, worker);
    }
    return QEL_TRUE;
}
