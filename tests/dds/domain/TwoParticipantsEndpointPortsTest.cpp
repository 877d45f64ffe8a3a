/*
 * Writers and readers that receive on unicast ports of their own, between two of our participants over UDPv4
 * loopback: each such endpoint holds its port while it exists and gives it back when it goes, and the samples and
 * the reliability traffic reach it there.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"

namespace {

/* Whether another program could bind the UDP port on every address: false while someone holds it. */
bool EndpointPorts_isFree(int port)
{
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    if (probe < 0) {
        return false;
    }
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons((uint16_t)port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool free = bind(probe, (struct sockaddr *)&address, sizeof(address)) == 0;
    close(probe);
    return free;
}

void EndpointPorts_setPort(DDS_TransportUnicastQosPolicy *unicast, int port)
{
    if (port == 0) {
        return;
    }
    DDS_TransportUnicastSettingsSeq_ensure_length(&unicast->value, 1, 1);
    DDS_TransportUnicastSettingsSeq_get_reference(&unicast->value, 0)->receive_port = port;
}

/*
 * A reliable reader, a reliable writer or both on ports of their own that no participant index takes (below the
 * domain's first metatraffic unicast port): each port is held while its endpoint exists and free again once it is
 * deleted, and every sample written arrives once. The writer keeps room for four samples only, so that writing three
 * times as many goes on only as the reader's acknowledgments reach the writer on its port: a writer that announced a
 * port it did not listen on got none of them, and its fifth write timed out.
 */
TEST(TwoParticipantsEndpointPorts, EndpointsOnPortsOfTheirOwnExchangeEverySampleAndGiveThePortsBack)
{
    struct Case {
        const char *name;
        int readerOffset; /* above the domain's first port; 0 for the participant's own */
        int writerOffset;
    };
    const Case cases[] = {
        {"a reader on a port of its own", 5, 0},
        {"a writer on a port of its own", 0, 6},
        {"both", 7, 8},
    };
    LoopbackPair pair;
    pair.makeDiscovering("TwoParticipantsEndpointPorts", "EndpointPorts", "DDS::KeyedOctets",
                         DDS_KeyedOctetsTypeSupport_register_type);
    if (HasFatalFailure()) {
        pair.deleteAll();
        return;
    }
    const int first = 7400 + 250 * DDS_DomainParticipant_get_domain_id(pair.participants[0]);
    uint32_t number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int readerPort = c.readerOffset != 0 ? first + c.readerOffset : 0;
        const int writerPort = c.writerOffset != 0 ? first + c.writerOffset : 0;
        for (int port : {readerPort, writerPort}) {
            if (port != 0) {
                ASSERT_TRUE(EndpointPorts_isFree(port)) << port << " is held by another program";
            }
        }
        MatchedCounts matched;
        DDS_DataReader *reader =
            KeyedOctets_makeReader(pair.subscriber, &pair.topics[1]->description, &matched,
                                   [&](DDS_DataReaderQos &qos) { EndpointPorts_setPort(&qos.unicast, readerPort); });
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *writer =
            KeyedOctets_makeReliableWriter(pair.publisher, pair.topics[0], &matched, [&](DDS_DataWriterQos &qos) {
                EndpointPorts_setPort(&qos.unicast, writerPort);
                qos.resource_limits.initial_samples = 4;
                qos.protocol.rtps_reliable_writer.heartbeats_per_max_samples = 4;
                qos.resource_limits.max_samples = 4;
                qos.resource_limits.max_samples_per_instance = 4;
                qos.reliability.max_blocking_time = {10, 0u};
            });
        ASSERT_NE(writer, nullptr);
        for (int port : {readerPort, writerPort}) {
            if (port != 0) {
                EXPECT_FALSE(EndpointPorts_isFree(port)) << port << " is not held by its endpoint";
            }
        }
        ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.both(1); }));
        std::vector<uint32_t> written;
        for (int i = 0; i < 12; ++i) {
            ASSERT_EQ(KeyedOctets_write(writer, "k", ++number), DDS_RETCODE_OK) << "sample " << i;
            written.push_back(number);
        }
        const std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, written.size());
        EXPECT_EQ(KeyedOctets_numbersByKey(took)["k"], written);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(pair.publisher, writer), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(pair.subscriber, reader), DDS_RETCODE_OK);
        for (int port : {readerPort, writerPort}) {
            if (port != 0) {
                EXPECT_TRUE(KeyedOctets_eventually([&] { return EndpointPorts_isFree(port); }))
                    << port << " is still held after its endpoint went";
            }
        }
        if (HasFailure()) {
            break;
        }
    }
    pair.deleteAll();
}

} // namespace

