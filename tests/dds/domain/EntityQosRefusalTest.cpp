#include <gtest/gtest.h>

#include <string>

#include "LoopbackParticipant.h"
#include "PairTypePlugin.h"
#include "ParticipantStandIns.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/infrastructure/String.h"
#include "pres/psservice/PsGroupAccess.h"
#include "support/QosChange.h"

/*
 * What the creates and the default-QoS sets take: a QoS they cannot honour as given (limits that contradict each
 * other, durations out of range, a kind no enumerator names, texts and sequences past their bounds) is refused and
 * leaves nothing behind, neither an entity nor a changed default.
 */

namespace {

class EntityQosRefusalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        saved = DDS_ParticipantChannel_g_operations;
        ParticipantStandIns_installChannels();
        plugin = PairTypePlugin::make(true);
        domain = TestDomain_for("EntityQosRefusal");
        ASSERT_GE(domain, 0) << "no test domain left";
        participant = LoopbackParticipant_create(factory, domain, {});
        ASSERT_NE(participant, nullptr);
        topic = LoopbackParticipant_createKeyedTopic(participant, &plugin);
        ASSERT_NE(topic, nullptr);
        publisher = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher, nullptr);
        subscriber = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(subscriber, nullptr);
    }
    void TearDown() override
    {
        if (participant != nullptr) {
            LoopbackParticipant_deleteWith(factory, participant, publisher, subscriber, topic);
        }
        DDS_ParticipantChannel_g_operations = saved;
    }

    DDS_Long writerCount()
    {
        REDACursor *cursor = nullptr;
        DDS_Long count = -1;
        EXPECT_EQ(DDS_Publisher_begin_get_datawritersI(publisher, &cursor, &count), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_end_get_datawritersI(publisher, &cursor), DDS_RETCODE_OK);
        return count;
    }
    DDS_Long readerCount()
    {
        PRESPsReaderGroupIterator iterator{};
        DDS_Long count = -1;
        EXPECT_EQ(DDS_Subscriber_begin_get_datareadersI(subscriber, &iterator, &count), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_end_get_datareadersI(subscriber, &iterator), DDS_RETCODE_OK);
        return count;
    }

    DDS_DomainParticipantFactory *factory = nullptr;
    DDS_ParticipantChannelOperations saved;
    PRESTypePlugin plugin;
    DDS_Long domain = -1;
    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *topic = nullptr;
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
};

template <typename Qos>
struct EntityQosRefusalCase {
    const char *name;
    void (*change)(Qos *qos);
    bool accepted;
};

std::string entityQosRefusalLongText()
{
    return std::string(300, 'n');
}

