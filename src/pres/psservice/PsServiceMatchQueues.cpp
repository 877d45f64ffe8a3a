#include <stddef.h>
#include <string.h>

#include "pres/psservice/PsReaderMatchI.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsServiceStatusDelivery.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorQueue.h"
#include "pres/readerqueue/PsReaderQueue.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/*
 * A reader-side match's states in the reader's queues: one per queue that serves the remote writer's session, each
 * linked on the match so that reception finds them, and given back when the match ends.
 */

namespace {

MIGRtpsGuid psQueuesGuid(const uint32_t words[4])
{
    MIGRtpsGuid guid;
    memcpy(&guid, words, sizeof(guid));
    return guid;
}

/* One queue's state for the remote writer; null with the queue's reason. */
void *psQueuesGetState(void *queue, bool keyed, int32_t *reason, REDASequenceNumber *firstSn, const MIGRtpsGuid *guid,
                       bool exempt, const PRESPsServiceRemoteWriterRO *ro, const PRESPsServiceRemoteWriterRW *rw)
{
    const MIGRtpsGuid virtualGuid = psQueuesGuid(ro->virtualGuid);
    const MIGRtpsGuid groupVirtualGuid = psQueuesGuid(ro->groupVirtualGuid);
    QELBool autopurge = QEL_FALSE;
    if (!PRESPropertyQosPolicy_getBooleanValue(&rw->property, &autopurge, "dds.data_writer.autopurge_virtual_guid")) {
        autopurge = QEL_FALSE;
    }
    if (keyed) {
        const PRESCstReaderCollatorEntityName name = {ro->publicationName.name, ro->publicationName.role_name};
        /*
         * A writer sends the first representation it lists, as matching takes it; the others it lists are not
         * what its data comes in. The collator files that data under the key hash of what is sent.
         */
        PRESDataRepresentationQosPolicy sent = ro->dataRepresentation;
        if (sent.length > 1) {
            sent.length = 1;
        }
        uint32_t mask = 0;
        PRESDataRepresentationQosPolicy_toMask(&sent, &mask);
        const uint64_t durability =
            (uint64_t)(uint32_t)ro->durability.kind | (uint64_t)(uint32_t)ro->durability.direct_communication << 32;
        return PRESCstReaderCollator_getRemoteWriterQueue(
            (PRESCstReaderCollator *)queue, reason, firstSn, guid, &virtualGuid, &groupVirtualGuid,
            &rw->lifespanDuration, durability, ro->serviceKind, &name,
            ro->reliable ? PRES_READER_QUEUE_RELIABILITY_RELIABLE : PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT,
            &ro->maxBlockingTime, autopurge, (int32_t)mask, exempt ? QEL_TRUE : QEL_FALSE);
    }
    PRESPsReaderQueueRemoteWriterSettings settings;
    memset(&settings, 0, sizeof(settings));
    settings.remoteWriterGuid = *guid;
    settings.virtualWriterGuid = virtualGuid;
    settings.secondVirtualWriterGuid = groupVirtualGuid;
    settings.lifespan = rw->lifespanDuration;
    settings.writerDurability[0] = ro->durability.kind;
    settings.writerDurability[1] = ro->durability.direct_communication;
    settings.serviceKind = ro->serviceKind;
    settings.roleName = ro->publicationName.role_name;
    settings.writerPresentation[0] = ro->presentation.access_scope;
    settings.writerPresentation[1] = ro->presentation.coherent_access;
    settings.writerPresentation[2] = ro->presentation.ordered_access;
    settings.autopurgeVirtualGuid = autopurge;
    return PRESPsReaderQueue_getRemoteWriterQueue((PRESPsReaderQueue *)queue, reason, firstSn, &settings,
                                                  exempt ? QEL_TRUE : QEL_FALSE);
}

REDAInlineListNode *psQueuesNodeOf(void *state, bool keyed, PRESPsServiceMatchRW *match)
{
    if (keyed) {
        return &PRESCstReaderCollator_getRemoteWriterQueueNode((PRESCstReaderCollatorRemoteWriterQueue *)state)->node;
    }
    return PRESPsReaderQueue_getRemoteWriterQueueNode(match, (PRESPsReaderQueueRemoteWriterQueue *)state);
}

} // namespace

