#include <string.h>

#include "dds/qos/EndpointResourceLimits.h"
#include "disc/BuiltinLimitProperties.h"
#include "disc/simple/PluginManagerI.h"
#include "disc/simple/SimpleEndpointDiscoveryPlugin.h"
#include "osapi/Heap.h"
#include "osapi/Semaphore.h"
#include "pres/psservice/PsServiceGroup.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_ENDPOINT);

namespace {

const char kSedpCreateMethod[] = "DISCSimpleEndpointDiscoveryPlugin_new";
const uint32_t kSedpTopicKind = 202u;
const uint32_t kSedpStatusMask = 0x1EEFFFu;
const uint32_t kSedpDetectorStatusMask = 0x8Au;
const int32_t kSedpReaderGroupKind = 201;
const int32_t kSedpWriterGroupKind = 200;
const int32_t kSedpPublicationEndpointType = 2;
const int32_t kSedpSubscriptionEndpointType = 1;
const int32_t kSedpTransientLocal = 1;

/* One row per builtin endpoint pair, in the kind order. */
struct SedpEndpointRow {
    const char *topicName;
    const char *typeName;
    uint32_t detectorObjectId;
    uint32_t announcerObjectId;
    const char *displayedTopic; /* in the key protection warning */
    const char *detectorAttributes;
    const char *announcerAttributes;
};

const SedpEndpointRow kSedpRows[DISC_SEDP_KIND_COUNT] = {
    {"DISCPublication", "DISCPublicationParameter", DISC_SEDP_PUBLICATIONS_DETECTOR_OBJECT_ID,
     DISC_SEDP_PUBLICATIONS_ANNOUNCER_OBJECT_ID, nullptr, nullptr, nullptr},
    {"DISCSubscription", "DISCSubscriptionParameter", DISC_SEDP_SUBSCRIPTIONS_DETECTOR_OBJECT_ID,
     DISC_SEDP_SUBSCRIPTIONS_ANNOUNCER_OBJECT_ID, nullptr, nullptr, nullptr},
    {"DISCPublicationsSecure", "DISCPublicationParameter", DISC_SEDP_SECURE_PUBLICATIONS_DETECTOR_OBJECT_ID,
     DISC_SEDP_SECURE_PUBLICATIONS_ANNOUNCER_OBJECT_ID, "DCPSPublicationsSecure",
     "publication detector security attributes", "publication announcer security attributes"},
    {"DISCSubscriptionSecure", "DISCSubscriptionParameter", DISC_SEDP_SECURE_SUBSCRIPTIONS_DETECTOR_OBJECT_ID,
     DISC_SEDP_SECURE_SUBSCRIPTIONS_ANNOUNCER_OBJECT_ID, "DCPSSubscriptionsSecure",
     "subscription detector security attributes", "subscription announcer security attributes"},
};

/* The limits the publication (endpoint type 2) or subscription (1) data type sizes its pools from. */
void sedpEndpointLimits(const DISCSimpleEndpointDiscoveryPluginProperty &property, bool publication,
                        DISCBuiltinEndpointLimits *limits)
{
    const DISCDiscoveryDataLimits &data = property.dataLimits;
    memset(limits, 0, sizeof(*limits));
    limits->userDataMaxLength = publication ? data.writerUserDataMaxLength : data.readerUserDataMaxLength;
    limits->topicDataMaxLength = data.topicDataMaxLength;
    limits->groupDataMaxLength = publication ? data.publisherGroupDataMaxLength : data.subscriberGroupDataMaxLength;
    limits->partitionMaxLength = data.maxPartitionCumulativeCharacters;
    limits->typeCodeMaxLength = data.typeCodeMaxSerializedLength;
    limits->propertyListMaxLength =
        publication ? property.writerPropertyListMaxLength : property.readerPropertyListMaxLength;
    limits->propertyStringMaxLength =
        publication ? property.writerPropertyStringMaxLength : property.readerPropertyStringMaxLength;
    limits->maxPartitions = data.maxPartitions;
    limits->typeObjectMaxSerializedLength = data.typeObjectMaxSerializedLength;
    limits->serializedTypeObjectDynamicAllocationThreshold = data.serializedTypeObjectDynamicAllocationThreshold;
    limits->typeObjectMaxDeserializedLength = data.typeObjectMaxDeserializedLength;
    limits->deserializedTypeObjectDynamicAllocationThreshold = data.deserializedTypeObjectDynamicAllocationThreshold;
    limits->typeObjectSerializationThreshold = property.typeObjectLbSerializationThreshold;
    limits->dataTagListMaxLength =
        publication ? property.writerDataTagListMaxLength : property.readerDataTagListMaxLength;
    limits->dataTagStringMaxLength =
        publication ? property.writerDataTagStringMaxLength : property.readerDataTagStringMaxLength;
    limits->compressionClassId = property.typeObjectLbSerializationAlgorithm;
    limits->contentFilterPropertyMaxLength = data.contentFilterPropertyMaxLength;
    limits->locatorFilterSeqMaxLength = data.channelSeqMaxLength;
    limits->locatorFilterExpMaxLength = data.channelFilterExpressionMaxLength;
}

QELBool buildSedpLimitProperties(const DISCSimpleEndpointDiscoveryPluginProperty &property, int32_t kind,
                                 PRESPropertyQosPolicy *properties, const char *what, const char *method)
{
    DISCBuiltinEndpointLimits limits;
    sedpEndpointLimits(property, kind == DISC_SEDP_PUBLICATIONS, &limits);
    if (!DISCBuiltin_createEndpointProperties(properties, &limits,
                                              kind == DISC_SEDP_PUBLICATIONS ? kSedpPublicationEndpointType
                                                                             : kSedpSubscriptionEndpointType)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_CREATE_FAILURE_s, what);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void fillSedpDetectorProperty(const DISCBuiltinReaderSettings &settings, int32_t cdrPaddingKind,
                              PRESPsReaderProperty *property)
{
    DISCBuiltinReaderSettings_toPropertyI(&settings, cdrPaddingKind, property);
    PRESPsReaderQos &qos = property->qos;
    qos.durability.kind = kSedpTransientLocal;
    qos.expects_inline_qos = 0;
    qos.builtinMarker = 1;
}

void fillSedpAnnouncerProperty(const DISCBuiltinWriterSettings &settings, int32_t cdrPaddingKind,
                               PRESPsWriterProperty *property)
{
    DISCBuiltinWriterSettings_toPropertyI(&settings, cdrPaddingKind, property);
    PRESPsWriterQos &qos = property->qos;
    qos.durability.kind = kSedpTransientLocal;
    qos.push_on_write = 1;
    /*
     * A deleted endpoint's instance is disposed, never unregistered, so nothing purges it: an announcer with as many
     * instances as the local endpoint limit refused to register any endpoint made after that many had come and gone,
     * and the endpoint was never announced. A disposed instance whose disposal every reader acknowledged makes room.
     */
    qos.writer_resource_limits.instance_replacement = DDS_DISPOSED_INSTANCE_REPLACEMENT;
}

PRESLocalEndpoint *createSedpEndpoint(DISCSimpleEndpointDiscoveryPlugin *self, PRESGroup *group, int32_t kind,
                                      uint32_t objectId, const void *property, const PRESPsReaderListener *listener,
                                      uint32_t statusMask, const char *method, REDAWorker *worker)
{
    int32_t status = 0;
    PRESLocalEndpoint *endpoint = nullptr;
    PRESTopic *topic = self->topics[kind];
    if (group != nullptr && topic != nullptr) {
        const PRESPsServiceLocalEndpointArguments arguments = {topic->self, property, listener, statusMask, nullptr};
        endpoint = PRESParticipant_createLocalEndpoint(self->participant, &status, (int32_t)objectId, group, topic,
                                                       &arguments, worker);
    }
    if (endpoint == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_CREATE_LOCAL_ENDPOINT);
    }
    return endpoint;
}

/* The four detectors, or announcers, of one direction; secure ones only with security. */
QELBool createSedpEndpoints(DISCSimpleEndpointDiscoveryPlugin *self, bool detectors, const void *const *properties,
                            const char *method, REDAWorker *worker)
{
    const bool secure = PRESParticipant_isSecurityEnabled(self->participant) != 0;
    for (int32_t kind = 0; kind < DISC_SEDP_KIND_COUNT; ++kind) {
        const bool secureKind = kind >= DISC_SEDP_SECURE_PUBLICATIONS;
        if (secureKind && !secure) {
            break;
        }
        const SedpEndpointRow &row = kSedpRows[kind];
        const int32_t pair = kind % 2; /* the secure twin shares the property of its kind */
        PRESEndpointSecurityInfo *security = detectors ? &self->detectorSecurity[pair] : &self->announcerSecurity[pair];
        const uint32_t objectId = detectors ? row.detectorObjectId : row.announcerObjectId;
        if (secureKind && !DISCPlugin_getBuiltinEndpointSecurityI(
                              self->participant, objectId, row.topicName,
                              detectors ? row.detectorAttributes : row.announcerAttributes, row.displayedTopic,
                              detectors ? "reader" : "writer", security, method)) {
            return QEL_FALSE;
        }
        /* The secure twin shares its kind's property but not its attributes: each endpoint gets its own copy. */
        PRESPsReaderProperty readerProperty;
        PRESPsWriterProperty writerProperty;
        const void *property = nullptr;
        if (detectors) {
            readerProperty = *(const PRESPsReaderProperty *)properties[pair];
            readerProperty.securityAttributes = secureKind ? *security : PRESEndpointSecurityInfo{};
            readerProperty.transportPriority = pair == DISC_SEDP_PUBLICATIONS
                                                   ? self->property.publicationReader.transportPriority
                                                   : self->property.subscriptionReader.transportPriority;
            property = &readerProperty;
        } else {
            writerProperty = *(const PRESPsWriterProperty *)properties[pair];
            writerProperty.securityAttributes = secureKind ? *security : PRESEndpointSecurityInfo{};
            writerProperty.nonProtectedWrite = 1;
            property = &writerProperty;
        }
        PRESLocalEndpoint **slot = detectors ? &self->detectors[kind] : &self->announcers[kind];
        *slot = createSedpEndpoint(self, detectors ? self->readerGroup : self->writerGroup, kind, objectId, property,
                                   detectors ? &self->detectorListeners[kind] : nullptr,
                                   detectors ? kSedpDetectorStatusMask : 0u, method, worker);
        if (*slot == nullptr) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

void fillDetectorListeners(DISCSimpleEndpointDiscoveryPlugin *self)
{
    for (int32_t kind = 0; kind < DISC_SEDP_KIND_COUNT; ++kind) {
        PRESPsReaderListener &listener = self->detectorListeners[kind];
        memset(&listener, 0, sizeof(listener));
        const bool publications = kind % 2 == DISC_SEDP_PUBLICATIONS;
        listener.onSampleRejected = publications ? DISCSimpleEndpointDiscoveryPlugin_publicationOnSampleRejected
                                                 : DISCSimpleEndpointDiscoveryPlugin_subscriptionOnSampleRejected;
        listener.onSampleLost = publications ? DISCSimpleEndpointDiscoveryPlugin_publicationOnSampleLost
                                             : DISCSimpleEndpointDiscoveryPlugin_subscriptionOnSampleLost;
        listener.onDataAvailable = publications
                                       ? DISCSimpleEndpointDiscoveryPlugin_publicationReaderListenerOnDataAvailable
                                       : DISCSimpleEndpointDiscoveryPlugin_subscriptionReaderListenerOnDataAvailable;
        listener.listenerData = self;
    }
}

QELBool registerSedpType(DISCSimpleEndpointDiscoveryPlugin *self, PRESTypePlugin *type, const char *typeName,
                         REDAWorker *worker)
{
    if (type == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kSedpCreateMethod, DISC_LOG_CREATE_TYPE_s, typeName);
        return QEL_FALSE;
    }
    int32_t status = 0;
    if (!PRESParticipant_registerType(self->participant, &status, type, typeName, nullptr, worker)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kSedpCreateMethod, DISC_LOG_REGISTER_TYPE_s, typeName);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool createSedpEntities(DISCSimpleEndpointDiscoveryPlugin *self, REDAWorker *worker)
{
    /* A failed subscription type registration ends creation too: its topic would take whatever type holds the name. */
    if (!registerSedpType(self, DISCBuiltinTopicPublicationDataPlugin_get(), kSedpRows[0].typeName, worker) ||
        !registerSedpType(self, DISCBuiltinTopicSubscriptionDataPlugin_get(), kSedpRows[1].typeName, worker)) {
        return QEL_FALSE;
    }
    const int32_t topicCount =
        PRESParticipant_isSecurityEnabled(self->participant) ? DISC_SEDP_KIND_COUNT : DISC_SEDP_SECURE_PUBLICATIONS;
    for (int32_t kind = 0; kind < topicCount; ++kind) {
        int32_t status = 0;
        self->topics[kind] = PRESParticipant_createTopic(self->participant, &status, nullptr, kSedpRows[kind].topicName,
                                                         kSedpRows[kind].typeName, kSedpTopicKind, nullptr, nullptr,
                                                         kSedpStatusMask, worker);
        if (self->topics[kind] == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kSedpCreateMethod, DISC_LOG_CREATE_TOPIC_s, kSedpRows[kind].topicName);
            return QEL_FALSE;
        }
    }
    PRESPsReaderGroupProperty readerGroup;
    memset(&readerGroup, 0, sizeof(readerGroup));
    readerGroup.sharedExclusiveArea = 1;
    PRESPsWriterGroupProperty writerGroup;
    memset(&writerGroup, 0, sizeof(writerGroup));
    writerGroup.asynchronousPublisher = self->property.asynchronousPublisher;
    writerGroup.sharedExclusiveArea = 1;
    const struct {
        PRESGroup **group;
        PRESPsServiceGroupArguments arguments;
        const char *name;
    } groups[] = {
        {&self->readerGroup,
         {kSedpReaderGroupKind, &readerGroup, nullptr, kSedpStatusMask, self->readerGroupArea},
         "readerGroup"},
        {&self->writerGroup,
         {kSedpWriterGroupKind, &writerGroup, nullptr, kSedpStatusMask, self->writerGroupArea},
         "writerGroup"},
    };
    for (const auto &entry : groups) {
        int32_t status = 0;
        int32_t entityFactory = 0;
        *entry.group = PRESParticipant_createGroup(self->participant, &status, &entityFactory,
                                                   self->property.serviceClassId, &entry.arguments, worker);
        if (*entry.group == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kSedpCreateMethod, DISC_LOG_CREATE_GROUP_s, entry.name);
            return QEL_FALSE;
        }
    }
    if (!DISCSimpleEndpointDiscoveryPlugin_createDetectors(self, worker)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kSedpCreateMethod, DISC_LOG_CREATE_FAILURE_s, "detectors");
        return QEL_FALSE;
    }
    if (!DISCSimpleEndpointDiscoveryPlugin_createAnnouncers(self, worker)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kSedpCreateMethod, DISC_LOG_CREATE_FAILURE_s, "announcers");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

} // namespace

