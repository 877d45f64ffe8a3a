#include <stdio.h>
#include <string.h>

#include "commend/BeWriterService.h"
#include "pres/psservice/PsServiceAnonReaderLocatorsI.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceWriterMatchChangeI.h"
#include "pres/psservice/PsWriterI.h"
#include "pres/psservice/PsWriterListenersI.h"
#include "pres/psservice/PsWriterQueueStatus.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/*
 * The channels of a match whose compatibility a modification re-evaluated:
 * each channel of the local writer is a protocol writer of its own, in the
 * reliable, best-effort or stateless service, and a reliable channel tells
 * the writer history about readers with a virtual GUID.
 */

namespace {

const uint32_t kMcStatelessMessageReaderId = 0x000201C4u;

bool psMcGuidZero(const MIGRtpsGuid &guid)
{
    return guid.prefix.hostId == 0 && guid.prefix.appId == 0 && guid.prefix.instanceId == 0 && guid.objectId == 0;
}

void psMcListLocators(PRESPsServiceMatchChangeLocators *out)
{
    REDAInlineList_init(&out->list);
    for (int32_t i = 0; i < out->count; ++i) {
        out->nodes[i].locator = out->locators[i];
        REDAInlineList_addNodeToBackEA(&out->list, &out->nodes[i].node);
    }
}

/* The locators of the writer's locator-filter channel; none for a channel past the filters (TopicQueries). */
void psMcChannelLocators(PRESPsServiceMatchChangeLocators *out, const PRESPsWriter *writer, int32_t channel)
{
    memset(out, 0, sizeof(*out));
    const PRESChannelQosPolicy &channels = writer->qos.channels;
    if (channel >= 0 && channel < channels.length && channels.elements != nullptr) {
        const PRESLocatorQosPolicy &locators = channels.elements[channel].locators;
        for (int32_t i = 0; i < locators.count && out->count < PRES_PS_SERVICE_MATCH_CHANGE_LOCATORS_MAX; ++i) {
            out->locators[out->count++] = locators.locator[i];
        }
    }
    psMcListLocators(out);
}

uint32_t psMcChannelObjectId(const PRESPsServiceWriterMatchChange *change, int32_t channel)
{
    return change->writerGuid.objectId + 256u * (uint32_t)channel;
}

/* Entry i of a channel-match sequence: 1 when channel i's filter can meet the reader, -1 when there is none. */
int32_t psMcChannelEntry(const PRESPsServiceMatchSessionFilters &filters, int32_t channel)
{
    if (filters.buffer == nullptr || channel >= filters.length) {
        return -1;
    }
    return filters.buffer[channel * PRES_PS_SERVICE_MATCH_FILTER_STRIDE] != 0 ? 1 : 0;
}

struct PsMcChannelAssertion {
    PRESPsServiceMatchChangeLocators channel;
    int32_t shmem;
    void *security[4];
    struct {
        REDAWeakReference record;
        int32_t session;
    } sessionInfo;
};

bool psMcAssertReliable(PRESPsServiceWriterMatchChange *change, int32_t i, PsMcChannelAssertion &a,
                        const char *guidText)
{
    PRESPsService *self = change->self;
    PRESPsWriter *writer = change->writer;
    PRESPsServiceMatchRW *match = change->match;
    const PRESPsServiceRemoteReaderRO *ro = change->readerRO;
    COMMENDSrWriterServiceRemoteReaderProperty property;
    memset(&property, 0, sizeof(property));
    property.unicastLocators = &change->unicast.list;
    property.multicastLocators = change->multicast.count > 0 ? &change->multicast.list : nullptr;
    property.locatorOverrides = a.channel.count > 0 ? &a.channel.list : nullptr;
    property.sendTag = ro->expectsInlineQos;
    property.filterIndex = (int32_t)match->filterIndex;
    memcpy(property.readerParameters, change->signature, sizeof(property.readerParameters));
    property.keepLocalUdpLocators = a.shmem;
    for (int k = 0; k < 4; ++k) {
        property.interceptorHandles[k] = (MIGInterceptorHandle)a.security[k];
    }
    property.historyStartMode = ro->durability.kind != 0 ? 1 : 2;
    property.positiveAcksDisabled = (QELBool)change->readerWords[0];
    property.isOldPeerRelease = ro->vendorId == 0x0101 && ro->productVersion.major < 6 ? 1 : 0;
    property.passVirtualGuidOnDataRequest = ro->acknowledgmentKind;
    property.wantsVirtualHeartbeat = (QELBool)change->readerWords[1];
    property.protectedSubmessagesOnly =
        PRESPsService_remoteProtectsSubmessagesI(self, ro->securityInfo.endpointAttributes);
    const uint32_t objectId = psMcChannelObjectId(change, i);
    COMMENDWriterService *srw = self->srw;
    if (change->released && srw != nullptr && srw->invalidateRemoteReaderFilter != nullptr) {
        srw->invalidateRemoteReaderFilter(srw, objectId, &change->readerGuid, change->worker);
    }
    const bool topicQueryChannel = PRESPsWriter_isTopicQuerySessionI(writer, i);
    const PRESPsWriterChannelEntry &entry = writer->enabled.channelEntries[i];
    const bool hasRoleName = ro->subscriptionName.role_name != nullptr;
    if (srw == nullptr || srw->assertRemoteReader == nullptr ||
        !srw->assertRemoteReader(srw, topicQueryChannel ? nullptr : &change->protocolReaderRef, &change->existed,
                                 &entry.srw, &match->reliableReaderState, &change->readerGuid, &match->virtualGuid,
                                 hasRoleName ? QEL_TRUE : QEL_FALSE, &a.sessionInfo, &property, change->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "srw->assertRemoteReader");
        return false;
    }
    QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_ASSERT_REMOTE_sxs, guidText, objectId, "reliable writer");
    match->serviceFlags |= PRES_PS_SERVICE_MATCH_RELIABLE;
    if (!psMcGuidZero(match->virtualGuid) && writer->historyDriver != nullptr &&
        !PRESWriterHistoryDriver_assertRemoteReader(writer->historyDriver, (void *)&match->virtualGuid,
                                                    &change->readerGuid, ro->subscriptionName.role_name, QEL_TRUE,
                                                    match->acknowledgmentKind, i, 1, change->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "whDriver->assertRemoteReader");
        return false;
    }
    return true;
}

