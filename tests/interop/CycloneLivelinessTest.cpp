/*
 * Cyclone's automatic liveliness as our deserializer reads it. A Cyclone
 * participant whose writer has AUTOMATIC liveliness with a 1 s lease
 * (tests/interop/CycloneLivelinessPeer.c) meets our participant in a network
 * namespace of their own; tshark captures loopback. Cyclone's DATA from
 * 0x000200c2 are cut out of the capture and handed to the liveliness type's
 * deserializer: with "PRESInterParticipantDataMaxLength" 1 it reads kind 1,
 * Cyclone's prefix and one octet of data; with 0 it refuses the sample.
 *
 * A host without a namespace of its own, without the Cyclone program or
 * without tshark skips the test.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "cdr/Stream.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "interop/InteropSupport.h"
#include "log/Log.h"
#include "pres/common/TypePluginDefault.h"
#include "pres/participant/InterParticipantData.h"

namespace cyclone_liveliness_test {
namespace {

using interop::Capture;
using interop::now;
using interop::readAll;
using interop::Report;
using interop::run;
using interop::runReportingChild;
using interop::tshark;

using interop::kSkip;
const char *const kCycloneConfiguration =
    "<CycloneDDS><Domain id=\"any\"><General><Interfaces><NetworkInterface name=\"lo\"/></Interfaces>"
    "<AllowMulticast>false</AllowMulticast></General><Discovery><ParticipantIndex>auto</ParticipantIndex>"
    "<Peers><Peer address=\"127.0.0.1\"/></Peers></Discovery></Domain></CycloneDDS>";

void addProperty(DDS_DomainParticipantQos *qos, const char *name, const char *value)
{
    DDS_PropertyQosPolicyHelper_add_property(&qos->property, name, value, DDS_BOOLEAN_FALSE);
}

/* The namespace's child: the capture, our participant (Cyclone's liveliness goes to its reader), Cyclone's. */
int inNamespace(const std::string &captureFile, const Report &report)
{
    if (!interop::enterOwnNetwork())
        return kSkip;
    Capture capture;
    if (!capture.start("lo", captureFile)) {
        report.put("failed", std::string("tshark did not start capturing"));
        return 1;
    }
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    QELLog_setPrintFunction([](const char *line) -> int {
        if (line != nullptr && write(2, line, strlen(line)) < 0) {
            return -1;
        }
        return 0;
    });
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = 1;
    addProperty(&qos, "dds.transport.UDPv4.builtin.parent.allow_interfaces", "lo");
    addProperty(&qos, "dds.transport.UDPv4.builtin.ignore_loopback_interface", "0");
    DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers, "builtin.udpv4://127.0.0.1", ',');
    DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
    qos.discovery_config.default_domain_announcement_period = DDS_DURATION_INFINITE;
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant(factory, 0, &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    if (participant == nullptr) {
        report.put("failed", std::string("our participant was not created"));
        capture.stop();
        return 1;
    }
    int output[2];
    if (pipe(output) != 0) {
        capture.stop();
        return 1;
    }
    const pid_t peer = fork();
    if (peer == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(output[1], 1);
        close(output[0]);
        setenv("CYCLONEDDS_URI", kCycloneConfiguration, 1);
        execl(QEL_LIVELINESS_PEER, QEL_LIVELINESS_PEER, "0", "LivelinessOfCyclone", "4", (char *)nullptr);
        _exit(127);
    }
    close(output[1]);
    const std::string said = readAll(output[0]);
    int status = -1;
    waitpid(peer, &status, 0);
    std::istringstream lines(said);
    std::string line;
    while (std::getline(lines, line)) {
        report.put("peer", line);
    }
    report.put("peer_ended", WIFEXITED(status) && WEXITSTATUS(status) == 0);
    capture.stop();
    return 0;
}

/* The serialized payloads of the DATA submessages from that writer in one RTPS message. */
std::vector<std::vector<unsigned char>> payloadsFrom(const std::vector<unsigned char> &message, uint32_t writerId)
{
    std::vector<std::vector<unsigned char>> found;
    size_t at = 20; /* the RTPS header */
    while (message.size() >= 20 && at + 4 <= message.size()) {
        const unsigned char id = message[at];
        const unsigned char flags = message[at + 1];
        const bool little = (flags & 1) != 0;
        const size_t length = little ? (size_t)message[at + 2] | (size_t)message[at + 3] << 8
                                     : (size_t)message[at + 2] << 8 | (size_t)message[at + 3];
        const size_t body = at + 4;
        const size_t end = length == 0 ? message.size() : body + length;
        if (end > message.size())
            break;
        if (id == 0x15 && end >= body + 20) {
            const size_t toInlineQos = little ? (size_t)message[body + 2] | (size_t)message[body + 3] << 8
                                              : (size_t)message[body + 2] << 8 | (size_t)message[body + 3];
            const uint32_t writer = (uint32_t)message[body + 8] << 24 | (uint32_t)message[body + 9] << 16 |
                                    (uint32_t)message[body + 10] << 8 | (uint32_t)message[body + 11];
            size_t payload = body + 4 + toInlineQos;
            /* Inline QoS up to its sentinel (PID 1). */
            while ((flags & 2) != 0 && payload + 4 <= end) {
                const unsigned pid = little ? message[payload] | message[payload + 1] << 8
                                            : message[payload] << 8 | message[payload + 1];
                const size_t size = little ? (size_t)message[payload + 2] | (size_t)message[payload + 3] << 8
                                           : (size_t)message[payload + 2] << 8 | (size_t)message[payload + 3];
                payload += 4 + size;
                if (pid == 1)
                    break;
            }
            if (writer == writerId && (flags & 4) != 0 && payload < end)
                found.emplace_back(message.begin() + (long)payload, message.begin() + (long)end);
        }
        at = end;
    }
    return found;
}

