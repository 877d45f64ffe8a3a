#include "writer_history/WriterHistoryMemoryFixture.h"

#include <string>
#include <vector>

/* Sample iteration, loans given back by best-effort writers, keep durations and the topic-query session. */

TEST_F(WriterHistoryMemoryTest, SampleIterationLoansEachSampleInTurn)
{
    ASSERT_EQ(0, create());
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(0, add(1));
    }
    struct Case {
        const REDASequenceNumber *from;
        int32_t begin;
        std::vector<uint32_t> sns;
    };
    const REDASequenceNumber three = {0, 3};
    const REDASequenceNumber nine = {0, 9};
    const Case cases[] = {{nullptr, 0, {1, 2, 3, 4, 5}}, {&three, 0, {3, 4, 5}}, {&nine, 7, {}}};
    for (const Case &c : cases) {
        ASSERT_EQ(c.begin, table_->begin_sample_iteration(table_, handle_, 0, c.from, 1));
        std::vector<uint32_t> seen;
        HUVA_WriterHistory_Sample *sample = nullptr;
        while (table_->next_sample(table_, &sample, handle_, 0) == 0 && sample != nullptr) {
            EXPECT_EQ(1, sample->loanCount);
            seen.push_back(sample->sn.low);
        }
        ASSERT_EQ(0, table_->end_sample_iteration(table_, handle_, 0));
        EXPECT_EQ(c.sns, seen);
    }
}

TEST_F(WriterHistoryMemoryTest, IterationGoesOnPastASampleRemovedUnderIt)
{
    ASSERT_EQ(0, create());
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(0, add(1));
    }
    ASSERT_EQ(0, table_->begin_sample_iteration(table_, handle_, 0, nullptr, 1));
    HUVA_WriterHistory_Sample *sample = nullptr;
    ASSERT_EQ(0, table_->next_sample(table_, &sample, handle_, 0));
    ASSERT_EQ(1u, sample->sn.low);
    ASSERT_EQ(0, acknowledgeUpTo(2)); /* 1 (loaned by the iteration) and 2 leave the history */
    ASSERT_EQ(0, table_->next_sample(table_, &sample, handle_, 0));
    ASSERT_NE(nullptr, sample);
    EXPECT_EQ(3u, sample->sn.low);
    ASSERT_EQ(0, table_->end_sample_iteration(table_, handle_, 0));
}

TEST_F(WriterHistoryMemoryTest, ASampleThatLeftUnderTheCursorGoesBackWhenTheCursorMovesOff)
{
    enum Move { kNext, kEnd, kBeginAgain };
    const Move moves[] = {kNext, kEnd, kBeginAgain};
    for (Move move : moves) {
        SCOPED_TRACE(move);
        ASSERT_EQ(0, create());
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(0, add(1));
        }
        REDAFastBufferPool *pool = history()->sessionManager->samplePool;
        const int32_t before = pool->bufferCount - (pool->freeTop + 1);
        ASSERT_EQ(0, table_->begin_sample_iteration(table_, handle_, 0, nullptr, 1));
        HUVA_WriterHistory_Sample *sample = nullptr;
        ASSERT_EQ(0, table_->next_sample(table_, &sample, handle_, 0));
        ASSERT_EQ(0, acknowledgeUpTo(2)); /* 1 (under the cursor) and 2 leave the history */
        if (move == kNext) {
            ASSERT_EQ(0, table_->next_sample(table_, &sample, handle_, 0));
            ASSERT_NE(nullptr, sample);
            EXPECT_EQ(3u, sample->sn.low);
        } else if (move == kBeginAgain) {
            ASSERT_EQ(0, table_->begin_sample_iteration(table_, handle_, 0, nullptr, 1));
        }
        ASSERT_EQ(0, table_->end_sample_iteration(table_, handle_, 0));
        EXPECT_EQ(before - 2, pool->bufferCount - (pool->freeTop + 1));
    }
}

TEST_F(WriterHistoryMemoryTest, BestEffortLoanReturnAcknowledgesAndFrees)
{
    property_.acknowledgeOnLoanReturn = 1;
    ASSERT_EQ(0, create());
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(0, add(1)); /* the fixture gives every loan back */
    }
    EXPECT_EQ(0, history()->sampleCount);
    EXPECT_EQ(0, history()->nonReclaimableSampleCount);
    EXPECT_EQ(4, nextSn());
}

