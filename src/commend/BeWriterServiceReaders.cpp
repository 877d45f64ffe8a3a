#include <stdio.h>
#include <string.h>

#include "commend/BeWriterServiceI.h"
#include "event/JobDispatcher.h"
#include "netio/Configurator.h"
#include "netio/Sender.h"
#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"
#include "transport/Transport.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_BE_WRITER);

namespace {

const REDAWeakReference kNullReference = REDA_WEAK_REFERENCE_INITIALIZER;
const QELNtpTime kInfinite = {0x7FFFFFFF, 0xFFFFFFFFu};

int compareTime(const QELNtpTime *a, const QELNtpTime *b)
{
    return QELEvent_compareTime(a, b);
}

bool sameReference(const REDAWeakReference *a, const REDAWeakReference *b)
{
    return a->manager == b->manager && a->slot == b->slot && a->epoch == b->epoch;
}

QELBool isMulticastLocator(const QELNetioLocator *locator)
{
    static const unsigned char kZero[12] = {0};
    return (memcmp(locator->address, kZero, sizeof(kZero)) == 0 && (locator->address[12] >> 4) == 0xE) ||
           locator->address[0] == 0xFF;
}

void addCandidate(COMMENDBeWriterCandidateLocators *candidates, const QELNetioLocator *locator, QELBool multicast)
{
    if (multicast) {
        if (candidates->multicastCount < COMMEND_BE_READER_MULTICAST_DESTINATIONS_MAX) {
            candidates->multicast[candidates->multicastCount++] = *locator;
        } else {
            candidates->dropped = true;
        }
    } else if (candidates->unicastCount < COMMEND_BE_READER_UNICAST_DESTINATIONS_MAX) {
        candidates->unicast[candidates->unicastCount++] = *locator;
    } else {
        candidates->dropped = true;
    }
}

void locatorText(char *text, size_t size, const QELNetioLocator *locator)
{
    /* The text form is bounded: a locator prints in at most 178 characters here. */
    char full[QEL_NETIO_LOCATOR_STRING_LENGTH_MAX];
    if (!QELNetioLocator_toString(locator, nullptr, full, sizeof(full))) {
        snprintf(full, sizeof(full), "kind %d port %u", locator->kind, locator->port);
    }
    snprintf(text, size < 179 ? size : 179, "%s", full);
}

/* What one assertion of a reader shares between its steps. */
struct Assertion {
    COMMENDBeWriterService *self;
    REDAWorker *worker;
    uint32_t writerObjectId;
    const COMMENDBeWriterRO *writerRO;
    COMMENDBeWriterRW *writerRW;
    REDAExclusiveArea *writerEA;
    const uint32_t *guid;
    bool unicastUnreachableLogged;
    bool multicastUnreachableLogged;
    COMMENDBeWriterHolds holds;
};

void reportUnreachable(Assertion *a, const QELNetioLocator *locator, QELBool multicast)
{
    char guid[64];
    REDAOrderedDataType_quadIntText(a->guid, guid, sizeof(guid));
    if (multicast && !a->multicastUnreachableLogged) {
        a->multicastUnreachableLogged = true;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_NON_ADDRESSABLE_MULTICAST_LOCATOR_ss, "remote reader", guid);
    } else if (!multicast && !a->unicastUnreachableLogged &&
               !QELNetioConfigurator_isShmemClassId(a->self->facade->configurator, locator->kind)) {
        a->unicastUnreachableLogged = true;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_NON_ADDRESSABLE_LOCATOR_ss, "remote reader", guid);
    }
    char text[180];
    locatorText(text, sizeof(text), locator);
    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_TEXT_s, text);
    COMMENDWriterSampleListener *listener = a->writerRW->sampleListener;
    if (listener == nullptr || listener->onDestinationUnreachable == nullptr) {
        return;
    }
    a->holds.letGo();
    if (!listener->onDestinationUnreachable(listener, &a->writerRO->base.presentationKey, a->guid, locator,
                                            a->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "onDestinationUnreachable");
    }
    if (!a->holds.retake()) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_BE_WRITER_TABLE_NAME);
    }
}

/*
 * Registers a locator as a destination of the sender; the class ids of the
 * plug-ins that reach it go into a buffer of the writer's transport pool.
 */
QELBool registerDestination(Assertion *a, REDAWeakReference *destinationOut, int32_t *transportCount,
                            int32_t **transportClassIds, const QELNetioLocator *locator)
{
    const COMMENDLocalWriterRO *local = &a->writerRO->base;
    *transportCount = 0;
    *transportClassIds = nullptr;
    *destinationOut = kNullReference;
    const int32_t capacity = local->transportEncapsulationCount > 0 ? local->transportEncapsulationCount : 0;
    HUVA_Transport_Plugin *plugins[16];
    HUVA_Transport_Plugin **array = capacity <= 16 ? plugins : nullptr;
    if (capacity > 16) {
        QELOsapiHeap_allocateArray(&array, capacity, HUVA_Transport_Plugin *);
        if (array == nullptr) {
            /*
             * Registered without its transports, the destination would be matched yet carry no encapsulation: left
             * unregistered, the caller reports the locator unreachable and records nothing.
             */
            return QEL_FALSE;
        }
    }
    QELNetioLocatorInfo info;
    memset(&info, 0, sizeof(info));
    info.locator = *locator;
    info.aliasList = local->transportAliases;
    int32_t count = 0;
    QELBool excess = QEL_FALSE;
    const QELBool reached = QELNetioSender_addDestination(a->self->facade->sender, &excess, &count, array, capacity,
                                                          destinationOut, nullptr, &info, a->worker) &&
                            !COMMENDBeWriterService_isNullReference(destinationOut);
    if (reached && local->transportPool != nullptr) {
        int32_t *ids = (int32_t *)REDAFastBufferPool_getBuffer(local->transportPool, -1);
        if (ids == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s,
                    isMulticastLocator(locator) ? "multicast transport plugin info" : "unicast transport plugin info");
        } else {
            for (int32_t i = 0; i < count && i < capacity; ++i) {
                ids[i] = array[i]->property != nullptr ? array[i]->property->classid : locator->kind;
            }
            *transportCount = count < capacity ? count : capacity;
            *transportClassIds = ids;
        }
    }
    if (array != plugins && array != nullptr) {
        QELOsapiHeap_freeArray(array);
    }
    return reached;
}

