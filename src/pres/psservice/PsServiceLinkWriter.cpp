#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "commend/BeWriterService.h"
#include "commend/SrWriterService.h"
#include "pres/common/TypePlugin.h"
#include "pres/psservice/PsServiceAnonReaderLocatorsI.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsWriterI.h"
#include "pres/psservice/PsWriterListeners.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/*
 * Not the second writer cursor (5): the matched and incompatible-QoS listeners called while linking may write or
 * register, and the history calls back through that one (instance replaced, sample removed); creating and deleting
 * endpoints, the only other users of 2, are refused to listeners.
 */
static const int32_t kPsLinkWriterCursor = 2;

/*
 * Linking local writers with remote readers: one record per pair in "pres
 * writer matching remote reader", and for a compatible pair its entry in the
 * protocol writer services of every session of the writer.
 */

namespace {

const int32_t kPsLocatorsMax = 16;
const uint32_t kStatelessMessageWriterId = 0x000201C3u;
const uint32_t kStatelessMessageReaderId = 0x000201C4u;

const char *psTable(int32_t table)
{
    return PRESPsService_g_tableNames[table];
}

/* The locators of a remote endpoint that are worth sending to: a loss probability below 1. */
struct PsLocatorList {
    QELNetioLocator locators[kPsLocatorsMax];
    COMMENDSrWriterServiceLocatorNode nodes[kPsLocatorsMax];
    REDAInlineList list;
    int32_t count;
};

void psFillLocators(PsLocatorList *out, const PRESPsServiceRemoteLocatorSeq &sequence)
{
    memset(out, 0, sizeof(*out));
    for (int32_t i = 0; i < sequence.length && sequence.buffer != nullptr && out->count < kPsLocatorsMax; ++i) {
        if (sequence.buffer[i].lossProbability < 1.0f) {
            out->locators[out->count++] = sequence.buffer[i].locator;
        }
    }
    REDAInlineList_init(&out->list);
    for (int32_t i = 0; i < out->count; ++i) {
        out->nodes[i].locator = out->locators[i];
        REDAInlineList_addNodeToBackEA(&out->list, &out->nodes[i].node);
    }
}

void psFillChannelLocators(PsLocatorList *out, const PRESPsWriter *writer, int32_t channel)
{
    memset(out, 0, sizeof(*out));
    REDAInlineList_init(&out->list);
    const PRESChannelQosPolicy &channels = writer->qos.channels;
    if (channel >= channels.length || channels.elements == nullptr) {
        return;
    }
    const PRESLocatorQosPolicy &locators = channels.elements[channel].locators;
    for (int32_t i = 0; i < locators.count && out->count < kPsLocatorsMax; ++i) {
        out->locators[out->count++] = locators.locator[i];
    }
    for (int32_t i = 0; i < out->count; ++i) {
        out->nodes[i].locator = out->locators[i];
        REDAInlineList_addNodeToBackEA(&out->list, &out->nodes[i].node);
    }
}

/* Keyed 1, keyless 2, neither 0. */
int psKindClass(uint32_t objectId)
{
    const uint32_t kind = objectId & 0x3Fu;
    if (kind == 0x02u || kind == 0x07u || kind == 0x3Du) {
        return 1;
    }
    if (kind == 0x03u || kind == 0x04u || kind == 0x3Cu) {
        return 2;
    }
    return 0;
}

bool psGuidZero(const uint32_t words[4])
{
    return words[0] == 0 && words[1] == 0 && words[2] == 0 && words[3] == 0;
}

/*
 * A listener is a table of operations, each given the listener itself first. A reader's take it untyped; a writer's
 * take it as a writer listener, and are called through that type.
 */
typedef void (*PsReaderListenerStatusOperation)(const void *listener, PRESLocalEndpoint *endpoint, const void *status,
                                                REDAWorker *worker);

/* Operations of a reader listener: the service listener's writer operations follow them. */
const int kPsReaderListenerOperations = 9;
const int kPsWriterListenerOperations = 13;
const int kPsIncompatibleQosOperation = 1;

} // namespace

bool PRESPsService_isKindConsistentI(uint32_t writerObjectId, uint32_t readerObjectId)
{
    const uint32_t w = writerObjectId & 0xFFu;
    const uint32_t r = readerObjectId & 0xFFu;
    if (r == 0x3Cu || r == 0x3Du) {
        return false;
    }
    if (psKindClass(w) != psKindClass(r) || (w & 0x80u) != (r & 0x80u)) {
        return false;
    }
    if ((w & 0x40u) != (r & 0x40u) && w != 0x42u && w != 0x43u && r != 0x44u && r != 0x47u) {
        return false;
    }
    return true;
}

REDAWeakReference PRESPsService_typeObjectWeakReferenceI(const PRESPsServiceTypeObjectReference &reference)
{
    REDAWeakReference weak = {(REDAWeakReferenceManager *)reference.record, reference.slot, reference.epoch};
    return weak;
}

