#include <deque>

#include "SrWriterServiceFixture.h"

namespace {

/* Readers that live in the test's memory, linked into a writer read-write area of the test's own. */
struct PendingReaders {
    COMMENDSrLocalWriterRW writer;
    std::deque<COMMENDSrWriterServiceRemoteReaderRW> readers;
    std::deque<COMMENDSrWriterServiceRemoteReaderRO> readOnly;
    std::deque<COMMENDSrWriterServiceRemoteReaderKey> keys;

    explicit PendingReaders(int64_t firstUnacked, int64_t lastSn)
    {
        memset(&writer, 0, sizeof(writer));
        REDAInlineList_init(&writer.unicastPendingAckList);
        REDAInlineList_init(&writer.multicastPendingAckList);
        writer.firstUnackedSn = REDASequenceNumber_fromInt64(firstUnacked);
        writer.lastSn = REDASequenceNumber_fromInt64(lastSn);
    }
    COMMENDSrWriterServiceRemoteReaderRW &add(int64_t lowest, bool multicast = false, bool active = true,
                                              bool noPositiveAcks = false)
    {
        readers.emplace_back();
        readOnly.emplace_back();
        keys.emplace_back();
        COMMENDSrWriterServiceRemoteReaderRW &r = readers.back();
        memset(&r, 0, sizeof(r));
        memset(&readOnly.back(), 0, sizeof(readOnly.back()));
        memset(&keys.back(), 0, sizeof(keys.back()));
        keys.back().remoteGuid[3] = (uint32_t)readers.size();
        readOnly.back().positiveAcksDisabled = noPositiveAcks;
        readOnly.back().virtualGuid[3] = 0x100 + (uint32_t)readers.size();
        r.lowestUnackedSn = REDASequenceNumber_fromInt64(lowest);
        r.flags = active ? COMMEND_SR_READER_FLAG_ACTIVE : 0;
        r.lateJoinerTargetSn = {-1, 0xFFFFFFFFu};
        r.keyPtr = &keys.back();
        r.roPtr = &readOnly.back();
        r.rwPtr = &r;
        REDAInlineList_addNodeToBackEA(multicast ? &writer.multicastPendingAckList : &writer.unicastPendingAckList,
                                       &r.pendingAckNode);
        return r;
    }
};

std::vector<std::string> *g_changes = nullptr;

QELBool recordChange(COMMENDWriterSampleListener *, const REDASequenceNumber *, const void *, const void *guid, int32_t,
                     const REDASequenceNumber *first, REDAWorker *)
{
    const uint32_t *words = (const uint32_t *)guid;
    g_changes->push_back(std::to_string(REDASequenceNumber_toInt64(first)) + " by " +
                         (words != nullptr ? std::to_string(words[3]) : std::string("none")));
    return QEL_TRUE;
}

class SrWriterAckStateTest : public SrWriterLocatorFixture {
protected:
    void SetUp() override
    {
        SrWriterLocatorFixture::SetUp();
        g_changes = &changes;
        listener.onFirstUnackedSnChange = recordChange;
    }
    void TearDown() override
    {
        g_changes = nullptr;
        SrWriterLocatorFixture::TearDown();
    }
    COMMENDWriterSampleListener listener = {};
    std::vector<std::string> changes;
};

TEST_F(SrWriterAckStateTest, IteratorWalksTheMulticastListFirstAndSurvivesRemoval)
{
    PendingReaders p(1, 10);
    COMMENDSrWriterServicePendingReaderIterator iterator;
    COMMENDSrWriterServicePendingReaderIterator_init(&iterator, &p.writer);
    EXPECT_EQ(nullptr, COMMENDSrWriterServicePendingReaderIterator_next(&iterator));
    COMMENDSrWriterServiceRemoteReaderRW &u1 = p.add(1), &m1 = p.add(2, true), &u2 = p.add(3), &m2 = p.add(4, true);
    COMMENDSrWriterServicePendingReaderIterator_init(&iterator, &p.writer);
    std::vector<COMMENDSrWriterServiceRemoteReaderRW *> seen;
    while (COMMENDSrWriterServiceRemoteReaderRW *r = COMMENDSrWriterServicePendingReaderIterator_next(&iterator)) {
        seen.push_back(r);
        REDAInlineList_removeNodeEA(&r->pendingAckNode); /* the caller may take the reader off */
    }
    EXPECT_EQ((std::vector<COMMENDSrWriterServiceRemoteReaderRW *>{&m1, &m2, &u1, &u2}), seen);
}

TEST_F(SrWriterAckStateTest, FirstUnackedMovesToTheLowestReaderUnlessOneIsAtOrBehind)
{
    struct Case {
        const char *name;
        int64_t first;
        std::vector<int64_t> readers;
        std::vector<bool> noPositiveAcks;
        int64_t expectedFirst;
        int32_t at, behind;
        std::vector<std::string> changes;
    };
    const Case cases[] = {
        {"readers at 5, 5 and 8", 3, {5, 5, 8}, {}, 5, 2, 0, {"5 by 259"}},
        {"one reader at the first", 3, {3, 5, 8}, {}, 3, 1, 0, {}},
        {"one reader behind", 3, {2, 5}, {}, 3, 0, 1, {}},
        {"readers without positive acks are passed over", 3, {1, 6}, {true, false}, 6, 1, 0, {"6 by 258"}},
        {"nobody pending moves to lastSn + 1", 3, {}, {}, 11, 0, 0, {"11 by none"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        changes.clear();
        PendingReaders p(c.first, 10);
        p.writer.sampleListener = &listener;
        for (size_t i = 0; i < c.readers.size(); ++i) {
            p.add(c.readers[i], false, true, i < c.noPositiveAcks.size() && c.noPositiveAcks[i]);
        }
        ASSERT_TRUE(COMMENDSrWriterService_updateLowestUnackedSnByAll(&p.writer, &ro, QEL_TRUE, worker));
        EXPECT_EQ(c.expectedFirst, REDASequenceNumber_toInt64(&p.writer.firstUnackedSn));
        EXPECT_EQ(c.at, p.writer.remoteReadersAtLowestCount);
        EXPECT_EQ(c.behind, p.writer.remoteReadersBehindCount);
        EXPECT_EQ(c.changes, changes);
    }
}

TEST_F(SrWriterAckStateTest, AnAcknowledgementMovesTheReaderAndMayTakeItOffThePendingList)
{
    /* One unicast locator that has seen 1 to 7 leave; the writer has written 10. */
    const REDAWeakReference d = destination(7800);
    struct Case {
        const char *name;
        bool pushOnWrite;
        bool withLocator;
        bool behindStart;
        int64_t ack;
        int64_t lowest;
        int64_t announced;
        bool stillPending;
        int64_t highest; /* what the query alone answers: nothing announced on no locator */
    };
    const Case cases[] = {
        {"partial acknowledgement", true, true, false, 5, 5, 7, true, 7},
        {"everything sent is acknowledged", true, true, false, 8, 11, 7, false, 7},
        {"beyond the last written", true, true, false, 15, 11, 7, false, 7},
        {"a reader behind its start stays pending", true, true, true, 8, 11, 7, true, 7},
        {"without push on write nothing is assumed", false, true, false, 8, 8, 10, true, 10},
        {"a reader without locators", true, false, false, 8, 8, 10, true, 0},
    };
    uint32_t id = 0xB00;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PendingReaders p(1, 10);
        p.writer.lastVirtualSn = {0, 10};
        Reader r = reader(++id);
        REDAWeakReference record = REDA_WEAK_REFERENCE_INITIALIZER;
        ASSERT_TRUE(COMMENDSrWriterService_assertUnicastLocator(service, &record, &kWriterKey, &ro, &rw, &r.ro, &r.rw,
                                                                &d, locators, worker));
        ASSERT_TRUE(REDACursor_gotoWeakReference(locators, nullptr, &record));
        COMMENDSrWriterServiceLocatorRW *l =
            (COMMENDSrWriterServiceLocatorRW *)REDACursor_modifyReadWriteArea(locators, nullptr);
        ASSERT_NE(nullptr, l);
        l->lastSnSent = {0, 7};
        l->highestSnSent = {0, 7};
        l->lastVirtualSnSent = {0, 7};
        l->lastHeartbeatTime = {40, 0};
        REDACursor_finishReadWriteArea(locators);
        COMMENDSrWriterServiceRemoteReaderRW &reader = p.add(1);
        reader.unansweredHeartbeatCount = 3;
        reader.pendingAckEligible = QEL_TRUE;
        reader.behindStart = c.behindStart;
        if (c.withLocator) {
            reader.unicastLocatorWR[0] = record;
            reader.unicastLocatorCount = 1;
        }
        REDASequenceNumber announced = {-1, 0};
        const REDASequenceNumber ack = REDASequenceNumber_fromInt64(c.ack);
        ASSERT_TRUE(COMMENDSrWriterService_updateLowestUnackSn(&announced, nullptr, c.pushOnWrite, &p.writer, locators,
                                                               &r.ro, &reader, &ack));
        EXPECT_EQ(c.lowest, REDASequenceNumber_toInt64(&reader.lowestUnackedSn));
        EXPECT_EQ(c.lowest, REDASequenceNumber_toInt64(&reader.statisticsBlock.lowestUnackedSn));
        EXPECT_EQ(c.announced, REDASequenceNumber_toInt64(&announced));
        EXPECT_EQ(c.stillPending, reader.pendingAckNode.list != nullptr);
        EXPECT_EQ(c.stillPending ? 3 : 0, reader.unansweredHeartbeatCount);
        EXPECT_EQ(c.withLocator ? 40 : 0, reader.lastHeartbeatTime.sec);
        REDASequenceNumber highest = {-1, 0};
        ASSERT_TRUE(COMMENDSrWriterService_getHighestSnAnnounced(&highest, nullptr, c.pushOnWrite, &p.writer, locators,
                                                                 &r.ro, &reader));
        EXPECT_EQ(c.highest, REDASequenceNumber_toInt64(&highest));
        if (reader.pendingAckNode.list != nullptr) {
            REDAInlineList_removeNodeEA(&reader.pendingAckNode);
        }
    }
}

TEST_F(SrWriterAckStateTest, AReaderWithMulticastLocatorsStaysOnItsList)
{
    PendingReaders p(1, 10);
    COMMENDSrWriterServiceRemoteReaderRW &reader = p.add(1, true);
    reader.pendingAckEligible = QEL_TRUE;
    const REDASequenceNumber ack = {0, 11};
    ASSERT_TRUE(COMMENDSrWriterService_updateLowestUnackSn(nullptr, nullptr, QEL_TRUE, &p.writer, locators, nullptr,
                                                           &reader, &ack));
    EXPECT_EQ(11, REDASequenceNumber_toInt64(&reader.lowestUnackedSn));
    EXPECT_EQ(&p.writer.multicastPendingAckList, reader.pendingAckNode.list);
}

} // namespace