QELBool PRESPsService_assertRemoteWriterInRrwTable(PRESPsServiceMatchRW **match, QELBool *alreadyExisted,
                                                   PRESPsReader *reader, REDACursor *cursor,
                                                   REDAWeakReference *reference, const PRESPsServiceMatchKey *key,
                                                   const PRESPsServiceMatchRO *readOnlyArea,
                                                   REDAExclusiveArea *recordArea)
{
    QELBool existed = QEL_FALSE;
    *match = (PRESPsServiceMatchRW *)REDACursor_assertAndModifyReadWriteArea(cursor, nullptr, &existed, reference, key,
                                                                             readOnlyArea, recordArea);
    if (*match == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ASSERT_s, "pres reader matching remote writer");
        return QEL_FALSE;
    }
    if (alreadyExisted != nullptr) {
        *alreadyExisted = existed;
    }
    if (!existed) {
        ++reader->rrwRecordCount;
    }
    return QEL_TRUE;
}

QELBool PRESPsService_getMatchingRemoteWriterQueues(PRESPsService *, REDASequenceNumber *firstSn, QELBool topicQuery,
                                                    QELBool keyed, PRESPsReader *reader,
                                                    const MIGRtpsGuid *remoteWriter,
                                                    const PRESPsServiceRemoteWriterRO *remoteRO,
                                                    const PRESPsServiceRemoteWriterRW *remoteRW,
                                                    PRESPsServiceMatchRW *match)
{
    firstSn->high = 0;
    firstSn->low = 0;
    /* A TopicQuery session, or a channel other than the writer's own, is not held to the remote-writer limit. */
    const bool exempt = topicQuery || memcmp(remoteWriter, &match->remoteWriterGuid, sizeof(MIGRtpsGuid)) != 0;
    const int32_t limitReason =
        keyed ? PRES_CST_READER_COLLATOR_REASON_QUEUE_LIMIT : PRES_PS_READER_QUEUE_REASON_REFUSED;
    REDAInlineListNode *topicQueryNode = topicQuery ? REDAInlineList_getFirst(&reader->topicQueryQueues) : nullptr;
    bool first = true;
    while (true) {
        void *queue = nullptr;
        if (topicQuery) {
            if (topicQueryNode == nullptr) {
                break;
            }
            const PRESPsReaderTopicQueryQueue *entry = (const PRESPsReaderTopicQueryQueue *)topicQueryNode;
            queue = keyed ? (void *)entry->collator : (void *)entry->queue;
            topicQueryNode = REDAInlineListNode_getNext(topicQueryNode);
        } else {
            queue = keyed ? (void *)reader->enabled.collator : (void *)reader->enabled.queue;
        }
        if (queue != nullptr) {
            int32_t reason = 0;
            void *state =
                psQueuesGetState(queue, keyed != 0, &reason, firstSn, remoteWriter, exempt, remoteRO, remoteRW);
            if (state == nullptr) {
                if (reason != limitReason) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "remoteWriterQueue");
                    return QEL_FALSE;
                }
                QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_GET_s, "remoteWriterQueue");
                if (first && !topicQuery) {
                    match->refusedAtWriterLimit = 1;
                }
            } else {
                if (first && !topicQuery) {
                    match->refusedAtWriterLimit = 0;
                    if (keyed) {
                        match->collatorQueueState = state;
                    } else {
                        match->keylessQueueState = state;
                    }
                }
                REDAInlineList_addNodeToBackEA(&match->remoteWriterQueues, psQueuesNodeOf(state, keyed != 0, match));
            }
        }
        first = false;
        if (!topicQuery) {
            break;
        }
    }
    return QEL_TRUE;
}

