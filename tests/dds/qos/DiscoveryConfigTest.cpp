#include <gtest/gtest.h>

#include <string>

#include "dds/infrastructure/String.h"
#include "dds/qos/DiscoveryConfig.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/SaveContextTestSupport.h"

namespace {

typedef DDS_DiscoveryConfigQosPolicy Config;

struct DiscoveryConfigTest : ::testing::Test {
    Config policy;
    Config other;
    DDS_PropertyQosPolicy properties = DDS_PROPERTY_QOS_POLICY_DEFAULT;
    void SetUp() override
    {
        DDS_DiscoveryConfigQosPolicy_initialize(&policy);
        DDS_DiscoveryConfigQosPolicy_get_default(&policy);
        DDS_DiscoveryConfigQosPolicy_initialize(&other);
    }
    void TearDown() override
    {
        DDS_DiscoveryConfigQosPolicy_finalize(&policy);
        DDS_DiscoveryConfigQosPolicy_finalize(&other);
        DDS_PropertyQosPolicy_finalize(&properties);
    }
    void addProperty(const char *name, const char *value)
    {
        ASSERT_EQ(DDS_RETCODE_OK,
                  DDS_PropertyQosPolicyHelper_add_property(&properties, name, value, DDS_BOOLEAN_FALSE));
    }
    SavedText save(const Config *base = nullptr)
    {
        SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_DiscoveryConfigQosPolicy_save(&policy, base, c); });
        EXPECT_TRUE(saved.consistent);
        return saved;
    }
};

struct ConsistencyRow {
    void (*change)(Config *);
    const char *message; /* null: consistent */
};

const DDS_Duration_t SECONDS_29 = {29, 0u};
const DDS_Duration_t SECONDS_30 = {30, 0u};

const ConsistencyRow CONSISTENCY_ROWS[] = {
    {[](Config *) {}, nullptr},
    {[](Config *c) { c->participant_liveliness_lease_duration = DDS_DURATION_INFINITE; },
     "inconsistent QoS policy: participant_liveliness_lease_duration\n"},
    {[](Config *c) { c->participant_liveliness_assert_period = DDS_DURATION_ZERO; },
     "inconsistent QoS policy: participant_liveliness_assert_period\n"},
    {[](Config *c) { c->remote_participant_purge_kind = (DDS_RemoteParticipantPurgeKind)2; },
     "inconsistent QoS policy: remote_participant_purge_kind\n"},
    {[](Config *c) {
         c->max_liveliness_loss_detection_period = {31536001, 0u};
     },
     "inconsistent QoS policy: max_liveliness_loss_detection_period\n"},
    {[](Config *c) {
         c->participant_liveliness_lease_duration = SECONDS_30;
         c->participant_liveliness_assert_period = SECONDS_30;
     },
     "inconsistent QoS policies: participant_liveliness_assert_period and participant_liveliness_lease_duration\n"},
    {[](Config *c) {
         c->participant_liveliness_lease_duration = SECONDS_30;
         c->participant_liveliness_assert_period = SECONDS_29;
     },
     nullptr},
    {[](Config *c) { c->initial_participant_announcements = -1; },
     "inconsistent QoS policy: initial_participant_announcements\n"},
    {[](Config *c) {
         c->min_initial_participant_announcement_period = {2, 0u};
     },
     "inconsistent QoS policies: min_initial_participant_announcement_period and "
     "max_initial_participant_announcement_period\n"},
    {[](Config *c) { c->publication_reader_resource_limits.max_samples_per_read = 0; },
     "inconsistent QoS policy: publication_reader_resource_limits\n"},
    {[](Config *c) { c->subscription_reader.nack_period = DDS_DURATION_ZERO; },
     "inconsistent QoS policy: subscription_reader\n"},
    {[](Config *c) { c->publication_writer.low_watermark = -1; }, "inconsistent QoS policy: publication_writer\n"},
    {[](Config *c) { c->default_domain_announcement_period = DDS_DURATION_INFINITE; }, nullptr},
    {[](Config *c) { c->default_domain_announcement_period = DDS_DURATION_ZERO; },
     "inconsistent QoS policy: default_domain_announcement_period\n"},
    {[](Config *c) { c->participant_message_reader.nack_period = DDS_DURATION_ZERO; }, nullptr},
    {[](Config *c) {
         c->participant_message_reader.nack_period = DDS_DURATION_ZERO;
         c->participant_message_reader_reliability_kind = DDS_RELIABLE_RELIABILITY_QOS;
     },
     "inconsistent QoS policy: participant_message_reader\n"},
    {[](Config *c) {
         c->participant_message_reader.nack_period = DDS_DURATION_ZERO;
         c->participant_message_reader_reliability_kind = (DDS_ReliabilityQosPolicyKind)2;
     },
     "inconsistent QoS policy: participant_message_reader_reliability_kind\n"},
    {[](Config *c) { c->participant_message_reader_reliability_kind = (DDS_ReliabilityQosPolicyKind)-1; },
     "inconsistent QoS policy: participant_message_reader_reliability_kind\n"},
    {[](Config *c) { c->service_request_writer.low_watermark = -1; },
     "inconsistent QoS policy: service_request_writer\n"},
    {[](Config *c) { c->locator_reachability_lease_duration = DDS_DURATION_ZERO; },
     "inconsistent QoS policy: locator_reachability_lease_duration\n"},
    {[](Config *c) { c->endpoint_type_object_lb_serialization_threshold = -1; }, nullptr},
    {[](Config *c) { c->endpoint_type_object_lb_serialization_threshold = -2; },
     "inconsistent QoS policy: endpoint_type_object_lb_serialization_threshold\n"},
    {[](Config *c) { c->participant_proxy_reader.nack_period = DDS_DURATION_ZERO; },
     "inconsistent QoS policy: participant_proxy_reader\n"},
    {[](Config *c) { c->builtin_discovery_plugins = 0xFFFFFFFFu; }, nullptr},
};

} // namespace

