#include <gtest/gtest.h>

#include <functional>

#include "dds/qos/EndpointResourceLimits.h"
#include "dds/qos/LogCaptureTestSupport.h"
#include "dds/qos/SaveContextTestSupport.h"

namespace endpoint_resource_limits_test {

namespace {

typedef DDS_DataWriterResourceLimitsQosPolicy Writer;
typedef DDS_DataReaderResourceLimitsQosPolicy Reader;

template <typename P>
void expectRules(const char *method, DDS_Boolean (*check)(const P *),
                 std::initializer_list<std::pair<std::function<void(P &)>, const char *>> rows, const P &defaults)
{
    int i = 0;
    for (const auto &row : rows) {
        P policy = defaults;
        row.first(policy);
        LogCapture log;
        EXPECT_EQ(row.second == nullptr, check(&policy) != 0) << "row " << i;
        EXPECT_EQ(row.second ? std::string(method) + ":" + row.second : std::string(), log.take()) << "row " << i;
        i++;
    }
}

const Writer WRITER_DEFAULT = DDS_DATA_WRITER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
const Reader READER_DEFAULT = DDS_DATA_READER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;

} // namespace

TEST(EndpointResourceLimits, WriterRules)
{
    expectRules<Writer>(
        "DDS_DataWriterResourceLimitsQosPolicy_is_consistentI", DDS_DataWriterResourceLimitsQosPolicy_is_consistentI,
        {
            {[](Writer &) {}, nullptr},
            {[](Writer &p) { p.max_concurrent_blocking_threads = 0; },
             "inconsistent QoS policies: max_concurrent_blocking_threads and initial_concurrent_blocking_threads\n"},
            {[](Writer &p) { p.initial_concurrent_blocking_threads = 0; },
             "inconsistent QoS policy: initial_concurrent_blocking_threads\n"},
            {[](Writer &p) { p.max_remote_reader_filters = 0x7FFFFFFE; },
             "inconsistent QoS policy: max_remote_reader_filters\n"},
            {[](Writer &p) { p.max_batches = 4; }, "inconsistent QoS policies: max_batches and initial_batches\n"},
            {[](Writer &p) { p.initial_virtual_writers = -1; }, nullptr},
            {[](Writer &p) { p.max_remote_readers = 0; }, "inconsistent QoS policy: max_remote_readers\n"},
            {[](Writer &p) { p.initial_active_topic_queries = 2; p.max_active_topic_queries = 1; },
             "inconsistent QoS policies: max_active_topic_queries and initial_active_topic_queries\n"},
            {[](Writer &p) { p.reserved_length = -77; p.instance_replacement = (DDS_DataWriterResourceLimitsInstanceReplacementKind)9; },
             nullptr},
        },
        WRITER_DEFAULT);

    /* The allocation check logs its own message before the policy's. */
    Writer policy = WRITER_DEFAULT;
    policy.writer_loaned_sample_allocation.max_count = 0;
    LogCapture log;
    EXPECT_FALSE(DDS_DataWriterResourceLimitsQosPolicy_is_consistentI(&policy));
    EXPECT_EQ("DDS_AllocationSettings_is_consistentI:inconsistent QoS policy: max_count\n"
              "DDS_DataWriterResourceLimitsQosPolicy_is_consistentI:inconsistent QoS policy: "
              "writer_loaned_sample_allocation\n",
              log.take());
}

TEST(EndpointResourceLimits, ReaderRules)
{
    expectRules<Reader>(
        "DDS_DataReaderResourceLimitsQosPolicy_is_consistentI", DDS_DataReaderResourceLimitsQosPolicy_is_consistentI,
        {
            {[](Reader &) {}, nullptr},
            {[](Reader &p) { p.max_remote_writers = 10; p.max_remote_writers_per_instance = -1; p.max_remote_writers_per_sample = 3; }, nullptr},
            {[](Reader &p) { p.max_remote_writers = 10; p.max_remote_writers_per_instance = 11; },
             "inconsistent QoS policies: max_remote_writers_per_instance and max_remote_writers\n"},
            {[](Reader &p) { p.max_infos = 0; }, "inconsistent QoS policy: max_info\n"},
            {[](Reader &p) { p.max_fragments_per_sample = -5; }, nullptr},
            {[](Reader &p) { p.max_fragments_per_sample = 0; }, "inconsistent QoS policy: max_fragments_per_sample\n"},
            {[](Reader &p) { p.max_total_instances = -3; }, "inconsistent QoS policy: max_total_instances\n"},
            {[](Reader &p) { p.max_total_instances = -2; }, nullptr},
            {[](Reader &p) { p.max_total_instances = 1; }, nullptr},
            {[](Reader &p) { p.max_remote_virtual_writers = 2; p.initial_remote_virtual_writers = 3; },
             "inconsistent QoS policies: initial_remote_virtual_writers and max_remote_virtual_writers\n"},
            {[](Reader &p) { p.initial_remote_virtual_writers = 3; }, nullptr},
            {[](Reader &p) { p.initial_fragmented_samples = -1; },
             "inconsistent QoS policies: initial_fragmented_samples and max_fragmented_samples\n"},
            {[](Reader &p) { p.max_outstanding_reads = 65537; }, "inconsistent QoS policy: max_outstanding_reads\n"},
            {[](Reader &p) { p.max_remote_writers = 2; },
             "inconsistent QoS policies: max_remote_writers_per_sample and max_remote_writers\n"},
            {[](Reader &p) { p.max_query_condition_filters = 33; }, "inconsistent QoS policy: max_query_condition_filters\n"},
            {[](Reader &p) { p.initial_topic_queries = 5; p.max_topic_queries = 4; },
             "inconsistent QoS policies: initial_topic_queries and max_topic_queries\n"},
        },
        READER_DEFAULT);
}

TEST(EndpointResourceLimits, WriterLoanedSamplesResolveAgainstResourceLimits)
{
    const struct {
        DDS_Long maxSamples;
        PRESAllocationSettings expected;
    } rows[] = {{-1, {33, -1, 33}}, {32, {33, 33, 0}}};
    for (const auto &row : rows) {
        DDS_ResourceLimitsQosPolicy limits = DDS_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
        limits.max_samples = row.maxSamples;
        PRESWriterResourceLimits core = {};
        core.instance_replacement = 4;
        Writer policy = WRITER_DEFAULT;
        policy.instance_replacement = (DDS_DataWriterResourceLimitsInstanceReplacementKind)6;
        policy.reserved_length = 99;
        policy.autoregister_instances = DDS_BOOLEAN_TRUE;
        DDS_DataWriterResourceLimitsQosPolicy_to_presentation_qos_policy(&policy, &core, &limits);
        EXPECT_EQ(row.expected.initial_count, core.writer_loaned_sample_allocation.initial_count);
        EXPECT_EQ(row.expected.max_count, core.writer_loaned_sample_allocation.max_count);
        EXPECT_EQ(row.expected.incremental_count, core.writer_loaned_sample_allocation.incremental_count);
        EXPECT_EQ(4, core.instance_replacement);
        EXPECT_EQ(99, core.reserved_length);
        EXPECT_EQ(1, core.autoregister_instances);
    }
}

TEST(EndpointResourceLimits, SavesAndEquality)
{
    SavedText writer = saveAllWays(
        [](QELXMLSaveContext *c) { DDS_DataWriterResourceLimitsQosPolicy_save(&WRITER_DEFAULT, nullptr, c); });
    EXPECT_TRUE(writer.consistent);
    EXPECT_EQ("<writer_resource_limits>\n"
              "    <initial_concurrent_blocking_threads>1</initial_concurrent_blocking_threads>\n"
              "    <max_concurrent_blocking_threads>LENGTH_UNLIMITED</max_concurrent_blocking_threads>\n"
              "    <max_remote_reader_filters>-1</max_remote_reader_filters>\n"
              "    <initial_batches>8</initial_batches>\n"
              "    <max_batches>LENGTH_UNLIMITED</max_batches>\n"
              "    <instance_replacement>UNREGISTERED_INSTANCE_REPLACEMENT</instance_replacement>\n"
              "    <replace_empty_instances>false</replace_empty_instances>\n"
              "    <autoregister_instances>false</autoregister_instances>\n"
              "    <initial_virtual_writers>1</initial_virtual_writers>\n"
              "    <max_virtual_writers>LENGTH_UNLIMITED</max_virtual_writers>\n"
              "    <max_remote_readers>LENGTH_UNLIMITED</max_remote_readers>\n"
              "    <max_app_ack_remote_readers>LENGTH_UNLIMITED</max_app_ack_remote_readers>\n"
              "    <initial_active_topic_queries>1</initial_active_topic_queries>\n"
              "    <max_active_topic_queries>-1</max_active_topic_queries>\n"
              "    <writer_loaned_sample_allocation>\n"
              "        <initial_count>-2</initial_count>\n"
              "        <max_count>-2</max_count>\n"
              "        <incremental_count>-2</incremental_count>\n"
              "    </writer_loaned_sample_allocation>\n"
              "    <initialize_writer_loaned_sample>false</initialize_writer_loaned_sample>\n"
              "</writer_resource_limits>\n",
              writer.text);

    const struct {
        DDS_Long value;
        const char *text;
    } totals[] = {{0, "AUTO_MAX_TOTAL_INSTANCES"}, {-2, "LENGTH_AUTO"}, {-1, "LENGTH_UNLIMITED"}, {7, "7"}};
    for (const auto &row : totals) {
        Reader policy = READER_DEFAULT;
        policy.max_total_instances = row.value;
        SavedText reader =
            saveAllWays([&](QELXMLSaveContext *c) { DDS_DataReaderResourceLimitsQosPolicy_save(&policy, nullptr, c); });
        EXPECT_TRUE(reader.consistent);
        EXPECT_NE(std::string::npos,
                  reader.text.find(std::string("<max_total_instances>") + row.text + "</max_total_instances>"));
        EXPECT_EQ(std::string::npos, reader.text.find("max_remote_writers_per_sample"));
        EXPECT_EQ("", saveAllWays([&](QELXMLSaveContext *c) {
                          DDS_DataReaderResourceLimitsQosPolicy_save(&policy, &policy, c);
                      }).text);
    }

    /* Fields without an XML form still count for equality, so a base save keeps them apart. */
    Writer reserved = WRITER_DEFAULT;
    reserved.reserved_length = 5;
    EXPECT_FALSE(DDS_DataWriterResourceLimitsQosPolicy_equals(&reserved, &WRITER_DEFAULT));
    Reader perSample = READER_DEFAULT;
    perSample.max_remote_writers_per_sample = 4;
    EXPECT_FALSE(DDS_DataReaderResourceLimitsQosPolicy_equals(&perSample, &READER_DEFAULT));

    LogCapture log;
    Writer bad = WRITER_DEFAULT;
    bad.instance_replacement = (DDS_DataWriterResourceLimitsInstanceReplacementKind)6;
    SavedText stopped = saveAllWays([&](QELXMLSaveContext *c) { DDS_DataWriterResourceLimitsQosPolicy_save(&bad, nullptr, c); });
    EXPECT_EQ(1, stopped.error);
    EXPECT_EQ(std::string::npos, stopped.text.find("</writer_resource_limits>"));
    EXPECT_NE(std::string::npos, log.take().find("found inconsistent entity writer_resource_limits, field instance_replacement\n"));
}

} // namespace endpoint_resource_limits_test
