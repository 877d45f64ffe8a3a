#include <algorithm>

#include "WriterHistoryMemoryFixture.h"
#include "support/SkiplistNodesInUse.h"
#include "writer_history/WriterHistoryMemoryVirtualWriterInfo.h"

namespace {

MIGRtpsGuid originalGuid()
{
    MIGRtpsGuid guid;
    memset(&guid, 0, sizeof(guid));
    guid.prefix.hostId = 5;
    guid.objectId = 0x202;
    return guid;
}

struct Summary {
    bool own;
    int32_t session;
    int64_t firstVirtual, lastVirtual, firstSession, lastSession;
    bool operator==(const Summary &o) const
    {
        return own == o.own && session == o.session && firstVirtual == o.firstVirtual && lastVirtual == o.lastVirtual &&
               firstSession == o.firstSession && lastSession == o.lastSession;
    }
};

std::ostream &operator<<(std::ostream &out, const Summary &s)
{
    return out << "{" << (s.own ? "own" : "original") << " s" << s.session << " v" << s.firstVirtual << "-"
               << s.lastVirtual << " " << s.firstSession << "-" << s.lastSession << "}";
}

class VirtualWriterInfoTest : public WriterHistoryMemoryTest {
protected:
    void SetUp() override
    {
        WriterHistoryMemoryTest::SetUp();
        property_.keepVirtualWriterInfoList = 1;
        property_.initialVirtualWriters = 2;
        property_.maxVirtualWriters = -1;
        property_.virtualWriterIncrement = -1;
    }
    std::vector<Summary> summaries()
    {
        std::vector<Summary> out;
        for (REDASkiplistNode *n = REDASkiplist_getFirstNode(&history()->virtualWriterInfoList); n != nullptr;
             n = REDASkiplistNode_getNext(n)) {
            const WriterHistoryMemoryVirtualWriterNode *node =
                static_cast<const WriterHistoryMemoryVirtualWriterNode *>(n->userData);
            out.push_back({memcmp(&node->virtualWriterGuid, &writerGuid_, sizeof(MIGRtpsGuid)) == 0, node->sessionIndex,
                           REDASequenceNumber_toInt64(&node->info.firstVirtualSn),
                           REDASequenceNumber_toInt64(&node->info.lastVirtualSn),
                           REDASequenceNumber_toInt64(&node->info.firstSessionSn),
                           REDASequenceNumber_toInt64(&node->info.lastSessionSn)});
        }
        return out;
    }
    int32_t announced(int32_t session)
    {
        return REDAInlineList_getSize(&history()->sessionVirtualWriterInfos[session]);
    }
    int32_t addOriginal(int64_t virtualSn)
    {
        HUVA_WriterHistory_OriginalWriterInfo original = {originalGuid(), REDASequenceNumber_fromInt64(virtualSn)};
        return add(1, 0, nullptr, &original);
    }
    void acknowledge(int32_t session, int64_t upTo)
    {
        int32_t freed = 0;
        const REDASequenceNumber next = REDASequenceNumber_fromInt64(upTo + 1);
        ASSERT_EQ(0, table_->change_first_non_reclaimable_sn(table_, &freed, nullptr, handle_, session, nullptr, 0,
                                                             &next, nullptr));
    }
};

TEST_F(VirtualWriterInfoTest, OwnSamplesFollowTheOldestAndNewestStoredSample)
{
    ASSERT_EQ(0, create());
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(0, add(1));
    }
    EXPECT_EQ(summaries(), (std::vector<Summary>{{true, 0, 1, 3, 1, 3}}));
    EXPECT_EQ(announced(0), 1);
    acknowledge(0, 1);
    EXPECT_EQ(summaries(), (std::vector<Summary>{{true, 0, 2, 3, 2, 3}}));
    acknowledge(0, 3);
    EXPECT_TRUE(summaries().empty());
    EXPECT_EQ(announced(0), 0);
}

TEST_F(VirtualWriterInfoTest, AnOriginalWritersEmptiedNodeStaysOnlyUnderExplicitAcknowledgement)
{
    const struct {
        int32_t ackKind;
        std::vector<Summary> afterRemoval;
    } cases[] = {
        {1, {}},
        {2, {{false, 0, 8, 7, 2, 1}}},
    };
    for (const auto &c : cases) {
        property_.ackKind = c.ackKind;
        ASSERT_EQ(0, create());
        ASSERT_EQ(0, addOriginal(7));
        /* The own node of a single sample: silent under explicit acknowledgement, but listed. */
        ASSERT_EQ(summaries().size(), 2u) << "ackKind " << c.ackKind;
        EXPECT_EQ(announced(0), c.ackKind == 2 ? 1 : 2);
        acknowledge(0, 1);
        EXPECT_EQ(summaries(), c.afterRemoval) << "ackKind " << c.ackKind;
        EXPECT_EQ(announced(0), c.ackKind == 2 ? 1 : 0);
    }
}

