#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <sstream>
#include <string>

#include "SrReaderFixture.h"
#include "support/CommandOutput.h"
#include "support/PcapWriter.h"
#include "support/TempPath.h"

namespace {

/* Everything the reliable reader sends, checked by an outside dissector (tshark), fields only. */
class SrReaderWireDissectorTest : public SrReaderFixture {
    void configureReader(COMMENDSrReaderServiceReliableReaderProperty *p) override
    {
        SrReaderFixture_supportFragments(p);
    }
};

TEST_F(SrReaderWireDissectorTest, EveryAcknowledgementKindDecodesWithoutMalformedPackets)
{
    if (!haveTshark()) {
        GTEST_SKIP() << "tshark is not installed: the dissector check is skipped";
    }
    writerProperty.lastAvailableSn = sn(10);
    writerProperty.lastReceivedSn = sn(4);
    ASSERT_TRUE(assertWriter()); /* ACKNACK: base 5, six bits */
    queue.delayAnswer = true;
    const REDASequenceNumber first = sn(1), last = sn(10);
    const MIGRtpsGuid destination = readerGuid();
    ASSERT_TRUE(begin());
    ASSERT_TRUE(MIGGenerator_addHeartbeat(writerGenerator, 0, &destination, kWriter, &first, &last, &first, &last, 1,
                                          MIG_GENERATOR_HEARTBEAT_KIND_BATCH, worker));
    finish();
    ASSERT_FALSE(events.fire(&service->ackOnceListener.base, clock.now, worker)); /* ACKNACK_BATCH: 1 to 10 */
    dataFrag(5, 3, 1, 100, 300);
    heartbeatFrag(5, 3); /* NACK_FRAG: base 1, two bits */
    MIGRtpsAppAck appAck;
    memset(&appAck, 0, sizeof(appAck));
    queue.appAckIntervals = {{1, 4}};
    queue.fillAppAck(&appAck);
    int32_t code = -1;
    ASSERT_TRUE(COMMENDSrReaderService_sendAppAck(&service->base, &code, &reader, &writerGuid, &appAck, worker));
    MIGRtpsGuid second = {{0xA, 0xB, 0xC}, 0x202};
    writerProperty.multicastLocatorCount = 1;
    writerProperty.multicastLocators[0] = udpLocator(7600);
    writerProperty.multicastLocators[0].address[12] = 239;
    ASSERT_TRUE(assertWriter(second)); /* ACKNACK_SESSION */

    ASSERT_EQ(5u, readerSender.messages.size());
    const std::string path = testTempPath("commend_srr_acks.pcap");
    const TempPathRemoved removed(path);
    ASSERT_TRUE(PcapWriter::write(path, readerSender.messages));
    const DissectedCapture capture =
        dissectCapture(path, "",
                       "-e rtps.sm.id -e rtps.bitmap.num_bits -e rtps.fragment_number.base32 "
                       "-e rtps.fragment_number.num_bits");
    EXPECT_EQ(0u, capture.malformed) << capture.text;
    const std::vector<std::string> &packets = capture.packets;
    ASSERT_EQ(5u, packets.size()) << capture.text;
    /* The reader's own submessage comes after INFO_DST (0x0e) in each packet. */
    EXPECT_EQ("0x0e 0x06;6;;", packets[0]);
    EXPECT_EQ("0x0e 0x17;10;;", packets[1]);
    EXPECT_EQ("0x0e 0x12;;1;2", packets[2]);
    EXPECT_EQ("0x0e 0x1c;;;", packets[3]);
    EXPECT_EQ("0x0e 0x1a;6;;", packets[4]);
}

} // namespace
