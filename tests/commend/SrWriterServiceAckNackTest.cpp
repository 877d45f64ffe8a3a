#include <gtest/gtest.h>

#include <algorithm>

#include "SrWriterReaderFixture.h"

namespace {

const uint8_t kFinal = 0x02;

/* A writer of samples 1 to 10, all pushed to one late-joining unicast reader that starts at 1. */
class SrWriterAckNackTest : public SrWriterReaderFixture {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        p->pushOnWrite = QEL_TRUE;
        p->nackSuppressionDuration.sec = 1;
    }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        recordWriterOutput();
        ASSERT_TRUE(createWriterHolding(10));
        ASSERT_TRUE(matchReader());
        writerMessages(); /* the preemptive heartbeat */
    }
};

TEST_F(SrWriterAckNackTest, NackIsRepairedAtOnceThenSuppressedThenAcknowledged)
{
    ackNack(4, 3, {4, 6}, 1);
    COMMENDSrWriterServiceRemoteReaderRW reader = readerArea();
    COMMENDSrLocalWriterRW writer = writerArea();
    EXPECT_EQ(4, REDASequenceNumber_toInt64(&reader.lowestUnackedSn));
    EXPECT_EQ(4, REDASequenceNumber_toInt64(&writer.firstUnackedSn));
    std::vector<WriterMessage> messages = writerMessages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ((std::vector<std::string>{"DATA 4", "DATA 6", "HEARTBEAT 1-10"}), describe(messages[0]));
    EXPECT_EQ(40u, writer.statisticsBlock.receivedNackBytes.total);
    EXPECT_EQ(1u, writer.statisticsBlock.receivedNack.total);
    EXPECT_EQ(2u, writer.statisticsBlock.repairedSample.total);
    EXPECT_EQ(2, writer.repairsSentInPeriod);
    EXPECT_EQ(2u, reader.statisticsBlock.counters[6].total);
    EXPECT_EQ(0, loans);

    const uint32_t epochBefore = writer.heartbeatEpoch;
    ackNack(4, 3, {4, 6}, 2);
    EXPECT_TRUE(writerMessages().empty()) << "a repeated NACK within the suppression duration";
    EXPECT_EQ(epochBefore, writerArea().heartbeatEpoch);

    firstUnackedChanges.clear();
    ackNack(11, 0, {}, 3, kFinal);
    writer = writerArea();
    reader = readerArea();
    EXPECT_TRUE(writerMessages().empty());
    EXPECT_EQ(1u, writer.statisticsBlock.receivedAck.total);
    EXPECT_EQ(36u, writer.statisticsBlock.receivedAckBytes.total);
    EXPECT_EQ(nullptr, reader.pendingAckNode.list) << "fully acknowledged: off the pending list";
    EXPECT_EQ(11, REDASequenceNumber_toInt64(&writer.firstUnackedSn));
    EXPECT_EQ((std::vector<std::string>{"writer 11"}), firstUnackedChanges);
}

TEST_F(SrWriterAckNackTest, PureNackIsRepairedAtOnceAcknowledgesNothingAndIsNotKept)
{
    const uint8_t kPureNack = MIG_RTPS_ACKNACK_FLAG_N;
    ackNack(4, 3, {4, 6}, 1, kPureNack);
    std::vector<WriterMessage> messages = writerMessages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ((std::vector<std::string>{"DATA 4", "DATA 6"}), describe(messages[0])) << "no answer is asked for";
    COMMENDSrWriterServiceRemoteReaderRW reader = readerArea();
    EXPECT_EQ(1, REDASequenceNumber_toInt64(&reader.lowestUnackedSn)) << "its lead acknowledges nothing";
    const COMMENDSrLocalWriterRW writer = writerArea();
    EXPECT_EQ(1, REDASequenceNumber_toInt64(&writer.firstUnackedSn));
    EXPECT_EQ(0u, reader.flags & COMMEND_SR_READER_FLAG_NACK_PENDING);
    EXPECT_EQ(0, loans);

    ackNack(5, 1, {5}, 2);
    messages = writerMessages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ((std::vector<std::string>{"DATA 5", "HEARTBEAT 1-10"}), describe(messages[0]))
        << "nothing of the pure NACK was kept for the next answer";
    reader = readerArea();
    EXPECT_EQ(5, REDASequenceNumber_toInt64(&reader.lowestUnackedSn));
}

