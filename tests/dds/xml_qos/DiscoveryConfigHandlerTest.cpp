#include "QosProfileHarness.h"

#include <string>

namespace {

using DiscoveryConfig = QosProfileHarness;

const DDS_DiscoveryConfigQosPolicy &discoveryOf(DDS_XMLQos *element)
{
    return DDS_XMLQos_value(element)->participant.discovery_config;
}

std::string participant(const char *name, const std::string &body)
{
    return std::string("<participant_qos name=\"") + name + "\">\n<discovery_config>\n" + body +
           "</discovery_config></participant_qos>\n";
}

TEST_F(DiscoveryConfig, OwnFieldsAndDurationsByTheirElement)
{
    ASSERT_TRUE(parseLibrary(participant(
        "P",
        "<remote_participant_purge_kind>no_remote_participant_purge</remote_participant_purge_kind>\n"
        "<initial_participant_announcements>0x10</initial_participant_announcements>\n"
        "<ignore_default_domain_announcements>true</ignore_default_domain_announcements>\n"
        "<participant_message_reader_reliability_kind>DDS_RELIABLE_RELIABILITY_QOS"
        "</participant_message_reader_reliability_kind>\n"
        "<participant_liveliness_lease_duration><sec>DURATION_INFINITE_SEC</sec>"
        "<nanosec>DURATION_INFINITE_NSEC</nanosec></participant_liveliness_lease_duration>\n"
        "<locator_reachability_change_detection_period><sec>7</sec></locator_reachability_change_detection_period>\n"
        "<endpoint_type_object_lb_serialization_threshold>-1</endpoint_type_object_lb_serialization_threshold>\n")))
        << log_.text();
    const DDS_DiscoveryConfigQosPolicy &policy = discoveryOf(element("L::P"));
    EXPECT_EQ(DDS_NO_REMOTE_PARTICIPANT_PURGE, policy.remote_participant_purge_kind);
    EXPECT_EQ(16, policy.initial_participant_announcements);
    EXPECT_TRUE(policy.ignore_default_domain_announcements);
    EXPECT_EQ(1, (int)policy.participant_message_reader_reliability_kind);
    EXPECT_EQ(0x7FFFFFFF, policy.participant_liveliness_lease_duration.sec);
    EXPECT_EQ(0x7FFFFFFFu, policy.participant_liveliness_lease_duration.nanosec);
    EXPECT_EQ(7, policy.locator_reachability_change_detection_period.sec);
    EXPECT_EQ(-1, policy.endpoint_type_object_lb_serialization_threshold);
}

TEST_F(DiscoveryConfig, BuiltinDiscoveryPluginMasks)
{
    struct Case {
        const char *text;
        DDS_UnsignedLong mask;
    };
    const Case cases[] = {
        {"SPDP|SEDP", 3u},
        {"SDP", 3u},
        {"MASK_NONE", 0u},
        {"SPDP | MASK_NONE", 1u},
        {"dds_discoveryconfig_builtin_kvd", 4u},
        {"DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_ALL", 0xEFFFu},
        {"DDS_DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_DEFAULT", 3u},
    };
    for (const Case &c : cases) {
        if (root_ != nullptr) {
            DDS_XMLParser_freeDOM(parser_, root_);
            root_ = nullptr;
        }
        ASSERT_TRUE(parseLibrary(
            participant("P", std::string("<builtin_discovery_plugins>") + c.text + "</builtin_discovery_plugins>\n")))
            << c.text << log_.text();
        EXPECT_EQ(c.mask, discoveryOf(element("L::P")).builtin_discovery_plugins) << c.text;
    }
}

TEST_F(DiscoveryConfig, PluginWordsOutsideTheMask)
{
    ASSERT_TRUE(parseLibrary(participant("Vrux", "<builtin_discovery_plugins>VRUX</builtin_discovery_plugins>\n") +
                             participant("Tzop", "<builtin_discovery_plugins>SDP|TZOP</builtin_discovery_plugins>\n")))
        << log_.text();
    EXPECT_TRUE(log_.contains("Parse warning at line 5: value 'VRUX' is not supported in QEL Bruvane DDS Pro"))
        << log_.text();
    /* The inherited (default) mask stays. */
    EXPECT_EQ(DDS_DISCOVERYCONFIG_BUILTIN_SDP, discoveryOf(element("L::Vrux")).builtin_discovery_plugins);
    DDS_XMLQos *tzop = element("L::Tzop");
    EXPECT_EQ(3u, discoveryOf(tzop).builtin_discovery_plugins);
    /* The element's end checked the internal marker and took it away again. */
    EXPECT_TRUE(log_.contains("Warning: TZOP is set as Builtin Discovery Plugin")) << log_.text();
    EXPECT_EQ(nullptr, DDS_PropertyQosPolicyHelper_lookup_property(&DDS_XMLQos_value(tzop)->participant.property,
                                                                   "QEL_DDS_isTzopEnabled"));

    log_.clear();
    EXPECT_FALSE(parseLibrary(participant("Bad", "<builtin_discovery_plugins>SDP|foo</builtin_discovery_plugins>\n")));
    EXPECT_TRUE(log_.contains(
        "Parse error at line 5: The value associated to the tag 'builtin_discovery_plugins' is not valid"))
        << log_.text();
}

TEST_F(DiscoveryConfig, NestedStructuresOfTheBuiltinEndpoints)
{
    ASSERT_TRUE(parseLibrary(participant(
        "P", "<publication_writer><heartbeat_period><sec>2</sec></heartbeat_period>"
             "<max_heartbeat_retries>9</max_heartbeat_retries></publication_writer>\n"
             "<subscription_reader><nack_period><nanosec>5</nanosec></nack_period></subscription_reader>\n"
             "<participant_reader_resource_limits><max_samples>77</max_samples></participant_reader_resource_limits>\n"
             "<publication_writer_data_lifecycle><autopurge_unregistered_instances_delay><sec>4</sec>"
             "</autopurge_unregistered_instances_delay></publication_writer_data_lifecycle>\n"
             "<publication_writer_publish_mode><kind>ASYNCHRONOUS_PUBLISH_MODE_QOS</kind>"
             "<flow_controller_name>fixed_rate_flow_controller_name</flow_controller_name>"
             "<priority>automatic</priority></publication_writer_publish_mode>\n"
             "<secure_volatile_writer_publish_mode><priority>0x10</priority></secure_volatile_writer_publish_mode>\n"
             "<asynchronous_publisher><disable_asynchronous_write>true</disable_asynchronous_write>"
             "<thread><priority>THREAD_PRIORITY_HIGH</priority></thread>"
             "<asynchronous_batch_thread><priority>-5</priority></asynchronous_batch_thread>"
             "</asynchronous_publisher>\n")))
        << log_.text();
    const DDS_DiscoveryConfigQosPolicy &policy = discoveryOf(element("L::P"));
    EXPECT_EQ(2, policy.publication_writer.heartbeat_period.sec);
    EXPECT_EQ(9, policy.publication_writer.max_heartbeat_retries);
    EXPECT_EQ(5u, policy.subscription_reader.nack_period.nanosec);
    EXPECT_EQ(77, policy.participant_reader_resource_limits.max_samples);
    EXPECT_EQ(4, policy.publication_writer_data_lifecycle.autopurge_unregistered_instances_delay.sec);
    EXPECT_EQ(DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS, policy.publication_writer_publish_mode.kind);
    EXPECT_STREQ("DDS_FIXED_RATE_FLOW_CONTROLLER_NAME", policy.publication_writer_publish_mode.flow_controller_name);
    EXPECT_NE(DDS_FIXED_RATE_FLOW_CONTROLLER_NAME, policy.publication_writer_publish_mode.flow_controller_name);
    EXPECT_EQ(-1, policy.publication_writer_publish_mode.priority);
    EXPECT_EQ(DDS_SYNCHRONOUS_PUBLISH_MODE_QOS, policy.subscription_writer_publish_mode.kind);
    EXPECT_EQ(16, policy.secure_volatile_writer_publish_mode.priority);
    EXPECT_TRUE(policy.asynchronous_publisher.disable_asynchronous_write);
    EXPECT_EQ(3, policy.asynchronous_publisher.thread.priority);
    EXPECT_EQ(-5, policy.asynchronous_publisher.asynchronous_batch_thread.priority);
}

TEST_F(DiscoveryConfig, NestedValuesReachHeirsOfSeveralBases)
{
    ASSERT_TRUE(parseLibrary(
        participant("A", "<publication_writer><max_heartbeat_retries>9</max_heartbeat_retries></publication_writer>\n"
                         "<publication_writer_publish_mode><flow_controller_name>mine</flow_controller_name>"
                         "</publication_writer_publish_mode>\n"
                         "<builtin_discovery_plugins>SPDP</builtin_discovery_plugins>\n") +
        "<participant_qos name=\"X\"/>\n"
        "<participant_qos name=\"H\"><base_name><element>A</element><element>X</element></base_name>"
        "</participant_qos>\n"))
        << log_.text();
    const DDS_DiscoveryConfigQosPolicy &policy = discoveryOf(element("L::H"));
    EXPECT_EQ(9, policy.publication_writer.max_heartbeat_retries);
    EXPECT_STREQ("mine", policy.publication_writer_publish_mode.flow_controller_name);
    EXPECT_EQ(1u, policy.builtin_discovery_plugins);
}

TEST_F(DiscoveryConfig, ErrorsAndWarnings)
{
    struct Case {
        const char *body;
        const char *message;
        bool fails;
    };
    const Case cases[] = {
        {"<remote_participant_purge_kind>SOMETIMES</remote_participant_purge_kind>\n",
         "Parse error at line 5: The value associated to the tag 'remote_participant_purge_kind' is not valid", true},
        {"<participant_message_reader_reliability_kind>RELIABLE</participant_message_reader_reliability_kind>\n",
         "The value associated to the tag 'participant_message_reader_reliability_kind' is not valid", true},
        {"<initial_participant_announcements>ten</initial_participant_announcements>\n",
         "Parse error at line 5: integer expected", true},
        {"<publication_writer_publish_mode><kind>ASYNC</kind></publication_writer_publish_mode>\n",
         "Parse error at line 5: The value associated to the tag 'kind' is not valid", true},
        {"<asynchronous_publisher><thread><priority>x</priority></thread></asynchronous_publisher>\n",
         "Parse error at line 5: integer expected", true},
        {"<max_participant_locators>4</max_participant_locators>\n",
         "Parse warning at line 5: tag 'max_participant_locators' is not supported in QEL Bruvane DDS Pro", false},
    };
    for (const Case &c : cases) {
        if (root_ != nullptr) {
            DDS_XMLParser_freeDOM(parser_, root_);
            root_ = nullptr;
        }
        log_.clear();
        EXPECT_EQ(!c.fails, parseLibrary(participant("P", c.body))) << c.body << log_.text();
        EXPECT_TRUE(log_.contains(c.message)) << c.body << "\n" << log_.text();
    }
}

} // namespace