TEST_F(DiscoveryConfigTest, InitializerAndDefaultDifferOnlyInTheStateWriterRetries)
{
    EXPECT_EQ(-1, policy.participant_state_writer.max_heartbeat_retries);
    EXPECT_EQ(10, other.participant_state_writer.max_heartbeat_retries);
    EXPECT_FALSE(DDS_DiscoveryConfigQosPolicy_equals(&policy, &other));
    policy.participant_state_writer.max_heartbeat_retries = 10;
    EXPECT_TRUE(DDS_DiscoveryConfigQosPolicy_equals(&policy, &other));

    EXPECT_EQ(100, policy.participant_liveliness_lease_duration.sec);
    EXPECT_EQ(0, policy.publication_reader.max_heartbeat_response_delay.sec);
    EXPECT_EQ(0u, policy.publication_reader.max_heartbeat_response_delay.nanosec);
    EXPECT_EQ(50, policy.publication_writer.send_window_decrease_factor);
    EXPECT_EQ(DDS_DURATION_INFINITE_SEC, policy.publication_writer.virtual_heartbeat_period.sec);
    EXPECT_EQ(1, policy.participant_message_writer.heartbeat_period.sec);
    EXPECT_EQ(9216, policy.participant_message_writer.max_bytes_per_nack_response);
    EXPECT_EQ(3u, policy.builtin_discovery_plugins);
    EXPECT_EQ(DDS_DEFAULT_FLOW_CONTROLLER_NAME, policy.secure_volatile_writer_publish_mode.flow_controller_name);
    EXPECT_TRUE(policy.publication_writer_data_lifecycle.autodispose_unregistered_instances);
    EXPECT_EQ(1, policy.core_participant_mode);
}

TEST_F(DiscoveryConfigTest, ConsistencyRulesInOrder)
{
    for (const ConsistencyRow &row : CONSISTENCY_ROWS) {
        DDS_DiscoveryConfigQosPolicy_get_default(&other);
        row.change(&other);
        PolicyLogCapture log;
        EXPECT_EQ(row.message == nullptr, (bool)DDS_DiscoveryConfigQosPolicy_is_consistent(&other, nullptr, nullptr))
            << (row.message ? row.message : "consistent") << log.text();
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message)) << log.text();
        }
    }
}

