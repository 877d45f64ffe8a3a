#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "ManagerFixture.h"
#include "WriterHistoryMemoryFixture.h"
#include "writer_history/WriterHistoryDurableSubscriptionManager.h"
#include "writer_history/WriterHistoryRemoteReaderManager.h"
#include "writer_history/WriterHistoryVirtualWriterList.h"

namespace {

using manager_test::AppAck;
using manager_test::guidOf;
using manager_test::Intervals;

class WriterHistoryMemoryAppAckTest : public WriterHistoryMemoryTest {
protected:
    void SetUp() override
    {
        WriterHistoryMemoryTest::SetUp();
        property_.historyKind = 1; /* keep all */
        property_.keepVirtualWriters = 1;
        property_.ackKind = 1;
        property_.maxRemoteReaders = -1;
        property_.maxAppAckRemoteReaders = -1;
        property_.initialVirtualWriters = 2;
        property_.maxVirtualWriters = -1;
        property_.virtualWriterIncrement = -1;
    }
    int32_t assertReader(const MIGRtpsGuid &guid, bool needsAppAck, const char *name = nullptr, bool asserted = true)
    {
        int32_t freed = 0;
        return table_->assert_remote_reader(table_, &freed, handle_, nullptr, &guid, name, needsAppAck ? 1 : 0, 0,
                                            asserted ? 1 : 0);
    }
    int32_t appAck(const MIGRtpsGuid &reader, const Intervals &set, const MIGRtpsGuid *writer = nullptr)
    {
        AppAck ack(writer != nullptr ? *writer : writerGuid_, set);
        int32_t freed = 0;
        return table_->assert_app_ack(table_, &freed, handle_, ack.get(), nullptr, &reader, 0, nullptr, nullptr);
    }
    /* The history SNs whose samples all application-acknowledging readers acknowledged. */
    std::vector<int64_t> appAcked(int64_t upTo)
    {
        std::vector<int64_t> out;
        for (int64_t sn = 1; sn <= upTo; ++sn) {
            HUVA_WriterHistory_SampleIdentity identity = {writerGuid_, REDASequenceNumber_fromInt64(sn)};
            int32_t acked = 0;
            EXPECT_EQ(0, table_->is_sample_app_ack(table_, &acked, handle_, &identity));
            if (acked) {
                out.push_back(sn);
            }
        }
        return out;
    }
    void writeAndProtocolAck(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) {
            ASSERT_EQ(0, add((uint8_t)(i % 3)));
        }
        ASSERT_EQ(0, acknowledgeUpTo(nextSn() - 1));
    }
    struct Found {
        int32_t result;
        int64_t sn;        /* of the sample handed out, 0 for none */
        int64_t requested; /* the next SN to ask for, as answered */
    };
    /* A data request of a reader (or of nobody) for one SN; the sample handed out is given back at the end. */
    Found find(const MIGRtpsGuid *reader, int64_t sn, int32_t session = 0, REDASequenceNumber *lowest = nullptr)
    {
        HUVA_WriterHistory_Sample *sample = nullptr;
        REDASequenceNumber requested = REDASequenceNumber_fromInt64(sn);
        const REDASequenceNumber upper = requested;
        const int32_t result = table_->find_sample(table_, &sample, nullptr, lowest, &upper, &requested, handle_,
                                                   session, nullptr, reader, nullptr);
        Found found = {result, 0, REDASequenceNumber_toInt64(&requested)};
        if (sample != nullptr) {
            found.sn = REDASequenceNumber_toInt64(&sample->sn);
            loaned_.push_back(sample);
        }
        return found;
    }
    /* The loan count of the stored sample of the session, -1 when there is none. */
    int32_t loanCount(int64_t sn, int32_t session = 0)
    {
        HUVA_WriterHistory_Sample *sample = nullptr;
        QELBool exact = QEL_FALSE;
        const REDASequenceNumber value = REDASequenceNumber_fromInt64(sn);
        WriterHistorySessionManager_findSample(history()->sessionManager, &sample, &value, session, &exact);
        return sample != nullptr && exact ? sample->loanCount : -1;
    }
    static std::vector<int64_t> range(int64_t first, int64_t last)
    {
        std::vector<int64_t> out;
        for (int64_t sn = first; sn <= last; ++sn) {
            out.push_back(sn);
        }
        return out;
    }
};