const EntityQosRefusalCase<DDS_DataWriterQos> kRefusedWriterQos[] = {
    {"defaults", [](DDS_DataWriterQos *) {}, true},
    {"history depth 0", [](DDS_DataWriterQos *q) { q->history.depth = 0; }, false},
    {"history depth above max_samples_per_instance",
     [](DDS_DataWriterQos *q) {
         q->history.depth = 5;
         q->resource_limits.max_samples_per_instance = 2;
     },
     false},
    {"max_samples below max_samples_per_instance",
     [](DDS_DataWriterQos *q) {
         q->resource_limits.max_samples = 2;
         q->resource_limits.max_samples_per_instance = 4;
     },
     false},
    {"max_samples 0", [](DDS_DataWriterQos *q) { q->resource_limits.max_samples = 0; }, false},
    {"max_instances 0", [](DDS_DataWriterQos *q) { q->resource_limits.max_instances = 0; }, false},
    {"max_samples -5", [](DDS_DataWriterQos *q) { q->resource_limits.max_samples = -5; }, false},
    {"max_samples 10, high watermark 11",
     [](DDS_DataWriterQos *q) {
         q->resource_limits.max_samples = 10;
         q->protocol.rtps_reliable_writer.high_watermark = 11;
     },
     false},
    {"negative max_blocking_time",
     [](DDS_DataWriterQos *q) {
         q->reliability.max_blocking_time = {-1, 0u};
     },
     false},
    {"deadline 0",
     [](DDS_DataWriterQos *q) {
         q->deadline.period = {0, 0u};
     },
     false},
    {"lifespan 0",
     [](DDS_DataWriterQos *q) {
         q->lifespan.duration = {0, 0u};
     },
     false},
    {"lease 0",
     [](DDS_DataWriterQos *q) {
         q->liveliness.lease_duration = {0, 0u};
     },
     false},
    {"one assertion per lease", [](DDS_DataWriterQos *q) { q->liveliness.assertions_per_lease_duration = 1; }, false},
    {"negative strength", [](DDS_DataWriterQos *q) { q->ownership_strength.value = -1; }, false},
    {"batch of 0 samples",
     [](DDS_DataWriterQos *q) {
         q->batch.enable = DDS_BOOLEAN_TRUE;
         q->batch.max_samples = 0;
     },
     false},
    {"durability kind 9", [](DDS_DataWriterQos *q) { q->durability.kind = (DDS_DurabilityQosPolicyKind)9; }, false},
    {"history kind 9", [](DDS_DataWriterQos *q) { q->history.kind = (DDS_HistoryQosPolicyKind)9; }, false},
    {"history refilter 9", [](DDS_DataWriterQos *q) { q->history.refilter = (DDS_RefilterQosPolicyKind)9; }, false},
    {"reliability kind 9", [](DDS_DataWriterQos *q) { q->reliability.kind = (DDS_ReliabilityQosPolicyKind)9; }, false},
    {"acknowledgment kind 9",
     [](DDS_DataWriterQos *q) {
         q->reliability.acknowledgment_kind = (DDS_ReliabilityQosPolicyAcknowledgmentModeKind)9;
     },
     false},
    {"liveliness kind 9", [](DDS_DataWriterQos *q) { q->liveliness.kind = (DDS_LivelinessQosPolicyKind)9; }, false},
    {"ownership kind 9", [](DDS_DataWriterQos *q) { q->ownership.kind = (DDS_OwnershipQosPolicyKind)9; }, false},
    {"destination order kind 9",
     [](DDS_DataWriterQos *q) { q->destination_order.kind = (DDS_DestinationOrderQosPolicyKind)9; }, false},
    {"destination order scope 9",
     [](DDS_DataWriterQos *q) { q->destination_order.scope = (DDS_DestinationOrderQosPolicyScopeKind)9; }, false},
    {"publish mode kind 9", [](DDS_DataWriterQos *q) { q->publish_mode.kind = (DDS_PublishModeQosPolicyKind)9; },
     false},
    {"instance replacement 6",
     [](DDS_DataWriterQos *q) {
         q->writer_resource_limits.instance_replacement = (DDS_DataWriterResourceLimitsInstanceReplacementKind)6;
     },
     false},
    {"instance replacement -1",
     [](DDS_DataWriterQos *q) {
         q->writer_resource_limits.instance_replacement = (DDS_DataWriterResourceLimitsInstanceReplacementKind)-1;
     },
     false},
    {"instance replacement alive or disposed",
     [](DDS_DataWriterQos *q) {
         q->writer_resource_limits.instance_replacement = DDS_ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT;
     },
     true},
    {"padding kind 9", [](DDS_DataWriterQos *q) { q->type_support.cdr_padding_kind = (DDS_CdrPaddingKind)9; }, false},
    {"service kind 99", [](DDS_DataWriterQos *q) { q->service.kind = (DDS_ServiceQosPolicyKind)99; }, false},
    {"durability service history kind 9",
     [](DDS_DataWriterQos *q) { q->durability_service.history_kind = (DDS_HistoryQosPolicyKind)9; }, false},
    {"negative heartbeat period",
     [](DDS_DataWriterQos *q) {
         q->protocol.rtps_reliable_writer.heartbeat_period = {-5, 0u};
     },
     false},
    {"publication name of 300 characters",
     [](DDS_DataWriterQos *q) { q->publication_name.name = DDS_String_dup(entityQosRefusalLongText().c_str()); },
     false},
    {"user data past the participant's limit",
     [](DDS_DataWriterQos *q) { DDS_OctetSeq_ensure_length(&q->user_data.value, 100000, 100000); }, false},
    {"user data at the participant's limit of 256",
     [](DDS_DataWriterQos *q) { DDS_OctetSeq_ensure_length(&q->user_data.value, 256, 256); }, true},
    {"user data one past the limit",
     [](DDS_DataWriterQos *q) { DDS_OctetSeq_ensure_length(&q->user_data.value, 257, 257); }, false},
    {"publication name of 255 characters",
     [](DDS_DataWriterQos *q) { q->publication_name.name = DDS_String_dup(std::string(255, 'n').c_str()); }, true},
    {"publication name of 256 characters",
     [](DDS_DataWriterQos *q) { q->publication_name.name = DDS_String_dup(std::string(256, 'n').c_str()); }, false},
};

TEST_F(EntityQosRefusalTest, WriterCreateRefusesWhatItCannotHonour)
{
    for (const EntityQosRefusalCase<DDS_DataWriterQos> &c : kRefusedWriterQos) {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        ASSERT_EQ(DDS_DomainParticipant_get_default_datawriter_qos(participant, &qos), DDS_RETCODE_OK);
        c.change(&qos);
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, &qos, nullptr, 0);
        EXPECT_EQ(writer != nullptr, c.accepted) << c.name;
        EXPECT_EQ(writerCount(), writer != nullptr ? 1 : 0) << c.name;
        if (writer != nullptr) {
            EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK) << c.name;
        }
        DDS_DataWriterQos_finalize(&qos);
    }
}

