#include <gtest/gtest.h>

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"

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
#include "support/DiscoveryPluginRecords.h"
#include "support/KeyedXmlType.h"
#include "support/QosChange.h"
#include "support/TempPath.h"
#include "support/TestDomain.h"

/*
 * What discovery plug-ins registered by an application learn through the builtin topic samples: of the
 * participant's own writers and readers, each sample naming the endpoint by its GUID and carrying the QoS it was made
 * with, and a change of a changeable policy reaching the plug-in with the new value; of the participant itself and of
 * a participant it discovers, the key, user data, name and lease each was made with, and of that participant's
 * leaving, its GUID.
 */

namespace {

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
        ASSERT_TRUE(PluginRecord_setOctets(&topicQos.topic_data.value, "topic data"));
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
    ASSERT_TRUE(PluginRecord_setOctets(&publisherQos.group_data.value, "publisher group"));
    DDS_StringSeq_from_delimited_string(&publisherQos.partition.name, "red,gre*", ',');
    publisher = DDS_DomainParticipant_create_publisher(participant, &publisherQos, nullptr, 0);
    DDS_PublisherQos_finalize(&publisherQos);
    ASSERT_NE(publisher, nullptr);

    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    DDS_DataWriterQos_get_defaultI(&qos);
    ASSERT_TRUE(PluginRecord_setOctets(&qos.user_data.value, "writer user"));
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
    EXPECT_TRUE(PluginRecord_sameKey(seen.key, PluginRecord_keyOf(&writer->entity)));
    EXPECT_EQ(DDS_DomainParticipant_lookup_entity(participant, &seen.key), &writer->entity);
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_entity(factory, &seen.key), &writer->entity);
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_builtin_topic_key(factory, &seen.participantKey),
              participant);
    EXPECT_TRUE(PluginRecord_sameKey(seen.participantKey, participantKey));
    EXPECT_TRUE(PluginRecord_sameKey(seen.groupKey, PluginRecord_keyOf(&publisher->entity)));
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
    EXPECT_TRUE(PluginRecord_sameDuration(seen.deadline, {3, 250000000u}))
        << seen.deadline.sec << " " << seen.deadline.nanosec;
    EXPECT_TRUE(PluginRecord_sameDuration(seen.latencyBudget, {0, 5000000u}))
        << seen.latencyBudget.sec << " " << seen.latencyBudget.nanosec;
    EXPECT_EQ(seen.liveliness, DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS);
    EXPECT_TRUE(PluginRecord_sameDuration(seen.leaseDuration, {7, 0u}));
    EXPECT_EQ(seen.ownership, DDS_EXCLUSIVE_OWNERSHIP_QOS);
    EXPECT_EQ(seen.strength, 42);
    EXPECT_TRUE(PluginRecord_sameDuration(seen.lifespan, {60, 0u}));
    EXPECT_EQ(seen.destinationOrder, DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS);
    EXPECT_TRUE(seen.copied);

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
    EXPECT_TRUE(PluginRecord_sameKey(changed.key, seen.key));
    EXPECT_EQ(changed.userData, "changed user");
    EXPECT_EQ(changed.strength, 7);
    EXPECT_TRUE(PluginRecord_sameDuration(changed.deadline, {5, 0u}));
    EXPECT_EQ(changed.partitions, "red,gre*");
    EXPECT_EQ(changed.groupData, "publisher group");

    /* The publisher's partition moved: the writer's next sample carries it. */
    ASSERT_EQ(QosChange_partition(participant, publisher->group, true, "blue"), PRES_PS_SERVICE_RETCODE_OK);
    EXPECT_EQ(plugin.writersChanged.back().partitions, "blue");
    EXPECT_EQ(plugin.writersChanged.back().userData, "changed user");

    /* Deleted, the writer is no longer found by its key; its publisher still is. */
    ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_lookup_entity(participant, &seen.key), nullptr);
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_entity(factory, &seen.key), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_lookup_entity(participant, &seen.groupKey), &publisher->entity);
}

