#include <string.h>

#include "disc/simple/PluginManagerI.h"
#include "disc/simple/SimpleParticipantDiscoveryI.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PARTICIPANT);

namespace {

const uint32_t kSecureParticipantWriterBit = 0x04000000u;
const uint32_t kSecureParticipantReaderBit = 0x08000000u;
const char kSecureTopicName[] = "DISCParticipantSecure";
const char kParticipantTypeName[] = "DISCParticipantParameter";
const uint16_t kProtocolVersion = 0x0203;
const QELNtpTime kSecureMaxBlockingTime = {0, 100u * QEL_NTP_TIME_FRAC_PER_MILLISECOND};

DISCSimpleParticipantDiscoveryPlugin *pluginOf(const DISCPdpListener *listener)
{
    return ((const DISCSimpleParticipantDiscoveryPluginListener *)listener)->plugin;
}

int32_t boundedCount(int32_t count, int32_t capacity)
{
    return count < 0 ? 0 : (count > capacity ? capacity : count);
}

void doNothingOnIgnored(const DISCPdpListener *, DISCPdpRegistration *, const MIGRtpsGuid *, const void *, REDAWorker *)
{}

void doNothingAfterDeleted(const DISCPdpListener *, DISCPdpRegistration *, const MIGRtpsGuid *, const void *,
                           REDAWorker *)
{}

} // namespace

QELBool DISCSimpleParticipantDiscoveryPlugin_assertRemoteBuiltinReaderI(
    DISCSimpleParticipantDiscoveryPlugin *self, const MIGRtpsGuidPrefix *prefix, uint32_t objectId,
    const char *topicName, const char *typeName, const DISCBuiltinTopicParticipantParameterData *remote,
    const PRESEndpointSecurityInfo *security, REDAWorker *worker)
{
    PRESPsRemoteReaderProperty property;
    memset(&property, 0, sizeof(property));
    DISCBuiltinTopicSubscriptionData sample = {
        {*prefix, DISC_PARTICIPANT_OBJECT_ID}, {*prefix, 0}, &property.parameters};
    DISCBuiltinTopicSubscriptionData_initializeDefaults(&sample);
    DISCBuiltinTopicSubscriptionParameterData &p = property.parameters;
    p.topic_name = const_cast<char *>(topicName);
    p.type_name = const_cast<char *>(typeName);
    p.reliability.kind = PRES_RELIABILITY_RELIABLE;
    p.reliability.max_blocking_time = kSecureMaxBlockingTime;
    p.unicast_locators.count = boundedCount(remote->metatraffic_unicast_locators.count, PRES_LOCATOR_LIST_MAX);
    memcpy(p.unicast_locators.locator, remote->metatraffic_unicast_locators.locator,
           (size_t)p.unicast_locators.count * sizeof(QELNetioLocator));
    p.unicast_locators_unset = 0;
    p.multicast_locators.count =
        boundedCount(remote->metatraffic_multicast_locators.count, DISC_BUILTIN_MULTICAST_LOCATOR_MAX);
    memcpy(p.multicast_locators.locator, remote->metatraffic_multicast_locators.locator,
           (size_t)p.multicast_locators.count * sizeof(QELNetioLocator));
    p.protocol_version = kProtocolVersion;
    p.vendor_id = DISC_BUILTIN_VENDOR_ID;
    if (security != nullptr) {
        p.security_info.bitmask = security->securityAttributes;
        p.security_info.pluginBitmask = security->pluginSecurityAttributes;
    }
    const MIGRtpsGuid guid = {*prefix, objectId};
    int32_t status = 0;
    return PRESParticipant_assertRemoteEndpoint(self->participant, &status, self->property.serviceClassId, &guid,
                                                &property, worker);
}

