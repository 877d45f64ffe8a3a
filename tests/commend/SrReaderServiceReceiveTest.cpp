#include <gtest/gtest.h>

#include <random>

#include "../support/HeldMemory.h"
#include "../support/ModuleLogCapture.h"
#include "SrReaderFixture.h"
#include "commend/CommendLogI.h"
#include "mig/RtpsParameter.h"
#include "reda/FastBufferPool.h"

namespace {

using CommendLog = ModuleLogCapture<&COMMENDLog_g_masks, COMMENDLog_setMasks, true>;

class SrReaderReceiveTest : public SrReaderFixture {
protected:
    void SetUp() override
    {
        SrReaderFixture::SetUp();
        ASSERT_TRUE(assertWriter());
        sentByReader();
    }
    /* Lead 5 with lastReservedSn 4: the writer was known up to 4. */
    void startAtFive()
    {
        ASSERT_TRUE(service->base.removeRemoteWriter(&service->base, kReader, &writerGuid, worker));
        writerProperty.lastReceivedSn = sn(4);
        ASSERT_TRUE(assertWriter());
        sentByReader();
        ASSERT_EQ(5, lead());
    }
    bool mustRespond()
    {
        COMMENDSrRemoteWriterRW *rw = writerRecord();
        const bool value = (rw->flags & COMMEND_SR_FLAG_MUST_RESPOND) != 0;
        release();
        return value;
    }
};

TEST_F(SrReaderReceiveTest, OutOfOrderSamplesAreDeliveredAtOnceWithReservedCountsAndNextRelevant)
{
    startAtFive();
    data(7);
    EXPECT_EQ(5, lead());
    data(6);
    EXPECT_EQ(5, lead());
    data(5);
    EXPECT_EQ(8, lead());
    EXPECT_EQ(
        (std::vector<std::string>{"new 7 reserved 3 next 5", "new 6 reserved -1 next 5", "new 5 reserved -1 next 8"}),
        queue.calls);
}

TEST_F(SrReaderReceiveTest, HeartbeatPastTheLeadReportsTheLossAfterTheFirstHeartbeat)
{
    startAtFive();
    heartbeat(5, 5);
    queue.calls.clear();
    heartbeat(10, 12);
    EXPECT_EQ(10, lead());
    ASSERT_FALSE(queue.events().empty());
    EXPECT_EQ("lost 5 below 10", queue.events()[0]);
}

TEST_F(SrReaderReceiveTest, HeartbeatPastTheLeadCountsOnlyWhatNeverArrivedAsLost)
{
    /* Lead 5, the writer then announcing 10 as its first: 5-9 passed, less what arrived or was declared irrelevant. */
    const struct {
        const char *name;
        std::vector<int64_t> outOfOrder;
        int64_t irrelevant; /* 0: none */
        const char *expected;
    } cases[] = {
        {"nothing arrived", {}, 0, "lost 5 below 10"},
        {"two arrived out of order", {7, 8}, 0, "lost 3 below 10"},
        {"one declared irrelevant", {}, 6, "lost 4 below 10"},
        {"all but the lead arrived or irrelevant", {7, 8, 9}, 6, "lost 1 below 10"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startAtFive();
        heartbeat(5, 5);
        for (int64_t value : c.outOfOrder) {
            data(value);
        }
        if (c.irrelevant != 0) {
            gap(c.irrelevant, c.irrelevant + 1);
        }
        queue.calls.clear();
        heartbeat(10, 12);
        EXPECT_EQ(10, lead());
        ASSERT_FALSE(queue.events().empty());
        EXPECT_EQ(c.expected, queue.events()[0]);
    }
}

TEST_F(SrReaderReceiveTest, FirstHeartbeatPastTheLeadCommitsWithoutALoss)
{
    heartbeat(4, 6);
    EXPECT_EQ(4, lead());
    EXPECT_EQ((std::vector<std::string>{"commit 4"}), queue.events());
    EXPECT_EQ("firstHeartbeat 6", queue.calls[1]);
}

/*
 * Heartbeats that name no reader reach a reader the writer does not know yet (through a group, or a participant
 * locator other readers share): what they pass was let go before the writer knew the reader, and is not its loss.
 * Once the writer addressed the reader by a heartbeat or a GAP, what is passed from where that one starts the reader
 * is lost again: from the heartbeat's first, or for a volatile reader from after its last (what the writer held
 * when it came to know the reader); from the lead a GAP found, moved up to where the first addressed heartbeat
 * after it would start the reader (a GAP settles only what it names). A reader that resumes from where it was counts
 * from there.
 */
class SrReaderLossStartTest : public SrReaderReceiveTest {
protected:
    struct Step {
        char kind; /* H heartbeat first..last, G gap start..base, D data first */
        bool addressed;
        int64_t first;
        int64_t last;
        int32_t count; /* a heartbeat's, -1: the next */
    };
    void expectLost(bool volatileReader)
    {
        const struct {
            const char *name;
            REDASequenceNumber lastReceived;
            std::vector<Step> steps;
            std::vector<std::string> lost;
            std::vector<std::string> lostVolatile;
        } cases[] = {
            {"heartbeats that name no reader",
             unknownSn(),
             {{'H', false, 1, 10, -1}, {'H', false, 20, 30, -1}, {'H', false, 40, 45, -1}},
             {"lost 0 below 20", "lost 0 below 40"},
             {"lost 0 below 20", "lost 0 below 40"}},
            {"the greeting of a writer that starts the reader at 31, then a sample lost for real",
             unknownSn(),
             {{'H', false, 1, 10, -1},
              {'H', true, 31, 30, -1},
              {'D', false, 31, 0, -1},
              {'D', false, 33, 0, -1},
              {'H', false, 34, 34, -1}},
             {"lost 0 below 31", "lost 1 below 34"},
             {"lost 0 below 31", "lost 1 below 34"}},
            {"an addressed heartbeat that names what the writer still holds",
             unknownSn(),
             {{'H', false, 1, 10, -1}, {'H', true, 1, 40, -1}, {'H', false, 45, 50, -1}},
             {"lost 44 below 45"},
             {"lost 4 below 45"}},
            {"an addressed GAP places the start",
             unknownSn(),
             {{'H', false, 1, 10, -1}, {'G', true, 1, 31, -1}, {'D', false, 31, 0, -1}, {'H', false, 33, 33, -1}},
             {"lost 1 below 33"},
             {"lost 1 below 33"}},
            {"a GAP answering a NACK before the heartbeat that starts the reader",
             unknownSn(),
             {{'H', false, 1, 10, -1},
              {'G', true, 1, 2, -1},
              {'H', true, 31, 35, -1},
              {'D', false, 31, 0, -1},
              {'D', false, 32, 0, -1},
              {'D', false, 34, 0, -1},
              {'D', false, 35, 0, -1},
              {'H', false, 34, 35, -1},
              {'D', false, 37, 0, -1},
              {'H', false, 38, 38, -1}},
             {"lost 0 below 31", "lost 1 below 34", "lost 1 below 38"},
             {"lost 0 below 31", "lost 0 below 34", "lost 1 below 38"}},
            {"a GAP and a heartbeat naming what the writer holds for others, which it then lets go",
             unknownSn(),
             {{'H', false, 1, 10, -1},
              {'G', true, 1, 21, -1},
              {'H', true, 21, 40, -1},
              {'H', false, 31, 40, -1},
              {'H', false, 41, 42, -1},
              {'D', false, 41, 0, -1},
              {'H', false, 43, 43, -1}},
             {"lost 10 below 31", "lost 10 below 41", "lost 1 below 43"},
             {"lost 0 below 31", "lost 0 below 41", "lost 1 below 43"}},
            {"an addressed heartbeat dropped as old tells nothing",
             unknownSn(),
             {{'H', false, 1, 10, 5}, {'H', true, 31, 30, 4}, {'H', false, 20, 30, 6}},
             {"lost 0 below 20"},
             {"lost 0 below 20"}},
            {"a reader whose queues hold nothing of the writer yet",
             sn(0),
             {{'H', false, 1, 10, -1}, {'H', false, 20, 30, -1}},
             {"lost 0 below 20"},
             {"lost 0 below 20"}},
            {"a reader that resumes after 4",
             sn(4),
             {{'H', false, 5, 5, -1}, {'H', false, 10, 12, -1}},
             {"lost 5 below 10"},
             {"lost 5 below 10"}},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(service->base.removeRemoteWriter(&service->base, kReader, &writerGuid, worker));
            writerProperty.lastReceivedSn = c.lastReceived;
            ASSERT_TRUE(assertWriter());
            sentByReader();
            queue.calls.clear();
            for (const Step &step : c.steps) {
                toEveryReader = !step.addressed;
                if (step.kind == 'H') {
                    heartbeat(step.first, step.last, step.first > step.last ? MIG_RTPS_HEARTBEAT_FLAG_F : 0,
                              step.count);
                } else if (step.kind == 'G') {
                    gap(step.first, step.last);
                } else {
                    data(step.first);
                }
            }
            toEveryReader = false;
            std::vector<std::string> lost;
            for (const std::string &call : queue.events()) {
                if (call.rfind("lost", 0) == 0) {
                    lost.push_back(call);
                }
            }
            EXPECT_EQ(volatileReader ? c.lostVolatile : c.lost, lost);
        }
    }
};

class SrReaderVolatileLossStartTest : public SrReaderLossStartTest {
    void configureReader(COMMENDSrReaderServiceReliableReaderProperty *p) override { p->volatileStart = QEL_TRUE; }
};

TEST_F(SrReaderLossStartTest, WhatAHeartbeatPassesIsLostOnlyFromWhereTheWriterAddressedTheReader)
{
    expectLost(false);
}

TEST_F(SrReaderVolatileLossStartTest, WhatAHeartbeatPassesIsLostOnlyAfterWhatTheWriterHeldWhenItKnewTheReader)
{
    expectLost(true);
}

TEST_F(SrReaderReceiveTest, LivelinessHeartbeatOnlyReportsActivity)
{
    heartbeat(1, 10, MIG_RTPS_HEARTBEAT_FLAG_L);
    EXPECT_EQ((std::vector<std::string>{"active"}), queue.calls);
    EXPECT_TRUE(sentByReader().empty());
    QELBool failed = QEL_TRUE;
    REDASequenceNumber last;
    ASSERT_TRUE(service->base.getRemoteWriterStatus(&service->base, &failed, &last, kReader, &writerGuid, worker));
    EXPECT_EQ(-1, last.high);
}

TEST_F(SrReaderReceiveTest, FinalHeartbeatWithNothingMissingGetsNoAnswer)
{
    data(1);
    heartbeat(1, 1, MIG_RTPS_HEARTBEAT_FLAG_F);
    EXPECT_TRUE(sentByReader().empty());
    EXPECT_FALSE(mustRespond());
}

TEST_F(SrReaderReceiveTest, NonFinalHeartbeatIsAnsweredEvenWithNothingMissing)
{
    data(1);
    heartbeat(1, 1);
    const std::vector<SentSubmessage> out = sentByReader();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(MIG_RTPS_ACKNACK, out[0].id);
    EXPECT_NE(0, out[0].flags & MIG_RTPS_HEARTBEAT_FLAG_F);
    EXPECT_EQ(2, out[0].base());
    EXPECT_FALSE(mustRespond());
}

class SrReaderNoPositiveAcksTest : public SrReaderReceiveTest {
    void configureReader(COMMENDSrReaderServiceReliableReaderProperty *p) override { p->noPositiveAcks = QEL_TRUE; }
};

TEST_F(SrReaderNoPositiveAcksTest, NonFinalHeartbeatWithNothingMissingIsNotAnswered)
{
    data(1);
    heartbeat(1, 1);
    EXPECT_TRUE(sentByReader().empty());
    heartbeat(1, 2);
    EXPECT_EQ(1u, sentByReader().size());
}

TEST_F(SrReaderReceiveTest, HeartbeatCountsOlderThanTheLastAreDropped)
{
    heartbeat(1, 3, 0, 5);
    EXPECT_EQ(1u, sentByReader().size());
    heartbeat(1, 4, 0, 5); /* repeated */
    EXPECT_TRUE(sentByReader().empty());
    heartbeat(1, 4, 0, 4); /* older */
    EXPECT_TRUE(sentByReader().empty());
    heartbeat(1, 4, 0, 6);
    EXPECT_EQ(1u, sentByReader().size());
    heartbeat(1, 0, MIG_RTPS_HEARTBEAT_FLAG_F, 7); /* last (0, 0): any count after it */
    sentByReader();
    heartbeat(1, 5, 0, 1);
    EXPECT_EQ(1u, sentByReader().size());
}

TEST_F(SrReaderReceiveTest, GapFromTheLeadMovesItAndCommits)
{
    data(1);
    data(2);
    queue.calls.clear();
    gap(3, 6);
    EXPECT_EQ(6, lead());
    EXPECT_EQ((std::vector<std::string>{"commit 6"}), queue.calls);
}

TEST_F(SrReaderReceiveTest, GapListBitsMarkOnlyTheirSequenceNumbers)
{
    gap(1, 3, {4, 6});
    EXPECT_EQ(3, lead()); /* 1 and 2 irrelevant, 3 still owed */
    data(3);
    EXPECT_EQ(5, lead());
    data(5);
    EXPECT_EQ(7, lead());
}

TEST_F(SrReaderReceiveTest, GapsToTheLargestSequenceNumberMoveTheLeadThere)
{
    /* The window then reaches past the largest number: what it covers beyond is nothing a writer can send. */
    const int64_t kLargest = INT64_MAX;
    const struct {
        const char *name;
        int64_t start, base;
        std::vector<int64_t> bits;
        int64_t expectedLead;
    } cases[] = {
        {"range up to the largest", 1, kLargest, {}, kLargest},
        {"list bits up to the largest", 1, kLargest - 2, {kLargest - 2, kLargest - 1}, kLargest},
        {"range ending below the largest", 1, kLargest - 1, {}, kLargest - 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(service->base.removeRemoteWriter(&service->base, kReader, &writerGuid, worker));
        ASSERT_TRUE(assertWriter());
        sentByReader();
        gap(c.start, c.base, c.bits);
        EXPECT_EQ(c.expectedLead, lead());
        data(c.expectedLead - 1);
        EXPECT_EQ(c.expectedLead, lead());
    }
}

TEST_F(SrReaderReceiveTest, DuplicatesAreCountedAndNotDelivered)
{
    data(1);
    data(1);
    data(3);
    data(3);
    EXPECT_EQ((std::vector<int64_t>{1, 3}), queue.delivered);
    COMMENDLocalReaderStatistics local;
    ASSERT_TRUE(service->base.getLocalReaderStatistics(&service->base, &local, &reader, QEL_FALSE, worker));
    EXPECT_EQ(2u, local.duplicateSampleCount.total);
}

TEST_F(SrReaderReceiveTest, SampleBeyondTheWindowIsLeftForRepair)
{
    data(300);
    EXPECT_TRUE(queue.delivered.empty());
}

TEST_F(SrReaderReceiveTest, RejectedSampleIsForgottenAndAskedForAgain)
{
    queue.accept = false;
    data(1);
    EXPECT_EQ(1, lead());
    queue.accept = true;
    heartbeat(1, 1);
    const std::vector<SentSubmessage> out = sentByReader();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ((std::vector<int64_t>{1}), out[0].named());
    data(1);
    EXPECT_EQ(2, lead());
    COMMENDLocalReaderStatistics local;
    ASSERT_TRUE(service->base.getLocalReaderStatistics(&service->base, &local, &reader, QEL_FALSE, worker));
    EXPECT_EQ(1u, local.rejectedSampleCount.total);
}

TEST_F(SrReaderReceiveTest, ReaderWithoutFragmentSupportMarksDataFragReceived)
{
    CommendLog log;
    dataFrag(1, 1, 1, 100, 300);
    EXPECT_EQ(2, lead());
    EXPECT_TRUE(log.contains("support fragments. Message dropped."));
    EXPECT_EQ((std::vector<std::string>{"commit 2"}), queue.calls);
}

TEST_F(SrReaderReceiveTest, ShortBodiesAreDroppedWithoutChangingTheWindow)
{
    const uint8_t ids[] = {MIG_RTPS_HEARTBEAT,  MIG_RTPS_HEARTBEAT_BATCH, MIG_RTPS_HEARTBEAT_SESSION,
                           MIG_RTPS_GAP,        MIG_RTPS_HEARTBEAT_FRAG,  MIG_RTPS_DATA_SESSION,
                           MIG_RTPS_DATA_BATCH, MIG_RTPS_APP_ACK_CONF,    MIG_RTPS_HEARTBEAT_VIRTUAL};
    for (uint8_t id : ids) {
        for (size_t length = 0; length < 8; length += 4) {
            std::vector<unsigned char> body(length, 0x7F);
            const bool dataLike = id == MIG_RTPS_DATA_SESSION || id == MIG_RTPS_DATA_BATCH;
            rawToReader(id, 0x01, body, dataLike);
        }
    }
    EXPECT_EQ(1, lead());
    EXPECT_TRUE(queue.delivered.empty());
}

class SrReaderFragmentTest : public SrReaderFixture {
protected:
    void configureReader(COMMENDSrReaderServiceReliableReaderProperty *p) override
    {
        SrReaderFixture_supportFragments(p);
    }
    void SetUp() override
    {
        SrReaderFixture::SetUp();
        ASSERT_TRUE(assertWriter());
        sentByReader();
    }
};

TEST_F(SrReaderFragmentTest, FragmentsInAnyOrderGiveOneSample)
{
    dataFrag(1, 3, 1, 100, 300);
    dataFrag(1, 1, 1, 100, 300);
    EXPECT_TRUE(queue.delivered.empty());
    dataFrag(1, 2, 1, 100, 300);
    EXPECT_EQ((std::vector<int64_t>{1}), queue.delivered);
    EXPECT_EQ(2, lead());
}

/* What the reader handed over of a reassembled sample: its flags, inline QoS and payload. */
struct Reassembled {
    uint8_t flags = 0;
    std::vector<unsigned char> inlineQos;
    std::vector<unsigned char> data;
};
Reassembled g_reassembled;

QELBool keepReassembled(COMMENDReaderSampleListener *self, void *first, void *second, const MIGGeneratorSample *s,
                        int32_t reserved, const QELNtpTime *time, const void *writer, REDAWorker *worker)
{
    g_reassembled.flags = s->flags;
    const unsigned char *q = (const unsigned char *)s->inlineQos.pointer;
    g_reassembled.inlineQos.assign(q, q + (q != nullptr ? s->inlineQos.length : 0));
    const unsigned char *d = (const unsigned char *)s->data.pointer;
    g_reassembled.data.assign(d, d + (d != nullptr ? s->data.length : 0));
    return SrTestQueue::onNewData(self, first, second, s, reserved, time, writer, worker);
}

class SrReaderFragmentFlagsTest : public SrReaderFragmentTest {
protected:
    /* Fragment `first` of two 8-byte fragments of sample 1, its inline QoS (little-endian) when given. */
    static std::vector<unsigned char> fragmentBody(uint32_t first, const std::vector<unsigned char> &inlineQos)
    {
        std::vector<unsigned char> body;
        putSn(body, 1);
        put32(body, first);
        body.insert(body.end(), {1, 0, 8, 0});
        put32(body, 16);
        body.insert(body.end(), inlineQos.begin(), inlineQos.end());
        const unsigned char payload[2][8] = {{0x00, 0x01, 0x00, 0x00, 'a', 'b', 'c', 'd'},
                                             {'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'}};
        body.insert(body.end(), payload[first - 1], payload[first - 1] + 8);
        return body;
    }
};

TEST_F(SrReaderFragmentFlagsTest, InlineQosOfTheFirstFragmentGoesWithTheReassembledSample)
{
    /* A status-info parameter (disposed), then the sentinel. */
    const std::vector<unsigned char> inlineQos = {0x71, 0x00, 0x04, 0x00, 0x00, 0x00,
                                                  0x00, 0x01, 0x01, 0x00, 0x00, 0x00};
    queue.sample.onNewData = keepReassembled;
    g_reassembled = Reassembled();
    /* The last fragment first: the sample's inline QoS comes later, with the first one. */
    rawToReader(MIG_RTPS_DATA_FRAG, 0x01, fragmentBody(2, {}), true);
    EXPECT_TRUE(queue.delivered.empty());
    rawToReader(MIG_RTPS_DATA_FRAG, 0x01 | MIG_RTPS_DATA_FRAG_FLAG_Q, fragmentBody(1, inlineQos), true);
    ASSERT_EQ((std::vector<int64_t>{1}), queue.delivered);
    EXPECT_NE(0, g_reassembled.flags & MIG_RTPS_DATA_FLAG_Q);
    EXPECT_NE(0, g_reassembled.flags & MIG_RTPS_DATA_FLAG_D);
    EXPECT_EQ(inlineQos, g_reassembled.inlineQos);
    const std::vector<unsigned char> whole = {0x00, 0x01, 0x00, 0x00, 'a', 'b', 'c', 'd',
                                              'e',  'f',  'g',  'h',  'i', 'j', 'k', 'l'};
    EXPECT_EQ(whole, g_reassembled.data);
}

/*
 * Each DATA_FRAG has its own byte order: the reassembled sample's inline QoS is read in the order of the fragment
 * that brought it, whichever fragment completed the sample and whatever its order.
 */
TEST_F(SrReaderFragmentFlagsTest, InlineQosKeepsTheByteOrderOfItsFragment)
{
    /* Fragment `first` of two 8-byte fragments of sample 1, every field in the given order. */
    auto message = [this](uint32_t first, bool little) {
        std::vector<unsigned char> body;
        auto word = [&](uint32_t value) { little ? put32(body, value) : put32be(body, value); };
        word(0);
        word(1); /* sequence number 1 */
        word(first);
        const unsigned char counts[2][4] = {{0, 1, 0, 8}, {1, 0, 8, 0}}; /* one fragment of 8 octets */
        body.insert(body.end(), counts[little], counts[little] + 4);
        word(16);
        const uint8_t flags = (little ? MIG_RTPS_FLAG_E : 0) | (first == 1 ? MIG_RTPS_DATA_FRAG_FLAG_Q : 0);
        if (first == 1) {
            /* Status info (disposed, its value most significant octet first in either order), then the sentinel. */
            const unsigned char headers[2][4] = {{0x00, 0x71, 0x00, 0x04}, {0x71, 0x00, 0x04, 0x00}};
            const unsigned char sentinels[2][4] = {{0x00, 0x01, 0x00, 0x00}, {0x01, 0x00, 0x00, 0x00}};
            body.insert(body.end(), headers[little], headers[little] + 4);
            body.insert(body.end(), {0x00, 0x00, 0x00, 0x01});
            body.insert(body.end(), sentinels[little], sentinels[little] + 4);
        }
        const unsigned char payload[2][8] = {{0x00, 0x01, 0x00, 0x00, 'a', 'b', 'c', 'd'},
                                             {'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'}};
        body.insert(body.end(), payload[first - 1], payload[first - 1] + 8);
        std::vector<unsigned char> m = rawMessage(MIG_RTPS_DATA_FRAG, flags, body, true);
        if (!little) {
            std::swap(m[22], m[23]); /* octetsToNextHeader */
            std::swap(m[26], m[27]); /* octetsToInlineQos */
        }
        return m;
    };
    const struct {
        bool firstLittle;
        bool secondLittle;
        bool firstArrivesFirst;
    } cases[] = {{false, true, true}, {false, true, false}, {true, false, true}, {true, false, false}};
    int64_t sn = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "first little " << c.firstLittle << ", second little " << c.secondLittle
                                          << ", first arrives first " << c.firstArrivesFirst);
        queue.sample.onNewData = keepReassembled;
        g_reassembled = Reassembled();
        std::vector<unsigned char> first = message(1, c.firstLittle);
        std::vector<unsigned char> second = message(2, c.secondLittle);
        /* Each round's sample is the next one. */
        ++sn;
        for (std::vector<unsigned char> *m : {&first, &second}) {
            const bool little = m == &first ? c.firstLittle : c.secondLittle;
            (*m)[little ? 40 : 43] = (unsigned char)sn; /* the low octet of the low word */
        }
        parse(interpreter, c.firstArrivesFirst ? first : second);
        parse(interpreter, c.firstArrivesFirst ? second : first);
        ASSERT_EQ(sn, (int64_t)queue.delivered.size());
        ASSERT_EQ(12u, g_reassembled.inlineQos.size());
        const QELBool little = (g_reassembled.flags & MIG_RTPS_FLAG_E) != 0 ? QEL_TRUE : QEL_FALSE;
        EXPECT_EQ(MIG_RTPS_PID_STATUS_INFO, MIGRtps_read16(g_reassembled.inlineQos.data(), little));
        EXPECT_EQ(MIG_RTPS_PID_SENTINEL, MIGRtps_read16(g_reassembled.inlineQos.data() + 8, little));
    }
}

TEST_F(SrReaderFragmentFlagsTest, KeyFlagOfAFragmentedSampleBecomesTheKeyFlagOfTheSample)
{
    queue.sample.onNewData = keepReassembled;
    g_reassembled = Reassembled();
    rawToReader(MIG_RTPS_DATA_FRAG, 0x01 | MIG_RTPS_DATA_FRAG_FLAG_K, fragmentBody(2, {}), true);
    rawToReader(MIG_RTPS_DATA_FRAG, 0x01 | MIG_RTPS_DATA_FRAG_FLAG_K, fragmentBody(1, {}), true);
    ASSERT_EQ((std::vector<int64_t>{1}), queue.delivered);
    EXPECT_NE(0, g_reassembled.flags & MIG_RTPS_DATA_FLAG_K);
    EXPECT_EQ(0, g_reassembled.flags & MIG_RTPS_DATA_FLAG_D);
    EXPECT_EQ(0, g_reassembled.flags & MIG_RTPS_DATA_FLAG_Q);
    EXPECT_TRUE(g_reassembled.inlineQos.empty());
}

TEST_F(SrReaderFragmentTest, InconsistentSizesAreDropped)
{
    CommendLog log;
    dataFrag(1, 1, 1, 0, 300);
    EXPECT_TRUE(log.contains("DATA_FRAG deserialized sizes are inconsistent"));
    log.clear();
    dataFrag(1, 4, 1, 100, 300); /* past the sample's last fragment */
    EXPECT_TRUE(log.contains("inconsistent"));
    log.clear();
    dataFrag(1, 2, 2, 100, 300, 150); /* fragments 2 and 3 need 200 bytes */
    EXPECT_TRUE(log.contains("inconsistent with the size of the submessage"));
    dataFrag(1, 1, 1, 100, 300);
    dataFrag(1, 3, 1, 100, 300);
    EXPECT_TRUE(queue.delivered.empty()); /* fragment 2 was never marked */
    dataFrag(1, 2, 2, 100, 300, 200);     /* the last fragment is the sample's short end: 100 + 100 bytes */
    EXPECT_EQ((std::vector<int64_t>{1}), queue.delivered);
}

TEST_F(SrReaderFragmentTest, HeartbeatFragNacksTheMissingFragmentsFromOne)
{
    dataFrag(1, 3, 1, 100, 300);
    heartbeatFrag(1, 3);
    const std::vector<SentSubmessage> out = sentByReader();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(MIG_RTPS_NACK_FRAG, out[0].id);
    /* body: writerSn (8), fragment set {base (4), numBits (4), bits}, count */
    EXPECT_EQ(1u, out[0].read32(8));
    EXPECT_EQ(2u, out[0].read32(12));
}

TEST_F(SrReaderFragmentTest, HeartbeatWhoseFirstSampleLacksFragmentsGetsOnlyANackFrag)
{
    dataFrag(1, 3, 1, 100, 300);
    heartbeat(1, 1);
    const std::vector<SentSubmessage> out = sentByReader();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(MIG_RTPS_NACK_FRAG, out[0].id);
    EXPECT_EQ(1u, out[0].read32(8));
}

/*
 * With the sample at the lead still being reassembled, a HEARTBEAT that
 * starts below it is answered by its NACK_FRAG alone: an ACKNACK there would
 * name nothing missing before it. Nothing is held up by that: the repaired
 * fragments complete the sample and the next HEARTBEAT is acknowledged past it.
 */
TEST_F(SrReaderFragmentTest, TheSampleAtTheLeadIsAskedForInFragmentsAndAcknowledgedOnceTaken)
{
    for (int64_t s = 1; s <= 4; ++s) {
        data(s);
    }
    dataFrag(5, 2, 1, 100, 300);
    heartbeat(1, 5);
    std::vector<SentSubmessage> out = sentByReader();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(MIG_RTPS_NACK_FRAG, out[0].id);
    EXPECT_EQ(5, out[0].base());
    EXPECT_EQ(1u, out[0].read32(8));  /* fragments from 1 */
    EXPECT_EQ(3u, out[0].read32(12)); /* 1 to 3, 2 received */
    dataFrag(5, 1, 1, 100, 300);
    dataFrag(5, 3, 1, 100, 300);
    EXPECT_EQ((std::vector<int64_t>{1, 2, 3, 4, 5}), queue.delivered);
    heartbeat(1, 5);
    out = sentByReader();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(MIG_RTPS_ACKNACK, out[0].id);
    EXPECT_EQ(6, out[0].base());
    EXPECT_TRUE(out[0].named().empty());
}

/*
 * A writer reaching the reader at two locators may send one sample whole to
 * one and in fragments to the other. Once the whole one is taken, the
 * fragments begun for it are asked for no more, and the ACKNACK still names
 * every sequence number missing after it.
 */
TEST_F(SrReaderFragmentTest, FragmentsOfASampleTakenWholeAreNotAskedFor)
{
    dataFrag(3, 1, 1, 100, 300); /* a third of 3 in fragments */
    data(3);                     /* and 3 whole */
    data(5);
    EXPECT_EQ((std::vector<int64_t>{3, 5}), queue.delivered);
    heartbeat(1, 6);
    const std::vector<SentSubmessage> out = sentByReader();
    std::vector<uint8_t> ids;
    for (const SentSubmessage &m : out) {
        ids.push_back(m.id);
    }
    ASSERT_EQ((std::vector<uint8_t>{MIG_RTPS_ACKNACK}), ids) << "no NACK_FRAG";
    EXPECT_EQ((std::vector<int64_t>{1, 2, 4, 6}), out[0].named());
    heartbeatFrag(3, 3);
    EXPECT_TRUE(sentByReader().empty());
}

/* The same for a sample a GAP passed while its fragments came in: the writer has it no more. */
TEST_F(SrReaderFragmentTest, FragmentsOfASamplePassedByAGapAreNotAskedFor)
{
    dataFrag(3, 1, 1, 100, 300);
    gap(3, 4);
    heartbeatFrag(3, 3);
    EXPECT_TRUE(sentByReader().empty());
    heartbeat(1, 5);
    const std::vector<SentSubmessage> out = sentByReader();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(MIG_RTPS_ACKNACK, out[0].id);
    EXPECT_EQ((std::vector<int64_t>{1, 2, 4, 5}), out[0].named());
}

/*
 * Samples settled while their fragments came in (passed by a GAP, or taken whole from another locator) leave their
 * entries behind while the lead waits below them. With the table full of such samples, the one at the lead,
 * repaired in fragments, must still find room: the others can never complete, and nothing after the lead is
 * committed until it is taken.
 */
TEST_F(SrReaderFragmentTest, SettledSamplesLeaveRoomForTheSampleAtTheLead)
{
    for (const bool gapped : {true, false}) {
        SCOPED_TRACE(gapped ? "passed by a GAP" : "taken whole");
        TearDown();
        SetUp();
        queue.delivered.clear();
        for (int64_t s = 2; s <= 5; ++s) { /* the table's four places */
            dataFrag(s, 1, 1, 100, 300);
            if (!gapped) {
                data(s);
            }
        }
        if (gapped) {
            gap(2, 6); /* the writer had them no more */
        }
        EXPECT_EQ(1, lead());
        for (uint32_t f = 1; f <= 3; ++f) {
            dataFrag(1, f, 1, 100, 300);
        }
        const std::vector<int64_t> delivered = gapped ? std::vector<int64_t>{1} : std::vector<int64_t>{2, 3, 4, 5, 1};
        EXPECT_EQ(delivered, queue.delivered);
        EXPECT_EQ(6, lead());
    }
}

/*
 * Fragments of one sample that disagree on its sizes with those begun: the writer cut it again otherwise (started
 * again with other settings under its GUID), or what came first was not the writer's. The writer repairs the sample
 * in its present cut, and only that one can ever complete: it takes the place of the entry begun, and the sample is
 * taken.
 */
TEST_F(SrReaderFragmentTest, FragmentsThatCutTheSampleOtherwiseStartItAgain)
{
    const struct {
        const char *name;
        uint16_t fragmentSize;
        uint32_t sampleSize;
    } cases[] = {
        {"another fragment size", 150, 300},
        {"another sample size", 100, 400},
        {"both", 200, 1000},
    };
    int64_t s = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ++s;
        dataFrag(s, 1, 1, 100, 300);
        dataFrag(s, 3, 1, 100, 300);
        const uint32_t count = (c.sampleSize + c.fragmentSize - 1) / c.fragmentSize;
        for (uint32_t f = 1; f <= count; ++f) {
            const uint32_t carried = f < count ? c.fragmentSize : c.sampleSize - (count - 1) * c.fragmentSize;
            dataFrag(s, f, 1, c.fragmentSize, c.sampleSize, carried);
        }
        ASSERT_EQ((size_t)s, queue.delivered.size());
        EXPECT_EQ(s, queue.delivered.back());
        EXPECT_EQ(s + 1, lead());
    }
}

