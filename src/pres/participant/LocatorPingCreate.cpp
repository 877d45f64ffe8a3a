#include <stddef.h>
#include <string.h>

#include <initializer_list>

#include "commend/Commend.h"
#include "dds/qos/EndpointResourceLimits.h"
#include "log/Log.h"
#include "osapi/Clock.h"
#include "osapi/Heap.h"
#include "pres/common/TypePlugin.h"
#include "pres/participant/LocatorPingChannel.h"
#include "pres/participant/LocatorPingMessage.h"
#include "pres/participant/ParticipantEndpointServices.h"
#include "pres/participant/ParticipantI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * Making the locator ping channel: type, topic, groups and endpoints through
 * the participant's service; enabling also finds the service-request writers
 * the reachability lists go out on and starts the two periods.
 */

namespace {

const char kPingTopicName[] = "PRESLocatorPingMessageTopic";
const char kPingTypeName[] = "PRESLocatorPingMessage";
const char kPingServiceRequestType[] = "DDSServiceRequest";
const int32_t kPingLocatorReachabilityKind = 2;
const uint32_t kPingTopicKind = 0xCAu;
const int32_t kPingWriterGroupKind = 0xC8;
const int32_t kPingReaderGroupKind = 0xC9;
const uint32_t kPingStatusMask = 0x1EEFFFu;
const uint32_t kPingServiceRequestWriter = 0x00020082u;
const uint32_t kPingServiceRequestSecureWriter = 0xFF020082u;
const int32_t kPingVolatile = 0;
const int32_t kPingKeepLast = 0;
const QELNtpTime kPingInfinite = QEL_NTP_TIME_INFINITE_INITIALIZER;

/*
 * Best effort, volatile, the last sample only: a ping that is lost is replaced by the next one. The liveliness of
 * an endpoint that asserts none: an infinite lease asserted once (the service refuses a writer without assertions).
 */
template <typename Qos>
void fillPingQos(Qos &qos)
{
    qos.liveliness.lease_duration.sec = 0x7FFFFFFF;
    qos.liveliness.lease_duration.frac = 0xFFFFFFFFu;
    qos.liveliness.assertions_per_lease_duration = 1;
    qos.reliability.kind = PRES_RELIABILITY_BEST_EFFORT;
    qos.durability.kind = kPingVolatile;
    qos.history.kind = kPingKeepLast;
    qos.history.depth = 1;
    qos.peerEntityId = 0;
    qos.enabledTransports[0] = '\0'; /* every transport: a ping tests each of them */
    /* the service's own stateless endpoints: no matching, the writer sends to the locators it is given */
    qos.endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_BUILTIN;
}

/*
 * What the channel does not choose keeps an endpoint's defaults, never zero: the service sizes the queues and
 * histories from these limits (a zero maximum of remote writers per instance refuses every pool), and a zero
 * deadline has a meaning of its own.
 */
void fillPingDefaults(PRESPsReaderQos &qos)
{
    const DDS_DataReaderResourceLimitsQosPolicy limits = DDS_DATA_READER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
    DDS_DataReaderResourceLimitsQosPolicy_to_presentation_qos_policy(&limits, &qos.reader_resource_limits);
    qos.deadline = kPingInfinite;
}

void fillPingDefaults(PRESPsWriterQos &qos)
{
    const DDS_DataWriterResourceLimitsQosPolicy limits = DDS_DATA_WRITER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
    const DDS_ResourceLimitsQosPolicy samples = DDS_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
    DDS_DataWriterResourceLimitsQosPolicy_to_presentation_qos_policy(&limits, &qos.writer_resource_limits, &samples);
    /* the channel's event thread is its only writer */
    qos.writer_resource_limits.initial_concurrent_blocking_threads = 1;
    qos.writer_resource_limits.max_concurrent_blocking_threads = 1;
    /* a ping goes to the one locator it names: no reader filters on the writer's side */
    qos.writer_resource_limits.max_remote_reader_filters = 0;
    qos.deadline = kPingInfinite;
    qos.lifespan = kPingInfinite;
}

void setPingLimits(PRESResourceLimitsQosPolicy &limits, int32_t initial, int32_t maximum, int32_t perInstance)
{
    limits.initial_samples = initial;
    limits.max_samples = maximum;
    limits.initial_instances = initial;
    limits.max_instances = maximum;
    limits.max_samples_per_instance = perInstance;
}

PRESLocalEndpoint *createPingEndpoint(PRESParticipant *participant, PRESGroup *group, PRESTopic *topic,
                                      uint32_t objectId, const void *property, const char *name, REDAWorker *worker,
                                      const void *listener = nullptr, uint32_t listenerMask = 0u)
{
    const PRESPsServiceLocalEndpointArguments arguments = {topic->self, property, listener, listenerMask, nullptr};
    int32_t status = 0;
    PRESLocalEndpoint *endpoint =
        PRESParticipant_createLocalEndpoint(participant, &status, (int32_t)objectId, group, topic, &arguments, worker);
    if (endpoint == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_CREATE_s, name);
    }
    return endpoint;
}