TEST_F(WriterHistoryMemoryAppAckTest, OnlyWhatEveryReaderAcknowledgedIsApplicationAcknowledged)
{
    ASSERT_EQ(0, create());
    const MIGRtpsGuid a = guidOf(20, 7), b = guidOf(21, 7);
    ASSERT_EQ(0, assertReader(a, true));
    ASSERT_EQ(0, assertReader(b, true));
    writeAndProtocolAck(20);
    EXPECT_EQ(history()->sampleCount, 20) << "protocol acknowledgement alone releases nothing";

    ASSERT_EQ(0, appAck(a, {{1, 10}}));
    EXPECT_TRUE(appAcked(20).empty());
    EXPECT_EQ(history()->sampleCount, 20);
    ASSERT_EQ(0, appAck(b, {{5, 20}}));
    EXPECT_EQ(appAcked(20), range(5, 10));
    EXPECT_EQ(history()->sampleCount, 14) << "samples 5-10 left the history";

    /* A repeated set acknowledges nothing new and changes nothing. */
    ASSERT_EQ(0, appAck(b, {{5, 20}}));
    EXPECT_EQ(history()->sampleCount, 14);

    /* The whole set of a, not an increment: 1-20 now, so 1-4 and 11-20 go too. */
    ASSERT_EQ(0, appAck(a, {{1, 20}}));
    EXPECT_EQ(appAcked(20), range(5, 20));
    EXPECT_EQ(history()->sampleCount, 4);
    EXPECT_EQ(history()->nonReclaimableSampleCount, 4);
}

/* A reader that took one instance of two acknowledges every other SN, in one set or in sets that grow. */
TEST_F(WriterHistoryMemoryAppAckTest, ASetWithHolesReleasesEachSampleInIt)
{
    const std::vector<std::vector<Intervals>> rounds = {
        {{{2, 2}, {4, 4}, {6, 6}, {8, 8}}},
        {{{2, 2}}, {{2, 2}, {4, 4}}, {{2, 2}, {4, 4}, {6, 6}}, {{2, 2}, {4, 4}, {6, 6}, {8, 8}}},
        {{{8, 8}}, {{6, 6}, {8, 8}}, {{4, 4}, {6, 6}, {8, 8}}, {{2, 2}, {4, 4}, {6, 6}, {8, 8}}},
    };
    for (size_t r = 0; r < rounds.size(); ++r) {
        ASSERT_EQ(0, create()); /* a fresh history each round */
        const MIGRtpsGuid a = guidOf(20, 7);
        ASSERT_EQ(0, assertReader(a, true));
        writeAndProtocolAck(8);
        for (const Intervals &set : rounds[r]) {
            ASSERT_EQ(0, appAck(a, set)) << "round " << r;
        }
        EXPECT_EQ(appAcked(8), (std::vector<int64_t>{2, 4, 6, 8})) << "round " << r;
        EXPECT_EQ(history()->sampleCount, 4) << "round " << r;
        ASSERT_EQ(0, appAck(a, {{1, 8}})) << "round " << r;
        EXPECT_EQ(history()->sampleCount, 0) << "round " << r;
    }
}

TEST_F(WriterHistoryMemoryAppAckTest, TheLastBlockingReaderLeavingReleasesTheRest)
{
    ASSERT_EQ(0, create());
    const MIGRtpsGuid a = guidOf(20, 7), b = guidOf(21, 7);
    ASSERT_EQ(0, assertReader(a, true));
    ASSERT_EQ(0, assertReader(b, true));
    writeAndProtocolAck(6);
    ASSERT_EQ(0, appAck(a, {{1, 6}}));
    EXPECT_EQ(history()->sampleCount, 6);
    ASSERT_EQ(0, assertReader(b, true, nullptr, false));
    EXPECT_EQ(history()->sampleCount, 0) << "b acknowledged nothing; a acknowledged all";
    ASSERT_EQ(0, assertReader(a, true, nullptr, false));
    writeAndProtocolAck(2);
    EXPECT_EQ(history()->sampleCount, 0) << "nobody left to wait for";
}

/* Readers that leave without ever acknowledging anything hold nothing back once no reader is waited for. */
TEST_F(WriterHistoryMemoryAppAckTest, ReadersLeavingWithoutAnyAppAckReleaseTheSamples)
{
    const int32_t readerCounts[] = {1, 2};
    for (int32_t readers : readerCounts) {
        ASSERT_EQ(0, create());
        std::vector<MIGRtpsGuid> guids;
        for (int32_t i = 0; i < readers; ++i) {
            guids.push_back(guidOf(20 + i, 7));
            ASSERT_EQ(0, assertReader(guids.back(), true));
        }
        writeAndProtocolAck(3);
        ASSERT_EQ(3, history()->sampleCount) << readers << " readers";
        for (const MIGRtpsGuid &guid : guids) {
            ASSERT_EQ(0, assertReader(guid, true, nullptr, false));
        }
        EXPECT_EQ(0, history()->sampleCount) << readers << " readers: nobody left to wait for";
        EXPECT_EQ(0, history()->nonReclaimableSampleCount) << readers << " readers";
    }
}

