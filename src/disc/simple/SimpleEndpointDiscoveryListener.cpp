#include <string.h>

#include "disc/simple/PluginManagerI.h"
#include "disc/simple/SimpleEndpointDiscoveryPlugin.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_ENDPOINT);

namespace {

const int32_t kPresNotFound = 0x20d1008;
const int32_t kSendQueueSizeMax = 256;

/* The remote builtin endpoints of a participant, in assertion order. */
struct RemoteBuiltinRow {
    uint32_t maskBit;
    uint32_t objectId;
    bool reader;
    int32_t pair; /* which local pair's settings it takes */
    const char *topicName;
    const char *typeName;
};

const RemoteBuiltinRow kRemoteBuiltinRows[] = {
    {0x00000020u, DISC_SEDP_SUBSCRIPTIONS_DETECTOR_OBJECT_ID, true, DISC_SEDP_SUBSCRIPTIONS, "DISCSubscription",
     "DISCSubscriptionParameter"},
    {0x00000008u, DISC_SEDP_PUBLICATIONS_DETECTOR_OBJECT_ID, true, DISC_SEDP_PUBLICATIONS, "DISCPublication",
     "DISCPublicationParameter"},
    {0x00000010u, DISC_SEDP_SUBSCRIPTIONS_ANNOUNCER_OBJECT_ID, false, DISC_SEDP_SUBSCRIPTIONS, "DISCSubscription",
     "DISCSubscriptionParameter"},
    {0x00000004u, DISC_SEDP_PUBLICATIONS_ANNOUNCER_OBJECT_ID, false, DISC_SEDP_PUBLICATIONS, "DISCPublication",
     "DISCPublicationParameter"},
    {0x00080000u, DISC_SEDP_SECURE_SUBSCRIPTIONS_DETECTOR_OBJECT_ID, true, DISC_SEDP_SUBSCRIPTIONS,
     "DISCSubscriptionSecure", "DISCSubscriptionParameter"},
    {0x00020000u, DISC_SEDP_SECURE_PUBLICATIONS_DETECTOR_OBJECT_ID, true, DISC_SEDP_PUBLICATIONS,
     "DISCPublicationsSecure", "DISCPublicationParameter"},
    {0x00040000u, DISC_SEDP_SECURE_SUBSCRIPTIONS_ANNOUNCER_OBJECT_ID, false, DISC_SEDP_SUBSCRIPTIONS,
     "DISCSubscriptionSecure", "DISCSubscriptionParameter"},
    {0x00010000u, DISC_SEDP_SECURE_PUBLICATIONS_ANNOUNCER_OBJECT_ID, false, DISC_SEDP_PUBLICATIONS,
     "DISCPublicationsSecure", "DISCPublicationParameter"},
};
const int32_t kNonSecureRows = 4;

DISCSimpleEndpointDiscoveryPlugin *sedpOf(const DISCEdpListener *listener)
{
    return ((const DISCSimpleEndpointDiscoveryPluginListener *)listener)->plugin;
}

bool hasIdentityToken(const DISCBuiltinTopicParticipantParameterData *remote)
{
    const DDS_DataHolder_t &token = remote->identity_token;
    return token.class_id != nullptr || token.properties.length > 0 || token.binary_properties.length > 0;
}

QELBool assertRemoteBuiltinEndpoint(DISCSimpleEndpointDiscoveryPlugin *self, const RemoteBuiltinRow &row, bool secure,
                                    const DISCBuiltinTopicParticipantData *data, REDAWorker *worker)
{
    const DISCBuiltinTopicParticipantParameterData *remote = data->parameters;
    const MIGRtpsGuid guid = {data->key.prefix, row.objectId};
    const MIGRtpsGuid participantKey = {data->key.prefix, DISC_PARTICIPANT_OBJECT_ID};
    if (row.reader) {
        PRESPsRemoteReaderProperty property;
        memset(&property, 0, sizeof(property));
        DISCBuiltinTopicSubscriptionData sample = {participantKey, guid, &property.parameters};
        DISCBuiltinTopicSubscriptionData_initializeDefaults(&sample);
        DISCBuiltinTopicSubscriptionParameterData &p = property.parameters;
        const int32_t unicast = remote->metatraffic_unicast_locators.count;
        p.unicast_locators = remote->metatraffic_unicast_locators;
        p.unicast_locators.count =
            unicast < 0 ? 0 : (unicast > PRES_LOCATOR_LIST_MAX ? PRES_LOCATOR_LIST_MAX : unicast);
        p.multicast_locators = remote->metatraffic_multicast_locators;
        p.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        p.reliability.kind = PRES_RELIABILITY_RELIABLE;
        p.vendor_id = 0;
        p.vendor_flag = 0;
        p.type_consistency.kind = 1;
        p.type_consistency.ignore_sequence_bounds = 1;
        p.type_consistency.ignore_string_bounds = 1;
        p.topic_name = const_cast<char *>(row.topicName);
        p.type_name = const_cast<char *>(row.typeName);
        if (secure) {
            p.security_info.bitmask = self->detectorSecurity[row.pair].securityAttributes;
            p.security_info.pluginBitmask = self->detectorSecurity[row.pair].pluginSecurityAttributes;
        }
        return PRESParticipant_assertRemoteEndpoint(self->participant, nullptr, self->property.serviceClassId, &guid,
                                                    &property, worker);
    }
    PRESPsRemoteWriterProperty property;
    memset(&property, 0, sizeof(property));
    DISCBuiltinTopicPublicationData sample = {participantKey, guid, &property.parameters};
    DISCBuiltinTopicPublicationData_initializeDefaults(&sample);
    DISCBuiltinTopicPublicationParameterData &p = property.parameters;
    p.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    p.vendor_id = 0;
    const DISCBuiltinReaderSettings &detector =
        row.pair == DISC_SEDP_SUBSCRIPTIONS ? self->property.subscriptionReader : self->property.publicationReader;
    const int32_t queue = detector.readerResourceLimits.max_samples_per_remote_writer;
    p.send_queue_size = queue < 0 || queue > kSendQueueSizeMax ? kSendQueueSizeMax : queue;
    p.topic_name = const_cast<char *>(row.topicName);
    p.type_name = const_cast<char *>(row.typeName);
    if (secure) {
        p.security_info.bitmask = self->announcerSecurity[row.pair].securityAttributes;
        p.security_info.pluginBitmask = self->announcerSecurity[row.pair].pluginSecurityAttributes;
    }
    p.unicast_locators.count = 0;
    p.unicast_locators_unset = 1;
    property.channelCount = 1;
    return PRESParticipant_assertRemoteEndpoint(self->participant, nullptr, self->property.serviceClassId, &guid,
                                                &property, worker);
}

/* Whether the gating and the info leave the remote participant to this plug-in. */
bool gatedOut(const DISCSimpleEndpointDiscoveryPlugin *self, const DISCParticipantDiscoveryInfo *info)
{
    return self->property.participantInfoGating && (info == nullptr || info->word[0] != 2 || info->word[1] == 0);
}

/* Participants learned from a participant-proxy reader need no builtin endpoints of ours. */
bool fromProxy(const DISCParticipantDiscoveryInfo *info)
{
    return info != nullptr && info->word[0] == 2 && info->word[2] != 0;
}

void removeRemoteBuiltinEndpoints(DISCSimpleEndpointDiscoveryPlugin *self, const MIGRtpsGuid *remoteGuid,
                                  const char *method, REDAWorker *worker)
{
    for (const RemoteBuiltinRow &row : kRemoteBuiltinRows) {
        const MIGRtpsGuid guid = {remoteGuid->prefix, row.objectId};
        int32_t status = 0;
        if (!PRESParticipant_removeRemoteEndpoint(self->participant, &status, self->property.serviceClassId, &guid,
                                                  worker) &&
            status != kPresNotFound) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_REMOVE_REMOTE_ENDPOINT);
        }
    }
}