const EntityQosRefusalCase<DDS_DataReaderQos> kRefusedReaderQos[] = {
    {"defaults", [](DDS_DataReaderQos *) {}, true},
    {"deadline below the minimum separation",
     [](DDS_DataReaderQos *q) {
         q->deadline.period = {1, 0u};
         q->time_based_filter.minimum_separation = {2, 0u};
     },
     false},
    {"deadline equal to the minimum separation",
     [](DDS_DataReaderQos *q) {
         q->deadline.period = {2, 0u};
         q->time_based_filter.minimum_separation = {2, 0u};
     },
     true},
    {"negative minimum separation",
     [](DDS_DataReaderQos *q) {
         q->time_based_filter.minimum_separation = {-1, 0u};
     },
     false},
    {"history depth 0", [](DDS_DataReaderQos *q) { q->history.depth = 0; }, false},
    {"max_samples 0", [](DDS_DataReaderQos *q) { q->resource_limits.max_samples = 0; }, false},
    {"keep-last depth above max_samples_per_instance",
     [](DDS_DataReaderQos *q) {
         q->history.kind = DDS_KEEP_LAST_HISTORY_QOS;
         q->history.depth = 5;
         q->resource_limits.max_samples_per_instance = 2;
     },
     false},
    {"max_samples below max_samples_per_instance",
     [](DDS_DataReaderQos *q) {
         q->resource_limits.max_samples = 2;
         q->resource_limits.max_samples_per_instance = 4;
     },
     false},
    {"every limit unlimited",
     [](DDS_DataReaderQos *q) {
         q->resource_limits.max_samples = DDS_LENGTH_UNLIMITED;
         q->resource_limits.max_instances = DDS_LENGTH_UNLIMITED;
         q->resource_limits.max_samples_per_instance = DDS_LENGTH_UNLIMITED;
     },
     true},
    {"max_samples_per_remote_writer above max_samples",
     [](DDS_DataReaderQos *q) {
         q->resource_limits.max_samples = 10;
         q->reader_resource_limits.max_samples_per_remote_writer = 11;
     },
     false},
    {"max_total_instances with unlimited instances",
     [](DDS_DataReaderQos *q) { q->reader_resource_limits.max_total_instances = 100; }, false},
    {"negative max_blocking_time",
     [](DDS_DataReaderQos *q) {
         q->reliability.max_blocking_time = {-1, 0u};
     },
     false},
    {"negative no-writer purge delay",
     [](DDS_DataReaderQos *q) {
         q->reader_data_lifecycle.autopurge_nowriter_samples_delay = {-1, 0u};
     },
     false},
    {"durability kind 9", [](DDS_DataReaderQos *q) { q->durability.kind = (DDS_DurabilityQosPolicyKind)9; }, false},
    {"history kind 9", [](DDS_DataReaderQos *q) { q->history.kind = (DDS_HistoryQosPolicyKind)9; }, false},
    {"history refilter 9", [](DDS_DataReaderQos *q) { q->history.refilter = (DDS_RefilterQosPolicyKind)9; }, false},
    {"reliability kind 9", [](DDS_DataReaderQos *q) { q->reliability.kind = (DDS_ReliabilityQosPolicyKind)9; }, false},
    {"acknowledgment kind 9",
     [](DDS_DataReaderQos *q) {
         q->reliability.acknowledgment_kind = (DDS_ReliabilityQosPolicyAcknowledgmentModeKind)9;
     },
     false},
    {"liveliness kind 9", [](DDS_DataReaderQos *q) { q->liveliness.kind = (DDS_LivelinessQosPolicyKind)9; }, false},
    {"ownership kind 9", [](DDS_DataReaderQos *q) { q->ownership.kind = (DDS_OwnershipQosPolicyKind)9; }, false},
    {"destination order kind 9",
     [](DDS_DataReaderQos *q) { q->destination_order.kind = (DDS_DestinationOrderQosPolicyKind)9; }, false},
    {"destination order scope 9",
     [](DDS_DataReaderQos *q) { q->destination_order.scope = (DDS_DestinationOrderQosPolicyScopeKind)9; }, false},
    {"multicast kind 9", [](DDS_DataReaderQos *q) { q->multicast.kind = (DDS_TransportMulticastQosPolicyKind)9; },
     false},
    {"multicast kind -1", [](DDS_DataReaderQos *q) { q->multicast.kind = (DDS_TransportMulticastQosPolicyKind)-1; },
     false},
    {"multicast unicast only",
     [](DDS_DataReaderQos *q) { q->multicast.kind = DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS; }, true},
    {"type consistency kind 9", [](DDS_DataReaderQos *q) { q->type_consistency.kind = (DDS_TypeConsistencyKind)9; },
     false},
    {"padding kind 9", [](DDS_DataReaderQos *q) { q->type_support.cdr_padding_kind = (DDS_CdrPaddingKind)9; }, false},
    {"service kind 99", [](DDS_DataReaderQos *q) { q->service.kind = (DDS_ServiceQosPolicyKind)99; }, false},
    {"subscription role name of 300 characters",
     [](DDS_DataReaderQos *q) { q->subscription_name.role_name = DDS_String_dup(entityQosRefusalLongText().c_str()); },
     false},
    {"subscription role name of 255 characters",
     [](DDS_DataReaderQos *q) { q->subscription_name.role_name = DDS_String_dup(std::string(255, 'r').c_str()); },
     true},
    {"reader user data at the participant's limit of 256",
     [](DDS_DataReaderQos *q) { DDS_OctetSeq_ensure_length(&q->user_data.value, 256, 256); }, true},
    {"reader user data one past the limit",
     [](DDS_DataReaderQos *q) { DDS_OctetSeq_ensure_length(&q->user_data.value, 257, 257); }, false},
    {"negative receive window", [](DDS_DataReaderQos *q) { q->protocol.rtps_reliable_reader.receive_window_size = -3; },
     false},
};

TEST_F(EntityQosRefusalTest, ReaderCreateRefusesWhatItCannotHonour)
{
    for (const EntityQosRefusalCase<DDS_DataReaderQos> &c : kRefusedReaderQos) {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        ASSERT_EQ(DDS_DomainParticipant_get_default_datareader_qos(participant, &qos), DDS_RETCODE_OK);
        c.change(&qos);
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, &topic->description, &qos, nullptr, 0);
        EXPECT_EQ(reader != nullptr, c.accepted) << c.name;
        EXPECT_EQ(readerCount(), reader != nullptr ? 1 : 0) << c.name;
        if (reader != nullptr) {
            EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK) << c.name;
        }
        DDS_DataReaderQos_finalize(&qos);
    }
}