void psMcFillBestEffortProperty(const PRESPsServiceWriterMatchChange *change, const PsMcChannelAssertion &a,
                                COMMENDBeWriterServiceRemoteReaderProperty *property)
{
    memset(property, 0, sizeof(*property));
    property->unicastLocators = change->unicast.locators;
    property->unicastLocatorCount = change->unicast.count;
    property->multicastLocators = change->multicast.locators;
    property->multicastLocatorCount = change->multicast.count > 1 ? 1 : change->multicast.count;
    property->expectsInlineQos = change->readerRO->expectsInlineQos;
    property->minimumSeparation = change->minimumSeparation;
    property->reachableLocators = a.channel.locators;
    property->reachableLocatorCount = a.channel.count;
    property->filterIndex = (int32_t)change->match->filterIndex;
    memcpy(property->filterSignature, change->signature, sizeof(property->filterSignature));
    property->noSameHostPruning = a.shmem;
    for (int k = 0; k < 4; ++k) {
        property->interceptorHandles[k] = (MIGInterceptorHandle)a.security[k];
    }
}

bool psMcAssertStateless(PRESPsServiceWriterMatchChange *change, int32_t i, PsMcChannelAssertion &a,
                         const char *guidText)
{
    PRESPsServiceAnonReaderLocators locators;
    PRESPsServiceAnonReaderLocators_fill(&locators, change->unicast.locators, change->unicast.count);
    COMMENDWriterService *anonw = change->self->anonw;
    if (anonw == nullptr || anonw->assertRemoteReader == nullptr ||
        !anonw->assertRemoteReader(anonw, nullptr, nullptr, &change->writer->enabled.anonw, nullptr,
                                   &change->readerGuid, &change->match->virtualGuid, QEL_FALSE, &a.sessionInfo,
                                   &locators.list, change->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "anonw->assertRemoteReader");
        return false;
    }
    QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_ASSERT_REMOTE_sxs, guidText, psMcChannelObjectId(change, i),
            "anon writer");
    change->match->serviceFlags |= PRES_PS_SERVICE_MATCH_ANONYMOUS;
    return true;
}

