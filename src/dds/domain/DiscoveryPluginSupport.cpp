#include <string.h>

#include "dds/domain/BuiltinEndpointTransform.h"
#include "dds/domain/BuiltinParticipantTransform.h"
#include "dds/domain/DiscoveryPluginSupport.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/Guid.h"
#include "disc/simple/PluginManager.h"
#include "log/Log.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/* The listener data the manager copies for each registration: its first word is the plug-in. */
struct HUVA_DiscoveryListenerData {
    void *plugin;
    unsigned char unused[DISC_PLUGIN_DATA_LENGTH - sizeof(void *)];
};

/* Read and cleared atomically: the configurator forgets a plug-in while the manager's threads may notify. */
void *pluginWord(const void *listenerData)
{
    void *const *word = &static_cast<const HUVA_DiscoveryListenerData *>(listenerData)->plugin;
    return __atomic_load_n(word, __ATOMIC_ACQUIRE);
}

template <typename Plugin>
Plugin *pluginOf(const void *listenerData)
{
    return static_cast<Plugin *>(pluginWord(listenerData));
}

HUVA_Discovery_ParticipantPlugin *pdpPlugin(const void *listenerData)
{
    return pluginOf<HUVA_Discovery_ParticipantPlugin>(listenerData);
}

HUVA_Discovery_EndpointPlugin *edpPlugin(const void *listenerData)
{
    return pluginOf<HUVA_Discovery_EndpointPlugin>(listenerData);
}

void forgetPlugin(DISCPluginRegistration *registration)
{
    void **word = &reinterpret_cast<HUVA_DiscoveryListenerData *>(registration->pluginData)->plugin;
    __atomic_store_n(word, nullptr, __ATOMIC_RELEASE);
}

/* The local participant's announcement, built from the property the manager hands over. */
struct LocalParticipantRecord {
    DISCBuiltinTopicParticipantParameterData parameters;
    DISCBuiltinTopicParticipantData data;
};

void fillLocalParticipantRecord(LocalParticipantRecord *record, const DISCPluginRegistration *registration,
                                const DISCLocalParticipantInfo *info)
{
    memset(record, 0, sizeof(*record));
    DISCBuiltinTopicParticipantParameterData_fromParticipantPropertyI(
        &record->parameters, info->property, &info->property->qos.participantLivelinessLeaseDuration,
        registration->manager != nullptr ? registration->manager->property.domainId : 0);
    record->data.key = info->guid;
    record->data.parameters = &record->parameters;
}

/*
 * Converts the core participant record onto the heap and hands it to the
 * operation; a failed conversion calls nothing. True when the operation ran.
 */
template <typename Plugin, typename Handle>
bool callWithParticipantData(Plugin *plugin, Handle *handle,
                             void (*operation)(Plugin *, Handle *, const DDS_ParticipantBuiltinTopicData *),
                             const DISCBuiltinTopicParticipantData *core)
{
    DDS_ParticipantBuiltinTopicData sample;
    memset((void *)&sample, 0, sizeof(sample));
    DDS_ParticipantBuiltinTopicData_initialize(&sample);
    const bool converted = DDS_ParticipantBuiltinTopicDataTransform_NoPool(&sample, core) != DDS_BOOLEAN_FALSE;
    if (converted) {
        operation(plugin, handle, &sample);
    }
    DDS_ParticipantBuiltinTopicData_finalize_NoPoolI(&sample);
    DDS_ParticipantBuiltinTopicData_finalize(&sample);
    return converted;
}

/* How one kind of endpoint announcement is turned into its heap sample and released again. */
template <typename Sample, typename Core>
struct EndpointSampleKind {
    DDS_Boolean (*initialize)(Sample *);
    DDS_Boolean (*transform)(Sample *, const Core *);
    void (*finalizeNoPool)(Sample *);
    void (*finalize)(Sample *);
};

const EndpointSampleKind<DDS_PublicationBuiltinTopicData, DISCBuiltinTopicPublicationData> PUBLICATION_SAMPLE = {
    DDS_PublicationBuiltinTopicData_initialize, DDS_PublicationBuiltinTopicDataTransform_NoPool,
    DDS_PublicationBuiltinTopicData_finalize_NoPoolI, DDS_PublicationBuiltinTopicData_finalize};