QELBool locatorOf(COMMENDBeWriterService *self, QELNetioLocator *locator, const REDAWeakReference *destination,
                  REDAWorker *worker)
{
    if (!QELNetioSender_getLocatorFromWR(self->facade->sender, locator, destination, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "getLocatorFromWR");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* The candidates of a reader (its reachable locators when given, else its lists). */
/* The first encapsulation of the locator that a reaching transport carries, and its writer index. */
bool chooseEncapsulation(const COMMENDLocalWriterRO *local, const COMMENDBeReaderDestinationRW *pair, uint16_t *idOut,
                         int32_t *indexOut)
{
    for (int32_t t = 0; t < pair->transportCount; ++t) {
        for (int32_t e = 0; e < local->transportEncapsulationCount; ++e) {
            const COMMENDTransportEncapsulationInfo *entry = &local->transportEncapsulations[e];
            if (entry->transportClassId != pair->transportClassIds[t]) {
                continue;
            }
            /* A locator that names no encapsulation takes the transport's own order. */
            const int32_t offered = pair->encapsulationCount > 0 ? pair->encapsulationCount : entry->encapsulationCount;
            for (int32_t o = 0; o < offered && o < COMMEND_TRANSPORT_ENCAPSULATIONS_MAX; ++o) {
                const uint16_t id = pair->encapsulationCount > 0 ? pair->encapsulations[o] : entry->encapsulationIds[o];
                bool listed = false;
                for (int32_t k = 0; k < entry->encapsulationCount && k < COMMEND_TRANSPORT_ENCAPSULATIONS_MAX; ++k) {
                    listed = listed || entry->encapsulationIds[k] == id;
                }
                if (!listed) {
                    continue;
                }
                for (int32_t w = 0; w < local->encapsulationCount; ++w) {
                    if (local->encapsulations[w].encapsulationId == id) {
                        *idOut = id;
                        *indexOut = w;
                        return true;
                    }
                }
            }
        }
    }
    return false;
}

bool offersEncapsulation(const COMMENDBeReaderDestinationRW *pair, uint16_t id)
{
    if (pair->encapsulationCount == 0) {
        return true;
    }
    for (int32_t i = 0; i < pair->encapsulationCount; ++i) {
        if (pair->encapsulations[i] == id) {
            return true;
        }
    }
    return false;
}

/*
 * Counts the reader in the group of one destination, creating the group when
 * it is new, and records the reader-destination pair.
 */
QELBool joinGroup(Assertion *a, COMMENDBeWriterCursor *groups, COMMENDBeWriterCursor *pairs,
                  const REDAWeakReference *readerReference, COMMENDBeRemoteReaderRW *reader, QELBool expectsInlineQos,
                  const QELNtpTime *oldSeparation, int32_t position, const REDAWeakReference *destination,
                  int32_t multicast, bool newForReader, bool firstAssertion, int32_t transportCount,
                  int32_t *transportClassIds)
{
    COMMENDBeWriterService *self = a->self;
    const COMMENDLocalWriterRO *local = &a->writerRO->base;
    int32_t maxMessageSize = 0;
    if (!COMMENDBeWriterService_maxMessageSize(self, &maxMessageSize, destination, a->worker)) {
        if (transportClassIds != nullptr) {
            REDAFastBufferPool_returnBuffer(local->transportPool, transportClassIds);
        }
        return QEL_FALSE;
    }
    const COMMENDBeGroupKey key =
        COMMENDBeWriterService_groupKey(a->writerObjectId, maxMessageSize, destination, multicast);
    QELBool existed = QEL_FALSE;
    REDAWeakReference groupReference = kNullReference;
    groups->release();
    COMMENDBeGroupRW *group = (COMMENDBeGroupRW *)REDACursor_assertAndModifyReadWriteArea(
        groups->cursor, nullptr, &existed, &groupReference, &key, nullptr, a->writerEA);
    if (group == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ASSERT_s, COMMEND_BE_GROUP_TABLE_NAME);
        if (transportClassIds != nullptr) {
            REDAFastBufferPool_returnBuffer(local->transportPool, transportClassIds);
        }
        return QEL_FALSE;
    }
    groups->modifying = true;
    QELBool ok = QEL_TRUE;
    const int32_t step = multicast ? -1 : 1;
    if (!existed) {
        memset(group, 0, sizeof(*group));
        group->statistics = &group->groupStatistics;
        group->referenceCount = step;
        group->minimumSeparation = reader->minimumSeparation;
        for (REDAWeakReference &slot : group->readerSlots) {
            slot = kNullReference;
        }
        group->designatedEncapsulation = COMMEND_BE_GROUP_NO_ENCAPSULATION;
        if (!firstAssertion) {
            /*
             * Made for a matched reader that moved here: what went before reached it at its other destinations,
             * so the group's first GAP must not call that irrelevant.
             */
            group->lastSentSn = a->writerRW->lastSn;
        }
        if (a->writerRO->asynchronous) {
            COMMENDBeWriterAgentParameter parameter;
            unsigned char storage[QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE];
            memset(&parameter, 0, sizeof(parameter));
            memset(storage, 0, sizeof(storage));
            parameter.service = self;
            parameter.group = groupReference;
            memcpy(storage, &parameter, sizeof(parameter));
            group->agent = QELEventJobDispatcher_assertAgent(
                self->facade->jobDispatcher, a->writerRO->flowController, a->writerRO->agentThread,
                COMMENDBeWriterService_agentFunction, storage, nullptr, a->worker);
            if (group->agent == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "assert job agent");
                ok = QEL_FALSE;
            }
        }
        QELNetioLocator locator;
        COMMENDWriterStatusListener *listener = a->writerRW->statusListener;
        if (!locatorOf(self, &locator, destination, a->worker)) {
            ok = QEL_FALSE;
        } else if (listener != nullptr && listener->onNewWriterLocatorPair != nullptr) {
            groups->release();
            a->holds.letGo();
            listener->onNewWriterLocatorPair(listener, &local->presentationKey, a->writerObjectId, &locator, a->worker);
            group = a->holds.retake() ? (COMMENDBeGroupRW *)groups->modify() : nullptr;
            if (group == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_BE_GROUP_TABLE_NAME);
                if (transportClassIds != nullptr) {
                    REDAFastBufferPool_returnBuffer(local->transportPool, transportClassIds);
                }
                return QEL_FALSE;
            }
        }
    } else {
        if (firstAssertion || newForReader) {
            group->referenceCount += step;
        }
        if (multicast && !firstAssertion && newForReader &&
            REDASequenceNumber_compare(&group->lastSentSn, &a->writerRW->lastSn) < 0) {
            /* A multicast GAP goes to all its readers: none may call irrelevant what this one got elsewhere. */
            group->lastSentSn = a->writerRW->lastSn;
        }
        if (compareTime(&reader->minimumSeparation, &group->minimumSeparation) < 0) {
            group->minimumSeparation = reader->minimumSeparation;
        } else if (!firstAssertion && compareTime(oldSeparation, &group->minimumSeparation) == 0 &&
                   compareTime(&reader->minimumSeparation, oldSeparation) > 0) {
            QELNtpTime minimum = kInfinite;
            groups->release();
            if (!COMMENDBeWriterService_calculateMinMs(destination, self, &minimum, a->writerObjectId, a->worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "calculateMinMs");
                ok = QEL_FALSE;
            }
            group = (COMMENDBeGroupRW *)groups->modify();
            if (group == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_BE_GROUP_TABLE_NAME);
                return QEL_FALSE;
            }
            if (ok) {
                group->minimumSeparation = minimum;
            }
        }
    }
    if (!multicast) {
        if (firstAssertion || newForReader) {
            if (group->readerSlotCount < COMMEND_BE_GROUP_READER_SLOTS) {
                if (expectsInlineQos) {
                    memmove(&group->readerSlots[1], &group->readerSlots[0],
                            sizeof(REDAWeakReference) * (size_t)group->readerSlotCount);
                    group->readerSlots[0] = *readerReference;
                    ++group->inlineQosReaderCount;
                } else {
                    group->readerSlots[group->readerSlotCount] = *readerReference;
                }
                ++group->readerSlotCount;
                if (reader->filterIndex != COMMEND_FILTER_INDEX_NONE) {
                    ++group->filteredReaderCount;
                }
            }
            COMMENDBeWriterReaderNode *node =
                (COMMENDBeWriterReaderNode *)REDAFastBufferPool_getBuffer(self->weakReferenceNodePool, -1);
            if (node == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, "weak reference node");
                ok = QEL_FALSE;
            } else {
                memset(node, 0, sizeof(*node));
                node->reader = *readerReference;
                if (!firstAssertion) {
                    node->joinedAfterSn = a->writerRW->lastSn;
                }
                REDAInlineList_addNodeToBackEA(&group->readerNodes, &node->node);
            }
        }
        reader->unicastGroups[position] = groupReference;
    }

    /* The pair record: how the destination is reached and what its locator offers. */
    COMMENDBeReaderDestinationKey pairKey;
    memset(&pairKey, 0, sizeof(pairKey));
    pairKey.writerObjectId = a->writerObjectId;
    pairKey.first = *readerReference;
    pairKey.second = *destination;
    pairs->release();
    COMMENDBeReaderDestinationRW *pair = (COMMENDBeReaderDestinationRW *)REDACursor_assertAndModifyReadWriteArea(
        pairs->cursor, nullptr, &existed, nullptr, &pairKey, nullptr, a->writerEA);
    if (pair == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ASSERT_s, COMMEND_BE_WRITER_READER_GROUP_TABLE_NAME);
        if (transportClassIds != nullptr) {
            REDAFastBufferPool_returnBuffer(local->transportPool, transportClassIds);
        }
        return QEL_FALSE;
    }
    pairs->modifying = true;
    if (existed && transportClassIds != nullptr) {
        if (pair->transportClassIds != nullptr) {
            REDAFastBufferPool_returnBuffer(local->transportPool, pair->transportClassIds);
        }
        pair->transportClassIds = nullptr;
    }
    if (!existed || transportClassIds != nullptr) {
        pair->transportCount = transportCount;
        pair->transportClassIds = transportClassIds;
        QELNetioLocator locator;
        if (locatorOf(self, &locator, destination, a->worker)) {
            pair->encapsulationCount = locator.encapsulationCount;
            memcpy(pair->encapsulations, locator.encapsulations, sizeof(pair->encapsulations));
        }
    }
    if (group->designatedEncapsulation == COMMEND_BE_GROUP_NO_ENCAPSULATION ||
        !offersEncapsulation(pair, group->designatedEncapsulation)) {
        uint16_t id = 0;
        int32_t index = 0;
        if (chooseEncapsulation(local, pair, &id, &index)) {
            group->designatedEncapsulation = id;
            group->encapsulationIndex = index;
        } else {
            group->designatedEncapsulation = COMMEND_BE_GROUP_NO_ENCAPSULATION;
            QELNetioLocator locator;
            if (locatorOf(self, &locator, destination, a->worker)) {
                groups->release();
                pairs->release();
                reportUnreachable(a, &locator, multicast);
            }
        }
    }
    groups->release();
    pairs->release();
    return ok;
}

} // namespace