enum LocalAnnouncement { ANNOUNCE_NEW, ANNOUNCE_MODIFIED, ANNOUNCE_DISPOSED };

/* Registers the endpoint's instance on the announcer, then writes the info or disposes the instance. */
void announceLocalEndpoint(DISCSimpleEndpointDiscoveryPlugin *self, bool publication, LocalAnnouncement what,
                           bool secure, const MIGRtpsGuid *guid, const DISCLocalEndpointInfo *info, const char *method,
                           REDAWorker *worker)
{
    static const QELLogMessage *const kPublicationLines[] = {&DISC_LOG_ANNOUNCING_NEW_PUBLICATION_s,
                                                             &DISC_LOG_ANNOUNCING_MODIFIED_PUBLICATION_s,
                                                             &DISC_LOG_ANNOUNCING_DISPOSED_PUBLICATION_s};
    static const QELLogMessage *const kSubscriptionLines[] = {&DISC_LOG_ANNOUNCING_NEW_SUBSCRIPTION_s,
                                                              &DISC_LOG_ANNOUNCING_MODIFIED_SUBSCRIPTION_s,
                                                              &DISC_LOG_ANNOUNCING_DISPOSED_SUBSCRIPTION_s};
    QELNtpTime now;
    DISCPluginManager_getTimeI(self->registration->base.manager, &now);
    DISC_LOG_GUID_AT_NAMED(method, QEL_LOG_LEVEL_LOCAL, *(publication ? kPublicationLines : kSubscriptionLines)[what],
                           guid, &now);
    const int32_t pair = publication ? (secure ? DISC_SEDP_SECURE_PUBLICATIONS : DISC_SEDP_PUBLICATIONS)
                                     : (secure ? DISC_SEDP_SECURE_SUBSCRIPTIONS : DISC_SEDP_SUBSCRIPTIONS);
    PRESLocalEndpoint *announcer = self->announcers[pair];
    /*
     * The announcers' instances are keyed by a GUID: registration takes the GUID itself as the key, so the
     * instance (and the key hash announced with it) is the endpoint's, not its participant's.
     */
    PRESReaderQueueSampleInfoHandle handle;
    memset(&handle, 0, sizeof(handle));
    if (announcer == nullptr || !DISCPresentation_g_standIns.registerInstance(announcer, &handle, guid, worker)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_REGISTER_INSTANCE);
        return;
    }
    if (DISCPluginManager_isNilInstanceI(&handle)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_INVALID_INSTANCE_HANDLE);
        return;
    }
    int32_t status = 0;
    if (what == ANNOUNCE_DISPOSED) {
        if (!DISCPresentation_g_standIns.disposeInternal(announcer, &status, &handle, worker)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_DISPOSE);
        }
    } else if (!DISCPresentation_g_standIns.writeInternal(announcer, &status, info, &handle, worker)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_WRITE);
    }
}

} // namespace