TEST_F(WriterHistoryMemoryAppAckTest, AppAcksThatChangeNothingAreHarmless)
{
    ASSERT_EQ(0, create());
    const MIGRtpsGuid a = guidOf(20, 7), stranger = guidOf(99, 7);
    ASSERT_EQ(0, assertReader(a, true));
    writeAndProtocolAck(3);
    Capture capture;
    EXPECT_EQ(0, appAck(stranger, {{1, 3}}));
    EXPECT_TRUE(capture.contains("!get remote reader\n"));
    EXPECT_EQ(history()->sampleCount, 3);
    EXPECT_EQ(0, appAck(a, {}));
    EXPECT_EQ(history()->sampleCount, 3);
    /* A reader that needs nothing and has no durable subscription is not even kept. */
    EXPECT_EQ(0, assertReader(guidOf(30, 7), false));
    EXPECT_EQ(history()->remoteReaderManager->remoteReaderList.nodeCount, 1);
}

/* A session counts its samples the application has not acknowledged yet; the whole history is no session to ask. */
TEST_F(WriterHistoryMemoryAppAckTest, TheSessionCountsWhatTheApplicationHasNotAcknowledged)
{
    ASSERT_EQ(0, create());
    const MIGRtpsGuid a = guidOf(20, 7);
    ASSERT_EQ(0, assertReader(a, true));
    writeAndProtocolAck(4);
    const auto pending = [&]() {
        int32_t count = -1;
        const int32_t session = 0;
        EXPECT_EQ(0, table_->get_app_ack_non_reclaimable_samples_count(table_, &count, handle_, 1, &session));
        return count;
    };
    EXPECT_EQ(4, pending());
    ASSERT_EQ(0, appAck(a, {{1, 3}}));
    EXPECT_EQ(1, pending());
    ASSERT_EQ(0, appAck(a, {{1, 4}}));
    EXPECT_EQ(0, pending());
    int32_t counts[2] = {-1, -1};
    const int32_t indexes[2] = {0, HUVA_WRITER_HISTORY_SESSION_INDEX_ALL};
    EXPECT_EQ(HUVA_WRITER_HISTORY_RETCODE_UNSUPPORTED,
              table_->get_app_ack_non_reclaimable_samples_count(table_, counts, handle_, 2, indexes));
    EXPECT_EQ(0, counts[0]) << "the entries before the whole-history index are filled";
}

TEST_F(WriterHistoryMemoryAppAckTest, ALateReaderCountsAsAcknowledgingWhatItCannotReceive)
{
    for (int32_t drop : {0, 1}) {
        property_.dropAcknowledgedWhenFull = drop;
        ASSERT_EQ(0, create());
        const MIGRtpsGuid early = guidOf(20, 7), late = guidOf(21, 7);
        ASSERT_EQ(0, assertReader(early, true));
        writeAndProtocolAck(4);
        ASSERT_EQ(0, assertReader(late, true));
        ASSERT_EQ(0, appAck(early, {{1, 4}}));
        EXPECT_EQ(appAcked(4), drop ? std::vector<int64_t>{} : range(1, 4)) << "dropAcknowledgedWhenFull " << drop;
    }
}

TEST_F(WriterHistoryMemoryAppAckTest, ALateReaderCountsAsAcknowledgingEveryOriginalWritersStoredSamples)
{
    ASSERT_EQ(0, create());
    const MIGRtpsGuid early = guidOf(20, 7), late = guidOf(21, 7), originalWriter = guidOf(5, 0x202);
    ASSERT_EQ(0, assertReader(early, true));
    for (int64_t vsn = 100; vsn < 103; ++vsn) {
        HUVA_WriterHistory_OriginalWriterInfo original = {originalWriter, REDASequenceNumber_fromInt64(vsn)};
        ASSERT_EQ(0, add(1, 0, nullptr, &original));
    }
    ASSERT_EQ(0, acknowledgeUpTo(nextSn() - 1));
    ASSERT_EQ(0, assertReader(late, true));
    ASSERT_EQ(0, appAck(early, {{100, 102}}, &originalWriter));
    EXPECT_EQ(history()->sampleCount, 0) << "the late reader counted as having acknowledged 1-102";
}