QELBool COMMENDBeWriterService_getCandidateRemoteReaderLocatorsFromProperty(
    COMMENDBeWriterCandidateLocators *out, COMMENDBeWriterService *self, const COMMENDBeWriterRO *writerRO,
    const COMMENDBeWriterServiceRemoteReaderProperty *property, REDAWorker *worker)
{
    memset(out, 0, sizeof(*out));
    for (int32_t i = 0; i < property->reachableLocatorCount && property->reachableLocators != nullptr; ++i) {
        addCandidate(out, &property->reachableLocators[i], isMulticastLocator(&property->reachableLocators[i]));
    }
    if (out->multicastCount == 0) {
        for (int32_t i = 0; i < property->multicastLocatorCount && property->multicastLocators != nullptr; ++i) {
            if (isMulticastLocator(&property->multicastLocators[i])) {
                addCandidate(out, &property->multicastLocators[i], QEL_TRUE);
            }
        }
    }
    if (out->unicastCount == 0 && property->unicastLocators != nullptr) {
        QELNetioConfigurator *configurator = self->facade->configurator;
        bool prune = false;
        if ((writerRO->sameHostPruning[0] != 0 || writerRO->sameHostPruning[1] != 0) && !property->noSameHostPruning) {
            for (int32_t i = 0; i < property->unicastLocatorCount; ++i) {
                prune = prune || QELNetioConfigurator_isShmemClassId(configurator, property->unicastLocators[i].kind);
            }
        }
        for (int32_t i = 0; i < property->unicastLocatorCount; ++i) {
            const QELNetioLocator *locator = &property->unicastLocators[i];
            if (prune && !QELNetioConfigurator_isShmemClassId(configurator, locator->kind) &&
                QELNetioConfigurator_isLocalUdpLocator(configurator, locator, worker)) {
                continue;
            }
            addCandidate(out, locator, QEL_FALSE);
        }
    }
    if (out->dropped) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s,
                "reader locators beyond 16 unicast and 4 multicast destinations dropped");
    }
    if (out->unicastCount == 0) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, COMMEND_LOG_CREATE_s, "reachable destination");
    }
    return QEL_TRUE;
}

