#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SrWriterAsyncReaderFixture.h"

namespace sr_writer_service_repair_jobs_test {

namespace {

const int32_t kReaderSendTag = 7;
const uint32_t kOurReader = 0x107; /* the fixture's reader */

/*
 * An asynchronous writer that wrote 1 to 3 to its one reader through the
 * job agent of the reader's locator, which runs only when the test runs it.
 * The reader then NACKs sample 2; the send-data event defines the repair
 * jobs and the agent sends them.
 */
class SrWriterRepairJobsTest : public SrWriterAsyncReaderFixture {
protected:
    void SetUp() override
    {
        SrWriterAsyncReaderFixture::SetUp();
        srWriterProperty.samplesPerPiggybackHeartbeat = 1000;
        if (!fragmentation) {
            srWriterProperty.base.fragmentationEnabled = QEL_FALSE;
        }
        sampleListener.onDataRequest = requestWithFilterFlags;
        readerProperty16.sendTag = kReaderSendTag;
        recordWriterOutput();
        ASSERT_TRUE(createWriter(1, 0));
        ASSERT_TRUE(matchReader());
        for (int64_t i = 1; i <= 3; ++i) {
            addToHistory(i);
            history[i]->sample.sendTag = 99;
            ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                                     &history[i]->sample, 0, nullptr, nullptr, worker));
        }
        ASSERT_EQ((std::vector<std::string>{"DATA 1", "DATA 2", "DATA 3"}), sentByAgent());
    }
    /* The reader's NACK_FRAG of sample 2, its fragment set from 2 of four bits as bitmap gives them, little-endian. */
    void nackFragmentsOfSampleTwo(uint32_t bitmap)
    {
        std::vector<unsigned char> m = {'R', 'T', 'P', 'S', 2, 3, 1, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
        std::vector<unsigned char> sub = {0, 0, 0x01, 0x07, 0, 0, 0x01, 0x02};
        for (uint32_t w : {0u, 2u, 2u, 4u, bitmap, 1u}) {
            for (int i = 0; i < 4; ++i) {
                sub.push_back((unsigned char)(w >> (8 * i)));
            }
        }
        m.insert(m.end(), {MIG_RTPS_NACK_FRAG, 0x01, (unsigned char)sub.size(), 0});
        m.insert(m.end(), sub.begin(), sub.end());
        parse(writerInterpreter, m);
    }
    /* The fragment numbers of the DATA_FRAGs the writer sent since the output was last read, in order. */
    std::vector<uint32_t> sentFragments()
    {
        std::vector<uint32_t> fragments;
        for (const WriterMessage &message : writerMessages()) {
            for (const Received &r : message.submessages) {
                if (r.id != MIG_RTPS_DATA_FRAG || r.body.size() < 14) {
                    continue;
                }
                const bool little = (r.flags & MIG_RTPS_FLAG_E) != 0;
                uint32_t first = 0;
                for (int k = 0; k < 4; ++k) {
                    first = (first << 8) | r.body[8 + (little ? 3 - k : k)];
                }
                const uint16_t n = (uint16_t)(little ? r.body[12] | (r.body[13] << 8) : (r.body[12] << 8) | r.body[13]);
                for (uint32_t f = first; f < first + n; ++f) {
                    fragments.push_back(f);
                }
            }
        }
        return fragments;
    }

    /* The agent of the reader's unicast locator. */
    QELEventJobDispatcherAgent *agent()
    {
        const COMMENDSrWriterServiceRemoteReaderRW reader = readerArea();
        REDACursor *cursor = REDACursorPerWorker_assertCursor(writerService->writerLocatorCursor[0], worker);
        EXPECT_TRUE(REDACursor_start(cursor, nullptr));
        EXPECT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &reader.unicastLocatorWR[0]));
        COMMENDSrWriterServiceLocatorRW locator;
        memset(&locator, 0, sizeof(locator));
        EXPECT_TRUE(REDACursor_copyReadWriteArea(cursor, nullptr, &locator, (int32_t)sizeof(locator), 0, QEL_FALSE));
        REDACursor_finish(cursor);
        QELEventJobDispatcherAgent *out = locator.jobAgent;
        return out;
    }
    /* One run of the agent with tokens for everything; the data it sent, in order. */
    std::vector<std::string> sentByAgent()
    {
        QELEventJobDispatcherAgent *a = agent();
        EXPECT_NE(nullptr, a);
        if (a == nullptr) {
            return {};
        }
        COMMENDSrWriterService_agentFunction(nullptr, nullptr, a->storage, 1 << 20, &a->scheduledJobs, worker);
        std::vector<std::string> data;
        for (const WriterMessage &m : writerMessages()) {
            for (const std::string &s : describe(m)) {
                if (s.rfind("DATA", 0) == 0) {
                    data.push_back(s);
                }
            }
        }
        return data;
    }
    /* The reader NACKs sample 2; what the send-data event sent itself. */
    std::vector<std::string> nackSecond() { return nack(2, {2}); }
    /* The reader NACKs the samples from first on; what the send-data event sent itself. */
    std::vector<std::string> nack(int64_t first, const std::vector<int64_t> &missing, int32_t count = 1)
    {
        ackNack(first, (int32_t)missing.size(), missing, count);
        EXPECT_TRUE(writerMessages().empty());
        EXPECT_FALSE(writerEvents.fire(&writerService->sendDataListener.base, clock.now, worker));
        std::vector<std::string> out;
        for (const WriterMessage &m : writerMessages()) {
            for (const std::string &s : describe(m)) {
                out.push_back(s);
            }
        }
        return out;
    }

    bool fragmentation = true; /* set before SetUp */
};