TEST_F(SrWriterAckNackTest, NackOfSamplesTheHistoryNoLongerHoldsIsAnsweredWithOneGap)
{
    delete history[5];
    history.erase(5);
    delete history[6];
    history.erase(6);
    ackNack(4, 4, {4, 5, 6, 7}, 1);
    std::vector<WriterMessage> messages = writerMessages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ((std::vector<std::string>{"DATA 4", "GAP 5 7", "DATA 7", "HEARTBEAT 1-10"}), describe(messages[0]));
    EXPECT_EQ(0, loans);
}

TEST_F(SrWriterAckNackTest, ShortAcknackBodyIsDropped)
{
    /* An ACKNACK whose count lies past its submessage: nothing may be read beyond the body. */
    std::vector<unsigned char> m = {'R', 'T', 'P', 'S', 2, 3, 1, 1};
    put32be(m, 1);
    put32be(m, 2);
    put32be(m, 3);
    std::vector<unsigned char> sub;
    put32be(sub, kReader);
    put32be(sub, kWriter);
    putSn(sub, 4);
    put32(sub, 0);
    m.push_back(MIG_RTPS_ACKNACK);
    m.push_back(0x01 | kFinal);
    m.push_back((unsigned char)sub.size());
    m.push_back(0);
    m.insert(m.end(), sub.begin(), sub.end());
    parse(writerInterpreter, m);
    COMMENDSrWriterServiceRemoteReaderRW reader = readerArea();
    EXPECT_EQ(1, REDASequenceNumber_toInt64(&reader.lowestUnackedSn));
    EXPECT_EQ(QEL_TRUE, reader.acceptAnyAckNackCount);
}

TEST_F(SrWriterAckNackTest, ReaderInactiveAfterUnansweredHeartbeatsIsActiveAgainOnItsNextProgress)
{
    ASSERT_NO_FATAL_FAILURE(leaveHeartbeatsUnanswered());
    ASSERT_EQ(1, inactiveCalls);
    COMMENDSrLocalWriterRW writer = writerArea();
    ASSERT_EQ(0, writer.activeRemoteReaderCount);
    ASSERT_EQ(1, writer.inactiveRemoteReaderCount);
    writerMessages();

    ackNack(5, 0, {}, 1, kFinal);
    writer = writerArea();
    EXPECT_EQ(1, activeCalls);
    EXPECT_EQ(1, writer.activeRemoteReaderCount);
    EXPECT_EQ(0, writer.inactiveRemoteReaderCount);
    /* An inactive reader stopped holding the writer back; back again, it is counted behind, not waited for. */
    EXPECT_EQ(11, REDASequenceNumber_toInt64(&writer.firstUnackedSn));
    EXPECT_EQ(1, writer.remoteReadersBehindCount);
    COMMENDSrWriterServiceRemoteReaderRW reader = readerArea();
    EXPECT_EQ(0, reader.unansweredHeartbeatCount);
    EXPECT_NE(0u, reader.flags & COMMEND_SR_READER_FLAG_ACTIVE);
}

/* After an ACKNACK of count 5, which later counts are newer in serial-number order. */
struct CountCase {
    uint32_t count;
    bool taken;
};

class SrWriterAckNackCountTest : public SrWriterAckNackTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(SrWriterAckNackCountTest, OnlyNewerCountsAreTaken)
{
    ackNack(1, 0, {}, 5, kFinal);
    ASSERT_EQ(5, readerArea().lastAckNackCount);
    ackNack(2, 0, {}, (int32_t)GetParam().count, kFinal);
    COMMENDSrWriterServiceRemoteReaderRW reader = readerArea();
    EXPECT_EQ(GetParam().taken ? (int32_t)GetParam().count : 5, reader.lastAckNackCount);
    EXPECT_EQ(GetParam().taken ? 2 : 1, REDASequenceNumber_toInt64(&reader.lowestUnackedSn));
}