TEST_F(WriterHistoryMemoryTest, KeepDurationCompletesSamplesOfSessionsWithoutPositiveAcks)
{
    property_.minSampleKeepDuration = WriterHistoryTest_time(1);
    property_.maxSampleKeepDuration = WriterHistoryTest_time(1);
    property_.maxSamples = 100;
    ASSERT_EQ(0, create());
    const int32_t session = 0;
    ASSERT_EQ(0, table_->set_sample_keep_duration_mode(table_, handle_, 1, &session, 1, 0));
    const QELNtpTime t0 = WriterHistoryTest_time(0);
    const QELNtpTime t1 = WriterHistoryTest_time(1);
    ASSERT_EQ(0, add(1, 0, &t0));
    ASSERT_EQ(0, add(1, 0, &t1));
    struct Step {
        QELNtpTime now;
        int32_t remaining;
        uint32_t keptSn;
    };
    const Step steps[] = {{WriterHistoryTest_time(0, WRITERHISTORY_TEST_HALF_SECOND), 2, 1},
                          {WriterHistoryTest_time(1, WRITERHISTORY_TEST_HALF_SECOND), 1, 2},
                          {WriterHistoryTest_time(5), 0, 0xFFFFFFFFu}};
    for (const Step &step : steps) {
        int32_t freed = 0;
        REDASequenceNumber sn = {};
        QELNtpTime expiry = {};
        ASSERT_EQ(0, table_->check_sample_keep_duration(table_, &freed, &sn, &expiry, handle_, 1, &session, &step.now));
        EXPECT_EQ(step.remaining, history()->sampleCount);
        EXPECT_EQ(step.keptSn, sn.low);
    }
}

/* A new range raises the keep duration into it; a scaled duration applies only inside the range. */
TEST_F(WriterHistoryMemoryTest, KeepDurationFollowsItsRangeAndScalesOnlyWithinIt)
{
    property_.minSampleKeepDuration = WriterHistoryTest_time(1);
    property_.maxSampleKeepDuration = WriterHistoryTest_time(1);
    property_.maxSamples = 100;
    ASSERT_EQ(0, create());
    const int32_t session = 0;
    ASSERT_EQ(0, table_->set_sample_keep_duration_mode(table_, handle_, 1, &session, 1, 0));
    const QELNtpTime minimum = WriterHistoryTest_time(3);
    const QELNtpTime maximum = WriterHistoryTest_time(5);
    ASSERT_EQ(0, table_->set_sample_keep_duration(table_, handle_, &minimum, &maximum));
    const QELNtpTime outside = WriterHistoryTest_time(10);
    ASSERT_EQ(0, table_->scale_sample_keep_duration(table_, handle_, 0, &outside));
    const QELNtpTime four = WriterHistoryTest_time(4);
    const QELNtpTime t0 = WriterHistoryTest_time(0);
    ASSERT_EQ(0, add(1, 0, &t0));
    const auto remainingAt = [&](int32_t sec, uint32_t frac) {
        int32_t freed = 0;
        REDASequenceNumber sn = {};
        QELNtpTime expiry = {};
        const QELNtpTime now = WriterHistoryTest_time(sec, frac);
        EXPECT_EQ(0, table_->check_sample_keep_duration(table_, &freed, &sn, &expiry, handle_, 1, &session, &now));
        return history()->sampleCount;
    };
    EXPECT_EQ(1, remainingAt(2, WRITERHISTORY_TEST_HALF_SECOND)) << "kept 3 s, the new minimum";
    EXPECT_EQ(0, remainingAt(3, WRITERHISTORY_TEST_HALF_SECOND)) << "a duration outside the range changed nothing";

    ASSERT_EQ(0, table_->scale_sample_keep_duration(table_, handle_, 0, &four));
    const QELNtpTime t10 = WriterHistoryTest_time(10);
    ASSERT_EQ(0, add(1, 0, &t10));
    EXPECT_EQ(1, remainingAt(13, WRITERHISTORY_TEST_HALF_SECOND)) << "kept 4 s now";
    EXPECT_EQ(0, remainingAt(14, WRITERHISTORY_TEST_HALF_SECOND));
}

/* The cookies removed samples carried, as the writer heard them. */
std::vector<std::string> &WriterHistoryMemorySessionTest_removedCookies()
{
    static std::vector<std::string> cookies;
    return cookies;
}