TEST_F(WriterHistoryMemoryAppAckTest, IsSampleAppAckNeedsVirtualWriters)
{
    property_.keepVirtualWriters = 0;
    ASSERT_EQ(0, create());
    Capture capture;
    HUVA_WriterHistory_SampleIdentity identity = {writerGuid_, REDASequenceNumber_fromInt64(1)};
    int32_t acked = -1;
    EXPECT_EQ(1, table_->is_sample_app_ack(table_, &acked, handle_, &identity));
    EXPECT_TRUE(capture.contains("!precondition\n"));
}

TEST_F(WriterHistoryMemoryAppAckTest, ASampleThatCannotBeRecordedIsRefusedAndRolledBack)
{
    property_.maxVirtualWriters = 1; /* the writer's own virtual writer fills it */
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, assertReader(guidOf(20, 7), true));
    ASSERT_EQ(0, add(1));
    const int64_t next = nextSn();
    HUVA_WriterHistory_OriginalWriterInfo original = {guidOf(5, 0x202), REDASequenceNumber_fromInt64(1)};
    EXPECT_EQ(5, add(1, 0, nullptr, &original));
    EXPECT_EQ(nextSn(), next);
    EXPECT_EQ(history()->sampleCount, 1);
    EXPECT_EQ(history()->nonReclaimableSampleCount, 1);
}

TEST_F(WriterHistoryMemoryAppAckTest, SamplesOfAnOriginalWriterWaitUnderThatWriter)
{
    ASSERT_EQ(0, create());
    const MIGRtpsGuid a = guidOf(20, 7), originalWriter = guidOf(5, 0x202);
    ASSERT_EQ(0, assertReader(a, true));
    for (int64_t vsn = 100; vsn < 103; ++vsn) {
        HUVA_WriterHistory_OriginalWriterInfo original = {originalWriter, REDASequenceNumber_fromInt64(vsn)};
        ASSERT_EQ(0, add(1, 0, nullptr, &original));
    }
    ASSERT_EQ(0, acknowledgeUpTo(nextSn() - 1));
    ASSERT_EQ(0, appAck(a, {{1, 3}}));
    EXPECT_EQ(history()->sampleCount, 3) << "the history SNs of the writer itself are not what they wait for";
    ASSERT_EQ(0, appAck(a, {{100, 101}}, &originalWriter));
    EXPECT_EQ(history()->sampleCount, 1);
}

TEST_F(WriterHistoryMemoryAppAckTest, AnAppAckOfTheWriterCountsOnlyWhatWasWritten)
{
    ASSERT_EQ(0, create());
    const MIGRtpsGuid a = guidOf(20, 7);
    ASSERT_EQ(0, assertReader(a, true));
    writeAndProtocolAck(10);
    ASSERT_EQ(0, appAck(a, {{1, 1000}}));
    EXPECT_EQ(appAcked(10), range(1, 10));
    EXPECT_EQ(history()->sampleCount, 0);

    /* 11 and 12 were not written when the reader acknowledged: they wait for it. */
    writeAndProtocolAck(2);
    EXPECT_EQ(appAcked(12), range(1, 10));
    EXPECT_EQ(history()->sampleCount, 2);
    EXPECT_EQ(history()->nonReclaimableSampleCount, 2);

    ASSERT_EQ(0, appAck(a, {{1, 11}}));
    EXPECT_EQ(appAcked(12), range(1, 11));
    EXPECT_EQ(history()->sampleCount, 1);
}

TEST_F(WriterHistoryMemoryAppAckTest, AnAppAckOfAnotherOriginalWriterCountsAheadOfItsSamples)
{
    ASSERT_EQ(0, create());
    const MIGRtpsGuid a = guidOf(20, 7), originalWriter = guidOf(5, 0x202);
    ASSERT_EQ(0, assertReader(a, true));
    HUVA_WriterHistory_OriginalWriterInfo first = {originalWriter, REDASequenceNumber_fromInt64(100)};
    ASSERT_EQ(0, add(1, 0, nullptr, &first));
    /* The reader may have these from another path: they count as acknowledged when they arrive. */
    ASSERT_EQ(0, appAck(a, {{100, 1000}}, &originalWriter));
    for (int64_t vsn = 101; vsn < 103; ++vsn) {
        HUVA_WriterHistory_OriginalWriterInfo original = {originalWriter, REDASequenceNumber_fromInt64(vsn)};
        ASSERT_EQ(0, add(1, 0, nullptr, &original));
    }
    ASSERT_EQ(0, acknowledgeUpTo(nextSn() - 1));
    EXPECT_EQ(history()->sampleCount, 0);
}

