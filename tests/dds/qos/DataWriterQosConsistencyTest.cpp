#include <gtest/gtest.h>

#include <string>

#include "dds/infrastructure/String.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/EntityQosParticipantStandIns.h"
#include "dds/qos/EntityQosTestSupport.h"
#include "dds/qos/PolicyLogCapture.h"

namespace {

const char kMethod[] = "DDS_DataWriterQos_is_consistentI";

struct WriterCase {
    const char *name;
    void (*change)(DDS_DataWriterQos *qos, EntityQosStandInLimits *limits);
    const char *firstLine; /* null: consistent */
};

void addGroup(DDS_DataWriterQos *qos)
{
    qos->availability.enable_required_subscriptions = DDS_BOOLEAN_TRUE;
    ASSERT_TRUE(DDS_EndpointGroupSeq_ensure_length(&qos->availability.required_matched_endpoint_groups, 1, 1));
    DDS_EndpointGroup_t *group = DDS_EndpointGroupSeq_get_reference(&qos->availability.required_matched_endpoint_groups, 0);
    group->role_name = DDS_String_dup("role");
    group->quorum_count = 1;
}

void setRepresentations(DDS_DataWriterQos *qos, std::initializer_list<DDS_DataRepresentationId_t> ids)
{
    ASSERT_TRUE(DDS_DataRepresentationIdSeq_ensure_length(&qos->representation.value, (DDS_Long)ids.size(),
                                                          (DDS_Long)ids.size()));
    DDS_Long i = 0;
    for (DDS_DataRepresentationId_t id : ids) {
        *DDS_DataRepresentationIdSeq_get_reference(&qos->representation.value, i++) = id;
    }
}

const WriterCase kWriterCases[] = {
    {"defaults", [](DDS_DataWriterQos *, EntityQosStandInLimits *) {}, nullptr},
    {"negative deadline",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *) {
         q->deadline.period = {-1, 0u};
     },
     "inconsistent QoS policy: deadline"},
    {"source order needs thread-safe write",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *) {
         q->destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
         q->batch.thread_safe_write = DDS_BOOLEAN_FALSE;
     },
     "inconsistent QoS policy: DataWriter with source timestamp destination order and instance scope has to be used "
     "with thread safe write set to true in Batch Qos Policy"},
    {"source order with batching needs zero resolution",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *) {
         q->destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
         q->batch.enable = DDS_BOOLEAN_TRUE;
     },
     "inconsistent QoS policy: DataWriter with source timestamp destination order and instance scope can be used only "
     "with DDS_DURATION_ZERO source timestamp resolution in Batch Qos Policy"},
    {"source order with topic scope",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *) {
         q->destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
         q->destination_order.scope = DDS_TOPIC_SCOPE_DESTINATIONORDER_QOS;
         q->batch.thread_safe_write = DDS_BOOLEAN_FALSE;
     },
     nullptr},
    {"source order with batching and zero resolution",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *) {
         q->destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
         q->batch.enable = DDS_BOOLEAN_TRUE;
         q->batch.source_timestamp_resolution = {0, 0u};
     },
     nullptr},
    {"source order with batching and a sub-second resolution",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *) {
         q->destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
         q->batch.enable = DDS_BOOLEAN_TRUE;
         q->batch.source_timestamp_resolution = {0, 1u};
     },
     "inconsistent QoS policy: DataWriter with source timestamp destination order and instance scope can be used only "
     "with DDS_DURATION_ZERO source timestamp resolution in Batch Qos Policy"},
    {"user data over the participant limit",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *l) {
         l->writerUserDataMaxLength = 2;
         DDS_OctetSeq_ensure_length(&q->user_data.value, 3, 3);
     },
     "inconsistent QoS policies: user_data.value.length and "
     "DDS_DomainParticipantQos.resource_limits.writer_user_data_max_length"},
    {"high watermark above max_samples",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *) {
         q->resource_limits.max_samples = 5;
         q->resource_limits.initial_samples = 5;
         q->protocol.rtps_reliable_writer.high_watermark = 6;
         q->protocol.rtps_reliable_writer.low_watermark = 0;
     },
     "inconsistent QoS policies: protocol.rtps_reliable_writer.high_watermark and resource_limits.max_samples"},
    {"heartbeats above max_samples",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *) {
         q->resource_limits.max_samples = 5;
         q->resource_limits.initial_samples = 5;
     },
     "inconsistent QoS policies: protocol.rtps_reliable_writer.heartbeats_per_max_samples and "
     "resource_limits.max_samples"},
    {"unlimited max_samples accepts any watermark",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *) { q->protocol.rtps_reliable_writer.high_watermark = 100000; },
     nullptr},
    {"send window unlimited minimum with a maximum",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *) { q->protocol.rtps_reliable_writer.max_send_window_size = 1; },
     "inconsistent QoS policies: protocol.rtps_reliable_writer.min_send_window_size and "
     "protocol.rtps_reliable_writer.max_send_window_size"},
    {"send window bounded minimum with an unlimited maximum",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *) { q->protocol.rtps_reliable_writer.min_send_window_size = 1; },
     "inconsistent QoS policies: protocol.rtps_reliable_writer.min_send_window_size and "
     "protocol.rtps_reliable_writer.max_send_window_size"},
    {"send window bounded on both sides",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *) {
         q->protocol.rtps_reliable_writer.min_send_window_size = 4;
         q->protocol.rtps_reliable_writer.max_send_window_size = 8;
     },
     nullptr},
    {"batching lifts the heartbeat bound of max_samples",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *) {
         q->batch.enable = DDS_BOOLEAN_TRUE;
         q->resource_limits.max_samples = 5;
         q->resource_limits.initial_samples = 5;
     },
     nullptr},
    {"property list over the participant limit",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *l) {
         l->writerPropertyListMaxLength = 0;
         DDS_PropertyQosPolicyHelper_add_property(&q->property, "a", "b", DDS_BOOLEAN_FALSE);
     },
     "inconsistent QoS policy: property"},
    {"builtin endpoints skip the property limits",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *l) {
         l->writerPropertyListMaxLength = 0;
         q->protocol.builtin_channel_endpoint = DDS_BOOLEAN_TRUE;
         DDS_PropertyQosPolicyHelper_add_property(&q->property, "a", "b", DDS_BOOLEAN_FALSE);
     },
     nullptr},
    {"data tags over the participant limit",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *l) {
         l->writerDataTagListMaxLength = 0;
         DDS_DataTagQosPolicyHelper_add_tag(&q->data_tags, "a", "b");
     },
     "inconsistent QoS policy: data tags"},
    {"batches bound the heartbeats",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *) {
         q->batch.enable = DDS_BOOLEAN_TRUE;
         q->writer_resource_limits.max_batches = 4;
         q->writer_resource_limits.initial_batches = 4;
     },
     "inconsistent QoS policies: protocol.rtps_reliable_writer.heartbeats_per_max_samples and "
     "writer_resource_limits.max_batches"},
    {"endpoint groups with best effort",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *) {
         addGroup(q);
         q->reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
     },
     "inconsistent QoS policy: required_matched_endpoint_groups"},
    {"endpoint groups with volatile durability", [](DDS_DataWriterQos *q, EntityQosStandInLimits *) { addGroup(q); },
     "inconsistent QoS policy: required_matched_endpoint_groups"},
    {"endpoint groups with a durable reliable writer",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *) {
         addGroup(q);
         q->durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
     },
     nullptr},
    {"publication name too long",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *) {
         q->publication_name.name = DDS_String_dup(std::string(256, 'n').c_str());
     },
     "inconsistent QoS policy: publication_name"},
    {"best effort durable writer only warns",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *) {
         q->reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
         q->durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
     },
     "DataWriter with best effort reliablity and durability set to TRANSIENT_LOCAL or TRANSIENT or PERSISTENT will "
     "not send historical data"},
    {"topic query dispatch without samples",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *) { q->topic_query_dispatch.samples_per_period = 0; },
     "inconsistent QoS policy: topic_query_dispatch"},
    {"XML representation", [](DDS_DataWriterQos *q, EntityQosStandInLimits *) { setRepresentations(q, {1}); },
     "inconsistent QoS policy: representation"},
    {"two representations",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *) {
         setRepresentations(q, {0, 2});
     },
     "inconsistent QoS policy: representation. Writer can't have more than one."},
    {"last instance replacement kind",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *) {
         q->writer_resource_limits.instance_replacement = DDS_ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT;
     },
     nullptr},
    {"instance replacement kind past the last",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *) {
         q->writer_resource_limits.instance_replacement = (DDS_DataWriterResourceLimitsInstanceReplacementKind)6;
     },
     "inconsistent QoS policy: writer_resource_limits.instance_replacement"},
    {"negative instance replacement kind",
     [](DDS_DataWriterQos *q, EntityQosStandInLimits *) {
         q->writer_resource_limits.instance_replacement = (DDS_DataWriterResourceLimitsInstanceReplacementKind)-1;
     },
     "inconsistent QoS policy: writer_resource_limits.instance_replacement"},
};

