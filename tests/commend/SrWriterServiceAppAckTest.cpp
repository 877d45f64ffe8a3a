#include <gtest/gtest.h>

#include "../support/ModuleLogCapture.h"
#include "SrWriterReaderFixture.h"
#include "commend/CommendLogI.h"

namespace {

void putBigEndian(std::vector<unsigned char> &out, uint32_t value)
{
    for (int i = 3; i >= 0; --i) {
        out.push_back((unsigned char)(value >> (8 * i)));
    }
}

typedef ModuleLogCapture<&COMMENDLog_g_masks, COMMENDLog_setMasks, true> LogCapture;

/* Application acknowledgements and fragment NACKs from the matched reader of a writer of samples 1 to 3. */
class SrWriterAppAckTest : public SrWriterReaderFixture {
protected:
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        recordWriterOutput();
        ASSERT_TRUE(createWriter(1, 3));
        ASSERT_TRUE(matchReader());
        writerMessages();
    }
    void appAck()
    {
        queue.appAckIntervals = {{1, 2}};
        MIGRtpsAppAck ack;
        memset(&ack, 0, sizeof(ack));
        queue.fillAppAck(&ack);
        const MIGRtpsGuid writer = {{0xA, 0xB, 0xC}, kWriter};
        ASSERT_TRUE(MIGGenerator_beginMessage(readerGenerator, MIG_GENERATOR_ENDIAN_LITTLE, nullptr,
                                              readerSender.destination(), 1, 0, nullptr, worker));
        ASSERT_TRUE(MIGGenerator_addAppAck(readerGenerator, 0, kReader, &writer, &ack, worker));
        ASSERT_TRUE(MIGGenerator_finishMessage(readerGenerator, worker));
        deliverReaderMessages();
    }
};

TEST_F(SrWriterAppAckTest, AcceptedAppAckIsConfirmed)
{
    appAck();
    EXPECT_EQ(1, appAckCalls);
    std::vector<WriterMessage> messages = writerMessages();
    ASSERT_EQ(1u, messages.size());
    ASSERT_EQ(1u, messages[0].submessages.size());
    EXPECT_EQ(MIG_RTPS_APP_ACK_CONF, messages[0].submessages[0].id);
}

TEST_F(SrWriterAppAckTest, RefusedAppAckIsNotConfirmed)
{
    refuseAppAck = true;
    LogCapture log;
    appAck();
    EXPECT_EQ(1, appAckCalls);
    EXPECT_TRUE(writerMessages().empty());
    EXPECT_TRUE(log.contains("on application acknowledgment received")) << log.output();
}

/* A NACK_FRAG of sample sn (2 unless said), fragment `fragment` (1 unless said), as the reader writes it. */
std::vector<unsigned char> nackFrag(int64_t sn = 2, uint32_t count = 1, uint32_t fragment = 1)
{
    std::vector<unsigned char> m = {'R', 'T', 'P', 'S', 2, 3, 1, 1};
    putBigEndian(m, 1);
    putBigEndian(m, 2);
    putBigEndian(m, 3);
    std::vector<unsigned char> sub;
    putBigEndian(sub, 0x107);
    putBigEndian(sub, 0x102);
    /* sn, base 1, one bit set, count */
    const uint32_t words[] = {(uint32_t)((uint64_t)sn >> 32), (uint32_t)sn, fragment, 1, 0x80000000u, count};
    for (uint32_t w : words) {
        for (int i = 0; i < 4; ++i) {
            sub.push_back((unsigned char)(w >> (8 * i)));
        }
    }
    m.push_back(MIG_RTPS_NACK_FRAG);
    m.push_back(0x01);
    m.push_back((unsigned char)sub.size());
    m.push_back(0);
    m.insert(m.end(), sub.begin(), sub.end());
    return m;
}

TEST_F(SrWriterAppAckTest, FragmentNackOfASampleNoLongerHeldGetsGapAndHeartbeatAskingForAnAnswer)
{
    parse(writerInterpreter, nackFrag());
    std::vector<WriterMessage> messages = writerMessages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ((std::vector<std::string>{"GAP 2 3", "HEARTBEAT 1-3"}), describe(messages[0]));
}

/* Sequence numbers no writer can have sent are refused whole; a sound NACK_FRAG after them is still answered. */
TEST_F(SrWriterAppAckTest, FragmentNacksOfSequenceNumbersNoWriterSentAreRefused)
{
    uint32_t count = 0;
    for (const int64_t sn : {(int64_t)0, (int64_t)-1, INT64_MIN, INT64_MAX}) {
        LogCapture log;
        parse(writerInterpreter, nackFrag(sn, ++count));
        EXPECT_TRUE(writerMessages().empty()) << sn;
        EXPECT_TRUE(log.contains("writer sequence number")) << sn << log.output();
    }
    parse(writerInterpreter, nackFrag(2, ++count));
    std::vector<WriterMessage> messages = writerMessages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ((std::vector<std::string>{"GAP 2 3", "HEARTBEAT 1-3"}), describe(messages[0]));
    EXPECT_EQ(0, loans);
}

/*
 * A NACK_FRAG of a sequence number the writer has not written yet (a peer's garbage, or a forgery in its reader's
 * name) is refused: answering it as a sample gone, with a GAP, would have the reader drop that sample for good once
 * it is written.
 */