QELBool DISCSimpleEndpointDiscoveryPlugin_createDetectors(DISCSimpleEndpointDiscoveryPlugin *self, REDAWorker *worker)
{
    fillDetectorListeners(self);
    const DISCSimpleEndpointDiscoveryPluginProperty &property = self->property;
    PRESPsReaderProperty publications;
    PRESPsReaderProperty subscriptions;
    fillSedpDetectorProperty(property.publicationReader, property.cdrPaddingKind, &publications);
    fillSedpDetectorProperty(property.subscriptionReader, property.cdrPaddingKind, &subscriptions);
    const void *const properties[2] = {&publications, &subscriptions};
    const QELBool ok = buildSedpLimitProperties(property, DISC_SEDP_PUBLICATIONS, &publications.qos.property,
                                                "publication detector properties", __func__) &&
                       buildSedpLimitProperties(property, DISC_SEDP_SUBSCRIPTIONS, &subscriptions.qos.property,
                                                "subscription detector properties", __func__) &&
                       createSedpEndpoints(self, true, properties, __func__, worker);
    DISCBuiltin_finalizeProperties(&publications.qos.property);
    DISCBuiltin_finalizeProperties(&subscriptions.qos.property);
    if (!ok) {
        DISCSimpleEndpointDiscoveryPlugin_deleteDetectors(self, worker);
    }
    return ok;
}

