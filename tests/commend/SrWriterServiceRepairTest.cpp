#include <gtest/gtest.h>

#include "SrWriterReaderFixture.h"

namespace {

/* A writer that wrote 1 to 100 while its one reader heard nothing; the history keeps the last 5. */
class SrWriterRepairTest : public SrWriterReaderFixture {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        p->pushOnWrite = QEL_TRUE;
        p->samplesPerPiggybackHeartbeat = 1000;
    }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        recordWriterOutput();
        ASSERT_TRUE(createWriter(1, 0));
        ASSERT_TRUE(matchReader());
        ASSERT_NO_FATAL_FAILURE(writeOneTo(100));
        writerRead = writerSender.messages.size(); /* the reader heard none of it */
        for (int64_t i = 1; i <= 95; ++i) {
            delete history[i];
            history.erase(i);
        }
    }
    std::vector<int64_t> oneToHundred() const
    {
        std::vector<int64_t> all;
        for (int64_t i = 1; i <= 100; ++i) {
            all.push_back(i);
        }
        return all;
    }
};

TEST_F(SrWriterRepairTest, SilentReaderOfKeepLastFiveGetsOneGapAndTheFiveSamples)
{
    ackNack(1, 100, oneToHundred(), 1);
    std::vector<WriterMessage> messages = writerMessages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ((std::vector<std::string>{"GAP 1 96", "DATA 96", "DATA 97", "DATA 98", "DATA 99", "DATA 100",
                                        "HEARTBEAT 1-100"}),
              describe(messages[0]));
    EXPECT_EQ(0, loans);
}

TEST_F(SrWriterRepairTest, NothingBelowTheFirstAvailableSampleIsAnnounced)
{
    const REDASequenceNumber first = sn(96), last = sn(100);
    ASSERT_TRUE(COMMENDSrWriterService_firstLastSequenceNumberChanged(&writerService->base, &srWriter, &first, &last,
                                                                      &first, &last, worker));
    writerMessages();
    ackNack(1, 100, oneToHundred(), 1);
    std::vector<WriterMessage> messages = writerMessages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ((std::vector<std::string>{"DATA 96", "DATA 97", "DATA 98", "DATA 99", "DATA 100", "HEARTBEAT 96-100"}),
              describe(messages[0]));
}

TEST_F(SrWriterRepairTest, ResponseBudgetSendsTheFirstSampleAndStopsWithTheHeartbeat)
{
    COMMENDSrWriterServiceWriterProperty changed = srWriterProperty;
    changed.maxBytesPerNackResponse = 1;
    ASSERT_TRUE(COMMENDSrWriterService_setWriterProperty(&writerService->base, &srWriter, &changed, worker));
    ackNack(96, 5, {96, 97, 98, 99, 100}, 1);
    std::vector<WriterMessage> messages = writerMessages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ((std::vector<std::string>{"DATA 96", "HEARTBEAT 1-100"}), describe(messages[0]));
    EXPECT_EQ(0, loans);
}

TEST_F(SrWriterRepairTest, ResponseBudgetStopsBeforeTheSampleThatWouldExceedItAndLaterNacksGetTheRest)
{
    const int32_t size = (int32_t)sizeof(history[96]->payload);
    COMMENDSrWriterServiceWriterProperty changed = srWriterProperty;
    changed.maxBytesPerNackResponse = 2 * size + size / 2;
    ASSERT_TRUE(COMMENDSrWriterService_setWriterProperty(&writerService->base, &srWriter, &changed, worker));
    ackNack(96, 5, {96, 97, 98, 99, 100}, 1);
    std::vector<WriterMessage> messages = writerMessages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ((std::vector<std::string>{"DATA 96", "DATA 97", "HEARTBEAT 1-100"}), describe(messages[0]));
    EXPECT_EQ(0, loans) << "the sample over the budget was lent and given back unsent";
    ackNack(98, 3, {98, 99, 100}, 2);
    messages = writerMessages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ((std::vector<std::string>{"DATA 98", "DATA 99", "HEARTBEAT 1-100"}), describe(messages[0]));
    EXPECT_EQ(0, loans);
}

/*
 * A synchronous writer can never resend a sample larger than the reader's messages: the reader is told by a GAP
 * that it will not come, and every sample after it is repaired, in this response and in the next.
 */
TEST_F(SrWriterRepairTest, ASampleTooLargeToResendBecomesAGapAndTheRestFollows)
{
    std::vector<char> large;
    enlarge(98, &large);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ackNack(96, 5, {96, 97, 98, 99, 100}, round);
        std::vector<WriterMessage> messages = writerMessages();
        ASSERT_EQ(1u, messages.size());
        EXPECT_EQ(
            (std::vector<std::string>{"DATA 96", "DATA 97", "GAP 98 99", "DATA 99", "DATA 100", "HEARTBEAT 1-100"}),
            describe(messages[0]));
        EXPECT_EQ(0, loans);
    }
}