QELBool COMMENDBeWriterService_maxMessageSize(COMMENDBeWriterService *self, int32_t *sizeOut,
                                              const REDAWeakReference *destination, REDAWorker *worker)
{
    int32_t gather = 0;
    if (!QELNetioSender_queryLeastCommonCapability(self->facade->sender, sizeOut, &gather, nullptr, destination, 1,
                                                   worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "determine max message size");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool COMMENDBeWriterService_removeReaderFromGroupSlots(COMMENDBeGroupRW *group, const REDAWeakReference *reader,
                                                          int32_t filterIndex)
{
    for (int32_t i = 0; i < group->readerSlotCount; ++i) {
        if (!sameReference(&group->readerSlots[i], reader)) {
            continue;
        }
        const int32_t last = group->readerSlotCount - 1;
        if (i < group->inlineQosReaderCount) {
            /*
             * The readers that expect inline QoS stay first: the last of them takes the slot, and the last listed
             * reader takes its place. The count alone then still says whether any of them is listed.
             */
            const int32_t lastInline = group->inlineQosReaderCount - 1;
            group->readerSlots[i] = group->readerSlots[lastInline];
            group->readerSlots[lastInline] = group->readerSlots[last];
            --group->inlineQosReaderCount;
        } else {
            group->readerSlots[i] = group->readerSlots[last];
        }
        group->readerSlots[last] = kNullReference;
        --group->readerSlotCount;
        if (filterIndex != COMMEND_FILTER_INDEX_NONE && group->filteredReaderCount > 0) {
            --group->filteredReaderCount;
        }
        break;
    }
    return QEL_TRUE;
}

QELBool COMMENDBeWriterService_calculateMinMs(const REDAWeakReference *destination, COMMENDBeWriterService *self,
                                              QELNtpTime *result, uint32_t writerObjectId, REDAWorker *worker)
{
    if (destination == nullptr || self == nullptr || result == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    *result = kInfinite;
    COMMENDBeWriterCursor readers;
    if (!readers.start(self->remoteReaderCursor[2], COMMEND_BE_REMOTE_READER_TABLE_NAME, worker)) {
        return QEL_FALSE;
    }
    for (QELBool on = COMMENDServiceSupport_gotoFirstOf(readers.cursor, writerObjectId); on;
         on = COMMENDServiceSupport_gotoNextOf(readers.cursor, writerObjectId)) {
        COMMENDBeRemoteReaderRW reader;
        if (!REDACursor_copyReadWriteArea(readers.cursor, nullptr, &reader, (int32_t)sizeof(reader), 0, QEL_FALSE)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_COPY_IN_TABLE_s, COMMEND_BE_REMOTE_READER_TABLE_NAME);
            return QEL_FALSE;
        }
        const bool multicastReader = reader.multicastDestinationCount > 0;
        const REDAWeakReference *list = multicastReader ? reader.multicastDestinations : reader.unicastDestinations;
        const int32_t count = multicastReader ? reader.multicastDestinationCount : reader.unicastDestinationCount;
        for (int32_t i = 0; i < count; ++i) {
            if (sameReference(&list[i], destination) && compareTime(&reader.minimumSeparation, result) < 0) {
                *result = reader.minimumSeparation;
            }
        }
    }
    return QEL_TRUE;
}

/*
 * Takes the reader out of the group the cursor stands on; removes the group
 * when no reader uses its destination any more.
 */
QELBool COMMENDBeWriterService_removeGroup(COMMENDBeWriterService *self, uint32_t writerObjectId,
                                           const COMMENDBeWriterRO *writerRO, COMMENDBeWriterRW *writerRW,
                                           const COMMENDBeRemoteReaderRW *reader,
                                           const REDAWeakReference *readerReference, COMMENDBeWriterCursor *groups,
                                           COMMENDBeWriterHolds *holds, REDAWorker *worker)
{
    const COMMENDBeGroupKey *keyOfGroup = (const COMMENDBeGroupKey *)REDACursor_getKey(groups->cursor);
    if (keyOfGroup == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_KEY_s, "groupKey");
        return QEL_FALSE;
    }
    const COMMENDBeGroupKey key = *keyOfGroup;
    COMMENDBeGroupRW *group = (COMMENDBeGroupRW *)groups->modify();
    if (group == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, "rwGroup");
        return QEL_FALSE;
    }
    COMMENDBeWriterService_removeReaderFromGroupSlots(group, readerReference, reader->filterIndex);
    /* Its GAPs would tell the reader, served elsewhere now, that what this group skips does not come. */
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&group->readerNodes); node != nullptr;) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        if (sameReference(&((COMMENDBeWriterReaderNode *)node)->reader, readerReference)) {
            REDAInlineList_removeNodeEA(node);
            REDAFastBufferPool_returnBuffer(self->weakReferenceNodePool, node);
        }
        node = next;
    }
    group->referenceCount -= key.multicast ? -1 : 1;
    if (group->referenceCount == 0) {
        QELBool ok = QEL_TRUE;
        if (group->agent != nullptr) {
            /* The agent's last jobs end with it, and their completions are reported into the writer's record. */
            if (holds != nullptr) {
                holds->letGoKeepingAreas(worker);
            }
            if (!QELEventJobDispatcher_removeAgent(self->facade->jobDispatcher, group->agent, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "remove job agent");
                ok = QEL_FALSE;
            }
            if (holds != nullptr && !holds->retakeKeptAreas(worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_BE_WRITER_TABLE_NAME);
                ok = QEL_FALSE;
            }
        }
        group->agent = nullptr;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&group->readerNodes); node != nullptr;) {
            REDAInlineListNode *next = REDAInlineListNode_getNext(node);
            REDAInlineList_removeNodeEA(node);
            REDAFastBufferPool_returnBuffer(self->weakReferenceNodePool, node);
            node = next;
        }
        groups->release();
        QELNetioLocator locator;
        const QELBool located = locatorOf(self, &locator, &key.destination, worker);
        if (!REDACursor_removeRecord(groups->cursor, nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_BE_GROUP_TABLE_NAME);
            return QEL_FALSE;
        }
        COMMENDWriterStatusListener *listener = writerRW->statusListener;
        if (located && listener != nullptr && listener->onDeletedWriterLocatorPair != nullptr) {
            if (holds != nullptr) {
                holds->letGo();
            }
            listener->onDeletedWriterLocatorPair(listener, &writerRO->base.presentationKey, writerObjectId, &locator,
                                                 worker);
            if (holds != nullptr && !holds->retake()) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_BE_WRITER_TABLE_NAME);
                ok = QEL_FALSE;
            }
        }
        return ok && located;
    }
    if (compareTime(&reader->minimumSeparation, &group->minimumSeparation) <= 0) {
        groups->release();
        QELNtpTime minimum = kInfinite;
        if (!COMMENDBeWriterService_calculateMinMs(&key.destination, self, &minimum, writerObjectId, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "calculateMinMs");
            return QEL_FALSE;
        }
        group = (COMMENDBeGroupRW *)groups->modify();
        if (group == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, "rwGroup");
            return QEL_FALSE;
        }
        group->minimumSeparation = minimum;
    }
    groups->release();
    return QEL_TRUE;
}

/* Returns the pair's transport buffer and removes the pair the cursor stands on. */
QELBool COMMENDBeWriterService_removeReaderGroup(const COMMENDBeWriterRO *writerRO, COMMENDBeWriterCursor *pairs)
{
    COMMENDBeReaderDestinationRW *pair = (COMMENDBeReaderDestinationRW *)pairs->modify();
    if (pair == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_BE_WRITER_READER_GROUP_TABLE_NAME);
        return QEL_FALSE;
    }
    if (pair->transportClassIds != nullptr && writerRO->base.transportPool != nullptr) {
        REDAFastBufferPool_returnBuffer(writerRO->base.transportPool, pair->transportClassIds);
    }
    pair->transportClassIds = nullptr;
    pair->transportCount = 0;
    pairs->release();
    if (!REDACursor_removeRecord(pairs->cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_BE_WRITER_READER_GROUP_TABLE_NAME);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* Positions the group cursor on the writer's group of one destination. */
static QELBool gotoGroup(COMMENDBeWriterService *self, COMMENDBeWriterCursor *groups, uint32_t writerObjectId,
                         const REDAWeakReference *destination, int32_t multicast, REDAWorker *worker)
{
    int32_t maxMessageSize = 0;
    if (!COMMENDBeWriterService_maxMessageSize(self, &maxMessageSize, destination, worker)) {
        return QEL_FALSE;
    }
    const COMMENDBeGroupKey key =
        COMMENDBeWriterService_groupKey(writerObjectId, maxMessageSize, destination, multicast);
    groups->release();
    return REDACursor_gotoKeyEqual(groups->cursor, nullptr, &key);
}

QELBool COMMENDBeWriterService_unregisterRemoteReaderLocator(
    COMMENDBeWriterService *self, COMMENDBeRemoteReaderRW *reader, uint32_t writerObjectId,
    const COMMENDBeWriterRO *writerRO, COMMENDBeWriterRW *writerRW, const REDAWeakReference *readerReference,
    const REDAWeakReference *destination, int32_t multicast, COMMENDBeWriterCursor *groups,
    COMMENDBeWriterCursor *pairs, COMMENDBeWriterHolds *holds, REDAWorker *worker)
{
    /*
     * A multicast reader's unicast destinations serve no group; its record says so by naming no group for them,
     * also while a re-assertion that drops its multicast destinations is under way.
     */
    bool serves = multicast != 0;
    for (int32_t i = 0; !serves && i < reader->unicastDestinationCount; ++i) {
        serves = sameReference(&reader->unicastDestinations[i], destination) &&
                 !COMMENDBeWriterService_isNullReference(&reader->unicastGroups[i]);
    }
    if (serves) {
        if (!gotoGroup(self, groups, writerObjectId, destination, multicast, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "group not found\n");
        } else if (!COMMENDBeWriterService_removeGroup(self, writerObjectId, writerRO, writerRW, reader,
                                                       readerReference, groups, holds, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "group not found\n");
        }
    }
    COMMENDBeReaderDestinationKey pairKey;
    memset(&pairKey, 0, sizeof(pairKey));
    pairKey.writerObjectId = writerObjectId;
    pairKey.first = *readerReference;
    pairKey.second = *destination;
    pairs->release();
    if (!REDACursor_gotoKeyEqual(pairs->cursor, nullptr, &pairKey)) {
        /* A multicast reader's unicast destinations never had a pair. */
        if (serves) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, "readerGroup");
        }
    } else if (!COMMENDBeWriterService_removeReaderGroup(writerRO, pairs)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "remove readerGroup record");
    }
    self->facade->removeDestination(self->facade, nullptr, destination, worker);
    return QEL_TRUE;
}

