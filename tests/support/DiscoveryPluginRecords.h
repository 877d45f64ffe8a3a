#ifndef QEL_TESTS_SUPPORT_DISCOVERYPLUGINRECORDS_H
#define QEL_TESTS_SUPPORT_DISCOVERYPLUGINRECORDS_H

/*
 * Discovery plug-ins an application registers (HUVA_Discovery_Support_register_participant_plugin and
 * _endpoint_plugin) that keep, in plain containers, the members of each builtin topic sample they are handed: what
 * an application sees of its own and of discovered participants, writers and readers. Each record begins with its
 * operation table, which is what is registered; the remote events come on discovery's threads, under the record's
 * mutex.
 */
#include <stddef.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "dds/domain/BuiltinTopicData.h"
#include "dds/domain/DiscoveryPluginSupport.h"
#include "dds/domain/Entity.h"
#include "dds/infrastructure/Guid.h"
#include "dds/typecode/TypeCode.h"

inline std::string PluginRecord_octets(const DDS_OctetSeq &sequence)
{
    const DDS_Long length = DDS_OctetSeq_get_length(const_cast<DDS_OctetSeq *>(&sequence));
    std::string text;
    for (DDS_Long i = 0; i < length; ++i) {
        text.push_back((char)*DDS_OctetSeq_get_reference(const_cast<DDS_OctetSeq *>(&sequence), i));
    }
    return text;
}

inline std::string PluginRecord_partitions(const DDS_PartitionQosPolicy &partition)
{
    std::string text;
    const DDS_Long length = DDS_StringSeq_get_length(const_cast<DDS_StringSeq *>(&partition.name));
    for (DDS_Long i = 0; i < length; ++i) {
        text += (i > 0 ? "," : "");
        text += *DDS_StringSeq_get_reference(const_cast<DDS_StringSeq *>(&partition.name), i);
    }
    return text;
}

/* The name of the type a TypeObject describes, read through the type code made of it; "" without one. */
inline std::string PluginRecord_typeObjectName(const QELCdrTypeObject *typeObject)
{
    DDS_TypeCode *typeCode = typeObject != nullptr ? DDS_TypeObject_convert_to_typecode(typeObject) : nullptr;
    if (typeCode == nullptr) {
        return "";
    }
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    const char *name = DDS_TypeCode_name(typeCode, &ex);
    const std::string text = name != nullptr ? name : "";
    DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), typeCode, &ex);
    return text;
}

inline bool PluginRecord_setOctets(DDS_OctetSeq *sequence, const char *text)
{
    return DDS_OctetSeq_from_array(sequence, (const DDS_Octet *)text, (DDS_Long)strlen(text)) != DDS_BOOLEAN_FALSE;
}

/* The members of an endpoint's builtin sample that the application configured, and whether its type came along. */
struct SeenEndpoint {
    DDS_BuiltinTopicKey_t key;
    DDS_BuiltinTopicKey_t participantKey;
    DDS_BuiltinTopicKey_t groupKey;
    std::string topic;
    std::string type;
    std::string userData;
    std::string topicData;
    std::string groupData;
    std::string partitions;
    std::string name;
    DDS_Long reliability;
    DDS_Long durability;
    DDS_Duration_t deadline;
    DDS_Duration_t latencyBudget;
    DDS_Long liveliness;
    DDS_Duration_t leaseDuration;
    DDS_Long ownership;
    DDS_Long strength;
    DDS_Duration_t lifespan;
    DDS_Long destinationOrder;
    DDS_Duration_t timeBasedFilter;
    std::string typeObjectName;
    /* A reader's content filter: "<filtered topic>|<related topic>|<class>|<expression>|<parameters, ','>". */
    std::string contentFilter;
    /* Whether a deep copy of the sample (what an application keeps of it) could be made. */
    bool copied;
};

template <typename Sample>
inline void PluginRecord_readEndpoint(SeenEndpoint *seen, const Sample &sample)
{
    seen->key = sample.key;
    seen->participantKey = sample.participant_key;
    seen->topic = sample.topic_name != nullptr ? sample.topic_name : "";
    seen->type = sample.type_name != nullptr ? sample.type_name : "";
    seen->userData = PluginRecord_octets(sample.user_data.value);
    seen->topicData = PluginRecord_octets(sample.topic_data.value);
    seen->groupData = PluginRecord_octets(sample.group_data.value);
    seen->partitions = PluginRecord_partitions(sample.partition);
    seen->reliability = sample.reliability.kind;
    seen->durability = sample.durability.kind;
    seen->deadline = sample.deadline.period;
    seen->latencyBudget = sample.latency_budget.duration;
    seen->liveliness = sample.liveliness.kind;
    seen->leaseDuration = sample.liveliness.lease_duration;
    seen->ownership = sample.ownership.kind;
    seen->destinationOrder = sample.destination_order.kind;
    seen->typeObjectName = PluginRecord_typeObjectName(sample.type_object);
}

