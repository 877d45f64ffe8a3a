#include <algorithm>
#include <array>

#include "pres/psservice/PsServiceLoopbackFixture.h"

namespace {

/* A batching writer and a reader of this participant over UDPv4 loopback, linked as each other's remote endpoints. */
class PsWriterBatchLoopbackTest : public PsServiceLoopbackFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        reliable = GetParam();
        PsServiceLoopbackFixture::SetUp();
    }
    /*
     * One batch of three samples stamped a second apart by the caller: each is taken with the stamp `seconds` after
     * the first sample's.
     */
    void expectBatchedStamps(void (*adjust)(PRESPsWriterProperty &), const std::array<int32_t, 3> &seconds)
    {
        PRESPsWriter *writer = nullptr;
        enableEachOther(&writer, reliable, adjust);
        ASSERT_NE(nullptr, writer);
        const QELNtpTime first = {PRESPsService_nowI(service).sec + 100, 0};
        for (int32_t value = 1; value <= 3; ++value) {
            const QELNtpTime stamp = {first.sec + value - 1, 0};
            PRESPsWriteParams params = unnumberedParams();
            params.sourceTimestamp = &stamp;
            ASSERT_TRUE(writeBatched(writer, 5, value, PRES_PS_WRITER_BATCH_KIND_WRITE, &params));
        }
        pump();
        std::vector<PsLoopbackTaken> told;
        const std::vector<int32_t> values = takeAll(&told);
        EXPECT_EQ(3u, values.size());
        for (size_t i = 0; i < values.size() && i < told.size(); ++i) {
            const int32_t value = values[i];
            if (value >= 1 && value <= 3) {
                EXPECT_EQ(first.sec + seconds[value - 1], told[i].sourceTimestampSec) << value;
            } else {
                ADD_FAILURE() << "unexpected value " << value;
            }
        }
    }
    /* Four samples of one instance, in a full batch of three and one flushed by hand, taken after each. */
    void expectDepthOfTwo(void (*adjust)(PRESPsWriterProperty &))
    {
        PRESPsWriter *writer = nullptr;
        enableEachOther(&writer, reliable, adjust);
        ASSERT_NE(nullptr, writer);
        std::vector<int32_t> taken;
        for (int32_t value = 1; value <= 3; ++value) {
            ASSERT_TRUE(writeBatched(writer, 5, value));
        }
        pumpAndTakeInto(taken);
        EXPECT_EQ((std::vector<int32_t>{2, 3}), taken) << "the full batch's first sample was cut";
        ASSERT_TRUE(writeBatched(writer, 5, 4));
        int32_t reason = 0;
        ASSERT_TRUE(PRESPsWriter_flushBatchInternal(endpointOf(writer), &reason, QEL_FALSE, worker))
            << std::hex << reason;
        pumpAndTakeInto(taken);
        EXPECT_EQ((std::vector<int32_t>{2, 3, 4}), taken);
    }
    /* Batches of three samples, flushed when full or on request only. */
    static void batching(PRESPsWriterProperty &w)
    {
        keepAllWithOpenWindow(w);
        batchesOfThree(w);
    }
};

TEST_P(PsWriterBatchLoopbackTest, EverySampleOfFullAndFlushedBatchesArrivesOnceInOrder)
{
    PRESPsWriter *writer = nullptr;
    enableEachOther(&writer, reliable, batching);
    ASSERT_NE(nullptr, writer);
    ASSERT_NE(0, writer->effectiveBatch.enable);
    std::vector<int32_t> taken;
    for (int32_t value = 1; value <= 7; ++value) {
        ASSERT_TRUE(writeBatched(writer, 3, value));
    }
    pumpAndTakeInto(taken);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6}), taken) << "two full batches left; the seventh waits";
    int32_t reason = 0;
    ASSERT_TRUE(PRESPsWriter_flushBatchInternal(endpointOf(writer), &reason, QEL_FALSE, worker)) << std::hex << reason;
    pumpAndTakeInto(taken);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}), taken);
}