/*
 * A write's cookie is the sample's own copy, in a pool buffer when it fits
 * and in one of its own when longer; the writer hears it when the sample goes,
 * as the sample's {length, pointer} record with every octet it was given.
 */
TEST_F(WriterHistoryMemoryTest, ACookieTravelsWithItsSampleUntilTheSampleGoes)
{
    struct Removed {
        static int32_t On(const HUVA_WriterHistory_Callbacks *, void *removed)
        {
            const REDABuffer *cookie = static_cast<const REDABuffer *>(removed);
            WriterHistoryMemorySessionTest_removedCookies().push_back(
                cookie != nullptr ? std::string(cookie->pointer, (size_t)cookie->length) : std::string("(none)"));
            return 0;
        }
    };
    callbacks_.onRemoveSample = Removed::On;
    WriterHistoryMemorySessionTest_removedCookies().clear();
    property_.sessionManagerBufferSize = 8;
    property_.maxSamples = 10;
    ASSERT_EQ(0, create());
    const HUVA_WriterHistory_InstanceHandle handle = key(1);
    static const int userSample = 7;
    /* Each cookie is written with its terminating zero: an octet the history must keep like any other. */
    const char *texts[] = {"short", "pool-sz", "a cookie longer than a pool buffer"};
    std::vector<std::string> expected;
    for (const char *text : texts) {
        char written[64];
        snprintf(written, sizeof(written), "%s", text);
        const REDABuffer cookie = {(int32_t)strlen(written) + 1, written};
        expected.emplace_back(text, strlen(text) + 1);
        int32_t count = 0;
        HUVA_WriterHistory_Sample *samples[1] = {};
        int32_t indexes[1] = {};
        PRESFilterStatus status;
        memset(&status, 0, sizeof(status));
        ASSERT_EQ(0, table_->add_sample(table_, &count, samples, indexes, nullptr, nullptr, handle_, 0, &handle,
                                        nullptr, 1, &userSample, (void *)&cookie, &status, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, 1, nullptr, nullptr));
        ASSERT_EQ(1, count);
        ASSERT_NE(nullptr, samples[0]->cookie.pointer) << text;
        EXPECT_NE(written, samples[0]->cookie.pointer) << "a copy, not the writer's buffer";
        EXPECT_STREQ(text, samples[0]->cookie.pointer);
        memset(written, 'x', sizeof(written) - 1);
        loaned_.push_back(samples[0]);
    }
    releaseLoans();
    EXPECT_TRUE(WriterHistoryMemorySessionTest_removedCookies().empty());
    ASSERT_EQ(0, acknowledgeUpTo(3));
    EXPECT_EQ(0, history()->sampleCount);
    EXPECT_EQ(expected, WriterHistoryMemorySessionTest_removedCookies());
}

TEST_F(WriterHistoryMemoryTest, HistoricalSampleNeedsATopicQuerySession)
{
    ASSERT_EQ(0, create());
    HUVA_WriterHistory_Sample *out = nullptr;
    int32_t index = -1;
    Capture capture;
    EXPECT_EQ(1, table_->add_historical_sample(table_, &out, &index, nullptr, nullptr, handle_, nullptr, nullptr, 1,
                                               nullptr, nullptr, 0, nullptr));
    EXPECT_TRUE(capture.contains("!precondition: historical data not enabled for this writer\n"));
}

TEST_F(WriterHistoryMemoryTest, HistoricalSampleSharesThePayloadInTheTopicQuerySession)
{
    property_.sessionCount = 2;
    property_.reserveTopicQuerySession = 1;
    ASSERT_EQ(0, create());
    int32_t count = 0;
    HUVA_WriterHistory_Sample *samples[2] = {};
    int32_t indexes[2] = {};
    const HUVA_WriterHistory_InstanceHandle handle = key(1);
    static const int userSample = 1;
    PRESFilterStatus status = {};
    ASSERT_EQ(0, table_->add_sample(table_, &count, samples, indexes, nullptr, nullptr, handle_, 0, &handle, nullptr, 1,
                                    &userSample, nullptr, &status, nullptr, nullptr, nullptr, nullptr, nullptr, 1,
                                    nullptr, nullptr));
    ASSERT_EQ(1, count);
    loaned_.push_back(samples[0]);
    HUVA_WriterHistory_Sample *historical = nullptr;
    int32_t index = -1;
    ASSERT_EQ(0, table_->add_historical_sample(table_, &historical, &index, nullptr, nullptr, handle_, samples[0],
                                               nullptr, 1, nullptr, nullptr, 0, nullptr));
    loaned_.push_back(historical);
    EXPECT_EQ(1, index);
    EXPECT_EQ(samples[0]->serializedData, historical->serializedData);
    EXPECT_EQ(1u, historical->sn.low); /* the session numbers its own samples */
    /* Acknowledging the writer's session removes the entry; the topic-query session does not hold it. */
    releaseLoans();
    ASSERT_EQ(0, acknowledgeUpTo(1));
    EXPECT_EQ(0, history()->sampleCount);
}

