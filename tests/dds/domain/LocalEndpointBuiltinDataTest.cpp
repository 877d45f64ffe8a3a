#include <gtest/gtest.h>

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "LoopbackParticipant.h"
#include "PairTypePlugin.h"
#include "dds/domain/BuiltinTopicData.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DiscoveryPluginSupport.h"
#include "dds/domain/DomainParticipantBuiltinTopicKey.h"
#include "dds/domain/Entity.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SubscriberQos.h"
#include "dds/qos/TopicQos.h"
#include "dds/typecode/TypeCode.h"
#include "support/KeyedXmlType.h"
#include "support/QosChange.h"
#include "support/TempPath.h"
#include "support/TestDomain.h"

/*
 * What a discovery plug-in registered by an application learns of the participant's own writers and readers: each
 * builtin sample names the endpoint by its GUID and carries the QoS it was made with, and a change of a changeable
 * policy reaches the plug-in with the new value.
 */

namespace {

std::string LocalEndpoint_octets(const DDS_OctetSeq &sequence)
{
    const DDS_Long length = DDS_OctetSeq_get_length(const_cast<DDS_OctetSeq *>(&sequence));
    std::string text;
    for (DDS_Long i = 0; i < length; ++i) {
        text.push_back((char)*DDS_OctetSeq_get_reference(const_cast<DDS_OctetSeq *>(&sequence), i));
    }
    return text;
}

std::string LocalEndpoint_partitions(const DDS_PartitionQosPolicy &partition)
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
std::string LocalEndpoint_typeObjectName(const QELCdrTypeObject *typeObject)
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

bool LocalEndpoint_setOctets(DDS_OctetSeq *sequence, const char *text)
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
};

template <typename Sample>
void SeenEndpoint_readShared(SeenEndpoint *seen, const Sample &sample)
{
    seen->key = sample.key;
    seen->participantKey = sample.participant_key;
    seen->topic = sample.topic_name != nullptr ? sample.topic_name : "";
    seen->type = sample.type_name != nullptr ? sample.type_name : "";
    seen->userData = LocalEndpoint_octets(sample.user_data.value);
    seen->topicData = LocalEndpoint_octets(sample.topic_data.value);
    seen->groupData = LocalEndpoint_octets(sample.group_data.value);
    seen->partitions = LocalEndpoint_partitions(sample.partition);
    seen->reliability = sample.reliability.kind;
    seen->durability = sample.durability.kind;
    seen->deadline = sample.deadline.period;
    seen->latencyBudget = sample.latency_budget.duration;
    seen->liveliness = sample.liveliness.kind;
    seen->leaseDuration = sample.liveliness.lease_duration;
    seen->ownership = sample.ownership.kind;
    seen->destinationOrder = sample.destination_order.kind;
    seen->typeObjectName = LocalEndpoint_typeObjectName(sample.type_object);
}

/* An endpoint plug-in that keeps, for each event, the members of the sample it was handed. */
struct RecordingEndpointPlugin {
    HUVA_Discovery_EndpointPlugin base;
    std::vector<SeenEndpoint> writersEnabled;
    std::vector<SeenEndpoint> writersChanged;
    std::vector<SeenEndpoint> readersEnabled;
    std::vector<SeenEndpoint> readersChanged;