namespace {

/* The position of a locator among the candidates, or -1. */
int32_t findLocator(const QELNetioLocator *locators, int32_t count, const QELNetioLocator *locator)
{
    for (int32_t i = 0; i < count; ++i) {
        if (QELNetioLocator_compare(&locators[i], locator) == 0) {
            return i;
        }
    }
    return -1;
}

struct Registered {
    REDAWeakReference destination;
    int32_t transportCount;
    int32_t *transportClassIds;
    bool isNew;
};

} // namespace

QELBool COMMENDBeWriterService_assertRemoteReader(COMMENDWriterService *service, REDAWeakReference *remoteReaderOut,
                                                  int32_t *wordOut, const REDAWeakReference *writer, void *,
                                                  const void *remoteReaderGuid, const void *, QELBool, const void *,
                                                  const void *propertyIn, REDAWorker *worker)
{
    const COMMENDBeWriterServiceRemoteReaderProperty *property =
        static_cast<const COMMENDBeWriterServiceRemoteReaderProperty *>(propertyIn);
    if (service == nullptr || writer == nullptr || remoteReaderGuid == nullptr || property == nullptr ||
        worker == nullptr || property->unicastLocatorCount > COMMEND_BE_READER_UNICAST_DESTINATIONS_MAX ||
        property->multicastLocatorCount > 1 || property->unicastLocatorCount < 0 ||
        property->multicastLocatorCount < 0 || property->reachableLocatorCount < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDBeWriterService *self = COMMENDBeWriterService_of(service);
    COMMENDBeWriterCursor readers;
    COMMENDBeWriterCursor writers;
    COMMENDBeWriterCursor groups;
    COMMENDBeWriterCursor pairs;
    if (!readers.start(self->remoteReaderCursor[0], COMMEND_BE_REMOTE_READER_TABLE_NAME, worker, true) ||
        !writers.start(self->writerCursor[0], COMMEND_BE_WRITER_TABLE_NAME, worker)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(writers.cursor, nullptr, writer)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    Assertion a = {};
    a.self = self;
    a.worker = worker;
    a.writerObjectId = *(const uint32_t *)REDACursor_getKey(writers.cursor);
    a.writerRO = (const COMMENDBeWriterRO *)REDACursor_getReadOnlyArea(writers.cursor);
    a.writerEA = REDACursor_getRecordExclusiveArea(writers.cursor);
    a.writerRW = (COMMENDBeWriterRW *)writers.modify();
    a.guid = (const uint32_t *)remoteReaderGuid;
    a.holds.writer = &writers;
    a.holds.reader = &readers;
    if (a.writerRO == nullptr || a.writerRW == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_BE_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    if (!groups.start(self->groupCursor[0], COMMEND_BE_GROUP_TABLE_NAME, worker, true) ||
        !pairs.start(self->readerGroupCursor, COMMEND_BE_WRITER_READER_GROUP_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    COMMENDBeWriterCandidateLocators candidates;
    if (!COMMENDBeWriterService_getCandidateRemoteReaderLocatorsFromProperty(&candidates, self, a.writerRO, property,
                                                                             worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "calculate remote reader locators failed");
        return QEL_FALSE;
    }
    const COMMENDRemoteEndpointKey key = COMMENDBeWriterService_readerKey(a.writerObjectId, remoteReaderGuid);
    const bool firstAssertion = !REDACursor_gotoKeyEqual(readers.cursor, nullptr, &key);
    Registered multicast[COMMEND_BE_READER_MULTICAST_DESTINATIONS_MAX];
    Registered unicast[COMMEND_BE_READER_UNICAST_DESTINATIONS_MAX];
    int32_t multicastCount = 0;
    int32_t unicastCount = 0;
    REDAWeakReference readerReference = kNullReference;
    COMMENDBeRemoteReaderRW *reader = nullptr;
    QELNtpTime oldSeparation = property->minimumSeparation;
    QELBool expectsInlineQos = property->expectsInlineQos ? QEL_TRUE : QEL_FALSE;
    QELBool ok = QEL_TRUE;
    bool wasMulticastReader = false;

    auto registerCandidate = [&](const QELNetioLocator *locator, QELBool isMulticast, Registered *out) -> bool {
        memset(out, 0, sizeof(*out));
        if (!registerDestination(&a, &out->destination, &out->transportCount, &out->transportClassIds, locator)) {
            reportUnreachable(&a, locator, isMulticast);
            return false;
        }
        out->isNew = true;
        return true;
    };

    if (firstAssertion) {
        for (int32_t i = 0; i < candidates.multicastCount; ++i) {
            if (registerCandidate(&candidates.multicast[i], QEL_TRUE, &multicast[multicastCount])) {
                ++multicastCount;
            }
        }
        for (int32_t i = 0; i < candidates.unicastCount; ++i) {
            if (registerCandidate(&candidates.unicast[i], QEL_FALSE, &unicast[unicastCount])) {
                ++unicastCount;
            }
        }
        COMMENDBeRemoteReaderRO ro = {expectsInlineQos ? 1u : 0u};
        QELBool existed = QEL_FALSE;
        reader = (COMMENDBeRemoteReaderRW *)REDACursor_assertAndModifyReadWriteArea(
            readers.cursor, nullptr, &existed, &readerReference, &key, &ro, a.writerEA);
        if (reader == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ASSERT_s, COMMEND_BE_REMOTE_READER_TABLE_NAME);
            for (int32_t i = 0; i < multicastCount; ++i) {
                self->facade->removeDestination(self->facade, nullptr, &multicast[i].destination, worker);
            }
            for (int32_t i = 0; i < unicastCount; ++i) {
                self->facade->removeDestination(self->facade, nullptr, &unicast[i].destination, worker);
            }
            return QEL_FALSE;
        }
        readers.modifying = true;
        memset(reader, 0, sizeof(*reader));
        reader->statistics = &reader->matchedStatistics;
        reader->minimumSeparation = property->minimumSeparation;
        memcpy(reader->filterSignature, property->filterSignature, sizeof(reader->filterSignature));
        reader->filterIndex =
            property->filterIndex != COMMEND_FILTER_INDEX_UNCHANGED ? property->filterIndex : COMMEND_FILTER_INDEX_NONE;
        for (int32_t i = 0; i < COMMEND_BE_READER_UNICAST_DESTINATIONS_MAX; ++i) {
            reader->unicastGroups[i] = kNullReference;
            reader->unicastDestinations[i] = i < unicastCount ? unicast[i].destination : kNullReference;
        }
        reader->unicastDestinationCount = unicastCount;
        for (int32_t i = 0; i < COMMEND_BE_READER_MULTICAST_DESTINATIONS_MAX; ++i) {
            reader->multicastDestinations[i] = i < multicastCount ? multicast[i].destination : kNullReference;
        }
        reader->multicastDestinationCount = multicastCount;
        reader->interceptorHandles.allSubmessageReceivers.handle = property->interceptorHandles[0];
        reader->interceptorHandles.allMessageReceivers.handle = property->interceptorHandles[1];
        reader->interceptorHandles.submessageReceivers.handle = property->interceptorHandles[2];
        reader->interceptorHandles.messageReceivers.handle = property->interceptorHandles[3];
        MIGInterceptorHandleList_addRemoteReader(&a.writerRW->secureDestination, &reader->interceptorHandles);
        if (remoteReaderOut != nullptr) {
            *remoteReaderOut = readerReference;
        }
    } else {
        const COMMENDBeRemoteReaderRO *ro = (const COMMENDBeRemoteReaderRO *)REDACursor_getReadOnlyArea(readers.cursor);
        expectsInlineQos = ro != nullptr && ro->expectsInlineQos ? QEL_TRUE : QEL_FALSE;
        if (!REDACursor_getWeakReference(readers.cursor, nullptr, &readerReference)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "failed to get remoteWR");
            return QEL_FALSE;
        }
        reader = (COMMENDBeRemoteReaderRW *)readers.modify();
        if (reader == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_BE_REMOTE_READER_TABLE_NAME);
            return QEL_FALSE;
        }
        oldSeparation = reader->minimumSeparation;
        char text[180];
        /* Multicast: drop what is no longer offered, then add what is new. */
        wasMulticastReader = reader->multicastDestinationCount > 0;
        for (int32_t i = 0; i < reader->multicastDestinationCount;) {
            QELNetioLocator locator = QEL_NETIO_LOCATOR_INVALID;
            if (locatorOf(self, &locator, &reader->multicastDestinations[i], worker) &&
                findLocator(candidates.multicast, candidates.multicastCount, &locator) >= 0) {
                multicast[multicastCount].destination = reader->multicastDestinations[i];
                multicast[multicastCount].transportCount = 0;
                multicast[multicastCount].transportClassIds = nullptr;
                multicast[multicastCount++].isNew = false;
                ++i;
                continue;
            }
            locatorText(text, sizeof(text), &locator);
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, COMMEND_LOG_LOCATOR_DELETED_ssxxxx, "assertRemoteReader", text, a.guid[0],
                    a.guid[1], a.guid[2], a.guid[3]);
            const REDAWeakReference gone = reader->multicastDestinations[i];
            COMMENDBeWriterService_unregisterRemoteReaderLocator(self, reader, a.writerObjectId, a.writerRO, a.writerRW,
                                                                 &readerReference, &gone, 1, &groups, &pairs, &a.holds,
                                                                 worker);
            reader->multicastDestinations[i] = reader->multicastDestinations[reader->multicastDestinationCount - 1];
            reader->multicastDestinations[--reader->multicastDestinationCount] = kNullReference;
        }
        for (int32_t i = 0; i < candidates.multicastCount; ++i) {
            bool known = false;
            for (int32_t k = 0; k < multicastCount && !known; ++k) {
                QELNetioLocator locator;
                known = locatorOf(self, &locator, &multicast[k].destination, worker) &&
                        QELNetioLocator_compare(&locator, &candidates.multicast[i]) == 0;
            }
            if (known || multicastCount >= COMMEND_BE_READER_MULTICAST_DESTINATIONS_MAX) {
                continue;
            }
            locatorText(text, sizeof(text), &candidates.multicast[i]);
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, COMMEND_LOG_LOCATOR_ADDED_ssxxxx, "assertRemoteReader", text, a.guid[0],
                    a.guid[1], a.guid[2], a.guid[3]);
            if (registerCandidate(&candidates.multicast[i], QEL_TRUE, &multicast[multicastCount])) {
                ++multicastCount;
            }
        }
        /* Unicast: add what is new, then drop what is no longer offered. */
        Registered kept[COMMEND_BE_READER_UNICAST_DESTINATIONS_MAX];
        int32_t keptCount = 0;
        bool changed = false;
        for (int32_t i = 0; i < reader->unicastDestinationCount; ++i) {
            QELNetioLocator locator;
            if (locatorOf(self, &locator, &reader->unicastDestinations[i], worker) &&
                findLocator(candidates.unicast, candidates.unicastCount, &locator) >= 0) {
                memset(&kept[keptCount], 0, sizeof(kept[keptCount]));
                kept[keptCount++].destination = reader->unicastDestinations[i];
            }
        }
        for (int32_t i = 0; i < candidates.unicastCount; ++i) {
            bool known = false;
            for (int32_t k = 0; k < reader->unicastDestinationCount && !known; ++k) {
                QELNetioLocator locator;
                known = locatorOf(self, &locator, &reader->unicastDestinations[k], worker) &&
                        QELNetioLocator_compare(&locator, &candidates.unicast[i]) == 0;
            }
            if (known || keptCount + unicastCount >= COMMEND_BE_READER_UNICAST_DESTINATIONS_MAX) {
                continue;
            }
            locatorText(text, sizeof(text), &candidates.unicast[i]);
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, COMMEND_LOG_ADDING_NEW_LOCATOR_ssxxxx, "assertRemoteReader", text, a.guid[0],
                    a.guid[1], a.guid[2], a.guid[3]);
            changed = true;
            if (registerCandidate(&candidates.unicast[i], QEL_FALSE, &unicast[unicastCount])) {
                ++unicastCount;
            }
        }
        if (changed || keptCount != reader->unicastDestinationCount) {
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, COMMEND_LOG_LOCATORS_CHANGED_sxxxx, "assertRemoteReader", a.guid[0], a.guid[1],
                    a.guid[2], a.guid[3]);
            for (int32_t i = 0; i < reader->unicastDestinationCount; ++i) {
                bool stays = false;
                for (int32_t k = 0; k < keptCount && !stays; ++k) {
                    stays = sameReference(&kept[k].destination, &reader->unicastDestinations[i]);
                }
                if (stays) {
                    continue;
                }
                QELNetioLocator locator;
                if (locatorOf(self, &locator, &reader->unicastDestinations[i], worker)) {
                    locatorText(text, sizeof(text), &locator);
                    QEL_LOG(QEL_LOG_LEVEL_LOCAL, COMMEND_LOG_LOCATOR_DELETED_ssxxxx, "assertRemoteReader", text,
                            a.guid[0], a.guid[1], a.guid[2], a.guid[3]);
                }
                const REDAWeakReference gone = reader->unicastDestinations[i];
                COMMENDBeWriterService_unregisterRemoteReaderLocator(self, reader, a.writerObjectId, a.writerRO,
                                                                     a.writerRW, &readerReference, &gone, 0, &groups,
                                                                     &pairs, &a.holds, worker);
            }
        }
        /* The kept destinations first, then the new ones; each keeps its group slot. */
        REDAWeakReference groupsOfKept[COMMEND_BE_READER_UNICAST_DESTINATIONS_MAX];
        for (int32_t k = 0; k < keptCount; ++k) {
            groupsOfKept[k] = kNullReference;
            for (int32_t i = 0; i < reader->unicastDestinationCount; ++i) {
                if (sameReference(&kept[k].destination, &reader->unicastDestinations[i])) {
                    groupsOfKept[k] = reader->unicastGroups[i];
                }
            }
        }
        for (int32_t i = 0; i < COMMEND_BE_READER_UNICAST_DESTINATIONS_MAX; ++i) {
            reader->unicastDestinations[i] = kNullReference;
            reader->unicastGroups[i] = kNullReference;
        }
        for (int32_t k = 0; k < keptCount; ++k) {
            reader->unicastDestinations[k] = kept[k].destination;
            reader->unicastGroups[k] = groupsOfKept[k];
        }
        for (int32_t i = 0; i < unicastCount; ++i) {
            reader->unicastDestinations[keptCount + i] = unicast[i].destination;
        }
        memmove(&unicast[keptCount], &unicast[0], sizeof(Registered) * (size_t)unicastCount);
        memcpy(&unicast[0], kept, sizeof(Registered) * (size_t)keptCount);
        unicastCount += keptCount;
        reader->unicastDestinationCount = unicastCount;
        for (int32_t i = 0; i < COMMEND_BE_READER_MULTICAST_DESTINATIONS_MAX; ++i) {
            reader->multicastDestinations[i] = i < multicastCount ? multicast[i].destination : kNullReference;
        }
        reader->multicastDestinationCount = multicastCount;
        reader->minimumSeparation = property->minimumSeparation;
        memcpy(reader->filterSignature, property->filterSignature, sizeof(reader->filterSignature));
        if (property->filterIndex != COMMEND_FILTER_INDEX_UNCHANGED) {
            reader->filterIndex = property->filterIndex;
        }
    }

    /* Every destination that serves the reader joins its group. */
    const bool multicastReader = multicastCount > 0;
    if (!firstAssertion && wasMulticastReader != multicastReader) {
        /* The reader changed kind: it leaves the groups of the other kind and joins its own anew. */
        if (multicastReader) {
            for (int32_t i = 0; i < unicastCount; ++i) {
                if (!unicast[i].isNew &&
                    gotoGroup(self, &groups, a.writerObjectId, &unicast[i].destination, 0, worker)) {
                    COMMENDBeWriterService_removeGroup(self, a.writerObjectId, a.writerRO, a.writerRW, reader,
                                                       &readerReference, &groups, &a.holds, worker);
                }
                reader->unicastGroups[i] = kNullReference;
            }
        }
        for (int32_t i = 0; i < multicastCount; ++i) {
            multicast[i].isNew = true;
        }
        for (int32_t i = 0; i < unicastCount; ++i) {
            unicast[i].isNew = true;
            /*
             * A destination kept from the reader's multicast time served no group, so nothing kept how it is
             * reached: ask the sender again, and give back the extra registration that costs.
             */
            QELNetioLocator locator;
            if (!multicastReader && unicast[i].transportClassIds == nullptr &&
                locatorOf(self, &locator, &unicast[i].destination, worker)) {
                REDAWeakReference again = kNullReference;
                if (registerDestination(&a, &again, &unicast[i].transportCount, &unicast[i].transportClassIds,
                                        &locator)) {
                    self->facade->removeDestination(self->facade, nullptr, &again, worker);
                }
            }
        }
    }
    const int32_t count = multicastReader ? multicastCount : unicastCount;
    Registered *served = multicastReader ? multicast : unicast;
    for (int32_t i = 0; i < count; ++i) {
        if (!joinGroup(&a, &groups, &pairs, &readerReference, reader, expectsInlineQos, &oldSeparation, i,
                       &served[i].destination, multicastReader ? 1 : 0, served[i].isNew, firstAssertion,
                       served[i].transportCount, served[i].transportClassIds)) {
            ok = QEL_FALSE;
        }
        served[i].transportClassIds = nullptr;
    }
    /* A multicast reader's unicast destinations are recorded but serve no group. */
    if (multicastReader) {
        for (int32_t i = 0; i < unicastCount; ++i) {
            if (unicast[i].transportClassIds != nullptr) {
                REDAFastBufferPool_returnBuffer(a.writerRO->base.transportPool, unicast[i].transportClassIds);
            }
        }
    }
    if (wordOut != nullptr) {
        *wordOut = 0;
    }
    return ok;
}