class SrReaderZeroBasedFragmentTest : public SrReaderFragmentTest {
    void SetUp() override
    {
        SrReaderFixture::SetUp();
        writerProperty.zeroBasedFragmentNumbers = QEL_TRUE;
        ASSERT_TRUE(assertWriter());
        sentByReader();
    }
};

TEST_F(SrReaderZeroBasedFragmentTest, FragmentNumbersFromZeroAreKeptOnTheWire)
{
    dataFrag(1, 2, 1, 100, 300); /* the third fragment */
    heartbeatFrag(1, 2);
    const std::vector<SentSubmessage> out = sentByReader();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(0u, out[0].read32(8));
    EXPECT_EQ(2u, out[0].read32(12));
    dataFrag(1, 0, 2, 100, 300);
    EXPECT_EQ((std::vector<int64_t>{1}), queue.delivered);
}

/* A reader given its sample buffers: a reassembled sample it hands over takes its buffer with it. */
class SrReaderGivenDataPoolTest : public SrReaderFragmentTest {
protected:
    void SetUp() override
    {
        REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        property.growth.initial = 2;
        property.growth.maximal = 2;
        pool = REDAFastBufferPool_new(4096, 8, &property);
        ASSERT_NE(nullptr, pool);
        SrReaderFragmentTest::SetUp();
    }
    void TearDown() override
    {
        SrReaderFragmentTest::TearDown();
        REDAFastBufferPool_delete(pool);
    }
    REDAFastBufferPool *sampleDataPool() override { return pool; }
    bool allBuffersBack() const { return pool->freeTop + 1 == pool->bufferCount; }
    REDAFastBufferPool *pool = nullptr;
};