const EntityQosRefusalCase<DDS_TopicQos> kRefusedTopicQos[] = {
    {"defaults", [](DDS_TopicQos *) {}, true},
    {"history depth 0", [](DDS_TopicQos *q) { q->history.depth = 0; }, false},
    {"deadline 0",
     [](DDS_TopicQos *q) {
         q->deadline.period = {0, 0u};
     },
     false},
    {"max_samples below max_samples_per_instance",
     [](DDS_TopicQos *q) {
         q->resource_limits.max_samples = 2;
         q->resource_limits.max_samples_per_instance = 4;
     },
     false},
    {"durability kind 9", [](DDS_TopicQos *q) { q->durability.kind = (DDS_DurabilityQosPolicyKind)9; }, false},
    {"history kind 9", [](DDS_TopicQos *q) { q->history.kind = (DDS_HistoryQosPolicyKind)9; }, false},
    {"reliability kind 9", [](DDS_TopicQos *q) { q->reliability.kind = (DDS_ReliabilityQosPolicyKind)9; }, false},
    {"liveliness kind 9", [](DDS_TopicQos *q) { q->liveliness.kind = (DDS_LivelinessQosPolicyKind)9; }, false},
    {"ownership kind 9", [](DDS_TopicQos *q) { q->ownership.kind = (DDS_OwnershipQosPolicyKind)9; }, false},
    {"destination order kind 9",
     [](DDS_TopicQos *q) { q->destination_order.kind = (DDS_DestinationOrderQosPolicyKind)9; }, false},
    {"durability service history kind 9",
     [](DDS_TopicQos *q) { q->durability_service.history_kind = (DDS_HistoryQosPolicyKind)9; }, false},
    {"topic data past the participant's limit",
     [](DDS_TopicQos *q) { DDS_OctetSeq_ensure_length(&q->topic_data.value, 100000, 100000); }, false},
    {"topic data at the participant's limit of 256",
     [](DDS_TopicQos *q) { DDS_OctetSeq_ensure_length(&q->topic_data.value, 256, 256); }, true},
    {"topic data one past the limit",
     [](DDS_TopicQos *q) { DDS_OctetSeq_ensure_length(&q->topic_data.value, 257, 257); }, false},
};

TEST_F(EntityQosRefusalTest, TopicCreateRefusesWhatItCannotHonour)
{
    for (const EntityQosRefusalCase<DDS_TopicQos> &c : kRefusedTopicQos) {
        DDS_TopicQos qos;
        DDS_TopicQos_initialize(&qos);
        ASSERT_EQ(DDS_TopicQos_get_defaultI(&qos), DDS_RETCODE_OK);
        c.change(&qos);
        DDS_Topic *made = DDS_DomainParticipant_create_topic(participant, "Other", "KeyedPair", &qos, nullptr, 0);
        EXPECT_EQ(made != nullptr, c.accepted) << c.name;
        /* Nothing of a refused one stays: its name is free for the next case. */
        if (made != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, made), DDS_RETCODE_OK) << c.name;
        }
        DDS_TopicQos_finalize(&qos);
    }
    DDS_Topic *last =
        DDS_DomainParticipant_create_topic(participant, "Other", "KeyedPair", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, last), DDS_RETCODE_OK);
}

const EntityQosRefusalCase<DDS_DomainParticipantQos> kRefusedParticipantQos[] = {
    {"defaults", [](DDS_DomainParticipantQos *) {}, true},
    {"ignored entity replacement 2",
     [](DDS_DomainParticipantQos *q) {
         q->resource_limits.ignored_entity_replacement_kind =
             (DDS_DomainParticipantResourceLimitsIgnoredEntityReplacementKind)2;
     },
     false},
    {"ignored entity replacement not alive first",
     [](DDS_DomainParticipantQos *q) {
         q->resource_limits.ignored_entity_replacement_kind = DDS_NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT;
     },
     true},
    {"liveliness reader reliability 7",
     [](DDS_DomainParticipantQos *q) {
         q->discovery_config.participant_message_reader_reliability_kind = (DDS_ReliabilityQosPolicyKind)7;
     },
     false},
    {"liveliness reader reliable",
     [](DDS_DomainParticipantQos *q) {
         q->discovery_config.participant_message_reader_reliability_kind = DDS_RELIABLE_RELIABILITY_QOS;
     },
     true},
    {"purge kind 7",
     [](DDS_DomainParticipantQos *q) {
         q->discovery_config.remote_participant_purge_kind = (DDS_RemoteParticipantPurgeKind)7;
     },
     false},
    {"event thread rotation 9",
     [](DDS_DomainParticipantQos *q) { q->event.thread.cpu_rotation = (DDS_ThreadSettingsCpuRotationKind)9; }, false},
    {"database thread rotation 9",
     [](DDS_DomainParticipantQos *q) { q->database.thread.cpu_rotation = (DDS_ThreadSettingsCpuRotationKind)9; },
     false},
    {"receive thread rotation 9",
     [](DDS_DomainParticipantQos *q) { q->receiver_pool.thread.cpu_rotation = (DDS_ThreadSettingsCpuRotationKind)9; },
     false},
    {"event thread rotation round robin",
     [](DDS_DomainParticipantQos *q) { q->event.thread.cpu_rotation = DDS_THREAD_SETTINGS_CPU_RR_ROTATION; }, true},
    {"automatic id kind 7",
     [](DDS_DomainParticipantQos *q) { q->wire_protocol.rtps_auto_id_kind = (DDS_RtpsAutoIdKind)7; }, false},
    {"lease 0",
     [](DDS_DomainParticipantQos *q) {
         q->discovery_config.participant_liveliness_lease_duration = {0, 0u};
     },
     false},
    {"participant name of 300 characters",
     [](DDS_DomainParticipantQos *q) { q->participant_name.name = DDS_String_dup(entityQosRefusalLongText().c_str()); },
     false},
    {"user data past its limit",
     [](DDS_DomainParticipantQos *q) { DDS_OctetSeq_ensure_length(&q->user_data.value, 100000, 100000); }, false},
};