TEST_F(SrWriterRepairJobsTest, NewDataGoesWithoutAReaderWordAndARepairWithTheReadersSendTag)
{
    for (int64_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(0, history[i]->sample.sendTag);
    }
    EXPECT_TRUE(nackSecond().empty());
    EXPECT_EQ((std::vector<std::string>{"DATA 2"}), sentByAgent());
    EXPECT_EQ(kReaderSendTag, history[2]->sample.sendTag);
    EXPECT_EQ(0, loans);
}

/*
 * The writer no longer holds sample 5 and the reader asks for 4, 5 and 7: the response's GAP names 5 alone, not 6,
 * which the writer holds and another reader hearing the GAP may still miss.
 */
TEST_F(SrWriterRepairJobsTest, AGapOfTheResponseStopsBeforeAHeldSampleNotAskedFor)
{
    for (int64_t i = 4; i <= 8; ++i) {
        addToHistory(i);
        ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                                 &history[i]->sample, 0, nullptr, nullptr, worker));
    }
    ASSERT_EQ((std::vector<std::string>{"DATA 4", "DATA 5", "DATA 6", "DATA 7", "DATA 8"}), sentByAgent());
    delete history[5];
    history.erase(5);
    ackNack(4, 4, {4, 5, 7}, 1);
    EXPECT_TRUE(writerMessages().empty());
    EXPECT_FALSE(writerEvents.fire(&writerService->sendDataListener.base, clock.now, worker));
    std::vector<std::string> answered;
    for (const WriterMessage &m : writerMessages()) {
        for (const std::string &s : describe(m)) {
            answered.push_back(s);
        }
    }
    EXPECT_EQ((std::vector<std::string>{"GAP 5 6"}), answered);
    EXPECT_EQ((std::vector<std::string>{"DATA 4", "DATA 7"}), sentByAgent());
    EXPECT_EQ(0, loans);
}

/*
 * A NACK_FRAG that asks for two runs of a sample's fragments (here 2 and 5) has both repaired by the agent: each run
 * is a job of its own, as no fragment is in both.
 */
