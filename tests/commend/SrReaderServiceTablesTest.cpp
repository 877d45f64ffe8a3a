#include <gtest/gtest.h>

#include "../support/ModuleLogCapture.h"
#include "SrReaderFixture.h"
#include "commend/CommendLogI.h"

namespace {

using CommendLog = ModuleLogCapture<&COMMENDLog_g_masks, COMMENDLog_setMasks, true>;

class SrReaderTablesTest : public SrReaderFixture {
protected:
    bool createReader(uint32_t id)
    {
        REDAWeakReference out = REDA_WEAK_REFERENCE_INITIALIZER;
        return service->base.createReader(&service->base, &out, id, nullptr, &queue.sample, &queue.activity, nullptr,
                                          &readerProperty, recordArea, worker)
                   ? true
                   : false;
    }
    bool assertWriterOf(uint32_t readerId, const MIGRtpsGuid &guid)
    {
        const unsigned char key[16] = {1};
        return service->base.assertRemoteWriter(&service->base, readerId, &guid, key, nullptr, &writerProperty, worker)
                   ? true
                   : false;
    }
    int remoteWriterCount()
    {
        REDACursor *cursor = REDACursorPerWorker_assertCursor(service->remoteWriterCursor, worker);
        EXPECT_TRUE(REDACursor_start(cursor, nullptr));
        const int count = REDACursor_getTableRecordCount(cursor);
        REDACursor_finish(cursor);
        return count;
    }
};

TEST_F(SrReaderTablesTest, DuplicateReaderIdFailsAndLeavesTheReaderAndItsWritersAlone)
{
    ASSERT_TRUE(assertWriter());
    CommendLog log;
    EXPECT_FALSE(createReader(kReader));
    EXPECT_TRUE(log.contains("!precondition"));
    EXPECT_EQ(1, remoteWriterCount());
    data(1);
    EXPECT_EQ((std::vector<int64_t>{1}), queue.delivered);
}

TEST_F(SrReaderTablesTest, DestroyReaderRemovesItsWritersButNotThoseOfTheNextId)
{
    ASSERT_TRUE(createReader(kReader + 1));
    for (uint32_t i = 0; i < 3; ++i) {
        MIGRtpsGuid guid = {{0xA, 0xB, 0xC}, kWriter + 0x100 * i};
        writerProperty.unicastLocators[0] = udpLocator(7411 + i);
        ASSERT_TRUE(assertWriterOf(kReader, guid));
    }
    ASSERT_TRUE(assertWriterOf(kReader + 1, writerGuid));
    ASSERT_EQ(4, remoteWriterCount());
    const int removed = g_removedDestinations;
    ASSERT_TRUE(service->base.destroyReader(&service->base, kReader, worker));
    EXPECT_EQ(1, remoteWriterCount());
    EXPECT_EQ(removed + 3, g_removedDestinations);
    /* The listeners went with the records: a DATA for the destroyed reader reaches nobody. */
    data(1);
    EXPECT_TRUE(queue.delivered.empty());
    EXPECT_FALSE(service->base.destroyReader(&service->base, kReader, worker));
}

TEST_F(SrReaderTablesTest, OldPeriodicEventDoesNotRepostForANewReaderWithTheSameId)
{
    ASSERT_TRUE(assertWriter());
    ASSERT_EQ(1u, events.countOf(&service->ackPeriodicListener.base));
    ASSERT_TRUE(service->base.destroyReader(&service->base, kReader, worker));
    ASSERT_TRUE(createReader(kReader));
    ASSERT_TRUE(assertWriter());
    /* The new reader's own event replaces nothing: its weak reference differs. */
    ASSERT_EQ(2u, events.countOf(&service->ackPeriodicListener.base));
    clock.advance(2);
    EXPECT_FALSE(events.fire(&service->ackPeriodicListener.base, clock.now, worker));
    EXPECT_TRUE(events.fire(&service->ackPeriodicListener.base, clock.now, worker));
}

TEST_F(SrReaderTablesTest, SetReaderPropertyOfAnUnknownReaderFails)
{
    CommendLog log;
    EXPECT_FALSE(service->base.setReaderProperty(&service->base, 0x999, &readerProperty, worker));
    EXPECT_TRUE(log.contains("!goto key"));
    readerProperty.nackPeriod.sec = 5;
    EXPECT_TRUE(service->base.setReaderProperty(&service->base, kReader, &readerProperty, worker));
}

TEST_F(SrReaderTablesTest, DeleteOfNoServiceDoesNothing)
{
    EXPECT_TRUE(COMMENDSrReaderService_delete(nullptr, worker));
}

TEST_F(SrReaderTablesTest, MissingArgumentsAreRefused)
{
    CommendLog log;
    EXPECT_EQ(nullptr, COMMENDSrReaderService_new(nullptr, &facade, nullptr, area, worker));
    REDAWeakReference out = REDA_WEAK_REFERENCE_INITIALIZER;
    EXPECT_FALSE(service->base.createReader(&service->base, &out, 0x300, nullptr, &queue.sample, nullptr, nullptr,
                                            &readerProperty, recordArea, worker));
    EXPECT_FALSE(
        service->base.assertRemoteWriter(&service->base, kReader, &writerGuid, nullptr, nullptr, nullptr, worker));
    EXPECT_TRUE(log.contains("!precondition"));
}

TEST_F(SrReaderTablesTest, StatisticsCountWhatTheWriterSent)
{
    ASSERT_TRUE(assertWriter());
    data(1);
    data(1);
    heartbeat(1, 1);
    COMMENDLocalReaderStatistics local;
    ASSERT_TRUE(service->base.getLocalReaderStatistics(&service->base, &local, &reader, QEL_FALSE, worker));
    EXPECT_EQ(1u, local.receivedSampleCount.total);
    EXPECT_EQ(1u, local.duplicateSampleCount.total);
    EXPECT_EQ(1u, local.receivedHeartbeatCount.total);
    COMMENDMatchedPublicationStatistics matched;
    memset(&matched, 0, sizeof(matched));
    ASSERT_TRUE(service->base.getMatchedPublicationStatistics(&service->base, &matched, &writerGuid, &reader, QEL_FALSE,
                                                              worker));
    EXPECT_EQ(1u, matched.receivedSampleCount.total);
    EXPECT_EQ(1u, matched.duplicateSampleCount.total);
    EXPECT_EQ(1, REDASequenceNumber_toInt64(&matched.lastReceivedSn));
}

TEST_F(SrReaderTablesTest, SetStatisticsAreReadBackAndCountedOn)
{
    ASSERT_TRUE(assertWriter());
    COMMENDLocalReaderStatistics local;
    memset(&local, 0, sizeof(local));
    local.receivedSampleCount = {40, 4};
    ASSERT_TRUE(service->base.setLocalReaderStatistics(&service->base, &local, &reader, worker));
    COMMENDMatchedPublicationStatistics matched;
    memset(&matched, 0, sizeof(matched));
    matched.receivedSampleCount = {30, 3};
    ASSERT_TRUE(service->base.setMatchedPublicationStatistics(&service->base, &matched, &writerGuid, &reader, worker));
    data(1);
    memset(&local, 0, sizeof(local));
    ASSERT_TRUE(service->base.getLocalReaderStatistics(&service->base, &local, &reader, QEL_FALSE, worker));
    EXPECT_EQ(41u, local.receivedSampleCount.total);
    EXPECT_EQ(5u, local.receivedSampleCount.change);
    memset(&matched, 0, sizeof(matched));
    ASSERT_TRUE(service->base.getMatchedPublicationStatistics(&service->base, &matched, &writerGuid, &reader, QEL_FALSE,
                                                              worker));
    EXPECT_EQ(31u, matched.receivedSampleCount.total);
    EXPECT_EQ(4u, matched.receivedSampleCount.change);
}

class SrReaderNoRoundTripTest : public SrReaderFixture {};

TEST_F(SrReaderNoRoundTripTest, ZeroRoundTripKeepsNoOutstandingNackList)
{
    ASSERT_TRUE(assertWriter());
    COMMENDSrRemoteWriterRW *rw = writerRecord();
    ASSERT_NE(nullptr, rw);
    EXPECT_EQ(nullptr, rw->nackInfoPool);
    release();
}

class SrReaderRoundTripTablesTest : public SrReaderFixture {
    void configureReader(COMMENDSrReaderServiceReliableReaderProperty *p) override { p->roundTripTime.sec = 1; }
};

TEST_F(SrReaderRoundTripTablesTest, RoundTripGivesEveryWriterAnOutstandingNackList)
{
    ASSERT_TRUE(assertWriter());
    COMMENDSrRemoteWriterRW *rw = writerRecord();
    ASSERT_NE(nullptr, rw);
    EXPECT_NE(nullptr, rw->nackInfoPool);
    EXPECT_EQ(REDA_SKIPLIST_MAGIC, rw->outstandingNacks.magic);
    release();
}

} // namespace