/*
 * Every plain member reaches the copy, whatever its place among the others:
 * each is set away from the defaults at once, and the copy must equal the
 * source and hold each value.
 */
TEST_F(DiscoveryConfigTest, CopyTakesEveryPlainMember)
{
    static void (*const SETTERS[])(Config *) = {
        [](Config *c) {
            c->participant_liveliness_lease_duration = {11, 12};
        },
        [](Config *c) {
            c->participant_liveliness_assert_period = {13, 14};
        },
        [](Config *c) { c->remote_participant_purge_kind = DDS_NO_REMOTE_PARTICIPANT_PURGE; },
        [](Config *c) {
            c->max_liveliness_loss_detection_period = {15, 16};
        },
        [](Config *c) { c->initial_participant_announcements = 17; },
        [](Config *c) {
            c->min_initial_participant_announcement_period = {18, 19};
        },
        [](Config *c) {
            c->max_initial_participant_announcement_period = {20, 21};
        },
        [](Config *c) { c->internal_count = 22; },
        [](Config *c) { c->builtin_discovery_plugins = 23; },
        [](Config *c) {
            c->default_domain_announcement_period = {24, 25};
        },
        [](Config *c) { c->ignore_default_domain_announcements = 26; },
        [](Config *c) {
            c->locator_reachability_assert_period = {27, 28};
        },
        [](Config *c) {
            c->locator_reachability_change_detection_period = {29, 30};
        },
        [](Config *c) { c->endpoint_type_object_lb_serialization_threshold = 31; },
        [](Config *c) { c->endpoint_discovery_flag = 32; },
        [](Config *c) {
            c->publication_writer_latency_budget = {33, 34};
        },
        [](Config *c) { c->subscription_writer_flag = 35; },
        [](Config *c) {
            c->participant_state_writer_latency_budget = {36, 37};
        },
        [](Config *c) { c->participant_state_writer_flag = 38; },
        [](Config *c) { c->participant_proxy_reader_fragmentation.disable_fragmentation_support = 39; },
        [](Config *c) { c->participant_proxy_reader_fragmentation.initial_fragmented_samples = 40; },
        [](Config *c) { c->participant_proxy_reader_fragmentation.dynamically_allocate_fragmented_samples = 41; },
        [](Config *c) { c->core_participant_mode = 42; },
    };
    Config source;
    DDS_DiscoveryConfigQosPolicy_initialize(&source);
    DDS_DiscoveryConfigQosPolicy_get_default(&source);
    for (auto set : SETTERS) {
        Config one;
        DDS_DiscoveryConfigQosPolicy_initialize(&one);
        DDS_DiscoveryConfigQosPolicy_copy(&one, &source);
        set(&one);
        EXPECT_FALSE(DDS_DiscoveryConfigQosPolicy_equals(&one, &source));
        DDS_DiscoveryConfigQosPolicy_finalize(&one);
        set(&source);
    }
    EXPECT_EQ(&other, DDS_DiscoveryConfigQosPolicy_copy(&other, &source));
    EXPECT_TRUE(DDS_DiscoveryConfigQosPolicy_equals(&other, &source));
    EXPECT_EQ(42, other.core_participant_mode);
    EXPECT_EQ(12u, other.participant_liveliness_lease_duration.nanosec);
    DDS_DiscoveryConfigQosPolicy_finalize(&source);
}