class DataWriterQosConsistency : public ::testing::TestWithParam<WriterCase> {};

TEST_P(DataWriterQosConsistency, FirstRuleDecides)
{
    const WriterCase &row = GetParam();
    EntityQosStandInLimits limits;
    DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&qos));
    row.change(&qos, &limits);
    PolicyLogCapture log;
    QELBool consistent = DDS_DataWriterQos_is_consistentI(&qos, limits.handle(), nullptr, nullptr);
    const bool warningOnly = row.firstLine != nullptr && std::string(row.firstLine).find("inconsistent") != 0 &&
                             std::string(row.firstLine).find("ERROR") != 0;
    EXPECT_EQ(row.firstLine == nullptr || warningOnly, (bool)consistent) << log.text();
    EXPECT_EQ(row.firstLine == nullptr ? "" : row.firstLine, firstLineOf(log.text(), kMethod)) << log.text();
    DDS_DataWriterQos_finalize(&qos);
}

INSTANTIATE_TEST_SUITE_P(Rules, DataWriterQosConsistency, ::testing::ValuesIn(kWriterCases),
                         [](const ::testing::TestParamInfo<WriterCase> &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c != '\0'; ++c) {
                                 name += isalnum((unsigned char)*c) ? *c : '_';
                             }
                             return name;
                         });