/* The factory's default takes what a create takes, and a refused one leaves the default as it was. */
TEST_F(EntityQosRefusalTest, ParticipantCreateAndTheFactoryDefaultRefuseAlike)
{
    DDS_DomainParticipantQos before;
    DDS_DomainParticipantQos_initialize(&before);
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory, &before), DDS_RETCODE_OK);
    for (const EntityQosRefusalCase<DDS_DomainParticipantQos> &c : kRefusedParticipantQos) {
        DDS_DomainParticipantQos qos;
        LoopbackParticipant_initializeQos(factory, {}, &qos);
        c.change(&qos);
        DDS_DomainParticipant *made =
            DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr, 0);
        EXPECT_EQ(made != nullptr, c.accepted) << c.name;
        if (made != nullptr) {
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, made), DDS_RETCODE_OK) << c.name;
        }
        if (!c.accepted) {
            EXPECT_EQ(DDS_DomainParticipantFactory_set_default_participant_qos(factory, &qos),
                      DDS_RETCODE_INCONSISTENT_POLICY)
                << c.name;
            DDS_DomainParticipantQos now;
            DDS_DomainParticipantQos_initialize(&now);
            ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory, &now), DDS_RETCODE_OK);
            EXPECT_TRUE(DDS_DomainParticipantQos_equals(&now, &before)) << c.name;
            DDS_DomainParticipantQos_finalize(&now);
        }
        DDS_DomainParticipantQos_finalize(&qos);
    }
    /* The factory is the process's: whatever a case did to its default goes. */
    EXPECT_EQ(DDS_DomainParticipantFactory_set_default_participant_qos(factory, &before), DDS_RETCODE_OK);
    DDS_DomainParticipantQos_finalize(&before);
}

} // namespace

namespace {

struct EntityQosRefusalGroupCase {
    const char *name;
    void (*changePublisher)(DDS_PublisherQos *qos);
    void (*changeSubscriber)(DDS_SubscriberQos *qos);
    DDS_ReturnCode_t expected;
};

const EntityQosRefusalGroupCase kRefusedGroupDefaults[] = {
    {"defaults", [](DDS_PublisherQos *) {}, [](DDS_SubscriberQos *) {}, DDS_RETCODE_OK},
    {"ordered access", [](DDS_PublisherQos *q) { q->presentation.ordered_access = DDS_BOOLEAN_TRUE; },
     [](DDS_SubscriberQos *q) { q->presentation.ordered_access = DDS_BOOLEAN_TRUE; }, DDS_RETCODE_OK},
    {"access scope 9",
     [](DDS_PublisherQos *q) { q->presentation.access_scope = (DDS_PresentationQosPolicyAccessScopeKind)9; },
     [](DDS_SubscriberQos *q) { q->presentation.access_scope = (DDS_PresentationQosPolicyAccessScopeKind)9; },
     DDS_RETCODE_INCONSISTENT_POLICY},
    {"group data past the participant's limit",
     [](DDS_PublisherQos *q) { DDS_OctetSeq_ensure_length(&q->group_data.value, 100000, 100000); },
     [](DDS_SubscriberQos *q) { DDS_OctetSeq_ensure_length(&q->group_data.value, 100000, 100000); },
     DDS_RETCODE_INCONSISTENT_POLICY},
    {"name of 300 characters",
     [](DDS_PublisherQos *q) { q->publisher_name.name = DDS_String_dup(std::string(300, 'n').c_str()); },
     [](DDS_SubscriberQos *q) { q->subscriber_name.name = DDS_String_dup(std::string(300, 'n').c_str()); },
     DDS_RETCODE_INCONSISTENT_POLICY},
    {"asynchronous thread rotation 9",
     [](DDS_PublisherQos *q) { q->asynchronous_publisher.thread.cpu_rotation = (DDS_ThreadSettingsCpuRotationKind)9; },
     nullptr, DDS_RETCODE_INCONSISTENT_POLICY},
    {"batch thread rotation 9",
     [](DDS_PublisherQos *q) {
         q->asynchronous_publisher.asynchronous_batch_thread.cpu_rotation = (DDS_ThreadSettingsCpuRotationKind)9;
     },
     nullptr, DDS_RETCODE_INCONSISTENT_POLICY},
    {"blocking kind 7 with batching off",
     [](DDS_PublisherQos *q) {
         q->asynchronous_publisher.disable_asynchronous_batch = DDS_BOOLEAN_TRUE;
         q->asynchronous_publisher.asynchronous_batch_blocking_kind = (DDS_ThreadBlockingKind)7;
     },
     nullptr, DDS_RETCODE_INCONSISTENT_POLICY},
};

TEST_F(EntityQosRefusalTest, GroupDefaultsRefusedChangeNothingAndTakenOnesMakeGroups)
{
    for (const EntityQosRefusalGroupCase &c : kRefusedGroupDefaults) {
        DDS_PublisherQos publisherQos = DDS_PublisherQos_INITIALIZER;
        DDS_PublisherQos_initialize(&publisherQos);
        DDS_PublisherQos before = DDS_PublisherQos_INITIALIZER;
        DDS_PublisherQos_initialize(&before);
        ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(participant, &before), DDS_RETCODE_OK);
        c.changePublisher(&publisherQos);
        EXPECT_EQ(DDS_DomainParticipant_set_default_publisher_qos(participant, &publisherQos), c.expected) << c.name;
        DDS_PublisherQos now = DDS_PublisherQos_INITIALIZER;
        DDS_PublisherQos_initialize(&now);
        ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(participant, &now), DDS_RETCODE_OK);
        EXPECT_TRUE(DDS_PublisherQos_equals(&now, c.expected == DDS_RETCODE_OK ? &publisherQos : &before)) << c.name;
        DDS_Publisher *made =
            DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        EXPECT_NE(made, nullptr) << c.name;
        if (made != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, made), DDS_RETCODE_OK) << c.name;
        }
        DDS_PublisherQos_finalize(&now);
        DDS_PublisherQos_finalize(&before);
        DDS_PublisherQos_finalize(&publisherQos);
        if (c.changeSubscriber == nullptr) {
            continue;
        }
        DDS_SubscriberQos subscriberQos = DDS_SubscriberQos_INITIALIZER;
        DDS_SubscriberQos_initialize(&subscriberQos);
        DDS_SubscriberQos was = DDS_SubscriberQos_INITIALIZER;
        DDS_SubscriberQos_initialize(&was);
        ASSERT_EQ(DDS_DomainParticipant_get_default_subscriber_qos(participant, &was), DDS_RETCODE_OK);
        c.changeSubscriber(&subscriberQos);
        EXPECT_EQ(DDS_DomainParticipant_set_default_subscriber_qos(participant, &subscriberQos), c.expected) << c.name;
        DDS_SubscriberQos is = DDS_SubscriberQos_INITIALIZER;
        DDS_SubscriberQos_initialize(&is);
        ASSERT_EQ(DDS_DomainParticipant_get_default_subscriber_qos(participant, &is), DDS_RETCODE_OK);
        EXPECT_TRUE(DDS_SubscriberQos_equals(&is, c.expected == DDS_RETCODE_OK ? &subscriberQos : &was)) << c.name;
        DDS_Subscriber *group =
            DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        EXPECT_NE(group, nullptr) << c.name;
        if (group != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, group), DDS_RETCODE_OK) << c.name;
        }
        DDS_SubscriberQos_finalize(&is);
        DDS_SubscriberQos_finalize(&was);
        DDS_SubscriberQos_finalize(&subscriberQos);
    }
}

} // namespace

