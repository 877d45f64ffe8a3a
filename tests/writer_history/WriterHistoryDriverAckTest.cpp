#include <gtest/gtest.h>

#include <vector>

#include "writer_history/DriverFixture.h"

namespace {

int64_t Sn(const REDASequenceNumber &sn)
{
    return REDASequenceNumber_toInt64(&sn);
}

TEST(WriterHistoryDriverAck, AsynchronousReliableSamplesBecomeReclaimableWhenAckedAndSent)
{
    DriverUnderTest fixture;
    fixture.property.asynchronous = 1;
    fixture.property.reliabilityKind = 2;
    ASSERT_NE(fixture.create(), nullptr);
    PRESWriterHistoryDriver *driver = fixture.driver;
    const REDASequenceNumber five = {0, 5}, eleven = {0, 11}, twelve = {0, 12};

    ASSERT_TRUE(PRESWriterHistoryDriver_completeBeAsynchPub(driver, &five, 0, nullptr, nullptr));
    ASSERT_TRUE(
        PRESWriterHistoryDriver_changeFirstUnackedSn(driver, nullptr, &eleven, 0, nullptr, 0, nullptr, nullptr));
    ASSERT_TRUE(PRESWriterHistoryDriver_completeBeAsynchPub(driver, &twelve, 0, nullptr, nullptr));

    ASSERT_EQ(fixture.store.handedFirstNonReclaimable.size(), 3u);
    EXPECT_EQ(Sn(fixture.store.handedFirstNonReclaimable[0]), 1) << "nothing acknowledged yet";
    EXPECT_EQ(Sn(fixture.store.handedFirstNonReclaimable[1]), 6) << "acknowledged up to 10, sent up to 5";
    EXPECT_EQ(Sn(fixture.store.handedFirstNonReclaimable[2]), 11) << "sent up to 12, acknowledged up to 10";
}

TEST(WriterHistoryDriverAck, NoClampOrSynchronousWriterHandsTheAcknowledgementOn)
{
    struct Case {
        int32_t asynchronous;
        int32_t noClamp;
    };
    const Case cases[] = {{0, 0}, {1, 1}};
    for (const Case &c : cases) {
        DriverUnderTest fixture;
        fixture.property.asynchronous = c.asynchronous;
        fixture.property.reliabilityKind = 2;
        ASSERT_NE(fixture.create(), nullptr);
        const REDASequenceNumber eleven = {0, 11};
        ASSERT_TRUE(PRESWriterHistoryDriver_changeFirstUnackedSn(fixture.driver, nullptr, &eleven, 0, nullptr,
                                                                 c.noClamp, nullptr, nullptr));
        ASSERT_EQ(fixture.store.handedFirstNonReclaimable.size(), 1u);
        EXPECT_EQ(Sn(fixture.store.handedFirstNonReclaimable[0]), 11);
    }
}

TEST(WriterHistoryDriverAck, BestEffortCompletionMakesTheSampleReclaimable)
{
    DriverUnderTest fixture;
    fixture.property.asynchronous = 1;
    fixture.property.reliabilityKind = 1;
    ASSERT_NE(fixture.create(), nullptr);
    const REDASequenceNumber seven = {0, 7};
    ASSERT_TRUE(PRESWriterHistoryDriver_completeBeAsynchPub(fixture.driver, &seven, 0, nullptr, nullptr));
    ASSERT_TRUE(PRESWriterHistoryDriver_completeBeAsynchPubAndPrior(fixture.driver, &seven, 0, nullptr, nullptr));
    ASSERT_EQ(fixture.store.reclaimedSns.size(), 1u);
    EXPECT_EQ(Sn(fixture.store.reclaimedSns[0]), 7);
    ASSERT_EQ(fixture.store.handedFirstNonReclaimable.size(), 1u);
    EXPECT_EQ(Sn(fixture.store.handedFirstNonReclaimable[0]), 8) << "everything up to 7 sent";
}

TEST(WriterHistoryDriverAck, SessionLastSnIsTheSmallerOfAckedAndSent)
{
    DriverUnderTest fixture;
    fixture.store.firstNonReclaimable = {0, 5};
    fixture.property.asynchronous = 1;
    fixture.property.reliabilityKind = 2;
    ASSERT_NE(fixture.create(), nullptr);
    int32_t index = 0;
    REDASequenceNumber last;
    PRESWriterHistoryDriver_getSessionLastSn(fixture.driver, &last, 1, &index);
    EXPECT_EQ(Sn(last), 4) << "both start at the first non-reclaimable SN minus one";
    const REDASequenceNumber nine = {0, 9};
    PRESWriterHistoryDriver_completeBeAsynchPub(fixture.driver, &nine, 0, nullptr, nullptr);
    PRESWriterHistoryDriver_getSessionLastSn(fixture.driver, &last, 1, &index);
    EXPECT_EQ(Sn(last), 4);
}

struct CountCase {
    const char *name;
    int32_t sessions;
    std::vector<int32_t> perSession;
    std::vector<int32_t> request;
    std::vector<int32_t> expected;
};

TEST(WriterHistoryDriverAck, PseudoIndexesAskForTheLargestAndTheSum)
{
    const CountCase cases[] = {
        {"sum over three", 3, {2, 5, 4}, {-3}, {11}},
        {"largest over three", 3, {2, 5, 4}, {-2}, {5}},
        {"mixed with a session", 3, {2, 5, 4}, {1, -3, -2}, {5, 11, 5}},
        {"one session", 1, {6}, {-3, -2}, {6, 6}},
    };
    for (const CountCase &c : cases) {
        DriverUnderTest fixture;
        fixture.sessionCount = c.sessions;
        ASSERT_NE(fixture.create(), nullptr);
        fixture.store.counts = c.perSession;
        std::vector<int32_t> counts(c.request.size(), -7);
        ASSERT_TRUE(PRESWriterHistoryDriver_getNonReclaimableCount(fixture.driver, counts.data(),
                                                                   (int32_t)c.request.size(), c.request.data()));
        EXPECT_EQ(counts, c.expected) << c.name;
        for (int32_t asked : fixture.store.countRequests) {
            EXPECT_GE(asked, 0) << c.name << ": the store never sees a pseudo-index";
        }
    }
}

TEST(WriterHistoryDriverAck, SendWindowOfTheDriverIsTheSmallestOfItsSessions)
{
    DriverUnderTest fixture;
    fixture.sessionCount = 2;
    fixture.property.reliabilityKind = 2;
    fixture.property.sendWindowSize = 10;
    ASSERT_NE(fixture.create(), nullptr);
    EXPECT_EQ(PRESWriterHistoryDriver_setSendWindowSize(fixture.driver, 4, 1), 4);
    EXPECT_EQ(PRESWriterHistoryDriver_setSendWindowSize(fixture.driver, 8, 0), 4);
    EXPECT_EQ(PRESWriterHistoryDriver_setSendWindowSize(fixture.driver, 12, 1), 8);
}

TEST(WriterHistoryDriverAck, CreationRecoversTheHistorysSequenceNumbers)
{
    DriverUnderTest fixture;
    fixture.store.firstAvailable = {0, 1};
    fixture.store.lastAvailable = {0, 10};
    fixture.store.firstNonReclaimable = {0, 5};
    fixture.store.nextSn = {0, 11};
    ASSERT_NE(fixture.create(), nullptr);
    EXPECT_EQ(Sn(fixture.firstAvailable[0]), 1);
    EXPECT_EQ(Sn(fixture.lastAvailable[0]), 10);
    EXPECT_EQ(Sn(fixture.firstNonReclaimable[0]), 5);
    EXPECT_EQ(Sn(fixture.driver->lastAckedSn[0]), 4);
    EXPECT_EQ(Sn(fixture.driver->lastSentSn[0]), 4);
    EXPECT_EQ(Sn(fixture.driver->virtualWriterInfo->nextSn), 11);
}

/*
 * A best-effort writer's sent session sample is completed by the sample itself; a reliable writer's completion
 * of a sample and all before it hands on only what is both sent and acknowledged.
 */
TEST(WriterHistoryDriverAck, CompletionsHandOnWhatIsSentAndAcknowledged)
{
    struct Case {
        const char *name;
        int32_t reliabilityKind;
        bool bySample; /* else the sample and all before it */
        int64_t sent;
        int64_t reclaimed;  /* 0: none asked */
        int64_t handedLast; /* 0: none handed */
    };
    const Case cases[] = {
        {"best effort, by sample", 1, true, 7, 7, 0},
        {"reliable, and prior, acknowledged further", 2, false, 5, 0, 6},
        {"reliable, and prior, sent further", 2, false, 12, 0, 11},
    };
    for (const Case &c : cases) {
        DriverUnderTest fixture;
        fixture.property.asynchronous = 1;
        fixture.property.reliabilityKind = c.reliabilityKind;
        ASSERT_NE(fixture.create(), nullptr) << c.name;
        if (c.reliabilityKind == 2) {
            const REDASequenceNumber eleven = {0, 11};
            ASSERT_TRUE(PRESWriterHistoryDriver_changeFirstUnackedSn(fixture.driver, nullptr, &eleven, 0, nullptr, 0,
                                                                     nullptr, nullptr))
                << c.name;
        }
        fixture.store.handedFirstNonReclaimable.clear();
        const REDASequenceNumber sent = REDASequenceNumber_fromInt64(c.sent);
        if (c.bySample) {
            HUVA_WriterHistory_Sample sample;
            memset(&sample, 0, sizeof(sample));
            sample.sn = sent;
            ASSERT_TRUE(
                PRESWriterHistoryDriver_completeBeAsynchPubBySample(fixture.driver, &sample, 0, nullptr, nullptr))
                << c.name;
        } else {
            ASSERT_TRUE(PRESWriterHistoryDriver_completeBeAsynchPubAndPrior(fixture.driver, &sent, 0, nullptr, nullptr))
                << c.name;
        }
        if (c.reclaimed != 0) {
            ASSERT_EQ(fixture.store.reclaimedSns.size(), 1u) << c.name;
            EXPECT_EQ(Sn(fixture.store.reclaimedSns[0]), c.reclaimed) << c.name;
        } else {
            EXPECT_TRUE(fixture.store.reclaimedSns.empty()) << c.name;
        }
        if (c.handedLast != 0) {
            ASSERT_EQ(fixture.store.handedFirstNonReclaimable.size(), 1u) << c.name;
            EXPECT_EQ(Sn(fixture.store.handedFirstNonReclaimable[0]), c.handedLast) << c.name;
        } else {
            EXPECT_TRUE(fixture.store.handedFirstNonReclaimable.empty()) << c.name;
        }
    }
}

} // namespace
