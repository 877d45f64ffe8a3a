/*
 * Cyclone DDS as an outside peer of the discovery wire format: a Cyclone
 * participant in this process announces itself to our UDP socket (unicast
 * peer, no multicast, loopback only). Our participant reader must read every
 * parameter of its announcement; the announcement we write back must make
 * Cyclone list our participant; and the writer Cyclone creates afterwards is
 * announced to us in a publication sample our reader accepts, and so is its
 * reader in a subscription sample.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "cdr/StreamTestSupport.h"
#include "disc/BuiltinLimitProperties.h"
#include "disc/SubscriptionData.h"
#include "disc/cyclone/CyclonePeer.h"
#include "disc/simple/PluginManagerI.h"
#include "pres/common/TypePluginTestSupport.h"
#include "support/TestDomain.h"

namespace {

using Bytes = std::vector<unsigned char>;

/* One DATA submessage: its writer entity id and its serialized payload. */
struct DataSubmessage {
    uint32_t writerId;
    Bytes payload;
};

uint16_t read16(const unsigned char *at, bool little)
{
    return little ? (uint16_t)(at[0] | at[1] << 8) : (uint16_t)(at[0] << 8 | at[1]);
}

/* The DATA submessages of an RTPS message; inline QoS is skipped. */
std::vector<DataSubmessage> dataOf(const Bytes &message, MIGRtpsGuidPrefix *prefix)
{
    std::vector<DataSubmessage> found;
    if (message.size() < 20 || memcmp(message.data(), "RTPS", 4) != 0)
        return found;
    prefix->hostId = ntohl(*(const uint32_t *)&message[8]);
    prefix->appId = ntohl(*(const uint32_t *)&message[12]);
    prefix->instanceId = ntohl(*(const uint32_t *)&message[16]);
    size_t at = 20;
    while (at + 4 <= message.size()) {
        const unsigned char id = message[at];
        const unsigned char flags = message[at + 1];
        const bool little = (flags & 1) != 0;
        const size_t length = read16(&message[at + 2], little);
        const size_t body = at + 4;
        const size_t end = length == 0 ? message.size() : body + length;
        if (end > message.size())
            break;
        if (id == 0x15 && end - body >= 20) {
            const size_t toInlineQos = read16(&message[body + 2], little);
            const uint32_t writerId = ntohl(*(const uint32_t *)&message[body + 8]);
            size_t payload = body + 4 + toInlineQos;
            if ((flags & 0x02) != 0) {
                while (payload + 4 <= end) {
                    const uint16_t pid = read16(&message[payload], little);
                    const uint16_t plen = read16(&message[payload + 2], little);
                    payload += 4 + plen;
                    if (pid == 1)
                        break;
                }
            }
            if ((flags & 0x04) != 0 && payload < end)
                found.push_back({writerId, Bytes(message.begin() + (long)payload, message.begin() + (long)end)});
        }
        at = end;
    }
    return found;
}

/* A UDP socket on 127.0.0.1 with an ephemeral port. */
struct Socket {
    Socket()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, (sockaddr *)&address, sizeof(address));
        socklen_t size = sizeof(address);
        getsockname(fd, (sockaddr *)&address, &size);
        port = ntohs(address.sin_port);
    }
    ~Socket() { close(fd); }
    bool receive(Bytes *message, int milliseconds)
    {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, milliseconds) <= 0)
            return false;
        message->resize(65536);
        const ssize_t got = recv(fd, message->data(), message->size(), 0);
        if (got < 0)
            return false;
        message->resize((size_t)got);
        return true;
    }
    void send(const Bytes &message, uint16_t toPort)
    {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(toPort);
        sendto(fd, message.data(), message.size(), 0, (sockaddr *)&address, sizeof(address));
    }
    int fd;
    uint16_t port;
};

/* Waits for the first DATA of that writer entity id. */
bool awaitData(Socket &socket, uint32_t writerId, DataSubmessage *data, MIGRtpsGuidPrefix *prefix, int seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    Bytes message;
    while (std::chrono::steady_clock::now() < until) {
        if (!socket.receive(&message, 200))
            continue;
        for (const DataSubmessage &each : dataOf(message, prefix)) {
            if (each.writerId == writerId) {
                *data = each;
                return true;
            }
        }
    }
    return false;
}