TEST_F(SrWriterRepairJobsTest, EachRunOfANackFragIsRepaired)
{
    std::vector<char> large;
    enlarge(2, &large);
    /* Fragments 2 and 5. */
    nackFragmentsOfSampleTwo(0x90000000u);

    QELEventJobDispatcherAgent *a = agent();
    ASSERT_NE(nullptr, a);
    COMMENDSrWriterService_agentFunction(nullptr, nullptr, a->storage, 1 << 30, &a->scheduledJobs, worker);
    EXPECT_EQ((std::vector<uint32_t>{2, 5}), sentFragments());
}

/*
 * The agent pays a fragment repair as its flow controller lets it: a run of one and a half fragments' worth of tokens
 * sends the fragments paid for and keeps the rest as credit, so that the run of 2 to 5 a NACK_FRAG asks for arrives
 * whole, each fragment once, over several runs.
 */
TEST_F(SrWriterRepairJobsTest, AFragmentRepairPaidInPartsSendsEachFragmentOnce)
{
    std::vector<char> large;
    enlarge(2, &large);
    REDACursor *cursor = REDACursorPerWorker_assertCursor(writerService->writerCursor[2], worker);
    ASSERT_TRUE(REDACursor_start(cursor, nullptr));
    ASSERT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &srWriter));
    const int32_t fragmentSize =
        ((const COMMENDSrLocalWriterRO *)REDACursor_getReadOnlyArea(cursor))->base.fragmentSize;
    REDACursor_finish(cursor);
    ASSERT_GT(fragmentSize, 1);
    /* Fragments 2 to 5. */
    nackFragmentsOfSampleTwo(0xF0000000u);

    QELEventJobDispatcherAgent *a = agent();
    ASSERT_NE(nullptr, a);
    std::vector<std::vector<uint32_t>> perRun;
    for (int run = 0; run < 5; ++run) {
        COMMENDSrWriterService_agentFunction(nullptr, nullptr, a->storage, fragmentSize * 3 / 2, &a->scheduledJobs,
                                             worker);
        perRun.push_back(sentFragments());
    }
    std::vector<uint32_t> all;
    for (const std::vector<uint32_t> &run : perRun) {
        all.insert(all.end(), run.begin(), run.end());
    }
    EXPECT_EQ((std::vector<uint32_t>{2, 3, 4, 5}), all) << ::testing::PrintToString(perRun);
    EXPECT_EQ((std::vector<uint32_t>{2}), perRun[0]) << "the first run pays for one fragment";
    EXPECT_TRUE(perRun[3].empty() && perRun[4].empty()) << ::testing::PrintToString(perRun);
    EXPECT_EQ(0, loans);
}

/*
 * Another reader shares our reader's unicast locator, so one agent serves both. A repair for our reader and new data
 * written after it go in one run: the repair names our reader, the new data names no reader, else the other one,
 * hearing it on the same locator, would drop it and wait for it until it NACKs.
 */
TEST_F(SrWriterRepairJobsTest, NewDataAfterARepairOnASharedLocatorNamesEveryReader)
{
    const uint32_t kOther = 0x207;
    ASSERT_TRUE(matchOtherReader(kOther, readerProperty16));
    writerMessages();
    EXPECT_TRUE(nackSecond().empty());
    addToHistory(4);
    ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                             &history[4]->sample, 0, nullptr, nullptr, worker));
    QELEventJobDispatcherAgent *a = agent();
    ASSERT_NE(nullptr, a);
    COMMENDSrWriterService_agentFunction(nullptr, nullptr, a->storage, 1 << 20, &a->scheduledJobs, worker);
    std::vector<std::string> data;
    for (const WriterMessage &m : writerMessages()) {
        for (const Received &r : m.submessages) {
            if (r.id == MIG_RTPS_DATA) {
                data.push_back(describe(r) + " to " + std::to_string(r.readerId));
            }
        }
    }
    EXPECT_EQ((std::vector<std::string>{"DATA 2 to " + std::to_string(kOurReader), "DATA 4 to 0"}), data);
    EXPECT_EQ(0, loans);
}