INSTANTIATE_TEST_SUITE_P(Counts, SrWriterAckNackCountTest,
                         ::testing::Values(CountCase{5, false}, CountCase{4, false}, CountCase{6, true},
                                           CountCase{0x80000005u, true}, CountCase{0x80000006u, false}));

TEST_F(SrWriterAckNackTest, AllZeroAcknackLetsTheNextOneThroughWhateverItsCount)
{
    ackNack(1, 0, {}, 5, kFinal);
    ackNack(0, 0, {}, 1, kFinal);
    EXPECT_EQ(5, readerArea().lastAckNackCount) << "the all-zero ACKNACK keeps no count";
    ackNack(3, 0, {}, 2, kFinal);
    COMMENDSrWriterServiceRemoteReaderRW reader = readerArea();
    EXPECT_EQ(2, reader.lastAckNackCount);
    EXPECT_EQ(3, REDASequenceNumber_toInt64(&reader.lowestUnackedSn));
}

TEST_F(SrWriterAckNackTest, SetsBelowOneAreRefusedAndSetsAtTheTopOfTheRangeEndThere)
{
    struct Case {
        int64_t lead;
        int32_t numBits;
        uint8_t flags;
        bool taken;
    };
    const Case cases[] = {
        {-1, 0, kFinal, false},  {INT64_MIN, 0, 0, false},           {0, 8, 0, false},
        {INT64_MAX, 5, 0, true}, {INT64_MAX - 1, 256, kFinal, true},
    };
    int32_t count = 10;
    for (const Case &c : cases) {
        const int32_t before = readerArea().lastAckNackCount;
        ackNack(c.lead, c.numBits, {}, ++count, c.flags);
        EXPECT_EQ(c.taken ? count : before, readerArea().lastAckNackCount) << c.lead;
        writerMessages();
    }
    EXPECT_EQ(0, loans);
}

struct KeptNackCase {
    int64_t lead;
    int32_t numBits;
    std::vector<int64_t> bits;
};

class SrWriterKeptNackTest : public SrWriterAckNackTest, public ::testing::WithParamInterface<KeptNackCase> {};