TEST_P(PsWriterBatchLoopbackTest, ADisposeInABatchReachesTheReaderAsTheInstancesNewState)
{
    PRESPsWriter *writer = nullptr;
    enableEachOther(&writer, reliable, batching);
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(writeBatched(writer, 5, 1));
    ASSERT_TRUE(writeBatched(writer, 5, 0, PRES_PS_WRITER_BATCH_KIND_DISPOSE));
    int32_t reason = 0;
    ASSERT_TRUE(PRESPsWriter_flushBatchInternal(endpointOf(writer), &reason, QEL_FALSE, worker)) << std::hex << reason;
    pump();
    std::vector<PsLoopbackTaken> told;
    const std::vector<int32_t> values = takeAll(&told);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(1, values[0]);
    EXPECT_EQ(1u, told[0].validData);
    EXPECT_NE(1, told.back().instanceState) << "the dispose reached the instance";
}

/*
 * One batch of two instances and an unregister of one: each sample reaches its own instance, and only the instance
 * unregistered loses its writer.
 */
TEST_P(PsWriterBatchLoopbackTest, ABatchOfTwoInstancesAndAnUnregisterReachesEachInstanceApart)
{
    PRESPsWriter *writer = nullptr;
    enableEachOther(&writer, reliable, [](PRESPsWriterProperty &w) {
        batching(w);
        w.qos.writer_data_lifecycle.autodispose_unregistered_instances = 0;
    });
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(writeBatched(writer, 1, 10));
    ASSERT_TRUE(writeBatched(writer, 2, 20));
    ASSERT_TRUE(writeBatched(writer, 1, 0, PRES_PS_WRITER_BATCH_KIND_UNREGISTER)) << "the third sample fills the batch";
    pump();
    std::vector<PsLoopbackTaken> told;
    const std::vector<int32_t> values = takeAll(&told);
    ASSERT_EQ(values.size(), told.size());
    int32_t unregistered = 0;
    for (size_t i = 0; i < told.size(); ++i) {
        SCOPED_TRACE(i);
        if (told[i].validData == 0) {
            ++unregistered;
            EXPECT_EQ(4, told[i].instanceState) << "NOT_ALIVE_NO_WRITERS";
            continue;
        }
        const struct {
            int32_t value;
            int32_t instanceState;
        } expected[] = {{10, 4}, {20, 1}};
        bool found = false;
        for (const auto &e : expected) {
            if (e.value == values[i]) {
                found = true;
                EXPECT_EQ(e.instanceState, told[i].instanceState) << e.value;
            }
        }
        EXPECT_TRUE(found) << values[i];
    }
    EXPECT_EQ(3u, told.size());
    EXPECT_EQ(1, unregistered);
}

/*
 * A sample written in reply to another carries the identity it relates to through its batch; the batch's other
 * samples, written before and after it, carry none.
 */
TEST_P(PsWriterBatchLoopbackTest, ARelatedSampleIdentityReachesTheReaderWithItsSampleAloneInTheBatch)
{
    PRESPsWriter *writer = nullptr;
    enableEachOther(&writer, reliable, batching);
    ASSERT_NE(nullptr, writer);
    const MIGRtpsGuid repliedTo = {{0x0a0b0c0d, 0x01020304, 0x05060708}, 0x1c2};
    for (int32_t value : {1, 2, 3}) {
        PRESPsWriteParams params = unnumberedParams();
        if (value == 2) {
            params.relatedSampleIdentity.guid = repliedTo;
            params.relatedSampleIdentity.sn = {0, 77};
        }
        ASSERT_TRUE(writeBatched(writer, 5, value, PRES_PS_WRITER_BATCH_KIND_WRITE, &params));
    }
    pump();
    std::vector<PsLoopbackTaken> told;
    const std::vector<int32_t> values = takeAll(&told);
    ASSERT_EQ(3u, values.size());
    ASSERT_EQ(3u, told.size());
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(values[i]);
        if (values[i] == 2) {
            EXPECT_EQ(0, memcmp(&repliedTo, &told[i].relatedGuid, sizeof(repliedTo)));
            EXPECT_EQ(77u, told[i].relatedSn.low);
            EXPECT_EQ(0, told[i].relatedSn.high);
        } else {
            const MIGRtpsGuid none = {};
            EXPECT_EQ(0, memcmp(&none, &told[i].relatedGuid, sizeof(none)));
        }
    }
}

/*
 * Source timestamps in a batch: a sample later than the last stamp the batch carries by more than the resolution
 * carries its own, and the others take the one before theirs, as the reader gives them.
 */
TEST_P(PsWriterBatchLoopbackTest, ASampleOfABatchLaterThanTheResolutionReachesTheReaderWithItsOwnStamp)
{
    expectBatchedStamps(
        [](PRESPsWriterProperty &w) {
            batching(w);
            w.qos.batch.sourceTimestampResolution = {0, 0};
        },
        {0, 1, 2});
}