TEST_F(SrReaderGivenDataPoolTest, AReassembledSampleTooShortToHandOverGivesItsBufferBack)
{
    CommendLog log;
    dataFrag(1, 1, 1, 2, 2); /* whole, but two bytes cannot hold a payload */
    EXPECT_TRUE(log.contains("available space"));
    EXPECT_TRUE(queue.delivered.empty());
    EXPECT_TRUE(allBuffersBack());
    /* Both buffers are there for the samples that follow. */
    dataFrag(2, 1, 1, 100, 100);
    dataFrag(3, 1, 1, 100, 100);
    EXPECT_EQ((std::vector<int64_t>{2, 3}), queue.delivered);
}

} // namespace

namespace {

class SrReaderDynamicSizeTest : public SrReaderFragmentTest {
    void configureReader(COMMENDSrReaderServiceReliableReaderProperty *p) override
    {
        SrReaderFragmentTest::configureReader(p);
        p->base.fragmentPoolSettings[4] = 1000; /* the type's largest serialized size */
        p->base.fragmentPoolSettings[6] = QEL_TRUE;
    }
};

TEST_F(SrReaderDynamicSizeTest, SampleAboveTheTypesLargestSizeIsDroppedBeforeAnyBuffer)
{
    CommendLog log;
    for (uint32_t f = 1; f <= 50; ++f) {
        dataFrag(1, f, 1, 100, 5000);
    }
    EXPECT_TRUE(log.contains("sampleSize (5000) is more than maxSampleSize (1000)"));
    EXPECT_TRUE(queue.delivered.empty());
    dataFrag(2, 1, 3, 100, 300);
    EXPECT_EQ((std::vector<int64_t>{2}), queue.delivered);
}

/* Buffers sized per sample and no bound of the type's: what a writer claims is all the reader knows of a size. */
class SrReaderUnboundedSizeTest : public SrReaderFragmentTest {
    void configureReader(COMMENDSrReaderServiceReliableReaderProperty *p) override
    {
        SrReaderFragmentTest::configureReader(p);
        p->base.fragmentPoolSettings[3] = -1;
        p->base.fragmentPoolSettings[4] = 0;
        p->base.fragmentPoolSettings[6] = QEL_TRUE;
    }
};

/*
 * A DATA_FRAG of a known writer claiming a sample of gigabytes took a buffer of the claim, held while the sample was
 * pending: now the reader holds what the fragments bring, and reassembles the writer's real samples as before.
 */
TEST_F(SrReaderUnboundedSizeTest, ClaimsOfGigabytesHoldOnlyTheFragmentsReceived)
{
    if (!kHeldMemoryHeapCounted) {
        GTEST_SKIP() << "the heap is counted exactly only under a sanitizer";
    }
    dataFrag(1, 3, 1, 100, 300);
    dataFrag(1, 1, 1, 100, 300);
    dataFrag(1, 2, 1, 100, 300);
    EXPECT_EQ((std::vector<int64_t>{1}), queue.delivered);
    const struct {
        int64_t sn;
        uint32_t first;
        uint16_t fragmentSize;
        uint32_t sampleSize;
    } claims[] = {
        {2, 1, 1000, 1400000000u},
        {3, 1400000, 1000, 1400000000u}, /* its last fragment */
        {4, 33039, 65000, 2147483647u},  /* the largest sample's short last fragment */
    };
    const long before = HeldMemory_heapBytes();
    long carried = 0;
    for (const auto &c : claims) {
        const uint64_t offset = (uint64_t)(c.first - 1) * c.fragmentSize;
        const long bytes = (long)std::min<uint64_t>(c.fragmentSize, c.sampleSize - offset);
        dataFrag(c.sn, c.first, 1, c.fragmentSize, c.sampleSize, bytes);
        carried += bytes;
    }
    EXPECT_LE(HeldMemory_heapBytes() - before, carried + 64 * 1024);
    EXPECT_EQ((std::vector<int64_t>{1}), queue.delivered);
}

} // namespace

