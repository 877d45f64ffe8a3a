#include <gtest/gtest.h>

#include <string>

#include "dds/infrastructure/String.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/EntityQosTestSupport.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/SaveContextTestSupport.h"

namespace {

SavedText saveParticipant(const DDS_DomainParticipantQos *qos, const DDS_DomainParticipantQos *base,
                          DDS_StringSeq *extraPeers = nullptr)
{
    return saveAllWays([&](QELXMLSaveContext *context) {
        context->extraInitialPeers = extraPeers;
        DDS_DomainParticipantQos_save(qos, base, context);
    });
}

void appendString(DDS_StringSeq *list, const char *text)
{
    DDS_Long length = DDS_StringSeq_get_length(list);
    ASSERT_TRUE(DDS_StringSeq_ensure_length(list, length + 1, length + 1));
    *DDS_StringSeq_get_reference(list, length) = DDS_String_dup(text);
}

class DomainParticipantQosTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&qos));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&qos));
    }
    void TearDown() override { DDS_DomainParticipantQos_finalize(&qos); }
    DDS_DomainParticipantQos qos;
};

TEST(DomainParticipantQosInitial, InitialValues)
{
    DDS_DomainParticipantQos qos;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&qos));
    EXPECT_TRUE(qos.entity_factory.autoenable_created_entities);
    EXPECT_EQ(-1, qos.wire_protocol.participant_id);
    EXPECT_EQ(3u, qos.transport_builtin.mask);
    EXPECT_TRUE(qos.discovery.accept_unknown_peers);
    EXPECT_EQ(64, qos.resource_limits.max_partitions);
    EXPECT_EQ(256, qos.event.initial_count);
    EXPECT_EQ(-1, qos.event.thread.stack_size);
    EXPECT_EQ(0u, qos.event.thread.mask);
    EXPECT_EQ(61, qos.database.cleanup_period.sec);
    EXPECT_EQ(-1, qos.exclusive_area.level);
    EXPECT_EQ(0, qos.user_object.data_writer_user_object.alignment);
    EXPECT_EQ(DDS_AUTO_CDR_PADDING, qos.type_support.cdr_padding_kind);
    EXPECT_EQ(0, DDS_PropertySeq_get_length(&qos.property.value));

    DDS_DomainParticipantQos defaulted = DDS_DomainParticipantQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&defaulted));
    EXPECT_FALSE(DDS_DomainParticipantQos_equals(&qos, &defaulted));
    DDS_DomainParticipantQos_finalize(&defaulted);
    DDS_DomainParticipantQos_finalize(&qos);
}

TEST_F(DomainParticipantQosTest, DefaultsHoldTheSystemInformation)
{
    for (const char *name : {"dds.sys_info.hostname", "dds.sys_info.process_id", "dds.sys_info.username",
                             "dds.sys_info.executable_filepath", "dds.sys_info.target",
                             "dds.sys_info.creation_timestamp", "dds.sys_info.execution_timestamp"}) {
        const DDS_Property_t *property = DDS_PropertyQosPolicyHelper_lookup_property(&qos.property, name);
        ASSERT_NE(nullptr, property) << name;
        EXPECT_TRUE(property->propagate) << name;
    }
    EXPECT_TRUE(DDS_DomainParticipantQos_is_consistentI(&qos, nullptr));
}

TEST_F(DomainParticipantQosTest, SaveWithoutBaseWritesTheSavedPoliciesInOrder)
{
    qos.participant_name.name = DDS_String_dup("participant");
    SavedText saved = saveParticipant(&qos, nullptr);
    EXPECT_TRUE(saved.consistent);
    EXPECT_EQ((std::vector<std::string>{"user_data", "entity_factory", "wire_protocol", "transport_builtin",
                                        "default_unicast", "discovery", "resource_limits", "event", "receiver_pool",
                                        "database", "discovery_config", "property", "participant_name"}),
              topLevelElements(saved.text));
    EXPECT_TRUE(isWellFormedXml("participant_qos", saved.text)) << saved.text;
}

TEST_F(DomainParticipantQosTest, SaveAgainstAnEqualBase)
{
    DDS_DomainParticipantQos base = DDS_DomainParticipantQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_copy(&base, &qos));
    EXPECT_TRUE(DDS_DomainParticipantQos_equals(&base, &qos));
    EXPECT_EQ("", saveParticipant(&qos, &base).text);

    DDS_StringSeq peers = DDS_SEQUENCE_INITIALIZER;
    appendString(&peers, "udpv4://10.1.2.3");
    SavedText saved = saveParticipant(&qos, &base, &peers);
    EXPECT_EQ((std::vector<std::string>{"discovery"}), topLevelElements(saved.text));
    EXPECT_NE(std::string::npos, saved.text.find("udpv4://10.1.2.3")) << saved.text;
    DDS_StringSeq_finalize(&peers);
    DDS_DomainParticipantQos_finalize(&base);
}

TEST_F(DomainParticipantQosTest, CopyIsDeep)
{
    appendString(&qos.discovery.initial_peers, "shmem://");
    qos.participant_name.role_name = DDS_String_dup("role");
    DDS_DomainParticipantQos copy = DDS_DomainParticipantQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_copy(&copy, &qos));
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&qos));
    EXPECT_STREQ("role", copy.participant_name.role_name);
    EXPECT_EQ(7, DDS_PropertySeq_get_length(&copy.property.value));
    DDS_DomainParticipantQos_finalize(&copy);
}

struct ParticipantCase {
    const char *name;
    void (*change)(DDS_DomainParticipantQos *qos);
    const char *firstLine;
};

