#include <gtest/gtest.h>

#include <string.h>

#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/Status.h"
#include "dds/qos/QosPolicyId.h"
#include "pres/participant/Participant.h"

namespace {

DDS_InstanceHandle_t handleWithByte(DDS_Octet byte)
{
    DDS_InstanceHandle_t handle;
    memset(&handle, 0, sizeof(handle));
    handle.value[0] = byte;
    handle.value[15] = byte;
    handle.length = 16;
    handle.kind = 1;
    return handle;
}

struct ReasonCase {
    DDS_Long reason;
    DDS_Long expected;
    DDS_ReturnCode_t result;
};

TEST(StatusConversion, SampleLostKeepsKnownReasonsOnly)
{
    const ReasonCase cases[] = {{0, 0, 0}, {12, 12, 0}, {13, 0, 1}, {-1, 0, 1}};
    for (const ReasonCase &c : cases) {
        DdsLogCapture log;
        DDS_PresentationSampleLostStatus source = {7, 2, c.reason};
        DDS_SampleLostStatus status = {-1, -1, -1};
        EXPECT_EQ(DDS_SampleLostStatus_from_presentation_status(&status, &source), c.result) << c.reason;
        EXPECT_EQ(status.last_reason, c.expected) << c.reason;
        /* The counts are carried whatever the reason. */
        EXPECT_EQ(status.total_count, 7);
        EXPECT_EQ(status.total_count_change, 2);
        EXPECT_EQ(log.contains("ERROR: Failed to get SampleLostStatus (unknown kind)"), c.result != 0) << c.reason;
    }
}

TEST(StatusConversion, SampleRejectedKeepsKnownReasonsOnly)
{
    const ReasonCase cases[] = {{3, 3, 0}, {10, 10, 0}, {11, 0, 1}};
    for (const ReasonCase &c : cases) {
        DdsLogCapture log;
        DDS_PresentationSampleRejectedStatus source = {4, 1, c.reason, handleWithByte(0x5a)};
        DDS_SampleRejectedStatus status;
        memset(&status, 0xff, sizeof(status));
        EXPECT_EQ(DDS_SampleRejectedStatus_from_presentation_status(&status, &source), c.result) << c.reason;
        EXPECT_EQ(status.last_reason, c.expected);
        EXPECT_EQ(status.total_count, 4);
        EXPECT_EQ(status.total_count_change, 1);
        EXPECT_EQ(memcmp(&status.last_instance_handle, &source.lastInstanceHandle, sizeof(DDS_InstanceHandle_t)), 0);
        EXPECT_EQ(log.contains("SampleRejectedStatus (unknown kind)"), c.result != 0);
    }
}

TEST(StatusConversion, IncompatibleQosKeepsCountedPoliciesInOrder)
{
    DDS_PresentationIncompatibleQosStatus source;
    memset(&source, 0, sizeof(source));
    source.totalCount = 5;
    source.totalCountChange = 3;
    source.lastPolicyId = 2;
    for (DDS_UnsignedLong i = 0; i < DDS_PRESENTATION_INCOMPATIBLE_QOS_POLICY_COUNT; ++i) {
        source.policies[i].policy_id = i + 1;
    }
    source.policies[1].count = 4;
    source.policies[6].count = 1;

    DDS_RequestedIncompatibleQosStatus status;
    memset(&status, 0, sizeof(status));
    DDS_QosPolicyCountSeq_initialize(&status.policies);
    ASSERT_EQ(DDS_RequestedIncompatibleQosStatus_from_presentation_status(&status, &source), DDS_RETCODE_OK);
    EXPECT_EQ(status.total_count, 5);
    EXPECT_EQ(status.total_count_change, 3);
    EXPECT_EQ(status.last_policy_id, DDS_QosPolicyId_from_presentation_idI(2));
    ASSERT_EQ(DDS_QosPolicyCountSeq_get_length(&status.policies), 2);
    EXPECT_EQ(DDS_QosPolicyCountSeq_get_reference(&status.policies, 0)->policy_id,
              DDS_QosPolicyId_from_presentation_idI(2));
    EXPECT_EQ(DDS_QosPolicyCountSeq_get_reference(&status.policies, 0)->count, 4);
    EXPECT_EQ(DDS_QosPolicyCountSeq_get_reference(&status.policies, 1)->policy_id,
              DDS_QosPolicyId_from_presentation_idI(7));

    /* A status converted again into the same record (the forwarders reuse theirs) with no last policy: empty. */
    source.lastPolicyId = 0;
    ASSERT_EQ(DDS_RequestedIncompatibleQosStatus_from_presentation_status(&status, &source), DDS_RETCODE_OK);
    EXPECT_EQ(status.last_policy_id, 0);
    EXPECT_EQ(DDS_QosPolicyCountSeq_get_length(&status.policies), 0);
    EXPECT_EQ(DDS_RequestedIncompatibleQosStatus_finalize(&status), DDS_RETCODE_OK);
}

TEST(StatusConversion, ShapedCopiesFillEveryField)
{
    DDS_PresentationChangedStatus changed = {{1, 2, 3, 4}, {7, 8}, handleWithByte(9)};
    DDS_LivelinessChangedStatus liveliness;
    DDS_LivelinessChangedStatus_from_presentation_status(&liveliness, &changed);
    EXPECT_EQ(liveliness.alive_count, 1);
    EXPECT_EQ(liveliness.not_alive_count, 2);
    EXPECT_EQ(liveliness.alive_count_change, 3);
    EXPECT_EQ(liveliness.not_alive_count_change, 4);
    EXPECT_EQ(liveliness.last_publication_handle.value[15], 9);

    /* The presentation record's order: total, its change, current, peak, current's change, handle. */
    DDS_PresentationMatchedStatus matched = {10, 1, 3, 6, -1, handleWithByte(4)};
    DDS_SubscriptionMatchedStatus subscription;
    DDS_SubscriptionMatchedStatus_from_presentation_status(&subscription, &matched);
    EXPECT_EQ(subscription.total_count, 10);
    EXPECT_EQ(subscription.current_count, 3);
    EXPECT_EQ(subscription.current_count_change, -1);
    EXPECT_EQ(subscription.current_count_peak, 6);
    EXPECT_EQ(subscription.last_publication_handle.value[15], 4);
    EXPECT_EQ(subscription.last_publication_handle.kind, 1);

    DDS_PresentationReliableWriterCacheChangedStatus cache = {99, {{0, 1, 2}, {0, 3, 4}, {0, 5, 6}, {0, 7, 8}}, 11, 12};
    DDS_ReliableWriterCacheChangedStatus writerCache;
    DDS_ReliableWriterCacheChangedStatus_from_presentation_status(&writerCache, &cache);
    EXPECT_EQ(writerCache.empty_reliable_writer_cache.total_count, 1);
    EXPECT_EQ(writerCache.empty_reliable_writer_cache.total_count_change, 2);
    EXPECT_EQ(writerCache.high_watermark_reliable_writer_cache.total_count, 7);
    EXPECT_EQ(writerCache.high_watermark_reliable_writer_cache.total_count_change, 8);
    EXPECT_EQ(writerCache.unacknowledged_sample_count, 11);
    EXPECT_EQ(writerCache.unacknowledged_sample_count_peak, 12);
}

TEST(StatusFinalize, NullIsRefusedAndValidStatusIsUntouched)
{
    DdsLogCapture log;
    EXPECT_EQ(DDS_PublicationMatchedStatus_finalize(nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: self"));
    EXPECT_EQ(DDS_OfferedIncompatibleQosStatus_finalize(nullptr), DDS_RETCODE_BAD_PARAMETER);

    DDS_PublicationMatchedStatus status = {1, 2, 3, 4, handleWithByte(1), 5};
    DDS_PublicationMatchedStatus copy = status;
    EXPECT_EQ(DDS_PublicationMatchedStatus_finalize(&status), DDS_RETCODE_OK);
    EXPECT_EQ(memcmp(&status, &copy, sizeof(status)), 0);
}

} // namespace
