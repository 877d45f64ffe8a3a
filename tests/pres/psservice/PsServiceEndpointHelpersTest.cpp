#include <gtest/gtest.h>
#include <string.h>

#include "osapi/Heap.h"
#include "pres/psservice/PsServiceFixture.h"
#include "transport/Transport.h"
#include "transport/Udp.h"

namespace {

/* The fixture's UDPv4 plug-in with its loopback setting from the test's parameter. */
class PsServiceLoopbackFlagsTest : public PsServiceFixture, public ::testing::WithParamInterface<int32_t> {
protected:
    void configureUdp(HUVA_Transport_UDP_Property_t *udpProperty) override
    {
        udpProperty->ignore_loopback_interface = GetParam();
    }
    /* A plug-in that stands for shared memory: the configurator only asks for its class. */
    bool installSharedMemory()
    {
        memset(&shmemProperty, 0, sizeof(shmemProperty));
        shmemProperty.classid = HUVA_TRANSPORT_CLASSID_SHMEM;
        memset(&shmem, 0, sizeof(shmem));
        shmem.property = &shmemProperty;
        return QELNetioConfigurator_installTransportPlugin(configurator, &shmemHandle, &shmem, nullptr, nullptr,
                                                           worker) != 0;
    }

    HUVA_Transport_Property_t shmemProperty;
    HUVA_Transport_Plugin shmem;
    REDAWeakReference shmemHandle = REDA_WEAK_REFERENCE_INITIALIZER;
};

TEST_P(PsServiceLoopbackFlagsTest, OnlyAnAutomaticUdpBesideSharedMemoryIgnoresLoopback)
{
    ASSERT_NE(nullptr, create());
    int32_t ipv4 = -7;
    int32_t ipv6 = -7;
    PRESPsService_getLoopbackIgnoreFlags(service, worker, &ipv4, &ipv6);
    EXPECT_EQ(0, ipv4);
    EXPECT_EQ(0, ipv6);

    ASSERT_TRUE(installSharedMemory());
    PRESPsService_getLoopbackIgnoreFlags(service, worker, &ipv4, &ipv6);
    EXPECT_EQ(GetParam() == -1 ? 1 : 0, ipv4);
    EXPECT_EQ(0, ipv6); /* no UDPv6 plug-in installed */
    EXPECT_TRUE(QELNetioConfigurator_uninstallTransportPlugin(configurator, &shmemHandle, worker));
}

INSTANTIATE_TEST_SUITE_P(LoopbackSettings, PsServiceLoopbackFlagsTest, ::testing::Values(-1, 0, 1));

TEST(PsServiceEndpointHelpersTest, AFlowControllerGivesItsTokenBucket)
{
    PRESFlowController controller;
    memset(&controller, 0, sizeof(controller));
    int bucket = 0;
    controller.tokenBucket = (QELEventJobDispatcherTokenBucket *)&bucket;
    EXPECT_EQ((void *)&bucket, (void *)PRESFlowController_getTokenBucket(&controller));
    EXPECT_EQ(nullptr, PRESFlowController_getTokenBucket(nullptr));
}

/* Three lists, each with a walk in progress, and the nodes of one matched pair spread over them. */
struct NodeLists {
    NodeLists()
    {
        for (REDAInlineList &list : lists) {
            REDAInlineList_init(&list);
        }
        for (REDAInlineListNode &node : others) {
            memset(&node, 0, sizeof(node));
        }
    }
    REDAInlineList lists[3];
    REDAInlineListNode others[3];
};

TEST(PsServiceEndpointHelpersTest, ReleasedNodesLeaveTheirListsAndWalksGoOnPastThem)
{
    NodeLists l;
    PRESPsServiceMatchNode *nodes = nullptr;
    ASSERT_TRUE(QELOsapiHeap_allocateArray(&nodes, 3, PRESPsServiceMatchNode));
    memset(nodes, 0, 3 * sizeof(*nodes));
    int word = 0;
    /* list 0: other, node 0 (the walk stands at node 0, another node follows) */
    REDAInlineList_addNodeToBackEA(&l.lists[0], &l.others[0]);
    REDAInlineList_addNodeToBackEA(&l.lists[0], &nodes[0].node);
    REDAInlineList_addNodeToBackEA(&l.lists[0], &l.others[1]);
    l.lists[0].userData = &nodes[0].node;
    /* list 1: node 1 alone, the walk at it: nothing follows, so the walk ends */
    REDAInlineList_addNodeToBackEA(&l.lists[1], &nodes[1].node);
    l.lists[1].userData = &nodes[1].node;
    /* list 2: the walk stands at another node */
    REDAInlineList_addNodeToBackEA(&l.lists[2], &nodes[2].node);
    REDAInlineList_addNodeToBackEA(&l.lists[2], &l.others[2]);
    l.lists[2].userData = &l.others[2];
    for (int i = 0; i < 3; ++i) {
        nodes[i].word = &word;
    }

    /* Freed: three nodes live in an array of their own (the sanitizer catches a leak or a double free). */
    PRESPsService_releaseNodeArray(nodes, 3);

    EXPECT_EQ(2, REDAInlineList_getSize(&l.lists[0]));
    EXPECT_EQ(&l.others[1], l.others[0].next);
    EXPECT_EQ(&l.others[0], l.others[1].prev);
    EXPECT_EQ(&l.others[1], REDAInlineList_getLast(&l.lists[0]));
    EXPECT_EQ((void *)&l.others[1], l.lists[0].userData);
    EXPECT_EQ(0, REDAInlineList_getSize(&l.lists[1]));
    EXPECT_EQ(nullptr, REDAInlineList_getFirst(&l.lists[1]));
    EXPECT_EQ(nullptr, l.lists[1].userData);
    EXPECT_EQ(1, REDAInlineList_getSize(&l.lists[2]));
    EXPECT_EQ(&l.others[2], REDAInlineList_getFirst(&l.lists[2]));
    EXPECT_EQ((void *)&l.others[2], l.lists[2].userData);
}

TEST(PsServiceEndpointHelpersTest, OneOrTwoNodesStayWithTheirOwnerCleared)
{
    NodeLists l;
    PRESPsServiceMatchNode inOwner[2];
    memset(inOwner, 0, sizeof(inOwner));
    int word = 0;
    REDAInlineList_addNodeToFrontEA(&l.lists[0], &inOwner[0].node);
    inOwner[0].word = &word;
    inOwner[1].word = &word; /* on no list */
    PRESPsService_releaseNodeArray(inOwner, 2);
    for (const PRESPsServiceMatchNode &node : inOwner) {
        EXPECT_EQ(nullptr, node.word);
        EXPECT_EQ(nullptr, node.node.list);
        EXPECT_EQ(nullptr, node.node.next);
        EXPECT_EQ(nullptr, node.node.prev);
    }
    EXPECT_EQ(0, REDAInlineList_getSize(&l.lists[0]));
    EXPECT_EQ(nullptr, REDAInlineList_getLast(&l.lists[0]));
}

} // namespace