bool enablePingEndpoint(PRESLocalEndpoint *endpoint, const char *name, REDAWorker *worker)
{
    int32_t status = 0;
    PRESService *service = endpoint == nullptr ? nullptr : endpoint->service;
    if (service == nullptr || service->enableLocalEndpoint == nullptr ||
        !service->enableLocalEndpoint(service, &status, endpoint, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ENABLE_s, name);
        return false;
    }
    return true;
}

bool enablePingGroup(PRESGroup *group, REDAWorker *worker)
{
    int32_t status = 0;
    if (group == nullptr || group->service->enableGroup == nullptr ||
        !group->service->enableGroup(group->service, &status, group, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to create locator ping group");
        return false;
    }
    return true;
}

PRESGroup *createPingGroup(PRESLocatorPingChannel *self, int32_t kind, REDAExclusiveArea *area, const char *name,
                           REDAWorker *worker)
{
    const PRESPsServiceGroupArguments arguments = {kind, nullptr, nullptr, kPingStatusMask, area};
    int32_t status = 0;
    int32_t entityFactory = 0;
    PRESGroup *group = PRESParticipant_createGroup(self->participant, &status, &entityFactory, self->property.serviceId,
                                                   &arguments, worker);
    if (group == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_CREATE_PING_GROUP_s, name);
    }
    return group;
}

bool buildPingChannel(PRESLocatorPingChannel *self, REDAExclusiveArea *readerArea, REDAWorker *worker)
{
    PRESParticipant *participant = self->participant;
    if (QELOsapiHeap_allocateStructure(&self->typePlugin, PRESTypePlugin) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(PRESTypePlugin));
        return false;
    }
    memset(self->typePlugin, 0, sizeof(*self->typePlugin));
    if (!PRESLocatorPingMessageTypePlugin_new(self->typePlugin)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to create locator ping type");
        return false;
    }
    int32_t status = 0;
    if (!PRESParticipant_registerType(participant, &status, self->typePlugin, kPingTypeName, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to register locator ping type");
        return false;
    }
    self->topic = PRESParticipant_createTopic(participant, &status, nullptr, kPingTopicName, kPingTypeName,
                                              kPingTopicKind, nullptr, nullptr, kPingStatusMask, worker);
    if (self->topic == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to create locator ping topic");
        return false;
    }
    self->readerGroup = createPingGroup(self, kPingReaderGroupKind, readerArea, "reader", worker);
    if (self->readerGroup == nullptr) {
        return false;
    }
    self->writerGroup = createPingGroup(self, kPingWriterGroupKind, self->groupExclusiveArea, "writer", worker);
    if (self->writerGroup == nullptr) {
        return false;
    }
    self->reader = PRESLocatorPingReader_new(participant, self->readerGroup, self->topic, self, worker);
    if (self->reader == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to create locator ping reader");
        return false;
    }
    self->writer =
        PRESLocatorPingWriter_new(participant, self->writerGroup, self->topic, &self->destinationList, self, worker);
    if (self->writer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to create locator ping writer");
        return false;
    }
    return true;
}

