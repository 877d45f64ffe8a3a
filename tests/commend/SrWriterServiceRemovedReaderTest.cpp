#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "SrWriterReaderFixture.h"
#include "SrWriterServiceFixture.h"
#include "netio/SenderI.h"
#include "reda/FastBufferPool.h"

/* What a removed reader gives back: its share of the writer's destination group, its delayed NACK's bitmap. */

namespace {

class SrWriterRemovedReaderLocatorTest : public SrWriterLocatorFixture {
protected:
    /* A destination of the sender added to the writer's group, as a reader without multicast destinations gets. */
    REDAWeakReference destinationIn(QELNetioSenderDestinationGroup *group, uint32_t port)
    {
        QELNetioLocatorInfo info;
        memset(&info, 0, sizeof(info));
        info.locator.kind = 1;
        info.locator.address[12] = 10;
        info.locator.address[15] = 1;
        info.locator.port = port;
        REDAWeakReference out = REDA_WEAK_REFERENCE_INITIALIZER;
        QELBool excess = QEL_FALSE;
        int32_t pluginCount = 4;
        HUVA_Transport_Plugin *plugins[4] = {nullptr, nullptr, nullptr, nullptr};
        EXPECT_TRUE(
            QELNetioSender_addDestination(sender, &excess, &pluginCount, plugins, 4, &out, group, &info, worker));
        return out;
    }
    int32_t groupNodes(const REDAWeakReference &destination) const
    {
        int32_t count = 0;
        for (REDAInlineListNode *n = REDAInlineList_getFirst(&ro.base.destinationGroup->nodes); n != nullptr;
             n = REDAInlineListNode_getNext(n)) {
            const QELNetioSenderGroupNode *node = (const QELNetioSenderGroupNode *)n;
            count += REDAWeakReference_compare(&node->destination, &destination) == 0 ? 1 : 0;
        }
        return count;
    }
};

TEST_F(SrWriterRemovedReaderLocatorTest, AUnicastDestinationLeavesTheGroupItWasAddedToWhateverTheGroupCountIsNow)
{
    ASSERT_NE(nullptr, ro.base.destinationGroup);
    struct Case {
        bool addedToGroup;
        int32_t groupCountAtRemoval;
    };
    const Case cases[] = {{true, 1}, {true, 0}, {false, 0}, {false, 1}};
    uint32_t port = 7410;
    uint32_t objectId = 0x400;
    for (const Case &c : cases) {
        SCOPED_TRACE(port);
        const REDAWeakReference d = destinationIn(c.addedToGroup ? ro.base.destinationGroup : nullptr, port);
        Reader r = reader(objectId, 0, COMMEND_FILTER_INDEX_NONE, 0);
        r.rw.unicastDestinationWR[0] = d;
        r.rw.unicastDestinationInGroup[0] = c.addedToGroup ? 1 : 0;
        r.rw.unicastLocatorCount = 1;
        REDAWeakReference record = REDA_WEAK_REFERENCE_INITIALIZER;
        ASSERT_TRUE(assertUnicast(r, d, &record));
        ASSERT_TRUE(list(r, record));
        EXPECT_EQ(c.addedToGroup ? 1 : 0, groupNodes(d));
        /* The reader's multicast destinations changed since the destination was added. */
        r.rw.groupCount = c.groupCountAtRemoval;
        standOn(r);
        ASSERT_TRUE(COMMENDSrWriterService_removeRemoteReaderLocator(
            service, &r.rw.unicastDestinationWR[0], &kWriterKey, &ro, &rw, &r.ro, &r.rw, readers, locators, worker));
        EXPECT_EQ(0, groupNodes(d));
        QELNetioLocator at;
        memset(&at, 0, sizeof(at));
        EXPECT_FALSE(QELNetioSender_getLocatorFromWR(sender, &at, &d, worker)); /* the sender let it go */
        ++port;
        ++objectId;
    }
}

/* A writer that wrote 1 to 100 while its one reader heard nothing; NACKs are answered by the send-data event. */
class SrWriterRemovedReaderNackTest : public SrWriterReaderFixture {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        p->pushOnWrite = QEL_TRUE;
        p->samplesPerPiggybackHeartbeat = 1000;
    }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        recordWriterOutput();
        ASSERT_TRUE(createWriter(1, 0));
        ASSERT_TRUE(matchReader());
        ASSERT_NO_FATAL_FAILURE(writeOneTo(100));
        writerRead = writerSender.messages.size();
    }
    REDAFastBufferPool *bitmapPool()
    {
        REDACursor *cursor = REDACursorPerWorker_assertCursor(writerService->writerCursor[2], worker);
        EXPECT_TRUE(REDACursor_start(cursor, nullptr));
        EXPECT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &srWriter));
        const COMMENDSrLocalWriterRO *ro = (const COMMENDSrLocalWriterRO *)REDACursor_getReadOnlyArea(cursor);
        REDAFastBufferPool *pool = ro != nullptr ? ro->nackBitmapPool : nullptr;
        REDACursor_finish(cursor);
        return pool;
    }
};

