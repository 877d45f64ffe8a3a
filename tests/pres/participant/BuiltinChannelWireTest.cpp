#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cdr/Stream.h"
#include "disc/EndpointTestSupport.h"
#include "pres/participant/InterParticipantData.h"
#include "pres/participant/LocatorPingMessage.h"
#include "support/CommandOutput.h"
#include "support/PcapWriter.h"

/*
 * An outside check of the two channels' samples: the packet analyzer decodes
 * our liveliness samples (both byte orders) and pings in DATA submessages
 * without a malformed packet and reads back the prefix, kind and locator.
 */
namespace builtin_channel_wire_test {
namespace {

using Bytes = std::vector<unsigned char>;

template <typename Serialize>
Bytes payloadOf(Serialize serialize)
{
    Bytes bytes(128, 0);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, (char *)bytes.data(), (int32_t)bytes.size());
    stream.zeroPadding = 1;
    EXPECT_TRUE(serialize(&stream));
    bytes.resize((size_t)QELCdrStream_getCurrentPositionOffset(&stream));
    return bytes;
}

TEST(BuiltinChannelWire, TheAnalyzerReadsOurLivelinessSamplesAndPings)
{
    if (!haveTshark()) {
        GTEST_SKIP() << "tshark is not installed";
    }
    const PRESInterParticipantData liveliness = {0x0A0B0C0D, 0x01020304, 1, 1, {0, 0, nullptr}};
    PRESLocatorPingMessage ping;
    PRESLocatorPingMessage_initialize(&ping);
    ping.guid = {{0x0A0B0C0D, 0x01020304, 1}, 0x1C1};
    ping.locator.kind = 1;
    ping.locator.port = 7410;
    ping.locator.address[12] = 127;
    ping.locator.address[15] = 1;

    /* automatic and empty in little-endian; manual with three octets in big-endian */
    DDS_Octet octets[3] = {7, 8, 9};
    PRESInterParticipantData manual = liveliness;
    manual.kind = 2;
    manual.data = {3, 3, octets};
    std::vector<Bytes> datagrams;
    for (bool little : {true, false}) {
        const Bytes payload = payloadOf([&](QELCdrStream *stream) {
            return PRESInterParticipantDataTypePlugin_serialize(nullptr, little ? &liveliness : &manual, stream,
                                                                QEL_TRUE, little ? 1 : 0, QEL_TRUE, nullptr);
        });
        datagrams.push_back(endpointDataMessage(payload, little, 0x000200C7u, 0x000200C2u));
    }
    const Bytes pingPayload = payloadOf([&](QELCdrStream *stream) {
        return PRESLocatorPingMessageTypePlugin_serialize(nullptr, &ping, stream, QEL_TRUE, 1, QEL_TRUE, nullptr);
    });
    datagrams.push_back(endpointDataMessage(pingPayload, true, 0x00020187u, 0x00020182u));

    char path[] = "/tmp/pres-channels-XXXXXX.pcap";
    const int fd = mkstemps(path, 5);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(PcapWriter::write(path, datagrams));
    /* the analyzer files the liveliness kind under rtps.encapsulation_kind */
    const DissectedCapture capture =
        dissectCapture(path, "",
                       "-e rtps.sm.guidPrefix -e rtps.param.serialize.encap_kind -e rtps.encapsulation_kind "
                       "-e rtps.sequence_size -e rtps.pgm.source_participant_guid -e rtps.locator.kind "
                       "-e rtps.locator.port -e rtps.locator.ipv4");
    EXPECT_EQ(0u, capture.malformed) << capture.text;
    const std::vector<std::string> expected = {
        "0a0b0c0d0102030400000001;0x0001;0x0001;0;;;;",
        "0a0b0c0d0102030400000001;0x0000;0x0002;3;;;;",
        ";;;;0a0b0c0d0102030400000001000001c1;0x00000001;7410;127.0.0.1",
    };
    EXPECT_EQ(expected, capture.packets) << capture.text;
    if (::testing::Test::HasFailure())
        printf("kept %s\n", path);
    else
        unlink(path);
}

} // namespace
} // namespace builtin_channel_wire_test