QELBool DISCSimpleEndpointDiscoveryPlugin_createAnnouncers(DISCSimpleEndpointDiscoveryPlugin *self, REDAWorker *worker)
{
    const DISCSimpleEndpointDiscoveryPluginProperty &property = self->property;
    PRESPsWriterProperty publications;
    PRESPsWriterProperty subscriptions;
    fillSedpAnnouncerProperty(property.publicationWriter, property.cdrPaddingKind, &publications);
    fillSedpAnnouncerProperty(property.subscriptionWriter, property.cdrPaddingKind, &subscriptions);
    publications.qos.topic_query_dispatch.enable = 0;
    const void *const properties[2] = {&publications, &subscriptions};
    const QELBool ok = buildSedpLimitProperties(property, DISC_SEDP_PUBLICATIONS, &publications.qos.property,
                                                "publication announcer properties", __func__) &&
                       buildSedpLimitProperties(property, DISC_SEDP_SUBSCRIPTIONS, &subscriptions.qos.property,
                                                "subscription announcer properties", __func__) &&
                       createSedpEndpoints(self, false, properties, __func__, worker);
    DISCBuiltin_finalizeProperties(&publications.qos.property);
    DISCBuiltin_finalizeProperties(&subscriptions.qos.property);
    if (!ok) {
        DISCSimpleEndpointDiscoveryPlugin_deleteAnnouncers(self, worker);
    }
    return ok;
}

