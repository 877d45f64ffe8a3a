#include <gtest/gtest.h>

#include <string>

#include "dds/qos/BuiltinTopicReaderResourceLimits.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/SaveContextTestSupport.h"

namespace {

typedef DDS_BuiltinTopicReaderResourceLimits_t Limits;

struct LimitsRow {
    void (*change)(Limits *);
    const char *message; /* null: consistent */
};

const LimitsRow LIMITS_ROWS[] = {
    {[](Limits *) {}, nullptr},
    {[](Limits *l) { l->initial_samples = 0; }, "inconsistent QoS policy: initial_samples\n"},
    {[](Limits *l) { l->max_samples = 0; }, "inconsistent QoS policy: max_samples\n"},
    {[](Limits *l) { l->max_samples = 64; }, nullptr},
    {[](Limits *l) {
         l->initial_samples = 65;
         l->max_samples = 64;
     },
     "inconsistent QoS policies: initial_samples and max_samples\n"},
    {[](Limits *l) { l->initial_infos = 1000001; }, "inconsistent QoS policy: initial_infos\n"},
    {[](Limits *l) { l->max_infos = 63; }, "inconsistent QoS policies: initial_infos and max_infos\n"},
    {[](Limits *l) { l->initial_outstanding_reads = 1025; }, "inconsistent QoS policy: initial_outstanding_reads\n"},
    {[](Limits *l) { l->max_outstanding_reads = 2048; }, "inconsistent QoS policy: max_outstanding_reads\n"},
    {[](Limits *l) { l->max_outstanding_reads = 1; },
     "inconsistent QoS policies: initial_outstanding_reads and max_outstanding_reads\n"},
    {[](Limits *l) { l->max_samples_per_read = 0; }, "inconsistent QoS policy: max_samples_per_read\n"},
    {[](Limits *l) { l->max_fragmented_samples = 0; }, nullptr},
    {[](Limits *l) { l->max_fragmented_samples = -5; }, nullptr},
};

} // namespace

TEST(BuiltinTopicReaderResourceLimitsTest, ConsistencyRulesInOrder)
{
    for (const LimitsRow &row : LIMITS_ROWS) {
        Limits limits = DDS_BUILTIN_TOPIC_READER_RESOURCE_LIMITS_DEFAULT;
        row.change(&limits);
        PolicyLogCapture log;
        EXPECT_EQ(row.message == nullptr, (bool)DDS_BuiltinTopicReaderResourceLimits_is_consistent(&limits))
            << (row.message ? row.message : "consistent");
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message)) << log.text();
        }
    }
}

TEST(BuiltinTopicReaderResourceLimitsTest, EqualityReportsTheFirstDifference)
{
    Limits left = DDS_BUILTIN_TOPIC_READER_RESOURCE_LIMITS_DEFAULT;
    Limits right = left;
    EXPECT_TRUE(DDS_BuiltinTopicReaderResourceLimits_is_equal(&left, &right, DDS_BOOLEAN_TRUE));
    EXPECT_TRUE(DDS_BuiltinTopicReaderResourceLimits_is_equal(nullptr, nullptr, DDS_BOOLEAN_TRUE));
    right.dynamically_allocate_fragmented_samples = DDS_BOOLEAN_FALSE;
    PolicyLogCapture log;
    EXPECT_FALSE(DDS_BuiltinTopicReaderResourceLimits_is_equal(&left, &right, DDS_BOOLEAN_FALSE));
    EXPECT_EQ("", log.text());
    EXPECT_FALSE(DDS_BuiltinTopicReaderResourceLimits_is_equal(&left, &right, DDS_BOOLEAN_TRUE));
    EXPECT_TRUE(
        log.contains("ERROR: Trying to change immutable policy dynamically_allocate_fragmented_samples\n"));
    log.clear();
    EXPECT_FALSE(DDS_BuiltinTopicReaderResourceLimits_is_equal(&left, nullptr, DDS_BOOLEAN_TRUE));
    EXPECT_TRUE(log.contains("ERROR: Trying to change immutable policy NULL parameter\n"));
}