QELCdrTypeObjectAssignabilityProperty PRESPsService_assignabilityOptionsI(const int32_t options[6])
{
    QELCdrTypeObjectAssignabilityProperty property = {options[0], options[1], options[2],
                                                      options[3], options[4], options[5]};
    return property;
}

void PRESPsService_deliverIncompatibleQosI(PRESPsService *self, PRESPsEndpointHead *head,
                                           PRESPsServiceIncompatibleQosStatus *status,
                                           const PRESPsServiceIncompatibleQosStatus &copy, uint32_t bit,
                                           int operationCount, bool serviceAllowed, REDAWorker *worker)
{
    *status = copy;
    status->totalCountChange = 0;
    const bool writer = operationCount == kPsWriterListenerOperations;
    const void *listener = nullptr;
    const bool ownMissing = head->listener == nullptr && (head->listenerMask & bit) != 0;
    const bool groupMissing = head->groupListener == nullptr && (head->groupListenerMask & bit) != 0;
    /* Only a reader's group that asks without a listener keeps the status from the reader's own listener. */
    if (!ownMissing && (writer || !groupMissing)) {
        if ((head->listenerMask & bit) != 0) {
            listener = head->listener;
        } else if ((head->groupListenerMask & bit) != 0) {
            listener = head->groupListener;
        } else if (serviceAllowed && (self->serviceListenerMask & bit) != 0) {
            listener = self->serviceListener;
        }
    }
    if (writer && listener != nullptr && listener == self->serviceListener) {
        /* The writer part of the service listener, after its reader part's operations. */
        listener = (const PsReaderListenerStatusOperation *)listener + kPsReaderListenerOperations;
    }
    bool called = false;
    if (listener != nullptr && writer) {
        const PRESPsWriterListener *writerListener = (const PRESPsWriterListener *)listener;
        if (writerListener->onOfferedIncompatibleQos != nullptr) {
            /* The listener is told of the change it takes: the copy, whose change count the record just gave up. */
            writerListener->onOfferedIncompatibleQos(writerListener, &head->entity->head, &copy, worker);
            called = true;
        }
    } else if (listener != nullptr) {
        const PsReaderListenerStatusOperation operation =
            ((const PsReaderListenerStatusOperation *)listener)[kPsIncompatibleQosOperation];
        if (operation != nullptr) {
            operation(listener, &head->entity->head, &copy, worker);
            called = true;
        }
    }
    PRESStatusCondition_raise_statuses(&head->entity->statusCondition, bit, called ? 1 : 0, worker);
    if (!called) {
        status->totalCountChange = copy.totalCountChange;
    }
    /* The status-change queries read the endpoint's change word, which follows this record (the head leads both). */
    int32_t &word = writer ? ((PRESPsWriter *)head)->changes.offeredIncompatibleQos
                           : ((PRESPsReader *)head)->changes.requestedIncompatibleQos;
    word = status->totalCountChange;
}

void PRESPsService_getMatchSessionSecurity(const PRESPsServiceMatchSecurity *security, void *out[4],
                                           int32_t sessionIndex)
{
    static const int kOrder[4] = {2, 3, 0, 1};
    for (int k = 0; k < 4; ++k) {
        MIGInterceptorHandleNode *array = (MIGInterceptorHandleNode *)security->sessionNodes[kOrder[k]];
        if (array != nullptr) {
            out[k] = &array[sessionIndex]; /* whole 64-bit nodes: a session's entry is a node, not 16 bytes */
        }
    }
}