/* The GUID in the builtin key's words. */
inline DDS_BuiltinTopicKey_t PluginRecord_keyOfGuid(const DDS_GUID_t &guid)
{
    DDS_BuiltinTopicKey_t key;
    for (int word = 0; word < 4; ++word) {
        key.value[word] = (DDS_UnsignedLong)guid.value[word * 4] << 24 |
                          (DDS_UnsignedLong)guid.value[word * 4 + 1] << 16 |
                          (DDS_UnsignedLong)guid.value[word * 4 + 2] << 8 | guid.value[word * 4 + 3];
    }
    return key;
}

/* An endpoint plug-in that keeps, for each event, the members of the sample it was handed. */
struct RecordingEndpointPlugin {
    HUVA_Discovery_EndpointPlugin base;
    std::vector<SeenEndpoint> writersEnabled;
    std::vector<SeenEndpoint> writersChanged;
    std::vector<SeenEndpoint> readersEnabled;
    std::vector<SeenEndpoint> readersChanged;
    /*
     * Told on discovery's threads, kept under the mutex: the keys of remote participants enabled, unregistered (by
     * every participant plug-in, or not yet by all) and deleted.
     */
    std::mutex mutex;
    std::vector<DDS_BuiltinTopicKey_t> remoteEnabled;
    std::vector<DDS_BuiltinTopicKey_t> remoteUnregistered;
    std::vector<DDS_BuiltinTopicKey_t> remotePartlyUnregistered;
    std::vector<DDS_BuiltinTopicKey_t> remoteDeleted;

    /* Whether the list holds the key. */
    bool holds(std::vector<DDS_BuiltinTopicKey_t> RecordingEndpointPlugin::*list, const DDS_BuiltinTopicKey_t &key)
    {
        std::lock_guard<std::mutex> hold(mutex);
        for (const DDS_BuiltinTopicKey_t &each : this->*list) {
            if (memcmp(each.value, key.value, sizeof(key.value)) == 0) {
                return true;
            }
        }
        return false;
    }

    static RecordingEndpointPlugin *of(HUVA_Discovery_EndpointPlugin *self)
    {
        return reinterpret_cast<RecordingEndpointPlugin *>(self);
    }
    static void publication(HUVA_Discovery_EndpointPlugin *self, const DDS_PublicationBuiltinTopicData *data,
                            std::vector<SeenEndpoint> RecordingEndpointPlugin::*list)
    {
        SeenEndpoint seen = {};
        PluginRecord_readEndpoint(&seen, *data);
        seen.groupKey = data->publisher_key;
        seen.name = data->publication_name.name != nullptr ? data->publication_name.name : "";
        seen.strength = data->ownership_strength.value;
        seen.lifespan = data->lifespan.duration;
        DDS_PublicationBuiltinTopicData copy;
        memset((void *)&copy, 0, sizeof(copy));
        seen.copied =
            DDS_PublicationBuiltinTopicData_initialize(&copy) && DDS_PublicationBuiltinTopicData_copy(&copy, data);
        DDS_PublicationBuiltinTopicData_finalize(&copy);
        (of(self)->*list).push_back(seen);
    }
    static void subscription(HUVA_Discovery_EndpointPlugin *self, const DDS_SubscriptionBuiltinTopicData *data,
                             std::vector<SeenEndpoint> RecordingEndpointPlugin::*list)
    {
        SeenEndpoint seen = {};
        PluginRecord_readEndpoint(&seen, *data);
        seen.groupKey = data->subscriber_key;
        seen.name = data->subscription_name.name != nullptr ? data->subscription_name.name : "";
        seen.timeBasedFilter = data->time_based_filter.minimum_separation;
        const DDS_ContentFilterProperty_t &filter = data->content_filter_property;
        const auto text = [](const char *string) { return std::string(string != nullptr ? string : "-"); };
        seen.contentFilter = text(filter.content_filter_topic_name) + "|" + text(filter.related_topic_name) + "|" +
                             text(filter.filter_class_name) + "|" + text(filter.filter_expression) + "|";
        DDS_StringSeq *parameters = const_cast<DDS_StringSeq *>(&filter.expression_parameters);
        for (DDS_Long i = 0; i < DDS_StringSeq_get_length(parameters); ++i) {
            seen.contentFilter += (i > 0 ? "," : "") + text(*DDS_StringSeq_get_reference(parameters, i));
        }
        DDS_SubscriptionBuiltinTopicData copy;
        memset((void *)&copy, 0, sizeof(copy));
        seen.copied =
            DDS_SubscriptionBuiltinTopicData_initialize(&copy) && DDS_SubscriptionBuiltinTopicData_copy(&copy, data);
        DDS_SubscriptionBuiltinTopicData_finalize(&copy);
        (of(self)->*list).push_back(seen);
    }