const EndpointSampleKind<DDS_SubscriptionBuiltinTopicData, DISCBuiltinTopicSubscriptionData> SUBSCRIPTION_SAMPLE = {
    DDS_SubscriptionBuiltinTopicData_initialize, DDS_SubscriptionBuiltinTopicDataTransform_NoPool,
    DDS_SubscriptionBuiltinTopicData_finalize_NoPoolI, DDS_SubscriptionBuiltinTopicData_finalize};

/* The endpoint information is laid out as the announcement of its kind; a failed conversion calls nothing. */
template <typename Sample, typename Core>
void callWithEndpointData(const EndpointSampleKind<Sample, Core> &kind, HUVA_Discovery_EndpointPlugin *plugin,
                          DISCEdpRegistration *handle,
                          void (*operation)(HUVA_Discovery_EndpointPlugin *, DISCEdpRegistration *, const Sample *),
                          const DISCLocalEndpointInfo *info)
{
    Core core;
    core.participant_key = info->participantGuid;
    core.key = info->guid;
    core.parameters = (decltype(core.parameters))info->parameters;
    Sample sample;
    memset((void *)&sample, 0, sizeof(sample));
    kind.initialize(&sample);
    if (kind.transform(&sample, &core)) {
        operation(plugin, handle, &sample);
    }
    kind.finalizeNoPool(&sample);
    kind.finalize(&sample);
}

DDS_GUID_t guidCopy(const MIGRtpsGuid *guid)
{
    DDS_GUID_t copy;
    DDS_GUID_from_presentation_guidI(guid, &copy);
    return copy;
}

/* Forwarders both kinds of plug-in answer alike. */

template <typename Plugin>
int compareKeys(const void *listenerData, const void *left, const void *right)
{
    Plugin *plugin = pluginOf<Plugin>(listenerData);
    return plugin != nullptr ? plugin->compare_keys(left, right) : 0;
}

template <typename Plugin, typename Listener, typename Registration>
void getBuiltinEndpointMask(const Listener *, Registration *registration, uint32_t *mask, const void *listenerData,
                            REDAWorker *)
{
    Plugin *plugin = pluginOf<Plugin>(listenerData);
    if (plugin != nullptr) {
        DDS_UnsignedLong value = *mask;
        plugin->get_builtin_endpoint_mask(plugin, registration, &value);
        *mask = value;
    }
}

template <typename Plugin, typename Registration>
void forwardLocalParticipant(Plugin *plugin, Registration *registration,
                             void (*operation)(Plugin *, Registration *, const DDS_ParticipantBuiltinTopicData *),
                             const DISCLocalParticipantInfo *info)
{
    LocalParticipantRecord record;
    fillLocalParticipantRecord(&record, &registration->base, info);
    callWithParticipantData(plugin, registration, operation, &record.data);
}

template <typename Plugin, typename Listener, typename Registration>
void afterLocalParticipantEnabled(const Listener *, Registration *registration, const DISCLocalParticipantInfo *info,
                                  const void *listenerData, REDAWorker *)
{
    Plugin *plugin = pluginOf<Plugin>(listenerData);
    if (plugin != nullptr) {
        forwardLocalParticipant(plugin, registration, plugin->after_local_participant_enabled, info);
    }
}

template <typename Plugin, typename Listener, typename Registration>
void beforeLocalParticipantDeleted(const Listener *, Registration *registration, const MIGRtpsGuid *guid,
                                   const void *listenerData, REDAWorker *)
{
    Plugin *plugin = pluginOf<Plugin>(listenerData);
    if (plugin != nullptr) {
        const DDS_GUID_t copy = guidCopy(guid);
        plugin->before_local_participant_deleted(plugin, registration, &copy);
    }
}

/* Participant-discovery forwarders. */