/* What the writer's application-acknowledgement callback heard, one record per call. */
struct HeardAppAck {
    int64_t virtualSn;
    void *reader;
    std::string response;
    int32_t responseFlag;
    int64_t sessionSampleSn;
};

std::vector<HeardAppAck> &heardAppAcks()
{
    static std::vector<HeardAppAck> heard;
    return heard;
}

int32_t recordAppAck(const HUVA_WriterHistory_Callbacks *, const MIGRtpsGuid *, const REDASequenceNumber *virtualSn,
                     const REDABuffer *, const REDABuffer *response, int32_t responseFlag, void *reader, int32_t,
                     HUVA_WriterHistory_Sample *sessionSample, REDAWorker *)
{
    heardAppAcks().push_back({REDASequenceNumber_toInt64(virtualSn), reader,
                              std::string(response->pointer != nullptr ? response->pointer : "",
                                          (size_t)(response->length > 0 ? response->length : 0)),
                              responseFlag,
                              sessionSample != nullptr ? REDASequenceNumber_toInt64(&sessionSample->sn) : -1});
    return 0;
}

/* Each reader's newly acknowledged samples reach the writer's callback once, with the interval's response. */
TEST_F(WriterHistoryMemoryAppAckTest, TheCallbackHearsEachReadersNewlyAcknowledgedSamplesOnce)
{
    callbacks_.onApplicationAcknowledgement = recordAppAck;
    heardAppAcks().clear();
    ASSERT_EQ(0, create());
    const MIGRtpsGuid a = guidOf(20, 7), b = guidOf(21, 7);
    ASSERT_EQ(0, assertReader(a, true));
    ASSERT_EQ(0, assertReader(b, true));
    writeAndProtocolAck(6);
    WriterHistoryRemoteReaderManager *manager = history()->remoteReaderManager;
    void *readerA =
        WriterHistoryRemoteReaderManager_findRemoteReader(manager, &a, WRITERHISTORY_REMOTE_READER_LIST_APP_ACK);
    void *readerB =
        WriterHistoryRemoteReaderManager_findRemoteReader(manager, &b, WRITERHISTORY_REMOTE_READER_LIST_APP_ACK);
    ASSERT_NE(nullptr, readerA);
    ASSERT_NE(nullptr, readerB);
    int worker = 0; /* handed through untouched; the callback is called only with one */
    const auto send = [&](const MIGRtpsGuid &reader, const Intervals &set, const char *response) {
        AppAck ack(writerGuid_, set);
        if (response != nullptr) {
            MIGRtpsAppAckInterval *interval = MIGRtpsAppAckPerVirtualWriter_getFirstInterval(ack.get());
            interval->hasResponse = 1;
            interval->responseLength = (int32_t)strlen(response);
            interval->responseData = (const unsigned char *)response;
        }
        int32_t freed = 0;
        return table_->assert_app_ack(table_, &freed, handle_, ack.get(), nullptr, &reader, 0, nullptr,
                                      (REDAWorker *)(void *)&worker);
    };

    ASSERT_EQ(0, send(a, {{1, 4}}, "ok"));
    ASSERT_EQ(4u, heardAppAcks().size());
    for (int64_t sn = 1; sn <= 4; ++sn) {
        const HeardAppAck &heard = heardAppAcks()[(size_t)sn - 1];
        EXPECT_EQ(sn, heard.virtualSn);
        EXPECT_EQ(readerA, heard.reader);
        EXPECT_EQ("ok", heard.response);
        EXPECT_EQ(1, heard.responseFlag);
        EXPECT_EQ(sn, heard.sessionSampleSn) << "the sample's own session sample";
    }

    heardAppAcks().clear();
    ASSERT_EQ(0, send(a, {{1, 6}}, nullptr));
    ASSERT_EQ(2u, heardAppAcks().size()) << "1-4 were heard already";
    EXPECT_EQ(5, heardAppAcks()[0].virtualSn);
    EXPECT_EQ(6, heardAppAcks()[1].virtualSn);
    EXPECT_EQ("", heardAppAcks()[1].response);
    EXPECT_EQ(0, heardAppAcks()[1].responseFlag);

    heardAppAcks().clear();
    ASSERT_EQ(0, send(b, {{3, 3}}, nullptr));
    ASSERT_EQ(1u, heardAppAcks().size());
    EXPECT_EQ(3, heardAppAcks()[0].virtualSn);
    EXPECT_EQ(readerB, heardAppAcks()[0].reader);
    EXPECT_EQ(history()->sampleCount, 5) << "sample 3 acknowledged by both left the history";
}