namespace {

/* Arbitrary bodies of every submessage the reader takes, seeded: nothing read past a body, no crash. */
TEST_F(SrReaderFragmentTest, ArbitraryBodiesOfEveryKindAreSurvived)
{
    const uint8_t ids[] = {MIG_RTPS_HEARTBEAT,    MIG_RTPS_HEARTBEAT_BATCH,  MIG_RTPS_HEARTBEAT_SESSION,
                           MIG_RTPS_GAP,          MIG_RTPS_HEARTBEAT_FRAG,   MIG_RTPS_DATA,
                           MIG_RTPS_DATA_SESSION, MIG_RTPS_DATA_BATCH,       MIG_RTPS_DATA_FRAG,
                           MIG_RTPS_APP_ACK_CONF, MIG_RTPS_HEARTBEAT_VIRTUAL};
    std::mt19937 rng(27);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3000; ++round) {
        const uint8_t id = ids[round % (sizeof(ids) / sizeof(ids[0]))];
        const size_t length = (size_t)(byte(rng) % 96);
        std::vector<unsigned char> body(length);
        for (unsigned char &b : body) {
            /* Small values make sequence numbers, counts and sizes land near the window often. */
            b = (unsigned char)(byte(rng) < 200 ? byte(rng) % 4 : byte(rng));
        }
        const bool dataLike =
            id == MIG_RTPS_DATA || id == MIG_RTPS_DATA_SESSION || id == MIG_RTPS_DATA_BATCH || id == MIG_RTPS_DATA_FRAG;
        rawToReader(id, (uint8_t)((byte(rng) & 0x0E) | MIG_RTPS_FLAG_E), body, dataLike, (uint16_t)(byte(rng) % 48));
    }
    /* The reader still works afterwards. */
    heartbeat(1, 1);
    sentByReader();
    SUCCEED();
}

} // namespace

