#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "cdr/StreamTestSupport.h"
#include "disc/EndpointTestSupport.h"
#include "disc/ParticipantData.h"
#include "support/CommandOutput.h"
#include "support/PcapWriter.h"

/*
 * An outside check of participant announcements: the packet analyzer must
 * decode them in DATA submessages without a malformed packet and list their
 * parameter ids in our order.
 */
namespace participant_wire_test {
namespace {

using Bytes = std::vector<unsigned char>;

std::string tshark(const std::string &path, const std::string &arguments)
{
    return commandOutput("tshark -r " + path + " " + arguments + " 2>/dev/null");
}

TEST(DISCParticipantDataWire, TheAnalyzerReadsOurParameterListsInBothOrders)
{
    if (!haveTshark()) {
        GTEST_SKIP() << "tshark is not installed";
    }
    DISCBuiltinTopicParticipantParameterData parameters;
    memset(&parameters, 0, sizeof(parameters));
    DISCBuiltinTopicParticipantData sample = {};
    sample.parameters = &parameters;
    DISCBuiltinTopicParticipantData_initializeDefaults(&sample);
    sample.key = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, 0x000001C1u};
    std::vector<Bytes> datagrams;
    std::vector<std::string> expected;
    for (bool rich : {false, true}) {
        if (rich) {
            parameters.vendor_id = DISC_BUILTIN_VENDOR_ID;
            parameters.domain_id = 0;
            parameters.default_unicast_locators.count = 1;
            parameters.default_unicast_locators.locator[0] = {
                1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 1}, 7411, 0, {0}};
            parameters.metatraffic_multicast_locators.count = 1;
            parameters.metatraffic_multicast_locators.locator[0] = {
                1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 239, 255, 0, 1}, 7400, 0, {0}};
            parameters.participant_name.name = (char *)"analyzer check";
            parameters.builtin_endpoint_mask = 0x3F;
        }
        for (bool little : {true, false}) {
            TestStream out(1024);
            if (!little)
                out.setBigEndian();
            ASSERT_TRUE(DISCBuiltinTopicParticipantDataPlugin_serialize(nullptr, &sample, &out.stream, QEL_TRUE, 3,
                                                                        QEL_TRUE, nullptr));
            datagrams.push_back(endpointDataMessage(out.written(), little));
            expected.push_back(rich ? "0x0050,0x0058,0x0077,0x0015,0x0016,0x8000,0x0031,0x0033,0x0002,0x0062,"
                                      "0x000f,0x800f,0x8016,0x8017,0x0001"
                                    : "0x0050,0x0058,0x0077,0x0015,0x0016,0x8000,0x0002,0x8016,0x8017,0x0001");
        }
    }
    char path[] = "/tmp/disc-participant-XXXXXX.pcap";
    const int fd = mkstemps(path, 5);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(PcapWriter::write(path, datagrams));
    EXPECT_EQ(tshark(path, "-Y _ws.malformed -T fields -e frame.number"), "");
    std::istringstream ids(tshark(path, "-T fields -e rtps.param.id"));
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
} // namespace participant_wire_test