/*
 * A reader that application-acknowledged 1-3 of 5 asks for them again: what it acknowledged is not handed out, the
 * first sample it lacks is, and the next SN to ask for skips what it acknowledged.
 */
TEST_F(WriterHistoryMemoryAppAckTest, FindSampleSkipsWhatTheReaderAcknowledged)
{
    ASSERT_EQ(0, create());
    const MIGRtpsGuid reader = guidOf(10, 7), other = guidOf(11, 7), stranger = guidOf(12, 7);
    ASSERT_EQ(0, assertReader(reader, true));
    ASSERT_EQ(0, assertReader(other, true));
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(0, add(1));
    }
    ASSERT_EQ(0, appAck(reader, {{1, 3}}));
    struct Case {
        const MIGRtpsGuid *reader;
        int64_t sn;
        Found expected;
    };
    const Case cases[] = {
        {&reader, 1, {7, 0, 4}}, /* raised from the next stored SN, 2, to the first unacknowledged one */
        {&reader, 3, {7, 0, 4}}, /* the last acknowledged sample */
        {&reader, 4, {0, 4, 5}}, /* the first unacknowledged sample */
        {&reader, 5, {0, 5, 5}},   {&other, 1, {0, 1, 2}}, /* acknowledged nothing */
        {&stranger, 1, {0, 1, 2}}, {nullptr, 1, {0, 1, 2}},
    };
    for (const Case &c : cases) {
        const int32_t loansBefore = loanCount(c.sn);
        const Found found = find(c.reader, c.sn);
        EXPECT_EQ(c.expected.result, found.result) << c.sn;
        EXPECT_EQ(c.expected.sn, found.sn) << c.sn;
        EXPECT_EQ(c.expected.requested, found.requested) << c.sn;
        EXPECT_EQ(loansBefore + (found.sn != 0 ? 1 : 0), loanCount(c.sn)) << c.sn;
        releaseLoans();
    }
}

/* A reader that acknowledged everything written is told to ask for the SN the next write gets. */
TEST_F(WriterHistoryMemoryAppAckTest, FindSampleForAReaderThatAcknowledgedEverythingAnswersTheNextSn)
{
    ASSERT_EQ(0, create());
    const MIGRtpsGuid reader = guidOf(10, 7);
    ASSERT_EQ(0, assertReader(reader, true));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(0, add(1));
    }
    ASSERT_EQ(0, appAck(reader, {{1, 1000}}));
    const Found found = find(&reader, 1);
    EXPECT_EQ(7, found.result);
    EXPECT_EQ(0, found.sn);
    EXPECT_EQ(nextSn(), found.requested);
    EXPECT_EQ(0, loanCount(1));
}

/* The caller's lowest SN is only read, also when the requested SN is raised. */
TEST_F(WriterHistoryMemoryAppAckTest, FindSampleLeavesTheLowestSnAsGiven)
{
    ASSERT_EQ(0, create());
    const MIGRtpsGuid reader = guidOf(10, 7);
    ASSERT_EQ(0, assertReader(reader, true));
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(0, add(1));
    }
    ASSERT_EQ(0, appAck(reader, {{1, 2}}));
    REDASequenceNumber lowest = REDASequenceNumber_fromInt64(1);
    const Found found = find(&reader, 1, 0, &lowest);
    EXPECT_EQ(3, found.requested);
    EXPECT_EQ(1, REDASequenceNumber_toInt64(&lowest));
}

/* The topic-query session answers a TopicQuery, whatever the reader acknowledged in the writer's session. */
TEST_F(WriterHistoryMemoryAppAckTest, FindSampleInTheTopicQuerySessionIgnoresTheReadersAcknowledgements)
{
    property_.sessionCount = 2;
    property_.reserveTopicQuerySession = 1;
    ASSERT_EQ(0, create());
    const MIGRtpsGuid reader = guidOf(10, 7);
    ASSERT_EQ(0, assertReader(reader, true));
    holdLoans_ = true;
    ASSERT_EQ(0, add(1));
    ASSERT_EQ(0, add(1));
    HUVA_WriterHistory_Sample *historical = nullptr;
    int32_t index = -1;
    ASSERT_EQ(0, table_->add_historical_sample(table_, &historical, &index, nullptr, nullptr, handle_, loaned_[0],
                                               nullptr, 1, nullptr, nullptr, 0, nullptr));
    ASSERT_EQ(1, index);
    loaned_.push_back(historical);
    releaseLoans();
    holdLoans_ = false;
    ASSERT_EQ(0, appAck(reader, {{1, 2}}));
    EXPECT_EQ(7, find(&reader, 1, 0).result) << "the writer's session skips it";
    const Found found = find(&reader, 1, 1);
    EXPECT_EQ(0, found.result);
    EXPECT_EQ(1, found.sn);
}