/* A NACK kept for a later answer holds nothing past the writer's last sample (10). */
TEST_P(SrWriterKeptNackTest, BitsPastTheLastSampleAreNotKept)
{
    const KeptNackCase &c = GetParam();
    delayAnswers = true;
    ackNack(c.lead, c.numBits, c.bits, 1);
    const MIGRtpsBitmap kept = readerArea().nackBitmap;
    EXPECT_EQ(c.lead, REDASequenceNumber_toInt64(&kept.lead));
    for (int64_t n = c.lead; n < c.lead + kept.numBits; ++n) {
        const REDASequenceNumber at = REDASequenceNumber_fromInt64(n);
        QELBool value = QEL_FALSE;
        MIGRtpsBitmap_getBit(&kept, &value, &at);
        const bool asked = std::find(c.bits.begin(), c.bits.end(), n) != c.bits.end();
        EXPECT_EQ(asked && n <= 10, (bool)value) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Nacks, SrWriterKeptNackTest,
                         ::testing::Values(KeptNackCase{8, 8, {9, 12, 15}}, KeptNackCase{5, 6, {5, 10}},
                                           KeptNackCase{10, 32, {10, 11, 40}}, KeptNackCase{3, 256, {3, 4, 11, 258}}));

/*
 * The time of a NACK is the one the receive path stamped on its message (the
 * fixture's clock): moving the clock between two NACKs changes the answer.
 */
TEST_F(SrWriterAckNackTest, RepeatedNackIsAnsweredAgainOnlyOnceTheSuppressionDurationHasPassed)
{
    const std::vector<std::string> repair = {"DATA 4", "DATA 6", "HEARTBEAT 1-10"};
    struct Step {
        uint32_t advanceSec;
        uint32_t advanceFrac; /* in 1/2^32 s */
        bool answered;
    };
    const Step steps[] = {
        {0, 0, true},            /* the first NACK is repaired at once */
        {0, 0x80000000u, false}, /* half a second later: suppressed */
        {0, 0x40000000u, false}, /* three quarters: still suppressed */
        {0, 0x40000000u, true},  /* a second after the repair: answered */
        {0, 0, false},           /* and suppressed again from that repair */
        {2, 0, true},
    };
    int32_t count = 1;
    for (const Step &step : steps) {
        clock.advance(step.advanceSec, step.advanceFrac);
        ackNack(4, 3, {4, 6}, count);
        std::vector<WriterMessage> messages = writerMessages();
        if (step.answered) {
            ASSERT_EQ(1u, messages.size()) << "NACK " << count;
            EXPECT_EQ(repair, describe(messages[0])) << "NACK " << count;
            EXPECT_EQ(ticks(clock.now), ticks(readerArea().lastRepairTime)) << "NACK " << count;
        } else {
            EXPECT_TRUE(messages.empty()) << "NACK " << count;
        }
        ++count;
    }
}

/* Samples 1 to 10 written to a reader that does not acknowledge, with an adaptive keep duration. */
class SrWriterKeepDurationTest : public SrWriterAdaptiveKeepFixture {
protected:
    struct Change {
        QELNtpTime now;
        QELNtpTime keepDuration;
    };
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        SrWriterAdaptiveKeepFixture::configureWriter(p);
        p->increaseSampleKeepDurationFactor = 150;
    }
    void listen(COMMENDWriterSampleListener *listener) override
    {
        listener->onKeepDurationChange = onKeepDurationChange;
    }
    static QELBool onKeepDurationChange(COMMENDWriterSampleListener *self, const void *, const QELNtpTime *duration,
                                        const QELNtpTime *now, REDAWorker *)
    {
        static_cast<SrWriterKeepDurationTest *>(of(self->parameter))->changes.push_back(Change{*now, *duration});
        return QEL_TRUE;
    }
    std::vector<Change> changes;
};

TEST_F(SrWriterKeepDurationTest, NackLengthensTheKeepDurationOncePerAdjustPeriodOfReceptionTime)
{
    const QELNtpTime initial = writerArea().sampleKeepDuration;
    ASSERT_EQ(ticks({4, 0x80000000u}), ticks(initial)) << "halfway between minimum and maximum";

    ackNack(4, 1, {4}, 1);
    EXPECT_TRUE(changes.empty()) << "received before the first adjust time";

    clock.advance(1);
    ackNack(4, 1, {4}, 2);
    ASSERT_EQ(1u, changes.size());
    EXPECT_EQ(ticks(clock.now), ticks(changes[0].now));
    EXPECT_GT(ticks(changes[0].keepDuration), ticks(initial));
    EXPECT_EQ(ticks(changes[0].keepDuration), ticks(writerArea().sampleKeepDuration));

    ackNack(4, 1, {4}, 3);
    EXPECT_EQ(1u, changes.size()) << "same reception time: within the adjust period";

    clock.advance(1);
    ackNack(4, 1, {4}, 4);
    ASSERT_EQ(2u, changes.size());
    EXPECT_EQ(ticks(clock.now), ticks(changes[1].now));
    EXPECT_EQ(ticks({8, 0}), ticks(changes[1].keepDuration)) << "held at the maximum";
}

/* Keep durations of months and the largest increase factor the QoS takes (50000 %). */
class SrWriterLongKeepDurationTest : public SrWriterKeepDurationTest {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        SrWriterKeepDurationTest::configureWriter(p);
        p->minSampleKeepDuration = {86400, 0};
        p->maxSampleKeepDuration = {100 * 86400, 0};
        p->increaseSampleKeepDurationFactor = 50000;
    }
};