TEST_F(VirtualWriterInfoTest, EverySessionsIdentitiesLeaveWithTheSample)
{
    property_.sessionCount = 2;
    callbacks_.evaluateSample = evaluateSample; /* every session takes every sample */
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, addOriginal(40));
    ASSERT_EQ(0, addOriginal(41));
    const std::vector<Summary> both = {
        {true, 0, 1, 2, 1, 2}, {true, 1, 1, 2, 1, 2}, {false, 0, 40, 41, 1, 2}, {false, 1, 40, 41, 1, 2}};
    std::vector<Summary> got = summaries();
    std::sort(got.begin(), got.end(),
              [](const Summary &a, const Summary &b) { return a.own != b.own ? a.own : a.session < b.session; });
    EXPECT_EQ(got, both);
    acknowledge(0, 1);
    acknowledge(1, 1);
    EXPECT_EQ(summaries().size(), 4u);
    for (const Summary &s : summaries()) {
        EXPECT_EQ(s.firstSession, 2) << s;
    }
    acknowledge(0, 2);
    acknowledge(1, 2);
    EXPECT_TRUE(summaries().empty()) << "no identity of either session may stay behind";
}

/* A writer lives long, its virtual writers' samples come and go: each emptied node gives its list node back. */
TEST_F(VirtualWriterInfoTest, NodesEmptiedInTurnTakeNoListNodesForGood)
{
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, addOriginal(1));
    acknowledge(0, 1);
    ASSERT_TRUE(summaries().empty());
    const int32_t settled = nodesInUse(history()->virtualWriterInfoListDescription);
    for (int64_t sn = 2; sn <= 50; ++sn) {
        ASSERT_EQ(0, addOriginal(sn));
        acknowledge(0, sn);
        ASSERT_TRUE(summaries().empty()) << sn;
    }
    EXPECT_EQ(nodesInUse(history()->virtualWriterInfoListDescription), settled);
}

} // namespace

TEST_F(VirtualWriterInfoTest, AKeptEmptyNodeSurvivesAnAddThatRunsOutOfIdentities)
{
    property_.ackKind = 2;
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, addOriginal(7));
    acknowledge(0, 1);
    const std::vector<Summary> kept = {{false, 0, 8, 7, 2, 1}};
    ASSERT_EQ(summaries(), kept);
    ASSERT_EQ(1, announced(0));

    /* One identity left and no growth: the own writer's identity is taken, the original writer's is not. */
    REDAFastBufferPool *pool = history()->virtualSampleIdentityPool;
    const int32_t growth = pool->nextGrowth;
    pool->nextGrowth = 0;
    std::vector<void *> taken;
    while (pool->freeTop > 0) {
        taken.push_back(REDAFastBufferPool_getBuffer(pool, -1));
    }
    EXPECT_NE(0, addOriginal(8));
    for (void *buffer : taken) {
        REDAFastBufferPool_returnBuffer(pool, buffer);
    }
    pool->nextGrowth = growth;

    /* The failed add leaves the node as it was: listed, announcing its empty range, once in its session. */
    EXPECT_EQ(summaries(), kept);
    ASSERT_EQ(1, announced(0));
    const WriterHistoryMemoryVirtualWriterNode *announcedNode = WriterHistoryMemoryVirtualWriterNode_fromSessionNode(
        REDAInlineList_getFirst(&history()->sessionVirtualWriterInfos[0]));
    ASSERT_NE(nullptr, REDASkiplist_getFirstNode(&history()->virtualWriterInfoList));
    EXPECT_EQ(REDASkiplist_getFirstNode(&history()->virtualWriterInfoList)->userData, announcedNode);

    ASSERT_EQ(0, addOriginal(9));
    const std::vector<Summary> after = {{false, 0, 9, 9, 2, 2}}; /* the failed add used no number */
    std::vector<Summary> originals;
    for (const Summary &s : summaries()) {
        if (!s.own) {
            originals.push_back(s);
        }
    }
    EXPECT_EQ(originals, after);
    EXPECT_EQ(1, announced(0));
}
