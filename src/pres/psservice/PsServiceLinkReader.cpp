#include <stdio.h>
#include <string.h>

#include "commend/BeReaderService.h"
#include "commend/SrReaderService.h"
#include "pres/participant/SecurityChannel.h"
#include "pres/psservice/PsServiceContentFilter.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "pres/readerqueue/VirtualWriterList.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/*
 * Linking local readers with remote writers: every channel of a remote
 * writer has its own record in "pres reader matching remote writer", a queue
 * in the reader and an entry in a reader protocol service.
 */

namespace {

const uint32_t kPsReaderStatelessWriterId = 0x000201C3u;
const uint32_t kPsReaderStatelessReaderId = 0x000201C4u;
/* A link waiting for the security channel tries again after this many 2^-32 s (about 10 ms). */
const uint64_t kPsLinkRetryFraction = 43000000u;

const char *psReaderTable(int32_t table)
{
    return PRESPsService_g_tableNames[table];
}

/* The remote writer as the candidate steps see it: its live area may be open (live) or not yet. */
struct PsRemoteWriter {
    const MIGRtpsGuid *guid;
    const PRESPsServiceRemoteWriterRO *ro;
    const PRESPsServiceRemoteWriterRW *copy;
    REDAWeakReference ref;
    REDACursor *cursor;
    PRESPsServiceRemoteWriterRW *live;
};

struct PsReaderLink {
    PRESPsService *self;
    REDAWorker *worker;
    REDACursor *readerCursor;
    REDACursor *matchCursor;
    PRESPsReader *reader;
    PRESPsServiceMatchSessionFilters results;
};

bool psReaderKeyless(uint32_t objectId)
{
    return PRESPsService_isKeylessReaderKindI(objectId);
}

PRESReaderQueueVirtualWriterList *psVirtualWriterList(const PRESPsReader *reader)
{
    const uint32_t objectId = reader->head.entity->guid.objectId;
    if (psReaderKeyless(objectId)) {
        return reader->enabled.queue != nullptr ? PRESPsReaderQueue_getVirtualWriterList(reader->enabled.queue)
                                                : nullptr;
    }
    return reader->enabled.collator != nullptr ? PRESCstReaderCollator_getVirtualWriterList(reader->enabled.collator)
                                               : nullptr;
}

MIGRtpsGuid psChannelGuid(const MIGRtpsGuid &guid, int32_t channel)
{
    MIGRtpsGuid channelGuid = guid;
    channelGuid.objectId += 256u * (uint32_t)channel;
    return channelGuid;
}

int32_t psChannelCount(const PRESPsServiceRemoteWriterRW *rw)
{
    return rw->sequenceNumberCount > 0 ? rw->sequenceNumberCount : 1;
}

/* Group-ordered access: the writer's channels join the reader's virtual writer list. */
void psRegisterGroupOrdered(const PRESPsReader *reader, const PsRemoteWriter &writer,
                            const PRESPsServiceRemoteWriterRW *rw)
{
    if (reader->presentation.access_scope < 2 || !rw->asserted || writer.ro->presentation.access_scope != 2) {
        return;
    }
    PRESReaderQueueVirtualWriterList *list = psVirtualWriterList(reader);
    if (list == nullptr) {
        return;
    }
    for (int32_t i = 0; i < psChannelCount(rw); ++i) {
        if (!PRESPsServiceRemoteWriter_isTopicQueryChannel(writer.ro, rw, i)) {
            const MIGRtpsGuid channelGuid = psChannelGuid(*writer.guid, i);
            PRESReaderQueueVirtualWriterList_assertRemoteWriter(list, &channelGuid);
        }
    }
}

int32_t psFillReachable(QELNetioLocator *out, int32_t room, const PRESPsServiceRemoteLocatorSeq &sequence)
{
    int32_t count = 0;
    for (int32_t i = 0; i < sequence.length && sequence.buffer != nullptr && count < room; ++i) {
        if (sequence.buffer[i].lossProbability < 1.0f) {
            out[count++] = sequence.buffer[i].locator;
        }
    }
    return count;
}

int32_t psFillChannel(QELNetioLocator *out, int32_t room, const PRESPsServiceRemoteWriterRW *rw, int32_t i)
{
    if (i >= rw->locatorFilters.count || rw->locatorFilters.filters == nullptr) {
        return 0;
    }
    const PRESLocatorQosPolicy &locators = rw->locatorFilters.filters[i].locators;
    int32_t count = 0;
    for (int32_t k = 0; k < locators.count && count < room; ++k) {
        out[count++] = locators.locator[k];
    }
    return count;
}

enum PsCandidateResult { PS_CANDIDATE_NEXT, PS_CANDIDATE_FAIL };

/*
 * One candidate remote writer for the reader whose area is open: the kind and type tests, the channel records
 * and their protocol entries, then the reader's statuses. openLive opens the writer's live area when the caller
 * has not; it is closed again before the statuses.
 */
template <typename OpenLive, typename CloseLive>
PsCandidateResult psLinkCandidate(PsReaderLink &link, PsRemoteWriter &writer, OpenLive openLive, CloseLive closeLive)
{
    PRESPsService *self = link.self;
    REDAWorker *worker = link.worker;
    PRESPsReader *reader = link.reader;
    PRESPsEndpointEntity *entity = reader->head.entity;
    const uint32_t readerId = entity->guid.objectId;
    const PRESPsServiceRemoteWriterRO *ro = writer.ro;
    const PRESPsServiceRemoteWriterRW *rw = writer.copy;

    if (!PRESPsService_isKindConsistentI(writer.guid->objectId, readerId)) {
        closeLive();
        PRESParticipant_incrementInconsistentTopicCount(self->participant, &entity->topic, worker);
        return PS_CANDIDATE_NEXT;
    }
    psRegisterGroupOrdered(reader, writer, rw);
    reader->remoteOffersXcdr2Only = ro->dataRepresentation.length == 1 && ro->dataRepresentation.value[0] == 2 ? 1 : 0;
    int32_t options[6] = {};
    PRESPsService_getLocalReaderTypeConsistency(reader, options);
    const REDAWeakReference remoteType = PRESPsService_typeObjectWeakReferenceI(rw->typeObject);
    const QELCdrTypeObjectAssignabilityProperty assignability = PRESPsService_assignabilityOptionsI(options);
    if (!PRESPsService_matchTopics(&remoteType, &reader->head.typeObject, nullptr, self, ro, &entity->topicType,
                                   &reader->qos.type_consistency, &assignability, QEL_TRUE, 0, worker)) {
        closeLive();
        PRESParticipant_incrementInconsistentTopicCount(self->participant, &entity->topic, worker);
        return PS_CANDIDATE_NEXT;
    }
    const bool partitionsOk =
        PRESPsService_hasMatchingPartitions(&rw->partition, &reader->head.partition, self, worker) != 0;
    const bool durabilityOk = PRESPsService_isDirectMatchAllowedForRemoteWriter(reader, ro) != 0;
    int32_t filterCode = 0;
    bool pairOk = false;
    if (partitionsOk && durabilityOk) {
        filterCode = PRESPsService_hasMatchingFilter(
            self, &rw->locatorFilters, PRESPsService_getReaderContentFilterPropertyI(reader), &link.results);
        pairOk = filterCode != 0;
    }
    PRESPsServiceRemoteWriterRW *live = openLive();
    if (live == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, psReaderTable(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
        return PS_CANDIDATE_FAIL;
    }
    PRESPsServiceIncompatibleQosStatus copy = reader->requestedIncompatibleQos;
    bool qosTested = false;
    bool linkedAny = false;
    bool notify = false;
    const bool userReader = PRESPsService_isCountedKindI(readerId);
    const bool keyed = !psReaderKeyless(readerId);
    const bool delegated = reader->delegateReliability != 0 &&
                           (reader->qos.durability.kind == 2 || reader->qos.durability.kind == 3) &&
                           reader->qos.service.kind != 1 && ro->serviceKind != 1;
    const int32_t maximum = self->matchingReaderWriterPairs.maximal;
    for (int32_t i = 0; i < psChannelCount(rw); ++i) {
        const MIGRtpsGuid channelGuid = psChannelGuid(*writer.guid, i);
        const bool topicQuery = PRESPsServiceRemoteWriter_isTopicQueryChannel(ro, rw, i);
        PRESPsServiceMatchKey key = {};
        memcpy(key.remoteGuid, &channelGuid, sizeof(key.remoteGuid));
        key.localObjectId = readerId;
        const PRESPsServiceMatchRO matchRO = {entity->self, writer.ref, topicQuery ? 1 : 0};
        if (userReader && maximum >= 0 && self->readerMatchCount >= maximum) {
            if (!REDACursor_gotoKeyEqual(link.matchCursor, nullptr, &key)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_EXCEED_MAXIMUM_COUNT_sd,
                        psReaderTable(PRES_PS_SERVICE_TABLE_READER_MATCHING), (int)maximum);
            }
            continue;
        }
        PRESPsServiceMatchRW *match = nullptr;
        QELBool existed = QEL_FALSE;
        REDAWeakReference matchRef = REDA_WEAK_REFERENCE_INITIALIZER;
        if (!PRESPsService_assertRemoteWriterInRrwTable(&match, &existed, reader, link.matchCursor, &matchRef, &key,
                                                        &matchRO,
                                                        REDACursor_getRecordExclusiveArea(link.readerCursor))) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ASSERT_s,
                    psReaderTable(PRES_PS_SERVICE_TABLE_READER_MATCHING));
            closeLive();
            return PS_CANDIDATE_FAIL;
        }
        if (existed) {
            REDACursor_finishReadWriteArea(link.matchCursor);
            continue;
        }
        match->state = PRES_PS_SERVICE_MATCH_STATE_UNLINKED;
        match->serviceFlags = 0;
        match->historicalSn = {-1, 0xFFFFFFFFu};
        match->bestEffortOrDelegated = topicQuery || delegated ? 1 : 0;
        match->waitsForHistoricalData = match->bestEffortOrDelegated ? 0 : (reader->takeSnapshot == 0 ? 1 : 0);
        match->committedSn = {0, 1};
        match->remoteWriterGuid = *writer.guid;
        if (!qosTested && pairOk) {
            qosTested = true;
            pairOk = PRESPsService_isRemoteWriterLocalReaderCompatible(&copy, self, writer.guid, ro, rw, reader,
                                                                       worker) != 0;
        }
        match->matched = pairOk ? 1 : 0;
        if ((filterCode == 0 || filterCode == 3) && i < link.results.length && link.results.buffer != nullptr) {
            match->matched = match->matched && link.results.buffer[i * PRES_PS_SERVICE_MATCH_FILTER_STRIDE] != 0;
        }
        if (!match->matched) {
            REDACursor_finishReadWriteArea(link.matchCursor);
            continue;
        }
        const bool protectedWriter = (ro->securityInfo.endpointAttributes & 0x18u) != 0;
        if (!PRESPsService_assertMatchSecurity(self, &entity->security, protectedWriter ? QEL_TRUE : QEL_FALSE, &key, i,
                                               match, worker)) {
            /* Not linked: the next change of either side that finds the channel compatible links it as new. */
            match->matched = 0;
            REDACursor_finishReadWriteArea(link.matchCursor);
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "process match security");
            continue;
        }
        match->newlyMatched = linkedAny ? 0 : 1;
        REDASequenceNumber firstSn = {-1, 0xFFFFFFFFu};
        const bool readerReliable = reader->head.reliable != 0;
        const bool writerReliable = ro->reliable != 0;
        if ((!readerReliable || writerReliable) &&
            !PRESPsService_getMatchingRemoteWriterQueues(self, &firstSn, topicQuery ? QEL_TRUE : QEL_FALSE,
                                                         keyed ? QEL_TRUE : QEL_FALSE, reader, &channelGuid, ro, rw,
                                                         match)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "remoteWriterQueue");
            REDACursor_finishReadWriteArea(link.matchCursor);
            closeLive();
            return PS_CANDIDATE_FAIL;
        }
        char guidText[64];
        REDAOrderedDataType_quadIntText(&channelGuid, guidText, sizeof(guidText));
        void *security[4] = {};
        PRESPsService_getMatchSessionSecurity(&match->security, security, 0);
        if (readerReliable && writerReliable && !delegated) {
            COMMENDSrReaderServiceRemoteWriterProperty property = {};
            property.windowLimit = ro->sendQueueSize;
            property.nackBitsLimit = ro->sendQueueSize;
            property.unicastLocatorCount =
                psFillReachable(property.unicastLocators, COMMEND_READER_UNICAST_LOCATORS_MAX, rw->unicastLocators);
            property.multicastLocatorCount =
                psFillChannel(property.multicastLocators, COMMEND_READER_UNICAST_LOCATORS_MAX, rw, i);
            property.lastAvailableSn = {0, 0};
            if (i < rw->sequenceNumberCount && rw->sequenceNumbers != nullptr) {
                property.lastAvailableSn = rw->sequenceNumbers[i];
            }
            /* A TopicQuery session starts from nothing its queues knew. */
            property.lastReceivedSn = topicQuery ? REDASequenceNumber{-1, 0xFFFFFFFFu} : firstSn;
            property.relativeStart = ro->serviceKind == 1 ? QEL_TRUE : QEL_FALSE;
            property.zeroBasedFragmentNumbers = ro->vendorId == 0x0101 && ro->productVersion.major < 6;
            int32_t shmem = 0;
            if (!PRESParticipant_getLocalOrRemoteParticipantShmemTransportCompatibility(self->participant, &shmem,
                                                                                        &writer.guid->prefix, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                        "getLocalOrRemoteParticipantShmemTransportCompatibility");
                REDACursor_finishReadWriteArea(link.matchCursor);
                closeLive();
                return PS_CANDIDATE_FAIL;
            }
            property.shmemIncompatible = shmem;
            for (int k = 0; k < 4; ++k) {
                property.interceptorHandles[k] = (MIGInterceptorHandle)security[k];
            }
            property.protectedSubmessagesOnly =
                PRESPsService_remoteProtectsSubmessagesI(self, ro->securityInfo.endpointAttributes);
            if (readerId == PRES_PS_SERVICE_VOLATILE_SECURE_READER_ID) {
                REDACursor_clearReadWriteAreaOwner(link.matchCursor);
            }
            COMMENDReaderService *srr = self->srr;
            if (srr == nullptr || srr->assertRemoteWriter == nullptr ||
                !srr->assertRemoteWriter(srr, readerId, &channelGuid, &matchRef, &matchRef, &property, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "srr->assertRemoteWriter");
                REDACursor_finishReadWriteArea(link.matchCursor);
                closeLive();
                return PS_CANDIDATE_FAIL;
            }
            QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_ASSERT_REMOTE_sxs, guidText, readerId, "reliable reader");
            match->serviceFlags |= PRES_PS_SERVICE_MATCH_RELIABLE;
        }
        if (writer.guid->objectId == kPsReaderStatelessWriterId) {
            int32_t word = 0;
            COMMENDReaderService *anonr = self->anonr;
            if (anonr == nullptr || anonr->assertRemoteWriter == nullptr ||
                !anonr->assertRemoteWriter(anonr, readerId, &channelGuid, &entity->self, nullptr, &word, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "anonr->assertRemoteWriter");
                REDACursor_finishReadWriteArea(link.matchCursor);
                closeLive();
                return PS_CANDIDATE_FAIL;
            }
            QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_ASSERT_REMOTE_sxs, guidText, readerId, "anon reader");
            match->serviceFlags |= PRES_PS_SERVICE_MATCH_ANONYMOUS;
        } else if (!readerReliable || delegated) {
            COMMENDBeReaderServiceRemoteWriterProperty property = {};
            property.locatorCount = psFillChannel(property.locators, COMMEND_READER_UNICAST_LOCATORS_MAX, rw, i);
            property.protectedSubmessagesOnly =
                PRESPsService_remoteProtectsSubmessagesI(self, ro->securityInfo.endpointAttributes);
            COMMENDReaderService *ber = self->ber;
            if (ber == nullptr || ber->assertRemoteWriter == nullptr ||
                !ber->assertRemoteWriter(ber, readerId, &channelGuid, &matchRef, &matchRef, &property, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "ber->assertRemoteWriter");
                REDACursor_finishReadWriteArea(link.matchCursor);
                closeLive();
                return PS_CANDIDATE_FAIL;
            }
            QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_ASSERT_REMOTE_sxs, guidText, readerId,
                    "best effort reader");
            match->serviceFlags |= PRES_PS_SERVICE_MATCH_BEST_EFFORT;
        }
        if (match->waitsForHistoricalData) {
            ++reader->pendingHistoricalCount;
        }
        /* Linked is alive: the liveliness check counts the writer down from here. */
        match->state = PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
        ++live->matchedReaderCount;
        ++live->activeCount;
        if (!linkedAny && userReader) {
            /* The pair raises the service's count once; this record remembers it for the removal. */
            match->raisedServiceCount = 1;
        }
        linkedAny = true;
        const bool waitsForTokens = match->security.remoteCryptoHandle != nullptr && !match->tokensComplete;
        if (!waitsForTokens && match->newlyMatched) {
            match->counted = 1;
            notify = true;
        }
        REDACursor_finishReadWriteArea(link.matchCursor);
    }
    closeLive();
    if (linkedAny && userReader) {
        ++self->readerMatchCount;
    }
    /* The statuses below reach listeners, which may reach the reader through their own cursors. */
    REDACursor_clearReadWriteAreaOwner(link.readerCursor);
    if (notify) {
        PRESPsService_updateSubscriptionMatchedStatus(self, reader, writer.guid, PRES_PS_SERVICE_MATCH_NEW_ACTIVE,
                                                      worker);
        QEL_LOG(PRES_PS_SERVICE_LOG_LEVEL_CONTENT, PRES_PS_SERVICE_LOG_LIVELINESS_CHANGE_ss, "reader", "NEW ACTIVE");
        if ((readerId & 0x80u) == 0 && self->statusListener.onNewMatchingPair != nullptr) {
            self->statusListener.onNewMatchingPair(self->statusListener.listenerData, &entity->guid, writer.guid,
                                                   worker);
        }
    }
    if (!pairOk && qosTested && partitionsOk && durabilityOk && filterCode != 0) {
        const uint32_t kind = readerId & 0xFFu;
        PRESPsService_deliverIncompatibleQosI(self, &reader->head, &reader->requestedIncompatibleQos, copy, 0x40u, 9,
                                              kind != 0x3Cu && kind != 0x3Du, worker);
    }
    return PS_CANDIDATE_NEXT;
}