void DISCSimpleEndpointDiscoveryPluginPDFListener_getBuiltinEndpointMask(const DISCEdpListener *,
                                                                         DISCEdpRegistration *registration,
                                                                         uint32_t *mask, const void *, REDAWorker *)
{
    *mask = 0x3cu;
    if (DISCEndpointDiscoveryPlugin_isSecurityEnabled(registration)) {
        *mask |= 0xf0000u;
    }
}

void DISCSimpleEndpointDiscoveryPluginPDFListener_onBeforeLocalParticipantDeleted(const DISCEdpListener *listener,
                                                                                  DISCEdpRegistration *,
                                                                                  const MIGRtpsGuid *, const void *,
                                                                                  REDAWorker *worker)
{
    DISCSimpleEndpointDiscoveryPlugin *self = sedpOf(listener);
    if (self->enabled) {
        static const uint32_t kObjectIds[] = {
            DISC_SEDP_PUBLICATIONS_DETECTOR_OBJECT_ID,         DISC_SEDP_SUBSCRIPTIONS_DETECTOR_OBJECT_ID,
            DISC_SEDP_SECURE_PUBLICATIONS_DETECTOR_OBJECT_ID,  DISC_SEDP_SECURE_SUBSCRIPTIONS_DETECTOR_OBJECT_ID,
            DISC_SEDP_PUBLICATIONS_ANNOUNCER_OBJECT_ID,        DISC_SEDP_SUBSCRIPTIONS_ANNOUNCER_OBJECT_ID,
            DISC_SEDP_SECURE_PUBLICATIONS_ANNOUNCER_OBJECT_ID, DISC_SEDP_SECURE_SUBSCRIPTIONS_ANNOUNCER_OBJECT_ID};
        for (uint32_t objectId : kObjectIds) {
            if (!PRESParticipant_removeRemoteEndpointsByObjectId(self->participant, objectId, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_REMOVE_REMOTE_ENDPOINT);
            }
        }
    }
    DISCSimpleEndpointDiscoveryPlugin_finalizeEntities(self, worker);
    self->enabled = 0;
}