namespace {

/* What a create took is what the entity's QoS reads back, policy for policy. */
TEST_F(EntityQosRefusalTest, GroupsAndTopicsReadBackWhatTheyWereMadeWith)
{
    DDS_PublisherQos publisherQos = DDS_PublisherQos_INITIALIZER;
    DDS_PublisherQos_initialize(&publisherQos);
    publisherQos.presentation.access_scope = DDS_TOPIC_PRESENTATION_QOS;
    publisherQos.presentation.coherent_access = DDS_BOOLEAN_TRUE;
    publisherQos.presentation.ordered_access = DDS_BOOLEAN_TRUE;
    DDS_StringSeq_from_delimited_string(&publisherQos.partition.name, "alpha,b*,gamma", ',');
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&publisherQos.group_data.value, 3, 3));
    *DDS_OctetSeq_get_reference(&publisherQos.group_data.value, 1) = 7;
    publisherQos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    publisherQos.asynchronous_publisher.disable_asynchronous_batch = DDS_BOOLEAN_TRUE;
    publisherQos.asynchronous_publisher.asynchronous_batch_blocking_kind = DDS_SPIN_BLOCKING_KIND;
    publisherQos.asynchronous_publisher.thread.priority = 3;
    publisherQos.asynchronous_publisher.thread.stack_size = 1 << 20;
    publisherQos.asynchronous_publisher.thread.cpu_rotation = DDS_THREAD_SETTINGS_CPU_RR_ROTATION;
    ASSERT_TRUE(DDS_LongSeq_ensure_length(&publisherQos.asynchronous_publisher.thread.cpu_list, 1, 1));
    *DDS_LongSeq_get_reference(&publisherQos.asynchronous_publisher.thread.cpu_list, 0) = 1;
    publisherQos.publisher_name.name = DDS_String_dup("pub");
    publisherQos.publisher_name.role_name = DDS_String_dup("role");
    DDS_Publisher *madePublisher = DDS_DomainParticipant_create_publisher(participant, &publisherQos, nullptr, 0);
    ASSERT_NE(madePublisher, nullptr);
    DDS_PublisherQos readPublisher = DDS_PublisherQos_INITIALIZER;
    DDS_PublisherQos_initialize(&readPublisher);
    ASSERT_EQ(DDS_Publisher_get_qos(madePublisher, &readPublisher), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_PublisherQos_equals(&readPublisher, &publisherQos));
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, madePublisher), DDS_RETCODE_OK);
    DDS_PublisherQos_finalize(&readPublisher);
    DDS_PublisherQos_finalize(&publisherQos);

    DDS_SubscriberQos subscriberQos = DDS_SubscriberQos_INITIALIZER;
    DDS_SubscriberQos_initialize(&subscriberQos);
    subscriberQos.presentation.access_scope = DDS_GROUP_PRESENTATION_QOS;
    subscriberQos.presentation.coherent_access = DDS_BOOLEAN_TRUE;
    DDS_StringSeq_from_delimited_string(&subscriberQos.partition.name, "one,two", ',');
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&subscriberQos.group_data.value, 5, 5));
    subscriberQos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    /* Both names given: a group keeps absent ones as empty texts, and reads them back so. */
    subscriberQos.subscriber_name.name = DDS_String_dup("sub");
    subscriberQos.subscriber_name.role_name = DDS_String_dup("readers");
    DDS_Subscriber *madeSubscriber = DDS_DomainParticipant_create_subscriber(participant, &subscriberQos, nullptr, 0);
    ASSERT_NE(madeSubscriber, nullptr);
    DDS_SubscriberQos readSubscriber = DDS_SubscriberQos_INITIALIZER;
    DDS_SubscriberQos_initialize(&readSubscriber);
    ASSERT_EQ(DDS_Subscriber_get_qos(madeSubscriber, &readSubscriber), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_SubscriberQos_equals(&readSubscriber, &subscriberQos));
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, madeSubscriber), DDS_RETCODE_OK);
    DDS_SubscriberQos_finalize(&readSubscriber);
    DDS_SubscriberQos_finalize(&subscriberQos);

    DDS_TopicQos topicQos;
    DDS_TopicQos_initialize(&topicQos);
    ASSERT_EQ(DDS_TopicQos_get_defaultI(&topicQos), DDS_RETCODE_OK);
    topicQos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    topicQos.durability_service.history_depth = 4;
    topicQos.durability_service.max_samples = 40;
    topicQos.durability_service.service_cleanup_delay = {3, 0u};
    topicQos.deadline.period = {2, 500000000u};
    topicQos.latency_budget.duration = {0, 1000u};
    topicQos.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
    topicQos.liveliness.lease_duration = {5, 0u};
    topicQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    topicQos.reliability.max_blocking_time = {1, 0u};
    topicQos.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
    topicQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    topicQos.resource_limits.max_samples = 100;
    topicQos.resource_limits.max_instances = 10;
    topicQos.resource_limits.initial_instances = 10;
    topicQos.resource_limits.max_samples_per_instance = 10;
    topicQos.transport_priority.value = 12;
    topicQos.lifespan.duration = {60, 0u};
    topicQos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&topicQos.topic_data.value, 4, 4));
    DDS_Topic *madeTopic =
        DDS_DomainParticipant_create_topic(participant, "ReadBack", "KeyedPair", &topicQos, nullptr, 0);
    ASSERT_NE(madeTopic, nullptr);
    DDS_TopicQos readTopic;
    DDS_TopicQos_initialize(&readTopic);
    ASSERT_EQ(DDS_Topic_get_qosI(madeTopic, &readTopic, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_TopicQos_equals(&readTopic, &topicQos));
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, madeTopic), DDS_RETCODE_OK);
    DDS_TopicQos_finalize(&readTopic);
    DDS_TopicQos_finalize(&topicQos);
}

} // namespace