/*
 * The RTPS overhead comes from a participant property and may be any 32-bit value. An overhead that leaves no room in
 * the reader's messages makes every sample one that cannot be resent, however close the overhead is to the 32-bit
 * limit: the reader gets a GAP for them, never the samples in messages larger than its transport takes.
 */
class SrWriterRepairOverheadTest : public SrWriterReaderFixture {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override { p->samplesPerPiggybackHeartbeat = 1000; }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        recordWriterOutput();
    }
};

TEST_F(SrWriterRepairOverheadTest, AnOverheadLargerThanAnyMessageGapsEverySampleUpToTheLargestOverhead)
{
    for (int32_t overhead : {1 << 30, INT32_MAX - 16, INT32_MAX}) {
        SCOPED_TRACE(overhead);
        srWriterProperty.base.rtpsOverhead = overhead;
        ASSERT_TRUE(createWriterHolding(3));
        ASSERT_TRUE(matchReader());
        writerMessages();
        ackNack(1, 3, {1, 2, 3}, 1);
        const std::vector<WriterMessage> messages = writerMessages();
        ASSERT_EQ(1u, messages.size());
        EXPECT_EQ((std::vector<std::string>{"GAP 1 4", "HEARTBEAT 1-3"}), describe(messages[0]));
        EXPECT_EQ(0, loans);
        ASSERT_TRUE(COMMENDSrWriterService_destroyWriter(&writerService->base, kWriter, worker));
        REDADatabase_cleanup(writerDatabase, nullptr, worker);
        clearHistory();
    }
}

TEST_F(SrWriterRepairTest, DelayedAnswerComesFromTheSendDataEvent)
{
    delayAnswers = true;
    ackNack(98, 2, {98, 99}, 1);
    EXPECT_TRUE(writerMessages().empty());
    ASSERT_EQ(1u, writerEvents.countOf(&writerService->sendDataListener.base));
    clock.advance(1);
    EXPECT_FALSE(writerEvents.fire(&writerService->sendDataListener.base, clock.now, worker));
    std::vector<WriterMessage> messages = writerMessages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ((std::vector<std::string>{"DATA 98", "DATA 99", "HEARTBEAT 1-100"}), describe(messages[0]));
    EXPECT_EQ(0, loans);
}

TEST_F(SrWriterRepairTest, DelayedAnswerToAReaderGoneMeanwhileEndsSilently)
{
    delayAnswers = true;
    ackNack(97, 1, {97}, 1, 0x04);
    ASSERT_EQ(1u, writerEvents.countOf(&writerService->sendDataListener.base));
    /* The reader goes before the answer: the event ends without a word. */
    const uint32_t guid[4] = {1, 2, 3, kReader};
    ASSERT_TRUE(COMMENDSrWriterService_removeRemoteReader(&writerService->base, kWriter, guid, worker));
    EXPECT_FALSE(writerEvents.fire(&writerService->sendDataListener.base, clock.now, worker));
    EXPECT_TRUE(writerMessages().empty());
    EXPECT_EQ(0u, writerEvents.countOf(&writerService->sendDataListener.base));
}

/*
 * A delayed pure-NACK answer holds a bitmap lent by its writer's pool. When
 * that writer is destroyed and another takes its object id before the answer
 * is due, the bitmap went with the old pool: the new writer's pool must
 * never be handed it, or it would lend freed memory.
 */
TEST_F(SrWriterRepairTest, DelayedAnswerOfAWriterDestroyedMeanwhileGivesNothingToItsSuccessor)
{
    delayAnswers = true;
    ackNack(97, 1, {97}, 1, 0x04);
    ASSERT_EQ(1u, writerEvents.countOf(&writerService->sendDataListener.base));
    ASSERT_TRUE(COMMENDSrWriterService_destroyWriter(&writerService->base, kWriter, worker));
    REDADatabase_cleanup(writerDatabase, nullptr, worker); /* the destroyed writer's records, and its pool, go */
    ASSERT_TRUE(createWriter(1, 100));
    ASSERT_TRUE(matchReader());
    writerMessages();
    ackNack(98, 1, {98}, 1, 0x04); /* the successor's pool lends one of its own */
    ASSERT_EQ(2u, writerEvents.countOf(&writerService->sendDataListener.base));
    EXPECT_FALSE(writerEvents.fire(&writerService->sendDataListener.base, clock.now, worker));
    EXPECT_TRUE(writerMessages().empty());
    ackNack(99, 1, {99}, 2, 0x04);
    for (int64_t expected : {98, 99}) {
        EXPECT_FALSE(writerEvents.fire(&writerService->sendDataListener.base, clock.now, worker));
        std::vector<WriterMessage> messages = writerMessages();
        ASSERT_EQ(1u, messages.size());
        EXPECT_EQ("DATA " + std::to_string(expected), describe(messages[0]).front());
    }
    EXPECT_EQ(0, loans);
}

