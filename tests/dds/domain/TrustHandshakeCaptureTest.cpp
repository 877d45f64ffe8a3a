/*
 * Two secure participants of ours, each in a process of its own, with the
 * test suite library, in a network namespace of their own: they find each
 * other over UDPv4 loopback and authenticate over the trust channel while
 * tshark captures the namespace's traffic. A host without a namespace of its
 * own (root and iproute2) or without tshark skips the test.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>

#include "dds/domain/DomainParticipant.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/MockTrustSuiteProbe.h"
#include "dds/domain/TrustPluginsI.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "interop/InteropSupport.h"

namespace trust_capture {
namespace {

using interop::Capture;
using interop::now;
using interop::Report;
using interop::run;
using interop::runReportingChild;
using interop::tshark;

const int kSkip = 77;
const DDS_Long kDomain = 221; /* this test's alone */
const char kPrefix[] = "com.qel.serv.secure";

/* One participant with the test suite and the default discovery plug-ins, reaching its peer over loopback. */
DDS_DomainParticipant *createSecureParticipant(DDS_DomainParticipantFactory *factory)
{
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    auto add = [&qos](const std::string &name, const std::string &value) {
        DDS_PropertyQosPolicyHelper_assert_property(&qos.property, name.c_str(), value.c_str(), DDS_BOOLEAN_FALSE);
    };
    add("com.qel.serv.load_plugin", kPrefix);
    add(std::string(kPrefix) + ".library", QEL_TRUST_MOCK_SUITE_PATH);
    add(std::string(kPrefix) + ".create_function", "QELTest_MockTrustSuite_create");
    add("dds.transport.UDPv4.builtin.ignore_loopback_interface", "0");
    qos.transport_builtin.mask = 1;
    DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers, "builtin.udpv4://127.0.0.1", ',');
    DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
    DDS_DomainParticipant *participant =
        DDS_DomainParticipantFactory_create_participant(factory, kDomain, &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    return participant;
}

/* A or B: authenticates its peer, then reports its suite's calls and keeps answering a while for the peer. */
int runParticipant(const Report &report, const std::string &name)
{
    MockSuiteProbe probe;
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant = factory != nullptr ? createSecureParticipant(factory) : nullptr;
    if (participant == nullptr || probe.calls == nullptr) {
        report.put("failed", name + " has no secure participant");
        return 1;
    }
    TrustPluginSuite *suite = DDS_DomainParticipant_getTrustPlugins(participant)->suite;
    const double deadline = now() + 30;
    std::string calls;
    while (now() < deadline) {
        calls = probe.calls(suite);
        if (calls.find("get_shared_secret") != std::string::npos) {
            break;
        }
        usleep(50000);
    }
    /* The peer may still wait for this side's last message, which goes out when its repeat arrives. */
    usleep(1500000);
    /* Only the authentication's calls: a report line stays below PIPE_BUF, so the two processes' do not mix. */
    std::istringstream all{std::string(probe.calls(suite))};
    std::string kept, call;
    while (std::getline(all, call, ',')) {
        if (call.find("handshake") != std::string::npos || call == "validate_remote_identity" ||
            call == "get_shared_secret") {
            kept += (kept.empty() ? "" : ",") + call;
        }
    }
    report.put(name + "_calls", kept);
    report.put(name + "_deleted",
               DDS_DomainParticipantFactory_delete_participant(factory, participant) == DDS_RETCODE_OK);
    return 0;
}