TEST_F(SrWriterLongKeepDurationTest, NackLengthensTheKeepDurationToTheMaximumPastTheSecondsRange)
{
    for (uint32_t count = 1; count <= 3 && changes.empty(); ++count) {
        clock.advance(1);
        ackNack(4, 1, {4}, (int32_t)count);
    }
    ASSERT_EQ(1u, changes.size());
    EXPECT_EQ(ticks({100 * 86400, 0}), ticks(changes[0].keepDuration)) << changes[0].keepDuration.sec;
}

/* A volatile reader of a writer that has written 1 to 5 starts at 6. */
class SrWriterVolatileReaderTest : public SrWriterReaderFixture {
protected:
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        recordWriterOutput();
        readerProperty16.historyStartMode = 2;
        ASSERT_TRUE(createWriter(1, 5));
        ASSERT_TRUE(matchReader());
    }
};

TEST_F(SrWriterVolatileReaderTest, FirstAcknackWithZeroLeadGetsGapToItsStartAndFinalHeartbeat)
{
    std::vector<WriterMessage> messages = writerMessages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ((std::vector<std::string>{"HEARTBEAT 6-5 final"}), describe(messages[0])) << "the preemptive heartbeat";
    COMMENDSrWriterServiceRemoteReaderRW reader = readerArea();
    ASSERT_EQ(6, REDASequenceNumber_toInt64(&reader.lowestUnackedSn));

    ackNack(0, 0, {}, 1, kFinal);
    messages = writerMessages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ((std::vector<std::string>{"GAP 1 6", "HEARTBEAT 1-5 final"}), describe(messages[0]));
    reader = readerArea();
    EXPECT_EQ(6, REDASequenceNumber_toInt64(&reader.lowestUnackedSn)) << "does not move back";
}

/* Three readers acknowledging 5, 5 and 8 of a writer whose first unacknowledged SN is 3. */
class SrWriterThreeReadersTest : public SrWriterReaderFixture {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override { p->pushOnWrite = QEL_TRUE; }
};

TEST_F(SrWriterThreeReadersTest, FirstUnackedMovesToTheLowestReaderWithItsCount)
{
    ASSERT_TRUE(createWriter(3, 10));
    const uint32_t ids[3] = {0x207, 0x307, 0x407};
    for (uint32_t id : ids) {
        ASSERT_TRUE(matchReader(nullptr, id));
    }
    COMMENDSrLocalWriterRW writer = writerArea();
    ASSERT_EQ(3, REDASequenceNumber_toInt64(&writer.firstUnackedSn));
    ASSERT_EQ(3, writer.remoteReadersAtLowestCount);
    ackNack(5, 0, {}, 1, kFinal, ids[0]);
    ackNack(5, 0, {}, 1, kFinal, ids[1]);
    ackNack(8, 0, {}, 1, kFinal, ids[2]);
    writer = writerArea();
    EXPECT_EQ(5, REDASequenceNumber_toInt64(&writer.firstUnackedSn));
    EXPECT_EQ(2, writer.remoteReadersAtLowestCount);
    EXPECT_EQ(0, writer.remoteReadersBehindCount);
    EXPECT_EQ((std::vector<std::string>{"writer 5"}), firstUnackedChanges);
}

/*
 * A late joiner catching up on the history does not hold the writer's first
 * unacknowledged SN back: it follows the readers still owing
 * acknowledgements, held at most at the last SN the late reader joined at.
 */
struct LateJoinerCase {
    const char *name;
    int64_t writtenAfterJoin; /* the writer's last SN once the late reader joined at 10 */
    int64_t earlyAck;
    int64_t firstUnacked;
    int32_t at;
};

class SrWriterLateJoinerTest : public SrWriterThreeReadersTest, public ::testing::WithParamInterface<LateJoinerCase> {};

