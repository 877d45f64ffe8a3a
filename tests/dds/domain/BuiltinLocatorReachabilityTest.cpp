#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "dds/domain/BuiltinLocatorReachability.h"
#include "dds/domain/BuiltinLogCapture.h"
#include "reda/FastBufferPool.h"

namespace {

struct NodePool {
    REDAFastBufferPool *pool;
    explicit NodePool(int32_t maximal)
    {
        REDAFastBufferPoolProperty property = {{1, maximal, 1}, QEL_FALSE, QEL_FALSE, QEL_FALSE, QEL_FALSE};
        pool = REDAFastBufferPool_new((int32_t)sizeof(DDS_LocatorReachabilityPresNode), 8, &property);
    }
    ~NodePool() { REDAFastBufferPool_delete(pool); }
};

struct PresSample {
    DDS_LocatorReachabilityPresSample sample;
    PresSample()
    {
        memset(&sample, 0, sizeof(sample));
        REDAInlineList_init(&sample.locatorList);
    }
};

std::vector<DDS_Long> kindsOf(const REDAInlineList &list)
{
    std::vector<DDS_Long> kinds;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&list); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        kinds.push_back(((DDS_LocatorReachabilityPresNode *)node)->kind);
    }
    return kinds;
}

} // namespace

TEST(BuiltinLocatorReachability, ListComesBackReversedWithTheParticipantGuid)
{
    const uint32_t guid[4] = {0x01020304u, 0x05060708u, 0x090A0B0Cu, 0x000001C1u};
    DDS_ServiceRequest *request = DDS_LocatorReachabilityPlugin_create_sample(guid);
    ASSERT_NE(nullptr, request);
    EXPECT_EQ(DDS_SERVICE_ID_LOCATOR_REACHABILITY, request->service_id);
    EXPECT_EQ(0x01, request->instance_id.value[0]);
    EXPECT_EQ(0xC1, request->instance_id.value[15]);

    NodePool pool(8);
    PresSample out;
    DDS_LocatorReachabilityPresNode nodes[3];
    memset(nodes, 0, sizeof(nodes));
    REDAInlineList list;
    REDAInlineList_init(&list);
    for (int i = 0; i < 3; ++i) {
        nodes[i].kind = 'A' + i;
        nodes[i].port = 7400u + (uint32_t)i;
        nodes[i].address[15] = (DDS_Octet)(i + 1);
        REDAInlineList_addNodeToBackEA(&list, &nodes[i].node);
    }
    ASSERT_TRUE(DDS_LocatorReachabilityPlugin_transform_sample_from_pres(request, &list));
    EXPECT_EQ(24 + 3 * 24, DDS_OctetSeq_get_length(&request->request_body));
    ASSERT_TRUE(DDS_LocatorReachabilityPlugin_transform_sample_to_pres(&out.sample, pool.pool, request));
    EXPECT_EQ((std::vector<DDS_Long>{'C', 'B', 'A'}), kindsOf(out.sample.locatorList));
    EXPECT_EQ(3, REDAInlineList_getSize(&out.sample.locatorList));
    const DDS_LocatorReachabilityPresNode *first =
        (const DDS_LocatorReachabilityPresNode *)REDAInlineList_getFirst(&out.sample.locatorList);
    EXPECT_EQ(7402u, first->port);
    EXPECT_EQ(3, first->address[15]);
    EXPECT_EQ(0, memcmp(guid, out.sample.participantGuid, sizeof(guid)));
    EXPECT_TRUE(DDS_LocatorReachabilityPlugin_return_pres_sample_loan(&out.sample, pool.pool));
    EXPECT_EQ(0, REDAInlineList_getSize(&out.sample.locatorList));

    /* Refilled from an empty list: the body is the empty encoding. */
    REDAInlineList empty;
    REDAInlineList_init(&empty);
    ASSERT_TRUE(DDS_LocatorReachabilityPlugin_transform_sample_from_pres(request, &empty));
    const DDS_Octet expected[] = {0x00, 0x03, 0x00, 0x00, 0x01, 0x7f, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00,
                                  0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x7f, 0x00, 0x00};
    ASSERT_EQ((DDS_Long)sizeof(expected), DDS_OctetSeq_get_length(&request->request_body));
    EXPECT_EQ(0, memcmp(expected, DDS_OctetSeq_get_contiguous_bufferI(&request->request_body), sizeof(expected)));
    ASSERT_TRUE(DDS_LocatorReachabilityPlugin_transform_sample_to_pres(&out.sample, pool.pool, request));
    EXPECT_EQ(0, REDAInlineList_getSize(&out.sample.locatorList));
    EXPECT_TRUE(DDS_LocatorReachabilityPlugin_delete_sample(request));
}

TEST(BuiltinLocatorReachability, ZeroGuidIsLoggedAndUsed)
{
    DdsLogCapture log;
    const uint32_t zero[4] = {0, 0, 0, 0};
    DDS_ServiceRequest *request = DDS_LocatorReachabilityPlugin_create_sample(zero);
    ASSERT_NE(nullptr, request);
    EXPECT_TRUE(log.contains("unexpected invalid participant guid"));
    EXPECT_TRUE(DDS_LocatorReachabilityPlugin_delete_sample(request));
}

TEST(BuiltinLocatorReachability, PoolRunningOutKeepsTheNodesAlreadyAdded)
{
    const uint32_t guid[4] = {1, 2, 3, 4};
    DDS_ServiceRequest *request = DDS_LocatorReachabilityPlugin_create_sample(guid);
    ASSERT_NE(nullptr, request);
    DDS_LocatorReachabilityPresNode nodes[3];
    memset(nodes, 0, sizeof(nodes));
    REDAInlineList list;
    REDAInlineList_init(&list);
    for (auto &node : nodes) {
        REDAInlineList_addNodeToBackEA(&list, &node.node);
    }
    ASSERT_TRUE(DDS_LocatorReachabilityPlugin_transform_sample_from_pres(request, &list));

    NodePool pool(2);
    PresSample out;
    DdsLogCapture log;
    EXPECT_FALSE(DDS_LocatorReachabilityPlugin_transform_sample_to_pres(&out.sample, pool.pool, request));
    EXPECT_TRUE(log.contains("locator node buffer"));
    EXPECT_EQ(2, REDAInlineList_getSize(&out.sample.locatorList));
    EXPECT_TRUE(DDS_LocatorReachabilityPlugin_return_pres_sample_loan(&out.sample, pool.pool));
    /* Both nodes went back: two can be taken again. */
    void *a = REDAFastBufferPool_getBuffer(pool.pool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
    void *b = REDAFastBufferPool_getBuffer(pool.pool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
    EXPECT_NE(nullptr, a);
    EXPECT_NE(nullptr, b);
    REDAFastBufferPool_returnBuffer(pool.pool, a);
    REDAFastBufferPool_returnBuffer(pool.pool, b);

    /* A body that does not decode is refused. */
    DDS_OctetSeq_set_length(&request->request_body, 3);
    EXPECT_FALSE(DDS_LocatorReachabilityPlugin_transform_sample_to_pres(&out.sample, pool.pool, request));
    EXPECT_TRUE(log.contains("deserialize the LocatorReachabilityData"));
    EXPECT_TRUE(DDS_LocatorReachabilityPlugin_delete_sample(request));
}