void PRESPsService_returnMatchingRemoteWriterQueues(uint32_t *readStateMask, uint32_t *queryConditionMasks,
                                                    QELBool *anyChanged, PRESPsServiceMatchRW *match,
                                                    const QELNtpTime *timestamp, const QELNtpTime *now, QELBool keyed,
                                                    QELBool collatorFlag)
{
    uint32_t ignoredMask = 0;
    uint32_t ignoredChanges[1 + PRES_PS_READER_QUERY_INDEX_COUNT] = {};
    uint32_t *mask = readStateMask != nullptr ? readStateMask : &ignoredMask;
    uint32_t *changes = queryConditionMasks != nullptr ? queryConditionMasks : ignoredChanges;
    /*
     * The queues take the samples' timestamp, then now: the first stamps the no-writers marker the application reads
     * beside its samples, the second is the queue's own time of the state change.
     */
    REDAInlineListNode *node = nullptr;
    while ((node = REDAInlineList_getFirst(&match->remoteWriterQueues)) != nullptr) {
        REDAInlineList_removeNodeEA(node);
        QELBool changed = QEL_FALSE;
        if (keyed) {
            PRESCstReaderCollatorRemoteWriterQueue *state =
                (PRESCstReaderCollatorRemoteWriterQueue *)((PRESReaderQueueNodeWithOwner *)node)->owner;
            PRESCstReaderCollator *collator = PRESCstReaderCollator_getRemoteWriterQueueOwner(state);
            if (collator != nullptr) {
                /* What the writer counts delivered reaches the application before the writer's leaving does. */
                const QELBool committed = collatorFlag && PRESCstReaderCollator_commitAcknowledgedEntries(
                                                              collator, state, timestamp, now, mask, changes);
                changed = PRESCstReaderCollator_returnRemoteWriterQueue(collator, state, mask, changes, timestamp, now,
                                                                        collatorFlag) ||
                          committed;
            }
        } else {
            PRESPsReaderQueueRemoteWriterQueue *state =
                (PRESPsReaderQueueRemoteWriterQueue *)((char *)node -
                                                       offsetof(PRESPsReaderQueueRemoteWriterQueue, matchingNode));
            PRESPsReaderQueue *queue = PRESPsReaderQueue_getRemoteWriterQueueOwner(state);
            if (queue != nullptr) {
                changed = PRESPsReaderQueue_returnRemoteWriterQueue(
                    queue, state, mask, (PRESReaderQueueQueryConditionChanges *)changes, timestamp, now);
            }
        }
        if (changed && anyChanged != nullptr) {
            *anyChanged = QEL_TRUE;
        }
    }
    match->keylessQueueState = nullptr;
    match->collatorQueueState = nullptr;
}

void *PRESPsService_getOwnRemoteWriterQueueI(PRESPsServiceMatchRW *match, QELBool keyed)
{
    void *state = keyed ? match->collatorQueueState : match->keylessQueueState;
    if (state == nullptr) {
        return nullptr;
    }
    /* Only the listed nodes are known to be alive: the state itself is not read before one of them names it. */
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&match->remoteWriterQueues); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        const void *listed =
            keyed ? ((PRESReaderQueueNodeWithOwner *)node)->owner
                  : (const void *)((char *)node - offsetof(PRESPsReaderQueueRemoteWriterQueue, matchingNode));
        if (listed == state) {
            return state;
        }
    }
    match->keylessQueueState = nullptr;
    match->collatorQueueState = nullptr;
    return nullptr;
}

void PRESPsService_removeRemoteWriterQueues(uint32_t *readStateMask, uint32_t *queryConditionMasks, QELBool *anyChanged,
                                            PRESPsServiceMatchRW *match, const QELNtpTime *now, REDAWorker *,
                                            QELBool keyed, QELBool collatorFlag)
{
    PRESPsService_returnMatchingRemoteWriterQueues(readStateMask, queryConditionMasks, anyChanged, match, now, now,
                                                   keyed, collatorFlag);
}

void PRESPsService_notifyReaderQueueChangeI(PRESPsService *self, PRESPsReader *reader, QELBool dataChanged,
                                            uint32_t readStateMask, const uint32_t *queryConditionMasks,
                                            REDAWorker *worker)
{
    if (dataChanged) {
        reader->endpointEntity.dataAvailable = 1;
        PRESPsService_deliverDataAvailableI(self, reader, worker);
    }
    PRESPsReader_applyQueueStateChangesI(reader, readStateMask, queryConditionMasks, QEL_TRUE, worker);
}

void PRESPsService_firePendingReaderConditionsI(PRESPsReader *reader, REDAWorker *worker)
{
    PRESPsReader_triggerPendingReadConditions(reader, worker);
    if (reader->hasIndexConditions) {
        PRESPsReader_triggerPendingIndexConditions(reader, worker);
    }
}