    RecordingEndpointPlugin()
    {
        memset(&base, 0, sizeof(base));
        base.compare_keys = [](const void *, const void *) { return 0; };
        base.registered = [](HUVA_Discovery_EndpointPlugin *, DISCEdpRegistration *) {};
        base.after_remote_participant_enabled = [](HUVA_Discovery_EndpointPlugin *self, DISCEdpRegistration *,
                                                   const DDS_ParticipantBuiltinTopicData *data) {
            std::lock_guard<std::mutex> hold(of(self)->mutex);
            of(self)->remoteEnabled.push_back(data->key);
        };
        base.before_remote_participant_unregistered = [](HUVA_Discovery_EndpointPlugin *self, DISCEdpRegistration *,
                                                         const DDS_GUID_t *guid, DDS_Boolean,
                                                         DDS_Boolean fullyUnregistered) {
            const DDS_BuiltinTopicKey_t key = PluginRecord_keyOfGuid(*guid);
            std::lock_guard<std::mutex> hold(of(self)->mutex);
            (fullyUnregistered ? of(self)->remoteUnregistered : of(self)->remotePartlyUnregistered).push_back(key);
        };
        base.before_remote_participant_deleted = [](HUVA_Discovery_EndpointPlugin *self, DISCEdpRegistration *,
                                                    const DDS_GUID_t *guid, DDS_Boolean) {
            const DDS_BuiltinTopicKey_t key = PluginRecord_keyOfGuid(*guid);
            std::lock_guard<std::mutex> hold(of(self)->mutex);
            of(self)->remoteDeleted.push_back(key);
        };
        base.get_builtin_endpoint_mask = [](HUVA_Discovery_EndpointPlugin *, DISCEdpRegistration *,
                                            DDS_UnsignedLong *) {};
        base.after_local_participant_enabled = [](HUVA_Discovery_EndpointPlugin *, DISCEdpRegistration *,
                                                  const DDS_ParticipantBuiltinTopicData *) {};
        base.before_local_participant_deleted = [](HUVA_Discovery_EndpointPlugin *, DISCEdpRegistration *,
                                                   const DDS_GUID_t *) {};
        base.after_local_writer_enabled = [](HUVA_Discovery_EndpointPlugin *self, DISCEdpRegistration *,
                                             const DDS_PublicationBuiltinTopicData *data) {
            publication(self, data, &RecordingEndpointPlugin::writersEnabled);
        };
        base.after_local_writer_changed = [](HUVA_Discovery_EndpointPlugin *self, DISCEdpRegistration *,
                                             const DDS_PublicationBuiltinTopicData *data) {
            publication(self, data, &RecordingEndpointPlugin::writersChanged);
        };
        base.before_local_writer_deleted = [](HUVA_Discovery_EndpointPlugin *, DISCEdpRegistration *,
                                              const DDS_GUID_t *) {};
        base.after_local_reader_enabled = [](HUVA_Discovery_EndpointPlugin *self, DISCEdpRegistration *,
                                             const DDS_SubscriptionBuiltinTopicData *data) {
            subscription(self, data, &RecordingEndpointPlugin::readersEnabled);
        };
        base.after_local_reader_changed = [](HUVA_Discovery_EndpointPlugin *self, DISCEdpRegistration *,
                                             const DDS_SubscriptionBuiltinTopicData *data) {
            subscription(self, data, &RecordingEndpointPlugin::readersChanged);
        };
        base.before_local_reader_deleted = [](HUVA_Discovery_EndpointPlugin *, DISCEdpRegistration *,
                                              const DDS_GUID_t *) {};
        base.delete_plugin = [](HUVA_Discovery_EndpointPlugin *) {};
    }
};
static_assert(offsetof(RecordingEndpointPlugin, base) == 0, "the plug-in record begins with its table");

/* The builtin key of an entity from its instance handle (the GUID, each word most significant octet first). */
inline DDS_BuiltinTopicKey_t PluginRecord_keyOf(DDS_Entity *entity)
{
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(entity);
    DDS_BuiltinTopicKey_t key;
    DDS_BuiltinTopicKey_from_instance_handleI(&key, &handle);
    return key;
}

inline bool PluginRecord_sameKey(const DDS_BuiltinTopicKey_t &left, const DDS_BuiltinTopicKey_t &right)
{
    return memcmp(left.value, right.value, sizeof(left.value)) == 0;
}