/* The service, its forwarder with all six operations, and the participant's service-request writers. */
bool findPingServiceParts(PRESLocatorPingChannel *self, REDAWorker *worker)
{
    PRESService *service = PRESParticipant_findService(self->participant, self->property.serviceId);
    if (service == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_NO_SERVICE_d, self->property.serviceId);
        return false;
    }
    self->forwarder =
        service->getBuiltinChannelForwarder == nullptr ? nullptr : service->getBuiltinChannelForwarder(service, worker);
    if (self->forwarder == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, "builtin channel forwarder");
        return false;
    }
    if (!PRESPsServiceBuiltinChannelForwarder_isValid(self->forwarder)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, "builtin channel forwarder functions");
        self->forwarder = nullptr;
        return false;
    }
    int32_t status = 0;
    const MIGRtpsGuid writerGuid = {self->guid.prefix, kPingServiceRequestWriter};
    self->serviceRequestWriter = PRESParticipant_lookupEntity(self->participant, &status, &writerGuid, worker);
    if (self->serviceRequestWriter == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, "service request writer");
        return false;
    }
    if (PRESSecurityPluginInterface_isEnabled(&self->participant->security)) {
        const MIGRtpsGuid secureGuid = {self->guid.prefix, kPingServiceRequestSecureWriter};
        self->serviceRequestSecureWriter =
            PRESParticipant_lookupEntity(self->participant, &status, &secureGuid, worker);
        if (self->serviceRequestSecureWriter == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, "service request secure writer");
            return false;
        }
    }
    const PRESPsServiceBuiltinChannelSampleSource source = {&self->guid, nullptr};
    self->serviceRequestSample =
        self->forwarder->createSample(self->forwarder, kPingServiceRequestType, kPingLocatorReachabilityKind, &source);
    if (self->serviceRequestSample == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_CREATE_s, "service request sample");
        return false;
    }
    return true;
}

bool postPingPeriod(PRESLocatorPingChannel *self, const QELNtpTime &period, PRESLocatorPingChannelListener &listener)
{
    if (period.sec == QEL_NTP_TIME_SEC_MAX) {
        return true;
    }
    QELNtpTime now = {0, 0u};
    if (self->facade->clock != nullptr) {
        self->facade->clock->getTime(self->facade->clock, &now);
    }
    const QELNtpTime due = QELEvent_addTimeSaturated(&now, &period);
    const QELNtpTime noSnooze = {0, 0u};
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
    memcpy(storage, &self->epoch, sizeof(self->epoch));
    QELEventGenerator *generator = self->facade->eventGenerator;
    if (generator == nullptr || !generator->postEvent(generator, &due, &noSnooze, &listener.listener, storage, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ADD_s, "event");
        return false;
    }
    return true;
}

} // namespace

PRESLocatorPingWriter *PRESLocatorPingWriter_new(PRESParticipant *participant, PRESGroup *publisherGroup,
                                                 PRESTopic *topic, QELNetioDestinationList *destinationList,
                                                 PRESLocatorPingChannel *channel, REDAWorker *worker)
{
    PRESLocatorPingWriter *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, PRESLocatorPingWriter) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(PRESLocatorPingWriter));
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    self->participant = participant;
    self->serviceId = channel->property.serviceId;
    self->group = publisherGroup;
    self->instanceKey = channel->guid;
    fillPingDefaults(self->property.qos);
    fillPingQos(self->property.qos);
    setPingLimits(self->property.qos.resource_limits, 1, 1, 1);
    self->property.qos.maxSamples = 1;
    self->property.qos.transport_priority = channel->property.transportPriority;
    self->property.qos.peerEntityId = PRES_LOCATOR_PING_READER_OBJECT_ID;
    self->property.destinationList = destinationList;
    self->writer = createPingEndpoint(participant, publisherGroup, topic, PRES_LOCATOR_PING_WRITER_OBJECT_ID,
                                      &self->property, "writer", worker);
    self->property.destinationList = nullptr;
    if (self->writer == nullptr) {
        memset(self, 0, sizeof(*self));
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

QELBool PRESLocatorPingWriter_updateDestinations(PRESLocatorPingWriter *self, QELNetioDestinationList *destinationList,
                                                 REDAWorker *worker)
{
    PRESService *service = self->writer == nullptr ? nullptr : self->writer->service;
    int32_t status = 0;
    self->property.destinationList = destinationList;
    const QELBool ok =
        service != nullptr && service->setLocalEndpointProperty != nullptr &&
                service->setLocalEndpointProperty(service, &status, self->writer, &self->property, worker)
            ? QEL_TRUE
            : QEL_FALSE;
    self->property.destinationList = nullptr;
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to set writer property");
    }
    return ok;
}