class WriterHistoryMemoryDurableTest : public WriterHistoryMemoryAppAckTest {
protected:
    void SetUp() override
    {
        WriterHistoryMemoryAppAckTest::SetUp();
        property_.keepVirtualWriters = 0;
        property_.durableSubscriptionsEnabled = 1;
    }
    int32_t setSubscriptions(const std::vector<HUVA_WriterHistory_DurableSubscription> &list)
    {
        int32_t freed = 0;
        return table_->set_durable_subscriptions(table_, &freed, handle_, list.data(), (int32_t)list.size());
    }
    int32_t protocolAck(const MIGRtpsGuid &reader, int64_t upTo)
    {
        int32_t freed = 0;
        const REDASequenceNumber next = REDASequenceNumber_fromInt64(upTo + 1);
        return table_->change_first_non_reclaimable_sn(table_, &freed, nullptr, handle_, 0, &reader, 0, &next, nullptr);
    }
};

TEST_F(WriterHistoryMemoryDurableTest, ASampleWaitsForAQuorumOfEverySubscription)
{
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, setSubscriptions({{"alpha", 2}, {"beta", 1}}));
    const MIGRtpsGuid a1 = guidOf(20, 7), a2 = guidOf(21, 7), b1 = guidOf(22, 7);
    ASSERT_EQ(0, assertReader(a1, false, "alpha"));
    ASSERT_EQ(0, assertReader(a2, false, "alpha"));
    ASSERT_EQ(0, assertReader(b1, false, "beta"));
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(0, add(1));
    }
    ASSERT_EQ(0, protocolAck(a1, 8));
    ASSERT_EQ(0, protocolAck(b1, 10));
    EXPECT_EQ(history()->sampleCount, 10) << "alpha needs two of its readers";
    ASSERT_EQ(0, protocolAck(a2, 6));
    EXPECT_EQ(history()->sampleCount, 4) << "1-6 durably acknowledged by both subscriptions";

    /* Removing every subscription leaves nobody to wait for. */
    ASSERT_EQ(0, setSubscriptions({}));
    EXPECT_EQ(history()->sampleCount, 0);
}

TEST_F(WriterHistoryMemoryDurableTest, SubscriptionInfoIsFoundByName)
{
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, setSubscriptions({{"alpha", 1}}));
    void *info = nullptr;
    Capture capture;
    ASSERT_EQ(0, table_->get_durable_subscription_info(table_, &info, handle_, "missing"));
    EXPECT_EQ(info, nullptr);
    EXPECT_TRUE(capture.contains("!get durable subscription\n"));
    ASSERT_EQ(0, table_->get_durable_subscription_info(table_, &info, handle_, "alpha"));
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(static_cast<const char *>(info), "alpha");
}