/*
 * A sample written for a TopicQuery goes to the topic-query session alone: that session completing it, by a protocol
 * acknowledgement or as a best-effort sample, lets it leave the history. A stored sample offered again to that session
 * still waits for the writer's own session.
 */
TEST_F(WriterHistoryMemoryTest, ASampleWrittenForATopicQueryLeavesOnceItsSessionCompletesIt)
{
    struct Case {
        const char *name;
        bool bestEffort;
    };
    const Case cases[] = {{"acknowledged", false}, {"completed best effort", true}};
    for (const Case &c : cases) {
        property_.sessionCount = 2;
        property_.reserveTopicQuerySession = 1;
        ASSERT_EQ(0, create()) << c.name;
        const int32_t topicQuerySession = 1;
        int32_t count = 0;
        HUVA_WriterHistory_Sample *samples[2] = {};
        int32_t indexes[2] = {};
        const HUVA_WriterHistory_InstanceHandle handle = key(1);
        static const int userSample = 1;
        PRESFilterStatus status = {};
        HUVA_WriterHistory_RelatedIdentity related;
        memset(&related, 0, sizeof(related));
        related.topicQueryGuid.objectId = 7;
        ASSERT_EQ(0, table_->add_sample(table_, &count, samples, indexes, nullptr, nullptr, handle_, 0, &handle,
                                        nullptr, 1, &userSample, nullptr, &status, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, 1, nullptr, &related))
            << c.name;
        ASSERT_EQ(1, count) << c.name;
        ASSERT_EQ(topicQuerySession, indexes[0]) << c.name;
        const REDASequenceNumber sn = samples[0]->sn;
        loaned_.push_back(samples[0]);
        releaseLoans();
        ASSERT_EQ(1, history()->nonReclaimableSampleCount) << c.name;

        int32_t freed = 0;
        if (c.bestEffort) {
            ASSERT_EQ(
                0, table_->make_sample_reclaimable(table_, &freed, handle_, nullptr, topicQuerySession, &sn, nullptr))
                << c.name;
        } else {
            ASSERT_EQ(0, acknowledgeUpTo(1, &freed, topicQuerySession)) << c.name;
        }
        EXPECT_EQ(1, freed) << c.name;
        EXPECT_EQ(0, history()->nonReclaimableSampleCount) << c.name;
        EXPECT_EQ(0, history()->sampleCount) << c.name;

        /* Offered again, a sample of the writer's session is not released by the topic-query session. */
        holdLoans_ = true;
        ASSERT_EQ(0, add(1)) << c.name;
        holdLoans_ = false;
        HUVA_WriterHistory_Sample *historical = nullptr;
        int32_t index = -1;
        ASSERT_EQ(0, table_->add_historical_sample(table_, &historical, &index, nullptr, nullptr, handle_, loaned_[0],
                                                   nullptr, 1, nullptr, nullptr, 0, nullptr))
            << c.name;
        const int64_t historicalSn = REDASequenceNumber_toInt64(&historical->sn);
        loaned_.push_back(historical);
        releaseLoans();
        ASSERT_EQ(0, acknowledgeUpTo(historicalSn, nullptr, topicQuerySession)) << c.name;
        EXPECT_EQ(1, history()->nonReclaimableSampleCount) << c.name;
        ASSERT_EQ(0, acknowledgeUpTo(1)) << c.name;
        EXPECT_EQ(0, history()->sampleCount) << c.name;
        destroy();
    }
}