void pdpAfterLocalParticipantChanged(const DISCPdpListener *, DISCPdpRegistration *registration,
                                     const DISCLocalParticipantInfo *info, const void *listenerData, REDAWorker *)
{
    HUVA_Discovery_ParticipantPlugin *plugin = pdpPlugin(listenerData);
    if (plugin != nullptr) {
        forwardLocalParticipant(plugin, registration, plugin->after_local_participant_changed, info);
    }
}

void pdpAfterRemoteParticipantDiscovered(const DISCPdpListener *, DISCPdpRegistration *registration,
                                         const DISCBuiltinTopicParticipantData *data,
                                         const DISCParticipantDiscoveryInfo *, const void *listenerData, REDAWorker *)
{
    HUVA_Discovery_ParticipantPlugin *plugin = pdpPlugin(listenerData);
    if (plugin != nullptr) {
        callWithParticipantData(plugin, registration, plugin->after_remote_participant_discovered, data);
    }
}

/* Place 8 of either record: before a remote participant is ignored, or before the local one is deleted. */
void pdpBeforeRemoteParticipantIgnored(const DISCPdpListener *, DISCPdpRegistration *registration,
                                       const MIGRtpsGuid *guid, const void *listenerData, REDAWorker *)
{
    HUVA_Discovery_ParticipantPlugin *plugin = pdpPlugin(listenerData);
    if (plugin != nullptr) {
        const DDS_GUID_t copy = guidCopy(guid);
        plugin->before_remote_participant_ignored(plugin, registration, &copy);
    }
}

/* Endpoint-discovery forwarders. */

QELBool edpAfterRemoteParticipantEnabled(const DISCEdpListener *, DISCEdpRegistration *registration,
                                         const DISCBuiltinTopicParticipantData *data,
                                         const DISCParticipantDiscoveryInfo *, const void *listenerData, REDAWorker *)
{
    HUVA_Discovery_EndpointPlugin *plugin = edpPlugin(listenerData);
    if (plugin == nullptr) {
        return QEL_FALSE;
    }
    return callWithParticipantData(plugin, registration, plugin->after_remote_participant_enabled, data) ? QEL_TRUE
                                                                                                         : QEL_FALSE;
}

void edpBeforeRemoteParticipantUnregistered(const DISCEdpListener *, DISCEdpRegistration *registration,
                                            const MIGRtpsGuid *guid, QELBool accepted, QELBool fullyUnregistered,
                                            const DISCParticipantDiscoveryInfo *, const void *listenerData,
                                            REDAWorker *)
{
    HUVA_Discovery_EndpointPlugin *plugin = edpPlugin(listenerData);
    if (plugin != nullptr) {
        const DDS_GUID_t copy = guidCopy(guid);
        plugin->before_remote_participant_unregistered(plugin, registration, &copy, accepted ? 1 : 0,
                                                       fullyUnregistered ? 1 : 0);
    }
}

void edpBeforeRemoteParticipantDeleted(const DISCEdpListener *, DISCEdpRegistration *registration,
                                       const MIGRtpsGuid *guid, QELBool accepted, const DISCParticipantDiscoveryInfo *,
                                       const void *listenerData, REDAWorker *)
{
    HUVA_Discovery_EndpointPlugin *plugin = edpPlugin(listenerData);
    if (plugin != nullptr) {
        const DDS_GUID_t copy = guidCopy(guid);
        plugin->before_remote_participant_deleted(plugin, registration, &copy, accepted ? 1 : 0);
    }
}

void edpAfterLocalWriterEnabled(const DISCEdpListener *, DISCEdpRegistration *registration,
                                const DISCLocalEndpointInfo *info, int32_t, const void *listenerData, REDAWorker *)
{
    HUVA_Discovery_EndpointPlugin *plugin = edpPlugin(listenerData);
    if (plugin != nullptr) {
        callWithEndpointData(PUBLICATION_SAMPLE, plugin, registration, plugin->after_local_writer_enabled, info);
    }
}

void edpAfterLocalWriterChanged(const DISCEdpListener *, DISCEdpRegistration *registration,
                                const DISCLocalEndpointInfo *info, int32_t, const void *listenerData, REDAWorker *)
{
    HUVA_Discovery_EndpointPlugin *plugin = edpPlugin(listenerData);
    if (plugin != nullptr) {
        callWithEndpointData(PUBLICATION_SAMPLE, plugin, registration, plugin->after_local_writer_changed, info);
    }
}