TEST_P(SrWriterLateJoinerTest, FirstUnacknowledgedFollowsTheOthersUpToTheLateReadersTarget)
{
    const LateJoinerCase &c = GetParam();
    ASSERT_TRUE(createWriterHolding(10));
    const uint32_t early = 0x207, late = 0x307;
    ASSERT_TRUE(matchReader(nullptr, early));
    ackNack(3, 0, {}, 1, kFinal, early);
    ASSERT_TRUE(matchReader(nullptr, late));
    for (int64_t i = 11; i <= c.writtenAfterJoin; ++i) {
        addToHistory(i);
        ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                                 &history[i]->sample, 0, nullptr, nullptr, worker));
    }
    ackNack(c.earlyAck, 0, {}, 2, kFinal, early);
    ackNack(5, 0, {}, 1, kFinal, late);
    const COMMENDSrLocalWriterRW writer = writerArea();
    EXPECT_EQ(c.firstUnacked, REDASequenceNumber_toInt64(&writer.firstUnackedSn));
    EXPECT_EQ(c.at, writer.remoteReadersAtLowestCount);
    EXPECT_EQ(1, writer.remoteReadersBehindCount) << "the late reader, still behind it";
    ASSERT_FALSE(firstUnackedChanges.empty());
    EXPECT_EQ("writer " + std::to_string(c.firstUnacked), firstUnackedChanges.back());
}

INSTANTIATE_TEST_SUITE_P(Positions, SrWriterLateJoinerTest,
                         ::testing::Values(LateJoinerCase{"atTheOtherReader", 10, 8, 8, 1},
                                           LateJoinerCase{"atTheJoinTarget", 20, 15, 10, 0}),
                         [](const ::testing::TestParamInfo<LateJoinerCase> &info) { return info.param.name; });

} // namespace

namespace {

const int64_t kWrap = 0x100000000ll;

/* A writer whose history holds 2^32 - 3 to 2^32 + 3 but not 2^32 - 1, matched with one late-joining reader. */
class SrWriterAckNackWrapTest : public SrWriterReaderFixture {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override { p->pushOnWrite = QEL_TRUE; }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        recordWriterOutput();
        for (int64_t n = kWrap - 3; n <= kWrap + 3; ++n) {
            if (n != kWrap - 1) {
                addToHistory(n);
            }
        }
        ASSERT_TRUE(createWriter(kWrap - 3, kWrap + 3));
        ASSERT_TRUE(matchReader());
        writerMessages();
    }
};

TEST_F(SrWriterAckNackWrapTest, ANackAcrossTheLowWordsWrapIsRepairedAndAcknowledgedThere)
{
    ackNack(kWrap - 2, 4, {kWrap - 2, kWrap - 1, kWrap + 1}, 1);
    std::vector<WriterMessage> messages = writerMessages();
    std::vector<std::string> sent;
    for (const WriterMessage &m : messages) {
        for (const std::string &s : describe(m)) {
            sent.push_back(s);
        }
    }
    const std::string d = "DATA " + std::to_string(kWrap - 2);
    EXPECT_NE(sent.end(), std::find(sent.begin(), sent.end(), d)) << ::testing::PrintToString(sent);
    EXPECT_NE(sent.end(), std::find(sent.begin(), sent.end(), "DATA " + std::to_string(kWrap + 1)))
        << ::testing::PrintToString(sent);
    bool gapForMissing = false;
    for (const std::string &s : sent) {
        gapForMissing = gapForMissing || s.rfind("GAP " + std::to_string(kWrap - 1), 0) == 0;
    }
    EXPECT_TRUE(gapForMissing) << ::testing::PrintToString(sent);
    const COMMENDSrWriterServiceRemoteReaderRW reader = readerArea();
    EXPECT_EQ(kWrap - 2, REDASequenceNumber_toInt64(&reader.lowestUnackedSn));

    ackNack(kWrap + 4, 0, {}, 2, kFinal);
    const COMMENDSrLocalWriterRW writer = writerArea();
    EXPECT_EQ(kWrap + 4, REDASequenceNumber_toInt64(&writer.firstUnackedSn));
    EXPECT_EQ(0, loans);
}

} // namespace
