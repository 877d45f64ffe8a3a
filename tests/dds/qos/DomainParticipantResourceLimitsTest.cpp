#include <gtest/gtest.h>

#include <stddef.h>

#include <string>

#include "dds/qos/DomainParticipantResourceLimits.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/SaveContextTestSupport.h"

namespace domain_participant_resource_limits_test {

namespace {

typedef DDS_DomainParticipantResourceLimitsQosPolicy Limits;

Limits defaults()
{
    Limits limits;
    DDS_DomainParticipantResourceLimitsQosPolicy_get_default(&limits);
    return limits;
}

struct LimitsRow {
    void (*change)(Limits *);
    const char *message; /* null: consistent */
};

const LimitsRow LIMITS_ROWS[] = {
    {[](Limits *) {}, nullptr},
    {[](Limits *l) { l->max_gather_destinations = 15; }, "inconsistent QoS policy: max_gather_destinations\n"},
    {[](Limits *l) { l->max_gather_destinations = 16; }, nullptr},
    {[](Limits *l) { l->max_gather_destinations = 1000000; }, nullptr},
    {[](Limits *l) { l->max_gather_destinations = 1000001; }, "inconsistent QoS policy: max_gather_destinations\n"},
    {[](Limits *l) { l->remote_reader_hash_buckets = 0; }, "inconsistent QoS policy: remote_reader_hash_buckets\n"},
    {[](Limits *l) { l->flow_controller_hash_buckets = 10001; },
     "inconsistent QoS policy: flow_controller_hash_buckets\n"},
    {[](Limits *l) { l->remote_topic_query_hash_buckets = 0; }, nullptr},
    {[](Limits *l) { l->type_object_max_deserialized_length = -1; }, nullptr},
    {[](Limits *l) {
         l->type_object_max_deserialized_length = 4096;
         l->deserialized_type_object_dynamic_allocation_threshold = 4097;
     },
     "inconsistent QoS policies: deserialized_type_object_dynamic_allocation_threshold and "
     "type_object_max_deserialized_length\n"},
    {[](Limits *l) {
         l->type_object_max_deserialized_length = 4096;
         l->deserialized_type_object_dynamic_allocation_threshold = 4096;
     },
     nullptr},
    {[](Limits *l) { l->type_object_max_deserialized_length = -2; },
     "inconsistent QoS policy: type_object_max_deserialized_length\n"},
    {[](Limits *l) { l->transport_info_list_max_length = 101; },
     "inconsistent QoS policy: transport_info_list_max_length: range [0, 100]\n"},
    {[](Limits *l) { l->transport_info_list_max_length = 100; }, nullptr},
    {[](Limits *l) { l->participant_user_data_max_length = -1; },
     "inconsistent QoS policy: participant_user_data_max_length\n"},
    {[](Limits *l) { l->inter_participant_data_max_length = -1; }, nullptr},
    {[](Limits *l) { l->max_partitions = 65; }, "inconsistent QoS policy: max_partitions\n"},
    {[](Limits *l) { l->max_partition_cumulative_characters = 257; },
     "inconsistent QoS policy: max_partition_cumulative_characters\n"},
    {[](Limits *l) { l->channel_filter_expression_max_length = 65536; },
     "inconsistent QoS policy: channel_filter_expression_max_length\n"},
    {[](Limits *l) { l->type_code_max_serialized_length = 65536; },
     "inconsistent QoS policy: type_code_max_serialized_length\n"},
    {[](Limits *l) { l->reader_data_tag_string_max_length = -1; },
     "inconsistent QoS policy: reader_data_tag_string_max_length\n"},
    {[](Limits *l) { l->max_endpoint_group_cumulative_characters = 70000; },
     "inconsistent QoS policy: max_endpoint_group_cumulative_characters\n"},
    {[](Limits *l) {
         l->matching_writer_reader_pair_allocation.initial_count = -5;
         l->remote_topic_query_allocation.initial_count = -5;
     },
     "inconsistent QoS policy: remote_topic_query_allocation\n"},
    {[](Limits *l) { l->flow_controller_allocation.max_count = 0; },
     "inconsistent QoS policy: flow_controller_allocation\n"},
    {[](Limits *l) { l->shmem_ref_transfer_mode_max_segments = 0u; }, nullptr},
    {[](Limits *l) { l->ignored_entity_replacement_kind = DDS_NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT; }, nullptr},
    {[](Limits *l) {
         l->ignored_entity_replacement_kind = (DDS_DomainParticipantResourceLimitsIgnoredEntityReplacementKind)2;
     },
     "inconsistent QoS policy: ignored_entity_replacement_kind\n"},
    {[](Limits *l) {
         l->ignored_entity_replacement_kind = (DDS_DomainParticipantResourceLimitsIgnoredEntityReplacementKind)-1;
     },
     "inconsistent QoS policy: ignored_entity_replacement_kind\n"},
};

std::string save(const Limits &limits, const Limits *base)
{
    SavedText saved = saveAllWays(
        [&](QELXMLSaveContext *c) { DDS_DomainParticipantResourceLimitsQosPolicy_save(&limits, base, c); });
    EXPECT_TRUE(saved.consistent);
    return saved.text;
}

size_t occurrences(const std::string &text, const std::string &piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        count++;
    }
    return count;
}

} // namespace

TEST(DomainParticipantResourceLimitsTest, ConsistencyRulesInOrder)
{
    for (const LimitsRow &row : LIMITS_ROWS) {
        Limits limits = defaults();
        row.change(&limits);
        PolicyLogCapture log;
        EXPECT_EQ(row.message == nullptr,
                  (bool)DDS_DomainParticipantResourceLimitsQosPolicy_is_consistent(&limits))
            << (row.message ? row.message : "consistent");
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message)) << log.text();
        }
    }
}

