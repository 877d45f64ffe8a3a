#include <stddef.h>
#include <string.h>

#include "commend/AnonWriterService.h"
#include "commend/BeWriterService.h"
#include "commend/SrWriterService.h"
#include "netio/LocatorList.h"
#include "pres/participant/RemoteParticipant.h"
#include "pres/psservice/PsServiceEndpointChangeI.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceTimers.h"
#include "pres/psservice/PsServiceUpperLayer.h"
#include "pres/psservice/PsWriterI.h"
#include "writer_history/PRESWriterHistoryDriver.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/* The required endpoint groups are handed to the history as its durable subscriptions, element for element. */
static_assert(sizeof(PRESEndpointGroup) == sizeof(HUVA_WriterHistory_DurableSubscription), "group layout");
static_assert(offsetof(PRESEndpointGroup, quorum_count) == offsetof(HUVA_WriterHistory_DurableSubscription, quorum),
              "group layout");

namespace {

/* The stateless message reader: its writer's peer is never pre-asserted. */
constexpr uint32_t kPsStatelessMessageReaderId = 0x000201C4u;

bool psTimeDiffers(const QELNtpTime &left, const QELNtpTime &right)
{
    return left.sec != right.sec || left.frac != right.frac;
}

/* Non-reclaimable counts of the largest session (selector -2) and of every sample (-1). */
void psWriterCounts(PRESWriterHistoryDriver *driver, int32_t *counts)
{
    const int32_t selectors[2] = {-1, PRES_WRITER_HISTORY_DRIVER_SESSION_MAX};
    counts[0] = counts[1] = 0;
    PRESWriterHistoryDriver_getNonReclaimableCount(driver, counts, 2, selectors);
}

int32_t psWriterLargestCount(PRESWriterHistoryDriver *driver)
{
    const int32_t selector = PRES_WRITER_HISTORY_DRIVER_SESSION_MAX;
    int32_t count = 0;
    PRESWriterHistoryDriver_getNonReclaimableCount(driver, &count, 1, &selector);
    return count;
}

/* The reliable-queue status event: the writer's own reference and the crossing (1 low, 2 high). */
bool psWriterPostQueueStatus(PRESPsService *self, PRESPsWriter *writer, int32_t value)
{
    const PRESPsServiceEventListener &record = self->eventListeners[PRES_PS_SERVICE_EVENT_WRITER_RELIABLE_QUEUE_STATUS];
    QELEventGenerator *generator = self->facade != nullptr ? self->facade->eventGenerator : nullptr;
    if (record.listener.onEvent == nullptr || generator == nullptr) {
        return true;
    }
    struct {
        REDAWeakReference writer;
        int32_t value;
    } data;
    memset(&data, 0, sizeof(data));
    data.writer = writer->endpointEntity.self;
    data.value = value;
    /* The generator copies a whole storage's worth: the data goes in a zero-filled one. */
    alignas(8) unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
    static_assert(sizeof(data) <= sizeof(storage), "the event data fits the generator's storage");
    memcpy(storage, &data, sizeof(data));
    const QELNtpTime due = QEL_NTP_TIME_ZERO_INITIALIZER;
    const QELNtpTime snooze = QEL_NTP_TIME_ZERO_INITIALIZER;
    if (!generator->postEvent(generator, &due, &snooze, &record.listener, storage, record.keyLength)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ADD_s, "event");
        return false;
    }
    return true;
}

/* A crossing of the recomputed watermarks by the count the history holds now. */
bool psWriterWatermarkCrossing(PRESPsService *self, PRESPsWriter *writer, const PRESPsServiceWriterChangeSaved &saved)
{
    const int32_t n = psWriterLargestCount(writer->historyDriver);
    PRESPsReliableWriterCacheChangedStatus &status = writer->statuses.reliableWriterCacheChanged;
    if ((saved.highWatermark > n || saved.highWatermark == -1) && writer->highWatermark != -1 &&
        n >= writer->highWatermark) {
        PRESPsCacheEventCount &high = status.events[PRES_PS_CACHE_EVENT_HIGH_WATERMARK];
        ++high.totalCount;
        ++high.totalCountChange;
        status.lastEvent = PRES_PS_CACHE_EVENT_HIGH_WATERMARK;
        return psWriterPostQueueStatus(self, writer, 2);
    }
    if (saved.lowWatermark < n && n <= writer->lowWatermark) {
        PRESPsCacheEventCount &low = status.events[PRES_PS_CACHE_EVENT_LOW_WATERMARK];
        ++low.totalCount;
        ++low.totalCountChange;
        status.lastEvent = PRES_PS_CACHE_EVENT_LOW_WATERMARK;
        return psWriterPostQueueStatus(self, writer, 1);
    }
    return true;
}