TEST(DataWriterQosConsistencyRules, GroupRuleExplainsAtWarningLevel)
{
    EntityQosStandInLimits limits;
    DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
    addGroup(&qos);
    qos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    PolicyLogCapture log;
    EXPECT_FALSE(DDS_DataWriterQos_is_consistentI(&qos, limits.handle(), nullptr, nullptr));
    EXPECT_TRUE(log.contains(std::string(kMethod) +
                             ":DataWriter with required_matched_endpoint_groups > 0 cannot be used with  best effort "
                             "reliability kind\n"))
        << log.text();
    DDS_DataWriterQos_finalize(&qos);
}

TEST(DataWriterQosConsistencyRules, TopicTypeDecidesFlatDataAndRepresentations)
{
    EntityQosStandInLimits limits;
    const char *names[] = {"Topic", "Type"};
    DDS_TopicDescription topic = {DDS_TOPIC_DESCRIPTION_KIND_TOPIC, names, nullptr, nullptr, 0, "Type"};
    DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&qos));
    {
        PolicyLogCapture log;
        EXPECT_TRUE(DDS_DataWriterQos_is_consistentI(&qos, limits.handle(), nullptr, &topic)) << log.text();
    }
    limits.allowedRepresentationKnown = DDS_BOOLEAN_FALSE;
    {
        PolicyLogCapture log;
        EXPECT_FALSE(DDS_DataWriterQos_is_consistentI(&qos, limits.handle(), nullptr, &topic));
        EXPECT_EQ("ERROR: Failed to get allowed data representation", firstLineOf(log.text(), kMethod));
    }
    limits.allowedRepresentationKnown = DDS_BOOLEAN_TRUE;
    limits.flatDataTopic = DDS_BOOLEAN_TRUE;
    qos.batch.enable = DDS_BOOLEAN_TRUE;
    {
        PolicyLogCapture log;
        EXPECT_FALSE(DDS_DataWriterQos_is_consistentI(&qos, limits.handle(), nullptr, &topic));
        EXPECT_EQ("inconsistent QoS policy: batching not supported with FlatData language binding",
                  firstLineOf(log.text(), kMethod));
    }
    DDS_DataWriterQos_finalize(&qos);
}