const MIGRtpsGuidPrefix kOurPrefix = {0x0101F00Du, 0x00C0FFEEu, 0x00000001u};

/*
 * Our announcement in an RTPS message: header, then one little-endian DATA
 * from the participant writer, its parameters made from a participant
 * property as our participant discovery plug-in makes them.
 */
Bytes ourAnnouncement(uint16_t port, int32_t domain, const char *domainTag = nullptr)
{
    QELNetioLocator locator = QEL_NETIO_LOCATOR_INVALID;
    locator.kind = 1;
    locator.port = port;
    locator.address[12] = 127;
    locator.address[15] = 1;
    PRESParticipantProperty property;
    memset(&property, 0, sizeof(property));
    property.protocolVersion = 0x0203;
    property.vendorId = 0x0101;
    property.productVersion = 0x07000000u;
    property.builtinEndpointMask = 0x3F;
    property.metatrafficUnicastLocators.count = 1;
    property.metatrafficUnicastLocators.locator[0] = locator;
    property.defaultUnicastLocators.count = 1;
    property.defaultUnicastLocators.locator[0] = locator;
    const QELNtpTime lease = {100, 0};
    DISCBuiltinTopicParticipantParameterData parameters;
    DISCBuiltinTopicParticipantParameterData_fromParticipantPropertyI(&parameters, &property, &lease, domain);
    if (domainTag != nullptr)
        parameters.domain_tag = domainTag;
    DISCBuiltinTopicParticipantData sample = {{kOurPrefix, 0x000001C1u}, nullptr, nullptr, &parameters};
    TestStream out(2048);
    EXPECT_TRUE(
        DISCBuiltinTopicParticipantDataPlugin_serialize(nullptr, &sample, &out.stream, QEL_TRUE, 3, QEL_TRUE, nullptr));
    const Bytes payload = out.written();
    Bytes message = {'R', 'T', 'P', 'S', 2, 3, 1, 1};
    for (uint32_t word : {kOurPrefix.hostId, kOurPrefix.appId, kOurPrefix.instanceId}) {
        const uint32_t network = htonl(word);
        message.insert(message.end(), (const unsigned char *)&network, (const unsigned char *)&network + 4);
    }
    const uint16_t length = (uint16_t)(20 + payload.size());
    message.insert(message.end(), {0x15,
                                   0x05,
                                   (unsigned char)length,
                                   (unsigned char)(length >> 8),
                                   0,
                                   0,
                                   16,
                                   0,
                                   0x00,
                                   0x01,
                                   0x00,
                                   0xC7,
                                   0x00,
                                   0x01,
                                   0x00,
                                   0xC2,
                                   0,
                                   0,
                                   0,
                                   0,
                                   1,
                                   0,
                                   0,
                                   0});
    message.insert(message.end(), payload.begin(), payload.end());
    return message;
}

/* The participant lease Cyclone announces: not its default, so that reading it shows it was read. */
const int kCycloneLeaseMs = 7250;

/* Cyclone on loopback with our socket as its only peer, under the domain tag when one is given. */
std::string cycloneConfiguration(uint16_t peerPort, const std::string &tag = "")
{
    return "<CycloneDDS><Domain id=\"any\"><General><Interfaces><NetworkInterface address=\"127.0.0.1\"/>"
           "</Interfaces><AllowMulticast>false</AllowMulticast></General><Discovery><Peers><Peer Address=\"127.0.0.1:" +
           std::to_string(peerPort) + "\"/></Peers><SPDPInterval>1s</SPDPInterval><LeaseDuration>" +
           std::to_string(kCycloneLeaseMs) + "ms</LeaseDuration>" +
           (tag.empty() ? std::string() : "<Tag>" + tag + "</Tag>") + "</Discovery></Domain></CycloneDDS>";
}

