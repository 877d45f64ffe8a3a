#include <string>
#include <vector>

#include "SrWriterServiceFixture.h"

namespace {

std::vector<std::string> *g_pairs = nullptr;

/*
 * The locator records of one writer, driven the way the remote-reader
 * operations drive them: the test holds the writer's areas (copies) and the
 * locator table's lock, and plays the readers with records of its own.
 */
class SrWriterLocatorsTest : public SrWriterFixture {
protected:
    void SetUp() override
    {
        SrWriterFixture::SetUp();
        g_pairs = &pairs;
        makeService();
        locatorListener.onNewWriterLocatorPair = [](COMMENDWriterStatusListener *, const void *, uint32_t,
                                                    const QELNetioLocator *locator, REDAWorker *) {
            g_pairs->push_back("new " + std::to_string(locator->port));
        };
        locatorListener.onDeletedWriterLocatorPair = [](COMMENDWriterStatusListener *, const void *, uint32_t,
                                                        const QELNetioLocator *locator, REDAWorker *) {
            g_pairs->push_back("deleted " + std::to_string(locator->port));
        };
        const COMMENDWriterPresentationKey key = {{1, 2, 3, 4, 5}};
        ASSERT_TRUE(COMMENDSrWriterService_createWriter(&service->base, &writer, kWriter, nullptr, nullptr,
                                                        &locatorListener, &key, &writerProperty, nullptr, nullptr,
                                                        nullptr, nullptr, nullptr, recordArea, worker));
        ro = writerRO();
        rw = writerRW();
        locators = REDACursorPerWorker_assertCursor(service->writerLocatorCursor[1], worker);
        ASSERT_TRUE(REDACursor_start(locators, nullptr));
        ASSERT_TRUE(REDACursor_lockTable(locators, nullptr));
        readers = REDACursorPerWorker_assertCursor(service->remoteReaderCursor[1], worker);
        ASSERT_TRUE(REDACursor_start(readers, nullptr));
    }
    void TearDown() override
    {
        REDACursor_finish(readers);
        REDACursor_unlockTable(locators);
        REDACursor_finish(locators);
        for (const REDAWeakReference &destination : destinations) {
            QELNetioSender_removeDestination(sender, nullptr, &destination, worker);
        }
        SrWriterFixture::TearDown();
        g_pairs = nullptr;
    }

    /* A destination of the sender, given back at the end unless a release gave it back before. */
    REDAWeakReference destination(uint32_t port, unsigned char firstOctet = 10)
    {
        QELNetioLocatorInfo info;
        memset(&info, 0, sizeof(info));
        info.locator.kind = 1;
        info.locator.address[12] = firstOctet;
        info.locator.address[15] = 1;
        info.locator.port = port;
        REDAWeakReference out = REDA_WEAK_REFERENCE_INITIALIZER;
        QELBool excess = QEL_FALSE;
        int32_t pluginCount = 4;
        HUVA_Transport_Plugin *plugins[4] = {nullptr, nullptr, nullptr, nullptr};
        EXPECT_TRUE(
            QELNetioSender_addDestination(sender, &excess, &pluginCount, plugins, 4, &out, nullptr, &info, worker));
        destinations.push_back(out);
        return out;
    }

    /* A remote reader: its record (for its weak reference) and the areas the operations read. */
    struct Reader {
        REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
        COMMENDSrWriterServiceRemoteReaderRO ro;
        COMMENDSrWriterServiceRemoteReaderRW rw;
    };
    Reader reader(uint32_t objectId, int32_t sendTag = 0, int32_t filterIndex = COMMEND_FILTER_INDEX_NONE,
                  int32_t multicastCount = 0, int32_t wantsVirtual = 0)
    {
        Reader r;
        memset(&r.ro, 0, sizeof(r.ro));
        memset(&r.rw, 0, sizeof(r.rw));
        r.ro.sendTag = sendTag;
        r.rw.filterIndex = filterIndex;
        r.rw.multicastLocatorCount = multicastCount;
        r.rw.groupCount = multicastCount;
        r.rw.wantsVirtualHeartbeat = wantsVirtual;
        COMMENDSrWriterServiceRemoteReaderKey key;
        memset(&key, 0, sizeof(key));
        key.localObjectId = kWriter;
        key.remoteGuid[3] = objectId;
        QELBool existed = QEL_FALSE;
        EXPECT_TRUE(REDACursor_assertRecordWithReadWriteArea(readers, nullptr, &existed, &r.reference, &key, &r.ro,
                                                             &r.rw, recordArea));
        return r;
    }
    /* Positions the reader cursor on the reader, as the remote-reader operations do. */
    void standOn(const Reader &r) { ASSERT_TRUE(REDACursor_gotoWeakReference(readers, nullptr, &r.reference)); }

    COMMENDSrWriterServiceLocatorRW locator(const REDAWeakReference &destination, int32_t multicast = 0)
    {
        COMMENDSrWriterServiceLocatorRW copy;
        memset(&copy, 0, sizeof(copy));
        COMMENDSrWriterServiceLocatorKey key;
        memset(&key, 0, sizeof(key));
        key.writerObjectId = kWriter;
        key.destination = destination;
        key.multicast = multicast;
        found = REDACursor_gotoKeyEqual(locators, nullptr, &key) != 0;
        if (found) {
            EXPECT_TRUE(REDACursor_copyReadWriteArea(locators, nullptr, &copy, (int32_t)sizeof(copy), 0, QEL_FALSE));
        }
        return copy;
    }
    bool assertUnicast(const Reader &r, const REDAWeakReference &d, REDAWeakReference *out = nullptr)
    {
        REDAWeakReference record = REDA_WEAK_REFERENCE_INITIALIZER;
        return COMMENDSrWriterService_assertUnicastLocator(service, out != nullptr ? out : &record, &kWriterKey, &ro,
                                                           &rw, &r.ro, &r.rw, &d, locators, worker) != 0;
    }
    bool list(const Reader &r, const REDAWeakReference &record)
    {
        return COMMENDSrWriterService_addRemoteReaderToLocator(service, &r.reference, &r.ro, &r.rw, &record,
                                                               locators) != 0;
    }

    static constexpr uint32_t kWriterKey = kWriter;
    COMMENDWriterStatusListener locatorListener = {};
    std::vector<std::string> pairs;
    COMMENDSrLocalWriterRO ro;
    COMMENDSrLocalWriterRW rw;
    REDACursor *locators = nullptr;
    REDACursor *readers = nullptr;
    std::vector<REDAWeakReference> destinations;
    bool found = false;
};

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

TEST_F(SrWriterLocatorsTest, DestroyWriterRemovesItsLocatorRecordsAndTheirNodes)
{
    const REDAWeakReference d = destination(7404);
    Reader a = reader(0x600);
    REDAWeakReference record = REDA_WEAK_REFERENCE_INITIALIZER;
    ASSERT_TRUE(assertUnicast(a, d, &record));
    ASSERT_TRUE(list(a, record));
    REDACursor_unlockTable(locators);
    REDACursor_finish(locators);
    REDACursor_finish(readers);
    ASSERT_TRUE(COMMENDSrWriterService_destroyWriter(&service->base, kWriter, worker));
    EXPECT_EQ(0, recordCount(service->writerLocatorCursor[2]));
    EXPECT_EQ(0, recordCount(service->remoteReaderCursor[2]));
    ASSERT_TRUE(REDACursor_start(locators, nullptr));
    ASSERT_TRUE(REDACursor_lockTable(locators, nullptr));
    ASSERT_TRUE(REDACursor_start(readers, nullptr));
}

} // namespace