QELBool PRESLocatorPingWriter_enable(PRESLocatorPingWriter *self, QELNetioDestinationList *destinationList,
                                     REDAWorker *worker)
{
    if (!enablePingEndpoint(self->writer, "writer", worker) ||
        !PRESLocatorPingWriter_updateDestinations(self, destinationList, worker)) {
        return QEL_FALSE;
    }
    /* the one instance, keyed by our participant's GUID: every ping is written to it */
    PRESLocatorPingMessage key;
    PRESLocatorPingMessage_initialize(&key);
    key.guid = self->instanceKey;
    HUVA_WriterHistory_InstanceHandle handle;
    memset(&handle, 0, sizeof(handle));
    const PRESParticipantEndpointServices *services = PRESParticipantEndpointServices_get();
    if (services->PRESPsWriter_registerInstance == nullptr ||
        !services->PRESPsWriter_registerInstance(self->writer, &handle, &key, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to register writer instance");
        return QEL_FALSE;
    }
    static_assert(sizeof(handle.keyHash) == sizeof(self->instanceHandle) &&
                      offsetof(PRESLocatorPingWriter, instanceHandleValid) -
                              offsetof(PRESLocatorPingWriter, instanceHandle) ==
                          offsetof(HUVA_WriterHistory_InstanceHandle, kind),
                  "the three fields are read as an instance handle");
    memcpy(self->instanceHandle, handle.keyHash, sizeof(self->instanceHandle));
    self->instanceHandleLength = (int32_t)handle.length;
    /* the write hands the three fields to the service as its instance handle: the kind goes as it came */
    self->instanceHandleValid = (int32_t)handle.kind;
    static const unsigned char nil[16] = {};
    if (memcmp(self->instanceHandle, nil, sizeof(nil)) == 0 && !self->instanceHandleValid) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Obtained writer instance handle is invalid");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

PRESLocatorPingReader *PRESLocatorPingReader_new(PRESParticipant *participant, PRESGroup *subscriberGroup,
                                                 PRESTopic *topic, PRESLocatorPingChannel *channel, REDAWorker *worker)
{
    PRESLocatorPingReader *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, PRESLocatorPingReader) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(PRESLocatorPingReader));
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    self->participant = participant;
    self->serviceId = channel->property.serviceId;
    self->group = subscriberGroup;
    PRESPsReaderProperty property;
    memset(&property, 0, sizeof(property));
    fillPingDefaults(property.qos);
    fillPingQos(property.qos);
    setPingLimits(property.qos.resource_limits, 1, 4, 4);
    property.qos.peerEntityId = PRES_LOCATOR_PING_WRITER_OBJECT_ID;
    /* Its group asks for data on readers without a listener: only this mark lets its own listener hear of data. */
    property.qos.builtinMarker = 1;
    self->readerListener.onDataAvailable = PRESLocatorPingReaderGroupListener_onDataAvailable;
    self->readerListener.userData = self;
    self->reader =
        createPingEndpoint(participant, subscriberGroup, topic, PRES_LOCATOR_PING_READER_OBJECT_ID, &property, "reader",
                           worker, &self->readerListener, PRES_PARTICIPANT_READER_LISTENER_DATA_AVAILABLE_MASK);
    if (self->reader == nullptr) {
        memset(self, 0, sizeof(*self));
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

QELBool PRESLocatorPingReader_enable(PRESLocatorPingReader *self, REDAWorker *worker)
{
    return enablePingEndpoint(self->reader, "reader", worker) ? QEL_TRUE : QEL_FALSE;
}

PRESLocatorPingChannel *PRESLocatorPingChannel_new(PRESParticipant *participant, COMMENDFacade *facade,
                                                   REDAExclusiveArea *readerGroupExclusiveArea,
                                                   REDAExclusiveArea *writerGroupExclusiveArea,
                                                   const PRESLocatorPingChannelProperty *property, REDAWorker *worker)
{
    PRESLocatorPingChannel *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, PRESLocatorPingChannel) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(PRESLocatorPingChannel));
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    self->property = *property;
    self->participant = participant;
    self->guid = participant->guid;
    self->facade = facade;
    self->groupExclusiveArea = writerGroupExclusiveArea;
    PRESLocatorPingChannel_initializeListeners(self);
    QELNetioDestinationList_init(&self->destinationList, writerGroupExclusiveArea);
    if (!buildPingChannel(self, readerGroupExclusiveArea, worker)) {
        PRESLocatorPingChannel_shutdown(self, worker);
        PRESLocatorPingChannel_delete(self, worker);
        return nullptr;
    }
    return self;
}