TEST_F(LocalEndpointBuiltinDataTest, AReadersSampleCarriesItsKeysAndEveryPolicyItWasMadeWith)
{
    DDS_SubscriberQos subscriberQos;
    DDS_SubscriberQos_initialize(&subscriberQos);
    DDS_SubscriberQos_get_defaultI(&subscriberQos);
    ASSERT_TRUE(PluginRecord_setOctets(&subscriberQos.group_data.value, "subscriber group"));
    DDS_StringSeq_from_delimited_string(&subscriberQos.partition.name, "blue", ',');
    subscriber = DDS_DomainParticipant_create_subscriber(participant, &subscriberQos, nullptr, 0);
    DDS_SubscriberQos_finalize(&subscriberQos);
    ASSERT_NE(subscriber, nullptr);

    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    DDS_DataReaderQos_get_defaultI(&qos);
    ASSERT_TRUE(PluginRecord_setOctets(&qos.user_data.value, "reader user"));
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
    EXPECT_TRUE(PluginRecord_sameKey(seen.key, PluginRecord_keyOf(&reader->entity)));
    EXPECT_EQ(DDS_DomainParticipant_lookup_entity(participant, &seen.key), &reader->entity);
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_entity(factory, &seen.key), &reader->entity);
    EXPECT_TRUE(PluginRecord_sameKey(seen.participantKey, participantKey));
    EXPECT_TRUE(PluginRecord_sameKey(seen.groupKey, PluginRecord_keyOf(&subscriber->entity)));
    EXPECT_EQ(seen.topic, "BuiltinDataTopic");
    EXPECT_EQ(seen.type, "KeyedPair");
    EXPECT_EQ(seen.userData, "reader user");
    EXPECT_EQ(seen.topicData, "topic data");
    EXPECT_EQ(seen.groupData, "subscriber group");
    EXPECT_EQ(seen.partitions, "blue");
    EXPECT_EQ(seen.name, "the reader");
    EXPECT_EQ(seen.reliability, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(seen.durability, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
    EXPECT_TRUE(PluginRecord_sameDuration(seen.deadline, {4, 0u}));
    EXPECT_EQ(seen.liveliness, DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS);
    EXPECT_TRUE(PluginRecord_sameDuration(seen.leaseDuration, {9, 500000000u}))
        << seen.leaseDuration.sec << " " << seen.leaseDuration.nanosec;
    EXPECT_EQ(seen.ownership, DDS_EXCLUSIVE_OWNERSHIP_QOS);
    EXPECT_TRUE(PluginRecord_sameDuration(seen.timeBasedFilter, {1, 0u}));
    EXPECT_EQ(seen.destinationOrder, DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS);
    EXPECT_TRUE(seen.copied);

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
    EXPECT_TRUE(PluginRecord_sameKey(changed.key, seen.key));
    EXPECT_EQ(changed.partitions, "blue,black");
    EXPECT_EQ(changed.groupData, "group changed");
    EXPECT_EQ(changed.userData, "reader user");
}

/*
 * Endpoints of types that describe themselves (a dynamic type defined in XML, the builtin keyed octets) announce
 * their TypeObject: the plug-in hears of them too, with the type's description, in a sample it can copy.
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
            EXPECT_TRUE(seen.copied);
        }
        EXPECT_TRUE(PluginRecord_sameKey(plugin.writersEnabled[0].key, PluginRecord_keyOf(&writer->entity)));
        EXPECT_TRUE(PluginRecord_sameKey(plugin.readersEnabled[0].key, PluginRecord_keyOf(&reader->entity)));
    }
}

/*
 * Readers of content-filtered topics, with parameters and without: each sample names the filtered and the related
 * topic, the filter class, its expression and its parameters.
 */
TEST_F(LocalEndpointBuiltinDataTest, AFilteredReadersSampleCarriesItsContentFilter)
{
    struct Case {
        const char *name;
        const char *expression;
        const char *parameters; /* ',' between */
        const char *filterClass;
    };
    const Case cases[] = {
        {"FilteredWithParameters", "key = %0 OR key = %1", "'k1','k22'", "DDSSQL"},
        {"FilteredWithout", "key = 'k3'", "", "DDSSQL"},
    };
    ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participant, "DDS::KeyedOctets"), DDS_RETCODE_OK);
    DDS_Topic *related = DDS_DomainParticipant_create_topic(participant, "FilteredRelated", "DDS::KeyedOctets",
                                                            &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(related, nullptr);
    described.push_back(related);
    subscriber = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(subscriber, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
        DDS_StringSeq_from_delimited_string(&parameters, c.parameters, ',');
        DDS_ContentFilteredTopic *filtered = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
            participant, c.name, related, c.expression, &parameters, c.filterClass);
        DDS_StringSeq_finalize(&parameters);
        ASSERT_NE(filtered, nullptr);
        plugin.readersEnabled.clear();
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, &filtered->description,
                                                                  &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(plugin.readersEnabled.size(), 1u);
        EXPECT_EQ(plugin.readersEnabled[0].topic, "FilteredRelated");
        EXPECT_TRUE(plugin.readersEnabled[0].copied);
        EXPECT_EQ(plugin.readersEnabled[0].contentFilter,
                  std::string(c.name) + "|FilteredRelated|" + c.filterClass + "|" + c.expression + "|" + c.parameters);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant, filtered), DDS_RETCODE_OK);
    }
}