/*
 * An acknowledgement whose set lies at the top of the number range, far past anything written (a peer's garbage or a
 * forgery), answered at once or later from the send-data event (which reads the reader's stored set, widened to a
 * whole bitmap): nothing is repaired, nothing overflows, and a later NACK of the reader's is answered as before.
 */
TEST_F(SrWriterRepairTest, ASetAtTheTopOfTheNumberRangeRepairsNothingAndLaterNacksAreAnswered)
{
    struct Case {
        const char *name;
        int64_t lead;
        int32_t numBits;
        std::vector<int64_t> bits;
        uint8_t flags;
    };
    const int64_t top = INT64_MAX;
    const Case cases[] = {
        {"empty set ending past the top", top - 15, 256, {}, 0},
        {"last bit at the top", top - 255, 256, {top}, 0},
        {"empty set at the top, final", top, 256, {}, 0x02},
        {"pure NACK ending past the top", top - 15, 256, {}, 0x04},
        {"pure NACK of the top", top - 255, 256, {top}, 0x04},
    };
    int32_t count = 1;
    for (bool delayed : {false, true}) {
        delayAnswers = delayed;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(delayed);
            ackNack(c.lead, c.numBits, c.bits, count++, c.flags);
            clock.advance(1);
            for (int fired = 0; fired < 4 && writerEvents.countOf(&writerService->sendDataListener.base) > 0; ++fired) {
                writerEvents.fire(&writerService->sendDataListener.base, clock.now, worker);
            }
            for (const WriterMessage &m : writerMessages()) {
                for (const std::string &submessage : describe(m)) {
                    EXPECT_NE(submessage.compare(0, 5, "DATA "), 0) << submessage;
                }
            }
            EXPECT_EQ(0, loans);
        }
    }
    delayAnswers = false;
    ackNack(96, 5, {96, 97, 98, 99, 100}, count);
    const std::vector<WriterMessage> messages = writerMessages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ((std::vector<std::string>{"DATA 96", "DATA 97", "DATA 98", "DATA 99", "DATA 100", "HEARTBEAT 1-100"}),
              describe(messages[0]));
}

/* A NACK answered by a writer that no longer holds some of what it wrote: the GAPs name only what is gone. */
struct HeldGapCase {
    const char *name;
    int64_t last;              /* the writer wrote 1 to last */
    std::vector<int64_t> gone; /* and holds all of them but these */
    int64_t lead;              /* the NACK's set */
    int32_t numBits;
    std::vector<int64_t> bits;
    std::vector<std::string> answer;
    bool secondFilteredOut = false; /* sample 2 is held but filtered out for the reader */
};

void PrintTo(const HeldGapCase &c, std::ostream *os)
{
    *os << c.name;
}

class SrWriterHeldGapTest : public SrWriterReaderFixture, public ::testing::WithParamInterface<HeldGapCase> {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override { p->samplesPerPiggybackHeartbeat = 1000; }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        sampleListener.onDataRequest = requestWithFilterFlags;
        if (GetParam().secondFilteredOut) {
            filterFlags[0] = 1;
        }
        recordWriterOutput();
        ASSERT_TRUE(createWriterHolding(GetParam().last));
        for (int64_t gone : GetParam().gone) {
            delete history[gone];
            history.erase(gone);
        }
        ASSERT_TRUE(matchReader());
        writerMessages();
    }
};

/*
 * A sample the writer holds and the reader did not ask for, lying between numbers it did ask for, is never in a GAP:
 * a GAP may reach other readers (through a multicast group or a shared locator) that still miss that sample.
 */
TEST_P(SrWriterHeldGapTest, AGapNamesOnlyWhatTheReaderIsNotToGet)
{
    const HeldGapCase &c = GetParam();
    ackNack(c.lead, c.numBits, c.bits, 1);
    const std::vector<WriterMessage> messages = writerMessages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(c.answer, describe(messages[0]));
    EXPECT_EQ(0, loans);
}