/* Our participant reader's endpoint data, with the default participant limits. */
struct ParticipantReader {
    ParticipantReader()
    {
        PRESPropertyQosPolicy limits = PRES_PROPERTY_QOS_POLICY_INITIALIZER;
        EXPECT_TRUE(DISCBuiltin_createParticipantProperties(&limits, 256, 32, 4096, 12, 0, 0));
        std::vector<std::pair<std::string, std::string>> participantLimits;
        for (uint32_t i = 0; i < limits.length; ++i)
            participantLimits.push_back({limits.entries[i].name, limits.entries[i].value});
        DISCBuiltin_finalizeProperties(&limits);
        info = new TestEndpointInfo(1, participantLimits);
        endpoint = DISCBuiltinTopicParticipantDataPlugin_onEndpointAttached(nullptr, info->get(), QEL_TRUE, nullptr);
    }
    ~ParticipantReader()
    {
        if (endpoint != nullptr)
            DISCBuiltinTopicParticipantDataPlugin_onEndpointDetached(endpoint);
        delete info;
    }
    TestEndpointInfo *info;
    PRESTypePluginEndpointData endpoint;
};

/* The limits our endpoint readers take for Cyclone's publications and subscriptions. */
std::vector<std::pair<std::string, std::string>> endpointLimits()
{
    return {{"DiscBuiltinUserDataMaxLength", "256"},
            {"DiscBuiltinTopicDataMaxLength", "256"},
            {"DiscBuiltinTopicGroupDataMaxLength", "256"},
            {"DiscBuiltinPartitionMaxLength", "256"},
            {"DiscBuiltinMaxPartitions", "64"},
            {"DiscBuiltinPropertyListMaxLength", "32"},
            {"DiscBuiltinPropertyStringMaxLength", "1024"},
            {"DiscBTOLST", "-1"}};
}

/* The type plug-in operations of one kind of endpoint announcement. */
struct PublicationCodec {
    using Data = DISCBuiltinTopicPublicationData;
    static constexpr auto attach = DISCBuiltinTopicPublicationDataPlugin_onEndpointAttached;
    static constexpr auto detach = DISCBuiltinTopicPublicationDataPlugin_onEndpointDetached;
    static constexpr auto getSample = DISCBuiltinTopicPublicationDataPool_getSample;
    static constexpr auto returnSample = DISCBuiltinTopicPublicationDataPool_returnSample;
    static constexpr auto deserialize = DISCBuiltinTopicPublicationDataPlugin_deserialize;
};
struct SubscriptionCodec {
    using Data = DISCBuiltinTopicSubscriptionData;
    static constexpr auto attach = DISCBuiltinTopicSubscriptionDataPlugin_onEndpointAttached;
    static constexpr auto detach = DISCBuiltinTopicSubscriptionDataPlugin_onEndpointDetached;
    static constexpr auto getSample = DISCBuiltinTopicSubscriptionDataPool_getSample;
    static constexpr auto returnSample = DISCBuiltinTopicSubscriptionDataPool_returnSample;
    static constexpr auto deserialize = DISCBuiltinTopicSubscriptionDataPlugin_deserialize;
};

/*
 * An endpoint announcement read by a builtin reader of ours under endpointLimits(); null data when it could not be.
 * The sample and the reader's endpoint data go back with it.
 */
template <typename Codec>
class DecodedEndpoint {
public:
    explicit DecodedEndpoint(const Bytes &payload) : info_(1, endpointLimits())
    {
        endpoint_ = Codec::attach(nullptr, info_.get(), QEL_TRUE, nullptr);
        sample_ = endpoint_ != nullptr ? Codec::getSample(endpoint_, &handle_) : nullptr;
        TestStream in(payload);
        decoded_ = sample_ != nullptr &&
                   Codec::deserialize(endpoint_, &sample_, nullptr, &in.stream, QEL_TRUE, QEL_TRUE, nullptr);
    }
    ~DecodedEndpoint()
    {
        if (sample_ != nullptr)
            Codec::returnSample(endpoint_, sample_, handle_);
        if (endpoint_ != nullptr)
            Codec::detach(endpoint_);
    }
    DecodedEndpoint(const DecodedEndpoint &) = delete;
    DecodedEndpoint &operator=(const DecodedEndpoint &) = delete;
    const typename Codec::Data *data() const { return decoded_ ? (const typename Codec::Data *)sample_ : nullptr; }

private:
    TestEndpointInfo info_;
    PRESTypePluginEndpointData endpoint_ = nullptr;
    void *sample_ = nullptr;
    void *handle_ = nullptr;
    bool decoded_ = false;
};