namespace {

/* The largest receive window the QoS takes: 2^31 - 1 samples, storage of some 256 MiB per remote writer. */
class SrReaderLargestWindowTest : public SrReaderFixture {
protected:
    void configureReader(COMMENDSrReaderServiceReliableReaderProperty *p) override
    {
        p->receiveWindowSize = INT32_MAX;
        p->initialBitmapCount = 1;
    }
};

TEST_F(SrReaderLargestWindowTest, TakesSamplesOutOfOrderAndAsksForTheMissingOnes)
{
    ASSERT_TRUE(assertWriter());
    sentByReader();
    heartbeat(1, 5);
    std::vector<SentSubmessage> answer = sentByReader();
    ASSERT_EQ(1u, answer.size());
    EXPECT_EQ((std::vector<int64_t>{1, 2, 3, 4, 5}), answer[0].named());
    data(4);
    data(2);
    data(1);
    EXPECT_EQ(3, lead());
    heartbeat(1, 5);
    answer = sentByReader();
    ASSERT_EQ(1u, answer.size());
    EXPECT_EQ((std::vector<int64_t>{3, 5}), answer[0].named());
    data(5);
    data(3);
    EXPECT_EQ(6, lead());
    EXPECT_EQ((std::vector<int64_t>{4, 2, 1, 5, 3}), queue.delivered);
}

} // namespace