TEST_F(DiscoveryConfigTest, CopyOwnsThePublishModeNamesAndEqualityComparesEveryMember)
{
    Config *source = new Config;
    DDS_DiscoveryConfigQosPolicy_initialize(source);
    DDS_PublishModeQosPolicy_free_flow_controller_nameI(&source->service_request_writer_publish_mode);
    source->service_request_writer_publish_mode.flow_controller_name = DDS_String_dup("custom");
    ASSERT_TRUE(DDS_LongSeq_ensure_length(&source->asynchronous_publisher.thread.cpu_list, 1, 1));
    source->participant_proxy_reader_fragmentation.max_fragments_per_sample = 17;
    source->core_participant_mode = 0xFFFF;
    EXPECT_EQ(&other, DDS_DiscoveryConfigQosPolicy_copy(&other, source));
    EXPECT_TRUE(DDS_DiscoveryConfigQosPolicy_equals(&other, source));
    DDS_DiscoveryConfigQosPolicy_finalize(source);
    delete source;
    EXPECT_STREQ("custom", other.service_request_writer_publish_mode.flow_controller_name);
    EXPECT_EQ(1, DDS_LongSeq_get_length(&other.asynchronous_publisher.thread.cpu_list));

    static void (*const CHANGES[])(Config *) = {
        [](Config *c) { c->internal_count = 3; },
        [](Config *c) { c->endpoint_discovery_flag = DDS_BOOLEAN_TRUE; },
        [](Config *c) { c->participant_proxy_reader_fragmentation.dynamically_allocate_fragmented_samples = 0; },
        [](Config *c) { c->subscription_reader_resource_limits.initial_infos = 3; },
        [](Config *c) { c->service_request_writer_data_lifecycle.autodispose_unregistered_instances = 0; },
        [](Config *c) { c->participant_state_writer.heartbeats_per_max_samples = 3; },
        [](Config *c) { c->participant_proxy_reader.receive_window_size = 3; },
        [](Config *c) { c->participant_state_writer_publish_mode.priority = 3; },
        [](Config *c) { c->asynchronous_publisher.disable_asynchronous_batch = DDS_BOOLEAN_TRUE; },
        [](Config *c) { c->locator_reachability_change_detection_period.nanosec = 1u; },
    };
    for (auto change : CHANGES) {
        Config changed;
        DDS_DiscoveryConfigQosPolicy_initialize(&changed);
        DDS_DiscoveryConfigQosPolicy_copy(&changed, &other);
        change(&changed);
        EXPECT_FALSE(DDS_DiscoveryConfigQosPolicy_equals(&changed, &other));
        DDS_DiscoveryConfigQosPolicy_finalize(&changed);
    }
    EXPECT_TRUE(DDS_DiscoveryConfigQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_DiscoveryConfigQosPolicy_equals(&other, nullptr));
    PolicyLogCapture log;
    EXPECT_EQ(nullptr, DDS_DiscoveryConfigQosPolicy_copy(&other, nullptr));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: src"));
}

TEST_F(DiscoveryConfigTest, DefaultSaveWritesTheChildrenInOrder)
{
    const SavedText saved = save();
    const std::string &text = saved.text;
    EXPECT_EQ(0u, text.find("<discovery_config>\n"
                            "    <participant_liveliness_lease_duration>\n"
                            "        <sec>100</sec>\n"
                            "        <nanosec>0</nanosec>\n"
                            "    </participant_liveliness_lease_duration>\n"));
    EXPECT_NE(std::string::npos,
              text.find("    <remote_participant_purge_kind>LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE"
                        "</remote_participant_purge_kind>\n"));
    EXPECT_NE(std::string::npos,
              text.find("    <builtin_discovery_plugins>DISCOVERYCONFIG_BUILTIN_SDP</builtin_discovery_plugins>\n"
                        "    <participant_message_reader_reliability_kind>BEST_EFFORT_RELIABILITY_QOS"
                        "</participant_message_reader_reliability_kind>\n"));
    EXPECT_NE(std::string::npos,
              text.find("    <endpoint_type_object_lb_serialization_threshold>0"
                        "</endpoint_type_object_lb_serialization_threshold>\n"
                        "</discovery_config>\n"));
    static const char *const ORDER[] = {
        "<participant_liveliness_lease_duration>", "<participant_liveliness_assert_period>",
        "<remote_participant_purge_kind>", "<max_liveliness_loss_detection_period>",
        "<initial_participant_announcements>", "<min_initial_participant_announcement_period>",
        "<max_initial_participant_announcement_period>", "<participant_reader_resource_limits>",
        "<publication_reader>", "<publication_reader_resource_limits>", "<subscription_reader>",
        "<subscription_reader_resource_limits>", "<asynchronous_publisher>", "<default_domain_announcement_period>",
        "<ignore_default_domain_announcements>", "<publication_writer>", "<publication_writer_data_lifecycle>",
        "<publication_writer_publish_mode>", "<subscription_writer>", "<subscription_writer_data_lifecycle>",
        "<subscription_writer_publish_mode>", "<builtin_discovery_plugins>",
        "<participant_message_reader_reliability_kind>", "<participant_message_reader>",
        "<participant_message_writer>", "<service_request_reader>", "<service_request_writer>",
        "<service_request_writer_data_lifecycle>", "<service_request_writer_publish_mode>",
        "<locator_reachability_assert_period>", "<locator_reachability_lease_duration>",
        "<locator_reachability_change_detection_period>", "<secure_volatile_writer_publish_mode>",
        "<endpoint_type_object_lb_serialization_threshold>",
    };
    size_t previous = 0;
    for (const char *tag : ORDER) {
        const size_t at = text.find(tag);
        ASSERT_NE(std::string::npos, at) << tag;
        EXPECT_LT(previous, at) << tag;
        previous = at;
    }
    for (const char *unsaved : {"internal_count", "endpoint_discovery_flag", "participant_state_writer",
                                "participant_proxy_reader", "core_participant_mode", "latency_budget"}) {
        EXPECT_EQ(std::string::npos, text.find(unsaved)) << unsaved;
    }
}