/*
 * Cyclone's participant announcement: awaited on the socket (10 s at most), then read into a sample of our
 * participant reader's endpoint; read tells whether it was read. The sample goes back with release or with it.
 */
struct CycloneAnnouncement {
    void await(Socket &socket)
    {
        ASSERT_NE(participants.endpoint, nullptr);
        ASSERT_TRUE(awaitData(socket, 0x000100C2u, &spdp, &cyclonePrefix, 10));
        sample = DISCBuiltinTopicParticipantDataPlugin_getSample(participants.endpoint, &handle);
        ASSERT_NE(sample, nullptr);
        TestStream in(spdp.payload);
        read = DISCBuiltinTopicParticipantDataPlugin_deserialize(participants.endpoint, &sample, nullptr, &in.stream,
                                                                 QEL_TRUE, QEL_TRUE, nullptr);
    }
    const DISCBuiltinTopicParticipantData *data() const { return (const DISCBuiltinTopicParticipantData *)sample; }
    void release()
    {
        if (sample != nullptr)
            DISCBuiltinTopicParticipantDataPlugin_returnSample(participants.endpoint, sample, handle);
        sample = nullptr;
    }
    ~CycloneAnnouncement() { release(); }

    ParticipantReader participants;
    DataSubmessage spdp;
    MIGRtpsGuidPrefix cyclonePrefix;
    void *handle = nullptr;
    void *sample = nullptr;
    bool read = false;
};

/* A duration in milliseconds, rounded. */
int64_t millis(const QELNtpTime &t)
{
    return (int64_t)t.sec * 1000 + (int64_t)(((uint64_t)t.frac * 1000u + 0x80000000u) >> 32);
}

/* Sends our announcement to Cyclone's metatraffic port until Cyclone lists our participant. */
bool announceUntilListed(Socket &socket, uint16_t cyclonePort, int32_t domain, const char *domainTag = nullptr)
{
    const Bytes announcement = ourAnnouncement(socket.port, domain, domainTag);
    for (int attempt = 0; attempt < 50; ++attempt) {
        socket.send(announcement, cyclonePort);
        usleep(100000);
        if (CyclonePeer_listsParticipant(kOurPrefix.hostId))
            return true;
    }
    return false;
}

