#include <sys/time.h>

#include "commend/BeWriterService.h"
#include "pres/psservice/PsWriterFixture.h"

namespace {

/*
 * A best-effort writer with one remote reader asserted straight into the best-effort writer service at a loopback
 * port a plain socket holds: what a write sends is read back from the socket.
 */
class PsWriterHandOverTest : public PsWriterFixture {
protected:
    void SetUp() override
    {
        PsWriterFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        socketFd = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(socketFd, 0);
        sockaddr_in address;
        memset(&address, 0, sizeof(address));
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(0, bind(socketFd, (sockaddr *)&address, sizeof(address)));
        socklen_t length = sizeof(address);
        ASSERT_EQ(0, getsockname(socketFd, (sockaddr *)&address, &length));
        port = ntohs(address.sin_port);
        timeval timeout = {2, 0};
        setsockopt(socketFd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    }
    void TearDown() override
    {
        if (socketFd >= 0) {
            close(socketFd);
        }
        PsWriterFixture::TearDown();
    }
    bool assertReader(PRESPsWriter *writer)
    {
        locator = loopbackLocator(port).locator;
        COMMENDBeWriterServiceRemoteReaderProperty property;
        memset(&property, 0, sizeof(property));
        property.unicastLocators = &locator;
        property.unicastLocatorCount = 1;
        property.filterIndex = COMMEND_FILTER_INDEX_NONE;
        const uint32_t guid[4] = {0xA1, 0xA2, 0xA3, 0x107};
        return COMMENDBeWriterService_assertRemoteReader(service->bew, nullptr, nullptr,
                                                         &writer->enabled.channelEntries[0].bew, nullptr, guid, nullptr,
                                                         QEL_FALSE, nullptr, &property, worker) != 0;
    }
    /* The first DATA submessage of the next datagram: flags, inline QoS, serialized payload. */
    struct Data {
        uint8_t flags = 0;
        std::vector<unsigned char> inlineQos;
        std::vector<unsigned char> payload;
    };
    bool receiveData(Data *data)
    {
        /* The transport's own pings to a new destination come first: the first datagram holding a DATA counts. */
        for (int attempt = 0; attempt < 8; ++attempt) {
            unsigned char datagram[4096];
            const ssize_t received = recv(socketFd, datagram, sizeof(datagram), 0);
            if (received < 0) {
                return false;
            }
            if (received >= 20 && findData(datagram, (size_t)received, data)) {
                return true;
            }
        }
        return false;
    }
    static bool findData(const unsigned char *datagram, size_t received, Data *data)
    {
        size_t at = 20;
        while (at + 4 <= received) {
            const uint8_t id = datagram[at];
            const uint8_t flags = datagram[at + 1];
            const bool little = (flags & 1) != 0;
            const uint16_t length = little ? (uint16_t)(datagram[at + 2] | datagram[at + 3] << 8)
                                           : (uint16_t)(datagram[at + 3] | datagram[at + 2] << 8);
            const unsigned char *body = datagram + at + 4;
            if (id == 0x15 && at + 4 + length <= received) {
                data->flags = flags;
                const uint16_t toInlineQos =
                    little ? (uint16_t)(body[2] | body[3] << 8) : (uint16_t)(body[3] | body[2] << 8);
                const size_t qos = 4 + toInlineQos;
                size_t payload = qos;
                if (flags & 0x02) {
                    /* Parameters up to the sentinel (id 1). */
                    while (payload + 4 <= length) {
                        const uint16_t pid = little ? (uint16_t)(body[payload] | body[payload + 1] << 8)
                                                    : (uint16_t)(body[payload + 1] | body[payload] << 8);
                        const uint16_t plen = little ? (uint16_t)(body[payload + 2] | body[payload + 3] << 8)
                                                     : (uint16_t)(body[payload + 3] | body[payload + 2] << 8);
                        /* The sentinel's length is not read. */
                        payload += 4 + (pid == 1 ? 0 : plen);
                        if (pid == 1) {
                            break;
                        }
                    }
                    data->inlineQos.assign(body + qos, body + payload);
                }
                data->payload.assign(body + payload, body + length);
                return true;
            }
            at += 4 + length;
        }
        return false;
    }

    int socketFd = -1;
    uint32_t port = 0;
    QELNetioLocator locator;
};

} // namespace

TEST_F(PsWriterHandOverTest, AWrittenSampleLeavesWithItsPayloadAndTheWritersInlineQos)
{
    PRESPsWriter *writer = enabledWriter(0x102, false);
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(assertReader(writer));
    ASSERT_TRUE(write(writer, 0x11, 0x22));
    Data data;
    ASSERT_TRUE(receiveData(&data));
    EXPECT_EQ(0x01, data.flags & 0x01) << "little-endian";
    EXPECT_EQ(0x02, data.flags & 0x02) << "inline QoS";
    EXPECT_EQ(0x04, data.flags & 0x04) << "data";
    /* The immutable inline QoS leads the list: the topic name first. */
    ASSERT_GE(data.inlineQos.size(), 8u);
    EXPECT_EQ(0x05, data.inlineQos[0]);
    EXPECT_EQ(0x00, data.inlineQos[1]);
    const std::vector<unsigned char> payload = {0x00, 0x01, 0x00, 0x00, 0x11, 0, 0, 0, 0x22, 0, 0, 0};
    EXPECT_EQ(payload, data.payload);
}