namespace {

struct EntityQosRefusalWriterChange {
    const char *name;
    void (*change)(PRESPsWriterQos &qos);
    bool taken;
};

/* Each with the ownership strength raised beside it: taken or refused as one. */
const EntityQosRefusalWriterChange kEnabledWriterChanges[] = {
    {"strength alone", [](PRESPsWriterQos &) {}, true},
    {"deadline",
     [](PRESPsWriterQos &q) {
         q.deadline = {7, 0u};
     },
     true},
    {"lifespan",
     [](PRESPsWriterQos &q) {
         q.lifespan = {7, 0u};
     },
     true},
    {"durability", [](PRESPsWriterQos &q) { q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS; }, false},
    {"history depth", [](PRESPsWriterQos &q) { q.history.depth += 1; }, false},
    {"max blocking time", [](PRESPsWriterQos &q) { q.reliability.max_blocking_time.sec += 1; }, false},
    {"lease duration",
     [](PRESPsWriterQos &q) {
         q.liveliness.lease_duration = {9, 0u};
     },
     false},
    {"destination order", [](PRESPsWriterQos &q) { q.destination_order.kind = 1; }, false},
    {"ownership kind", [](PRESPsWriterQos &q) { q.ownership.kind = 1; }, false},
    {"resource limits", [](PRESPsWriterQos &q) { q.resource_limits.max_instances = 9; }, false},
    {"transport priority", [](PRESPsWriterQos &q) { q.transport_priority += 1; }, false},
};

/*
 * An enabled writer takes a change of what may change and refuses one of what may not, together with what may
 * change given with it: a refused change leaves every policy as it was.
 */
TEST_F(EntityQosRefusalTest, AnEnabledWriterRefusesAnImmutableChangeWhole)
{
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(DDS_Entity_is_enabledI(&writer->entity));
    PRESPsWriterQos start;
    ASSERT_EQ(QosChange_writer(participant, writer,
                               [&](PRESPsWriterQos &qos) {
                                   start = qos;
                                   return QosChangeDo::Look;
                               }),
              PRES_PS_SERVICE_RETCODE_OK);
    int32_t strength = start.ownership_strength;
    for (const EntityQosRefusalWriterChange &c : kEnabledWriterChanges) {
        const int32_t asked = strength + 1;
        const int32_t status = QosChange_writer(participant, writer, [&](PRESPsWriterQos &qos) {
            c.change(qos);
            qos.ownership_strength = asked;
            return QosChangeDo::Set;
        });
        EXPECT_EQ(status, c.taken ? PRES_PS_SERVICE_RETCODE_OK : PRES_PS_SERVICE_RETCODE_INCONSISTENT) << c.name;
        if (c.taken) {
            strength = asked;
        }
        QosChange_writer(participant, writer, [&](PRESPsWriterQos &qos) {
            EXPECT_EQ(qos.ownership_strength, strength) << c.name;
            EXPECT_EQ(qos.durability.kind, start.durability.kind) << c.name;
            EXPECT_EQ(qos.history.depth, start.history.depth) << c.name;
            EXPECT_EQ(qos.transport_priority, start.transport_priority) << c.name;
            return QosChangeDo::Look;
        });
    }
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
}

} // namespace