TEST_F(DiscoveryConfigTest, PluginMaskWritesOnlyTheSimpleDiscoveryName)
{
    policy.builtin_discovery_plugins = DDS_DISCOVERYCONFIG_BUILTIN_SPDP;
    EXPECT_NE(std::string::npos,
              save().text.find("<builtin_discovery_plugins>DISCOVERYCONFIG_BUILTIN_SDP</builtin_discovery_plugins>\n"));
    policy.builtin_discovery_plugins = DDS_DISCOVERYCONFIG_BUILTIN_KVD;
    EXPECT_NE(std::string::npos, save().text.find("<builtin_discovery_plugins></builtin_discovery_plugins>\n"));
}

TEST_F(DiscoveryConfigTest, UnknownKindsStopTheSave)
{
    policy.remote_participant_purge_kind = (DDS_RemoteParticipantPurgeKind)2;
    PolicyLogCapture log;
    SavedText saved = save();
    EXPECT_EQ(1, saved.error);
    EXPECT_TRUE(log.contains("found inconsistent entity discovery_config, field remote_participant_purge_kind\n"));
    EXPECT_NE(std::string::npos, saved.text.find("</participant_liveliness_assert_period>\n"));
    EXPECT_EQ(std::string::npos, saved.text.find("max_liveliness_loss_detection_period"));

    policy.remote_participant_purge_kind = DDS_NO_REMOTE_PARTICIPANT_PURGE;
    policy.participant_message_reader_reliability_kind = (DDS_ReliabilityQosPolicyKind)5;
    log.clear();
    saved = save();
    EXPECT_EQ(1, saved.error);
    EXPECT_TRUE(log.contains("field participant_message_reader_reliability_kind\n"));
    EXPECT_EQ(std::string::npos, saved.text.find("</discovery_config>"));
    EXPECT_EQ(std::string::npos, saved.text.find("<participant_message_reader>"));
}

