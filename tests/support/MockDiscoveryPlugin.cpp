/*
 * A discovery plug-in library as a participant loads it by property: its
 * create functions make participant and endpoint plug-ins that only record,
 * one line each, what reaches them. The test reads the record through
 * QELMockDiscovery_events after loading the same file.
 */
#include <stdio.h>
#include <string.h>

#include <mutex>
#include <string>

#include "dds/domain/DiscoveryPluginSupport.h"

namespace {

std::mutex g_mutex;
std::string g_events;
std::string g_snapshot;

void record(const std::string &line)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events += line + "\n";
}

std::string guidText(const DDS_GUID_t *guid)
{
    char text[40];
    snprintf(text, sizeof(text), "%02x%02x%02x%02x", guid->value[12], guid->value[13], guid->value[14],
             guid->value[15]);
    return text;
}

int compareKeys(const void *left, const void *right)
{
    return memcmp(left, right, 32);
}

struct MockParticipantPlugin {
    HUVA_Discovery_ParticipantPlugin base;
};

struct MockEndpointPlugin {
    HUVA_Discovery_EndpointPlugin base;
};

const DDS_UnsignedLong kParticipantMask = 0x10000000u;
const DDS_UnsignedLong kEndpointMask = 0x20000000u;

} // namespace

extern "C" {

__attribute__((visibility("default"))) const char *QELMockDiscovery_events(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_snapshot = g_events;
    return g_snapshot.c_str();
}

__attribute__((visibility("default"))) void QELMockDiscovery_clear(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events.clear();
}

__attribute__((visibility("default"))) HUVA_Discovery_ParticipantPlugin *
QELMockDiscovery_createParticipantPlugin(const DDS_PropertyQosPolicy *)
{
    MockParticipantPlugin *plugin = new MockParticipantPlugin();
    HUVA_Discovery_ParticipantPlugin &p = plugin->base;
    p.compare_keys = compareKeys;
    p.registered = [](HUVA_Discovery_ParticipantPlugin *, DISCPdpRegistration *handle) {
        record(handle != nullptr ? "pdp registered" : "pdp registered without handle");
    };
    p.get_builtin_endpoint_mask = [](HUVA_Discovery_ParticipantPlugin *, DISCPdpRegistration *,
                                     DDS_UnsignedLong *mask) {
        *mask |= kParticipantMask;
        record("pdp mask");
    };
    p.after_local_participant_enabled = [](HUVA_Discovery_ParticipantPlugin *, DISCPdpRegistration *,
                                           const DDS_ParticipantBuiltinTopicData *data) {
        char line[96];
        snprintf(line, sizeof(line), "pdp local enabled domain=%d mask=%08x", (int)data->domain_id,
                 (unsigned)data->dds_builtin_endpoints);
        record(line);
    };
    p.after_local_participant_changed = [](HUVA_Discovery_ParticipantPlugin *, DISCPdpRegistration *,
                                           const DDS_ParticipantBuiltinTopicData *) { record("pdp local changed"); };
    p.before_local_participant_deleted = [](HUVA_Discovery_ParticipantPlugin *, DISCPdpRegistration *,
                                            const DDS_GUID_t *guid) { record("pdp local deleted " + guidText(guid)); };
    p.after_remote_participant_discovered = [](HUVA_Discovery_ParticipantPlugin *, DISCPdpRegistration *,
                                               const DDS_ParticipantBuiltinTopicData *) {
        record("pdp remote discovered");
    };
    p.before_remote_participant_ignored = [](HUVA_Discovery_ParticipantPlugin *, DISCPdpRegistration *,
                                             const DDS_GUID_t *guid) {
        record("pdp remote ignored " + guidText(guid));
    };
    p.delete_plugin = [](HUVA_Discovery_ParticipantPlugin *self) {
        record("pdp deleted");
        delete reinterpret_cast<MockParticipantPlugin *>(self);
    };
    record("pdp created");
    return &plugin->base;
}

__attribute__((visibility("default"))) HUVA_Discovery_EndpointPlugin *
QELMockDiscovery_createEndpointPlugin(const DDS_PropertyQosPolicy *)
{
    MockEndpointPlugin *plugin = new MockEndpointPlugin();
    HUVA_Discovery_EndpointPlugin &p = plugin->base;
    p.compare_keys = compareKeys;
    p.registered = [](HUVA_Discovery_EndpointPlugin *, DISCEdpRegistration *) { record("edp registered"); };
    p.after_remote_participant_enabled = [](HUVA_Discovery_EndpointPlugin *, DISCEdpRegistration *,
                                            const DDS_ParticipantBuiltinTopicData *) { record("edp remote enabled"); };
    p.before_remote_participant_unregistered = [](HUVA_Discovery_EndpointPlugin *, DISCEdpRegistration *,
                                                  const DDS_GUID_t *, DDS_Boolean,
                                                  DDS_Boolean) { record("edp remote unregistered"); };
    p.before_remote_participant_deleted = [](HUVA_Discovery_EndpointPlugin *, DISCEdpRegistration *, const DDS_GUID_t *,
                                             DDS_Boolean) { record("edp remote deleted"); };
    p.get_builtin_endpoint_mask = [](HUVA_Discovery_EndpointPlugin *, DISCEdpRegistration *, DDS_UnsignedLong *mask) {
        *mask |= kEndpointMask;
        record("edp mask");
    };
    p.after_local_participant_enabled = [](HUVA_Discovery_EndpointPlugin *, DISCEdpRegistration *,
                                           const DDS_ParticipantBuiltinTopicData *) { record("edp local enabled"); };
    p.before_local_participant_deleted = [](HUVA_Discovery_EndpointPlugin *, DISCEdpRegistration *,
                                            const DDS_GUID_t *guid) { record("edp local deleted " + guidText(guid)); };
    p.after_local_writer_enabled = [](HUVA_Discovery_EndpointPlugin *, DISCEdpRegistration *,
                                      const DDS_PublicationBuiltinTopicData *data) {
        record(std::string("edp writer enabled topic=") + (data->topic_name ? data->topic_name : "(null)") +
               " type=" + (data->type_name ? data->type_name : "(null)"));
    };
    p.after_local_writer_changed = [](HUVA_Discovery_EndpointPlugin *, DISCEdpRegistration *,
                                      const DDS_PublicationBuiltinTopicData *) { record("edp writer changed"); };
    p.before_local_writer_deleted = [](HUVA_Discovery_EndpointPlugin *, DISCEdpRegistration *, const DDS_GUID_t *guid) {
        record("edp writer deleted " + guidText(guid));
    };
    p.after_local_reader_enabled = [](HUVA_Discovery_EndpointPlugin *, DISCEdpRegistration *,
                                      const DDS_SubscriptionBuiltinTopicData *data) {
        record(std::string("edp reader enabled topic=") + (data->topic_name ? data->topic_name : "(null)"));
    };
    p.after_local_reader_changed = [](HUVA_Discovery_EndpointPlugin *, DISCEdpRegistration *,
                                      const DDS_SubscriptionBuiltinTopicData *) { record("edp reader changed"); };
    p.before_local_reader_deleted = [](HUVA_Discovery_EndpointPlugin *, DISCEdpRegistration *, const DDS_GUID_t *guid) {
        record("edp reader deleted " + guidText(guid));
    };
    p.delete_plugin = [](HUVA_Discovery_EndpointPlugin *self) {
        record("edp deleted");
        delete reinterpret_cast<MockEndpointPlugin *>(self);
    };
    record("edp created");
    return &plugin->base;
}

} // extern "C"