QELBool DISCSimpleParticipantDiscoveryPlugin_assertRemoteBuiltinWriterI(
    DISCSimpleParticipantDiscoveryPlugin *self, const MIGRtpsGuidPrefix *prefix, uint32_t objectId,
    const char *topicName, const PRESReliabilityQosPolicy *reliability, const PRESLivelinessQosPolicy *liveliness,
    int32_t durabilityKind, int32_t sendQueueSize, const PRESEndpointSecurityInfo *security, REDAWorker *worker)
{
    PRESPsRemoteWriterProperty property;
    memset(&property, 0, sizeof(property));
    DISCBuiltinTopicPublicationData sample = {
        {*prefix, DISC_PARTICIPANT_OBJECT_ID}, {*prefix, 0}, &property.parameters};
    DISCBuiltinTopicPublicationData_initializeDefaults(&sample);
    DISCBuiltinTopicPublicationParameterData &p = property.parameters;
    p.topic_name = const_cast<char *>(topicName);
    p.type_name = const_cast<char *>(kParticipantTypeName);
    p.reliability = *reliability;
    p.liveliness = *liveliness;
    p.durability.kind = (DDS_DurabilityQosPolicyKind)durabilityKind;
    if (sendQueueSize != 0) {
        p.send_queue_size = sendQueueSize;
    }
    p.unicast_locators.count = 0;
    p.protocol_version = kProtocolVersion;
    if (security != nullptr) {
        p.security_info.bitmask = security->securityAttributes;
        p.security_info.pluginBitmask = security->pluginSecurityAttributes;
    }
    property.channelCount = 1;
    const MIGRtpsGuid guid = {*prefix, objectId};
    int32_t status = 0;
    return PRESParticipant_assertRemoteEndpoint(self->participant, &status, self->property.serviceClassId, &guid,
                                                &property, worker);
}

