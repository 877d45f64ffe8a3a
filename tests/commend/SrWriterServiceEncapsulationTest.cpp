#include "SrWriterServiceFixture.h"
#include "reda/FastBufferPool.h"

namespace {

/*
 * A writer that serializes in encapsulations 7, 1 and 3 (indexes 0 to 2);
 * transport class 1 carries 1 and 3, class 2 carries 7.
 */
class SrWriterEncapsulationTest : public SrWriterLocatorFixture {
protected:
    void configureWriter() override
    {
        writerProperty.base.encapsulations = encapsulations;
        writerProperty.base.encapsulationCount = 3;
        writerProperty.base.transportEncapsulations = transports;
        writerProperty.base.transportEncapsulationCount = 2;
    }
    static QELNetioLocator candidate(uint32_t port, std::initializer_list<uint16_t> ids)
    {
        QELNetioLocator l;
        memset(&l, 0, sizeof(l));
        l.kind = 1;
        l.port = port;
        for (uint16_t id : ids) {
            l.encapsulations[l.encapsulationCount++] = id;
        }
        return l;
    }
    /* Plug-in info over a buffer of the writer's pool, as the candidate step hands it out. */
    COMMENDSrWriterServicePluginInfo plugins(std::initializer_list<int32_t> classIds)
    {
        COMMENDSrWriterServicePluginInfo info;
        info.plugins = (int32_t *)REDAFastBufferPool_getBuffer(ro.base.transportPool, -1);
        info.pluginCount = 0;
        for (int32_t id : classIds) {
            info.plugins[info.pluginCount++] = id;
        }
        info.ownsPlugins = QEL_TRUE;
        return info;
    }
    struct Outcome {
        bool ok;
        uint16_t encapsulation;
        int32_t index;
    };
    /* A reader on the unicast destination of the port, and its designated encapsulation. */
    Outcome designate(const REDAWeakReference &d, uint32_t readerId, const QELNetioLocator &c,
                      COMMENDSrWriterServicePluginInfo info)
    {
        Reader r = reader(readerId);
        REDAWeakReference record = REDA_WEAK_REFERENCE_INITIALIZER;
        EXPECT_TRUE(COMMENDSrWriterService_assertUnicastLocator(service, &record, &kWriterKey, &ro, &rw, &r.ro, &r.rw,
                                                                &d, locators, worker));
        srWriterPairsClear();
        standOn(r);
        Outcome out = {false, 0xABCD, -7};
        const uint32_t guid[4] = {1, 2, 3, readerId};
        out.ok = COMMENDSrWriterService_calculateDesignatedEncapsulationUnicast(
                     &out.encapsulation, &out.index, &kWriterKey, &ro, &rw, guid, &record, &c, &info, readers, locators,
                     pairs(), recordArea, worker) != 0;
        EXPECT_FALSE(info.ownsPlugins);
        lastReader = r.reference;
        lastRecord = record;
        return out;
    }
    REDACursor *pairs()
    {
        if (pairCursor == nullptr) {
            pairCursor = REDACursorPerWorker_assertCursor(service->writerReaderLocatorCursor, worker);
            EXPECT_TRUE(REDACursor_start(pairCursor, nullptr));
        }
        return pairCursor;
    }
    COMMENDSrWriterServiceReaderLocatorRW pairOf(const REDAWeakReference &r, const REDAWeakReference &l)
    {
        COMMENDSrWriterServiceReaderLocatorRW copy;
        memset(&copy, 0, sizeof(copy));
        COMMENDSrWriterServiceReaderLocatorKey key;
        memset(&key, 0, sizeof(key));
        key.writerObjectId = kWriter;
        key.first = r;
        key.second = l;
        EXPECT_TRUE(REDACursor_gotoKeyEqual(pairs(), nullptr, &key));
        EXPECT_TRUE(REDACursor_copyReadWriteArea(pairs(), nullptr, &copy, (int32_t)sizeof(copy), 0, QEL_FALSE));
        return copy;
    }
    void TearDown() override
    {
        if (pairCursor != nullptr) {
            REDACursor_finish(pairCursor);
        }
        SrWriterLocatorFixture::TearDown();
    }