namespace {

struct EntityQosRefusalReaderChange {
    const char *name;
    void (*change)(PRESPsReaderQos &qos);
    bool taken;
};

/* Each with the minimum separation lengthened beside it. */
const EntityQosRefusalReaderChange kEnabledReaderChanges[] = {
    {"separation alone", [](PRESPsReaderQos &) {}, true},
    {"deadline",
     [](PRESPsReaderQos &q) {
         q.deadline = {700, 0u};
     },
     true},
    {"latency budget",
     [](PRESPsReaderQos &q) {
         q.latency_budget = {0, 1000u};
     },
     true},
    {"durability", [](PRESPsReaderQos &q) { q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS; }, false},
    {"history depth", [](PRESPsReaderQos &q) { q.history.depth += 1; }, false},
    {"lease duration",
     [](PRESPsReaderQos &q) {
         q.liveliness.lease_duration = {9, 0u};
     },
     false},
    {"destination order", [](PRESPsReaderQos &q) { q.destination_order.kind = 1; }, false},
    {"ownership kind", [](PRESPsReaderQos &q) { q.ownership.kind = 1; }, false},
    {"resource limits", [](PRESPsReaderQos &q) { q.resource_limits.max_instances = 9; }, false},
};

TEST_F(EntityQosRefusalTest, AnEnabledReaderRefusesAnImmutableChangeWhole)
{
    DDS_DataReader *reader =
        DDS_Subscriber_create_datareader(subscriber, &topic->description, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(DDS_Entity_is_enabledI(&reader->entity));
    PRESPsReaderQos start;
    ASSERT_EQ(QosChange_reader(participant, reader,
                               [&](PRESPsReaderQos &qos) {
                                   start = qos;
                                   return QosChangeDo::Look;
                               }),
              PRES_PS_SERVICE_RETCODE_OK);
    int32_t separation = start.time_based_filter.minimum_separation.sec;
    for (const EntityQosRefusalReaderChange &c : kEnabledReaderChanges) {
        const int32_t asked = separation + 1;
        const int32_t status = QosChange_reader(participant, reader, [&](PRESPsReaderQos &qos) {
            c.change(qos);
            qos.time_based_filter.minimum_separation = {asked, 0u};
            return QosChangeDo::Set;
        });
        EXPECT_EQ(status, c.taken ? PRES_PS_SERVICE_RETCODE_OK : PRES_PS_SERVICE_RETCODE_INCONSISTENT) << c.name;
        if (c.taken) {
            separation = asked;
        }
        QosChange_reader(participant, reader, [&](PRESPsReaderQos &qos) {
            EXPECT_EQ(qos.time_based_filter.minimum_separation.sec, separation) << c.name;
            EXPECT_EQ(qos.durability.kind, start.durability.kind) << c.name;
            EXPECT_EQ(qos.history.depth, start.history.depth) << c.name;
            EXPECT_EQ(qos.resource_limits.max_instances, start.resource_limits.max_instances) << c.name;
            return QosChangeDo::Look;
        });
    }
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
}

} // namespace

namespace {

/* The writer and reader made with the topic's QoS take the topic's policies over their groups' defaults. */
TEST_F(EntityQosRefusalTest, EndpointsMadeWithTheTopicsQosTakeItsPolicies)
{
    DDS_TopicQos topicQos;
    DDS_TopicQos_initialize(&topicQos);
    ASSERT_EQ(DDS_TopicQos_get_defaultI(&topicQos), DDS_RETCODE_OK);
    topicQos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    topicQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    topicQos.history.depth = 5;
    topicQos.deadline.period = {3, 0u};
    topicQos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
    DDS_Topic *own = DDS_DomainParticipant_create_topic(participant, "OwnQos", "KeyedPair", &topicQos, nullptr, 0);
    ASSERT_NE(own, nullptr);
    DDS_DataWriter *writer =
        DDS_Publisher_create_datawriter(publisher, own, &DDS_DATAWRITER_QOS_USE_TOPIC_QOS, nullptr, 0);
    ASSERT_NE(writer, nullptr);
    QosChange_writer(participant, writer, [](PRESPsWriterQos &qos) {
        EXPECT_EQ(qos.durability.kind, (int32_t)DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
        EXPECT_EQ(qos.history.depth, 5);
        EXPECT_EQ(qos.deadline.sec, 3);
        EXPECT_EQ(qos.ownership.kind, (int32_t)DDS_EXCLUSIVE_OWNERSHIP_QOS);
        return QosChangeDo::Look;
    });
    DDS_DataReader *reader =
        DDS_Subscriber_create_datareader(subscriber, &own->description, &DDS_DATAREADER_QOS_USE_TOPIC_QOS, nullptr, 0);
    ASSERT_NE(reader, nullptr);
    QosChange_reader(participant, reader, [](PRESPsReaderQos &qos) {
        EXPECT_EQ(qos.durability.kind, (int32_t)DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
        EXPECT_EQ(qos.reliability.kind, 2);
        EXPECT_EQ(qos.history.depth, 5);
        EXPECT_EQ(qos.deadline.sec, 3);
        EXPECT_EQ(qos.ownership.kind, (int32_t)DDS_EXCLUSIVE_OWNERSHIP_QOS);
        return QosChangeDo::Look;
    });
    /* The defaults are the groups' own: volatile, depth 1, no deadline. */
    DDS_DataWriter *plain = DDS_Publisher_create_datawriter(publisher, own, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(plain, nullptr);
    QosChange_writer(participant, plain, [](PRESPsWriterQos &qos) {
        EXPECT_EQ(qos.durability.kind, (int32_t)DDS_VOLATILE_DURABILITY_QOS);
        EXPECT_EQ(qos.history.depth, 1);
        EXPECT_EQ(qos.deadline.sec, (int32_t)DDS_DURATION_INFINITE_SEC);
        return QosChangeDo::Look;
    });
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, plain), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, own), DDS_RETCODE_OK);
    DDS_TopicQos_finalize(&topicQos);
}

} // namespace
