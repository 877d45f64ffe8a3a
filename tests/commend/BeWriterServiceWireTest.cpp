#include <stdio.h>
#include <stdlib.h>

#include "BeWriterServiceFixture.h"
#include "support/CommandOutput.h"
#include "support/PcapWriter.h"
#include "support/TempPath.h"

/*
 * An outside check of what the best-effort writer sends: the packet
 * analyzer's RTPS dissector, with DATA_FRAG reassembly on, must decode every
 * message without a malformed packet.
 */
namespace {

class BeWriterWireTest : public BeWriterFixture {};

} // namespace

TEST_F(BeWriterWireTest, EverythingTheWriterSendsDecodesCleanly)
{
    if (!haveTshark()) {
        GTEST_SKIP() << "tshark is not installed: the dissector check is skipped";
    }
    writerProperty.filteredGaps = QEL_TRUE;
    writerProperty.base.fragmentationEnabled = QEL_TRUE;
    writerProperty.base.userFragmentSizeEnabled = QEL_TRUE;
    writerProperty.base.userFragmentSizeMax = 8000;
    makeService();
    makeWriter();
    ASSERT_TRUE(write(sample(1)));
    const QELNetioLocator shared = locator(7400);
    COMMENDBeWriterServiceRemoteReaderProperty filtered = readerProperty(&shared, 1);
    filtered.filterIndex = 0;
    const uint32_t signature[4] = {1, 2, 3, 4};
    memcpy(filtered.filterSignature, signature, sizeof(signature));
    ASSERT_TRUE(assertReader(1, filtered));
    ASSERT_TRUE(assertReader(2, readerProperty(&shared, 1)));
    COMMENDBeWriterFilterResult filter;
    memset(&filter, 0, sizeof(filter));
    ASSERT_TRUE(write(sample(3), &filter)); /* a GAP for 1 and 2, then a DATA with its filter information */
    ASSERT_TRUE(write(sample(4, 20000)));   /* three DATA_FRAGs */
    ASSERT_TRUE(COMMENDBeWriterService_assertLiveliness(&service->base, &writer, worker));

    std::vector<std::vector<unsigned char>> messages;
    for (const PortTransport::Send &send : transport.sends) {
        messages.push_back(send.bytes);
    }
    ASSERT_EQ(4u, messages.size());
    const std::string path = testTempPath("bew_wire.pcap");
    const TempPathRemoved removed(path);
    ASSERT_TRUE(PcapWriter::write(path, messages));
    const std::string decode = "tshark -n -o rtps.enable_rtps_reassembly:TRUE -r '" + path + "' ";
    /* One pass: the malformed marker, the submessage ids and the parameter ids of every packet. */
    const std::string fields = commandOutput(decode + "-T fields -E separator=';' -E aggregator=' ' -e _ws.malformed "
                                                      "-e rtps.sm.id -e rtps.param.id 2>&1");
    EXPECT_EQ(std::string::npos, fields.find("Malformed")) << fields;
    size_t packets = 0;
    for (size_t at = 0; at < fields.size();) {
        const size_t end = fields.find('\n', at);
        const std::string line = fields.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.find("0x") != std::string::npos) {
            ++packets;
            EXPECT_EQ(';', line[0]) << line; /* an empty malformed column */
        }
        at = end == std::string::npos ? fields.size() : end + 1;
    }
    EXPECT_EQ(messages.size(), packets) << fields;
    EXPECT_NE(std::string::npos, fields.find(";0x0e 0x08 0x08;")) << fields; /* a GAP to each reader of the group */
    EXPECT_NE(std::string::npos, fields.find("0x09 0x15")) << fields;        /* DATA */
    EXPECT_NE(std::string::npos, fields.find(";0x09 0x16;")) << fields;      /* three fragments in one DATA_FRAG */
    EXPECT_NE(std::string::npos, fields.find(";0x07;")) << fields;           /* HEARTBEAT */
    EXPECT_NE(std::string::npos, fields.find("0x0055")) << fields;           /* the content-filter information */
}