    static RecordingEndpointPlugin *of(HUVA_Discovery_EndpointPlugin *self)
    {
        return reinterpret_cast<RecordingEndpointPlugin *>(self);
    }
    static void publication(HUVA_Discovery_EndpointPlugin *self, const DDS_PublicationBuiltinTopicData *data,
                            std::vector<SeenEndpoint> RecordingEndpointPlugin::*list)
    {
        SeenEndpoint seen = {};
        SeenEndpoint_readShared(&seen, *data);
        seen.groupKey = data->publisher_key;
        seen.name = data->publication_name.name != nullptr ? data->publication_name.name : "";
        seen.strength = data->ownership_strength.value;
        seen.lifespan = data->lifespan.duration;
        (of(self)->*list).push_back(seen);
    }
    static void subscription(HUVA_Discovery_EndpointPlugin *self, const DDS_SubscriptionBuiltinTopicData *data,
                             std::vector<SeenEndpoint> RecordingEndpointPlugin::*list)
    {
        SeenEndpoint seen = {};
        SeenEndpoint_readShared(&seen, *data);
        seen.groupKey = data->subscriber_key;
        seen.name = data->subscription_name.name != nullptr ? data->subscription_name.name : "";
        seen.timeBasedFilter = data->time_based_filter.minimum_separation;
        (of(self)->*list).push_back(seen);
    }

    RecordingEndpointPlugin()
    {
        memset(&base, 0, sizeof(base));
        base.compare_keys = [](const void *, const void *) { return 0; };
        base.registered = [](HUVA_Discovery_EndpointPlugin *, DISCEdpRegistration *) {};
        base.after_remote_participant_enabled = [](HUVA_Discovery_EndpointPlugin *, DISCEdpRegistration *,
                                                   const DDS_ParticipantBuiltinTopicData *) {};
        base.before_remote_participant_unregistered = [](HUVA_Discovery_EndpointPlugin *, DISCEdpRegistration *,
                                                         const DDS_GUID_t *, DDS_Boolean, DDS_Boolean) {};
        base.before_remote_participant_deleted = [](HUVA_Discovery_EndpointPlugin *, DISCEdpRegistration *,
                                                    const DDS_GUID_t *, DDS_Boolean) {};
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
DDS_BuiltinTopicKey_t LocalEndpoint_keyOf(DDS_Entity *entity)
{
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(entity);
    DDS_BuiltinTopicKey_t key;
    DDS_BuiltinTopicKey_from_instance_handleI(&key, &handle);
    return key;
}

bool LocalEndpoint_sameKey(const DDS_BuiltinTopicKey_t &left, const DDS_BuiltinTopicKey_t &right)
{
    return memcmp(left.value, right.value, sizeof(left.value)) == 0;
}

bool LocalEndpoint_sameDuration(const DDS_Duration_t &left, const DDS_Duration_t &right)
{
    return left.sec == right.sec && left.nanosec == right.nanosec;
}

class LocalEndpointBuiltinDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        participant = LoopbackParticipant_create(factory, TestDomain_for("LocalEndpointBuiltinData"), {});
        ASSERT_NE(participant, nullptr);
        ASSERT_EQ(HUVA_Discovery_Support_register_endpoint_plugin(participant, &plugin.base), DDS_RETCODE_OK);
        typePlugin = PairTypePlugin::make(true);
        ASSERT_EQ(DDS_DomainParticipant_register_type(participant, "KeyedPair", &typePlugin, nullptr), DDS_RETCODE_OK);
        DDS_TopicQos topicQos;
        DDS_TopicQos_initialize(&topicQos);
        DDS_TopicQos_get_defaultI(&topicQos);
        ASSERT_TRUE(LocalEndpoint_setOctets(&topicQos.topic_data.value, "topic data"));
        topic = DDS_DomainParticipant_create_topic(participant, "BuiltinDataTopic", "KeyedPair", &topicQos, nullptr, 0);
        DDS_TopicQos_finalize(&topicQos);
        ASSERT_NE(topic, nullptr);
        ASSERT_EQ(DDS_DomainParticipant_get_builtin_topic_key(participant, &participantKey), DDS_RETCODE_OK);
    }
    void TearDown() override
    {
        if (participant != nullptr) {
            if (publisher != nullptr) {
                EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, publisher), DDS_RETCODE_OK);
            }
            if (subscriber != nullptr) {
                EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscriber), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, subscriber), DDS_RETCODE_OK);
            }
            described.push_back(topic);
            for (DDS_Topic *made : described) {
                if (made != nullptr) {
                    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, made), DDS_RETCODE_OK);
                }
            }
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
        }
        keyed.release();
    }

    RecordingEndpointPlugin plugin;
    DDS_DomainParticipantFactory *factory = nullptr;
    DDS_DomainParticipant *participant = nullptr;
    PRESTypePlugin typePlugin;
    DDS_Topic *topic = nullptr;
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    std::vector<DDS_Topic *> described; /* topics a test makes besides the fixture's */
    KeyedXmlType keyed;                 /* released once the participant that registered it is gone */
    DDS_BuiltinTopicKey_t participantKey = {};
};