TEST_F(SrWriterRemovedReaderNackTest, ADelayedNackWhoseReaderIsRemovedGivesItsBitmapBack)
{
    REDAFastBufferPool *pool = bitmapPool();
    ASSERT_NE(nullptr, pool);
    delayAnswers = true;
    const int32_t freeBefore = pool->freeTop;
    const int32_t madeBefore = pool->bufferCount;
    ackNack(97, 2, {97, 98}, 1, 0x04); /* a pure NACK: its bitmap rides with the event */
    ASSERT_EQ(1u, writerEvents.countOf(&writerService->sendDataListener.base));
    ASSERT_EQ(freeBefore + (pool->bufferCount - madeBefore) - 1, pool->freeTop);
    const uint32_t guid[4] = {1, 2, 3, kReader};
    ASSERT_TRUE(COMMENDSrWriterService_removeRemoteReader(&writerService->base, kWriter, guid, worker));
    EXPECT_FALSE(writerEvents.fire(&writerService->sendDataListener.base, clock.now, worker));
    EXPECT_TRUE(writerMessages().empty());
    EXPECT_EQ(freeBefore + (pool->bufferCount - madeBefore), pool->freeTop);
}

/*
 * The writer's bitmap pool has no lock of its own: receive threads take from it holding the writer's area, so the
 * event gives its bitmap back holding that area too, whether its reader is still there or went meanwhile. Another
 * thread holds the area while the event runs; the bitmap must still be out when that thread lets go.
 */
TEST_F(SrWriterRemovedReaderNackTest, ADelayedNackGivesItsBitmapBackOnlyUnderTheWritersArea)
{
    const struct {
        const char *name;
        bool removeReader;
    } cases[] = {{"the reader still there", false}, {"the reader removed meanwhile", true}};
    REDAFastBufferPool *pool = bitmapPool();
    ASSERT_NE(nullptr, pool);
    delayAnswers = true;
    int32_t count = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ackNack(97, 2, {97, 98}, ++count, 0x04); /* a pure NACK: its bitmap rides with the event */
        ASSERT_EQ(1u, writerEvents.countOf(&writerService->sendDataListener.base));
        const int32_t freeWithBitmapOut = pool->freeTop;
        if (c.removeReader) {
            const uint32_t guid[4] = {1, 2, 3, kReader};
            ASSERT_TRUE(COMMENDSrWriterService_removeRemoteReader(&writerService->base, kWriter, guid, worker));
        }
        std::atomic<bool> held(false);
        int32_t freeWhileHeld = -2;
        std::thread holder([&] {
            REDAWorker *other = REDAWorkerFactory_createWorker(factory, "srwAreaHolder");
            EXPECT_TRUE(REDAWorker_enterExclusiveArea(other, nullptr, writerRecordArea));
            held = true;
            /* Long past what the event takes when it does not wait for the area. */
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            freeWhileHeld = __atomic_load_n(&pool->freeTop, __ATOMIC_ACQUIRE);
            EXPECT_TRUE(REDAWorker_leaveExclusiveArea(other, nullptr, writerRecordArea));
            REDAWorkerFactory_destroyWorker(factory, other);
        });
        while (!held) {
            std::this_thread::yield();
        }
        writerEvents.fire(&writerService->sendDataListener.base, clock.now, worker);
        holder.join();
        EXPECT_EQ(freeWithBitmapOut, freeWhileHeld);
        EXPECT_EQ(freeWithBitmapOut + 1, pool->freeTop);
    }
}

/* A writer record gone while its reader's record is still there, as when a participant's tables go at shutdown. */
TEST_F(SrWriterRemovedReaderNackTest, ADelayedNackWhoseWriterIsGoneEndsWithoutAnError)
{
    delayAnswers = true;
    ackNack(97, 2, {97, 98}, 1, 0x04);
    ASSERT_EQ(1u, writerEvents.countOf(&writerService->sendDataListener.base));
    REDACursor *cursor = REDACursorPerWorker_assertCursor(writerService->writerCursor[0], worker);
    ASSERT_TRUE(REDACursor_start(cursor, nullptr));
    ASSERT_TRUE(REDACursor_lockTable(cursor, nullptr));
    ASSERT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &srWriter));
    ASSERT_TRUE(REDACursor_removeRecord(cursor, nullptr, nullptr));
    REDACursor_finish(cursor);
    SrWriterLogCapture log;
    EXPECT_FALSE(writerEvents.fire(&writerService->sendDataListener.base, clock.now, worker));
    EXPECT_TRUE(writerMessages().empty());
    EXPECT_EQ("", log.output());
}

} // namespace