bool psMcAssertBestEffort(PRESPsServiceWriterMatchChange *change, int32_t i, PsMcChannelAssertion &a,
                          const char *guidText)
{
    COMMENDBeWriterServiceRemoteReaderProperty property;
    psMcFillBestEffortProperty(change, a, &property);
    const uint32_t objectId = psMcChannelObjectId(change, i);
    COMMENDWriterService *bew = change->self->bew;
    if (change->released && bew != nullptr && bew->invalidateRemoteReaderFilter != nullptr) {
        bew->invalidateRemoteReaderFilter(bew, objectId, &change->readerGuid, change->worker);
    }
    PRESPsWriter *writer = change->writer;
    const bool topicQueryChannel = PRESPsWriter_isTopicQuerySessionI(writer, i);
    const bool hasRoleName = change->readerRO->subscriptionName.role_name != nullptr;
    if (bew == nullptr || bew->assertRemoteReader == nullptr ||
        !bew->assertRemoteReader(bew, topicQueryChannel ? nullptr : &change->protocolReaderRef, &change->existed,
                                 &writer->enabled.channelEntries[i].bew, nullptr, &change->readerGuid,
                                 &change->match->virtualGuid, hasRoleName ? QEL_TRUE : QEL_FALSE, &a.sessionInfo,
                                 &property, change->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "bew->assertRemoteReader");
        return false;
    }
    QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_ASSERT_REMOTE_sxs, guidText, objectId, "best effort writer");
    change->match->serviceFlags |= PRES_PS_SERVICE_MATCH_BEST_EFFORT;
    return true;
}

bool psMcAssertChannel(PRESPsServiceWriterMatchChange *change, int32_t i, const char *guidText)
{
    PRESPsService *self = change->self;
    PRESPsWriter *writer = change->writer;
    const PRESPsServiceRemoteReaderRO *ro = change->readerRO;
    PsMcChannelAssertion a;
    memset(&a, 0, sizeof(a));
    psMcChannelLocators(&a.channel, writer, change->channelFilterResult == 1 ? -1 : i);
    if (!PRESParticipant_getLocalOrRemoteParticipantShmemTransportCompatibility(
            self->participant, &a.shmem, &change->readerGuid.prefix, change->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                "getLocalOrRemoteParticipantShmemTransportCompatibility");
        return false;
    }
    PRESPsService_getMatchSessionSecurity(&change->match->security, a.security, i);
    a.sessionInfo.record = change->matchRef;
    a.sessionInfo.session = i;
    if (writer->head.reliable && ro->reliable != 0 && !change->bestEffortForDurability) {
        return psMcAssertReliable(change, i, a, guidText);
    }
    if (change->byRemoteReader && change->readerGuid.objectId == kMcStatelessMessageReaderId) {
        return psMcAssertStateless(change, i, a, guidText);
    }
    if (ro->reliable == 0 || change->bestEffortForDurability) {
        return psMcAssertBestEffort(change, i, a, guidText);
    }
    return true;
}

} // namespace

void PRESPsService_collectReachableLocatorsI(PRESPsServiceMatchChangeLocators *out,
                                             const PRESPsServiceRemoteLocatorSeq &sequence)
{
    memset(out, 0, sizeof(*out));
    for (int32_t i = 0;
         i < sequence.length && sequence.buffer != nullptr && out->count < PRES_PS_SERVICE_MATCH_CHANGE_LOCATORS_MAX;
         ++i) {
        if (sequence.buffer[i].lossProbability < 1.0f) {
            out->locators[out->count++] = sequence.buffer[i].locator;
        }
    }
    psMcListLocators(out);
}

void PRESPsService_takeReaderChannelValuesI(PRESPsServiceWriterMatchChange *change)
{
    const PRESPsServiceRemoteReaderRW *rw = change->readerRW;
    PRESPsService_collectReachableLocatorsI(&change->unicast, rw->unicastLocators);
    PRESPsService_collectReachableLocatorsI(&change->multicast, rw->multicastLocators);
    change->readerMulticastCount = rw->multicastLocators.length;
    change->readerWords[0] = rw->furtherWords[0];
    change->readerWords[1] = rw->furtherWords[1];
    change->topicQueryWords[0] = rw->topicQueryDispatchWords[0];
    change->topicQueryWords[1] = rw->topicQueryDispatchWords[1];
    change->minimumSeparation = rw->minimumSeparation;
}