namespace {

/* One pass of linking: the cursors, the writer being examined and what the pair steps share. */
struct PsWriterLink {
    PRESPsService *self;
    REDAWorker *worker;
    REDACursor *writerCursor;
    REDACursor *matchCursor;
    REDACursor *filteredCursor;
    PRESPsWriter *writer;
    uint32_t writerKey[2];
    REDAWeakReference writerRef;
    char typeName[256];
    DDS_TypeCode *typeCode;
};

enum PsPairResult { PS_PAIR_NEXT, PS_PAIR_FAIL };

/* The remote reader as the pair steps see it; area is the open cursor, null when rw is a private copy. */
struct PsRemoteReader {
    const MIGRtpsGuid *guid;
    const PRESPsServiceRemoteReaderRO *ro;
    PRESPsServiceRemoteReaderRW *rw;
    REDAWeakReference ref;
    REDACursor *area;
};

void psCloseRemote(const PsRemoteReader &remote)
{
    if (remote.area != nullptr) {
        REDACursor_finishReadWriteArea(remote.area);
    }
}

PsPairResult psLinkPair(PsWriterLink &link, const PsRemoteReader &remote)
{
    PRESPsService *self = link.self;
    REDAWorker *worker = link.worker;
    PRESPsWriter *writer = link.writer;
    PRESPsEndpointEntity *entity = writer->head.entity;
    const PRESPsServiceRemoteReaderRO *ro = remote.ro;
    PRESPsServiceRemoteReaderRW *rw = remote.rw;
    const uint32_t writerId = entity->guid.objectId;
    const uint32_t readerId = remote.guid->objectId;

    int32_t options[6] = {};
    PRESPsService_getRemoteReaderTypeConsistency(writer, options, &ro->typeConsistency);
    const REDAWeakReference remoteType = PRESPsService_typeObjectWeakReferenceI(rw->typeObject);
    const QELCdrTypeObjectAssignabilityProperty assignability = PRESPsService_assignabilityOptionsI(options);
    if (!PRESPsService_isKindConsistentI(writerId, readerId) ||
        !PRESPsService_matchTopics(&remoteType, &writer->head.typeObject, nullptr, self, ro, &entity->topicType,
                                   &ro->typeConsistency, &assignability, QEL_FALSE, 0, worker)) {
        psCloseRemote(remote);
        PRESParticipant_incrementInconsistentTopicCount(self->participant, &entity->topic, worker);
        return PS_PAIR_NEXT;
    }

    PRESPsServiceMatchKey key = {};
    memcpy(key.remoteGuid, remote.guid, sizeof(key.remoteGuid));
    key.localObjectId = writerId;
    const PRESPsServiceMatchRO matchRO = {link.writerRef, remote.ref, 0};
    const bool counted = PRESPsService_isCountedKindI(readerId);
    const int32_t maximum = self->matchingWriterReaderPairs.maximal;
    if (counted && maximum >= 0 && self->writerMatchCount >= maximum) {
        if (!REDACursor_gotoKeyEqual(link.matchCursor, nullptr, &key)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_EXCEED_MAXIMUM_COUNT_sd,
                    psTable(PRES_PS_SERVICE_TABLE_WRITER_MATCHING), (int)maximum);
        }
        psCloseRemote(remote);
        return PS_PAIR_NEXT;
    }
    QELBool existed = QEL_FALSE;
    REDAWeakReference matchRef = REDA_WEAK_REFERENCE_INITIALIZER;
    PRESPsServiceMatchRW *match = (PRESPsServiceMatchRW *)REDACursor_assertAndModifyReadWriteArea(
        link.matchCursor, nullptr, &existed, &matchRef, &key, &matchRO,
        REDACursor_getRecordExclusiveArea(link.writerCursor));
    if (match == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ASSERT_s, psTable(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
        psCloseRemote(remote);
        return PS_PAIR_FAIL;
    }
    if (existed) {
        REDACursor_finishReadWriteArea(link.matchCursor);
        psCloseRemote(remote);
        return PS_PAIR_NEXT;
    }
    if (counted) {
        ++self->writerMatchCount;
        match->raisedServiceCount = 1;
    }
    match->state = PRES_PS_SERVICE_MATCH_STATE_UNLINKED;
    match->reliableReaderState = 0;
    match->furtherWords[0] = -1;
    match->furtherWords[1] = 0;
    match->filterIndex = PRES_PS_SERVICE_FILTER_INDEX_NONE;
    match->filterRecord = nullptr;
    match->filterTypeRecord = REDA_WEAK_REFERENCE_INITIALIZER;
    match->counted = 0;
    match->remoteReader = REDA_WEAK_REFERENCE_INITIALIZER;
    match->acknowledgmentKind = ro->acknowledgmentKind;
    memcpy(&match->virtualGuid, ro->virtualGuid, sizeof(match->virtualGuid));

    auto closeBoth = [&]() {
        REDACursor_finishReadWriteArea(link.matchCursor);
        psCloseRemote(remote);
    };
    int32_t f = 0;
    QELBool matched = PRESPsService_hasMatchingPartitions(&writer->head.partition, &rw->partition, self, worker) &&
                      PRESPsService_isDirectMatchAllowedForRemoteReader(ro, writer);
    if (matched) {
        f = PRESPsService_hasMatchingFilter(self, &writer->qos.channels, &rw->contentFilterProperty,
                                            &match->sessionFilters);
        matched = f != 0 ? QEL_TRUE : QEL_FALSE;
    }
    match->matched = matched;
    if (!matched) {
        closeBoth();
        return PS_PAIR_NEXT;
    }
    PRESPsServiceIncompatibleQosStatus copy = writer->offeredIncompatibleQos;
    match->matched =
        PRESPsService_isLocalWriterRemoteReaderCompatible(&copy, self, writer, remote.guid, ro, rw, worker);
    if (!match->matched) {
        closeBoth();
        PRESPsService_deliverIncompatibleQosI(self, &writer->head, &writer->offeredIncompatibleQos, copy, 0x400u, 13,
                                              true, worker);
        return PS_PAIR_NEXT;
    }

    /* The reader's content filter as this writer sees it. */
    PRESContentFilterPolicy policy = {};
    int32_t compileError = 0;
    if (!PRESParticipant_createContentFilteredTopicPolicy(
            self->participant, &compileError, match, &rw->contentFilterProperty, &policy,
            (const PRESContentFilterPolicy *)match->filterRecord, link.typeCode, link.typeName, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_CONTENT_FILTER_POLICY_sd,
                rw->contentFilterProperty.filterClassName != nullptr ? rw->contentFilterProperty.filterClassName : "",
                (int)compileError);
        policy.doFilter = 0;
    }
    REDAFastBufferPool *policyPool = self->pools[PRES_PS_SERVICE_POOL_READER_CONTENT_FILTER_POLICY];
    if (policy.doFilter) {
        if (match->filterRecord == nullptr) {
            match->filterRecord = policyPool != nullptr ? REDAFastBufferPool_getBuffer(policyPool, -1) : nullptr;
            if (match->filterRecord == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_SEQUENCE_FOR_s,
                        psTable(PRES_PS_SERVICE_TABLE_REMOTE_READER));
                closeBoth();
                return PS_PAIR_FAIL;
            }
        }
        memcpy(match->filterRecord, &policy, sizeof(policy));
    } else if (match->filterRecord != nullptr) {
        REDAFastBufferPool_returnBuffer(policyPool, match->filterRecord);
        match->filterRecord = nullptr;
    }

