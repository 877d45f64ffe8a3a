#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "LoopbackCapture.h"
#include "SrWriterAsyncLossyFixture.h"
#include "support/CommandOutput.h"
#include "support/PcapWriter.h"
#include "support/TempPath.h"

namespace {

/*
 * What the asynchronous writer sends of two 100 KB samples in fragments,
 * the reader's NACK_FRAG for the fragments of a message that was lost, and
 * the writer's repair, captured on the loopback interface and checked by an
 * outside dissector (tshark), fields only.
 */
class SrWriterAsyncWireDissectorTest : public SrWriterAsyncLossyFixture {
protected:
    /* What both sides sent since the last call, in the order they sent it; drop leaves out one of the writer's. */
    void capture(size_t dropWriterMessage = SIZE_MAX)
    {
        const std::vector<std::vector<unsigned char>> writer = sentMessages();
        for (; sentRead < writer.size(); ++sentRead) {
            packets.push_back(writer[sentRead]);
            if (sentRead != dropWriterMessage) {
                parse(interpreter, writer[sentRead]);
            }
        }
        for (; readerRead < readerSender.messages.size(); ++readerRead) {
            packets.push_back(readerSender.messages[readerRead]);
            parse(writerInterpreter, readerSender.messages[readerRead]);
        }
    }
    std::vector<std::vector<unsigned char>> packets;
};

TEST_F(SrWriterAsyncWireDissectorTest, FragmentsNackFragAndRepairDecodeWithoutMalformedPackets)
{
    if (!haveTshark()) {
        GTEST_SKIP() << "tshark is not installed: the dissector check is skipped";
    }
    sampleSize = 100 * 1024;
    ASSERT_TRUE(createWriter(1, 0));
    ASSERT_TRUE(assertWriter());
    ASSERT_TRUE(matchReader());
    /* One sample per run of the agent, so that each goes out in messages of its own. */
    ASSERT_TRUE(writeAsync(1));
    ASSERT_TRUE(waitIdle());
    const size_t firstOfSample1 = sentMessages().size() - 2;
    ASSERT_TRUE(writeAsync(2));
    ASSERT_TRUE(waitIdle());
    capture(firstOfSample1); /* the first fragments of sample 1 are lost */
    /* The periodic heartbeat: the reader NACKs sample 1's missing fragments. */
    clock.advance(0, 1u << 28);
    fireDueWriterEvents();
    capture();
    ASSERT_TRUE(waitIdle());
    capture();
    EXPECT_EQ((std::set<int64_t>{1, 2}), taken);

    /* Sent over loopback UDP and captured there; where no capture may run, the same datagrams in a file. */
    std::string path = testTempPath("commend_srw_async_frag_lo.pcapng");
    const TempPathRemoved removedCapture(path);
    const TempPathRemoved removedFile(testTempPath("commend_srw_async_frag.pcap"));
    if (LoopbackCapture::run(path, packets)) {
        RecordProperty("capture", "loopback");
    } else {
        path = removedFile.path;
        ASSERT_TRUE(PcapWriter::write(path, packets));
        RecordProperty("capture", "file");
    }
    /*
     * The loopback capture's ports are ephemeral, and tshark gives some of those to other protocols: RTPS is found
     * by its header before a port is looked up.
     */
    const DissectedCapture capture = dissectCapture(path, "-o udp.try_heuristic_first:TRUE -Y rtps",
                                                    "-e rtps.sm.id -e rtps.sm.seqNumber -e rtps.data_frag.number "
                                                    "-e rtps.fragment_number.base32");
    EXPECT_EQ(0u, capture.malformed) << capture.text;
    /*
     * Submessage ids; sequence numbers; DATA_FRAG starting fragments; NACK_FRAG bases. The matched reader's
     * first HEARTBEAT; each sample in two messages of fragments 1-7 and 8-13; the reader's first ACKNACK; the
     * periodic HEARTBEAT; the NACK_FRAG for sample 1 from fragment 1, whose first message was lost; the repair
     * to that reader with its piggyback HEARTBEAT; the reader's ACKNACK of both.
     */
    const std::vector<std::string> expected = {"0x0e 0x07;1 0;;", "0x16;1;1;",      "0x16;1;8;",
                                               "0x16;2;1;",       "0x16;2;8;",      "0x0e 0x06;0;;",
                                               "0x0e 0x07;1 2;;", "0x0e 0x12;1;;1", "0x0e 0x16 0x07;1 1 2;1;",
                                               "0x0e 0x06;3;;"};
    EXPECT_EQ(expected, capture.packets) << capture.text;
}

} // namespace