TEST_F(DiscoveryConfigTest, ParticipantDiscoveryPropertyWithParticipantProperties)
{
    policy.default_domain_announcement_period = DDS_DURATION_INFINITE;
    policy.participant_reader_resource_limits.initial_fragmented_samples = 9;
    policy.participant_proxy_reader_fragmentation.max_fragmented_samples_per_remote_writer = 77;
    addProperty("dds.participant.discovery_config.initial_participant_announcements_on_enable", "2");
    addProperty("dds.participant.inter_participant_data_writer.protocol.send_participant_announcement_on_discovery",
                "1");
    addProperty("dds.participant.discovery_config.enable_fragmentation", "yes");
    DISCSimpleParticipantDiscoveryPluginProperty spdp = {};
    spdp.defaultDomainAnnouncementPeriod = {5, 5u};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DiscoveryConfigQosPolicy_to_spdp_property(&policy, &spdp, &properties, nullptr));
    EXPECT_EQ(5, spdp.initialParticipantAnnouncements);
    EXPECT_EQ(2, spdp.initialParticipantAnnouncementsOnEnable);
    EXPECT_EQ(1, spdp.sendParticipantAnnouncementOnDiscovery);
    EXPECT_EQ(0, spdp.broadcastParticipantAnnouncementOnDiscovery);
    EXPECT_EQ(100, spdp.participantLivelinessLeaseDuration.sec);
    EXPECT_EQ(30, spdp.participantLivelinessAssertPeriod.sec);
    EXPECT_EQ(0, spdp.defaultDomainAnnouncementPeriod.sec);
    EXPECT_EQ(0u, spdp.defaultDomainAnnouncementPeriod.frac);
    EXPECT_EQ(9, spdp.participantReader.fragmentation.initialFragmentedSamples);
    EXPECT_EQ(-1, spdp.participantStateWriter.reliableWriter.max_heartbeat_retries);
    EXPECT_EQ(77, spdp.participantProxyReader.fragmentation.maxFragmentedSamplesPerRemoteWriter);
    EXPECT_EQ(1, spdp.participantProxyReader.fragmentation.dynamicallyAllocateFragmentedSamples);
    EXPECT_EQ(1024, spdp.participantProxyReader.fragmentation.maxFragmentedSamples);
}

TEST_F(DiscoveryConfigTest, InvalidParticipantPropertiesFailTheConversion)
{
    struct Row {
        const char *name;
        const char *value;
    };
    static const Row rows[] = {
        {"dds.participant.discovery_config.initial_participant_announcements_on_enable", "-1"},
        {"dds.participant.inter_participant_data_writer.protocol.broadcast_participant_announcement_on_discovery", "2"},
        {"dds.participant.discovery_config.enable_fragmentation", "maybe"},
        /* Beyond 32 bits: saturated, so neither a count nor a flag, never the low bits of the number. */
        {"dds.participant.discovery_config.initial_participant_announcements_on_enable", "-4294967295"},
        {"dds.participant.inter_participant_data_writer.protocol.send_participant_announcement_on_discovery",
         "4294967297"},
        {"dds.participant.inter_participant_data_writer.protocol.broadcast_participant_announcement_on_discovery",
         "4294967296"},
        /* No number at all: a word is not read as 0, whatever it means, nor is nothing. */
        {"dds.participant.inter_participant_data_writer.protocol.send_participant_announcement_on_discovery", "true"},
        {"dds.participant.inter_participant_data_writer.protocol.broadcast_participant_announcement_on_discovery",
         "yes"},
        {"dds.participant.inter_participant_data_writer.protocol.send_participant_announcement_on_discovery", ""},
        {"dds.participant.discovery_config.initial_participant_announcements_on_enable", "five"},
        {"dds.participant.discovery_config.initial_participant_announcements_on_enable", " "},
    };
    for (const Row &row : rows) {
        DDS_PropertyQosPolicy_finalize(&properties);
        addProperty(row.name, row.value);
        DISCSimpleParticipantDiscoveryPluginProperty spdp = {};
        PolicyLogCapture log;
        EXPECT_EQ(1, DDS_DiscoveryConfigQosPolicy_to_spdp_property(&policy, &spdp, &properties, nullptr)) << row.name;
        EXPECT_TRUE(log.contains(std::string("invalid ") + row.name + "\n")) << log.text();
    }
    DDS_PropertyQosPolicy_finalize(&properties);
    addProperty("dds.participant.discovery_config.enable_fragmentation", "no");
    DISCSimpleParticipantDiscoveryPluginProperty spdp = {};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DiscoveryConfigQosPolicy_to_spdp_property(&policy, &spdp, &properties, nullptr));
    EXPECT_EQ(1, spdp.participantReader.fragmentation.disableFragmentationSupport);
    EXPECT_EQ(0, spdp.participantReader.fragmentation.maxFragmentedSamples);
}

