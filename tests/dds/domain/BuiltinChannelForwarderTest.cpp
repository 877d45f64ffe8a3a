#include <gtest/gtest.h>

#include <string.h>

#include "dds/domain/BuiltinChannelForwarder.h"
#include "dds/domain/BuiltinGenericMessage.h"
#include "dds/domain/BuiltinLocatorReachability.h"
#include "dds/domain/BuiltinLogCapture.h"
#include "reda/FastBufferPool.h"

namespace {

PRESPsServiceBuiltinChannelForwarder *forwarder()
{
    return DDS_BuiltinChannelForwarder_get_instance();
}

} // namespace

TEST(BuiltinChannelForwarder, TheOneTableHoldsItsSixOperationsInOrder)
{
    const PRESPsServiceBuiltinChannelForwarder *table = forwarder();
    ASSERT_EQ(table, DDS_BuiltinChannelForwarder_get_instance());
    EXPECT_TRUE(PRESPsServiceBuiltinChannelForwarder_isValid(table));
    EXPECT_EQ(&DDS_BuiltinChannelForwarder_create_sample, table->createSample);
    EXPECT_EQ(&DDS_BuiltinChannelForwarder_delete_sample, table->deleteSample);
    EXPECT_EQ(&DDS_BuiltinChannelForwarder_transform_sample_from_pres, table->transformSampleFromPres);
    EXPECT_EQ(&DDS_BuiltinChannelForwarder_return_sample_loan, table->returnSampleLoan);
    EXPECT_EQ(&DDS_BuiltinChannelForwarder_transform_sample_to_pres, table->transformSampleToPres);
    EXPECT_EQ(&DDS_BuiltinChannelForwarder_return_pres_sample_loan, table->returnPresSampleLoan);
}

/* A locator report goes out and comes back through the forwarder as through its plug-in. */
TEST(BuiltinChannelForwarder, LocatorReachabilityRequestsGoToTheirPlugin)
{
    const uint32_t guid[4] = {0x0A0B0C0Du, 1u, 2u, 0x1C1u};
    const PRESPsServiceBuiltinChannelSampleSource source = {guid, nullptr};
    DDS_ServiceRequest *request = (DDS_ServiceRequest *)forwarder()->createSample(
        forwarder(), "DDSServiceRequest", DDS_SERVICE_ID_LOCATOR_REACHABILITY, &source);
    ASSERT_NE(nullptr, request);
    EXPECT_EQ(DDS_SERVICE_ID_LOCATOR_REACHABILITY, request->service_id);
    EXPECT_EQ(0x0A, request->instance_id.value[0]);

    DDS_LocatorReachabilityPresNode nodes[2];
    memset(nodes, 0, sizeof(nodes));
    REDAInlineList list;
    REDAInlineList_init(&list);
    for (int i = 0; i < 2; ++i) {
        nodes[i].kind = 1;
        nodes[i].port = 7410u + (uint32_t)i;
        REDAInlineList_addNodeToBackEA(&list, &nodes[i].node);
    }
    ASSERT_TRUE(forwarder()->transformSampleFromPres(forwarder(), "DDSServiceRequest",
                                                     DDS_SERVICE_ID_LOCATOR_REACHABILITY, 0, request, &list));
    REDAFastBufferPoolProperty property = {{1, 4, 1}, QEL_FALSE, QEL_FALSE, QEL_FALSE, QEL_FALSE};
    REDAFastBufferPool *pool = REDAFastBufferPool_new((int32_t)sizeof(DDS_LocatorReachabilityPresNode), 8, &property);
    ASSERT_NE(nullptr, pool);
    DDS_LocatorReachabilityPresSample received;
    memset(&received, 0, sizeof(received));
    REDAInlineList_init(&received.locatorList);
    ASSERT_TRUE(forwarder()->transformSampleToPres(forwarder(), "DDSServiceRequest",
                                                   DDS_SERVICE_ID_LOCATOR_REACHABILITY, pool, &received, request));
    EXPECT_EQ(2, REDAInlineList_getSize(&received.locatorList));
    EXPECT_EQ(0, memcmp(guid, received.participantGuid, sizeof(guid)));
    EXPECT_TRUE(forwarder()->returnPresSampleLoan(forwarder(), "DDSServiceRequest", DDS_SERVICE_ID_LOCATOR_REACHABILITY,
                                                  pool, &received));
    EXPECT_EQ(0, REDAInlineList_getSize(&received.locatorList));
    forwarder()->deleteSample(forwarder(), "DDSServiceRequest", DDS_SERVICE_ID_LOCATOR_REACHABILITY, nullptr, request);
    REDAFastBufferPool_delete(pool);
}

/* Refusals: the caller keeps its arguments and reads the reason in the log. */
TEST(BuiltinChannelForwarder, UnhandledIdsAndTopicsAreRefusedByName)
{
    const uint32_t guid[4] = {1u, 2u, 3u, 0x1C1u};
    const PRESPsServiceBuiltinChannelSampleSource source = {guid, nullptr};
    const struct {
        const char *topic;
        int32_t id;
        const char *expected;
    } cases[] = {
        {"DDSServiceRequest", DDS_SERVICE_ID_TOPIC_QUERY, "unexpected service-id"},
        {"DDSServiceRequest", 7, "unexpected service-id"},
        {"DDSServiceRequests", DDS_SERVICE_ID_LOCATOR_REACHABILITY, "unexpected channel topic name"},
        {"ddsservicerequest", DDS_SERVICE_ID_LOCATOR_REACHABILITY, "unexpected channel topic name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.topic) + " " + std::to_string(c.id));
        DdsLogCapture log;
        EXPECT_EQ(nullptr, forwarder()->createSample(forwarder(), c.topic, c.id, &source));
        EXPECT_FALSE(forwarder()->transformSampleFromPres(forwarder(), c.topic, c.id, 0, nullptr, nullptr));
        EXPECT_TRUE(log.contains(c.expected)) << log.output();
    }
    /* a loan of DDS samples is never given out, and generic messages lend the presentation nothing */
    DdsLogCapture log;
    EXPECT_FALSE(forwarder()->returnSampleLoan(forwarder(), "DDSServiceRequest", 2, nullptr));
    EXPECT_FALSE(forwarder()->returnPresSampleLoan(forwarder(), "[ParticipantGenericMessage]", 1, nullptr, nullptr));
    EXPECT_TRUE(log.contains("unexpected channel topic name"));
}

TEST(BuiltinChannelForwarder, GenericMessagesConvertThroughTheMessagePlugin)
{
    DDS_ParticipantGenericMessage message;
    memset(&message, 0, sizeof(message));
    message.message_identity.source_guid.value[3] = 0x11;
    message.message_identity.sequence_number = {0, 9u};
    PRESSecurityMessageMetadata pres;
    memset(&pres, 0, sizeof(pres));
    ASSERT_TRUE(
        forwarder()->transformSampleToPres(forwarder(), "[ParticipantGenericMessage]", 1, nullptr, &pres, &message));
    EXPECT_EQ(0x11u, pres.identity.guid[0]);
    EXPECT_EQ(9u, pres.identity.sequenceNumber.low);
    pres.relatedIdentity.sequenceNumber.low = 4;
    ASSERT_TRUE(
        forwarder()->transformSampleFromPres(forwarder(), "[ParticipantGenericMessage]", 1, 0, &message, &pres));
    EXPECT_EQ(4u, message.related_message_identity.sequence_number.low);
}