    int32_t stateWords[2] = {0, 0};
    const bool readerMulticast = rw->multicastLocators.length > 0;
    if (!readerMulticast && writer->writerSideFiltering && match->filterRecord != nullptr) {
        uint32_t index = PRES_PS_SERVICE_FILTER_INDEX_NONE;
        if (PRESPsService_allocateWriterFilterIndex(writer, match, &index)) {
            PRESPsServiceFilteredTypeWriterRO typeWriter = {};
            bool compiled = false;
            if (writer->filterOptimization && PRESPsService_assertFilteredTypeWriterRecord(
                                                  self, &typeWriter, &match->filterTypeRecord, writer, link.writerKey,
                                                  rw->contentFilterProperty.filterClassName, worker)) {
                PRESContentFilterWriterCompileFunction compile =
                    (PRESContentFilterWriterCompileFunction)typeWriter.type.operation1;
                DDS_Long words[2] = {0, 0};
                DDS_Long status = 0;
                if (compile != nullptr) {
                    status = compile(typeWriter.type.filterData, typeWriter.writerFilterData, words,
                                     rw->contentFilterProperty.filterExpression, rw->contentFilterProperty.parameters,
                                     rw->contentFilterProperty.parameterCount, link.typeCode, link.typeName,
                                     (DDS_Octet *)&matchRef);
                }
                stateWords[0] = words[0];
                stateWords[1] = words[1];
                if (status == 1) {
                    QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_CONTENT_FILTER_COMPILE_d, (int)status);
                    stateWords[1] = 0;
                }
                compiled = true;
            }
            if (!writer->keyOnlyFilterOptimization) {
                stateWords[0] = 0;
            }
            if (!compiled) {
                stateWords[1] = 0;
            }
            if (!PRESPsService_assertFilteredwrrRecord(self, link.writerKey, &remote.ref, &matchRef, index,
                                                       REDACursor_getRecordExclusiveArea(link.writerCursor), stateWords,
                                                       ro->reliable, worker)) {
                PRESPsService_releaseWriterFilterIndex(writer, index);
                if (stateWords[1] != 0) {
                    PRESContentFilterWriterFinalizeFunction finalize =
                        (PRESContentFilterWriterFinalizeFunction)typeWriter.type.operations7To10[0];
                    if (finalize != nullptr) {
                        finalize(typeWriter.type.filterData, typeWriter.writerFilterData, (DDS_Octet *)&matchRef);
                    }
                }
                closeBoth();
                return PS_PAIR_FAIL;
            }
            match->filterIndex = index;
        }
    }

    PsLocatorList unicast;
    PsLocatorList multicast;
    psFillLocators(&unicast, rw->unicastLocators);
    psFillLocators(&multicast, rw->multicastLocators);
    const int32_t readerDurability = ro->durability.kind;
    const uint32_t furtherWords[2] = {rw->furtherWords[0], rw->furtherWords[1]};
    const uint32_t epoch[2] = {rw->topicQueryDispatchWords[0], rw->topicQueryDispatchWords[1]};
    const QELNtpTime minimumSeparation = rw->minimumSeparation;
    psCloseRemote(remote);
    REDACursor_clearReadWriteAreaOwner(link.writerCursor);

    const bool protectedPair = (ro->securityInfo.endpointAttributes & 0x18u) != 0;
    const int32_t sessionCount = writer->enabled.channelEntryCount > 0 ? writer->enabled.channelEntryCount : 1;
    if (!PRESPsService_assertMatchSecurity(self, &entity->security, protectedPair ? QEL_TRUE : QEL_FALSE, &key,
                                           sessionCount, match, worker)) {
        /* Not linked: the next change of either side that finds the pair compatible begins it as a new match. */
        match->matched = QEL_FALSE;
        REDACursor_finishReadWriteArea(link.matchCursor);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "process match security");
        return PS_PAIR_NEXT;
    }

    const int32_t channelCount = writer->qos.channels.length;
    const bool delegated = writer->delegateReliability != 0 && (readerDurability == 2 || readerDurability == 3) &&
                           ro->serviceKind != 1 && writer->qos.service.kind != 1;
    const bool hasRoleName = ro->subscriptionName.role_name != nullptr;
    const PRESContentFilterPolicy *record = (const PRESContentFilterPolicy *)match->filterRecord;
    uint32_t signature[4] = {};
    if (match->filterIndex != PRES_PS_SERVICE_FILTER_INDEX_NONE && record != nullptr) {
        memcpy(signature, record->signature, sizeof(signature));
    }
    char guidText[64];
    REDAOrderedDataType_quadIntText(remote.guid, guidText, sizeof(guidText));
    int32_t alreadyKnown = 0;
    REDAWeakReference serviceReader = REDA_WEAK_REFERENCE_INITIALIZER;
    for (int32_t i = 0; i < sessionCount; ++i) {
        PsLocatorList channel;
        if (f == 1) {
            psFillChannelLocators(&channel, writer, INT_MAX);
        } else if (i < match->sessionFilters.length && match->sessionFilters.buffer != nullptr &&
                   match->sessionFilters.buffer[i * PRES_PS_SERVICE_MATCH_FILTER_STRIDE] == 0) {
            continue;
        } else {
            psFillChannelLocators(&channel, writer, i < channelCount ? i : INT_MAX);
        }
        int32_t shmem = 0;
        if (!PRESParticipant_getLocalOrRemoteParticipantShmemTransportCompatibility(self->participant, &shmem,
                                                                                    &remote.guid->prefix, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                    "getLocalOrRemoteParticipantShmemTransportCompatibility");
            REDACursor_finishReadWriteArea(link.matchCursor);
            return PS_PAIR_FAIL;
        }
        REDAWeakReference *firstArgument = PRESPsWriter_isTopicQuerySessionI(writer, i) ? nullptr : &serviceReader;
        struct {
            REDAWeakReference record;
            int32_t session;
        } sessionInfo = {matchRef, i};
        void *security[4] = {};
        PRESPsService_getMatchSessionSecurity(&match->security, security, i);
        const PRESPsWriterChannelEntry &entry = writer->enabled.channelEntries[i];
        const uint32_t sessionObjectId = writerId + 256u * (uint32_t)i;
        if (writer->head.reliable && ro->reliable && !delegated) {
            if (readerId == PRES_PS_SERVICE_VOLATILE_SECURE_READER_ID) {
                REDACursor_clearReadWriteAreaOwner(link.matchCursor);
            }
            COMMENDSrWriterServiceRemoteReaderProperty property = {};
            property.unicastLocators = &unicast.list;
            property.multicastLocators = multicast.count > 0 ? &multicast.list : nullptr;
            property.locatorOverrides = channel.count > 0 ? &channel.list : nullptr;
            property.sendTag = ro->expectsInlineQos;
            property.filterIndex = (int32_t)match->filterIndex;
            memcpy(property.readerParameters, signature, sizeof(signature));
            property.keepLocalUdpLocators = shmem;
            for (int k = 0; k < 4; ++k) {
                property.interceptorHandles[k] = (MIGInterceptorHandle)security[k];
            }
            property.historyStartMode = readerDurability != 0 ? 1 : 2;
            property.positiveAcksDisabled = (QELBool)furtherWords[0];
            property.isOldPeerRelease = ro->vendorId == 0x0101 && ro->productVersion.major < 6 ? 1 : 0;
            property.passVirtualGuidOnDataRequest = ro->acknowledgmentKind;
            property.wantsVirtualHeartbeat = (QELBool)furtherWords[1];
            property.protectedSubmessagesOnly =
                PRESPsService_remoteProtectsSubmessagesI(self, ro->securityInfo.endpointAttributes);
            COMMENDWriterService *srw = self->srw;
            if (srw == nullptr || srw->assertRemoteReader == nullptr ||
                !srw->assertRemoteReader(srw, firstArgument, &alreadyKnown, &entry.srw, &match->reliableReaderState,
                                         remote.guid, &match->virtualGuid, hasRoleName ? QEL_TRUE : QEL_FALSE,
                                         &sessionInfo, &property, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "srw->assertRemoteReader");
                REDACursor_finishReadWriteArea(link.matchCursor);
                return PS_PAIR_FAIL;
            }
            QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_ASSERT_REMOTE_sxs, guidText, sessionObjectId,
                    "reliable writer");
            match->serviceFlags |= PRES_PS_SERVICE_MATCH_RELIABLE;
            if (!psGuidZero(ro->virtualGuid) && writer->historyDriver != nullptr &&
                !PRESWriterHistoryDriver_assertRemoteReader(writer->historyDriver, (void *)ro->virtualGuid, remote.guid,
                                                            ro->subscriptionName.role_name, QEL_TRUE,
                                                            ro->acknowledgmentKind, i, 1, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "whDriver->assertRemoteReader");
                REDACursor_finishReadWriteArea(link.matchCursor);
                return PS_PAIR_FAIL;
            }
        }
        COMMENDBeWriterServiceRemoteReaderProperty beProperty = {};
        beProperty.unicastLocators = unicast.locators;
        beProperty.unicastLocatorCount = unicast.count;
        beProperty.multicastLocators = multicast.locators;
        beProperty.multicastLocatorCount = multicast.count > 1 ? 1 : multicast.count;
        beProperty.reachableLocators = channel.locators;
        beProperty.reachableLocatorCount = channel.count;
        beProperty.expectsInlineQos = ro->expectsInlineQos;
        beProperty.filterIndex = (int32_t)match->filterIndex;
        memcpy(beProperty.filterSignature, signature, sizeof(signature));
        beProperty.noSameHostPruning = shmem;
        for (int k = 0; k < 4; ++k) {
            beProperty.interceptorHandles[k] = (MIGInterceptorHandle)security[k];
        }
        beProperty.minimumSeparation = minimumSeparation;
        if (readerId == kStatelessMessageReaderId) {
            COMMENDWriterService *anonw = self->anonw;
            PRESPsServiceAnonReaderLocators anonLocators;
            PRESPsServiceAnonReaderLocators_fill(&anonLocators, unicast.locators, unicast.count);
            if (anonw == nullptr || anonw->assertRemoteReader == nullptr ||
                !anonw->assertRemoteReader(anonw, nullptr, nullptr, &writer->enabled.anonw, nullptr, remote.guid,
                                           &match->virtualGuid, QEL_FALSE, &sessionInfo, &anonLocators.list, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "anonw->assertRemoteReader");
                REDACursor_finishReadWriteArea(link.matchCursor);
                return PS_PAIR_FAIL;
            }
            QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_ASSERT_REMOTE_sxs, guidText, sessionObjectId,
                    "anon writer");
            match->serviceFlags |= PRES_PS_SERVICE_MATCH_ANONYMOUS;
        } else if (!ro->reliable || delegated) {
            COMMENDWriterService *bew = self->bew;
            if (bew == nullptr || bew->assertRemoteReader == nullptr ||
                !bew->assertRemoteReader(bew, firstArgument, &alreadyKnown, &entry.bew, nullptr, remote.guid,
                                         &match->virtualGuid, hasRoleName ? QEL_TRUE : QEL_FALSE, &sessionInfo,
                                         &beProperty, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "bew->assertRemoteReader");
                REDACursor_finishReadWriteArea(link.matchCursor);
                return PS_PAIR_FAIL;
            }
            QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_ASSERT_REMOTE_sxs, guidText, sessionObjectId,
                    "best effort writer");
            match->serviceFlags |= PRES_PS_SERVICE_MATCH_BEST_EFFORT;
        }
    }

    if ((writer->keyOnlyFilterOptimization || writer->filterOptimization) && !alreadyKnown) {
        match->remoteReader = serviceReader;
        match->reliablePair = delegated ? 0 : ro->reliable;
        bool updated = false;
        if (match->filterIndex != PRES_PS_SERVICE_FILTER_INDEX_NONE && stateWords[1] == 0) {
            const PRESPsServiceFilteredWrrKey filteredKey = {
                {link.writerKey[0], link.writerKey[1]}, match->filterIndex, 1, stateWords[0] == 0 ? 1 : 0};
            if (PRESPsService_updateFilteredWrrRecord(nullptr, link.filteredCursor, &remote.ref, &match->remoteReader,
                                                      &filteredKey)) {
                updated = true;
                if (stateWords[0] != 0) {
                    ++writer->keyOnlyFilteredReaderCount;
                }
                if (match->writerListNode.list != nullptr) {
                    REDAInlineList_removeNodeEA(&match->writerListNode);
                }
            }
        }
        if (!updated && match->filterIndex == PRES_PS_SERVICE_FILTER_INDEX_NONE && !readerMulticast &&
            stateWords[1] == 0 && match->writerListNode.list == nullptr) {
            REDAInlineList_addNodeToBackEA(&writer->unfilteredUnicastMatches, &match->writerListNode);
        }
    }

    match->state = PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
    const bool reported = !(match->security.remoteCryptoHandle != nullptr && !match->tokensComplete && protectedPair);
    if (reported) {
        match->counted = 1;
    }
    /*
     * The reliable-reader activity counts the readers the reliable service serves, the only ones whose activity it
     * reports and whose removal uncounts them: a reliable reader served best effort (delegated reliability) counted
     * here stayed counted after it went.
     */
    const bool reliablyServed = (match->serviceFlags & PRES_PS_SERVICE_MATCH_RELIABLE) != 0;
    REDACursor_finishReadWriteArea(link.matchCursor);
    if (reported) {
        PRESPsService_updatePublicationMatchedStatus(self, writer, remote.guid, reliablyServed ? QEL_TRUE : QEL_FALSE,
                                                     PRES_PS_SERVICE_MATCH_NEW_ACTIVE, worker);
        QEL_LOG(PRES_PS_SERVICE_LOG_LEVEL_CONTENT, PRES_PS_SERVICE_LOG_LIVELINESS_CHANGE_ss, "writer", "NEW_ACTIVE");
        if ((writerId & 0x80u) == 0 && self->statusListener.onNewMatchingPair != nullptr) {
            self->statusListener.onNewMatchingPair(self->statusListener.listenerData, &entity->guid, remote.guid,
                                                   worker);
        }
        PRESPsService_dispatchMatchingTopicQueriesOnNewMatch(self, remote.guid, link.writerCursor, writer, -1, epoch[0],
                                                             epoch[1], worker);
    }
    return PS_PAIR_NEXT;
}