inline bool PluginRecord_sameDuration(const DDS_Duration_t &left, const DDS_Duration_t &right)
{
    return left.sec == right.sec && left.nanosec == right.nanosec;
}

/* The members of a participant's builtin sample that its QoS sets, and what identifies it on the wire. */
struct SeenParticipant {
    DDS_BuiltinTopicKey_t key;
    std::string userData;
    std::string name;
    DDS_Duration_t lease;
    DDS_Long domainId;
    DDS_Octet protocolMajor;
    DDS_Octet vendor[2];
    DDS_Long metatrafficUnicastLocators;
    std::vector<std::string> properties; /* "<name>=<value>" */
};

/* A participant plug-in that keeps the samples of the local participant's enabling and of each one discovered. */
struct RecordingParticipantPlugin {
    HUVA_Discovery_ParticipantPlugin base;
    std::mutex mutex;
    std::vector<SeenParticipant> localEnabled;
    std::vector<SeenParticipant> localChanged;
    std::vector<SeenParticipant> remoteDiscovered;

    static RecordingParticipantPlugin *of(HUVA_Discovery_ParticipantPlugin *self)
    {
        return reinterpret_cast<RecordingParticipantPlugin *>(self);
    }
    static void keep(HUVA_Discovery_ParticipantPlugin *self, const DDS_ParticipantBuiltinTopicData *data,
                     std::vector<SeenParticipant> RecordingParticipantPlugin::*list)
    {
        SeenParticipant seen = {};
        seen.key = data->key;
        seen.userData = PluginRecord_octets(data->user_data.value);
        seen.name = data->participant_name.name != nullptr ? data->participant_name.name : "";
        seen.lease = data->lease_duration;
        seen.domainId = data->domain_id;
        seen.protocolMajor = data->rtps_protocol_version.major;
        seen.vendor[0] = data->rtps_vendor_id.vendorId[0];
        seen.vendor[1] = data->rtps_vendor_id.vendorId[1];
        seen.metatrafficUnicastLocators =
            DDS_LocatorSeq_get_length(const_cast<DDS_LocatorSeq *>(&data->metatraffic_unicast_locators));
        DDS_PropertySeq *properties = const_cast<DDS_PropertySeq *>(&data->property.value);
        for (DDS_Long i = 0; i < DDS_PropertySeq_get_length(properties); ++i) {
            const DDS_Property_t *each = DDS_PropertySeq_get_reference(properties, i);
            seen.properties.push_back(std::string(each->name != nullptr ? each->name : "-") + "=" +
                                      (each->value != nullptr ? each->value : "-"));
        }
        std::lock_guard<std::mutex> hold(of(self)->mutex);
        (of(self)->*list).push_back(seen);
    }
    /* The samples of a list so far. */
    std::vector<SeenParticipant> snapshot(std::vector<SeenParticipant> RecordingParticipantPlugin::*list)
    {
        std::lock_guard<std::mutex> hold(mutex);
        return this->*list;
    }

    RecordingParticipantPlugin()
    {
        memset(&base, 0, sizeof(base));
        base.compare_keys = [](const void *, const void *) { return 0; };
        base.registered = [](HUVA_Discovery_ParticipantPlugin *, DISCPdpRegistration *) {};
        base.get_builtin_endpoint_mask = [](HUVA_Discovery_ParticipantPlugin *, DISCPdpRegistration *,
                                            DDS_UnsignedLong *) {};
        base.after_local_participant_enabled = [](HUVA_Discovery_ParticipantPlugin *self, DISCPdpRegistration *,
                                                  const DDS_ParticipantBuiltinTopicData *data) {
            keep(self, data, &RecordingParticipantPlugin::localEnabled);
        };
        base.after_local_participant_changed = [](HUVA_Discovery_ParticipantPlugin *self, DISCPdpRegistration *,
                                                  const DDS_ParticipantBuiltinTopicData *data) {
            keep(self, data, &RecordingParticipantPlugin::localChanged);
        };
        base.before_local_participant_deleted = [](HUVA_Discovery_ParticipantPlugin *, DISCPdpRegistration *,
                                                   const DDS_GUID_t *) {};
        base.after_remote_participant_discovered = [](HUVA_Discovery_ParticipantPlugin *self, DISCPdpRegistration *,
                                                      const DDS_ParticipantBuiltinTopicData *data) {
            keep(self, data, &RecordingParticipantPlugin::remoteDiscovered);
        };
        base.before_remote_participant_ignored = [](HUVA_Discovery_ParticipantPlugin *, DISCPdpRegistration *,
                                                    const DDS_GUID_t *) {};
        base.delete_plugin = [](HUVA_Discovery_ParticipantPlugin *) {};
    }
};
static_assert(offsetof(RecordingParticipantPlugin, base) == 0, "the plug-in record begins with its table");

#endif
