#include <gtest/gtest.h>

#include "SrWriterReaderFixture.h"

/*
 * What the writer does with a NACK depends on when it arrived: the time is
 * the one the receive path stamped on the message (here the fixture's
 * clock), so moving the clock between two NACKs changes the answer.
 */
namespace {

int64_t asInt64(const QELNtpTime &t)
{
    return ((int64_t)t.sec << 32) | t.frac;
}

/* Samples 1 to 10 written to a reader that does not acknowledge, with an adaptive keep duration. */
class SrWriterKeepDurationTest : public SrWriterReaderFixture {
protected:
    struct Change {
        QELNtpTime now;
        QELNtpTime keepDuration;
    };
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        p->pushOnWrite = QEL_TRUE;
        p->enableAdaptiveSampleKeepDuration = QEL_TRUE;
        p->minSampleKeepDuration = {1, 0};
        p->maxSampleKeepDuration = {8, 0};
        p->increaseSampleKeepDurationFactor = 150;
    }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        sampleListener.onKeepDurationChange = onKeepDurationChange;
        readerProperty16.positiveAcksDisabled = QEL_TRUE;
        recordWriterOutput();
        ASSERT_TRUE(createWriter(1, 0));
        ASSERT_TRUE(matchReader());
        writeOneTo(10);
        writerMessages();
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
    ASSERT_EQ(asInt64({4, 0x80000000u}), asInt64(initial)) << "halfway between minimum and maximum";

    ackNack(4, 1, {4}, 1);
    EXPECT_TRUE(changes.empty()) << "received before the first adjust time";

    clock.advance(1);
    ackNack(4, 1, {4}, 2);
    ASSERT_EQ(1u, changes.size());
    EXPECT_EQ(asInt64(clock.now), asInt64(changes[0].now));
    EXPECT_GT(asInt64(changes[0].keepDuration), asInt64(initial));
    EXPECT_EQ(asInt64(changes[0].keepDuration), asInt64(writerArea().sampleKeepDuration));

    ackNack(4, 1, {4}, 3);
    EXPECT_EQ(1u, changes.size()) << "same reception time: within the adjust period";

    clock.advance(1);
    ackNack(4, 1, {4}, 4);
    ASSERT_EQ(2u, changes.size());
    EXPECT_EQ(asInt64(clock.now), asInt64(changes[1].now));
    EXPECT_EQ(asInt64({8, 0}), asInt64(changes[1].keepDuration)) << "held at the maximum";
}

/* Samples 1 to 10 pushed to one reader; a repeated NACK is ignored for a second after its repair. */
class SrWriterNackSuppressionTest : public SrWriterReaderFixture {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        p->pushOnWrite = QEL_TRUE;
        p->nackSuppressionDuration = {1, 0};
    }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        recordWriterOutput();
        for (int64_t i = 1; i <= 10; ++i) {
            addToHistory(i);
        }
        ASSERT_TRUE(createWriter(1, 10));
        ASSERT_TRUE(matchReader());
        writerMessages();
    }
};

TEST_F(SrWriterNackSuppressionTest, RepeatedNackIsAnsweredAgainOnlyOnceTheSuppressionDurationHasPassed)
{
    const std::vector<std::string> repair = {"DATA 4", "DATA 6", "HEARTBEAT 1-10"};
    struct Step {
        uint32_t advanceFrac; /* before the NACK, in 1/2^32 s */
        uint32_t advanceSec;
        bool answered;
    };
    const Step steps[] = {
        {0, 0, true},            /* the first NACK is repaired at once */
        {0x80000000u, 0, false}, /* half a second later: suppressed */
        {0x40000000u, 0, false}, /* three quarters: still suppressed */
        {0x40000000u, 0, true},  /* a second after the repair: answered */
        {0, 0, false},           /* and suppressed again from that repair */
        {0, 2, true},
    };
    int32_t count = 1;
    for (const Step &step : steps) {
        clock.advance(step.advanceSec, step.advanceFrac);
        ackNack(4, 3, {4, 6}, count++);
        std::vector<WriterMessage> messages = writerMessages();
        if (step.answered) {
            ASSERT_EQ(1u, messages.size()) << "NACK " << count - 1;
            EXPECT_EQ(repair, describe(messages[0])) << "NACK " << count - 1;
            EXPECT_EQ(asInt64(clock.now), asInt64(readerArea().lastRepairTime)) << "NACK " << count - 1;
        } else {
            EXPECT_TRUE(messages.empty()) << "NACK " << count - 1;
        }
    }
}

} // namespace