void edpBeforeLocalWriterDeleted(const DISCEdpListener *, DISCEdpRegistration *registration, const MIGRtpsGuid *guid,
                                 const void *, const void *listenerData, REDAWorker *)
{
    HUVA_Discovery_EndpointPlugin *plugin = edpPlugin(listenerData);
    if (plugin != nullptr) {
        const DDS_GUID_t copy = guidCopy(guid);
        plugin->before_local_writer_deleted(plugin, registration, &copy);
    }
}

void edpAfterLocalReaderEnabled(const DISCEdpListener *, DISCEdpRegistration *registration,
                                const DISCLocalEndpointInfo *info, int32_t, const void *listenerData, REDAWorker *)
{
    HUVA_Discovery_EndpointPlugin *plugin = edpPlugin(listenerData);
    if (plugin != nullptr) {
        callWithEndpointData(SUBSCRIPTION_SAMPLE, plugin, registration, plugin->after_local_reader_enabled, info);
    }
}

void edpAfterLocalReaderChanged(const DISCEdpListener *, DISCEdpRegistration *registration,
                                const DISCLocalEndpointInfo *info, int32_t, const void *listenerData, REDAWorker *)
{
    HUVA_Discovery_EndpointPlugin *plugin = edpPlugin(listenerData);
    if (plugin != nullptr) {
        callWithEndpointData(SUBSCRIPTION_SAMPLE, plugin, registration, plugin->after_local_reader_changed, info);
    }
}

void edpBeforeLocalReaderDeleted(const DISCEdpListener *, DISCEdpRegistration *registration, const MIGRtpsGuid *guid,
                                 const void *, const void *listenerData, REDAWorker *)
{
    HUVA_Discovery_EndpointPlugin *plugin = edpPlugin(listenerData);
    if (plugin != nullptr) {
        const DDS_GUID_t copy = guidCopy(guid);
        plugin->before_local_reader_deleted(plugin, registration, &copy);
    }
}

/* Argument checks shared by both registrations: 0 or 3 (logged). */
DDS_ReturnCode_t checkArguments(const DDS_DomainParticipant *participant, const void *plugin)
{
    if (participant == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "disabled_participant must be non-NULL");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (plugin == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "discovery_plugin must be non-NULL");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_RETCODE_OK;
}

/* The manager's handle, when it made one, goes to the plug-in and to the caller. */
template <typename Plugin, typename Registration>
DDS_ReturnCode_t finishRegistration(DDS_DomainParticipant *participant, Plugin *plugin, Registration *handle,
                                    Registration **registration)
{
    if (handle == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    DISCPlugin_setParticipantFactory(&handle->base, DDS_DomainParticipant_get_participant_factoryI(participant));
    plugin->registered(plugin, handle);
    if (registration != nullptr) {
        *registration = handle;
    }
    return DDS_RETCODE_OK;
}

HUVA_DiscoveryListenerData listenerDataOf(void *plugin)
{
    HUVA_DiscoveryListenerData data;
    memset(&data, 0, sizeof(data));
    data.plugin = plugin;
    return data;
}

} // namespace

const DISCPdpListener HUVA_Discovery_g_participantPluginForwarders = {
    compareKeys<HUVA_Discovery_ParticipantPlugin>,
    getBuiltinEndpointMask<HUVA_Discovery_ParticipantPlugin>,
    afterLocalParticipantEnabled<HUVA_Discovery_ParticipantPlugin>,
    pdpAfterRemoteParticipantDiscovered,
    nullptr, /* after remote participant authenticated */
    pdpAfterLocalParticipantChanged,
    nullptr, /* remote participant changed */
    pdpBeforeRemoteParticipantIgnored,
    nullptr, /* before remote participant removed */
    beforeLocalParticipantDeleted<HUVA_Discovery_ParticipantPlugin>,
    nullptr, /* after local participant deleted */
};