QELBool PRESLocatorPingChannel_enable(PRESLocatorPingChannel *self, REDAWorker *worker)
{
    PRESLocatorPingChannel_initializeListeners(self);
    if (!findPingServiceParts(self, worker)) {
        return QEL_FALSE;
    }
    int32_t status = 0;
    if (!PRESTopic_enable(self->topic, &status, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to enable locator ping topic");
        return QEL_FALSE;
    }
    if (!enablePingGroup(self->readerGroup, worker) || !enablePingGroup(self->writerGroup, worker)) {
        return QEL_FALSE;
    }
    if (!PRESLocatorPingReader_enable(self->reader, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to enable locator ping reader");
        return QEL_FALSE;
    }
    if (!PRESLocatorPingWriter_enable(self->writer, &self->destinationList, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to enable locator ping writer");
        return QEL_FALSE;
    }
    self->participant->property.vendorBuiltinEndpointMask |= 0xCu;
    ++self->epoch;
    self->enabled = QEL_TRUE;
    if (!postPingPeriod(self, self->property.pingPeriod, self->pingListener) ||
        !postPingPeriod(self, self->property.checkPeriod, self->checkListener)) {
        return QEL_FALSE;
    }
    self->participant->locatorPingChannel = self;
    return QEL_TRUE;
}

QELBool PRESLocatorPingChannel_delete(PRESLocatorPingChannel *self, REDAWorker *)
{
    if (self == nullptr) {
        return QEL_FALSE;
    }
    for (void *record : {(void *)self->reader, (void *)self->writer, (void *)self->typePlugin}) {
        if (record != nullptr) {
            QELOsapiHeap_freeStructure(record);
        }
    }
    QELNetioDestinationList_finalize(&self->destinationList);
    memset(self, 0, sizeof(*self));
    QELOsapiHeap_freeStructure(self);
    return QEL_TRUE;
}

int32_t PRESLocatorPingEventGeneratorListener_onUpdateWriteDestinationsEvent(const QELEventListener *listener,
                                                                             QELNtpTime *, QELNtpTime *,
                                                                             const QELNtpTime *, const QELNtpTime *,
                                                                             const QELNtpTime *, void *storage,
                                                                             REDAWorker *worker)
{
    PRESLocatorPingChannel *self =
        (PRESLocatorPingChannel *)((const PRESLocatorPingChannelListener *)listener)->userData;
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->groupExclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_WORKER_EA_s, REDAWorker_getName(worker));
        return 0;
    }
    int32_t epoch = 0;
    memcpy(&epoch, storage, sizeof(epoch));
    /* several changes in a row: only the latest event hands the list over */
    if ((int32_t)((uint32_t)epoch - (uint32_t)self->updateEpoch) >= 0 && self->writer != nullptr &&
        !PRESLocatorPingWriter_updateDestinations(self->writer, &self->destinationList, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to update locator ping record");
    }
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->groupExclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_WORKER_EA_s, REDAWorker_getName(worker));
    }
    return 0;
}