int inNamespace(const std::string &captureFile, const Report &report)
{
    if (unshare(CLONE_NEWNET) != 0 || !run("ip link set lo up")) {
        return kSkip;
    }
    Capture capture;
    if (!capture.start("lo", captureFile)) {
        report.put("failed", std::string("tshark did not start capturing"));
        return 1;
    }
    pid_t children[2] = {-1, -1};
    const char *const names[2] = {"a", "b"};
    for (int i = 0; i < 2; ++i) {
        children[i] = fork();
        if (children[i] == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            alarm(60);
            const int status = runParticipant(report, names[i]);
            fflush(nullptr);
            _exit(status);
        }
    }
    int failed = 0;
    for (int i = 0; i < 2; ++i) {
        int status = -1;
        waitpid(children[i], &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            report.put("failed", std::string(names[i]) + " ended with " + std::to_string(status));
            ++failed;
        }
    }
    capture.stop();
    return failed == 0 ? 0 : 1;
}

/* Where the names stand in the comma-separated list of calls, in this order. */
bool inOrder(const std::string &calls, std::initializer_list<const char *> names)
{
    const std::string list = "," + calls + ",";
    size_t position = 0;
    for (const char *name : names) {
        position = list.find("," + std::string(name) + ",", position);
        if (position == std::string::npos) {
            return false;
        }
    }
    return true;
}

TEST(TrustHandshakeCapture, TwoProcessesAuthenticateOverTheChannelAndTheAnalyzerFindsNothingMalformed)
{
    if (geteuid() != 0 || !run("ip -V")) {
        GTEST_SKIP() << "no network namespace of our own here (needs root and iproute2)";
    }
    if (!haveTshark()) {
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    }
    char directory[] = "/tmp/qel-trust-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    /* tshark's capture helper drops its privileges: the file's directory must be open to it. */
    chmod(directory, 0777);
    const std::string captureFile = std::string(directory) + "/capture.pcapng";
    std::string text;
    int exitStatus = -1;
    fflush(nullptr);
    ASSERT_TRUE(runReportingChild(
        90, [&captureFile](const Report &report) { return inNamespace(captureFile, report); }, &text, &exitStatus));
    if (exitStatus == kSkip) {
        rmdir(directory);
        GTEST_SKIP() << "no network namespace of our own here (unshare refused)";
    }
    std::map<std::string, std::string> found;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        found[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    EXPECT_EQ(exitStatus, 0) << text;
    EXPECT_EQ(found.count("failed"), 0u) << text;
    const std::string &a = found["a_calls"];
    const std::string &b = found["b_calls"];
    /* The one that begins ends on the final message (5), the other on plain success (0); nothing failed. */
    const bool aBegins = a.find("begin_handshake_request") != std::string::npos;
    const std::string &initiator = aBegins ? a : b;
    const std::string &replier = aBegins ? b : a;
    EXPECT_TRUE(inOrder(initiator, {"validate_remote_identity", "begin_handshake_request", "process_handshake",
                                    "process_handshake=5", "get_shared_secret"}))
        << text;
    EXPECT_TRUE(inOrder(replier, {"validate_remote_identity", "begin_handshake_reply", "process_handshake",
                                  "process_handshake=0", "get_shared_secret"}))
        << text;
    EXPECT_EQ(text.find("process_handshake=1"), std::string::npos) << text;
    EXPECT_EQ(found["a_deleted"], "1") << text;
    EXPECT_EQ(found["b_deleted"], "1") << text;

    /* Our transport's ping is 16 octets, no RTPS header a dissector accepts: it is left out of the check. */
    const std::string malformed =
        tshark("-r " + captureFile +
               " -Y '_ws.malformed && !(udp.payload == 52:54:50:53:02:01:01:01:48:55:56:41:50:49:4e:47)'"
               " -T fields -e frame.number");
    EXPECT_EQ(malformed, "");
    /* The handshake went over the wire: the stateless message writer's DATA (entity id 0x000201c3). */
    const std::string handshakes =
        tshark("-r " + captureFile + " -Y 'rtps.sm.wrEntityId == 0x000201c3' -T fields -e frame.number");
    EXPECT_NE(handshakes, "");
    if (!HasFailure()) {
        unlink(captureFile.c_str());
        rmdir(directory);
    } else {
        printf("capture kept in %s\n", captureFile.c_str());
    }
}

} // namespace
} // namespace trust_capture