TEST(DISCCycloneDiscovery, AnnouncementsReadBothWays)
{
    Socket socket;
    const int32_t domain = TestDomain_for("DiscCyclone");
    ASSERT_TRUE(CyclonePeer_start(domain, cycloneConfiguration(socket.port).c_str()));

    /* Cyclone's announcement, read with default limits. */
    CycloneAnnouncement spdp;
    ASSERT_NO_FATAL_FAILURE(spdp.await(socket));
    ASSERT_TRUE(spdp.read);
    MIGRtpsGuidPrefix &cyclonePrefix = spdp.cyclonePrefix;
    const DISCBuiltinTopicParticipantData *remote = spdp.data();
    EXPECT_EQ(remote->key.prefix.hostId, cyclonePrefix.hostId);
    EXPECT_EQ(remote->key.objectId, 0x000001C1u);
    EXPECT_EQ(remote->parameters->protocol_version >> 8, 2);
    EXPECT_EQ(remote->parameters->vendor_id, 0x0110);
    EXPECT_NE(remote->parameters->builtin_endpoint_mask & 0x3Fu, 0u);
    ASSERT_GE(remote->parameters->metatraffic_unicast_locators.count, 1);
    const QELNetioLocator cycloneMetatraffic = remote->parameters->metatraffic_unicast_locators.locator[0];
    EXPECT_EQ(cycloneMetatraffic.address[12], 127);
    spdp.release();

    /* Ours, sent to Cyclone's metatraffic port, puts our participant in its list. */
    EXPECT_TRUE(announceUntilListed(socket, (uint16_t)cycloneMetatraffic.port, domain));

    /* A writer Cyclone creates now is announced to us. */
    uint32_t writerGuid[4] = {};
    ASSERT_TRUE(CyclonePeer_createWriter("Squares", writerGuid));
    DataSubmessage sedp;
    ASSERT_TRUE(awaitData(socket, 0x000003C2u, &sedp, &cyclonePrefix, 10));
    const DecodedEndpoint<PublicationCodec> publication(sedp.payload);
    const DISCBuiltinTopicPublicationData *announced = publication.data();
    ASSERT_NE(announced, nullptr);
    EXPECT_EQ(announced->key.prefix.hostId, writerGuid[0]);
    EXPECT_EQ(announced->key.objectId, writerGuid[3]);
    EXPECT_STREQ(announced->parameters->topic_name, "Squares");
    EXPECT_STREQ(announced->parameters->type_name, "Zoo::Point");

    uint32_t readerGuid[4] = {};
    ASSERT_TRUE(CyclonePeer_createReader(readerGuid));
    DataSubmessage subscriptionData;
    ASSERT_TRUE(awaitData(socket, 0x000004C2u, &subscriptionData, &cyclonePrefix, 10));
    const DecodedEndpoint<SubscriptionCodec> subscription(subscriptionData.payload);
    const DISCBuiltinTopicSubscriptionData *reader = subscription.data();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->key.prefix.hostId, readerGuid[0]);
    EXPECT_EQ(reader->key.objectId, readerGuid[3]);
    EXPECT_STREQ(reader->parameters->topic_name, "Squares");
    EXPECT_STREQ(reader->parameters->type_name, "Zoo::Point");
    CyclonePeer_stop();
}