std::vector<unsigned char> fromHex(const std::string &text)
{
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back((unsigned char)strtoul(text.substr(i, 2).c_str(), nullptr, 16));
    return bytes;
}

/* Deserializes one payload with an endpoint whose data room is maxLength; whether it was accepted. */
bool deserialize(const std::vector<unsigned char> &payload, const char *maxLength, PRESInterParticipantData *read,
                 int32_t *dataLength)
{
    PRESTypePluginParticipantInfo participantInfo = {};
    PRESTypePluginParticipantData participantData = PRESTypePluginDefaultParticipantData_new(&participantInfo);
    if (participantData == nullptr)
        return false;
    const PRESTypePluginProperty properties[] = {{PRES_INTER_PARTICIPANT_DATA_MAX_LENGTH_PROPERTY, maxLength, 0}};
    PRESTypePluginEndpointInfo endpointInfo = {};
    endpointInfo.endpointKind = 1;
    endpointInfo.initialSampleCount = 1;
    endpointInfo.maxSampleCount = 2;
    endpointInfo.initialInstanceCount = 1;
    endpointInfo.maxInstanceCount = 2;
    endpointInfo.property = {1, properties};
    PRESTypePluginEndpointData endpoint =
        PRESInterParticipantDataTypePlugin_onEndpointAttached(participantData, &endpointInfo, QEL_TRUE, nullptr);
    bool accepted = false;
    if (endpoint != nullptr) {
        std::vector<unsigned char> bytes = payload;
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, (char *)bytes.data(), (int32_t)bytes.size());
        memset(read, 0, sizeof(*read));
        void *out = read;
        accepted = PRESInterParticipantDataTypePlugin_deserialize(endpoint, &out, nullptr, &stream, QEL_TRUE, QEL_TRUE,
                                                                  nullptr) != QEL_FALSE;
        *dataLength = read->data.length;
        if (accepted)
            PRESInterParticipantDataTypePlugin_returnSample(endpoint, read, nullptr);
        PRESInterParticipantDataTypePlugin_onEndpointDetached(endpoint);
    }
    PRESTypePluginDefaultParticipantData_delete((PRESTypePluginDefaultParticipantData *)participantData);
    return accepted;
}

TEST(CycloneLiveliness, OurDeserializerReadsCyclonesAutomaticLivelinessWithRoomForItsData)
{
    if (access(QEL_LIVELINESS_PEER, X_OK) != 0)
        GTEST_SKIP() << "the Cyclone liveliness program was not built (needs cyclonedds-dev and idlc)";
    if (!haveTshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    char directory[] = "/tmp/qel-liveliness-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    /* tshark's capture helper drops its privileges: the file's directory must be open to it. */
    chmod(directory, 0777);
    const std::string captureFile = std::string(directory) + "/capture.pcapng";
    std::string text;
    int exitStatus = -1;
    ASSERT_TRUE(runReportingChild(
        60, [&](const Report &report) { return inNamespace(captureFile, report); }, &text, &exitStatus));
    if (exitStatus == kSkip) {
        rmdir(directory);
        GTEST_SKIP() << "no network namespace of our own here (needs CAP_SYS_ADMIN and iproute2)";
    }
    ASSERT_EQ(exitStatus, 0) << text;
    EXPECT_NE(text.find("peer_ended 1"), std::string::npos) << text;
    const std::string lead = "peer self participant ";
    const size_t at = text.find(lead);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string guid = text.substr(at + lead.size(), 32);
    std::string prefix;
    for (size_t i = 0; i < 24; i += 2)
        prefix += (i == 0 ? "" : ":") + guid.substr(i, 2);

    std::vector<std::vector<unsigned char>> payloads;
    std::istringstream frames(tshark("-r " + captureFile + " -Y 'rtps.guidPrefix.src == " + prefix +
                                     " && rtps.sm.wrEntityId == 0x000200c2' -T fields -e udp.payload"));
    std::string frame;
    while (std::getline(frames, frame)) {
        for (const auto &payload : payloadsFrom(fromHex(frame), 0x000200c2u))
            payloads.push_back(payload);
    }
    ASSERT_FALSE(payloads.empty()) << "no liveliness DATA from Cyclone in " << captureFile << "\n" << text;
    const uint32_t words[3] = {(uint32_t)strtoul(guid.substr(0, 8).c_str(), nullptr, 16),
                               (uint32_t)strtoul(guid.substr(8, 8).c_str(), nullptr, 16),
                               (uint32_t)strtoul(guid.substr(16, 8).c_str(), nullptr, 16)};
    for (const auto &payload : payloads) {
        PRESInterParticipantData read;
        int32_t dataLength = -1;
        ASSERT_TRUE(deserialize(payload, "1", &read, &dataLength));
        EXPECT_EQ(PRES_INTER_PARTICIPANT_KIND_AUTOMATIC, read.kind);
        EXPECT_EQ(words[0], read.hostId);
        EXPECT_EQ(words[1], read.appId);
        EXPECT_EQ(words[2], read.instanceId);
        EXPECT_EQ(1, dataLength);
        EXPECT_FALSE(deserialize(payload, "0", &read, &dataLength)) << "no room for Cyclone's one octet";
    }
    unlink(captureFile.c_str());
    rmdir(directory);
}

} // namespace
} // namespace cyclone_liveliness_test
