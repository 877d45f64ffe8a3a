#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "commend/FacadeFixture.h"
#include "netio/LocatorList.h"
#include "pres/psservice/PsWriterFixture.h"
#include "reda/FastBufferPool.h"

namespace {

/*
 * Directed writes of a builtin channel: the service's locator lists, and an anonymous writer with two destinations
 * that sends a directed sample to one of them only.
 */
class PsWriterDirectedWriteTest : public PsWriterFixture {
protected:
    void TearDown() override
    {
        for (int fd : sockets) {
            close(fd);
        }
        PsWriterFixture::TearDown();
    }

    /* A loopback socket the writer may send to, and its locator. */
    QELNetioLocator openDestination(int *fd)
    {
        *fd = socket(AF_INET, SOCK_DGRAM, 0);
        EXPECT_GE(*fd, 0);
        sockets.push_back(*fd);
        sockaddr_in address;
        memset(&address, 0, sizeof(address));
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(0, bind(*fd, (sockaddr *)&address, sizeof(address)));
        socklen_t length = sizeof(address);
        EXPECT_EQ(0, getsockname(*fd, (sockaddr *)&address, &length));
        timeval timeout = {0, 300000};
        setsockopt(*fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        return loopbackLocator(ntohs(address.sin_port)).locator;
    }
    /* The values of the DATA submessages that reach the socket before it stays quiet. */
    static std::vector<int32_t> receivedValues(int fd)
    {
        std::vector<int32_t> values;
        unsigned char datagram[4096];
        ssize_t received = 0;
        while ((received = recv(fd, datagram, sizeof(datagram), 0)) > 0) {
            for (size_t at = 20; at + 4 <= (size_t)received;) {
                const bool little = (datagram[at + 1] & 1) != 0;
                const uint16_t length = little ? (uint16_t)(datagram[at + 2] | datagram[at + 3] << 8)
                                               : (uint16_t)(datagram[at + 3] | datagram[at + 2] << 8);
                /* DATA: 20 octets to the inline QoS, parameters up to the sentinel, the encapsulation, {key, value}. */
                if (datagram[at] == 0x15) {
                    const unsigned char *body = datagram + at + 4;
                    size_t payload = 20;
                    while ((datagram[at + 1] & 0x02) != 0 && payload + 4 <= length) {
                        const uint16_t pid = little ? (uint16_t)(body[payload] | body[payload + 1] << 8)
                                                    : (uint16_t)(body[payload + 1] | body[payload] << 8);
                        const uint16_t size = little ? (uint16_t)(body[payload + 2] | body[payload + 3] << 8)
                                                     : (uint16_t)(body[payload + 3] | body[payload + 2] << 8);
                        payload += 4 + (pid == 1 ? 0 : size);
                        if (pid == 1) {
                            break;
                        }
                    }
                    int32_t value = 0;
                    if (payload + 12 <= length) {
                        memcpy(&value, body + payload + 8, sizeof(value));
                        values.push_back(value);
                    }
                }
                at += 4 + length;
            }
        }
        return values;
    }

    std::vector<int> sockets;
};

TEST_F(PsWriterDirectedWriteTest, ALocatorListKeepsItsOrderAndAFailedOneGivesEveryNodeBack)
{
    PRESPsWriter *writer = enabledWriter(0x1002, false);
    ASSERT_NE(nullptr, writer);
    QELNetioLocator locators[3];
    for (int i = 0; i < 3; ++i) {
        locators[i] = loopbackLocator(7400 + (uint32_t)i).locator;
    }
    REDAInlineList *list = PRESPsWriter_getLocatorList(endpointOf(writer), locators, 3, worker);
    ASSERT_NE(nullptr, list);
    std::vector<uint32_t> ports;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(list); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        ports.push_back(((PRESPsWriterLocatorNode *)node)->locator.port);
    }
    EXPECT_EQ((std::vector<uint32_t>{7400, 7401, 7402}), ports);
    PRESPsWriter_returnLocatorList(endpointOf(writer), list, worker);

