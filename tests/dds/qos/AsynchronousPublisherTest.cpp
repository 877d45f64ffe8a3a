#include <gtest/gtest.h>

#include <string>

#include "dds/qos/AsynchronousPublisher.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/SaveContextTestSupport.h"

namespace {

struct AsynchronousPublisherTest : ::testing::Test {
    DDS_AsynchronousPublisherQosPolicy policy;
    void SetUp() override { DDS_AsynchronousPublisherQosPolicy_get_default(&policy); }
    void TearDown() override { DDS_AsynchronousPublisherQosPolicy_finalize(&policy); }
};

} // namespace

TEST_F(AsynchronousPublisherTest, DefaultsAndSaveOrderWithoutTheBlockingKind)
{
    EXPECT_EQ(-1, policy.thread.stack_size);
    DDS_AsynchronousPublisherQosPolicy initializer = DDS_ASYNCHRONOUS_PUBLISHER_QOS_POLICY_DEFAULT;
    EXPECT_TRUE(DDS_AsynchronousPublisherQosPolicy_equals(&initializer, &policy));
    EXPECT_EQ(DDS_SEMAPHORE_BLOCKING_KIND, policy.asynchronous_batch_blocking_kind);
    policy.asynchronous_batch_blocking_kind = DDS_SPIN_BLOCKING_KIND;
    SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_AsynchronousPublisherQosPolicy_save(&policy, nullptr, c); });
    EXPECT_TRUE(saved.consistent);
    const std::string &text = saved.text;
    size_t write = text.find("    <disable_asynchronous_write>false</disable_asynchronous_write>\n    <thread>\n");
    size_t batch = text.find("<disable_asynchronous_batch>false</disable_asynchronous_batch>\n    <asynchronous_batch_thread>");
    size_t query = text.find("<disable_topic_query_publication>false</disable_topic_query_publication>\n"
                             "    <topic_query_publication_thread>");
    EXPECT_EQ(text.find("<asynchronous_publisher>\n"), 0u);
    EXPECT_NE(std::string::npos, write);
    EXPECT_LT(write, batch);
    EXPECT_LT(batch, query);
    EXPECT_NE(std::string::npos, query);
    EXPECT_EQ(std::string::npos, text.find("blocking"));
    EXPECT_EQ("", saveAllWays([&](QELXMLSaveContext *c) { DDS_AsynchronousPublisherQosPolicy_save(&policy, &policy, c); }).text);
}

TEST_F(AsynchronousPublisherTest, CopyEqualsAndComparesCpuListsAsSets)
{
    ASSERT_TRUE(DDS_LongSeq_ensure_length(&policy.asynchronous_batch_thread.cpu_list, 2, 2));
    *DDS_LongSeq_get_reference(&policy.asynchronous_batch_thread.cpu_list, 0) = 3;
    *DDS_LongSeq_get_reference(&policy.asynchronous_batch_thread.cpu_list, 1) = 1;
    DDS_AsynchronousPublisherQosPolicy copy;
    DDS_AsynchronousPublisherQosPolicy_get_default(&copy);
    ASSERT_EQ(&copy, DDS_AsynchronousPublisherQosPolicy_copy(&copy, &policy));
    EXPECT_TRUE(DDS_AsynchronousPublisherQosPolicy_equals(&copy, &policy));
    *DDS_LongSeq_get_reference(&copy.asynchronous_batch_thread.cpu_list, 0) = 1;
    *DDS_LongSeq_get_reference(&copy.asynchronous_batch_thread.cpu_list, 1) = 3;
    EXPECT_TRUE(DDS_AsynchronousPublisherQosPolicy_equals(&copy, &policy));
    copy.disable_topic_query_publication = DDS_BOOLEAN_TRUE;
    EXPECT_FALSE(DDS_AsynchronousPublisherQosPolicy_equals(&copy, &policy));
    DDS_AsynchronousPublisherQosPolicy_finalize(&copy);
    PolicyLogCapture log;
    EXPECT_EQ(nullptr, DDS_AsynchronousPublisherQosPolicy_copy(nullptr, &policy));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: self"));
}

TEST_F(AsynchronousPublisherTest, CoreConversionsRoundTripAndRefuseAnUnknownBlockingKind)
{
    policy.disable_asynchronous_write = 7;
    policy.disable_asynchronous_batch = DDS_BOOLEAN_TRUE;
    ASSERT_TRUE(DDS_LongSeq_ensure_length(&policy.thread.cpu_list, 1, 1));
    *DDS_LongSeq_get_reference(&policy.thread.cpu_list, 0) = 5;
    PRESAsynchronousPublisherQosPolicy core;
    ASSERT_EQ(DDS_RETCODE_OK, AsynchronousPublisherQosPolicy_to_presentation_qos_policy(&policy, &core));
    EXPECT_EQ(0, core.disableAsynchronousWrite);
    EXPECT_EQ(1, core.disableAsynchronousBatch);
    EXPECT_EQ(1, core.thread.cpuBitmap.cpuCount);
    DDS_AsynchronousPublisherQosPolicy back;
    DDS_AsynchronousPublisherQosPolicy_get_default(&back);
    ASSERT_EQ(DDS_RETCODE_OK, AsynchronousPublisherQosPolicy_from_presentation_qos_policy(&back, &core));
    EXPECT_EQ(5, DDS_LongSeq_get(&back.thread.cpu_list, 0));
    EXPECT_EQ(DDS_BOOLEAN_TRUE, back.disable_asynchronous_batch);

    policy.asynchronous_batch_blocking_kind = (DDS_ThreadBlockingKind)2;
    policy.topic_query_publication_thread.priority = 9;
    PolicyLogCapture log;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, AsynchronousPublisherQosPolicy_to_presentation_qos_policy(&policy, &core));
    EXPECT_EQ(9, core.topicQueryPublicationThread.priority);
    EXPECT_TRUE(log.contains("ERROR: Failed to set blocking kind (unknown kind)"));
    core.asynchronousBatchBlockingKind = 5;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, AsynchronousPublisherQosPolicy_from_presentation_qos_policy(&back, &core));
    DDS_AsynchronousPublisherQosPolicy_finalize(&back);
}