/* Every policy Cyclone announces for its participant, a writer and a reader reads back as Cyclone set it. */
TEST(DISCCycloneDiscovery, AnnouncedPoliciesReadAsCycloneSetThem)
{
    Socket socket;
    const int32_t domain = TestDomain_for("DiscCyclonePolicies");
    ASSERT_TRUE(CyclonePeer_startWithQos(domain, cycloneConfiguration(socket.port).c_str()));
    CycloneAnnouncement spdp;
    ASSERT_NO_FATAL_FAILURE(spdp.await(socket));
    ASSERT_TRUE(spdp.read);
    MIGRtpsGuidPrefix &cyclonePrefix = spdp.cyclonePrefix;
    const DISCBuiltinTopicParticipantParameterData *remote = spdp.data()->parameters;
    ASSERT_GE(remote->metatraffic_unicast_locators.count, 1);
    const uint16_t cyclonePort = (uint16_t)remote->metatraffic_unicast_locators.locator[0].port;
    EXPECT_EQ(std::string((const char *)remote->user_data.buffer, (size_t)remote->user_data.length),
              CYCLONE_PEER_USER_DATA);
    ASSERT_NE(remote->participant_name.name, nullptr);
    EXPECT_STREQ(remote->participant_name.name, CYCLONE_PEER_PARTICIPANT_NAME);
    EXPECT_EQ(millis(remote->lease_duration), kCycloneLeaseMs);
    spdp.release();
    ASSERT_TRUE(announceUntilListed(socket, cyclonePort, domain));

    uint32_t writerGuid[4] = {};
    ASSERT_TRUE(CyclonePeer_createWriterWithQos("Circles", writerGuid));
    DataSubmessage sedp;
    ASSERT_TRUE(awaitData(socket, 0x000003C2u, &sedp, &cyclonePrefix, 10));
    const DecodedEndpoint<PublicationCodec> publication(sedp.payload);
    const DISCBuiltinTopicPublicationData *announced = publication.data();
    ASSERT_NE(announced, nullptr);
    const DISCBuiltinTopicPublicationParameterData &q = *announced->parameters;
    const auto text = [](const auto &sequence) {
        return sequence.buffer == nullptr ? std::string() : std::string((const char *)sequence.buffer, sequence.length);
    };
    EXPECT_EQ(announced->key.objectId, writerGuid[3]);
    EXPECT_STREQ(q.topic_name, "Circles");
    EXPECT_EQ(q.reliability.kind, PRES_RELIABILITY_RELIABLE);
    EXPECT_EQ(millis(q.reliability.max_blocking_time), CYCLONE_PEER_BLOCKING_MS);
    EXPECT_EQ(q.durability.kind, 1); /* transient local */
    EXPECT_EQ(millis(q.deadline), CYCLONE_PEER_DEADLINE_MS);
    EXPECT_EQ(millis(q.latency_budget), CYCLONE_PEER_LATENCY_BUDGET_MS);
    EXPECT_EQ(q.liveliness.kind, 2); /* manual by topic */
    EXPECT_EQ(millis(q.liveliness.lease_duration), CYCLONE_PEER_LEASE_MS);
    EXPECT_EQ(q.ownership.kind, 1); /* exclusive */
    EXPECT_EQ(q.ownership_strength, CYCLONE_PEER_STRENGTH);
    EXPECT_EQ(millis(q.lifespan), CYCLONE_PEER_LIFESPAN_MS);
    EXPECT_EQ(q.destination_order.kind, 1); /* by source timestamp */
    EXPECT_EQ(text(q.user_data), CYCLONE_PEER_USER_DATA);
    EXPECT_EQ(text(q.topic_data), CYCLONE_PEER_TOPIC_DATA);
    EXPECT_EQ(text(q.group_data), CYCLONE_PEER_GROUP_DATA);
    EXPECT_EQ(std::string(q.partition.buffer != nullptr ? q.partition.buffer : ""), "Left,Right");
    ASSERT_NE(q.publication_name.name, nullptr);
    EXPECT_STREQ(q.publication_name.name, CYCLONE_PEER_WRITER_NAME);
    EXPECT_EQ(q.vendor_id, 0x0110);
    EXPECT_EQ(q.has_unknown_must_understand, 0);

    /* And so does every policy of a reader. */
    uint32_t readerGuid[4] = {};
    ASSERT_TRUE(CyclonePeer_createReaderWithQos(readerGuid));
    DataSubmessage subscriptionData;
    ASSERT_TRUE(awaitData(socket, 0x000004C2u, &subscriptionData, &cyclonePrefix, 10));
    const DecodedEndpoint<SubscriptionCodec> subscription(subscriptionData.payload);
    const DISCBuiltinTopicSubscriptionData *reader = subscription.data();
    ASSERT_NE(reader, nullptr);
    const DISCBuiltinTopicSubscriptionParameterData &r = *reader->parameters;
    EXPECT_EQ(reader->key.objectId, readerGuid[3]);
    EXPECT_STREQ(r.topic_name, "Circles");
    EXPECT_EQ(r.reliability.kind, PRES_RELIABILITY_RELIABLE);
    EXPECT_EQ(r.durability.kind, 1);
    EXPECT_EQ(millis(r.deadline), CYCLONE_PEER_DEADLINE_MS);
    EXPECT_EQ(millis(r.latency_budget), CYCLONE_PEER_LATENCY_BUDGET_MS);
    EXPECT_EQ(r.liveliness.kind, 2);
    EXPECT_EQ(millis(r.liveliness.lease_duration), CYCLONE_PEER_LEASE_MS);
    EXPECT_EQ(r.ownership.kind, 1);
    EXPECT_EQ(millis(r.time_based_filter.minimum_separation), CYCLONE_PEER_SEPARATION_MS);
    EXPECT_EQ(r.destination_order.kind, 1);
    EXPECT_EQ(text(r.user_data), CYCLONE_PEER_USER_DATA);
    EXPECT_EQ(text(r.topic_data), CYCLONE_PEER_TOPIC_DATA);
    EXPECT_EQ(text(r.group_data), CYCLONE_PEER_GROUP_DATA);
    EXPECT_EQ(std::string(r.partition.buffer != nullptr ? r.partition.buffer : ""), "Left,Right");
    EXPECT_EQ(r.vendor_id, 0x0110);
    EXPECT_EQ(r.has_unknown_must_understand, 0);
    CyclonePeer_stop();
}