INSTANTIATE_TEST_SUITE_P(
    Holes, SrWriterHeldGapTest,
    ::testing::Values(
        HeldGapCase{
            "heldSampleAfterAHole", 10, {5}, 4, 4, {4, 5, 7}, {"DATA 4", "GAP 5 6", "DATA 7", "HEARTBEAT 1-10"}},
        HeldGapCase{"heldSampleAfterAHoleNearTheTopOfASet",
                    260,
                    {255},
                    254,
                    4,
                    {254, 255, 257},
                    {"DATA 254", "GAP 255 256", "DATA 257", "HEARTBEAT 1-260"}},
        HeldGapCase{"heldSampleAfterAHoleAtTheEndOfAWholeSet",
                    260,
                    {255},
                    2,
                    256,
                    {254, 255, 257},
                    {"DATA 254", "GAP 255 256", "DATA 257", "HEARTBEAT 1-260"}},
        HeldGapCase{"heldSampleAfterAGoneOne", 10, {3}, 3, 3, {3, 5}, {"GAP 3 4", "DATA 5", "HEARTBEAT 1-10"}},
        HeldGapCase{"heldSampleBetweenTwoHoles",
                    10,
                    {2, 4, 5},
                    1,
                    5,
                    {1, 2, 4, 5},
                    {"DATA 1", "GAP 2 3", "GAP 4 6", "HEARTBEAT 1-10"}},
        HeldGapCase{"heldSampleAfterTheLastOneAsked", 10, {5}, 4, 2, {4, 5}, {"DATA 4", "GAP 5 6", "HEARTBEAT 1-10"}},
        HeldGapCase{"contiguousHolesStayOneGap",
                    10,
                    {5, 6},
                    4,
                    4,
                    {4, 5, 6, 7},
                    {"DATA 4", "GAP 5 7", "DATA 7", "HEARTBEAT 1-10"}},
        HeldGapCase{
            "heldSampleAfterAFilteredOne", 10, {}, 2, 3, {2, 4}, {"GAP 2 3", "DATA 4", "HEARTBEAT 1-10"}, true}),
    [](const ::testing::TestParamInfo<HeldGapCase> &info) { return info.param.name; });

/*
 * A reader on two unicast locators that carry different encapsulations (1 at
 * 7411, 3 at 7412): a repair goes out as one message per encapsulation.
 */
class SrWriterTwoEncapsulationRepairTest : public SrWriterReaderFixture {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        p->base.encapsulations = encapsulations;
        p->base.encapsulationCount = 2;
        p->base.transportEncapsulations = &transport;
        p->base.transportEncapsulationCount = 1;
    }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        listOneLocator(&readerLocator, &readerLocators, udpLocator(7411));
        memset(&secondLocator, 0, sizeof(secondLocator));
        secondLocator.locator = udpLocator(7412);
        secondLocator.locator.encapsulationCount = 1;
        secondLocator.locator.encapsulations[0] = 3;
        REDAInlineList_addNodeToBackEA(&readerLocators, &secondLocator.node);
        recordWriterOutput();
        ASSERT_TRUE(createWriterHolding(3));
        ASSERT_TRUE(matchReader());
        writerMessages();
    }
    const QELEncapsulationInfo encapsulations[2] = {{1}, {3}};
    const COMMENDTransportEncapsulationInfo transport = {1, 2, {1, 3, 0, 0, 0, 0, 0, 0}};
    COMMENDSrWriterServiceLocatorNode secondLocator;
};

/* Both messages answer one NACK: their heartbeats carry one count, so the reader answers only one of them. */
TEST_F(SrWriterTwoEncapsulationRepairTest, OneResponseCountsOneHeartbeatWhateverItsMessages)
{
    const uint32_t epochBefore = (uint32_t)writerArea().heartbeatEpoch;
    ackNack(1, 3, {1, 2, 3}, 1);
    std::vector<WriterMessage> messages = writerMessages();
    ASSERT_EQ(2u, messages.size());
    for (const WriterMessage &m : messages) {
        EXPECT_EQ((std::vector<std::string>{"DATA 1", "DATA 2", "DATA 3", "HEARTBEAT 1-3"}), describe(m));
        const Received &heartbeat = m.submessages.back();
        ASSERT_EQ(MIG_RTPS_HEARTBEAT, heartbeat.id);
        uint32_t count = 0;
        memcpy(&count, heartbeat.body.data() + 16, sizeof(count));
        EXPECT_EQ(epochBefore + 1, count);
    }
    EXPECT_EQ(epochBefore + 1, (uint32_t)writerArea().heartbeatEpoch);
    EXPECT_EQ(0, loans);
}

} // namespace
