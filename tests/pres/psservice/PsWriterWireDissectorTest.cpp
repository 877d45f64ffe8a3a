#include <sstream>

#include "pres/psservice/PsWriterLossyLoopbackFixture.h"
#include "support/CommandOutput.h"
#include "support/PcapWriter.h"
#include "support/TempPath.h"

namespace {

/*
 * What the publication writer puts on the wire, checked by an outside dissector (tshark), fields only: the DATA of
 * a keyed sample carries the writer's immutable inline QoS first, little-endian, then the sample's own parameters.
 */
class PsWriterWireDissectorTest : public PsWriterLossyLoopbackFixture {};

std::vector<std::string> psWords(const std::string &text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

TEST_F(PsWriterWireDissectorTest, TheImmutableInlineQosDecodesInItsOrderBeforeTheSentinel)
{
    if (!haveTshark()) {
        GTEST_SKIP() << "tshark is not installed: the dissector check is skipped";
    }
    PRESPsWriter *writer = connect(fastReliableQos);
    ASSERT_NE(nullptr, writer);
    int32_t reason = 0;
    ASSERT_TRUE(write(writer, 7, 21, &reason)) << std::hex << reason;
    std::vector<std::vector<unsigned char>> messages;
    for (const Datagram &d : receiveAll()) {
        if (!toWriter(d.bytes)) {
            messages.push_back(d.bytes);
        }
    }
    ASSERT_FALSE(messages.empty());
    const std::string path = testTempPath("pres_psservice_immutable_qos.pcap");
    const TempPathRemoved removed(path);
    ASSERT_TRUE(PcapWriter::write(path, messages));
    const DissectedCapture capture = dissectCapture(path, "", "-e rtps.sm.id -e rtps.sm.flags -e rtps.param.id");
    EXPECT_EQ(0u, capture.malformed) << capture.text;
    ASSERT_EQ(messages.size(), capture.packets.size()) << capture.text;
    /* The one packet with a DATA: the write's (the others are heartbeats). */
    std::vector<std::string> withData;
    for (const std::string &packet : capture.packets) {
        if (packet.find("0x15") != std::string::npos) {
            withData.push_back(packet);
        }
    }
    ASSERT_EQ(1u, withData.size()) << capture.text;
    std::vector<std::string> fields;
    std::string rest = withData[0];
    for (size_t at = 0; (at = rest.find(';')) != std::string::npos; rest = rest.substr(at + 1)) {
        fields.push_back(rest.substr(0, at));
    }
    fields.push_back(rest);
    ASSERT_EQ(3u, fields.size()) << capture.text;
    /* The DATA, flags E and Q set. */
    const std::vector<std::string> ids = psWords(fields[0]);
    const std::vector<std::string> flags = psWords(fields[1]);
    ASSERT_EQ(ids.size(), flags.size()) << capture.text;
    const size_t data = (size_t)(std::find(ids.begin(), ids.end(), std::string("0x15")) - ids.begin());
    ASSERT_LT(data, ids.size()) << capture.text;
    const unsigned long dataFlags = strtoul(flags[data].c_str(), nullptr, 16);
    EXPECT_EQ(0x03ul, dataFlags & 0x03ul) << capture.text;
    /* Topic name, durability, presentation, ownership, liveliness, reliability, destination order, priority. */
    const std::vector<std::string> immutable = {"0x0005", "0x001d", "0x0021", "0x001f",
                                                "0x001b", "0x001a", "0x0025", "0x0049"};
    const std::vector<std::string> params = psWords(fields[2]);
    ASSERT_GE(params.size(), immutable.size() + 1) << capture.text;
    EXPECT_EQ(immutable, std::vector<std::string>(params.begin(), params.begin() + (long)immutable.size()))
        << capture.text;
    EXPECT_EQ("0x0001", params.back()) << "the sentinel ends the list: " << capture.text;
    EXPECT_EQ(1, std::count(params.begin(), params.end(), std::string("0x0001"))) << capture.text;
}

} // namespace
