#include "SrWriterServiceFixture.h"
#include "reda/FastBufferPool.h"

namespace {

using SrWriterLocatorsTest = SrWriterLocatorFixture;

TEST_F(SrWriterLocatorsTest, ReadersShareOneUnicastRecordCountedByTheirMulticastDestinations)
{
    const REDAWeakReference d = destination(7400);
    struct Step {
        int32_t multicastCount;
        int32_t wantsVirtual;
        int32_t refcount, usagecount, virtualCount, inUse;
    };
    const Step steps[] = {
        {0, 1, 1, 1, 1, 1}, /* first reader: the record, in use */
        {0, 0, 2, 2, 1, 1}, /* a second plain reader */
        {2, 1, 3, 2, 2, 1}, /* a reader with multicast destinations takes a share, not a use */
    };
    uint32_t id = 0x100;
    for (const Step &step : steps) {
        Reader r = reader(id++, 0, COMMEND_FILTER_INDEX_NONE, step.multicastCount, step.wantsVirtual);
        /* Statistics start again with every share. */
        COMMENDStatisticsCounter_add(&rw.statisticsBlock.pushedSample, 1);
        ASSERT_TRUE(assertUnicast(r, d));
        const COMMENDSrWriterServiceLocatorRW record = locator(d);
        ASSERT_TRUE(found);
        EXPECT_EQ(step.refcount, record.refcount);
        EXPECT_EQ(step.usagecount, record.usagecount);
        EXPECT_EQ(step.virtualCount, record.virtualHeartbeatReaderCount);
        EXPECT_EQ(step.inUse, rw.unicastLocatorsInUse);
        EXPECT_EQ(0u, record.statisticsBlock.pushedSample.total);
        EXPECT_EQ(COMMEND_SR_NO_ENCAPSULATION, record.designatedEncapsulation);
        EXPECT_GT(record.destinationMessageSizeMax, 0);
    }
    EXPECT_EQ((std::vector<std::string>{"new 7400"}), pairs);
}

TEST_F(SrWriterLocatorsTest, FourReadersAreListedWithSendTagReadersFirst)
{
    const REDAWeakReference d = destination(7401);
    std::vector<Reader> all;
    const int32_t sendTags[] = {0, 0, 9, 0, 0};
    const int32_t filters[] = {COMMEND_FILTER_INDEX_NONE, 3, COMMEND_FILTER_INDEX_NONE, 4, 5};
    REDAWeakReference record = REDA_WEAK_REFERENCE_INITIALIZER;
    for (int i = 0; i < 5; ++i) {
        all.push_back(reader(0x200 + (uint32_t)i, sendTags[i], filters[i]));
        ASSERT_TRUE(assertUnicast(all.back(), d, &record));
        ASSERT_TRUE(list(all.back(), record));
    }
    const COMMENDSrWriterServiceLocatorRW l = locator(d);
    EXPECT_EQ(5, l.refcount);
    EXPECT_EQ(4, l.remoteReaderCount);
    EXPECT_EQ(2, l.filteredReaderCount); /* the fifth is not listed, so not counted */
    EXPECT_EQ(1, l.sendTagReaderCount);
    const int expectedOrder[] = {2, 0, 1, 3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(all[(size_t)expectedOrder[i]].reference.slot, l.remoteReaderWR[i].slot) << i;
    }
    EXPECT_EQ(5, l.remoteReaderList.size);
}

TEST_F(SrWriterLocatorsTest, FreeFilterIndexFillsTheHoleFromTheBack)
{
    const REDAWeakReference d = destination(7402);
    std::vector<Reader> all;
    REDAWeakReference record = REDA_WEAK_REFERENCE_INITIALIZER;
    for (int i = 0; i < 4; ++i) {
        all.push_back(reader(0x300 + (uint32_t)i, 0, i == 0 ? 7 : COMMEND_FILTER_INDEX_NONE));
        ASSERT_TRUE(assertUnicast(all.back(), d, &record));
        ASSERT_TRUE(list(all.back(), record));
    }
    const Reader stranger = reader(0x3FF);
    COMMENDSrWriterServiceLocatorKey key;
    memset(&key, 0, sizeof(key));
    key.writerObjectId = kWriter;
    key.destination = d;
    standOn(stranger);
    ASSERT_TRUE(COMMENDSrWriterService_freeFilterIndex(&key, &stranger.ro, &stranger.rw, readers, locators));
    EXPECT_EQ(4, locator(d).remoteReaderCount);

    standOn(all[0]);
    ASSERT_TRUE(COMMENDSrWriterService_freeFilterIndex(&key, &all[0].ro, &all[0].rw, readers, locators));
    COMMENDSrWriterServiceLocatorRW l = locator(d);
    EXPECT_EQ(3, l.remoteReaderCount);
    EXPECT_EQ(0, l.filteredReaderCount);
    EXPECT_EQ(all[3].reference.slot, l.remoteReaderWR[0].slot);
    EXPECT_EQ(all[1].reference.slot, l.remoteReaderWR[1].slot);
    EXPECT_EQ(all[2].reference.slot, l.remoteReaderWR[2].slot);
    EXPECT_EQ(-1, l.remoteReaderWR[3].slot);
}

TEST_F(SrWriterLocatorsTest, LastUnicastShareRemovesTheRecordAndTellsTheListener)
{
    /* Each reader holds a sender reference of its own on the destination, given back by its release. */
    const REDAWeakReference d = destination(7403);
    destination(7403);
    Reader a = reader(0x400, 0, 5), b = reader(0x401);
    REDAWeakReference record = REDA_WEAK_REFERENCE_INITIALIZER;
    ASSERT_TRUE(assertUnicast(a, d, &record));
    ASSERT_TRUE(list(a, record));
    ASSERT_TRUE(assertUnicast(b, d, &record));
    ASSERT_TRUE(list(b, record));
    standOn(a);
    ASSERT_TRUE(COMMENDSrWriterService_removeRemoteReaderLocator(service, &d, &kWriterKey, &ro, &rw, &a.ro, &a.rw,
                                                                 readers, locators, worker));
    EXPECT_EQ(COMMEND_FILTER_INDEX_NONE, a.rw.filterIndex);
    COMMENDSrWriterServiceLocatorRW l = locator(d);
    ASSERT_TRUE(found);
    EXPECT_EQ(1, l.refcount);
    EXPECT_EQ(1, l.remoteReaderCount);
    EXPECT_EQ(1, rw.unicastLocatorsInUse);
    EXPECT_EQ((std::vector<std::string>{"new 7403"}), pairs);

    standOn(b);
    ASSERT_TRUE(COMMENDSrWriterService_removeRemoteReaderLocator(service, &d, &kWriterKey, &ro, &rw, &b.ro, &b.rw,
                                                                 readers, locators, worker));
    locator(d);
    EXPECT_FALSE(found);
    EXPECT_EQ(0, rw.unicastLocatorsInUse);
    EXPECT_EQ((std::vector<std::string>{"new 7403", "deleted 7403"}), pairs);
    destinations.clear();
}

TEST_F(SrWriterLocatorsTest, MulticastRecordCountsReadersNegativelyAndGoesWithTheLast)
{
    const REDAWeakReference d = destination(7500, 239);
    std::vector<Reader> all;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            destination(7500, 239);
        }
        all.push_back(reader(0x500 + (uint32_t)i, i == 1 ? 4 : 0, COMMEND_FILTER_INDEX_NONE, 1, 1));
        REDAWeakReference record = REDA_WEAK_REFERENCE_INITIALIZER;
        ASSERT_TRUE(COMMENDSrWriterService_assertMulticastLocator(
            service, &record, &kWriterKey, &ro, &rw, &all.back().ro, &all.back().rw, &d, locators, worker));
    }
    COMMENDSrWriterServiceLocatorRW l = locator(d, 1);
    ASSERT_TRUE(found);
    EXPECT_EQ(-3, l.refcount);
    EXPECT_EQ(3, l.usagecount);
    EXPECT_EQ(-3, l.virtualHeartbeatReaderCount);
    EXPECT_EQ(1, l.sendTagReaderCount);
    EXPECT_EQ(0, l.remoteReaderCount);
    EXPECT_EQ(1, rw.multicastLocatorRecordCount);
    EXPECT_EQ(0, rw.unicastLocatorsInUse);
    for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_TRUE(COMMENDSrWriterService_removeRemoteReaderMulticastLocator(
            service, &d, &kWriterKey, &ro, &rw, &all[i].ro, &all[i].rw, locators, worker));
        locator(d, 1);
        EXPECT_EQ(i + 1 < all.size(), found) << i;
    }
    EXPECT_EQ(0, rw.multicastLocatorRecordCount);
    EXPECT_EQ((std::vector<std::string>{"new 7500", "deleted 7500"}), pairs);
    destinations.clear();
}