namespace {

/* Missing samples of a batching writer, counted over the batches received (virtual sequence numbers). */
TEST_F(SrReaderReceiveTest, BatchCountingFindsTheSamplesOfMissingBatches)
{
    COMMENDSrRemoteWriterRW *rw = writerRecord();
    ASSERT_NE(nullptr, rw);
    rw->nextVirtualSn = sn(1);
    EXPECT_EQ(0, COMMENDSrReaderService_countMissingVirtualSns(rw, &rw->nextVirtualSn, nullptr));
    const REDASequenceNumber b1 = sn(1), f1 = sn(1), b3 = sn(3), f3 = sn(7);
    ASSERT_TRUE(COMMENDSrReaderService_assertBatchInfo(rw, &b1, &f1, 2)); /* samples 1..3 */
    ASSERT_TRUE(COMMENDSrReaderService_assertBatchInfo(rw, &b3, &f3, 1)); /* samples 7..8 */
    ASSERT_TRUE(COMMENDSrReaderService_assertBatchInfo(rw, &b3, &f3, 1)); /* again: kept once */
    /* Batch 2 (samples 4..6) is missing. */
    EXPECT_EQ(3, COMMENDSrReaderService_countMissingVirtualSns(rw, &rw->nextVirtualSn, nullptr));
    /* A current batch 4 of samples 10..11 right after batch 3: 9 is missing as well. */
    COMMENDSrBatchInfo current;
    memset(&current, 0, sizeof(current));
    current.batchSn = sn(4);
    current.firstSampleSn = sn(10);
    current.offsetToLastSn = 1;
    current.sampleCount = 2;
    EXPECT_EQ(4, COMMENDSrReaderService_countMissingVirtualSns(rw, &rw->nextVirtualSn, &current));
    /* Batches below the lead retire, moving the next virtual sequence number past them. */
    COMMENDBitmap_shiftLead(&rw->dataReceived, &b3);
    COMMENDSrReaderService_retireBatchInfos(rw, &rw->dataReceived);
    EXPECT_EQ(4, REDASequenceNumber_toInt64(&rw->nextVirtualSn));
    release();
}

TEST_F(SrReaderReceiveTest, DataBatchSwitchesToBatchModeAndDeliversTheBatch)
{
    heartbeat(1, 2);
    sentByReader();
    std::vector<unsigned char> body;
    putSn(body, 1);
    putSn(body, 1);
    put32(body, 2); /* offset to the last sample */
    put32(body, 3); /* samples */
    put32(body, 0); /* octets to the encapsulation id: no sample infos */
    put32(body, 0x00000100);
    put32(body, 0xABCD);
    rawToReader(MIG_RTPS_DATA_BATCH, 0x01, body, true, MIG_RTPS_DATA_BATCH_OCTETS_TO_INLINE_QOS);
    EXPECT_EQ((std::vector<int64_t>{1}), queue.delivered);
    EXPECT_EQ(2, lead());
    COMMENDSrRemoteWriterRW *rw = writerRecord();
    ASSERT_NE(nullptr, rw);
    EXPECT_TRUE(rw->batchMode);
    EXPECT_EQ(4, REDASequenceNumber_toInt64(&rw->nextVirtualSn));
    release();
}

} // namespace