TEST_P(PsWriterBatchLoopbackTest, UnderAnInfiniteResolutionEverySampleOfABatchHasTheFirstOnesStamp)
{
    expectBatchedStamps(
        [](PRESPsWriterProperty &w) {
            batching(w);
            w.qos.batch.sourceTimestampResolution = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        },
        {0, 0, 0});
}

/*
 * A keep-last writer whose batch holds more samples of one instance than its depth keeps only the latest of them:
 * the reader takes those alone, whether the samples carry stamps of their own or the batch's, and the next batch
 * goes on from there.
 */
TEST_P(PsWriterBatchLoopbackTest, ABatchOfMoreSamplesOfAnInstanceThanTheDepthDeliversTheLatestOnly)
{
    expectDepthOfTwo([](PRESPsWriterProperty &w) {
        batching(w);
        w.qos.history.kind = 0;
        w.qos.history.depth = 2;
        w.qos.batch.sourceTimestampResolution = {0, 0};
    });
}

TEST_P(PsWriterBatchLoopbackTest, ABatchOfMoreSamplesOfAnInstanceThanTheDepthDeliversTheLatestOnlyUnderOneStamp)
{
    expectDepthOfTwo([](PRESPsWriterProperty &w) {
        batching(w);
        w.qos.history.kind = 0;
        w.qos.history.depth = 2;
        w.qos.batch.sourceTimestampResolution = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
    });
}

/*
 * The samples a keep-last writer's depth cuts from the front of a batch take their write times with them: the
 * samples kept are as old as they are, and a lifespan the cut sample outlived in the batch spares them.
 */
TEST_P(PsWriterBatchLoopbackTest, TheSamplesKeptOfACutBatchLiveTheirOwnLifespan)
{
    PRESPsWriter *writer = nullptr;
    enableEachOther(&writer, reliable, [](PRESPsWriterProperty &w) {
        batching(w);
        w.qos.history.kind = 0;
        w.qos.history.depth = 2;
        w.qos.batch.sourceTimestampResolution = {0, 0};
        /* Long enough that the samples kept outlive a slow delivery under load. */
        w.qos.lifespan = {1, 0};
    });
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(writeBatched(writer, 5, 1));
    const timespec span = {1, 200 * 1000000L};
    nanosleep(&span, nullptr);
    ASSERT_TRUE(writeBatched(writer, 5, 2));
    ASSERT_TRUE(writeBatched(writer, 5, 3));
    std::vector<int32_t> taken;
    pumpAndTakeInto(taken);
    EXPECT_EQ((std::vector<int32_t>{2, 3}), taken);
}

INSTANTIATE_TEST_SUITE_P(Reliability, PsWriterBatchLoopbackTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "Reliable" : "BestEffort";
                         });

/*
 * A reliable batching writer to a reader of a subscriber of group access scope, whose queue makes an entry of each
 * sample of a batch: every sample arrives once, the keyless reader's as the keyed one's.
 */
class PsWriterBatchGroupScopeLoopbackTest : public PsWriterBatchLoopbackTest {
protected:
    void SetUp() override
    {
        reliable = true;
        keyed = GetParam();
        subscriberPresentation = {PRES_READER_QUEUE_ACCESS_SCOPE_GROUP, 0, 0};
        remoteWriterPresentation = {PRES_READER_QUEUE_ACCESS_SCOPE_GROUP, 0, 0};
        PsServiceLoopbackFixture::SetUp();
    }
};

TEST_P(PsWriterBatchGroupScopeLoopbackTest, EverySampleOfEachBatchArrivesOnce)
{
    PRESPsWriter *writer = nullptr;
    enableEachOther(&writer, reliable, batching);
    ASSERT_NE(nullptr, writer);
    std::vector<int32_t> taken;
    for (int32_t value = 1; value <= 7; ++value) {
        ASSERT_TRUE(writeBatched(writer, value % 2, value));
    }
    pumpAndTakeInto(taken);
    int32_t reason = 0;
    ASSERT_TRUE(PRESPsWriter_flushBatchInternal(endpointOf(writer), &reason, QEL_FALSE, worker)) << std::hex << reason;
    pumpAndTakeInto(taken);
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}), taken);
}

INSTANTIATE_TEST_SUITE_P(Keys, PsWriterBatchGroupScopeLoopbackTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Keyed" : "Keyless"; });

} // namespace