/* The writer's type code and type name for compiling filters. */
void psWriterTypeInformation(PsWriterLink &link)
{
    PRESTypePlugin *plugin = link.writer->head.typePlugin;
    link.typeCode = nullptr;
    if (plugin != nullptr) {
        link.typeCode =
            plugin->kind == PRES_TYPEPLUGIN_KIND_DYNAMIC_DATA2 ? (DDS_TypeCode *)plugin->dynamicType : plugin->typeCode;
    }
    char topicName[256];
    link.typeName[0] = '\0';
    REDAWeakReference localTopic = REDA_WEAK_REFERENCE_INITIALIZER;
    PRESParticipant_copyStringsFromTopicType(link.self->participant, topicName, (int32_t)sizeof(topicName),
                                             link.typeName, (int32_t)sizeof(link.typeName), &localTopic,
                                             &link.writer->head.entity->topicType, nullptr, link.worker);
}

} // namespace

QELBool PRESPsService_linkToRemoteReader(PRESPsService *self, const REDAWeakReference *writerRef, REDAWorker *worker)
{
    PRESPsServiceCursorStack cursors;
    PsWriterLink link = {};
    link.self = self;
    link.worker = worker;
    link.writerCursor = cursors.start(self, PRES_PS_SERVICE_TABLE_WRITER, kPsLinkWriterCursor, false, worker);
    link.matchCursor = link.writerCursor != nullptr
                           ? cursors.start(self, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 0, true, worker)
                           : nullptr;
    REDACursor *readers = link.matchCursor != nullptr ? cursors.start(self, PRES_PS_SERVICE_TABLE_REMOTE_READER,
                                                                      PRES_PS_SERVICE_LINK_REMOTE_CURSOR, true, worker)
                                                      : nullptr;
    link.filteredCursor =
        readers != nullptr ? cursors.start(self, PRES_PS_SERVICE_TABLE_FILTERED_WRITER_REMOTE_READER, 0, false, worker)
                           : nullptr;
    if (link.filteredCursor == nullptr) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(link.writerCursor, nullptr, writerRef)) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_GOTO_WR_s, psTable(PRES_PS_SERVICE_TABLE_WRITER));
        return QEL_TRUE;
    }
    const uint32_t *key = (const uint32_t *)REDACursor_getKey(link.writerCursor);
    link.writer = key != nullptr ? (PRESPsWriter *)REDACursor_modifyReadWriteArea(link.writerCursor, nullptr) : nullptr;
    if (link.writer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, psTable(PRES_PS_SERVICE_TABLE_WRITER));
        return QEL_FALSE;
    }
    link.writerKey[0] = key[0];
    link.writerKey[1] = key[1];
    link.writerRef = *writerRef;
    PRESPsWriter *writer = link.writer;
    QELBool result = QEL_TRUE;
    if (writer->head.entity == nullptr || writer->head.entity->state != 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, psTable(PRES_PS_SERVICE_TABLE_WRITER));
        REDACursor_finishReadWriteArea(link.writerCursor);
        return QEL_TRUE;
    }
    REDACursor_clearReadWriteAreaOwner(link.writerCursor);
    if (writer->deadlineReschedule) {
        if (!PRESPsService_updateDeadline(self, writer, 2, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "updateDeadline");
            REDACursor_finishReadWriteArea(link.writerCursor);
            return QEL_FALSE;
        }
        writer->deadlineReschedule = 0;
    }
    if ((writer->head.protocolFlags & 0x1u) == 0) {
        REDACursor_finishReadWriteArea(link.writerCursor);
        return QEL_TRUE;
    }
    psWriterTypeInformation(link);
    REDACursor_gotoTop(readers);
    while (result && REDACursor_gotoNext(readers)) {
        PsRemoteReader remote = {};
        remote.guid = (const MIGRtpsGuid *)REDACursor_getKey(readers);
        remote.ro = (const PRESPsServiceRemoteReaderRO *)REDACursor_getReadOnlyArea(readers);
        if (remote.guid == nullptr || remote.ro == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, psTable(PRES_PS_SERVICE_TABLE_REMOTE_READER));
            result = QEL_FALSE;
            break;
        }
        if (!PRESParticipant_equalTopicName(self->participant, &remote.ro->topicType, &writer->head.entity->topicType,
                                            nullptr, worker)) {
            continue;
        }
        remote.rw = (PRESPsServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(readers, nullptr);
        if (remote.rw == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, psTable(PRES_PS_SERVICE_TABLE_REMOTE_READER));
            result = QEL_FALSE;
            break;
        }
        remote.area = readers;
        if (!remote.rw->asserted) {
            psCloseRemote(remote);
            continue;
        }
        if (!REDACursor_getWeakReference(readers, nullptr, &remote.ref)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, psTable(PRES_PS_SERVICE_TABLE_REMOTE_READER));
            psCloseRemote(remote);
            result = QEL_FALSE;
            break;
        }
        if (psLinkPair(link, remote) == PS_PAIR_FAIL) {
            result = QEL_FALSE;
        }
    }
    REDACursor_finishReadWriteArea(link.writerCursor);
    return result;
}