QELBool SrWriterRepairJobsTest_refuseSerialization(COMMENDWriterSampleListener *, const void *, MIGGeneratorSample *,
                                                   int32_t, REDAWorker *)
{
    return QEL_FALSE;
}

/* The same writer, made without fragmentation. */
class SrWriterRepairJobsUnfragmentedTest : public SrWriterRepairJobsTest {
protected:
    void SetUp() override
    {
        fragmentation = false;
        SrWriterRepairJobsTest::SetUp();
    }
};

/*
 * A sample the writer cannot send this reader is replaced by a GAP of its own, and only it: the samples after it
 * are repaired by the agent as before (answering every NACK by stopping there would hold them back for good).
 */
TEST_F(SrWriterRepairJobsTest, ASampleThatCannotBeSerializedBecomesAGapOfItsOwn)
{
    MIGGeneratorSerializedData unserialized;
    memset(&unserialized, 0, sizeof(unserialized));
    sampleListener.onSerializeSample = SrWriterRepairJobsTest_refuseSerialization;
    history[1]->sample.serializedData = &unserialized;
    EXPECT_EQ((std::vector<std::string>{"GAP 1 2", "HEARTBEAT 1-3"}), nack(1, {1, 2, 3}));
    EXPECT_EQ((std::vector<std::string>{"DATA 2", "DATA 3"}), sentByAgent());
    EXPECT_EQ(0, loans);
}

/* Larger than the reader's messages, for a writer that may not fragment it. */
TEST_F(SrWriterRepairJobsUnfragmentedTest, ASampleTooLargeToSendBecomesAGapOfItsOwn)
{
    std::vector<char> large;
    enlarge(1, &large);
    EXPECT_EQ((std::vector<std::string>{"GAP 1 2", "HEARTBEAT 1-3"}), nack(1, {1, 2, 3}));
    EXPECT_EQ((std::vector<std::string>{"DATA 2", "DATA 3"}), sentByAgent());
    EXPECT_EQ(0, loans);
}

struct IrrelevantCase {
    const char *name;
    uint32_t directedTo; /* 0: every reader */
    uint32_t filterFlags[2];
    bool repaired;
};

const IrrelevantCase kIrrelevantCases[] = {
    {"ForEveryReader", 0, {0, 0}, true},
    {"DirectedToThisReader", kOurReader, {0, 0}, true},
    {"DirectedToAnotherReader", 0x999, {0, 0}, false},
    {"RejectedByTheReadersFilter", 0, {1, 0}, false},
    {"WithoutFilterInformation", 0, {1, 1}, true},
};

class SrWriterRepairJobsIrrelevantTest : public SrWriterRepairJobsTest,
                                         public ::testing::WithParamInterface<IrrelevantCase> {};

TEST_P(SrWriterRepairJobsIrrelevantTest, OnlyASampleForTheReaderBecomesARepairJob)
{
    const IrrelevantCase &c = GetParam();
    if (c.directedTo != 0) {
        history[2]->sample.relatedGuid = {{1, 2, 3}, c.directedTo};
    }
    memcpy(filterFlags, c.filterFlags, sizeof(filterFlags));
    const std::vector<std::string> answered = nackSecond();
    if (c.repaired) {
        EXPECT_TRUE(answered.empty());
        EXPECT_EQ((std::vector<std::string>{"DATA 2"}), sentByAgent());
    } else {
        EXPECT_EQ((std::vector<std::string>{"GAP 2 3", "HEARTBEAT 1-3"}), answered);
        EXPECT_TRUE(sentByAgent().empty());
    }
    EXPECT_EQ(0, loans);
}

INSTANTIATE_TEST_SUITE_P(Samples, SrWriterRepairJobsIrrelevantTest, ::testing::ValuesIn(kIrrelevantCases),
                         [](const ::testing::TestParamInfo<IrrelevantCase> &info) { return info.param.name; });

} // namespace

} // namespace sr_writer_service_repair_jobs_test