QELBool COMMENDBeWriterService_removeRemoteReader(COMMENDWriterService *service, uint32_t writerObjectId,
                                                  const void *remoteReaderGuid, REDAWorker *worker)
{
    if (service == nullptr || remoteReaderGuid == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDBeWriterService *self = COMMENDBeWriterService_of(service);
    COMMENDBeWriterCursor writers;
    COMMENDBeWriterCursor readers;
    COMMENDBeWriterCursor groups;
    COMMENDBeWriterCursor pairs;
    if (!writers.start(self->writerCursor[0], COMMEND_BE_WRITER_TABLE_NAME, worker)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(writers.cursor, nullptr, &writerObjectId)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    const COMMENDBeWriterRO *writerRO = (const COMMENDBeWriterRO *)REDACursor_getReadOnlyArea(writers.cursor);
    if (!readers.start(self->remoteReaderCursor[0], COMMEND_BE_REMOTE_READER_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    const COMMENDRemoteEndpointKey key = COMMENDBeWriterService_readerKey(writerObjectId, remoteReaderGuid);
    if (!REDACursor_gotoKeyEqual(readers.cursor, nullptr, &key)) {
        char text[64];
        snprintf(text, sizeof(text), "%#X,%#X,%#X,%#X,%#X", key.localObjectId, key.remoteGuid[0], key.remoteGuid[1],
                 key.remoteGuid[2], key.remoteGuid[3]);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, text);
        return QEL_FALSE;
    }
    REDAWeakReference readerReference = kNullReference;
    if (!REDACursor_getWeakReference(readers.cursor, nullptr, &readerReference)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "failed to get remoteWR");
        return QEL_FALSE;
    }
    COMMENDBeRemoteReaderRW *record = (COMMENDBeRemoteReaderRW *)readers.modify();
    COMMENDBeWriterRW *writerRW = (COMMENDBeWriterRW *)writers.modify();
    if (record == nullptr || writerRW == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "Modify writer RW area");
        return QEL_FALSE;
    }
    MIGInterceptorHandleList_removeRemoteReader(&writerRW->secureDestination, &record->interceptorHandles);
    COMMENDBeWriterHolds holds;
    holds.writer = &writers;
    const COMMENDBeRemoteReaderRW reader = *record;
    readers.release();
    if (!REDACursor_removeRecord(readers.cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_BE_REMOTE_READER_TABLE_NAME);
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    if (!groups.start(self->groupCursor[0], COMMEND_BE_GROUP_TABLE_NAME, worker, true) ||
        !pairs.start(self->readerGroupCursor, COMMEND_BE_WRITER_READER_GROUP_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    const bool multicastReader = reader.multicastDestinationCount > 0;
    const REDAWeakReference *served = multicastReader ? reader.multicastDestinations : reader.unicastDestinations;
    const int32_t servedCount = multicastReader ? reader.multicastDestinationCount : reader.unicastDestinationCount;
    for (int32_t i = 0; i < servedCount; ++i) {
        int32_t maxMessageSize = 0;
        if (!COMMENDBeWriterService_maxMessageSize(self, &maxMessageSize, &served[i], worker)) {
            ok = QEL_FALSE;
            continue;
        }
        const COMMENDBeGroupKey groupKey =
            COMMENDBeWriterService_groupKey(writerObjectId, maxMessageSize, &served[i], multicastReader ? 1 : 0);
        if (!REDACursor_gotoKeyEqual(groups.cursor, nullptr, &groupKey)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, COMMEND_BE_GROUP_TABLE_NAME);
            ok = QEL_FALSE;
            continue;
        }
        if (!COMMENDBeWriterService_removeGroup(self, writerObjectId, writerRO, writerRW, &reader, &readerReference,
                                                &groups, &holds, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "group");
            ok = QEL_FALSE;
        }
    }
    COMMENDBeReaderDestinationKey first;
    memset(&first, 0, sizeof(first));
    first.writerObjectId = writerObjectId;
    first.first = readerReference;
    first.second.manager = nullptr;
    first.second.slot = INT32_MIN;
    QELBool positioned = REDACursor_gotoKeyLargerOrEqual(pairs.cursor, nullptr, &first);
    while (positioned) {
        const COMMENDBeReaderDestinationKey *pairKey =
            (const COMMENDBeReaderDestinationKey *)REDACursor_getKey(pairs.cursor);
        if (pairKey == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "readerGroupKey");
            ok = QEL_FALSE;
            break;
        }
        if (pairKey->writerObjectId != writerObjectId || !sameReference(&pairKey->first, &readerReference)) {
            break;
        }
        if (!COMMENDBeWriterService_removeReaderGroup(writerRO, &pairs)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "readerGroup record");
            ok = QEL_FALSE;
        }
        positioned = REDACursor_gotoNext(pairs.cursor);
    }
    for (int32_t i = 0; i < reader.multicastDestinationCount; ++i) {
        self->facade->removeDestination(self->facade, nullptr, &reader.multicastDestinations[i], worker);
    }
    for (int32_t i = 0; i < reader.unicastDestinationCount; ++i) {
        self->facade->removeDestination(self->facade, nullptr, &reader.unicastDestinations[i], worker);
    }
    return ok;
}

QELBool COMMENDBeWriterService_invalidateRemoteReaderFilter(COMMENDWriterService *service, uint32_t writerObjectId,
                                                            const void *remoteReaderGuid, REDAWorker *worker)
{
    if (service == nullptr || remoteReaderGuid == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDBeWriterService *self = COMMENDBeWriterService_of(service);
    COMMENDBeWriterCursor readers;
    COMMENDBeWriterCursor groups;
    if (!readers.start(self->remoteReaderCursor[0], COMMEND_BE_REMOTE_READER_TABLE_NAME, worker) ||
        !groups.start(self->groupCursor[0], COMMEND_BE_GROUP_TABLE_NAME, worker)) {
        return QEL_FALSE;
    }
    const COMMENDRemoteEndpointKey key = COMMENDBeWriterService_readerKey(writerObjectId, remoteReaderGuid);
    if (!REDACursor_gotoKeyEqual(readers.cursor, nullptr, &key)) {
        char text[64];
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s,
                REDAOrderedDataType_quadIntText(key.remoteGuid, text, sizeof(text)));
        return QEL_FALSE;
    }
    REDAWeakReference readerReference = kNullReference;
    if (!REDACursor_getWeakReference(readers.cursor, nullptr, &readerReference)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "failed to get remoteWR");
        return QEL_FALSE;
    }
    COMMENDBeRemoteReaderRW *reader = (COMMENDBeRemoteReaderRW *)readers.modify();
    if (reader == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_BE_REMOTE_READER_TABLE_NAME);
        return QEL_FALSE;
    }
    const bool multicastReader = reader->multicastDestinationCount > 0;
    const REDAWeakReference *served = multicastReader ? reader->multicastDestinations : reader->unicastDestinations;
    const int32_t servedCount = multicastReader ? reader->multicastDestinationCount : reader->unicastDestinationCount;
    if (servedCount == 0) {
        return QEL_TRUE;
    }
    QELBool ok = QEL_TRUE;
    for (int32_t i = 0; i < servedCount; ++i) {
        if (!gotoGroup(self, &groups, writerObjectId, &served[i], multicastReader ? 1 : 0, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, COMMEND_BE_GROUP_TABLE_NAME);
            ok = QEL_FALSE;
            continue;
        }
        COMMENDBeGroupRW *group = (COMMENDBeGroupRW *)groups.modify();
        if (group == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_BE_GROUP_TABLE_NAME);
            ok = QEL_FALSE;
            continue;
        }
        COMMENDBeWriterService_removeReaderFromGroupSlots(group, &readerReference, reader->filterIndex);
        groups.release();
    }
    reader->filterIndex = COMMEND_FILTER_INDEX_NONE;
    return ok;
}