/* Cyclone's domain tag is kept as the participant's tag and in its property list; Cyclone accepts ours. */
TEST(DISCCycloneDiscovery, ADomainTagReadsFromCyclone)
{
    Socket socket;
    const int32_t domain = TestDomain_for("DiscCycloneTag");
    ASSERT_TRUE(CyclonePeer_start(domain, cycloneConfiguration(socket.port, "aviary").c_str()));
    CycloneAnnouncement spdp;
    ASSERT_NO_FATAL_FAILURE(spdp.await(socket));
    ASSERT_TRUE(spdp.read);
    const DISCBuiltinTopicParticipantParameterData *remote = spdp.data()->parameters;
    ASSERT_NE(remote->domain_tag, nullptr);
    EXPECT_STREQ(remote->domain_tag, "aviary");
    const char *listed = nullptr;
    for (uint32_t i = 0; i < remote->property.length; ++i) {
        if (strcmp(remote->property.entries[i].name, "dds.domain_participant.domain_tag") == 0)
            listed = remote->property.entries[i].value;
    }
    EXPECT_EQ(listed, remote->domain_tag);
    ASSERT_GE(remote->metatraffic_unicast_locators.count, 1);
    const uint16_t cyclonePort = (uint16_t)remote->metatraffic_unicast_locators.locator[0].port;
    spdp.release();

    /* Ours under the same tag is accepted. */
    EXPECT_TRUE(announceUntilListed(socket, cyclonePort, domain, "aviary"));
    CyclonePeer_stop();
}

/* Cyclone names its entities at any length: a participant and a writer named longer than we keep are still read. */
TEST(DISCCycloneDiscovery, EntitiesNamedLongerThanWeKeepAreReadWithoutTheirNames)
{
    Socket socket;
    const int32_t domain = TestDomain_for("DiscCycloneLongNames");
    const std::string name(300, 'z');
    ASSERT_TRUE(CyclonePeer_startNamed(domain, cycloneConfiguration(socket.port).c_str(), name.c_str()));
    CycloneAnnouncement spdp;
    ASSERT_NO_FATAL_FAILURE(spdp.await(socket));
    const bool read = spdp.read;
    MIGRtpsGuidPrefix &cyclonePrefix = spdp.cyclonePrefix;
    const DISCBuiltinTopicParticipantParameterData *remote = spdp.data()->parameters;
    EXPECT_TRUE(read);
    EXPECT_EQ(remote->participant_name.name, nullptr);
    EXPECT_EQ(millis(remote->lease_duration), kCycloneLeaseMs);
    const uint16_t cyclonePort = remote->metatraffic_unicast_locators.count > 0
                                     ? (uint16_t)remote->metatraffic_unicast_locators.locator[0].port
                                     : 0;
    spdp.release();
    ASSERT_TRUE(read);
    ASSERT_TRUE(announceUntilListed(socket, cyclonePort, domain));

    uint32_t writerGuid[4] = {};
    ASSERT_TRUE(CyclonePeer_createNamedWriter("LongNames", name.c_str(), writerGuid));
    DataSubmessage sedp;
    ASSERT_TRUE(awaitData(socket, 0x000003C2u, &sedp, &cyclonePrefix, 10));
    const DecodedEndpoint<PublicationCodec> publication(sedp.payload);
    const DISCBuiltinTopicPublicationData *announced = publication.data();
    ASSERT_NE(announced, nullptr);
    EXPECT_EQ(announced->key.objectId, writerGuid[3]);
    EXPECT_STREQ(announced->parameters->topic_name, "LongNames");
    EXPECT_EQ(announced->parameters->publication_name.name, nullptr);
    CyclonePeer_stop();
}

} // namespace