int DISCPlugin_compareKey(const void *, const void *left, const void *right)
{
    const unsigned char *a = (const unsigned char *)left;
    const unsigned char *b = (const unsigned char *)right;
    for (int i = 0; i < DISC_PLUGIN_DATA_LENGTH; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

void DISCSimpleParticipantDiscoveryPluginPDFListener_getBuiltinEndpointMask(const DISCPdpListener *listener,
                                                                            DISCPdpRegistration *registration,
                                                                            uint32_t *mask, const void *, REDAWorker *)
{
    const DISCSimpleParticipantDiscoveryPlugin *self = pluginOf(listener);
    *mask = registration->base.manager->secureDiscovery ? 0x0C000003u : 0x00000003u;
    if (self->kvdClientMode) {
        *mask |= 0x00000180u;
    }
}

void DISCSimpleParticipantDiscoveryPluginPDFListener_onAfterRemoteParticipantDiscovered(
    const DISCPdpListener *listener, DISCPdpRegistration *, const DISCBuiltinTopicParticipantData *data,
    const DISCParticipantDiscoveryInfo *, const void *, REDAWorker *worker)
{
    DISCSimpleParticipantDiscoveryPlugin_remoteParticipantDiscovered(pluginOf(listener), &data->key.prefix,
                                                                     data->parameters, worker);
}

void DISCSimpleParticipantDiscoveryPluginPDFListener_onAfterRemoteParticipantChanged(
    const DISCPdpListener *listener, DISCPdpRegistration *, const DISCBuiltinTopicParticipantData *data,
    const DISCBuiltinTopicParticipantData *previous, const DISCParticipantDiscoveryInfo *, const void *,
    REDAWorker *worker)
{
    DISCSimpleParticipantDiscoveryPlugin *self = pluginOf(listener);
    DISCSimpleParticipantDiscoveryPlugin_removeRemoteParticipantLocators(
        self, &data->key.prefix, &previous->parameters->metatraffic_multicast_locators,
        &previous->parameters->metatraffic_unicast_locators, worker);
    DISCSimpleParticipantDiscoveryPlugin_remoteParticipantDiscovered(self, &data->key.prefix, data->parameters, worker);
}

void DISCSimpleParticipantDiscoveryPluginPDFListener_onBeforeRemoteParticipantRemoved(
    const DISCPdpListener *listener, DISCPdpRegistration *, const MIGRtpsGuid *localGuid, const void *multicastLocators,
    const void *unicastLocators, const void *, REDAWorker *worker)
{
    /* The participant hands over the removed participant's metatraffic lists in their announced forms. */
    DISCSimpleParticipantDiscoveryPlugin_removeRemoteParticipantLocators(
        pluginOf(listener), &localGuid->prefix, (const DISCBuiltinMulticastLocators *)multicastLocators,
        (const PRESLocatorQosPolicy *)unicastLocators, worker);
}

void DISCSimpleParticipantDiscoveryPluginPDFListener_onAfterRemoteParticipantAuthenticated(
    const DISCPdpListener *listener, DISCPdpRegistration *registration, const DISCBuiltinTopicParticipantData *data,
    const DISCParticipantDiscoveryInfo *, const void *, REDAWorker *worker)
{
    DISCSimpleParticipantDiscoveryPlugin *self = pluginOf(listener);
    if (!registration->base.manager->secureDiscovery ||
        DISCSimpleParticipantDiscoveryPlugin_assertRemoteSecureEndpoints(self, data, data->parameters, worker)) {
        return;
    }
    MIGRtpsGuid local;
    PRESParticipant_getGuid(self->participant, &local);
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_ASSERT_SECURE_REMOTE_xxxxxxs, local.prefix.hostId, local.prefix.appId,
            local.prefix.instanceId, data->key.prefix.hostId, data->key.prefix.appId, data->key.prefix.instanceId,
            "secure participant endpoints");
}

QELBool DISCSimpleParticipantDiscoveryPlugin_assertRemoteSecureEndpoints(
    DISCSimpleParticipantDiscoveryPlugin *self, const DISCBuiltinTopicParticipantData *data,
    const DISCBuiltinTopicParticipantParameterData *parameters, REDAWorker *worker)
{
    const uint32_t endpoints = parameters->builtin_endpoint_mask;
    if ((endpoints & kSecureParticipantReaderBit) != 0 &&
        !DISCSimpleParticipantDiscoveryPlugin_assertRemoteBuiltinReaderI(
            self, &data->key.prefix, DISC_SPDP_SECURE_DETECTOR_OBJECT_ID, kSecureTopicName, kParticipantTypeName,
            parameters, self->secureDetector != nullptr ? &self->secureDetector->securityAttributes : nullptr,
            worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_ASSERT_REMOTE_ENDPOINT);
        return QEL_FALSE;
    }
    const PRESReliabilityQosPolicy reliable = {PRES_RELIABILITY_RELIABLE, kSecureMaxBlockingTime, 0};
    const PRESLivelinessQosPolicy automatic = {DDS_AUTOMATIC_LIVELINESS_QOS, QEL_NTP_TIME_INFINITE_INITIALIZER, 0};
    if ((endpoints & kSecureParticipantWriterBit) != 0 &&
        !DISCSimpleParticipantDiscoveryPlugin_assertRemoteBuiltinWriterI(
            self, &data->key.prefix, DISC_SPDP_SECURE_ANNOUNCER_OBJECT_ID, kSecureTopicName, &reliable, &automatic,
            DDS_TRANSIENT_LOCAL_DURABILITY_QOS, 0,
            self->secureAnnouncer != nullptr ? &self->secureAnnouncer->securityAttributes : nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_ASSERT_REMOTE_ENDPOINT);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void DISCSimpleParticipantDiscoveryPlugin_fillListener(DISCSimpleParticipantDiscoveryPlugin *self)
{
    DISCPdpListener &operations = self->listener.operations;
    memset(&operations, 0, sizeof(operations));
    operations.compareKey = DISCPlugin_compareKey;
    operations.getBuiltinEndpointMask = DISCSimpleParticipantDiscoveryPluginPDFListener_getBuiltinEndpointMask;
    operations.onAfterLocalParticipantEnabled =
        DISCSimpleParticipantDiscoveryPluginPDFListener_onAfterLocalParticipantEnabled;
    operations.onAfterLocalParticipantChanged =
        DISCSimpleParticipantDiscoveryPluginPDFListener_onAfterLocalParticipantChanged;
    operations.onAfterRemoteParticipantDiscovered =
        DISCSimpleParticipantDiscoveryPluginPDFListener_onAfterRemoteParticipantDiscovered;
    operations.onAfterRemoteParticipantAuthenticated =
        DISCSimpleParticipantDiscoveryPluginPDFListener_onAfterRemoteParticipantAuthenticated;
    operations.onAfterRemoteParticipantChanged =
        DISCSimpleParticipantDiscoveryPluginPDFListener_onAfterRemoteParticipantChanged;
    operations.onBeforeRemoteParticipantIgnored = doNothingOnIgnored;
    operations.onBeforeRemoteParticipantRemoved =
        DISCSimpleParticipantDiscoveryPluginPDFListener_onBeforeRemoteParticipantRemoved;
    operations.onBeforeLocalParticipantDeleted =
        DISCSimpleParticipantDiscoveryPluginPDFListener_onBeforeLocalParticipantDeleted;
    operations.onAfterLocalParticipantDeleted = doNothingAfterDeleted;
    self->listener.plugin = self;
}