    const QELEncapsulationInfo encapsulations[3] = {{7}, {1}, {3}};
    const COMMENDTransportEncapsulationInfo transports[2] = {{1, 2, {1, 3, 0, 0, 0, 0, 0, 0}},
                                                             {2, 1, {7, 0, 0, 0, 0, 0, 0, 0}}};
    REDACursor *pairCursor = nullptr;
    REDAWeakReference lastReader = REDA_WEAK_REFERENCE_INITIALIZER;
    REDAWeakReference lastRecord = REDA_WEAK_REFERENCE_INITIALIZER;
};

TEST_F(SrWriterEncapsulationTest, FirstReaderFixesTheFirstIdAServingTransportCarries)
{
    struct Case {
        const char *name;
        QELNetioLocator candidate;
        std::initializer_list<int32_t> plugins;
        bool reachable;
        uint16_t encapsulation;
        int32_t index;
    };
    const Case cases[] = {
        {"7 needs class 2", candidate(7600, {7, 3}), {1}, true, 3, 2},
        {"class 2 serves 7", candidate(7601, {7, 3}), {2}, true, 7, 0},
        {"nothing carried", candidate(7602, {9}), {1, 2}, false, 0, 0},
        {"no plug-in serves it", candidate(7603, {1}), {}, false, 0, 0},
        {"unannounced ids take the transports' order", candidate(7604, {}), {1}, true, 1, 1},
    };
    uint32_t id = 0x700;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        srWriterPairsClear();
        const REDAWeakReference d = destination(c.candidate.port);
        const Outcome out = designate(d, ++id, c.candidate, plugins(c.plugins));
        EXPECT_TRUE(out.ok);
        const COMMENDSrWriterServiceLocatorRW l = locator(d);
        const COMMENDSrWriterServiceReaderLocatorRW pair = pairOf(lastReader, lastRecord);
        if (c.reachable) {
            EXPECT_EQ(c.encapsulation, out.encapsulation);
            EXPECT_EQ(c.index, out.index);
            EXPECT_EQ(c.encapsulation, l.designatedEncapsulation);
            EXPECT_EQ(c.index, l.designatedEncapsulationIndex);
            EXPECT_TRUE(pair.useDesignatedEncapsulation);
            EXPECT_TRUE(pairsSeen().empty());
        } else {
            /* The outputs stay as they were, and the listener hears of it. */
            EXPECT_EQ(0xABCD, out.encapsulation);
            EXPECT_EQ(-7, out.index);
            EXPECT_EQ(COMMEND_SR_NO_ENCAPSULATION, l.designatedEncapsulation);
            EXPECT_FALSE(pair.useDesignatedEncapsulation);
            EXPECT_EQ((std::vector<std::string>{"unreachable " + std::to_string(c.candidate.port)}), pairsSeen());
        }
    }
}

TEST_F(SrWriterEncapsulationTest, LaterReadersAreCheckedAgainstTheRecordsEncapsulation)
{
    const REDAWeakReference d = destination(7610);
    ASSERT_TRUE(designate(d, 0x710, candidate(7610, {3}), plugins({1})).ok);
    srWriterPairsClear();
    const Outcome refused = designate(d, 0x711, candidate(7610, {1}), plugins({1}));
    EXPECT_TRUE(refused.ok);
    EXPECT_EQ(0xABCD, refused.encapsulation);
    EXPECT_FALSE(pairOf(lastReader, lastRecord).useDesignatedEncapsulation);
    EXPECT_EQ((std::vector<std::string>{"unreachable 7610"}), pairsSeen());
    const Outcome accepted = designate(d, 0x712, candidate(7610, {1, 3}), plugins({1}));
    EXPECT_EQ(3, accepted.encapsulation);
    EXPECT_EQ(2, accepted.index);
    EXPECT_TRUE(pairOf(lastReader, lastRecord).useDesignatedEncapsulation);
    EXPECT_EQ(3, locator(d).designatedEncapsulation);
}

TEST_F(SrWriterEncapsulationTest, ListenerRefusalIsLoggedAndTheCallStillSucceeds)
{
    sampleListener.parameter = this;
    SrWriterLogCapture log;
    const REDAWeakReference d = destination(7620);
    EXPECT_TRUE(designate(d, 0x720, candidate(7620, {9}), plugins({1})).ok);
    EXPECT_TRUE(log.contains("!onDestinationUnreachable\n"));
}

TEST_F(SrWriterEncapsulationTest, ExistingPairRecordGivesItsArrayBackAndFails)
{
    const REDAWeakReference d = destination(7630);
    ASSERT_TRUE(designate(d, 0x730, candidate(7630, {1}), plugins({1})).ok);
    COMMENDSrWriterServicePluginInfo again = plugins({2});
    const QELNetioLocator c = candidate(7630, {1});
    SrWriterLogCapture log;
    EXPECT_FALSE(COMMENDSrWriterService_assertReaderWriterMulticastLocator(&kWriterKey, &ro, &again, &c, &lastReader,
                                                                           &lastRecord, pairs(), recordArea));
    EXPECT_TRUE(log.contains("!assert srw writer reader locator table\n"));
    EXPECT_TRUE(again.ownsPlugins);
    EXPECT_EQ(nullptr, pairOf(lastReader, lastRecord).plugins);
    REDAFastBufferPool_returnBuffer(ro.base.transportPool, again.plugins);
    ASSERT_TRUE(COMMENDSrWriterService_removeWriterReaderLocator(&kWriterKey, &ro, &lastReader, &lastRecord, pairs()));
    COMMENDSrWriterServiceReaderLocatorKey key;
    memset(&key, 0, sizeof(key));
    key.writerObjectId = kWriter;
    key.first = lastReader;
    key.second = lastRecord;
    EXPECT_FALSE(REDACursor_gotoKeyEqual(pairs(), nullptr, &key));
}

TEST_F(SrWriterEncapsulationTest, UnicastForAMulticastReaderTouchesNoTable)
{
    uint16_t encapsulation = 0;
    int32_t index = -1;
    const QELNetioLocator c = candidate(7640, {9, 7});
    COMMENDSrWriterServicePluginInfo info = plugins({2});
    const uint32_t guid[4] = {1, 2, 3, 4};
    ASSERT_TRUE(COMMENDSrWriterService_calculateDesignatedEncapsulationUnicastForMulticastReader(
        &encapsulation, &index, &ro, &rw, guid, &c, &info, worker));
    EXPECT_EQ(7, encapsulation);
    EXPECT_EQ(0, index);
    EXPECT_EQ(0, recordCount(service->writerReaderLocatorCursor));
    REDAFastBufferPool_returnBuffer(ro.base.transportPool, info.plugins);
}

} // namespace