namespace {

TEST_F(SrReaderReceiveTest, AppAckConfAndVirtualHeartbeatReachTheReader)
{
    MIGRtpsAppAck conf;
    memset(&conf, 0, sizeof(conf));
    queue.appAckIntervals = {{1, 2}};
    queue.fillAppAck(&conf);
    conf.isAppAck = QEL_FALSE;
    const MIGRtpsGuid destination = readerGuid();
    ASSERT_TRUE(begin());
    ASSERT_TRUE(MIGGenerator_addAppAckConf(writerGenerator, 0, &destination, kWriter, &conf, worker));
    finish();
    ASSERT_EQ((std::vector<std::string>{"appAckConf 1"}), queue.calls);

    REDAInlineList writers;
    REDAInlineList_init(&writers);
    MIGRtpsWriterInfoList list;
    memset(&list, 0, sizeof(list));
    MIGRtpsWriterInfoList_initialize(&list, &writers);
    for (uint32_t count : {3u, 3u, 4u}) {
        ASSERT_TRUE(begin());
        ASSERT_TRUE(MIGGenerator_addHeartbeatVirtual(writerGenerator, 0, &destination, kWriter, &list, count, worker));
        finish();
    }
    /* The repeated count is old. */
    EXPECT_EQ((std::vector<std::string>{"appAckConf 1", "hbVirtual", "hbVirtual"}), queue.calls);
    /* Each virtual heartbeat comes with the time its message was received. */
    EXPECT_EQ(clock.now.sec, queue.hbVirtualTime.sec);
    EXPECT_EQ(clock.now.frac, queue.hbVirtualTime.frac);
}

} // namespace