/* A subscription's acknowledgements handed from one history to another release what it acknowledged there. */
TEST_F(WriterHistoryMemoryDurableTest, SubscriptionInfoSetIntoAnotherHistoryCountsItsAcknowledgements)
{
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, setSubscriptions({{"alpha", 1}}));
    const MIGRtpsGuid a1 = guidOf(20, 7);
    ASSERT_EQ(0, assertReader(a1, true, "alpha"));
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(0, add(1));
    }
    ASSERT_EQ(0, protocolAck(a1, 6));
    ASSERT_EQ(0, appAck(a1, {{1, 4}}));
    ASSERT_EQ(history()->sampleCount, 2);
    void *info = nullptr;
    ASSERT_EQ(0, table_->get_durable_subscription_info(table_, &info, handle_, "alpha"));
    ASSERT_NE(info, nullptr);

    /* The same writer's history made again, with the same subscription and samples, none acknowledged yet. */
    HUVA_WriterHistory_Handle other = nullptr;
    ASSERT_EQ(0, table_->create_history(table_, &other, &property_, &callbacks_, &writerGuid_, &writerGuid_, nullptr,
                                        &clock_.clock, &clock_.clock, nullptr));
    WriterHistoryMemory *again = (WriterHistoryMemory *)other;
    int32_t freed = 0;
    const HUVA_WriterHistory_DurableSubscription alpha[] = {{"alpha", 1}};
    ASSERT_EQ(0, table_->set_durable_subscriptions(table_, &freed, other, alpha, 1));
    const HUVA_WriterHistory_InstanceHandle handle = key(1);
    static const int userSample = 7;
    for (int i = 0; i < 6; ++i) {
        int32_t count = 0;
        HUVA_WriterHistory_Sample *samples[1] = {};
        int32_t indexes[1] = {};
        PRESFilterStatus status;
        memset(&status, 0, sizeof(status));
        ASSERT_EQ(0, table_->add_sample(table_, &count, samples, indexes, nullptr, nullptr, other, 0, &handle, nullptr,
                                        1, &userSample, nullptr, &status, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        1, nullptr, nullptr));
        for (int32_t j = 0; j < count; ++j) {
            ASSERT_EQ(0, table_->return_sample_loan(table_, &freed, other, samples[j], nullptr));
        }
    }
    const REDASequenceNumber all = REDASequenceNumber_fromInt64(7);
    ASSERT_EQ(0, table_->change_first_non_reclaimable_sn(table_, &freed, nullptr, other, 0, nullptr, 0, &all, nullptr));
    EXPECT_EQ(again->sampleCount, 6) << "the subscription acknowledged nothing here";

    ASSERT_EQ(0, table_->set_durable_subscription_info(table_, other, info));
    /* The subscription's all-acknowledged set is recomputed at its next acknowledgement: one of sample 1 only. */
    const MIGRtpsGuid a2 = guidOf(21, 7);
    ASSERT_EQ(0, table_->assert_remote_reader(table_, &freed, other, nullptr, &a2, "alpha", 0, 0, 1));
    const REDASequenceNumber second = REDASequenceNumber_fromInt64(2);
    ASSERT_EQ(0, table_->change_first_non_reclaimable_sn(table_, &freed, nullptr, other, 0, &a2, 0, &second, nullptr));
    EXPECT_EQ(again->sampleCount, 2) << "1-4 were acknowledged by the subscription";
    {
        Capture capture;
        const HUVA_WriterHistory_DurableSubscription beta[] = {{"beta", 1}};
        ASSERT_EQ(0, table_->set_durable_subscriptions(table_, &freed, other, beta, 1));
        EXPECT_EQ(2, table_->set_durable_subscription_info(table_, other, info)) << "no subscription of that name";
        EXPECT_TRUE(capture.contains("!found durable subscription\n")) << capture.text();
    }
    EXPECT_EQ(0, table_->destroy_history(table_, other));
}

/*
 * A durable subscription's protocol acknowledgement counts for each of its readers, also for one that acknowledged
 * nothing itself; what the history never wrote is not asked for.
 */
TEST_F(WriterHistoryMemoryDurableTest, FindSampleSkipsWhatTheReadersSubscriptionAcknowledged)
{
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, setSubscriptions({{"alpha", 1}, {"beta", 1}}));
    const MIGRtpsGuid a1 = guidOf(20, 7), a2 = guidOf(21, 7), b1 = guidOf(22, 7);
    ASSERT_EQ(0, assertReader(a1, false, "alpha"));
    ASSERT_EQ(0, assertReader(a2, false, "alpha"));
    ASSERT_EQ(0, assertReader(b1, false, "beta"));
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(0, add(1));
    }
    ASSERT_EQ(0, protocolAck(a1, 3));
    ASSERT_EQ(history()->sampleCount, 6) << "beta holds them";
    struct Case {
        const MIGRtpsGuid *reader;
        int64_t sn;
        Found expected;
    };
    const Case cases[] = {
        {&a2, 1, {7, 0, 4}}, {&a2, 3, {7, 0, 4}}, {&a2, 4, {0, 4, 5}},
        {&a1, 3, {7, 0, 4}}, {&b1, 1, {0, 1, 2}}, {nullptr, 1, {0, 1, 2}},
    };
    for (const Case &c : cases) {
        const int32_t loansBefore = loanCount(c.sn);
        const Found found = find(c.reader, c.sn);
        EXPECT_EQ(c.expected.result, found.result) << c.sn;
        EXPECT_EQ(c.expected.sn, found.sn) << c.sn;
        EXPECT_EQ(c.expected.requested, found.requested) << c.sn;
        EXPECT_EQ(loansBefore + (found.sn != 0 ? 1 : 0), loanCount(c.sn)) << c.sn;
        releaseLoans();
    }
    /* A subscription's state handed over from a history that wrote further than this one. */
    WriterHistoryDurableSubscription *alpha =
        WriterHistoryDurableSubscriptionManager_findDurSub(history()->durableSubscriptionManager, "alpha");
    ASSERT_NE(alpha, nullptr);
    alpha->lastProtoAckSn = REDASequenceNumber_fromInt64(100);
    const Found capped = find(&a2, 6);
    EXPECT_EQ(7, capped.result);
    EXPECT_EQ(nextSn(), capped.requested);
}

} // namespace
