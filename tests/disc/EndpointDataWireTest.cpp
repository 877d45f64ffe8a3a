#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "cdr/StreamTestSupport.h"
#include "disc/EndpointTestSupport.h"
#include "disc/SubscriptionData.h"
#include "support/CommandOutput.h"
#include "support/PcapWriter.h"

/*
 * An outside check of writer and reader announcements: the packet analyzer
 * must decode them in DATA submessages of the builtin publication and
 * subscription writers without a malformed packet, and list their parameter
 * ids in our order.
 */
namespace endpoint_wire_test {
namespace {

using Bytes = EndpointBytes;

std::string idsText(const Bytes &encapsulated, bool little)
{
    std::string text;
    char id[8];
    for (uint16_t each : endpointIdsOf(Bytes(encapsulated.begin() + 4, encapsulated.end()), !little)) {
        snprintf(id, sizeof(id), "0x%04x", each);
        text += (text.empty() ? "" : ",") + std::string(id);
    }
    return text;
}

TEST(DISCEndpointDataWire, TheAnalyzerReadsOurAnnouncementsInBothOrders)
{
    if (!haveTshark()) {
        GTEST_SKIP() << "tshark is not installed";
    }
    char topic[256] = "Squares";
    char type[256] = "ShapeType";
    char name[] = "analyzer check";
    char partition[] = "A,BC";
    DDS_Octet octets[3] = {1, 2, 3};
    DISCBuiltinTopicPublicationParameterData writer;
    memset(&writer, 0, sizeof(writer));
    writer.topic_name = topic;
    writer.type_name = type;
    DISCBuiltinTopicPublicationData publication = {{}, {}, &writer};
    DISCBuiltinTopicSubscriptionParameterData reader;
    memset(&reader, 0, sizeof(reader));
    reader.topic_name = topic;
    reader.type_name = type;
    DISCBuiltinTopicSubscriptionData subscription = {{}, {}, &reader};
    std::vector<Bytes> datagrams;
    std::vector<std::string> expected;
    for (bool rich : {false, true}) {
        DISCBuiltinTopicPublicationData_initializeDefaults(&publication);
        DISCBuiltinTopicSubscriptionData_initializeDefaults(&subscription);
        strcpy(topic, "Squares");
        strcpy(type, "ShapeType");
        publication.key = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, 0x00000102u};
        subscription.key = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, 0x00000107u};
        reader.type_consistency = {1, 1, 1, 0, 0, 0, 0};
        if (rich) {
            const QELNetioLocator locator = {1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 1}, 7411, 1, {1}};
            writer.unicast_locators.count = 1;
            writer.unicast_locators.locator[0] = locator;
            writer.reliability.kind = 1;
            writer.durability.kind = 1;
            writer.ownership.kind = 1;
            writer.ownership_strength = 5;
            writer.deadline = {1, 0u};
            writer.user_data = {3, 3, octets};
            writer.partition = {5, 4, partition};
            writer.publication_name.name = name;
            writer.publisher_entity_id = 0x000003C8u;
            writer.representation.length = 1;
            writer.representation.value[0] = 2;
            reader.unicast_locators.count = 1;
            reader.unicast_locators.locator[0] = locator;
            reader.reliability.kind = 2;
            reader.durability.direct_communication = 0;
            reader.presentation.access_scope = 3;
            reader.time_based_filter.minimum_separation = {0, 0x80000000u};
            reader.partition = {5, 4, partition};
            reader.subscription_name.name = name;
            reader.expects_inline_qos = 1;
        }
        for (bool little : {true, false}) {
            for (bool isPublication : {true, false}) {
                TestStream out(2048);
                if (!little)
                    out.setBigEndian();
                ASSERT_TRUE(isPublication ? DISCBuiltinTopicPublicationDataPlugin_serialize(
                                                nullptr, &publication, &out.stream, QEL_TRUE, 3, QEL_TRUE, nullptr)
                                          : DISCBuiltinTopicSubscriptionDataPlugin_serialize(
                                                nullptr, &subscription, &out.stream, QEL_TRUE, 3, QEL_TRUE, nullptr));
                datagrams.push_back(endpointDataMessage(out.written(), little,
                                                        isPublication ? 0x000003C7u : 0x000004C7u,
                                                        isPublication ? 0x000003C2u : 0x000004C2u));
                expected.push_back(idsText(out.written(), little));
            }
        }
    }
    char path[] = "/tmp/disc-endpoint-XXXXXX.pcap";
    const int fd = mkstemps(path, 5);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(PcapWriter::write(path, datagrams));
    EXPECT_EQ(
        commandOutput("tshark -r " + std::string(path) + " -Y _ws.malformed -T fields -e frame.number 2>/dev/null"),
        "");
    std::istringstream ids(commandOutput("tshark -r " + std::string(path) + " -T fields -e rtps.param.id 2>/dev/null"));
    std::string line;
    for (const std::string &want : expected) {
        ASSERT_TRUE(std::getline(ids, line));
        EXPECT_EQ(line, want);
    }
    if (::testing::Test::HasFailure())
        printf("kept %s\n", path);
    else
        unlink(path);
}

} // namespace
} // namespace endpoint_wire_test
