#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <sstream>

#include "pres/psservice/PsServiceLoopbackFixture.h"
#include "support/CommandOutput.h"
#include "support/PcapWriter.h"
#include "support/TempPath.h"

namespace {

const MIGRtpsGuidPrefix kPsChannelReaderPrefix = {0xA1, 0xA2, 0xA3};

/*
 * A writer with three channels and a remote reader that the service asserts on each of them, listening on a plain
 * UDP socket: what reaches it is checked by an outside dissector (tshark), fields only.
 */
class PsWriterChannelWireTest : public PsServiceLoopbackFixture {
protected:
    void TearDown() override
    {
        if (socketFd >= 0) {
            close(socketFd);
        }
        PsServiceLoopbackFixture::TearDown();
    }
    /* A UDP socket on 127.0.0.1 at a free port; the port. */
    uint32_t openSocket()
    {
        socketFd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (socketFd < 0 || bind(socketFd, (sockaddr *)&address, sizeof(address)) != 0 ||
            getsockname(socketFd, (sockaddr *)&address, &length) != 0) {
            return 0;
        }
        return ntohs(address.sin_port);
    }
    /* The RTPS messages that arrive until none has for a while. */
    std::vector<std::vector<unsigned char>> receive()
    {
        std::vector<std::vector<unsigned char>> out;
        pollfd p = {socketFd, POLLIN, 0};
        while (poll(&p, 1, 300) == 1) {
            unsigned char bytes[65536];
            const ssize_t got = recv(socketFd, bytes, sizeof(bytes), 0);
            if (got <= 0) {
                break;
            }
            /* The transport's 16-byte reachability ping to a new destination carries no RTPS message. */
            if (got >= 20) {
                out.emplace_back(bytes, bytes + got);
            }
        }
        return out;
    }
    int socketFd = -1;
};

std::vector<std::string> psChannelWords(const std::string &text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

} // namespace

TEST_F(PsWriterChannelWireTest, EachChannelsWriterSendsTheDataUnderItsOwnEntityId)
{
    if (!haveTshark()) {
        GTEST_SKIP() << "tshark is not installed: the dissector check is skipped";
    }
    const uint32_t port = openSocket();
    ASSERT_NE(0u, port);
    PRESPsWriter *writer = createWriter(writerId(), false);
    ASSERT_NE(nullptr, writer);
    /* Three channels without filters or locators of their own, as the DDS layer's copy would leave them. */
    PRESChannel channels[3] = {};
    writer->qos.channels.maximum = 3;
    writer->qos.channels.length = 3;
    writer->qos.channels.elements = channels;
    int32_t status = 0;
    const bool enabled = PRESPsService_enableLocalEndpoint(&service->table, &status, endpointOf(writer), worker) != 0;
    writer->qos.channels.elements = nullptr; /* the enabled writer keeps what it needs */
    writer->qos.channels.length = 0;
    ASSERT_TRUE(enabled) << std::hex << status;
    ASSERT_EQ(3, writer->enabled.channelEntryCount);
    addRemoteParticipant(kPsChannelReaderPrefix);
    assertRemoteReader(kPsChannelReaderPrefix, port);
    if (HasFatalFailure()) {
        return;
    }
    int32_t reason = 0;
    ASSERT_TRUE(write(writer, 7, 21, &reason)) << std::hex << reason;
    const std::vector<std::vector<unsigned char>> messages = receive();
    ASSERT_FALSE(messages.empty());
    const std::string path = testTempPath("pres_psservice_channels.pcap");
    const TempPathRemoved removed(path);
    ASSERT_TRUE(PcapWriter::write(path, messages));
    const DissectedCapture capture = dissectCapture(path, "", "-e rtps.sm.id -e rtps.sm.wrEntityId");
    EXPECT_EQ(0u, capture.malformed) << capture.text;
    /* Every DATA's writer entity id: the submessage ids and the writer ids pair up in order. */
    std::multiset<uint32_t> senders;
    for (const std::string &packet : capture.packets) {
        const size_t separator = packet.find(';');
        ASSERT_NE(std::string::npos, separator) << capture.text;
        const std::vector<std::string> ids = psChannelWords(packet.substr(0, separator));
        const std::vector<std::string> writers = psChannelWords(packet.substr(separator + 1));
        size_t w = 0;
        for (const std::string &id : ids) {
            /* Only the writer-side submessages name a writer entity. */
            if (id != "0x15" && id != "0x07" && id != "0x08") {
                continue;
            }
            ASSERT_LT(w, writers.size()) << capture.text;
            if (id == "0x15") {
                senders.insert((uint32_t)strtoul(writers[w].c_str(), nullptr, 16));
            }
            ++w;
        }
    }
    const uint32_t key = writerId();
    EXPECT_EQ((std::multiset<uint32_t>{key, key + 0x100u, key + 0x200u}), senders) << capture.text;
}