/* Cursors finished in reverse order and the filter results given back on every exit. */
struct PsReaderLinkScope {
    PsReaderLink *link;
    REDACursor *cursors[3] = {};
    int32_t count = 0;
    ~PsReaderLinkScope()
    {
        PRESPsService_returnMatchFilterResultsI(link->self, &link->results);
        while (count > 0) {
            REDACursor_finish(cursors[--count]);
        }
    }
    REDACursor *start(int32_t table, int32_t which, bool lock)
    {
        REDACursor *cursor = PRESPsService_startCursorI(link->self, table, which, link->worker);
        if (cursor == nullptr) {
            return nullptr;
        }
        cursors[count++] = cursor;
        if (lock && !REDACursor_lockTable(cursor, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_LOCK_s, PRESPsService_g_tableNames[table]);
            return nullptr;
        }
        return cursor;
    }
};

} // namespace

QELBool PRESPsService_linkToRemoteWriter(PRESPsService *self, const REDAWeakReference *readerRef, REDAWorker *worker)
{
    PsReaderLink link = {};
    link.self = self;
    link.worker = worker;
    PsReaderLinkScope scope;
    scope.link = &link;
    link.readerCursor = scope.start(PRES_PS_SERVICE_TABLE_READER, 6, false);
    link.matchCursor =
        link.readerCursor != nullptr ? scope.start(PRES_PS_SERVICE_TABLE_READER_MATCHING, 0, true) : nullptr;
    REDACursor *writers = link.matchCursor != nullptr ? scope.start(PRES_PS_SERVICE_TABLE_REMOTE_WRITER,
                                                                    PRES_PS_SERVICE_LINK_REMOTE_CURSOR, true)
                                                      : nullptr;
    if (writers == nullptr) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(link.readerCursor, nullptr, readerRef)) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_GOTO_WR_s, psReaderTable(PRES_PS_SERVICE_TABLE_READER));
        return QEL_TRUE;
    }
    link.reader = REDACursor_getKey(link.readerCursor) != nullptr
                      ? (PRESPsReader *)REDACursor_modifyReadWriteArea(link.readerCursor, nullptr)
                      : nullptr;
    if (link.reader == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, psReaderTable(PRES_PS_SERVICE_TABLE_READER));
        return QEL_FALSE;
    }
    PRESPsReader *reader = link.reader;
    if (reader->head.entity == nullptr || reader->head.entity->state != 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s,
                psReaderTable(PRES_PS_SERVICE_TABLE_READER));
        REDACursor_finishReadWriteArea(link.readerCursor);
        return QEL_TRUE;
    }
    if (reader->deadlineReschedule) {
        if (!PRESPsService_updateDeadline(self, reader, 1, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "updateDeadline");
            REDACursor_finishReadWriteArea(link.readerCursor);
            return QEL_FALSE;
        }
        reader->deadlineReschedule = 0;
    }
    if ((reader->head.protocolFlags & 0x1u) == 0) {
        REDACursor_finishReadWriteArea(link.readerCursor);
        return QEL_TRUE;
    }
    QELBool result = QEL_TRUE;
    REDACursor_gotoTop(writers);
    while (result && REDACursor_gotoNext(writers)) {
        PsRemoteWriter writer = {};
        writer.guid = (const MIGRtpsGuid *)REDACursor_getKey(writers);
        writer.ro = (const PRESPsServiceRemoteWriterRO *)REDACursor_getReadOnlyArea(writers);
        if (writer.guid == nullptr || writer.ro == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s,
                    psReaderTable(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
            result = QEL_FALSE;
            break;
        }
        const bool sameTopic = PRESParticipant_equalTopicName(self->participant, &writer.ro->topicType,
                                                              &reader->head.entity->topicType, nullptr, worker) != 0;
        PRESPsServiceRemoteWriterRW *live =
            (PRESPsServiceRemoteWriterRW *)REDACursor_modifyReadWriteArea(writers, nullptr);
        if (live == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s,
                    psReaderTable(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
            result = QEL_FALSE;
            break;
        }
        if (!sameTopic) {
            if (PRESPsService_isKindConsistentI(writer.guid->objectId, reader->head.entity->guid.objectId)) {
                psRegisterGroupOrdered(reader, writer, live);
            }
            REDACursor_finishReadWriteArea(writers);
            continue;
        }
        const PRESPsServiceRemoteWriterRW copy = *live;
        if (!copy.asserted) {
            REDACursor_finishReadWriteArea(writers);
            continue;
        }
        if (!REDACursor_getWeakReference(writers, nullptr, &writer.ref)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s,
                    psReaderTable(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
            REDACursor_finishReadWriteArea(writers);
            result = QEL_FALSE;
            break;
        }
        writer.copy = &copy;
        bool open = true;
        if (psLinkCandidate(
                link, writer, [&]() { return live; },
                [&]() {
                    if (open) {
                        REDACursor_finishReadWriteArea(writers);
                        open = false;
                    }
                }) == PS_CANDIDATE_FAIL) {
            result = QEL_FALSE;
        }
    }
    REDACursor_finishReadWriteArea(link.readerCursor);
    return result;
}

QELBool PRESPsService_linkToLocalReader(PRESPsService *self, const REDAWeakReference *writerRef, REDAWorker *worker)
{
    PsReaderLink link = {};
    link.self = self;
    link.worker = worker;
    PsReaderLinkScope scope;
    scope.link = &link;
    link.readerCursor = scope.start(PRES_PS_SERVICE_TABLE_READER, 6, false);
    link.matchCursor =
        link.readerCursor != nullptr ? scope.start(PRES_PS_SERVICE_TABLE_READER_MATCHING, 0, true) : nullptr;
    REDACursor *writers = link.matchCursor != nullptr ? scope.start(PRES_PS_SERVICE_TABLE_REMOTE_WRITER,
                                                                    PRES_PS_SERVICE_LINK_REMOTE_CURSOR, false)
                                                      : nullptr;
    if (writers == nullptr) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(writers, nullptr, writerRef)) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_GOTO_WR_s, psReaderTable(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
        return QEL_TRUE;
    }
    PsRemoteWriter writer = {};
    writer.guid = (const MIGRtpsGuid *)REDACursor_getKey(writers);
    writer.ro = (const PRESPsServiceRemoteWriterRO *)REDACursor_getReadOnlyArea(writers);
    writer.ref = *writerRef;
    if (writer.guid == nullptr || writer.ro == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, psReaderTable(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
        return QEL_FALSE;
    }
    PRESPsServiceRemoteWriterRW copy;
    if (!REDACursor_copyReadWriteArea(writers, nullptr, &copy, (int32_t)sizeof(copy), 0, QEL_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_IN_TABLE_s,
                psReaderTable(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
        return QEL_FALSE;
    }
    if (!copy.asserted) {
        return QEL_TRUE;
    }
    writer.copy = &copy;
    QELBool result = QEL_TRUE;
    REDACursor_gotoTop(link.readerCursor);
    while (result && REDACursor_gotoNext(link.readerCursor)) {
        PRESPsServiceLocalEndpointView readerCopy;
        if (!PRESPsService_copyLocalEndpointViewI(link.readerCursor, false, &readerCopy)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_IN_TABLE_s,
                    psReaderTable(PRES_PS_SERVICE_TABLE_READER));
            result = QEL_FALSE;
            break;
        }
        if (readerCopy.head.entity == nullptr || readerCopy.state != 1) {
            continue;
        }
        const uint32_t readerId = readerCopy.guid.objectId;
        if ((readerCopy.head.protocolFlags & 0x1u) == 0 && readerId != kPsReaderStatelessReaderId) {
            continue;
        }
        const bool sameTopic = PRESParticipant_equalTopicName(self->participant, &writer.ro->topicType,
                                                              &readerCopy.topicType, nullptr, worker) != 0;
        if (!sameTopic) {
            if (readerCopy.presentation.access_scope >= 2 && writer.ro->presentation.access_scope == 2 &&
                PRESPsService_isKindConsistentI(writer.guid->objectId, readerId)) {
                PRESPsReader *reader = (PRESPsReader *)REDACursor_modifyReadWriteArea(link.readerCursor, nullptr);
                if (reader != nullptr) {
                    if (reader->head.entity != nullptr && reader->head.entity->state == 1) {
                        psRegisterGroupOrdered(reader, writer, &copy);
                    }
                    REDACursor_finishReadWriteArea(link.readerCursor);
                }
            }
            continue;
        }
        link.reader = REDACursor_getKey(link.readerCursor) != nullptr
                          ? (PRESPsReader *)REDACursor_modifyReadWriteArea(link.readerCursor, nullptr)
                          : nullptr;
        if (link.reader == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, psReaderTable(PRES_PS_SERVICE_TABLE_READER));
            result = QEL_FALSE;
            break;
        }
        if (link.reader->head.entity == nullptr || link.reader->head.entity->state != 1) {
            REDACursor_finishReadWriteArea(link.readerCursor);
            continue;
        }
        bool open = false;
        if (psLinkCandidate(
                link, writer,
                [&]() -> PRESPsServiceRemoteWriterRW * {
                    PRESPsServiceRemoteWriterRW *live =
                        (PRESPsServiceRemoteWriterRW *)REDACursor_modifyReadWriteArea(writers, nullptr);
                    open = live != nullptr;
                    return live;
                },
                [&]() {
                    if (open) {
                        REDACursor_finishReadWriteArea(writers);
                        open = false;
                    }
                }) == PS_CANDIDATE_FAIL) {
            result = QEL_FALSE;
        }
        REDACursor_finishReadWriteArea(link.readerCursor);
    }
    return result;
}

QELBool PRESPsService_lookupLocalEndpointReferenceI(PRESPsService *self, int32_t table, uint32_t objectId,
                                                    REDAWeakReference *reference, REDAWorker *worker)
{
    /* Locked: the event thread walks the table while the application may remove an endpoint from it. */
    REDACursor *cursor = PRESPsService_startLockedCursorI(self, table, 6, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool found = QEL_FALSE;
    REDACursor_gotoTop(cursor);
    while (!found && REDACursor_gotoNext(cursor)) {
        const uint32_t *key = (const uint32_t *)REDACursor_getKey(cursor);
        if (key != nullptr && key[1] == objectId) {
            found = REDACursor_getWeakReference(cursor, nullptr, reference);
        }
    }
    REDACursor_finish(cursor);
    return found;
}

namespace {

/* Secured participants link only once their security channel can carry the endpoints' tokens. */
bool psSecurityChannelReady(const PRESParticipant *participant)
{
    if (!PRESParticipant_isSecurityEnabled(participant)) {
        return true;
    }
    const PRESSecurityChannel *channel =
        (const PRESSecurityChannel *)__atomic_load_n(&participant->securityChannel, __ATOMIC_ACQUIRE);
    return channel != nullptr && channel->statelessWriter != nullptr && channel->volatileWriter != nullptr;
}

bool psLinkableNow(const PRESParticipant *participant, uint32_t objectId)
{
    if (psSecurityChannelReady(participant) || objectId == PRES_PS_SERVICE_VOLATILE_SECURE_WRITER_ID ||
        objectId == PRES_PS_SERVICE_VOLATILE_SECURE_READER_ID) {
        return true;
    }
    const uint32_t kind = objectId & 0xFFu;
    return (kind & 0x80u) != 0 && ((kind & 0x40u) != 0 || objectId == 0x00020182u || objectId == 0x00020187u) &&
           objectId != kPsReaderStatelessWriterId && objectId != kPsReaderStatelessReaderId &&
           (objectId >> 24) != 0xFFu;
}

/* The common part of both link events: false (with the retry time set) while the endpoint has to wait. */
bool psLinkEventReady(PRESPsService *self, uint32_t objectId, QELNtpTime *newTime, QELNtpTime *newSnooze,
                      const QELNtpTime *now)
{
    if (psLinkableNow(self->participant, objectId)) {
        return true;
    }
    const MIGRtpsGuidPrefix &prefix = self->participant->guid.prefix;
    QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_ENDPOINT_xxxxs, prefix.hostId, prefix.appId, prefix.instanceId,
            objectId, "security channel not ready: delaying event");
    const uint64_t fraction = (uint64_t)now->frac + kPsLinkRetryFraction;
    newTime->sec = now->sec + (int32_t)(fraction >> 32);
    newTime->frac = (uint32_t)fraction;
    newSnooze->sec = 0;
    newSnooze->frac = 0;
    return false;
}

} // namespace

int32_t PRESPsService_onLinkToRemoteEndpointEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                  QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *,
                                                  const QELNtpTime *, void *storage, REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    if (self == nullptr || !self->enabled) {
        return 0;
    }
    /* Enabling posts the local endpoint's GUID. */
    const MIGRtpsGuid *guid = (const MIGRtpsGuid *)storage;
    const uint32_t objectId = guid->objectId;
    if (!psLinkEventReady(self, objectId, newTime, newSnooze, now)) {
        return 1;
    }
    const int32_t kind = PRESPsService_getEndpointKindI(objectId);
    if (kind == 0) {
        return 0;
    }
    const bool reader = kind == PRES_PS_SERVICE_GROUP_KIND_READER;
    REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
    PRESPsService_lookupLocalEndpointReferenceI(
        self, reader ? PRES_PS_SERVICE_TABLE_READER : PRES_PS_SERVICE_TABLE_WRITER, objectId, &reference, worker);
    const QELBool linked = reader ? PRESPsService_linkToRemoteWriter(self, &reference, worker)
                                  : PRESPsService_linkToRemoteReader(self, &reference, worker);
    if (!linked) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s,
                reader ? "linkToRemoteWriter" : "linkToRemoteReader");
    }
    return 0;
}

int32_t PRESPsService_onLinkToLocalEndpointEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                 QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *,
                                                 const QELNtpTime *, void *storage, REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    if (self == nullptr || !self->enabled) {
        return 0;
    }
    const PRESPsServiceLinkEventData *data = (const PRESPsServiceLinkEventData *)storage;
    const uint32_t objectId = data->objectId;
    if (!psLinkEventReady(self, objectId, newTime, newSnooze, now)) {
        return 1;
    }
    const int32_t kind = PRESPsService_getEndpointKindI(objectId);
    if (kind == 0) {
        return 0;
    }
    const bool writer = kind == PRES_PS_SERVICE_GROUP_KIND_WRITER;
    const REDAWeakReference reference = data->remoteEndpoint;
    const QELBool linked = writer ? PRESPsService_linkToLocalReader(self, &reference, worker)
                                  : PRESPsService_linkToLocalWriter(self, &reference, worker);
    if (!linked) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, writer ? "linkToLocalReader" : "linkToLocalWriter");
    }
    return 0;
}