const ParticipantCase kParticipantCases[] = {
    {"user data longer than the limit",
     [](DDS_DomainParticipantQos *q) { DDS_OctetSeq_ensure_length(&q->user_data.value, 300, 300); },
     "inconsistent QoS policies: user_data.value.length and resource_limits.participant_user_data_max_length"},
    {"domain tag of 255 characters",
     [](DDS_DomainParticipantQos *q) {
         DDS_PropertyQosPolicyHelper_add_property(&q->property, "dds.domain_participant.domain_tag",
                                                  std::string(255, 't').c_str(), DDS_BOOLEAN_FALSE);
     },
     nullptr},
    {"domain tag of 256 characters",
     [](DDS_DomainParticipantQos *q) {
         DDS_PropertyQosPolicyHelper_add_property(&q->property, "dds.domain_participant.domain_tag",
                                                  std::string(256, 't').c_str(), DDS_BOOLEAN_FALSE);
     },
     "inconsistent QoS policy: dds.domain_participant.domain_tag"},
    {"participant name of 256 characters",
     [](DDS_DomainParticipantQos *q) { q->participant_name.name = DDS_String_dup(std::string(256, 'n').c_str()); },
     "inconsistent QoS policy: participant_name"},
    {"event thread rotation past the two kinds",
     [](DDS_DomainParticipantQos *q) { q->event.thread.cpu_rotation = (DDS_ThreadSettingsCpuRotationKind)2; },
     "inconsistent QoS policy: event.thread.cpu_rotation"},
    {"receive thread rotation below the two kinds",
     [](DDS_DomainParticipantQos *q) { q->receiver_pool.thread.cpu_rotation = (DDS_ThreadSettingsCpuRotationKind)-1; },
     "inconsistent QoS policy: receiver_pool.thread.cpu_rotation"},
    {"database thread rotation past the two kinds",
     [](DDS_DomainParticipantQos *q) { q->database.thread.cpu_rotation = (DDS_ThreadSettingsCpuRotationKind)9; },
     "inconsistent QoS policy: database.thread.cpu_rotation"},
    {"round-robin rotations of every thread",
     [](DDS_DomainParticipantQos *q) {
         q->event.thread.cpu_rotation = DDS_THREAD_SETTINGS_CPU_RR_ROTATION;
         q->receiver_pool.thread.cpu_rotation = DDS_THREAD_SETTINGS_CPU_RR_ROTATION;
         q->database.thread.cpu_rotation = DDS_THREAD_SETTINGS_CPU_RR_ROTATION;
     },
     nullptr},
    {"unlimited local writers skip the watermark rule",
     [](DDS_DomainParticipantQos *q) { q->discovery_config.publication_writer.high_watermark = 1000000; }, nullptr},
    {"publication writer watermark above the local writers",
     [](DDS_DomainParticipantQos *q) {
         q->resource_limits.local_writer_allocation.max_count = 32;
         q->discovery_config.publication_writer.high_watermark = 33;
     },
     "inconsistent QoS policies: discovery_config.publication_writer.high_watermark and "
     "resource_limits.local_writer_allocation.max_count"},
    {"subscription writer watermark above the local readers",
     [](DDS_DomainParticipantQos *q) {
         q->resource_limits.local_reader_allocation.max_count = 32;
         q->discovery_config.subscription_writer.high_watermark = 33;
     },
     "inconsistent QoS policies: discovery_config.subscription_writer.high_watermark and "
     "resorce_limits.local_reader_allocation.max_count"},
    {"discovery writers exactly at the local endpoint limits",
     [](DDS_DomainParticipantQos *q) {
         q->resource_limits.local_writer_allocation.max_count = 32;
         q->resource_limits.local_reader_allocation.max_count = 32;
         for (DDS_RtpsReliableWriterProtocol_t *w :
              {&q->discovery_config.publication_writer, &q->discovery_config.subscription_writer}) {
             w->high_watermark = 32;
             w->heartbeats_per_max_samples = 32;
         }
     },
     nullptr},
    {"publication writer heartbeats above the local writers",
     [](DDS_DomainParticipantQos *q) {
         q->resource_limits.local_writer_allocation.max_count = 32;
         q->discovery_config.publication_writer.high_watermark = 32;
         q->discovery_config.publication_writer.heartbeats_per_max_samples = 33;
     },
     "inconsistent QoS policies: discovery_config.publication_writer.heartbeats_per_max_samples and "
     "resource_limits.local_writer_allocation.max_count"},
    {"subscription writer heartbeats above the local readers",
     [](DDS_DomainParticipantQos *q) {
         q->resource_limits.local_reader_allocation.max_count = 32;
         q->discovery_config.subscription_writer.high_watermark = 32;
         q->discovery_config.subscription_writer.heartbeats_per_max_samples = 33;
     },
     "inconsistent QoS policies: discovery_config.subscription_writer.heartbeats_per_max_samples and "
     "resource_limits.local_reader_allocation.max_count"},
};

TEST_F(DomainParticipantQosTest, ConsistencyFirstRule)
{
    for (const ParticipantCase &row : kParticipantCases) {
        DDS_DomainParticipantQos candidate = DDS_DomainParticipantQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_copy(&candidate, &qos));
        row.change(&candidate);
        PolicyLogCapture log;
        EXPECT_EQ(row.firstLine == nullptr, (bool)DDS_DomainParticipantQos_is_consistentI(&candidate, nullptr))
            << row.name << "\n"
            << log.text();
        EXPECT_EQ(row.firstLine == nullptr ? "" : row.firstLine,
                  firstLineOf(log.text(), "DDS_DomainParticipantQos_is_consistentI"))
            << row.name << "\n"
            << log.text();
        DDS_DomainParticipantQos_finalize(&candidate);
    }
}

} // namespace