/* An anonymous writer: its locators, its protocol writer, its peer at the destinations the property lends. */
bool psWriterAnonymous(PRESPsService *self, PRESPsWriter *writer, const PRESPsWriterProperty *property,
                       REDAWorker *worker)
{
    COMMENDAnonWriterProperty anonymous;
    COMMENDAnonWriterProperty_setDefault(&anonymous);
    PRESPsService_fillWriterProtocolBaseI(&anonymous.base, self, writer);
    anonymous.transportPriority = writer->qos.transport_priority;
    PRESPsService_setAnonymousAnnouncementPeriodI(&anonymous, writer);
    anonymous.unicastLocatorCount = COMMEND_ANON_WRITER_ENTRYPORTS_MAX;
    if (!PRESParticipant_fillLocalEndpointLocator(
            self->participant, &anonymous.unicastLocatorCount, anonymous.unicastLocators, &writer->qos.unicastLocators,
            &writer->representation, writer->endpointEntity.guid.objectId, 0, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "fillLocalEndpointLocator");
        return false;
    }
    if (self->anonw == nullptr ||
        !self->anonw->setWriterProperty(self->anonw, &writer->enabled.anonw, &anonymous, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "anonw->setWriterProperty");
        return false;
    }
    const uint32_t peer = property->qos.peerEntityId;
    if (peer == kPsStatelessMessageReaderId) {
        return true;
    }
    MIGRtpsGuid reader;
    memset(&reader, 0, sizeof(reader));
    reader.objectId = peer;
    const QELNetioDestinationList *destinations = (const QELNetioDestinationList *)property->destinationList;
    REDAWeakReference remote = REDA_WEAK_REFERENCE_INITIALIZER;
    int32_t word = 0;
    uint32_t words[3] = {};
    if (!self->anonw->assertRemoteReader(self->anonw, &remote, &word, &writer->enabled.anonw, nullptr, &reader, &reader,
                                         QEL_FALSE, words, destinations != nullptr ? &destinations->list : nullptr,
                                         worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "anonw->assertRemoteReader");
        return false;
    }
    return true;
}

