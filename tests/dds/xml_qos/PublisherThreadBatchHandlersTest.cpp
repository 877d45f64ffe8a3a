#include "QosProfileHarness.h"

#include <string>

namespace {

using PublisherThreadBatch = QosProfileHarness;

TEST_F(PublisherThreadBatch, AsynchronousPublisherThreadsByTheirElement)
{
    ASSERT_TRUE(parseLibrary("<publisher_qos name=\"P\"><asynchronous_publisher>\n"
                             "<disable_asynchronous_batch>yes</disable_asynchronous_batch>\n"
                             "<thread><priority>THREAD_PRIORITY_HIGH</priority><mask>STDIO</mask>"
                             "<cpu_list><element>3</element><element>1</element></cpu_list></thread>\n"
                             "<asynchronous_batch_thread><priority>THREAD_PRIORITY_LOW</priority>"
                             "<stack_size>THREAD_STACK_SIZE_DEFAULT</stack_size></asynchronous_batch_thread>\n"
                             "<topic_query_publication_thread><cpu_rotation>cpu_rr_rotation</cpu_rotation>"
                             "</topic_query_publication_thread>\n"
                             "<asynchronous_batch_blocking_kind>SPIN_BLOCKING_KIND</asynchronous_batch_blocking_kind>\n"
                             "</asynchronous_publisher></publisher_qos>\n"
                             "<publisher_qos name=\"K\" base_name=\"P\"><asynchronous_publisher>"
                             "<asynchronous_batch_blocking_kind>BUSY</asynchronous_batch_blocking_kind>"
                             "</asynchronous_publisher></publisher_qos>\n"))
        << log_.text();
    const DDS_AsynchronousPublisherQosPolicy &policy =
        DDS_XMLQos_value(element("L::P"))->publisher.asynchronous_publisher;
    EXPECT_TRUE(policy.disable_asynchronous_batch);
    EXPECT_EQ(3, policy.thread.priority);
    EXPECT_EQ(DDS_THREAD_SETTINGS_STDIO, policy.thread.mask);
    ASSERT_EQ(2, DDS_LongSeq_get_length((DDS_LongSeq *)&policy.thread.cpu_list));
    EXPECT_EQ(3, DDS_LongSeq_get((DDS_LongSeq *)&policy.thread.cpu_list, 0));
    EXPECT_EQ(1, DDS_LongSeq_get((DDS_LongSeq *)&policy.thread.cpu_list, 1));
    EXPECT_EQ(-3, policy.asynchronous_batch_thread.priority);
    EXPECT_EQ(-1, policy.asynchronous_batch_thread.stack_size);
    EXPECT_EQ(DDS_THREAD_SETTINGS_CPU_RR_ROTATION, policy.topic_query_publication_thread.cpu_rotation);
    EXPECT_EQ(DDS_SPIN_BLOCKING_KIND, policy.asynchronous_batch_blocking_kind);
    /* A word outside the list keeps the inherited kind, without an error. */
    EXPECT_EQ(DDS_SPIN_BLOCKING_KIND,
              DDS_XMLQos_value(element("L::K"))->publisher.asynchronous_publisher.asynchronous_batch_blocking_kind);
}

TEST_F(PublisherThreadBatch, BatchFieldsAndDurations)
{
    ASSERT_TRUE(
        parseLibrary("<datawriter_qos name=\"W\"><batch><enable>true</enable>"
                     "<max_data_bytes>0x400</max_data_bytes><max_samples>LENGTH_UNLIMITED</max_samples>"
                     "<max_flush_delay><sec>DURATION_INFINITE_SEC</sec><nanosec>DURATION_INFINITE_NSEC</nanosec>"
                     "</max_flush_delay><source_timestamp_resolution><sec>1</sec><nanosec>2</nanosec>"
                     "</source_timestamp_resolution><thread_safe_write>false</thread_safe_write>"
                     "</batch></datawriter_qos>\n"))
        << log_.text();
    const DDS_BatchQosPolicy &batch = DDS_XMLQos_value(element("L::W"))->datawriter.batch;
    EXPECT_TRUE(batch.enable);
    EXPECT_EQ(1024, batch.max_data_bytes);
    EXPECT_EQ(-1, batch.max_samples);
    EXPECT_EQ(0x7FFFFFFF, batch.max_flush_delay.sec);
    EXPECT_EQ(0x7FFFFFFFu, batch.max_flush_delay.nanosec);
    EXPECT_EQ(1, batch.source_timestamp_resolution.sec);
    EXPECT_EQ(2u, batch.source_timestamp_resolution.nanosec);
    EXPECT_FALSE(batch.thread_safe_write);
}

TEST_F(PublisherThreadBatch, TopicQueryDispatchFields)
{
    ASSERT_TRUE(parseLibrary("<datawriter_qos name=\"W\"><topic_query_dispatch><enable>1</enable>"
                             "<publication_period><sec>3</sec><nanosec>-1</nanosec></publication_period>"
                             "<samples_per_period>LENGTH_UNLIMITED</samples_per_period>"
                             "</topic_query_dispatch></datawriter_qos>\n"))
        << log_.text();
    const DDS_TopicQueryDispatchQosPolicy &dispatch =
        DDS_XMLQos_value(element("L::W"))->datawriter.topic_query_dispatch;
    EXPECT_TRUE(dispatch.enable);
    EXPECT_EQ(3, dispatch.publication_period.sec);
    EXPECT_EQ(4294967295u, dispatch.publication_period.nanosec);
    EXPECT_EQ(-1, dispatch.samples_per_period);
}

TEST_F(PublisherThreadBatch, WriterFieldsReachHeirsOfSeveralBases)
{
    ASSERT_TRUE(parseLibrary("<datawriter_qos name=\"A\"><batch><max_samples>8</max_samples>"
                             "<max_flush_delay><sec>4</sec></max_flush_delay></batch></datawriter_qos>\n"
                             "<datawriter_qos name=\"B\"><topic_query_dispatch><samples_per_period>5"
                             "</samples_per_period></topic_query_dispatch></datawriter_qos>\n"
                             "<datawriter_qos name=\"H\"><base_name><element>A</element><element>B</element>"
                             "</base_name><batch><max_samples>9</max_samples></batch></datawriter_qos>\n"))
        << log_.text();
    const DDS_DataWriterQos &qos = DDS_XMLQos_value(element("L::H"))->datawriter;
    EXPECT_EQ(9, qos.batch.max_samples);
    EXPECT_EQ(4, qos.batch.max_flush_delay.sec);
    EXPECT_EQ(5, qos.topic_query_dispatch.samples_per_period);
}

TEST_F(PublisherThreadBatch, Errors)
{
    struct Case {
        const char *document;
        const char *message;
    };
    const Case cases[] = {
        {"<datawriter_qos name=\"W\">\n<batch>\n<enable>maybe</enable></batch></datawriter_qos>\n",
         "Parse error at line 5: boolean expected"},
        {"<datawriter_qos name=\"W\">\n<batch>\n<max_data_bytes>many</max_data_bytes></batch></datawriter_qos>\n",
         "Parse error at line 5: integer expected"},
        {"<datawriter_qos name=\"W\">\n<topic_query_dispatch>\n<samples_per_period>x</samples_per_period>"
         "</topic_query_dispatch></datawriter_qos>\n",
         "Parse error at line 5: integer expected"},
        {"<publisher_qos name=\"P\">\n<asynchronous_publisher>\n<thread><cpu_rotation>ROUND_ROBIN</cpu_rotation>"
         "</thread></asynchronous_publisher></publisher_qos>\n",
         "Parse error at line 5: The value associated to the tag 'cpu_rotation' is not valid"},
    };
    for (const Case &c : cases) {
        log_.clear();
        EXPECT_FALSE(parseLibrary(c.document)) << c.document;
        EXPECT_TRUE(log_.contains(c.message)) << c.document << "\n" << log_.text();
    }
}

} // namespace