namespace {

/*
 * Two readers of one participant given one port of their own, and two writers of the other given another: all are
 * made, each writer's samples reach both readers, and each port stays held while an endpoint on it is left and is
 * free once the last one went.
 */
TEST(TwoParticipantsEndpointPorts, EndpointsSharingAPortOfTheirOwnKeepItUntilTheLastGoes)
{
    LoopbackPair pair;
    pair.makeDiscovering("TwoParticipantsEndpointPortsShared", "EndpointPortsShared", "DDS::KeyedOctets",
                         DDS_KeyedOctetsTypeSupport_register_type);
    if (HasFatalFailure()) {
        pair.deleteAll();
        return;
    }
    const int first = 7400 + 250 * DDS_DomainParticipant_get_domain_id(pair.participants[0]);
    const int readerPort = first + 5;
    const int writerPort = first + 6;
    for (int port : {readerPort, writerPort}) {
        ASSERT_TRUE(EndpointPorts_isFree(port)) << port << " is held by another program";
    }
    MatchedCounts matched[2];
    DDS_DataReader *readers[2] = {};
    DDS_DataWriter *writers[2] = {};
    for (int i = 0; i < 2; ++i) {
        readers[i] =
            KeyedOctets_makeReader(pair.subscriber, &pair.topics[1]->description, &matched[i],
                                   [&](DDS_DataReaderQos &qos) { EndpointPorts_setPort(&qos.unicast, readerPort); });
        ASSERT_NE(readers[i], nullptr) << "reader " << i;
        writers[i] =
            KeyedOctets_makeReliableWriter(pair.publisher, pair.topics[0], &matched[i], [&](DDS_DataWriterQos &qos) {
                EndpointPorts_setPort(&qos.unicast, writerPort);
            });
        ASSERT_NE(writers[i], nullptr) << "writer " << i;
    }
    /* Each writer matches both readers and each reader both writers. */
    ASSERT_TRUE(KeyedOctets_eventually([&] { return matched[0].both(2) && matched[1].both(2); }));
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(KeyedOctets_write(writers[i], "w" + std::to_string(i), (uint32_t)i + 1), DDS_RETCODE_OK);
    }
    for (int i = 0; i < 2; ++i) {
        const std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(readers[i], 2);
        std::map<std::string, std::vector<uint32_t>> expected = {{"w0", {1}}, {"w1", {2}}};
        EXPECT_EQ(KeyedOctets_numbersByKey(took), expected) << "reader " << i;
    }
    EXPECT_EQ(DDS_Publisher_delete_datawriter(pair.publisher, writers[0]), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(pair.subscriber, readers[0]), DDS_RETCODE_OK);
    KeyedOctets_pause(0.2);
    for (int port : {readerPort, writerPort}) {
        EXPECT_FALSE(EndpointPorts_isFree(port)) << port << " was given back while an endpoint on it is left";
    }
    EXPECT_EQ(DDS_Publisher_delete_datawriter(pair.publisher, writers[1]), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(pair.subscriber, readers[1]), DDS_RETCODE_OK);
    for (int port : {readerPort, writerPort}) {
        EXPECT_TRUE(KeyedOctets_eventually([&] { return EndpointPorts_isFree(port); })) << port;
    }
    pair.deleteAll();
}

} // namespace