const DISCEdpListener HUVA_Discovery_g_endpointPluginForwarders = {
    compareKeys<HUVA_Discovery_EndpointPlugin>,
    getBuiltinEndpointMask<HUVA_Discovery_EndpointPlugin>,
    afterLocalParticipantEnabled<HUVA_Discovery_EndpointPlugin>,
    beforeLocalParticipantDeleted<HUVA_Discovery_EndpointPlugin>,
    edpAfterRemoteParticipantEnabled,
    edpBeforeRemoteParticipantUnregistered,
    edpBeforeRemoteParticipantDeleted,
    edpAfterLocalWriterEnabled,
    edpAfterLocalWriterChanged,
    edpBeforeLocalWriterDeleted,
    edpAfterLocalReaderEnabled,
    edpAfterLocalReaderChanged,
    edpBeforeLocalReaderDeleted,
};

DDS_ReturnCode_t HUVA_Discovery_Support_register_participant_pluginI(DDS_DomainParticipant *disabled_participant,
                                                                     HUVA_Discovery_ParticipantPlugin *discovery_plugin,
                                                                     DISCPdpRegistration **registration)
{
    if (registration != nullptr) {
        *registration = nullptr;
    }
    const DDS_ReturnCode_t checked = checkArguments(disabled_participant, discovery_plugin);
    if (checked != DDS_RETCODE_OK) {
        return checked;
    }
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(disabled_participant);
    const HUVA_DiscoveryListenerData data = listenerDataOf(discovery_plugin);
    DISCPluginManager *manager = disabled_participant->discovery.pluginManager;
    DISCPdpRegistration *handle = manager != nullptr
                                      ? DISCPluginManager_registerParticipantDiscoveryPlugin(
                                            manager, &HUVA_Discovery_g_participantPluginForwarders, &data, worker)
                                      : nullptr;
    return finishRegistration(disabled_participant, discovery_plugin, handle, registration);
}

DDS_ReturnCode_t HUVA_Discovery_Support_register_endpoint_pluginI(DDS_DomainParticipant *disabled_participant,
                                                                  HUVA_Discovery_EndpointPlugin *discovery_plugin,
                                                                  DISCEdpRegistration **registration)
{
    if (registration != nullptr) {
        *registration = nullptr;
    }
    const DDS_ReturnCode_t checked = checkArguments(disabled_participant, discovery_plugin);
    if (checked != DDS_RETCODE_OK) {
        return checked;
    }
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(disabled_participant);
    const HUVA_DiscoveryListenerData data = listenerDataOf(discovery_plugin);
    DISCPluginManager *manager = disabled_participant->discovery.pluginManager;
    DISCEdpRegistration *handle = manager != nullptr ? DISCPluginManager_registerEndpointDiscoveryPlugin(
                                                           manager, disabled_participant->service.serviceClassId,
                                                           &HUVA_Discovery_g_endpointPluginForwarders, &data, worker)
                                                     : nullptr;
    return finishRegistration(disabled_participant, discovery_plugin, handle, registration);
}

DDS_ReturnCode_t HUVA_Discovery_Support_register_participant_plugin(DDS_DomainParticipant *disabled_participant,
                                                                    HUVA_Discovery_ParticipantPlugin *discovery_plugin)
{
    return HUVA_Discovery_Support_register_participant_pluginI(disabled_participant, discovery_plugin, nullptr);
}

DDS_ReturnCode_t HUVA_Discovery_Support_register_endpoint_plugin(DDS_DomainParticipant *disabled_participant,
                                                                 HUVA_Discovery_EndpointPlugin *discovery_plugin)
{
    return HUVA_Discovery_Support_register_endpoint_pluginI(disabled_participant, discovery_plugin, nullptr);
}

void HUVA_Discovery_Support_forget_participant_pluginI(DISCPdpRegistration *registration)
{
    if (registration != nullptr) {
        forgetPlugin(&registration->base);
    }
}

void HUVA_Discovery_Support_forget_endpoint_pluginI(DISCEdpRegistration *registration)
{
    if (registration != nullptr) {
        forgetPlugin(&registration->base);
    }
}