TEST(DomainParticipantResourceLimitsTest, EqualityComparesEveryField)
{
    const Limits base = defaults();
    EXPECT_TRUE(DDS_DomainParticipantResourceLimitsQosPolicy_equals(&base, &base));
    EXPECT_TRUE(DDS_DomainParticipantResourceLimitsQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_DomainParticipantResourceLimitsQosPolicy_equals(&base, nullptr));
    /* A change to any single field, the rarely compared ones included, makes the policies differ. */
    static const size_t OFFSETS[] = {
        offsetof(Limits, local_writer_allocation.incremental_count),
        offsetof(Limits, flow_controller_hash_buckets),
        offsetof(Limits, inter_participant_data_max_length),
        offsetof(Limits, channel_seq_max_length),
        offsetof(Limits, channel_filter_expression_max_length),
        offsetof(Limits, reserved_discovery_length),
        offsetof(Limits, ignored_entity_replacement_kind),
        offsetof(Limits, remote_topic_query_allocation.max_count),
        offsetof(Limits, remote_topic_query_hash_buckets),
        offsetof(Limits, reader_data_tag_string_max_length),
        offsetof(Limits, shmem_ref_transfer_mode_max_segments),
    };
    for (size_t offset : OFFSETS) {
        Limits changed = base;
        *(DDS_Long *)((char *)&changed + offset) += 1;
        EXPECT_FALSE(DDS_DomainParticipantResourceLimitsQosPolicy_equals(&changed, &base)) << offset;
    }
    Limits flagged = base;
    flagged.reserved_flag_2 = DDS_BOOLEAN_TRUE;
    EXPECT_FALSE(DDS_DomainParticipantResourceLimitsQosPolicy_equals(&flagged, &base));
}

TEST(DomainParticipantResourceLimitsTest, DefaultSaveWritesEveryElementInOrder)
{
    const Limits limits = defaults();
    const std::string text = save(limits, nullptr);
    EXPECT_EQ(0u, text.find("<resource_limits>\n"
                            "    <local_writer_allocation>\n"
                            "        <initial_count>16</initial_count>\n"
                            "        <max_count>LENGTH_UNLIMITED</max_count>\n"
                            "        <incremental_count>-1</incremental_count>\n"
                            "    </local_writer_allocation>\n"));
    EXPECT_EQ(18u, occurrences(text, "<max_count>LENGTH_UNLIMITED</max_count>"));
    EXPECT_NE(std::string::npos,
              text.find("    <type_object_max_deserialized_length>LENGTH_UNLIMITED</type_object_max_deserialized_length>\n"));
    EXPECT_NE(std::string::npos,
              text.find("    <transport_info_list_max_length>12</transport_info_list_max_length>\n"
                        "    <shmem_ref_transfer_mode_max_segments>500</shmem_ref_transfer_mode_max_segments>\n"
                        "    <ignored_entity_replacement_kind>NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT"
                        "</ignored_entity_replacement_kind>\n"
                        "    <remote_topic_query_allocation>\n"
                        "        <initial_count>1</initial_count>\n"
                        "        <max_count>LENGTH_UNLIMITED</max_count>\n"
                        "        <incremental_count>-1</incremental_count>\n"
                        "    </remote_topic_query_allocation>\n"
                        "    <remote_topic_query_hash_buckets>1</remote_topic_query_hash_buckets>\n"
                        "</resource_limits>\n"));
    EXPECT_LT(text.find("<flow_controller_allocation>"), text.find("<local_writer_hash_buckets>"));
    EXPECT_LT(text.find("<serialized_type_object_dynamic_allocation_threshold>"),
              text.find("<type_object_max_deserialized_length>"));
    for (const char *unsaved :
         {"inter_participant_data_max_length", "reserved_flag", "reserved_discovery_length"}) {
        EXPECT_EQ(std::string::npos, text.find(unsaved)) << unsaved;
    }
}

TEST(DomainParticipantResourceLimitsTest, BaseDecidesOnlyTheReplacementKind)
{
    Limits limits = defaults();
    limits.shmem_ref_transfer_mode_max_segments = 4294967295u;
    const std::string text = save(limits, &limits);
    EXPECT_EQ(std::string::npos, text.find("ignored_entity_replacement_kind"));
    EXPECT_NE(std::string::npos, text.find("<shmem_ref_transfer_mode_max_segments>4294967295<"));
    EXPECT_NE(std::string::npos, text.find("<remote_topic_query_hash_buckets>1</remote_topic_query_hash_buckets>\n"
                                           "</resource_limits>\n"));

    Limits base = limits;
    limits.ignored_entity_replacement_kind = DDS_NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT;
    EXPECT_NE(std::string::npos, save(limits, &base).find("NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT"));
}

TEST(DomainParticipantResourceLimitsTest, UnknownReplacementKindFailsTheSaveSilently)
{
    Limits limits = defaults();
    limits.ignored_entity_replacement_kind = (DDS_DomainParticipantResourceLimitsIgnoredEntityReplacementKind)2;
    PolicyLogCapture log;
    SavedText saved = saveAllWays(
        [&](QELXMLSaveContext *c) { DDS_DomainParticipantResourceLimitsQosPolicy_save(&limits, nullptr, c); });
    EXPECT_TRUE(saved.consistent);
    EXPECT_EQ(1, saved.error);
    EXPECT_EQ(std::string::npos, saved.text.find("</resource_limits>"));
    EXPECT_EQ(std::string::npos, saved.text.find("remote_topic_query_allocation"));
    EXPECT_NE(std::string::npos, saved.text.find("<shmem_ref_transfer_mode_max_segments>"));
    EXPECT_EQ("", log.text());
}

} // namespace domain_participant_resource_limits_test
