#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <sstream>

#include "GeneratorFixture.h"
#include "WireSamples.h"
#include "support/CommandOutput.h"
#include "support/PcapWriter.h"

namespace wire_dissector_test {

/*
 * An outside check of the bytes the generator writes: the packet analyzer's
 * RTPS dissector must decode every submessage without a malformed packet or
 * an expert error, and read back chosen fields.
 */
namespace {

const MIGRtpsGuid kAll = {{0, 0, 0}, 0};
const MIGRtpsGuid kRemoteReader = {{0xC0A80001u, 0x1111u, 0x2222u}, 0x107};
const MIGRtpsGuid kRemoteWriter = {{0xC0A80001u, 0x1111u, 0x2222u}, 0x102};

class WireDissector : public GeneratorFixture {
protected:
    /* Every kind the generator writes, one message per group. */
    void writeEveryKind()
    {
        WireSamples w;
        const uint8_t data = MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_Q | MIG_RTPS_DATA_FLAG_D;
        int32_t size = 0;
        int32_t fragments = 0;

        /* Little-endian data: both INFO_TS forms, INFO_DST and the four DATA kinds. */
        ASSERT_TRUE(begin(MIG_GENERATOR_ENDIAN_LITTLE));
        MIGGeneratorSample stamped = w.sample(data, true, 1);
        MIGGeneratorSample plain = w.sample(data, false, 2);
        ASSERT_TRUE(MIGGenerator_addData(generator, &size, &kRemoteReader, 0x102, &stamped, 0, worker));
        ASSERT_TRUE(MIGGenerator_addData(generator, &size, &kRemoteReader, 0x102, &plain, 0, worker));
        MIGGeneratorSample session = w.sample(data, true, 3);
        ASSERT_TRUE(MIGGenerator_addDataSession(generator, &size, &kRemoteReader, 0x102, &session, 0, worker));
        MIGGeneratorSample batch = w.sample(MIG_RTPS_FLAG_E, true, 4);
        ASSERT_TRUE(MIGGenerator_addDataBatch(generator, &size, &kRemoteReader, 0x102, &batch, 0, worker));
        MIGGeneratorSample fragmented = w.sample(data, true, 5);
        fragmented.serializedData = &w.bigData;
        ASSERT_TRUE(MIGGenerator_addDataFrag_new(generator, &size, &kRemoteReader, 0x102, &fragmented, 2, 1, 100,
                                                 &fragments, 0, 0, worker));
        ASSERT_TRUE(MIGGenerator_addDataFrag_new(generator, &size, &kRemoteReader, 0x102, &fragmented, 2, 3, 100,
                                                 &fragments, 0, 0, worker));
        ASSERT_TRUE(finish());

        /* Big-endian message: heartbeats, acknowledgements, NACK_FRAG and GAP. */
        ASSERT_TRUE(begin(MIG_GENERATOR_ENDIAN_BIG));
        REDASequenceNumber first = WireSamples::sn(1);
        REDASequenceNumber last = WireSamples::sn(10);
        for (int32_t kind : {1, 2, 3}) {
            ASSERT_TRUE(MIGGenerator_addHeartbeat(generator, MIG_RTPS_HEARTBEAT_FLAG_F, &kRemoteReader, 0x102, &first,
                                                  &last, &first, &last, (uint32_t)kind, kind, worker));
        }
        MIGRtpsBitmap ackSet = WireSamples::set(5, 33, {5, 6, 37});
        for (int32_t kind : {1, 2, 3}) {
            ASSERT_TRUE(MIGGenerator_addAck(generator, &size, 0, 0x107, &kRemoteWriter, &ackSet, (uint32_t)kind, kind,
                                            worker));
        }
        MIGRtpsBitmap fragmentSet = WireSamples::set(1, 3, {1, 3});
        REDASequenceNumber fragmentedSn = WireSamples::sn(5);
        ASSERT_TRUE(MIGGenerator_addNackFrag(generator, 0, 0x107, &kRemoteWriter, &fragmentedSn, &fragmentSet, 1,
                                             worker));
        MIGRtpsBitmap gapSet = WireSamples::set(8, 4, {8, 9});
        REDASequenceNumber gapStart = WireSamples::sn(6);
        ASSERT_TRUE(MIGGenerator_addGap(generator, &size, 0, &kRemoteReader, 0x102, &gapStart, &gapSet, worker));
        ASSERT_TRUE(finish());

        /* HEARTBEAT_VIRTUAL with N (no entries), V (two virtual writers), W (two writers); APP_ACK and its confirmation. */
        ASSERT_TRUE(begin(MIG_GENERATOR_ENDIAN_LITTLE));
        REDAInlineList writers = {};
        MIGRtpsWriterInfoList list;
        MIGRtpsWriterInfoList_initialize(&list, &writers);
        MIGRtpsWriterInfo writerA = {};
        MIGRtpsWriterInfo writerB = {};
        REDAInlineList entries = {};
        MIGRtpsVirtualWriterInfo virtualA = {};
        MIGRtpsVirtualWriterInfo virtualB = {};
        virtualA.virtualGuid = kRemoteWriter;
        virtualB.virtualGuid = kRemoteWriter;
        virtualB.virtualGuid.objectId = 0x202;
        virtualA.lastAvailableVirtualSn = WireSamples::sn(7);
        virtualB.lastAvailableVirtualSn = WireSamples::sn(8);
        writerA.writerGuid.objectId = 0x102;
        writerA.virtualWriterList = &entries;
        writerB.writerGuid.objectId = 0x302;
        ASSERT_TRUE(MIGGenerator_addHeartbeatVirtual(generator, 0, &kRemoteReader, 0x102, &list, 1, worker));
        REDAInlineList_addNodeToBackEA(&entries, &virtualA.node);
        REDAInlineList_addNodeToBackEA(&entries, &virtualB.node);
        MIGRtpsWriterInfoList_addWriterInfo(&list, &writerA);
        ASSERT_TRUE(MIGGenerator_addHeartbeatVirtual(generator, 0, &kRemoteReader, 0x102, &list, 2, worker));
        MIGRtpsWriterInfoList_addWriterInfo(&list, &writerB);
        ASSERT_TRUE(MIGGenerator_addHeartbeatVirtual(generator, 0, &kRemoteReader, 0x102, &list, 3, worker));

        REDAInlineList virtualWriters = {};
        MIGRtpsAppAck appAck;
        MIGRtpsAppAck_initialize(&appAck, &virtualWriters);
        MIGRtpsAppAckInterval interval = {};
        interval.firstSn = WireSamples::sn(1);
        interval.lastSn = WireSamples::sn(4);
        interval.hasResponse = 1;
        interval.responseLength = 5;
        interval.responseData = (const unsigned char *)"reply";
        MIGRtpsAppAckPerVirtualWriter perWriter;
        MIGRtpsAppAckPerVirtualWriter_initialize(&perWriter, &kRemoteWriter, nullptr, &interval, 9);
        MIGRtpsAppAck_addVirtualWriter(&appAck, &perWriter);
        ASSERT_TRUE(MIGGenerator_addAppAck(generator, 0, 0x107, &kRemoteWriter, &appAck, worker));
        ASSERT_TRUE(MIGGenerator_addAppAckConf(generator, 0, &kRemoteReader, 0x102, &appAck, worker));
        ASSERT_TRUE(finish());

        /* The second header form, with a big-endian sample in a little-endian message. */
        ASSERT_TRUE(begin(MIG_GENERATOR_ENDIAN_LITTLE));
        MIGGeneratorSample bigEndian = w.sample(MIG_RTPS_DATA_FLAG_D, true, 6);
        ASSERT_TRUE(MIGGenerator_addData(generator, &size, &kAll, 0x102, &bigEndian, 0, worker));
        ASSERT_TRUE(MIGGenerator_finishMessageRtpx(generator, worker));

        /* A message with the CRC submessage. */
        MIGGeneratorProperty property = MIG_GENERATOR_PROPERTY_DEFAULT;
        property.computeCrc = 1;
        makeGenerator(&property);
        ASSERT_TRUE(begin(MIG_GENERATOR_ENDIAN_LITTLE));
        MIGGeneratorSample crcSample = w.sample(data, true, 7);
        ASSERT_TRUE(MIGGenerator_addData(generator, &size, &kRemoteReader, 0x102, &crcSample, 0, worker));
        ASSERT_TRUE(finish());
    }
};

} // namespace

TEST_F(WireDissector, EveryKindDecodesCleanly)
{
    if (!haveTshark()) {
        GTEST_SKIP() << "tshark is not installed: the dissector check is skipped";
    }
    writeEveryKind();
    ASSERT_EQ(5u, sender.messages.size());
    /* A name of its own: test runs of several checkouts share the temporary directory. */
    std::string pattern = ::testing::TempDir() + "mig_every_kind_XXXXXX.pcap";
    int descriptor = mkstemps(&pattern[0], 5);
    ASSERT_GE(descriptor, 0);
    close(descriptor);
    const std::string path = pattern;
    ASSERT_TRUE(PcapWriter::write(path, sender.messages));
    /* The dissector finds RTPS by its heuristic over UDP. Per packet: expert notes (none), magic, submessage ids
     * and sequence numbers. */
    const DissectedCapture capture =
        dissectCapture(path, "", "-e _ws.expert -e rtps.magic -e rtps.sm.id -e rtps.sm.seqNumber");
    EXPECT_EQ(0u, capture.malformed) << capture.text;
    std::vector<std::string> perPacket;
    for (const std::string &packet : capture.packets) {
        EXPECT_EQ(';', packet[0]) << capture.text; /* no expert note */
        perPacket.push_back(packet.substr(1));
    }
    ASSERT_EQ(5u, perPacket.size()) << capture.text;
    /* DATA_SESSION and DATA_BATCH also carry the virtual sequence number. */
    EXPECT_EQ("RTPS;0x09 0x0e 0x15 0x09 0x15 0x09 0x14 0x18 0x16 0x16;1 2 3 103 4 104 5 5", perPacket[0]);
    EXPECT_EQ("RTPS;0x0e 0x07 0x19 0x1b 0x06 0x17 0x1a 0x12 0x08;", perPacket[1].substr(0, 50));
    EXPECT_EQ("RTPS;0x0e 0x1e 0x1e 0x1e 0x1c 0x1d;", perPacket[2].substr(0, 35));
    EXPECT_EQ("RTPX;0x09 0x15;6", perPacket[3]);
    EXPECT_EQ("RTPS;0x80 0x09 0x0e 0x15;7", perPacket[4]);

    /* The CRC submessage's fields against zlib, not the dissector. */
    std::vector<unsigned char> crcMessage = sender.messages[4];
    EXPECT_EQ(crcMessage.size(), MIGRtps_read32(crcMessage.data() + 24, QEL_TRUE));
    uint32_t written = MIGRtps_read32(crcMessage.data() + 28, QEL_TRUE);
    memset(crcMessage.data() + 28, 0, 4);
    EXPECT_EQ((uint32_t)crc32(0L, crcMessage.data(), (uInt)crcMessage.size()), written);
    remove(path.c_str());
}

} // namespace wire_dissector_test