TEST_F(WriterHistoryMemoryTest, FindSampleLoansTheExactSampleOnly)
{
    ASSERT_EQ(0, create());
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(0, add(1));
    }
    struct Case {
        uint32_t requested;
        int32_t result;
        bool found;
    };
    const Case cases[] = {{2, 0, true}, {3, 0, true}, {7, 7, false}};
    for (const Case &c : cases) {
        HUVA_WriterHistory_Sample *sample = nullptr;
        REDASequenceNumber requested = {0, c.requested};
        EXPECT_EQ(c.result, table_->find_sample(table_, &sample, nullptr, nullptr, nullptr, &requested, handle_, 0,
                                                nullptr, nullptr, nullptr));
        EXPECT_EQ(c.found, sample != nullptr);
        if (sample != nullptr) {
            EXPECT_EQ(c.requested, sample->sn.low);
            EXPECT_EQ(1, sample->loanCount);
            loaned_.push_back(sample);
        }
    }
}

/*
 * Making room for a write completes the samples whose keep time is over; when that takes the last samples of the
 * unregistered instance written to, the instance stays for the write, which registers it again.
 */
TEST_F(WriterHistoryMemoryTest, KeepDurationWhileMakingRoomLeavesTheInstanceWrittenTo)
{
    property_.minSampleKeepDuration = WriterHistoryTest_time(1);
    property_.maxSampleKeepDuration = WriterHistoryTest_time(1);
    property_.maxSamples = 2;
    ASSERT_EQ(0, create());
    const int32_t session = 0;
    ASSERT_EQ(0, table_->set_sample_keep_duration_mode(table_, handle_, 1, &session, 1, 0));
    const QELNtpTime t10 = WriterHistoryTest_time(10);
    clock_.now = t10;
    ASSERT_EQ(0, add(1, HUVA_WRITER_HISTORY_KIND_WRITE, &t10));
    ASSERT_EQ(0, add(1, HUVA_WRITER_HISTORY_KIND_UNREGISTER, &t10));

    const QELNtpTime t20 = WriterHistoryTest_time(20);
    clock_.now = t20;
    ASSERT_EQ(0, add(1, HUVA_WRITER_HISTORY_KIND_WRITE, &t20));
    EXPECT_EQ(1, history()->instanceCount);
    EXPECT_EQ(1, history()->sampleCount);
    EXPECT_EQ(3, firstAvailableSn());
    const HUVA_WriterHistory_InstanceHandle written = key(1);
    HUVA_WriterHistory_Instance *found = nullptr;
    ASSERT_EQ(0, table_->find_instance(table_, &found, handle_, &written, 0));
    EXPECT_EQ(0, table_->return_instance_loan(table_, nullptr, handle_, found));
    EXPECT_EQ(1, ((WriterHistoryMemoryInstance *)found)->sampleCount);
    EXPECT_EQ(1, found->registered);
}

/* A writer with many data representations: a disposal without user data sizes each key buffer from the instance. */
TEST_F(WriterHistoryMemoryTest, ADisposalWithoutUserDataServesAWriterWithManyRepresentations)
{
    for (int32_t count : {1, 16, 17, 20}) {
        std::vector<QELEncapsulationInfo> encapsulations((size_t)count);
        std::vector<HUVA_WriterHistory_BufferProperty> sampleMax((size_t)count, sampleMax_);
        std::vector<HUVA_WriterHistory_BufferProperty> keyMax((size_t)count, keyMax_);
        for (int32_t i = 0; i < count; ++i) {
            encapsulations[(size_t)i].encapsulationId = (uint16_t)(i + 1);
        }
        property_.encapsulationCount = count;
        property_.encapsulations = encapsulations.data();
        property_.serializedSampleMaxSizes = sampleMax.data();
        property_.serializedKeyMaxSizes = keyMax.data();
        ASSERT_EQ(0, create()) << count;
        ASSERT_EQ(0, add(1)) << count;
        const HUVA_WriterHistory_InstanceHandle handle = key(1);
        int32_t sampleCount = 0;
        HUVA_WriterHistory_Sample *samples[1] = {};
        int32_t indexes[1] = {};
        PRESFilterStatus status;
        memset(&status, 0, sizeof(status));
        ASSERT_EQ(0, table_->add_sample(table_, &sampleCount, samples, indexes, nullptr, nullptr, handle_, 2, &handle,
                                        nullptr, 1, nullptr, nullptr, &status, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, 1, nullptr, nullptr))
            << count;
        ASSERT_EQ(1, sampleCount);
        loaned_.push_back(samples[0]);
        releaseLoans();
        destroy();
    }
}