TEST_F(LocalEndpointBuiltinDataTest, AWritersSampleCarriesItsKeysAndEveryPolicyItWasMadeWith)
{
    DDS_PublisherQos publisherQos;
    DDS_PublisherQos_initialize(&publisherQos);
    DDS_PublisherQos_get_defaultI(&publisherQos);
    ASSERT_TRUE(LocalEndpoint_setOctets(&publisherQos.group_data.value, "publisher group"));
    DDS_StringSeq_from_delimited_string(&publisherQos.partition.name, "red,gre*", ',');
    publisher = DDS_DomainParticipant_create_publisher(participant, &publisherQos, nullptr, 0);
    DDS_PublisherQos_finalize(&publisherQos);
    ASSERT_NE(publisher, nullptr);

    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    DDS_DataWriterQos_get_defaultI(&qos);
    ASSERT_TRUE(LocalEndpoint_setOctets(&qos.user_data.value, "writer user"));
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    qos.deadline.period = {3, 250000000u};
    qos.latency_budget.duration = {0, 5000000u};
    qos.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
    qos.liveliness.lease_duration = {7, 0u};
    qos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
    qos.ownership_strength.value = 42;
    qos.lifespan.duration = {60, 0u};
    qos.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
    qos.publication_name.name = DDS_String_dup("the writer");
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, &qos, nullptr, 0);
    DDS_DataWriterQos_finalize(&qos);
    ASSERT_NE(writer, nullptr);

    ASSERT_EQ(plugin.writersEnabled.size(), 1u);
    const SeenEndpoint &seen = plugin.writersEnabled[0];
    EXPECT_TRUE(LocalEndpoint_sameKey(seen.key, LocalEndpoint_keyOf(&writer->entity)));
    EXPECT_EQ(DDS_DomainParticipant_lookup_entity(participant, &seen.key), &writer->entity);
    EXPECT_TRUE(LocalEndpoint_sameKey(seen.participantKey, participantKey));
    EXPECT_TRUE(LocalEndpoint_sameKey(seen.groupKey, LocalEndpoint_keyOf(&publisher->entity)));
    EXPECT_EQ(DDS_DomainParticipant_lookup_entity(participant, &seen.groupKey), &publisher->entity);
    EXPECT_EQ(seen.topic, "BuiltinDataTopic");
    EXPECT_EQ(seen.type, "KeyedPair");
    EXPECT_EQ(seen.userData, "writer user");
    EXPECT_EQ(seen.topicData, "topic data");
    EXPECT_EQ(seen.groupData, "publisher group");
    EXPECT_EQ(seen.partitions, "red,gre*");
    EXPECT_EQ(seen.name, "the writer");
    EXPECT_EQ(seen.reliability, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(seen.durability, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
    EXPECT_TRUE(LocalEndpoint_sameDuration(seen.deadline, {3, 250000000u}))
        << seen.deadline.sec << " " << seen.deadline.nanosec;
    EXPECT_TRUE(LocalEndpoint_sameDuration(seen.latencyBudget, {0, 5000000u}))
        << seen.latencyBudget.sec << " " << seen.latencyBudget.nanosec;
    EXPECT_EQ(seen.liveliness, DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS);
    EXPECT_TRUE(LocalEndpoint_sameDuration(seen.leaseDuration, {7, 0u}));
    EXPECT_EQ(seen.ownership, DDS_EXCLUSIVE_OWNERSHIP_QOS);
    EXPECT_EQ(seen.strength, 42);
    EXPECT_TRUE(LocalEndpoint_sameDuration(seen.lifespan, {60, 0u}));
    EXPECT_EQ(seen.destinationOrder, DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS);

    /* The changeable policies changed: the plug-in hears the new values, the keys unchanged. */
    ASSERT_EQ(QosChange_writer(participant, writer,
                               [](PRESPsWriterQos &core) {
                                   core.deadline = {5, 0u};
                                   core.ownership_strength = 7;
                                   QosChange_putText(core.user_data, "changed user");
                                   return QosChangeDo::Set;
                               }),
              PRES_PS_SERVICE_RETCODE_OK);
    ASSERT_FALSE(plugin.writersChanged.empty());
    const SeenEndpoint &changed = plugin.writersChanged.back();
    EXPECT_TRUE(LocalEndpoint_sameKey(changed.key, seen.key));
    EXPECT_EQ(changed.userData, "changed user");
    EXPECT_EQ(changed.strength, 7);
    EXPECT_TRUE(LocalEndpoint_sameDuration(changed.deadline, {5, 0u}));
    EXPECT_EQ(changed.partitions, "red,gre*");
    EXPECT_EQ(changed.groupData, "publisher group");
}

TEST_F(LocalEndpointBuiltinDataTest, AReadersSampleCarriesItsKeysAndEveryPolicyItWasMadeWith)
{
    DDS_SubscriberQos subscriberQos;
    DDS_SubscriberQos_initialize(&subscriberQos);
    DDS_SubscriberQos_get_defaultI(&subscriberQos);
    ASSERT_TRUE(LocalEndpoint_setOctets(&subscriberQos.group_data.value, "subscriber group"));
    DDS_StringSeq_from_delimited_string(&subscriberQos.partition.name, "blue", ',');
    subscriber = DDS_DomainParticipant_create_subscriber(participant, &subscriberQos, nullptr, 0);
    DDS_SubscriberQos_finalize(&subscriberQos);
    ASSERT_NE(subscriber, nullptr);

    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    DDS_DataReaderQos_get_defaultI(&qos);
    ASSERT_TRUE(LocalEndpoint_setOctets(&qos.user_data.value, "reader user"));
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    qos.deadline.period = {4, 0u};
    qos.liveliness.kind = DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS;
    qos.liveliness.lease_duration = {9, 500000000u};
    qos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
    qos.time_based_filter.minimum_separation = {1, 0u};
    qos.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
    qos.subscription_name.name = DDS_String_dup("the reader");
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, &topic->description, &qos, nullptr, 0);
    DDS_DataReaderQos_finalize(&qos);
    ASSERT_NE(reader, nullptr);

    ASSERT_EQ(plugin.readersEnabled.size(), 1u);
    const SeenEndpoint &seen = plugin.readersEnabled[0];
    EXPECT_TRUE(LocalEndpoint_sameKey(seen.key, LocalEndpoint_keyOf(&reader->entity)));
    EXPECT_EQ(DDS_DomainParticipant_lookup_entity(participant, &seen.key), &reader->entity);
    EXPECT_TRUE(LocalEndpoint_sameKey(seen.participantKey, participantKey));
    EXPECT_TRUE(LocalEndpoint_sameKey(seen.groupKey, LocalEndpoint_keyOf(&subscriber->entity)));
    EXPECT_EQ(seen.topic, "BuiltinDataTopic");
    EXPECT_EQ(seen.type, "KeyedPair");
    EXPECT_EQ(seen.userData, "reader user");
    EXPECT_EQ(seen.topicData, "topic data");
    EXPECT_EQ(seen.groupData, "subscriber group");
    EXPECT_EQ(seen.partitions, "blue");
    EXPECT_EQ(seen.name, "the reader");
    EXPECT_EQ(seen.reliability, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(seen.durability, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
    EXPECT_TRUE(LocalEndpoint_sameDuration(seen.deadline, {4, 0u}));
    EXPECT_EQ(seen.liveliness, DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS);
    EXPECT_TRUE(LocalEndpoint_sameDuration(seen.leaseDuration, {9, 500000000u}))
        << seen.leaseDuration.sec << " " << seen.leaseDuration.nanosec;
    EXPECT_EQ(seen.ownership, DDS_EXCLUSIVE_OWNERSHIP_QOS);
    EXPECT_TRUE(LocalEndpoint_sameDuration(seen.timeBasedFilter, {1, 0u}));
    EXPECT_EQ(seen.destinationOrder, DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS);

    /* The subscriber's partition and group data changed: the reader's next sample carries them. */
    ASSERT_EQ(QosChange_group(participant, subscriber->group, false,
                              [](PRESPartitionQosPolicy &partition, PRESSequenceOctet &groupData) {
                                  snprintf(partition.buffer, (size_t)partition.maximum, "%s", "blue,black");
                                  partition.length = (DDS_Long)strlen(partition.buffer);
                                  QosChange_putText(groupData, "group changed");
                                  return QosChangeDo::Set;
                              }),
              PRES_PS_SERVICE_RETCODE_OK);
    ASSERT_FALSE(plugin.readersChanged.empty());
    const SeenEndpoint &changed = plugin.readersChanged.back();
    EXPECT_TRUE(LocalEndpoint_sameKey(changed.key, seen.key));
    EXPECT_EQ(changed.partitions, "blue,black");
    EXPECT_EQ(changed.groupData, "group changed");
    EXPECT_EQ(changed.userData, "reader user");
}

/*
 * Endpoints of types that describe themselves (a dynamic type defined in XML, the builtin keyed octets) announce
 * their TypeObject: the plug-in hears of them too, with the type's description.
 */
TEST_F(LocalEndpointBuiltinDataTest, EndpointsOfDescribedTypesAreHeardWithTheirType)
{
    ASSERT_TRUE(keyed.load(testTempPath("LocalEndpointBuiltinData.xml")));
    ASSERT_EQ(keyed.registerWith(participant, "interop::Keyed"), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participant, "DDS::KeyedOctets"), DDS_RETCODE_OK);
    publisher = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    subscriber = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    ASSERT_NE(subscriber, nullptr);
    for (const char *type : {"interop::Keyed", "DDS::KeyedOctets"}) {
        SCOPED_TRACE(type);
        DDS_Topic *made = DDS_DomainParticipant_create_topic(participant, (std::string("Described") + type).c_str(),
                                                             type, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(made, nullptr);
        described.push_back(made);
        plugin.writersEnabled.clear();
        plugin.readersEnabled.clear();
        DDS_DataWriter *writer =
            DDS_Publisher_create_datawriter(publisher, made, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
        DDS_DataReader *reader =
            DDS_Subscriber_create_datareader(subscriber, &made->description, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(writer, nullptr);
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(plugin.writersEnabled.size(), 1u);
        ASSERT_EQ(plugin.readersEnabled.size(), 1u);
        for (const SeenEndpoint &seen : {plugin.writersEnabled[0], plugin.readersEnabled[0]}) {
            EXPECT_EQ(seen.type, type);
            EXPECT_EQ(seen.typeObjectName, type);
        }
        EXPECT_TRUE(LocalEndpoint_sameKey(plugin.writersEnabled[0].key, LocalEndpoint_keyOf(&writer->entity)));
        EXPECT_TRUE(LocalEndpoint_sameKey(plugin.readersEnabled[0].key, LocalEndpoint_keyOf(&reader->entity)));
    }
}

} // namespace