TEST(BuiltinTopicReaderResourceLimitsTest, FragmentationFieldsReachTheDiscoveryProperties)
{
    Limits participant = DDS_BUILTIN_TOPIC_READER_RESOURCE_LIMITS_DEFAULT;
    participant.disable_fragmentation_support = DDS_BOOLEAN_TRUE;
    participant.initial_fragmented_samples = 7;
    Limits publication = DDS_BUILTIN_TOPIC_READER_RESOURCE_LIMITS_DEFAULT;
    publication.max_fragments_per_sample = 9;
    Limits subscription = DDS_BUILTIN_TOPIC_READER_RESOURCE_LIMITS_DEFAULT;
    subscription.max_fragmented_samples_per_remote_writer = 11;
    subscription.dynamically_allocate_fragmented_samples = DDS_BOOLEAN_FALSE;

    DISCSimpleParticipantDiscoveryPluginProperty spdp = {};
    spdp.participantReader.fragmentation.reserved = 99;
    spdp.participantReader.reliableReader.receive_window_size = 5;
    DDS_BuiltinTopicReaderResourceLimits_to_spdp_fragmentation_settings(&participant, &spdp);
    const DISCFragmentationSettings &p = spdp.participantReader.fragmentation;
    EXPECT_EQ(1, p.disableFragmentationSupport);
    EXPECT_EQ(7, p.initialFragmentedSamples);
    EXPECT_EQ(1024, p.maxFragmentedSamples);
    EXPECT_EQ(99, p.reserved);
    EXPECT_EQ(256, p.maxFragmentedSamplesPerRemoteWriter);
    EXPECT_EQ(-1, p.maxFragmentsPerSample);
    EXPECT_EQ(1, p.dynamicallyAllocateFragmentedSamples);
    EXPECT_EQ(5, spdp.participantReader.reliableReader.receive_window_size);

    DISCSimpleEndpointDiscoveryPluginProperty sedp = {};
    DDS_BuiltinTopicReaderResourceLimits_to_sedp_fragmentation_settings(&publication, &subscription, &sedp);
    EXPECT_EQ(9, sedp.publicationReader.fragmentation.maxFragmentsPerSample);
    EXPECT_EQ(256, sedp.publicationReader.fragmentation.maxFragmentedSamplesPerRemoteWriter);
    EXPECT_EQ(11, sedp.subscriptionReader.fragmentation.maxFragmentedSamplesPerRemoteWriter);
    EXPECT_EQ(0, sedp.subscriptionReader.fragmentation.dynamicallyAllocateFragmentedSamples);
}

TEST(BuiltinTopicReaderResourceLimitsTest, SaveWritesEveryField)
{
    Limits limits = DDS_BUILTIN_TOPIC_READER_RESOURCE_LIMITS_DEFAULT;
    SavedText saved = saveAllWays([&](QELXMLSaveContext *c) {
        DDS_BuiltinTopicReaderResourceLimits_save("participant_reader_resource_limits", &limits, &limits, c);
    });
    EXPECT_TRUE(saved.consistent);
    EXPECT_EQ("<participant_reader_resource_limits>\n"
              "    <initial_samples>64</initial_samples>\n"
              "    <max_samples>LENGTH_UNLIMITED</max_samples>\n"
              "    <initial_infos>64</initial_infos>\n"
              "    <max_infos>LENGTH_UNLIMITED</max_infos>\n"
              "    <initial_outstanding_reads>2</initial_outstanding_reads>\n"
              "    <max_outstanding_reads>LENGTH_UNLIMITED</max_outstanding_reads>\n"
              "    <max_samples_per_read>1024</max_samples_per_read>\n"
              "    <disable_fragmentation_support>false</disable_fragmentation_support>\n"
              "    <max_fragmented_samples>1024</max_fragmented_samples>\n"
              "    <initial_fragmented_samples>4</initial_fragmented_samples>\n"
              "    <max_fragmented_samples_per_remote_writer>256</max_fragmented_samples_per_remote_writer>\n"
              "    <max_fragments_per_sample>LENGTH_UNLIMITED</max_fragments_per_sample>\n"
              "    <dynamically_allocate_fragmented_samples>true</dynamically_allocate_fragmented_samples>\n"
              "</participant_reader_resource_limits>\n",
              saved.text);
}