QELBool PRESPsService_linkToLocalWriter(PRESPsService *self, const REDAWeakReference *remoteRef, REDAWorker *worker)
{
    PRESPsServiceCursorStack cursors;
    PsWriterLink link = {};
    link.self = self;
    link.worker = worker;
    link.writerCursor = cursors.start(self, PRES_PS_SERVICE_TABLE_WRITER, kPsLinkWriterCursor, false, worker);
    link.matchCursor = link.writerCursor != nullptr
                           ? cursors.start(self, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 0, true, worker)
                           : nullptr;
    REDACursor *readers = link.matchCursor != nullptr ? cursors.start(self, PRES_PS_SERVICE_TABLE_REMOTE_READER,
                                                                      PRES_PS_SERVICE_LINK_REMOTE_CURSOR, false, worker)
                                                      : nullptr;
    link.filteredCursor =
        readers != nullptr ? cursors.start(self, PRES_PS_SERVICE_TABLE_FILTERED_WRITER_REMOTE_READER, 0, false, worker)
                           : nullptr;
    if (link.filteredCursor == nullptr) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(readers, nullptr, remoteRef)) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_GOTO_WR_s, psTable(PRES_PS_SERVICE_TABLE_REMOTE_READER));
        return QEL_TRUE;
    }
    PsRemoteReader remote = {};
    remote.guid = (const MIGRtpsGuid *)REDACursor_getKey(readers);
    remote.ro = (const PRESPsServiceRemoteReaderRO *)REDACursor_getReadOnlyArea(readers);
    if (remote.guid == nullptr || remote.ro == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, psTable(PRES_PS_SERVICE_TABLE_REMOTE_READER));
        return QEL_FALSE;
    }
    PRESPsServiceRemoteReaderRW copy;
    if (!REDACursor_copyReadWriteArea(readers, nullptr, &copy, (int32_t)sizeof(copy), 0, QEL_FALSE)) {
        return QEL_FALSE;
    }
    if (!copy.asserted) {
        return QEL_TRUE;
    }
    remote.rw = &copy;
    remote.ref = *remoteRef;
    remote.area = nullptr;
    QELBool result = QEL_TRUE;
    REDACursor_gotoTop(link.writerCursor);
    while (result && REDACursor_gotoNext(link.writerCursor)) {
        PRESPsServiceLocalEndpointView writerCopy;
        if (!PRESPsService_copyLocalEndpointViewI(link.writerCursor, true, &writerCopy)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_IN_TABLE_s, psTable(PRES_PS_SERVICE_TABLE_WRITER));
            result = QEL_FALSE;
            break;
        }
        if (writerCopy.head.entity == nullptr || writerCopy.state != 1) {
            continue;
        }
        if ((writerCopy.head.protocolFlags & 0x1u) == 0 && writerCopy.guid.objectId != kStatelessMessageWriterId) {
            continue;
        }
        if (!PRESParticipant_equalTopicName(self->participant, &remote.ro->topicType, &writerCopy.topicType, nullptr,
                                            worker)) {
            continue;
        }
        const uint32_t *key = (const uint32_t *)REDACursor_getKey(link.writerCursor);
        link.writer = (PRESPsWriter *)REDACursor_modifyReadWriteArea(link.writerCursor, nullptr);
        if (link.writer == nullptr || key == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, psTable(PRES_PS_SERVICE_TABLE_WRITER));
            result = QEL_FALSE;
            break;
        }
        if (link.writer->head.entity == nullptr || link.writer->head.entity->state != 1) {
            REDACursor_finishReadWriteArea(link.writerCursor);
            continue;
        }
        link.writerKey[0] = key[0];
        link.writerKey[1] = key[1];
        link.writerRef = link.writer->head.entity->self;
        psWriterTypeInformation(link);
        REDACursor_clearReadWriteAreaOwner(link.writerCursor);
        if (psLinkPair(link, remote) == PS_PAIR_FAIL) {
            result = QEL_FALSE;
        }
        REDACursor_finishReadWriteArea(link.writerCursor);
    }
    return result;
}