QELBool DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterRemoteParticipantEnabled(
    const DISCEdpListener *listener, DISCEdpRegistration *, const DISCBuiltinTopicParticipantData *data,
    const DISCParticipantDiscoveryInfo *info, const void *, REDAWorker *worker)
{
    DISCSimpleEndpointDiscoveryPlugin *self = sedpOf(listener);
    if (gatedOut(self, info)) {
        return QEL_FALSE;
    }
    if (fromProxy(info)) {
        return QEL_TRUE;
    }
    const uint32_t endpoints = data->parameters->builtin_endpoint_mask;
    const bool identity = hasIdentityToken(data->parameters);
    for (int32_t i = 0; i < (int32_t)(sizeof(kRemoteBuiltinRows) / sizeof(kRemoteBuiltinRows[0])); ++i) {
        const RemoteBuiltinRow &row = kRemoteBuiltinRows[i];
        const bool secure = i >= kNonSecureRows;
        if ((secure && !identity) || (endpoints & row.maskBit) == 0) {
            continue;
        }
        if (!assertRemoteBuiltinEndpoint(self, row, secure, data, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_ASSERT_REMOTE_ENDPOINT);
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

void DISCSimpleEndpointDiscoveryPluginPDFListener_onBeforeRemoteParticipantUnregistered(
    const DISCEdpListener *listener, DISCEdpRegistration *, const MIGRtpsGuid *remoteGuid, QELBool,
    QELBool fullyUnregistered, const DISCParticipantDiscoveryInfo *info, const void *, REDAWorker *worker)
{
    DISCSimpleEndpointDiscoveryPlugin *self = sedpOf(listener);
    if (self->property.participantInfoGating ? gatedOut(self, info) : !fullyUnregistered) {
        return;
    }
    if (fromProxy(info)) {
        return;
    }
    DISCSimpleEndpointDiscoveryPlugin_forgetParticipantRefusalsI(self, &remoteGuid->prefix);
    removeRemoteBuiltinEndpoints(self, remoteGuid, __func__, worker);
}

void DISCSimpleEndpointDiscoveryPluginPDFListener_onBeforeRemoteParticipantDeleted(
    const DISCEdpListener *listener, DISCEdpRegistration *, const MIGRtpsGuid *remoteGuid, QELBool,
    const DISCParticipantDiscoveryInfo *info, const void *, REDAWorker *worker)
{
    DISCSimpleEndpointDiscoveryPlugin *self = sedpOf(listener);
    if (gatedOut(self, info) || fromProxy(info)) {
        return;
    }
    DISCSimpleEndpointDiscoveryPlugin_forgetParticipantRefusalsI(self, &remoteGuid->prefix);
    removeRemoteBuiltinEndpoints(self, remoteGuid, __func__, worker);
}

void DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterLocalWriterEnabled(const DISCEdpListener *listener,
                                                                            DISCEdpRegistration *,
                                                                            const DISCLocalEndpointInfo *info,
                                                                            int32_t flag, const void *,
                                                                            REDAWorker *worker)
{
    announceLocalEndpoint(sedpOf(listener), true, ANNOUNCE_NEW, flag != 0, &info->guid, info, __func__, worker);
}

void DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterLocalWriterChanged(const DISCEdpListener *listener,
                                                                            DISCEdpRegistration *,
                                                                            const DISCLocalEndpointInfo *info,
                                                                            int32_t flag, const void *,
                                                                            REDAWorker *worker)
{
    announceLocalEndpoint(sedpOf(listener), true, ANNOUNCE_MODIFIED, flag != 0, &info->guid, info, __func__, worker);
}

void DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterLocalWriterDeleted(const DISCEdpListener *listener,
                                                                            DISCEdpRegistration *,
                                                                            const MIGRtpsGuid *guid, const void *value,
                                                                            const void *, REDAWorker *worker)
{
    announceLocalEndpoint(sedpOf(listener), true, ANNOUNCE_DISPOSED, value != nullptr, guid, nullptr, __func__, worker);
}

void DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterLocalReaderEnabled(const DISCEdpListener *listener,
                                                                            DISCEdpRegistration *,
                                                                            const DISCLocalEndpointInfo *info,
                                                                            int32_t flag, const void *,
                                                                            REDAWorker *worker)
{
    announceLocalEndpoint(sedpOf(listener), false, ANNOUNCE_NEW, flag != 0, &info->guid, info, __func__, worker);
}

void DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterLocalReaderChanged(const DISCEdpListener *listener,
                                                                            DISCEdpRegistration *,
                                                                            const DISCLocalEndpointInfo *info,
                                                                            int32_t flag, const void *,
                                                                            REDAWorker *worker)
{
    announceLocalEndpoint(sedpOf(listener), false, ANNOUNCE_MODIFIED, flag != 0, &info->guid, info, __func__, worker);
}

void DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterLocalReaderDeleted(const DISCEdpListener *listener,
                                                                            DISCEdpRegistration *,
                                                                            const MIGRtpsGuid *guid, const void *value,
                                                                            const void *, REDAWorker *worker)
{
    announceLocalEndpoint(sedpOf(listener), false, ANNOUNCE_DISPOSED, value != nullptr, guid, nullptr, __func__,
                          worker);
}

void DISCSimpleEndpointDiscoveryPlugin_fillListener(DISCSimpleEndpointDiscoveryPlugin *self)
{
    DISCEdpListener &operations = self->listener.operations;
    memset(&operations, 0, sizeof(operations));
    operations.compareKey = DISCPlugin_compareKey;
    operations.getBuiltinEndpointMask = DISCSimpleEndpointDiscoveryPluginPDFListener_getBuiltinEndpointMask;
    operations.onAfterLocalParticipantEnabled =
        DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterLocalParticipantEnabled;
    operations.onBeforeLocalParticipantDeleted =
        DISCSimpleEndpointDiscoveryPluginPDFListener_onBeforeLocalParticipantDeleted;
    operations.onAfterRemoteParticipantEnabled =
        DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterRemoteParticipantEnabled;
    operations.onBeforeRemoteParticipantUnregistered =
        DISCSimpleEndpointDiscoveryPluginPDFListener_onBeforeRemoteParticipantUnregistered;
    operations.onBeforeRemoteParticipantDeleted =
        DISCSimpleEndpointDiscoveryPluginPDFListener_onBeforeRemoteParticipantDeleted;
    operations.onAfterLocalWriterEnabled = DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterLocalWriterEnabled;
    operations.onAfterLocalWriterChanged = DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterLocalWriterChanged;
    operations.onAfterLocalWriterDeleted = DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterLocalWriterDeleted;
    operations.onAfterLocalReaderEnabled = DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterLocalReaderEnabled;
    operations.onAfterLocalReaderChanged = DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterLocalReaderChanged;
    operations.onAfterLocalReaderDeleted = DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterLocalReaderDeleted;
    self->listener.plugin = self;
}