/*
 * Two discovering participants of ours over loopback: the observer, made disabled so that both plug-ins are
 * registered before it is enabled, and the peer with user data, a name and a lease of its own.
 */
class RemoteParticipantBuiltinDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        domain = TestDomain_for("RemoteParticipantBuiltinData");
        DDS_DomainParticipantQos qos;
        LoopbackParticipant_initializeDiscoveringQos(factory, &qos);
        ASSERT_TRUE(PluginRecord_setOctets(&qos.user_data.value, "observer user"));
        qos.participant_name.name = DDS_String_dup("the observer");
        qos.discovery_config.participant_liveliness_lease_duration = {12, 250000000u};
        qos.discovery_config.participant_liveliness_assert_period = {3, 0u};
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "observer.colour", "green", DDS_BOOLEAN_TRUE);
        DDS_Boolean autoenable = DDS_BOOLEAN_FALSE;
        observer = DDS_DomainParticipantFactory_create_participant_disabledI(
            factory, &autoenable, domain, &qos, nullptr, 0, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
        DDS_DomainParticipantQos_finalize(&qos);
        ASSERT_NE(observer, nullptr);
        ASSERT_EQ(HUVA_Discovery_Support_register_participant_plugin(observer, &participants.base), DDS_RETCODE_OK);
        ASSERT_EQ(HUVA_Discovery_Support_register_endpoint_plugin(observer, &endpoints.base), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entityI(observer)), DDS_RETCODE_OK);
        peer = LoopbackParticipant_createDiscovering(factory, domain, {}, [](DDS_DomainParticipantQos *peerQos) {
            PluginRecord_setOctets(&peerQos->user_data.value, "peer user");
            peerQos->participant_name.name = DDS_String_dup("the peer");
            peerQos->discovery_config.participant_liveliness_lease_duration = {9, 500000000u};
            peerQos->discovery_config.participant_liveliness_assert_period = {2, 0u};
            DDS_PropertyQosPolicyHelper_add_property(&peerQos->property, "peer.colour", "blue", DDS_BOOLEAN_TRUE);
            DDS_PropertyQosPolicyHelper_add_property(&peerQos->property, "peer.secret", "kept", DDS_BOOLEAN_FALSE);
        });
        ASSERT_NE(peer, nullptr);
        ASSERT_EQ(DDS_DomainParticipant_get_builtin_topic_key(peer, &peerKey), DDS_RETCODE_OK);
    }
    void TearDown() override
    {
        for (DDS_DomainParticipant *participant : {peer, observer}) {
            if (participant != nullptr) {
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
            }
        }
    }
    /* The first sample of the peer among those discovered, once one came. */
    bool peerDiscovered(SeenParticipant *seen)
    {
        return KeyedOctets_eventually([&] {
            for (const SeenParticipant &each : participants.snapshot(&RecordingParticipantPlugin::remoteDiscovered)) {
                if (PluginRecord_sameKey(each.key, peerKey)) {
                    *seen = each;
                    return true;
                }
            }
            return false;
        });
    }

    RecordingParticipantPlugin participants;
    RecordingEndpointPlugin endpoints;
    DDS_DomainParticipantFactory *factory = nullptr;
    DDS_Long domain = 0;
    DDS_DomainParticipant *observer = nullptr;
    DDS_DomainParticipant *peer = nullptr;
    DDS_BuiltinTopicKey_t peerKey = {};
};