TEST(DataWriterQosConsistencyRules, FlatDataRefusesTheDatabaseHistory)
{
    EntityQosStandInLimits limits;
    limits.flatDataTopic = DDS_BOOLEAN_TRUE;
    const char *names[] = {"Topic", "Type"};
    DDS_TopicDescription topic = {DDS_TOPIC_DESCRIPTION_KIND_TOPIC, names, nullptr, nullptr, 0, "Type"};
    DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&qos));
    {
        PolicyLogCapture log;
        EXPECT_TRUE(DDS_DataWriterQos_is_consistentI(&qos, limits.handle(), nullptr, &topic)) << log.text();
    }
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.data_writer.history.odbc_plugin.builtin.dsn",
                                                       "dsn", DDS_BOOLEAN_FALSE));
    {
        PolicyLogCapture log;
        EXPECT_FALSE(DDS_DataWriterQos_is_consistentI(&qos, limits.handle(), nullptr, &topic));
        EXPECT_EQ("inconsistent QoS policy: ODBC writer history not supported with FlatData language binding",
                  firstLineOf(log.text(), kMethod));
    }
    /* Without the topic the type is unknown, so the database history is allowed. */
    PolicyLogCapture log;
    EXPECT_TRUE(DDS_DataWriterQos_is_consistentI(&qos, limits.handle(), nullptr, nullptr)) << log.text();
    DDS_DataWriterQos_finalize(&qos);
}

TEST(DataWriterQosConsistencyRules, FixedObjectIdWithChannelsOnlyWhenTheCallerAllowsIt)
{
    struct Row {
        DDS_UnsignedLong objectId;
        const DDS_Boolean *flag;
        bool consistent;
    };
    static const DDS_Boolean kAllow = DDS_BOOLEAN_TRUE;
    static const DDS_Boolean kRefuse = DDS_BOOLEAN_FALSE;
    const Row rows[] = {
        {0x80u, &kRefuse, false},
        {0x80u, &kAllow, true},
        {0x80u, nullptr, true},
        {DDS_RTPS_AUTO_ID, &kRefuse, true},
    };
    for (const Row &row : rows) {
        EntityQosStandInLimits limits;
        DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&qos));
        ASSERT_TRUE(DDS_ChannelSettingsSeq_ensure_length(&qos.multi_channel.channels, 1, 1));
        DDS_ChannelSettingsSeq_get_reference(&qos.multi_channel.channels, 0)->filter_expression =
            DDS_String_dup("x > 1");
        qos.protocol.rtps_object_id = row.objectId;
        PolicyLogCapture log;
        EXPECT_EQ(row.consistent, (bool)DDS_DataWriterQos_is_consistentI(&qos, limits.handle(), row.flag, nullptr))
            << row.objectId << " " << log.text();
        EXPECT_EQ(row.consistent ? "" : "inconsistent QoS policies: protocol.rtps_object_id and multi_channel",
                  firstLineOf(log.text(), kMethod))
            << log.text();
        DDS_DataWriterQos_finalize(&qos);
    }
}

TEST(DataWriterQosSupport, DurableHistoryRefusesBatchingAndChannels)
{
    DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&qos));
    EXPECT_TRUE(DDS_DataWriterQos_is_supportedI(&qos));
    qos.batch.enable = DDS_BOOLEAN_TRUE;
    ASSERT_TRUE(DDS_ChannelSettingsSeq_ensure_length(&qos.multi_channel.channels, 1, 1));
    EXPECT_TRUE(DDS_DataWriterQos_is_supportedI(&qos));
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.data_writer.history.plugin_name",
                                                       "dds.data_writer.history.odbc_plugin.builtin",
                                                       DDS_BOOLEAN_FALSE));
    PolicyLogCapture log;
    EXPECT_FALSE(DDS_DataWriterQos_is_supportedI(&qos));
    EXPECT_TRUE(log.contains("DDS_DataWriterQos_is_supportedI:unsupported durable writer history and batch\n"))
        << log.text();
    EXPECT_TRUE(log.contains("DDS_DataWriterQos_is_supportedI:unsupported durable writer history and multi-channel\n"))
        << log.text();
    DDS_DataWriterQos_finalize(&qos);
}

} // namespace

namespace {

TEST(DataWriterQosConsistencyRules, WithoutAParticipantNoLimitApplies)
{
    DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&qos));
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&qos.user_data.value, 4096, 4096));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataTagQosPolicyHelper_add_tag(&qos.data_tags, "tag", "value"));
    PolicyLogCapture log;
    EXPECT_TRUE(DDS_DataWriterQos_is_consistentI(&qos, nullptr, nullptr, nullptr)) << log.text();
    DDS_DataWriterQos_finalize(&qos);
}

} // namespace