/* Any other writer: its first channel's reliable protocol writer (reliable writers), then its best-effort one. */
bool psWriterProtocol(PRESPsService *self, PRESPsWriter *writer, const PRESPsServiceWriterChangeSaved &saved,
                      REDAWorker *worker)
{
    COMMENDSrWriterServiceWriterProperty reliable;
    COMMENDSrWriterServiceWriterProperty_default(&reliable);
    PRESPsService_fillWriterProtocolBaseI(&reliable.base, self, writer);
    reliable.transportPriority = writer->qos.transport_priority;
    reliable.unicastLocatorCount = COMMEND_SR_WRITER_ENTRYPORTS_MAX;
    if (!PRESParticipant_fillLocalEndpointLocator(
            self->participant, &reliable.unicastLocatorCount, reliable.unicastLocators, &writer->qos.unicastLocators,
            &writer->representation, writer->endpointEntity.guid.objectId, 0, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "fillLocalEndpointLocator");
        return false;
    }
    PRESPsWriterEnableState &state = writer->enabled;
    PRESPsWriterChannelEntry *first = state.channelEntryCount > 0 ? &state.channelEntries[0] : nullptr;
    if (writer->head.reliable) {
        PRESPsService_fillReliableWriterPropertyI(&reliable, writer, self->participant);
        /*
         * A writer above its high watermark stays on the fast heartbeat (only the low watermark turns it off), unless
         * the new normal period is the shorter one.
         */
        reliable.useFastHeartbeat =
            writer->queueStatus.fastHeartbeat &&
                    QELEvent_compareTime(&reliable.fastHeartbeatPeriod, &reliable.heartbeatPeriod) <= 0
                ? QEL_TRUE
                : QEL_FALSE;
        PRESPsService_computeEffectiveQueueWatermarks(writer, &writer->highWatermark, &writer->lowWatermark, nullptr);
        QELBool suppress = QEL_FALSE;
        reliable.suppressAppAck =
            PRESPropertyQosPolicy_getBooleanValue(&writer->property, &suppress, "dds.data_writer.suppress_appack") &&
                    suppress
                ? 1
                : 0;
        if (first == nullptr || self->srw == nullptr ||
            !self->srw->setWriterProperty(self->srw, &first->srw, &reliable, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "srw->setWriterProperty");
            return false;
        }
        if (writer->historyDriver != nullptr && !psWriterWatermarkCrossing(self, writer, saved)) {
            return false;
        }
    }
    COMMENDBeWriterServiceWriterProperty bestEffort;
    memset(&bestEffort, 0, sizeof(bestEffort));
    bestEffort.base = reliable.base;
    bestEffort.transportPriority = writer->qos.transport_priority;
    bestEffort.livelinessPeriod = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
    bestEffort.jobGroupMaxJobs = -1;
    bestEffort.asynchronous = state.asynchronousThread != nullptr ? QEL_TRUE : QEL_FALSE;
    bestEffort.flowController = writer->qos.publish_mode.flowController != nullptr
                                    ? writer->qos.publish_mode.flowController->tokenBucket
                                    : nullptr;
    bestEffort.agentThread = state.asynchronousThread;
    if (first == nullptr || self->bew == nullptr ||
        !self->bew->setWriterProperty(self->bew, &first->bew, &bestEffort, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "bew->setWriterProperty");
        return false;
    }
    return true;
}

} // namespace

bool PRESPsService_prepareWriterChangeI(PRESPsServiceEndpointChange *c, PRESPsServiceWriterChangeSaved *saved,
                                        MIGRtpsGuid *fallbackVirtualGuid, bool *hasFallback)
{
    PRESPsWriter *writer = (PRESPsWriter *)c->head;
    const PRESPsWriterProperty *property = (const PRESPsWriterProperty *)c->property;
    if (c->enabled) {
        saved->deadline = writer->qos.deadline;
        saved->assertPeriod = writer->assertPeriod;
        saved->leaseDuration = writer->qos.liveliness.lease_duration;
        saved->lifespan = writer->qos.lifespan;
    } else if (writer->qos.publish_mode.flowController != property->qos.publish_mode.flowController) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_MODIFY_IMMUTABLE_s, "pres psWriter");
        if (c->failReason != nullptr) {
            *c->failReason = PRES_PS_SERVICE_RETCODE_INCONSISTENT;
        }
        return false;
    }
    saved->lowWatermark = writer->lowWatermark;
    saved->highWatermark = writer->highWatermark;
    saved->minSampleKeep = writer->qos.reliable_writer.disable_positive_acks_min_sample_keep_duration;
    saved->maxSampleKeep = writer->qos.reliable_writer.disable_positive_acks_max_sample_keep_duration;
    /* Turbo mode as the writer had it before this change; builtin writers never look. */
    QELBool turbo = QEL_FALSE;
    if ((writer->endpointEntity.guid.objectId & 0x80u) == 0 &&
        !PRESPropertyQosPolicy_getBooleanValue(&writer->property, &turbo, "dds.data_writer.enable_turbo_mode")) {
        turbo = QEL_FALSE;
    }
    const PRESPsWriterGroup *group = (const PRESPsWriterGroup *)c->groupArea;
    *hasFallback = group->property.presentation.access_scope == 2 && writer->qos.service.kind != 1 &&
                   (property->qos.batch.enable != 0 || turbo);
    if (*hasFallback) {
        memcpy(fallbackVirtualGuid, group->groupEntity.virtualGuid, sizeof(*fallbackVirtualGuid));
    }
    return true;
}