TEST_F(SrWriterLocatorsTest, DestroyWriterRemovesItsLocatorAndPairRecordsBeforeThePoolsGo)
{
    const REDAWeakReference d = destination(7404);
    Reader a = reader(0x600);
    REDAWeakReference record = REDA_WEAK_REFERENCE_INITIALIZER;
    ASSERT_TRUE(assertUnicast(a, d, &record));
    ASSERT_TRUE(list(a, record));
    /* The reader's pair record holds a buffer of the writer's transport pool. */
    COMMENDSrWriterServicePluginInfo info = {0, (int32_t *)REDAFastBufferPool_getBuffer(ro.base.transportPool, -1),
                                             QEL_TRUE};
    ASSERT_NE(nullptr, info.plugins);
    QELNetioLocator candidate;
    memset(&candidate, 0, sizeof(candidate));
    REDACursor *pairs = REDACursorPerWorker_assertCursor(service->writerReaderLocatorCursor, worker);
    ASSERT_TRUE(REDACursor_start(pairs, nullptr));
    ASSERT_TRUE(COMMENDSrWriterService_assertReaderWriterMulticastLocator(&kWriterKey, &ro, &info, &candidate,
                                                                          &a.reference, &record, pairs, recordArea));
    REDACursor_finish(pairs);
    EXPECT_FALSE(info.ownsPlugins);
    pause();
    /* The sanitizers watch that the buffer goes back while its pool still exists. */
    ASSERT_TRUE(COMMENDSrWriterService_destroyWriter(&service->base, kWriter, worker));
    EXPECT_EQ(0, recordCount(service->writerLocatorCursor[1]));
    EXPECT_EQ(0, recordCount(service->remoteReaderCursor[1]));
    EXPECT_EQ(0, recordCount(service->writerReaderLocatorCursor));
    resume();
}

} // namespace
