#include <gtest/gtest.h>

#include "../support/ModuleLogCapture.h"
#include "SrReaderFixture.h"
#include "commend/CommendLogI.h"

namespace {

using CommendLog = ModuleLogCapture<&COMMENDLog_g_masks, COMMENDLog_setMasks, true>;

class SrReaderMatchTest : public SrReaderFixture {};

TEST_F(SrReaderMatchTest, NewWriterWithUnknownLastSnGetsAnEmptyPreemptiveAckAndThePeriodicEvent)
{
    ASSERT_TRUE(assertWriter());
    const std::vector<SentSubmessage> out = sentByReader();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(MIG_RTPS_ACKNACK, out[0].id);
    EXPECT_EQ(0, out[0].base());
    EXPECT_EQ(0u, out[0].numBits());
    EXPECT_EQ(0, out[0].flags & MIG_RTPS_HEARTBEAT_FLAG_F);
    EXPECT_EQ(1u, events.countOf(&service->ackPeriodicListener.base));
    COMMENDSrRemoteWriterRW *rw = writerRecord();
    ASSERT_NE(nullptr, rw);
    EXPECT_TRUE(rw->preemptiveAckPending);
    EXPECT_EQ(1, REDASequenceNumber_toInt64(&rw->dataReceived.lead));
    release();
}

TEST_F(SrReaderMatchTest, KnownLastAvailableAndLastReceivedPlaceTheWindowAndNackTheRest)
{
    writerProperty.lastAvailableSn = sn(10);
    writerProperty.lastReceivedSn = sn(4);
    ASSERT_TRUE(assertWriter());
    EXPECT_EQ(5, lead());
    const std::vector<SentSubmessage> out = sentByReader();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(5, out[0].base());
    EXPECT_EQ(6u, out[0].numBits());
    EXPECT_EQ((std::vector<int64_t>{5, 6, 7, 8, 9, 10}), out[0].named());
    EXPECT_EQ(0, out[0].flags & MIG_RTPS_HEARTBEAT_FLAG_F);
}

TEST_F(SrReaderMatchTest, DisabledPreemptiveNackSendsNothingAndPostsNoPeriodicEvent)
{
    readerProperty.disablePreemptiveNack = QEL_TRUE;
    ASSERT_TRUE(service->base.destroyReader(&service->base, kReader, worker));
    ASSERT_TRUE(service->base.createReader(&service->base, &reader, kReader, nullptr, &queue.sample, &queue.activity,
                                           nullptr, &readerProperty, recordArea, worker));
    ASSERT_TRUE(assertWriter());
    EXPECT_TRUE(sentByReader().empty());
    EXPECT_EQ(0u, events.countOf(&service->ackPeriodicListener.base));
    COMMENDSrRemoteWriterRW *rw = writerRecord();
    ASSERT_NE(nullptr, rw);
    EXPECT_FALSE(rw->preemptiveAckPending);
    release();
}

TEST_F(SrReaderMatchTest, ReassertionWithTheSameLocatorsKeepsTheDestinationsAndTheWindow)
{
    ASSERT_TRUE(assertWriter());
    data(1);
    COMMENDSrRemoteWriterRW *rw = writerRecord();
    ASSERT_NE(nullptr, rw);
    const REDAWeakReference before = rw->replyDestinations[0];
    ASSERT_EQ(1, rw->replyDestinationCount);
    release();
    const int removed = g_removedDestinations;
    CommendLog log;
    ASSERT_TRUE(assertWriter());
    EXPECT_FALSE(log.contains("deleted for writer"));
    EXPECT_FALSE(log.contains("added for writer"));
    EXPECT_EQ(removed, g_removedDestinations);
    rw = writerRecord();
    ASSERT_NE(nullptr, rw);
    EXPECT_EQ(1, rw->replyDestinationCount);
    EXPECT_EQ(0, memcmp(&before, &rw->replyDestinations[0], sizeof(before)));
    EXPECT_EQ(2, REDASequenceNumber_toInt64(&rw->dataReceived.lead));
    release();
}

TEST_F(SrReaderMatchTest, ReassertionRaisesTheLastAvailableSnAndNacksWhatItAdds)
{
    writerProperty.lastAvailableSn = sn(3);
    ASSERT_TRUE(assertWriter());
    EXPECT_EQ((std::vector<int64_t>{1, 2, 3}), sentByReader().at(0).named());
    data(1);
    data(2);
    data(3);
    sentByReader();

    writerProperty.lastAvailableSn = sn(6);
    ASSERT_TRUE(assertWriter());
    std::vector<SentSubmessage> out = sentByReader();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(MIG_RTPS_ACKNACK, out[0].id);
    EXPECT_EQ((std::vector<int64_t>{4, 5, 6}), out[0].named());

    /* A lower or unknown last available number never takes back what was announced. */
    for (const REDASequenceNumber &lower : {sn(2), unknownSn()}) {
        writerProperty.lastAvailableSn = lower;
        ASSERT_TRUE(assertWriter());
        out = sentByReader();
        ASSERT_EQ(1u, out.size());
        EXPECT_EQ((std::vector<int64_t>{4, 5, 6}), out[0].named());
    }
    COMMENDSrRemoteWriterRW *rw = writerRecord();
    ASSERT_NE(nullptr, rw);
    EXPECT_EQ(6, REDASequenceNumber_toInt64(&rw->lastAvailableSn));
    EXPECT_EQ(4, REDASequenceNumber_toInt64(&rw->dataReceived.lead));
    release();
}

TEST_F(SrReaderMatchTest, ReassertionWithAnotherLocatorReplacesTheDestination)
{
    ASSERT_TRUE(assertWriter());
    writerProperty.unicastLocators[0] = udpLocator(7499);
    CommendLog log;
    ASSERT_TRUE(assertWriter());
    EXPECT_TRUE(log.contains("deleted for writer"));
    EXPECT_TRUE(log.contains("added for writer"));
    COMMENDSrRemoteWriterRW *rw = writerRecord();
    ASSERT_NE(nullptr, rw);
    EXPECT_EQ(1, rw->replyDestinationCount);
    release();
}

TEST_F(SrReaderMatchTest, UnreachableWriterIsMatchedWithTheErrorOnceAndEachLocatorPrinted)
{
    writerProperty.unicastLocatorCount = 2;
    writerProperty.unicastLocators[0].kind = QEL_NETIO_LOCATOR_KIND_UDPv6;
    writerProperty.unicastLocators[1] = writerProperty.unicastLocators[0];
    writerProperty.unicastLocators[1].port = 9999;
    CommendLog log;
    ASSERT_TRUE(assertWriter());
    const std::string &text = log.output();
    const size_t first = text.find("non-addressable locator");
    ASSERT_NE(std::string::npos, first);
    EXPECT_EQ(std::string::npos, text.find("non-addressable locator", first + 1));
    EXPECT_NE(std::string::npos, text.find("README.md"));
    size_t count = 0;
    for (size_t at = text.find("can't reach"); at != std::string::npos; at = text.find("can't reach", at + 1)) {
        ++count;
    }
    EXPECT_EQ(2u, count);
    COMMENDSrRemoteWriterRW *rw = writerRecord();
    ASSERT_NE(nullptr, rw);
    EXPECT_EQ(0, rw->replyDestinationCount);
    release();
}

TEST_F(SrReaderMatchTest, SetLastReceivedSnPositionsOnceBeforeAnySample)
{
    ASSERT_TRUE(assertWriter());
    int32_t code = -1;
    const REDASequenceNumber seven = sn(7);
    ASSERT_TRUE(service->base.setLastReceivedSn(&service->base, &code, kReader, &writerGuid, 0, &seven, worker));
    EXPECT_EQ(0, code);
    EXPECT_EQ(8, lead());
    EXPECT_FALSE(service->base.setLastReceivedSn(&service->base, &code, kReader, &writerGuid, 0, &seven, worker));
    EXPECT_EQ(3, code);
}

TEST_F(SrReaderMatchTest, SetLastReceivedSnRefusesNegativeAndUnknownWriters)
{
    ASSERT_TRUE(assertWriter());
    int32_t code = -1;
    const REDASequenceNumber negative = {-1, 5};
    EXPECT_FALSE(service->base.setLastReceivedSn(&service->base, &code, kReader, &writerGuid, 0, &negative, worker));
    EXPECT_EQ(3, code);
    const MIGRtpsGuid other = {{0xA, 0xB, 0xC}, 0x202};
    const REDASequenceNumber seven = sn(7);
    EXPECT_FALSE(service->base.setLastReceivedSn(&service->base, &code, kReader, &other, 0, &seven, worker));
    EXPECT_EQ(3, code);
}

class SrReaderSmallWindowTest : public SrReaderFixture {
    void configureReader(COMMENDSrReaderServiceReliableReaderProperty *p) override { p->receiveWindowSize = 33; }
};

TEST_F(SrReaderSmallWindowTest, WindowOf33GivesTwoWordsAndRebasingNeverPassesTheStorage)
{
    ASSERT_TRUE(assertWriter());
    COMMENDSrRemoteWriterRW *rw = writerRecord();
    ASSERT_NE(nullptr, rw);
    EXPECT_EQ(2, rw->dataReceived.wordCapacity);
    EXPECT_EQ(256, rw->windowBitCount);
    release();
    int32_t code = -1;
    const REDASequenceNumber seven = sn(7);
    ASSERT_TRUE(service->base.setLastReceivedSn(&service->base, &code, kReader, &writerGuid, 0, &seven, worker));
    rw = writerRecord();
    ASSERT_NE(nullptr, rw);
    EXPECT_EQ(64, rw->dataReceived.bitCount);
    release();
    /* Marking far into the re-based window stays inside its two words. */
    data(70);
    data(71);
    EXPECT_EQ(8, lead());
}

TEST_F(SrReaderMatchTest, StatusBeforeAnyHeartbeatIsUnknown)
{
    ASSERT_TRUE(assertWriter());
    QELBool failed = QEL_TRUE;
    REDASequenceNumber last = {0, 0};
    ASSERT_TRUE(service->base.getRemoteWriterStatus(&service->base, &failed, &last, kReader, &writerGuid, worker));
    EXPECT_FALSE(failed);
    EXPECT_EQ(-1, last.high);
    EXPECT_EQ(0xFFFFFFFFu, last.low);
    heartbeat(1, 3);
    ASSERT_TRUE(service->base.getRemoteWriterStatus(&service->base, &failed, &last, kReader, &writerGuid, worker));
    EXPECT_EQ(3, REDASequenceNumber_toInt64(&last));
}

TEST_F(SrReaderMatchTest, RefusedEventPostLeavesARecordThatCanStillBeRemoved)
{
    events.refuse = true;
    EXPECT_FALSE(assertWriter());
    COMMENDSrRemoteWriterRW *rw = writerRecord();
    ASSERT_NE(nullptr, rw);
    EXPECT_EQ(nullptr, rw->batchInfoPool);
    EXPECT_EQ(nullptr, rw->batchInfoDescription);
    release();
    EXPECT_TRUE(service->base.removeRemoteWriter(&service->base, kReader, &writerGuid, worker));
    EXPECT_EQ(nullptr, writerRecord());
}

TEST_F(SrReaderMatchTest, RemovedWriterIsGoneWithItsListenerAndDestinations)
{
    ASSERT_TRUE(assertWriter());
    const int removed = g_removedDestinations;
    ASSERT_TRUE(service->base.removeRemoteWriter(&service->base, kReader, &writerGuid, worker));
    EXPECT_EQ(removed + 1, g_removedDestinations);
    EXPECT_EQ(nullptr, writerRecord());
    data(1); /* no listener any more: nothing reaches the queue */
    EXPECT_TRUE(queue.calls.empty());
    EXPECT_FALSE(service->base.removeRemoteWriter(&service->base, kReader, &writerGuid, worker));
}

TEST_F(SrReaderMatchTest, MulticastLocatorsOpenSessionEntryPortsAndSelectTheSessionKind)
{
    writerProperty.multicastLocatorCount = 2;
    writerProperty.multicastLocators[0] = udpLocator(7600);
    writerProperty.multicastLocators[0].address[12] = 239;
    writerProperty.multicastLocators[1] = writerProperty.multicastLocators[0];
    writerProperty.multicastLocators[1].port = 7601;
    const int before = g_entryports;
    ASSERT_TRUE(assertWriter());
    EXPECT_EQ(before + 2, g_entryports);
    const std::vector<SentSubmessage> out = sentByReader();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(MIG_RTPS_ACK_SESSION, out[0].id);
    ASSERT_TRUE(service->base.removeRemoteWriter(&service->base, kReader, &writerGuid, worker));
    EXPECT_EQ(before, g_entryports);
}

/* A writer asserted again holds the session entry ports of its new multicast locators only, and answers by them. */
TEST_F(SrReaderMatchTest, ReassertionReopensTheSessionEntryPortsOfTheNewMulticastLocators)
{
    const int before = g_entryports;
    const int32_t counts[] = {2, 1, 0, 1};
    for (int32_t count : counts) {
        SCOPED_TRACE(count);
        writerProperty.multicastLocatorCount = count;
        for (int32_t i = 0; i < count; ++i) {
            writerProperty.multicastLocators[i] = udpLocator(7600 + (uint32_t)i);
            writerProperty.multicastLocators[i].address[12] = 239;
        }
        ASSERT_TRUE(assertWriter());
        EXPECT_EQ(before + count, g_entryports);
        COMMENDSrRemoteWriterRW *rw = writerRecord();
        ASSERT_NE(nullptr, rw);
        EXPECT_EQ(count, rw->sessionEntryportCount);
        release();
        sentByReader();
        /* The periodic acknowledgement goes as the session's kind while the writer has multicast locators. */
        clock.advance(2);
        EXPECT_TRUE(events.fire(&service->ackPeriodicListener.base, clock.now, worker));
        const std::vector<SentSubmessage> out = sentByReader();
        ASSERT_EQ(1u, out.size());
        EXPECT_EQ(count > 0 ? MIG_RTPS_ACK_SESSION : MIG_RTPS_ACKNACK, out[0].id);
    }
    ASSERT_TRUE(service->base.removeRemoteWriter(&service->base, kReader, &writerGuid, worker));
    EXPECT_EQ(before, g_entryports);
}

} // namespace

namespace {

TEST_F(SrReaderMatchTest, RelativePositioningPlacesTheWindowAtTheNextHeartbeat)
{
    ASSERT_TRUE(assertWriter());
    int32_t code = -1;
    const REDASequenceNumber twenty = sn(20);
    ASSERT_TRUE(service->base.setLastReceivedSn(&service->base, &code, kReader, &writerGuid, -1, &twenty, worker));
    EXPECT_EQ(0, code);
    data(3); /* dropped while the placement is pending */
    EXPECT_TRUE(queue.delivered.empty());
    heartbeat(1, 100);
    EXPECT_EQ(81, lead());
    data(50);
    data(81);
    EXPECT_EQ((std::vector<int64_t>{81}), queue.delivered);
}

TEST_F(SrReaderMatchTest, UnreachableWriterIsNeverAnswered)
{
    writerProperty.unicastLocators[0].kind = QEL_NETIO_LOCATOR_KIND_UDPv6;
    ASSERT_TRUE(assertWriter());
    heartbeat(1, 3);
    data(1);
    EXPECT_EQ(0u, readerMessageCount());
    EXPECT_EQ((std::vector<int64_t>{1}), queue.delivered);
}

} // namespace