bool PRESPsService_propagateWriterChangeI(PRESPsServiceEndpointChange *c, PRESPsServiceWriterChangeSaved *saved,
                                          PRESPsServiceEndpointAnnouncement *announcement)
{
    PRESPsService *self = c->service;
    PRESPsWriter *writer = (PRESPsWriter *)c->head;
    const PRESPsWriterProperty *property = (const PRESPsWriterProperty *)c->property;
    PRESWriterHistoryDriver *driver = writer->historyDriver;
    const PRESReliableWriterProtocol &protocol = writer->qos.reliable_writer;
    if (self->enabled && driver != nullptr &&
        (psTimeDiffers(saved->minSampleKeep, protocol.disable_positive_acks_min_sample_keep_duration) ||
         psTimeDiffers(saved->maxSampleKeep, protocol.disable_positive_acks_max_sample_keep_duration))) {
        PRESWriterHistoryDriver_setSampleKeepDuration(driver, &protocol.disable_positive_acks_min_sample_keep_duration,
                                                      &protocol.disable_positive_acks_max_sample_keep_duration);
    }
    if (!c->enabled) {
        return true;
    }
    if (driver != nullptr && psTimeDiffers(saved->lifespan, writer->qos.lifespan)) {
        psWriterCounts(driver, &saved->counts[0]);
        PRESWriterHistoryDriver_setLifespan(driver, &writer->qos.lifespan);
        psWriterCounts(driver, &saved->counts[2]);
        saved->lifespanChanged = true;
    }
    if (driver != nullptr) {
        const PRESEndpointGroupList &groups = property->qos.availability.required_matched_endpoint_groups;
        PRESWriterHistoryDriver_setDurableSubscriptions(
            driver, (const HUVA_WriterHistory_DurableSubscription *)groups.groups, groups.length, c->worker);
        PRESWriterHistoryDriver_setAutopurgeInstanceOnUnregisterDelay(
            driver, &writer->qos.writer_data_lifecycle.autopurge_unregistered_instances_delay);
        PRESWriterHistoryDriver_setAutopurgeInstanceOnDisposeDelay(
            driver, &writer->qos.writer_data_lifecycle.autopurge_disposed_instances_delay);
    }
    /*
     * The modify event's pass over the matches reschedules the deadline check when this is set; without it the
     * check keeps the old period's next event, and a shortened deadline goes unreported until then.
     */
    if (psTimeDiffers(saved->deadline, writer->qos.deadline)) {
        writer->deadlineReschedule = 1;
    }
    const bool anonymous = (writer->head.protocolFlags & 0x2u) != 0;
    if (!(anonymous ? psWriterAnonymous(self, writer, property, c->worker)
                    : psWriterProtocol(self, writer, *saved, c->worker))) {
        return false;
    }
    if (!PRESPsService_fillEndpointAnnouncementI(c, announcement)) {
        return false;
    }
    if (saved->lifespanChanged && writer->head.reliable) {
        PRESPsService_checkReliableQueueStatus(self, writer, saved->counts[0], saved->counts[2], saved->counts[1],
                                               saved->counts[3], c->worker);
    }
    return true;
}

void PRESPsService_finishWriterChangeI(PRESPsService *service, const PRESPsServiceLivelinessChange *change,
                                       uint32_t flags, REDAWorker *worker)
{
    const PRESLivelinessQosPolicy *liveliness = change->liveliness;
    if (!PRESPsService_updateWriterMinAssertPeriodOrLeaseDuration(
            service, change->oldAssertPeriod, change->newAssertPeriod, change->oldLeaseDuration,
            &liveliness->lease_duration, liveliness->kind, PRESPsService_isLivelinessProtectedI(flags), worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "updateWriterMinAssertPeriodOrLeaseDuration");
    }
    const PRESPsServiceMatchingLayer *matching = PRESPsServiceMatchingLayer_get();
    if (matching != nullptr && matching->updateWriterMinAssertPeriodOrLeaseDuration != nullptr &&
        !matching->updateWriterMinAssertPeriodOrLeaseDuration(service, liveliness, flags, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "updateWriterMinAssertPeriodOrLeaseDuration");
    }
}