TEST_F(DiscoveryConfigTest, AnnouncementCountsBeyondThirtyTwoBitsSaturate)
{
    static const struct {
        const char *value;
        DDS_Long count;
    } rows[] = {
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"4294967298", 2147483647},
        {"99999999999999999999", 2147483647},
    };
    for (const auto &row : rows) {
        DDS_PropertyQosPolicy_finalize(&properties);
        addProperty("dds.participant.discovery_config.initial_participant_announcements_on_enable", row.value);
        DISCSimpleParticipantDiscoveryPluginProperty spdp = {};
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DiscoveryConfigQosPolicy_to_spdp_property(&policy, &spdp, &properties, nullptr))
            << row.value;
        EXPECT_EQ(row.count, spdp.initialParticipantAnnouncementsOnEnable) << row.value;
    }
}

TEST_F(DiscoveryConfigTest, EndpointLivelinessServiceAndCoreConversions)
{
    policy.endpoint_discovery_flag = DDS_BOOLEAN_TRUE;
    policy.endpoint_type_object_lb_serialization_threshold = 64;
    policy.subscription_writer_latency_budget = {2, 0u};
    policy.subscription_reader_resource_limits.max_fragments_per_sample = 3;
    DISCSimpleEndpointDiscoveryPluginProperty sedp = {};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DiscoveryConfigQosPolicy_to_sedp_property(&policy, &sedp, nullptr));
    EXPECT_EQ(1, sedp.endpointDiscoveryFlag);
    EXPECT_EQ(64, sedp.typeObjectLbSerializationThreshold);
    EXPECT_EQ(2, sedp.subscriptionWriter.latencyBudget.sec);
    EXPECT_EQ(3, sedp.subscriptionReader.fragmentation.maxFragmentsPerSample);
    EXPECT_EQ(50, sedp.publicationWriter.reliableWriter.send_window_decrease_factor);
    EXPECT_EQ(1, sedp.publicationWriter.writerDataLifecycle.autodispose_unregistered_instances);

    PRESInterParticipantProperty liveliness = {};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DiscoveryConfigQosPolicy_to_liveliness_property(&policy, &liveliness));
    EXPECT_EQ(0, liveliness.reliableReader);
    EXPECT_EQ(9216, liveliness.writerQos.reliable_writer.max_bytes_per_nack_response);
    policy.participant_message_reader_reliability_kind = DDS_RELIABLE_RELIABILITY_QOS;
    DDS_DiscoveryConfigQosPolicy_to_liveliness_property(&policy, &liveliness);
    EXPECT_EQ(1, liveliness.reliableReader);

    PRESPsServiceProperty service = {};
    DDS_DiscoveryConfigQosPolicy_to_service_property(&policy, &service);
    EXPECT_EQ(60, service.livelinessLossDetectionPeriod.sec);
    service.livelinessLossDetectionPeriod.sec = 70;
    DDS_DiscoveryConfigQosPolicy_from_service_property(&other, &service);
    EXPECT_EQ(70, other.max_liveliness_loss_detection_period.sec);

    PRESParticipantQos core = {};
    policy.remote_participant_purge_kind = DDS_NO_REMOTE_PARTICIPANT_PURGE;
    policy.core_participant_mode = 0xFFFF;
    DDS_DiscoveryConfigQosPolicy_to_presentation_qos_policy(&policy, &core);
    EXPECT_EQ(100, core.participantLivelinessLeaseDuration.sec);
    EXPECT_EQ(0, core.purgeByLiveliness);
    EXPECT_EQ(0xFFFF, core.mode);
    core.purgeByLiveliness = 7;
    core.mode = 5;
    DDS_DiscoveryConfigQosPolicy_from_presentation_qos_policy(&other, &core);
    EXPECT_EQ(DDS_LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE, other.remote_participant_purge_kind);
    EXPECT_EQ(1, other.core_participant_mode);
}

TEST(DiscoveryConfigZeroedTest, DefaultOfAZeroedPolicyLogsNothing)
{
    Config policy = {};
    PolicyLogCapture log;
    DDS_DiscoveryConfigQosPolicy_get_default(&policy);
    EXPECT_EQ(-1, policy.participant_state_writer.max_heartbeat_retries);
    EXPECT_EQ("", log.text());
    DDS_DiscoveryConfigQosPolicy_finalize(&policy);
    EXPECT_EQ("", log.text());
}