DISCSimpleEndpointDiscoveryPlugin *DISCSimpleEndpointDiscoveryPlugin_new(
    PRESParticipant *participant, REDAExclusiveArea *readerGroupArea, REDAExclusiveArea *writerGroupArea,
    const DISCSimpleEndpointDiscoveryPluginProperty *property, DISCPluginManager *manager, REDAWorker *worker)
{
    DISCSimpleEndpointDiscoveryPlugin *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, DISCSimpleEndpointDiscoveryPlugin);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(DISCSimpleEndpointDiscoveryPlugin));
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    self->participant = participant;
    self->facade = PRESParticipant_getFacade(participant);
    self->readerGroupArea = readerGroupArea;
    self->writerGroupArea = writerGroupArea;
    self->property = *property;
    self->refusalMutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    QELBool ok = self->refusalMutex != nullptr && createSedpEntities(self, worker);
    if (ok) {
        DISCSimpleEndpointDiscoveryPlugin_fillListener(self);
        const unsigned char zeros[DISC_PLUGIN_DATA_LENGTH] = {};
        self->registration = DISCPluginManager_registerEndpointDiscoveryPlugin(
            manager, property->serviceClassId, &self->listener.operations, zeros, worker);
        ok = self->registration != nullptr;
        if (!ok) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_REGISTER_PLUGIN);
        }
    }
    if (!ok) {
        DISCSimpleEndpointDiscoveryPlugin_finalizeEntities(self, worker);
        DISCSimpleEndpointDiscoveryPlugin_delete(self);
        return nullptr;
    }
    return self;
}

void DISCSimpleEndpointDiscoveryPlugin_delete(DISCSimpleEndpointDiscoveryPlugin *self)
{
    if (self != nullptr) {
        DISCSimpleEndpointDiscoveryPlugin_forgetRefusalsI(self);
        if (self->refusalMutex != nullptr) {
            QELOsapiSemaphore_delete(self->refusalMutex);
        }
        QELOsapiHeap_freeStructure(self);
    }
}