QELBool COMMENDBeWriterService_getMatchedDestinations(COMMENDWriterService *service, int32_t *countInOut,
                                                      QELNetioLocator *locators, const REDAWeakReference *writer,
                                                      REDAWorker *worker)
{
    if (service == nullptr || countInOut == nullptr || writer == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDBeWriterService *self = COMMENDBeWriterService_of(service);
    const int32_t room = locators != nullptr ? *countInOut : 0;
    COMMENDBeWriterCursor writers;
    COMMENDBeWriterCursor groups;
    if (!writers.start(self->writerCursor[1], COMMEND_BE_WRITER_TABLE_NAME, worker) ||
        !groups.start(self->groupCursor[1], COMMEND_BE_GROUP_TABLE_NAME, worker)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(writers.cursor, nullptr, writer)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_BE_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    const uint32_t writerObjectId = *(const uint32_t *)REDACursor_getKey(writers.cursor);
    const COMMENDBeGroupKey nullKey = COMMENDBeWriterService_groupKey(writerObjectId, -1, &kNullReference, 0);
    int32_t count = 0;
    QELBool ok = QEL_TRUE;
    QELBool positioned = REDACursor_gotoKeyLargerOrEqual(groups.cursor, nullptr, &nullKey);
    while (positioned) {
        const COMMENDBeGroupKey *key = (const COMMENDBeGroupKey *)REDACursor_getKey(groups.cursor);
        if (key->writerObjectId != writerObjectId) {
            break;
        }
        if (!COMMENDBeWriterService_isNullReference(&key->destination)) {
            if (locators != nullptr) {
                /* The caller sized the array; past its room only the count goes on. */
                if (count < room) {
                    if (!locatorOf(self, &locators[count], &key->destination, worker)) {
                        ok = QEL_FALSE;
                    }
                } else {
                    ok = QEL_FALSE;
                }
            }
            ++count;
        }
        positioned = REDACursor_gotoNext(groups.cursor);
    }
    if (!ok && locators != nullptr && count > room) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_AVAILABLE_SPACE_dd, room, count);
    }
    *countInOut = count;
    return ok;
}