bool PRESPsService_assertWriterMatchChannelsI(PRESPsServiceWriterMatchChange *change)
{
    PRESPsWriter *writer = change->writer;
    const PRESPsServiceRemoteReaderRO *ro = change->readerRO;
    change->bestEffortForDurability = writer->delegateReliability != 0 &&
                                      (ro->durability.kind == 2 || ro->durability.kind == 3) && ro->serviceKind != 1 &&
                                      writer->qos.service.kind != 1;
    change->existed = 0;
    char guidText[64];
    REDAOrderedDataType_quadIntText(&change->readerGuid, guidText, sizeof(guidText));
    const int32_t channelCount = writer->enabled.channelEntryCount > 0 ? writer->enabled.channelEntryCount : 1;
    for (int32_t i = 0; i < channelCount; ++i) {
        change->lastChannelRemoved = false;
        const int32_t now = psMcChannelEntry(change->match->sessionFilters, i);
        if (now == 0 && change->byRemoteReader && change->wasCompatible &&
            psMcChannelEntry(change->previousFilters, i) != 0) {
            /* Held before (no previous result means every channel was taken): the filter no longer meets it. */
            if (!PRESPsService_removeWriterMatchChannelI(change, i)) {
                return false;
            }
            change->lastChannelRemoved = true;
            continue;
        }
        if (now == 0) {
            continue;
        }
        if (!psMcAssertChannel(change, i, guidText)) {
            return false;
        }
    }
    return true;
}

bool PRESPsService_removeRemoteReaderChannelI(PRESPsService *self, PRESPsWriter *writer,
                                              const PRESPsServiceMatchRW *match, const MIGRtpsGuid *readerGuid,
                                              int32_t channel, REDAWorker *worker)
{
    static const struct {
        uint32_t flag;
        size_t service;
        const char *name;
        const char *record;
    } kServices[] = {
        {PRES_PS_SERVICE_MATCH_ANONYMOUS, offsetof(PRESPsService, anonw), "anon writer", "anon remote reader"},
        {PRES_PS_SERVICE_MATCH_BEST_EFFORT, offsetof(PRESPsService, bew), "best effort writer",
         "best effort remote reader"},
        {PRES_PS_SERVICE_MATCH_RELIABLE, offsetof(PRESPsService, srw), "reliable writer", "reliable remote reader"},
    };
    const uint32_t objectId = writer->head.entity->guid.objectId + 256u * (uint32_t)channel;
    char guidText[64];
    REDAOrderedDataType_quadIntText(readerGuid, guidText, sizeof(guidText));
    for (const auto &entry : kServices) {
        if ((match->serviceFlags & entry.flag) == 0) {
            continue;
        }
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_REMOVE_REMOTE_sxs, guidText, objectId, entry.name);
        COMMENDWriterService *service = *(COMMENDWriterService **)((char *)self + entry.service);
        if (service == nullptr || service->removeRemoteReader == nullptr ||
            !service->removeRemoteReader(service, objectId, readerGuid, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_s, entry.record);
        }
        if (entry.flag != PRES_PS_SERVICE_MATCH_RELIABLE || psMcGuidZero(match->virtualGuid) ||
            writer->historyDriver == nullptr) {
            continue;
        }
        int32_t before[2] = {0, 0};
        int32_t after[2] = {0, 0};
        PRESPsWriter_getNonReclaimableCountsI(writer, before);
        if (!PRESWriterHistoryDriver_removeRemoteReader(writer->historyDriver, (void *)&match->virtualGuid, readerGuid,
                                                        QEL_TRUE, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "whDriver->removeRemoteReader");
            return false;
        }
        PRESPsWriter_getNonReclaimableCountsI(writer, after);
        PRESPsService_checkReliableQueueStatus(self, writer, before[0], after[0], before[1], after[1], worker);
    }
    return true;
}

bool PRESPsService_removeWriterMatchChannelI(PRESPsServiceWriterMatchChange *change, int32_t channel)
{
    return PRESPsService_removeRemoteReaderChannelI(change->self, change->writer, change->match, &change->readerGuid,
                                                    channel, change->worker);
}

bool PRESPsService_removeWriterMatchChannelsI(PRESPsServiceWriterMatchChange *change)
{
    const int32_t channelCount =
        change->writer->enabled.channelEntryCount > 0 ? change->writer->enabled.channelEntryCount : 1;
    for (int32_t i = 0; i < channelCount; ++i) {
        if (psMcChannelEntry(change->previousFilters, i) != 0 && !PRESPsService_removeWriterMatchChannelI(change, i)) {
            return false;
        }
    }
    return true;
}
