#include <vector>

#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/psservice/PsServiceFixture.h"
#include "pres/psservice/PsServiceRemoteEndpoint.h"

namespace {

/* Local writer records and writer-side match records made by hand, as linking would leave them. */
class PsServiceWriterMatchIteratorTest : public PsServiceFixture {
protected:
    void SetUp() override
    {
        PsServiceFixture::SetUp();
        ASSERT_NE(nullptr, create());
    }
    REDAWeakReference addWriter(uint32_t objectId)
    {
        REDACursor *cursor = PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_WRITER, 0, worker);
        EXPECT_NE(nullptr, cursor);
        const uint32_t key[2] = {0x108u, objectId};
        std::vector<char> ro(sizeof(PRESPsServiceEndpointRO), 0);
        REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
        void *rw = REDACursor_assertAndModifyReadWriteArea(cursor, nullptr, nullptr, &reference, key, ro.data(),
                                                           service->tableEA);
        EXPECT_NE(nullptr, rw);
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
        return reference;
    }
    void addMatch(const MIGRtpsGuid &remote, uint32_t writerId, const REDAWeakReference &writer, int32_t state,
                  int32_t matched, bool cryptoWaiting = false)
    {
        REDACursor *cursor =
            PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 0, worker);
        ASSERT_NE(nullptr, cursor);
        const PRESPsServiceMatchKey key = {
            {remote.prefix.hostId, remote.prefix.appId, remote.prefix.instanceId, remote.objectId}, writerId};
        PRESPsServiceMatchRO ro;
        memset(&ro, 0, sizeof(ro));
        ro.localEndpoint = writer;
        ro.remoteEndpoint.slot = -1;
        PRESPsServiceMatchRW *rw = (PRESPsServiceMatchRW *)REDACursor_assertAndModifyReadWriteArea(
            cursor, nullptr, nullptr, nullptr, &key, &ro, service->tableEA);
        ASSERT_NE(nullptr, rw);
        rw->state = state;
        rw->matched = matched;
        rw->security.remoteCryptoHandle = cryptoWaiting ? (PRESSecurityHandle)&rw->tokensComplete : nullptr;
        rw->tokensComplete = 0;
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
    }
    std::vector<uint32_t> walk(const MIGRtpsGuid &remote)
    {
        std::vector<uint32_t> seen;
        PRESPsServiceWriterMatchingRemoteReaderIterator iterator;
        memset(&iterator, 0, sizeof(iterator));
        EXPECT_TRUE(PRESPsService_getWriterMatchingRemoteReaderIterator(service, &iterator, &remote, worker));
        while (PRESPsServiceWriterMatchingRemoteReaderIterator_findNext(&iterator, worker)) {
            seen.push_back(((const PRESPsServiceMatchKey *)REDACursor_getKey(iterator.matchCursor))->localObjectId);
            /* The writer cursor stands on the match's writer. */
            const uint32_t *writerKey = (const uint32_t *)REDACursor_getKey(iterator.writerCursor);
            EXPECT_EQ(seen.back(), writerKey[1]);
        }
        /* After the end a further call starts again from the first record. */
        const bool again = PRESPsServiceWriterMatchingRemoteReaderIterator_findNext(&iterator, worker) != 0;
        EXPECT_EQ(!seen.empty(), again);
        PRESPsService_finishIteratorCursors(&iterator);
        EXPECT_EQ(0, iterator.startedCount);
        return seen;
    }
};

TEST_F(PsServiceWriterMatchIteratorTest, OnlyLinkedMatchesThatCarryDataAreVisited)
{
    const MIGRtpsGuid reader = {{7, 8, 9}, 0x107u};
    const MIGRtpsGuid other = {{7, 8, 9}, 0x207u};
    EXPECT_TRUE(walk(reader).empty());
    const uint32_t ids[] = {0x102u, 0x202u, 0x302u, 0x402u, 0x502u, 0x602u, 0x702u};
    REDAWeakReference writers[7];
    for (int i = 0; i < 7; ++i) {
        writers[i] = addWriter(ids[i]);
    }
    addMatch(reader, 0x102u, writers[0], PRES_PS_SERVICE_MATCH_STATE_ACTIVE, 1);
    addMatch(reader, 0x202u, writers[1], PRES_PS_SERVICE_MATCH_STATE_ACTIVE, 0);
    addMatch(reader, 0x302u, writers[2], PRES_PS_SERVICE_MATCH_STATE_UNLINKED, 1);
    addMatch(reader, 0x402u, writers[3], PRES_PS_SERVICE_MATCH_STATE_REMOVING, 1);
    addMatch(reader, 0x502u, writers[4], PRES_PS_SERVICE_MATCH_STATE_ACTIVE, 1, true);
    addMatch(reader, 0x602u, writers[5], PRES_PS_SERVICE_MATCH_STATE_ACTIVE, 1);
    addMatch(other, 0x702u, writers[6], PRES_PS_SERVICE_MATCH_STATE_ACTIVE, 1);
    EXPECT_EQ((std::vector<uint32_t>{0x102u, 0x602u}), walk(reader));
    EXPECT_EQ((std::vector<uint32_t>{0x702u}), walk(other));
}

TEST_F(PsServiceWriterMatchIteratorTest, APoolSequenceTakesOneBuffer)
{
    REDAFastBufferPool *pool = service->pools[PRES_PS_SERVICE_POOL_REMOTE_READER_USER_DATA];
    PRESSequence sequence = {9, 9, nullptr};
    ASSERT_TRUE(PRESPsService_initializePoolSequence(&sequence, pool, 12));
    EXPECT_EQ(12, sequence.maximum);
    EXPECT_EQ(0, sequence.length);
    EXPECT_NE(nullptr, sequence.buffer);
    REDAFastBufferPool_returnBuffer(pool, sequence.buffer);
    EXPECT_FALSE(PRESPsService_initializePoolSequence(&sequence, nullptr, 12));
}

} // namespace