    /* A node pool of two: three locators fail, and the two nodes the failed list took are back for the next. */
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth = {2, 2, 0};
    REDAFastBufferPool *small = REDAFastBufferPool_new((int32_t)sizeof(PRESPsWriterLocatorNode), 8, &property);
    ASSERT_NE(nullptr, small);
    REDAFastBufferPool *own = service->pools[PRES_PS_SERVICE_POOL_LOCATOR];
    service->pools[PRES_PS_SERVICE_POOL_LOCATOR] = small;
    EXPECT_EQ(nullptr, PRESPsWriter_getLocatorList(endpointOf(writer), locators, 3, worker));
    list = PRESPsWriter_getLocatorList(endpointOf(writer), locators, 2, worker);
    EXPECT_NE(nullptr, list);
    PRESPsWriter_returnLocatorList(endpointOf(writer), list, worker);
    service->pools[PRES_PS_SERVICE_POOL_LOCATOR] = own;
    REDAFastBufferPool_delete(small);
}

TEST_F(PsWriterDirectedWriteTest, ADirectedChannelWriteReachesOnlyTheGivenLocator)
{
    /* An anonymous writer outside matching, like the participant announcer, with two destinations. */
    PRESPsWriter *writer = enabledWriter(0x000100C2u, false, [](PRESPsWriterProperty &w) {
        w.qos.endpointKindFlags = 0x2u;
        w.qos.peerEntityId = 0x000100C7u;
    });
    ASSERT_NE(nullptr, writer);
    int first = -1;
    int second = -1;
    const QELNetioLocator destinations[2] = {openDestination(&first), openDestination(&second)};
    REDAExclusiveArea *area = REDADatabase_createExclusiveArea(database, 60, worker);
    ASSERT_NE(nullptr, area);
    QELNetioDestinationList list;
    ASSERT_TRUE(QELNetioDestinationList_init(&list, area));
    QELBool added = QEL_FALSE;
    ASSERT_TRUE(QELNetioDestinationList_assert(&list, destinations, 2, &added, worker));
    PRESPsWriterProperty property;
    memset(&property, 0, sizeof(property));
    ASSERT_TRUE(PRESPsServiceWriterRW_copyToProperty(writer, service, &property, QEL_TRUE, worker));
    property.qos.encapsulation = writer->qos.encapsulation;
    property.qos.resource_limits = writer->qos.resource_limits;
    property.destinationList = &list;
    int32_t status = 0;
    ASSERT_TRUE(
        PRESPsService_setLocalEndpointProperty(&service->table, &status, endpointOf(writer), &property, worker));

    const struct {
        const char *why;
        int32_t value;
        const QELNetioLocator *locator;
        bool toFirst, toSecond;
    } cases[] = {
        {"every destination", 1, nullptr, true, true},
        {"directed to the second", 2, &destinations[1], false, true},
        {"directed to the first", 3, &destinations[0], true, false},
    };
    for (const auto &c : cases) {
        const TestSample sample = {7, c.value};
        const PRESServiceWriteParams params = {nullptr, 0, nullptr, c.locator, c.locator != nullptr ? 1 : 0};
        EXPECT_TRUE(
            service->table.writeInternal(&service->table, &status, endpointOf(writer), &sample, &params, worker))
            << c.why;
        EXPECT_EQ(c.toFirst ? std::vector<int32_t>{c.value} : std::vector<int32_t>{}, receivedValues(first)) << c.why;
        EXPECT_EQ(c.toSecond ? std::vector<int32_t>{c.value} : std::vector<int32_t>{}, receivedValues(second)) << c.why;
    }
    QELNetioDestinationList_finalize(&list);
    REDADatabase_releaseExclusiveArea(database, area, worker);
}

} // namespace

namespace {

/* More destinations than a directed write keeps in place: each one given is reached, and only those. */
TEST_F(PsWriterDirectedWriteTest, ADirectedWriteToManyLocatorsReachesEachOfThemOnly)
{
    PRESPsWriter *writer = enabledWriter(0x000100C2u, false, [](PRESPsWriterProperty &w) {
        w.qos.endpointKindFlags = 0x2u;
        w.qos.peerEntityId = 0x000100C7u;
    });
    ASSERT_NE(nullptr, writer);
    constexpr int kDestinations = 7;
    int fds[kDestinations];
    QELNetioLocator destinations[kDestinations];
    for (int i = 0; i < kDestinations; ++i) {
        destinations[i] = openDestination(&fds[i]);
        /* Loopback datagrams are queued when their send returns: a short wait tells a quiet socket. */
        timeval quiet = {0, 50000};
        setsockopt(fds[i], SOL_SOCKET, SO_RCVTIMEO, &quiet, sizeof(quiet));
    }
    REDAExclusiveArea *area = REDADatabase_createExclusiveArea(database, 60, worker);
    ASSERT_NE(nullptr, area);
    QELNetioDestinationList list;
    ASSERT_TRUE(QELNetioDestinationList_init(&list, area));
    QELBool added = QEL_FALSE;
    ASSERT_TRUE(QELNetioDestinationList_assert(&list, destinations, kDestinations, &added, worker));
    PRESPsWriterProperty property;
    memset(&property, 0, sizeof(property));
    ASSERT_TRUE(PRESPsServiceWriterRW_copyToProperty(writer, service, &property, QEL_TRUE, worker));
    property.qos.encapsulation = writer->qos.encapsulation;
    property.qos.resource_limits = writer->qos.resource_limits;
    property.destinationList = &list;
    int32_t status = 0;
    ASSERT_TRUE(
        PRESPsService_setLocalEndpointProperty(&service->table, &status, endpointOf(writer), &property, worker));

    /* The first six of seven, past the four kept in place. */
    const int directed = kDestinations - 1;
    const TestSample sample = {7, 42};
    const PRESServiceWriteParams params = {nullptr, 0, nullptr, destinations, directed};
    ASSERT_TRUE(service->table.writeInternal(&service->table, &status, endpointOf(writer), &sample, &params, worker));
    for (int i = 0; i < kDestinations; ++i) {
        EXPECT_EQ(i < directed ? std::vector<int32_t>{42} : std::vector<int32_t>{}, receivedValues(fds[i])) << i;
    }
    QELNetioDestinationList_finalize(&list);
    REDADatabase_releaseExclusiveArea(database, area, worker);
}

} // namespace