TEST_F(SrWriterAppAckTest, FragmentNacksOfSequenceNumbersNotWrittenYetGetNoGap)
{
    uint32_t count = 0;
    for (const int64_t sn : {(int64_t)4, (int64_t)1000, INT64_MAX - 1}) {
        LogCapture log;
        parse(writerInterpreter, nackFrag(sn, ++count));
        EXPECT_TRUE(writerMessages().empty()) << sn;
        EXPECT_TRUE(log.contains("not written yet")) << sn << log.output();
    }
    parse(writerInterpreter, nackFrag(2, ++count));
    std::vector<WriterMessage> messages = writerMessages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ((std::vector<std::string>{"GAP 2 3", "HEARTBEAT 1-3"}), describe(messages[0]));
    EXPECT_EQ(0, loans);
}

/*
 * Fragment repairs are jobs of an asynchronous publisher. This writer is
 * synchronous and has no job groups: a NACK_FRAG of a sample it still holds
 * is dropped (the sample is repaired when the reader NACKs it), where it once
 * defined a job in a group that does not exist.
 */
TEST_F(SrWriterAppAckTest, FragmentNackOfAHeldSampleToASynchronousWriterIsDropped)
{
    for (int64_t i = 1; i <= 3; ++i) {
        addToHistory(i);
    }
    LogCapture log;
    parse(writerInterpreter, nackFrag());
    EXPECT_TRUE(log.contains("received NACK_FRAG for writer without asynchronous publisher. Dropping NACK_FRAG..."))
        << log.output();
    EXPECT_TRUE(writerMessages().empty());
    EXPECT_EQ(0, loans);
}

/* The held sample is 8 bytes, one fragment: a NACK_FRAG for a later fragment asks for bytes that do not exist. */
TEST_F(SrWriterAppAckTest, FragmentNackBeyondTheSamplesLastFragmentIsDropped)
{
    for (int64_t i = 1; i <= 3; ++i) {
        addToHistory(i);
    }
    LogCapture log;
    parse(writerInterpreter, nackFrag(2, 1, 2));
    EXPECT_TRUE(log.contains("inconsistent with the number of fragments")) << log.output();
    EXPECT_FALSE(log.contains("without asynchronous publisher")) << log.output();
    EXPECT_TRUE(writerMessages().empty());
    EXPECT_EQ(0, loans);
}

class SrWriterWithoutFragmentationTest : public SrWriterAppAckTest {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override { p->base.fragmentationEnabled = QEL_FALSE; }
};

TEST_F(SrWriterWithoutFragmentationTest, FragmentNackIsRefused)
{
    LogCapture log;
    parse(writerInterpreter, nackFrag());
    EXPECT_TRUE(log.contains("send repair fragments. Not supported by this writer.")) << log.output();
    EXPECT_TRUE(writerMessages().empty());
}

/*
 * A reader made inactive by unanswered heartbeats comes back on a NACK_FRAG as on an ACKNACK: active, counted where
 * it stands, so that its next NACK is repaired and its next acknowledgement taken.
 */
TEST_F(SrWriterAppAckTest, FragmentNackOfAnInactiveReaderMakesItActiveAndItsNextAcknacksAreTaken)
{
    ASSERT_NO_FATAL_FAILURE(leaveHeartbeatsUnanswered());
    ASSERT_EQ(1, inactiveCalls);
    ASSERT_EQ(0, writerArea().activeRemoteReaderCount);
    writerMessages();

    parse(writerInterpreter, nackFrag());
    COMMENDSrLocalWriterRW writer = writerArea();
    EXPECT_EQ(1, activeCalls);
    EXPECT_EQ(1, writer.activeRemoteReaderCount);
    EXPECT_EQ(0, writer.inactiveRemoteReaderCount);
    EXPECT_EQ(1, writer.remoteReadersBehindCount) << "back behind the first unacknowledged SN (4)";
    EXPECT_NE(0u, readerArea().flags & COMMEND_SR_READER_FLAG_ACTIVE);
    std::vector<WriterMessage> messages = writerMessages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ((std::vector<std::string>{"GAP 2 3", "HEARTBEAT 1-3"}), describe(messages[0]));

    for (int64_t i = 1; i <= 3; ++i) {
        addToHistory(i);
    }
    ackNack(3, 1, {3}, 1);
    messages = writerMessages();
    ASSERT_EQ(1u, messages.size()) << "the NACK is answered";
    EXPECT_EQ((std::vector<std::string>{"DATA 3", "HEARTBEAT 1-3"}), describe(messages[0]));

    const uint64_t acksBefore = writerArea().statisticsBlock.receivedAck.total;
    ackNack(4, 0, {}, 2, MIG_RTPS_ACKNACK_FLAG_F);
    writer = writerArea();
    const COMMENDSrWriterServiceRemoteReaderRW reader = readerArea();
    EXPECT_EQ(4, REDASequenceNumber_toInt64(&reader.lowestUnackedSn));
    EXPECT_EQ(nullptr, reader.pendingAckNode.list) << "fully acknowledged: off the pending list";
    EXPECT_EQ(4, REDASequenceNumber_toInt64(&writer.firstUnackedSn));
    EXPECT_EQ(0, writer.remoteReadersBehindCount);
    EXPECT_EQ(0, writer.remoteReadersAtLowestCount);
    EXPECT_EQ(acksBefore + 1, writer.statisticsBlock.receivedAck.total) << "the acknowledgement was taken";
}

} // namespace