TEST_F(RemoteParticipantBuiltinDataTest, APeersSampleCarriesItsKeyUserDataNameAndLease)
{
    /* The observer's own, at its enabling. */
    DDS_BuiltinTopicKey_t observerKey;
    ASSERT_EQ(DDS_DomainParticipant_get_builtin_topic_key(observer, &observerKey), DDS_RETCODE_OK);
    const std::vector<SeenParticipant> local = participants.snapshot(&RecordingParticipantPlugin::localEnabled);
    ASSERT_EQ(local.size(), 1u);
    EXPECT_TRUE(PluginRecord_sameKey(local[0].key, observerKey));
    EXPECT_EQ(local[0].userData, "observer user");
    EXPECT_EQ(local[0].name, "the observer");
    EXPECT_TRUE(PluginRecord_sameDuration(local[0].lease, {12, 250000000u}))
        << local[0].lease.sec << " " << local[0].lease.nanosec;
    EXPECT_GE(local[0].metatrafficUnicastLocators, 1);
    EXPECT_NE(std::find(local[0].properties.begin(), local[0].properties.end(), "observer.colour=green"),
              local[0].properties.end());
    EXPECT_EQ(local[0].domainId, domain);

    SeenParticipant seen = {};
    ASSERT_TRUE(peerDiscovered(&seen));
    EXPECT_EQ(seen.userData, "peer user");
    EXPECT_EQ(seen.name, "the peer");
    EXPECT_TRUE(PluginRecord_sameDuration(seen.lease, {9, 500000000u})) << seen.lease.sec << " " << seen.lease.nanosec;
    EXPECT_EQ(seen.domainId, domain);
    EXPECT_EQ(seen.protocolMajor, 2);
    EXPECT_EQ(memcmp(seen.vendor, local[0].vendor, sizeof(seen.vendor)), 0);
    EXPECT_GE(seen.metatrafficUnicastLocators, 1);
    /* Of its properties, those it propagates and no other. */
    const auto has = [&seen](const std::string &property) {
        return std::find(seen.properties.begin(), seen.properties.end(), property) != seen.properties.end();
    };
    EXPECT_TRUE(has("peer.colour=blue"));
    EXPECT_FALSE(has("peer.secret=kept"));
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_builtin_topic_key(factory, &seen.key), peer);

    /* The endpoint plug-in hears of the peer's enabling and, once it is deleted, of its leaving, by its GUID. */
    EXPECT_TRUE(
        KeyedOctets_eventually([&] { return endpoints.holds(&RecordingEndpointPlugin::remoteEnabled, peerKey); }));

    /* The observer's user data changed: the participant plug-in hears the new value under the same key. */
    ASSERT_EQ(QosChange_participant(observer,
                                    [](PRESParticipantProperty &property) {
                                        return QosChange_putText(property.qos.userData, "observer after")
                                                   ? QosChangeDo::Set
                                                   : QosChangeDo::Look;
                                    }),
              PRES_PS_SERVICE_RETCODE_OK);
    const std::vector<SeenParticipant> changed = participants.snapshot(&RecordingParticipantPlugin::localChanged);
    ASSERT_FALSE(changed.empty());
    EXPECT_TRUE(PluginRecord_sameKey(changed.back().key, observerKey));
    EXPECT_EQ(changed.back().userData, "observer after");
    EXPECT_EQ(changed.back().name, "the observer");

    ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, peer), DDS_RETCODE_OK);
    peer = nullptr;
    EXPECT_TRUE(
        KeyedOctets_eventually([&] { return endpoints.holds(&RecordingEndpointPlugin::remoteDeleted, peerKey); }));
}

} // namespace
