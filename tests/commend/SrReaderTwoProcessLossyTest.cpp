#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "commend/FacadeFixture.h"
#include "commend/LossyTransport.h"
#include "commend/SrReaderService.h"
#include "support/SelfProcess.h"
#include "support/TempPath.h"
#include "support/TestDomain.h"

namespace sr_reader_two_process_lossy_test {

/*
 * The reliable reader in this process, a scripted writer in another, over
 * UDPv4 loopback with the seeded lossy plug-in both ways: the writer's
 * DATA are dropped, duplicated and reordered, the reader's ACKNACKs
 * dropped and duplicated. The writer sends a window of samples, a
 * HEARTBEAT after each burst, and repairs what the ACKNACKs name. Every
 * one of the 10 000 samples is delivered once, the commits never go back,
 * no loss is reported, and every number an ACKNACK names was dropped or
 * delayed on the way.
 */
namespace {

const char *const kRoleVariable = "QEL_COMMEND_LOSSY_SR_WRITER";
const uint32_t kReaderId = 0x107;
const uint32_t kWriterId = 0x102;
const MIGRtpsGuidPrefix kReaderPrefix = {0x0A, 0x0B, 0x0C};
const MIGRtpsGuidPrefix kWriterPrefix = {0xB1, 0xB2, 0xB3};
const int64_t kCount = 10000;
const int64_t kWindow = 200; /* below the reader's receive window of 256 */

struct SrReception {
    std::mutex mutex;
    std::vector<int64_t> delivered;
    std::vector<int64_t> commits;
    uint64_t lost = 0;
};

SrReception *g_sr = nullptr;

/* Each delivery names the next relevant number: the commit point, with those of onCommitData. */
QELBool onNewData(COMMENDReaderSampleListener *, void *, void *nextRelevant, const MIGGeneratorSample *sample, int32_t,
                  const QELNtpTime *, const void *, REDAWorker *)
{
    std::lock_guard<std::mutex> hold(g_sr->mutex);
    g_sr->delivered.push_back(REDASequenceNumber_toInt64(&sample->writerSn));
    g_sr->commits.push_back(REDASequenceNumber_toInt64(static_cast<const REDASequenceNumber *>(nextRelevant)));
    return QEL_TRUE;
}
void onLostData(COMMENDReaderSampleListener *, const REDASequenceNumber *below, int32_t, const QELNtpTime *,
                uint32_t count, const void *, REDAWorker *)
{
    std::lock_guard<std::mutex> hold(g_sr->mutex);
    g_sr->lost += count;
    g_sr->commits.push_back(REDASequenceNumber_toInt64(below));
}
void onCommitData(COMMENDReaderSampleListener *, const REDASequenceNumber *below, int32_t, const QELNtpTime *,
                  const void *, REDAWorker *)
{
    std::lock_guard<std::mutex> hold(g_sr->mutex);
    g_sr->commits.push_back(REDASequenceNumber_toInt64(below));
}
int32_t onGetFreeCount(COMMENDReaderSampleListener *, const void *, REDAWorker *)
{
    return 1000000;
}
void onActivity(COMMENDReaderActivityListener *, const void *, REDAWorker *) {}
QELBool onStateRequest(COMMENDReaderActivityListener *, QELNtpTime *, QELNtpTime *, const QELNtpTime *, const void *,
                       REDAWorker *)
{
    return QEL_FALSE; /* answer at once */
}
void onFirstHeartbeat(COMMENDReaderActivityListener *, const void *, const REDASequenceNumber *, REDAWorker *) {}

void largeBuffers(HUVA_Transport_UDP_Property_t *property)
{
    property->recv_socket_buffer_size = 4 * 1024 * 1024;
    property->send_socket_buffer_size = 1024 * 1024;
}

struct SrLossCase {
    const char *name;
    uint32_t seed;
    uint32_t dataDropPpm;
    uint32_t ackDropPpm;
    uint32_t duplicatePpm;
    uint32_t holdPpm;
};

class SrReaderTwoProcessLossy : public FacadeFixture, public ::testing::WithParamInterface<SrLossCase> {
protected:
    void SetUp() override
    {
        FacadeFixture::SetUp();
        g_sr = &reception;
    }
    void TearDown() override
    {
        g_sr = nullptr;
        FacadeFixture::TearDown();
    }
    void configureUdp(HUVA_Transport_UDP_Property_t *property) override { largeBuffers(property); }
    HUVA_Transport_Plugin *wrapUdp(HUVA_Transport_Plugin *plugin) override
    {
        lossy.reset(new LossyTransport(plugin, GetParam().seed * 2 + 1));
        lossy->dropPpm = GetParam().ackDropPpm;
        lossy->duplicatePpm = GetParam().duplicatePpm;
        return &lossy->base;
    }

    std::unique_ptr<LossyTransport> lossy;
    SrReception reception;
};

} // namespace

TEST_P(SrReaderTwoProcessLossy, EverySampleDeliveredOnceCommitsMonotonicNacksNameOnlyDropped)
{
    const SrLossCase &c = GetParam();
    SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(c.seed));
    COMMENDActiveFacadeProperty property = defaultActiveFacadeProperty();
    COMMENDActiveFacade *facade = COMMENDActiveFacade_new(factory, activeDatabase, tableArea, clock, clock, nullptr,
                                                          &property, configurator, nullptr, nullptr, nullptr, worker);
    ASSERT_NE(nullptr, facade);
    REDAExclusiveArea *recordArea = REDADatabase_createExclusiveArea(database, 20, worker);
    COMMENDSrReaderService *service = COMMENDSrReaderService_new(database, &facade->base, nullptr, tableArea, worker);
    ASSERT_NE(nullptr, service);

    COMMENDReaderSampleListener sample;
    memset(&sample, 0, sizeof(sample));
    sample.onNewData = onNewData;
    sample.onLostData = onLostData;
    sample.onCommitData = onCommitData;
    sample.onGetFreeCount = onGetFreeCount;
    COMMENDReaderActivityListener activity;
    memset(&activity, 0, sizeof(activity));
    activity.onRemoteWriterActive = onActivity;
    activity.onRemoteWriterInactive = onActivity;
    activity.onStateRequest = onStateRequest;
    activity.onFirstHeartbeat = onFirstHeartbeat;

    const uint32_t readerPort = freeUdpPort(udp);
    /* Bound by the writer's process once it starts: no other socket may take it meanwhile. */
    const uint32_t writerPort = TestDomain_port("SrReaderTwoProcessLossy", 200);
    ASSERT_NE(0u, readerPort);
    ASSERT_NE(0u, writerPort);
    COMMENDSrReaderServiceReliableReaderProperty readerProperty;
    memset(&readerProperty, 0, sizeof(readerProperty));
    readerProperty.base.unicastLocators[0] = loopbackLocator(readerPort).locator;
    readerProperty.base.unicastLocatorCount = 1;
    readerProperty.nackPeriod = QELNtpTime{0, 0x19999999u}; /* 100 ms */
    readerProperty.receiveWindowSize = 256;
    readerProperty.initialBitmapCount = 4;
    REDAWeakReference reader = REDA_WEAK_REFERENCE_INITIALIZER;
    ASSERT_TRUE(service->base.createReader(&service->base, &reader, kReaderId, nullptr, &sample, &activity, nullptr,
                                           &readerProperty, recordArea, worker));
    COMMENDSrReaderServiceRemoteWriterProperty writerProperty;
    memset(&writerProperty, 0, sizeof(writerProperty));
    writerProperty.windowLimit = -1;
    writerProperty.nackBitsLimit = -1;
    writerProperty.unicastLocators[0] = loopbackLocator(writerPort).locator;
    writerProperty.unicastLocatorCount = 1;
    writerProperty.lastAvailableSn = REDASequenceNumber{-1, 0xFFFFFFFFu};
    writerProperty.lastReceivedSn = REDASequenceNumber{-1, 0xFFFFFFFFu};
    const MIGRtpsGuid writerGuid = {kWriterPrefix, kWriterId};
    const unsigned char key[16] = {1};
    const unsigned char reference[16] = {9};
    ASSERT_TRUE(service->base.assertRemoteWriter(&service->base, kReaderId, &writerGuid, key, reference,
                                                 &writerProperty, worker));

    const std::string resultFile = testTempPath("commend_lossy_sr.txt");
    char value[700];
    snprintf(value, sizeof(value), "%u:%u:%u:%u:%u:%u:%s", (unsigned)readerPort, (unsigned)writerPort, (unsigned)c.seed,
             (unsigned)c.dataDropPpm, (unsigned)c.duplicatePpm, (unsigned)c.holdPpm, resultFile.c_str());
    const pid_t writer =
        SelfProcess_start("test_commend", "SrLossyWriter.RepairsWhatTheReaderNacks", kRoleVariable, value);
    ASSERT_GT(writer, 0);
    int status = -1;
    ASSERT_EQ(writer, waitpid(writer, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer process failed: " << status;

    /* What the writer saw: its drops and delays, and every number the ACKNACKs named that it never lost. */
    std::ifstream results(resultFile);
    uint64_t dropped = 0, delayed = 0, nacked = 0, nackedNotLost = 0, finalBase = 0;
    results >> dropped >> delayed >> nacked >> nackedNotLost >> finalBase;
    results.close();
    remove(resultFile.c_str());
    EXPECT_EQ((uint64_t)kCount + 1, finalBase) << "the writer never saw every sample acknowledged";
    EXPECT_LT(0u, dropped);
    EXPECT_LE(dropped, nacked);
    EXPECT_EQ(0u, nackedNotLost) << "sequence numbers NACKed but never dropped nor delayed";
    EXPECT_LT(0u, lossy->drops.load()) << "no ACKNACK was dropped";

    ASSERT_TRUE(eventually([this] {
        std::lock_guard<std::mutex> hold(reception.mutex);
        return reception.delivered.size() >= (size_t)kCount;
    }));
    {
        std::lock_guard<std::mutex> hold(reception.mutex);
        std::vector<int64_t> delivered = reception.delivered;
        std::sort(delivered.begin(), delivered.end());
        ASSERT_EQ((size_t)kCount, delivered.size()) << "a sample delivered twice";
        for (int64_t i = 0; i < kCount; ++i) {
            ASSERT_EQ(i + 1, delivered[(size_t)i]);
        }
        EXPECT_TRUE(std::is_sorted(reception.commits.begin(), reception.commits.end()));
        EXPECT_FALSE(reception.commits.empty());
        EXPECT_EQ(kCount + 1, reception.commits.empty() ? 0 : reception.commits.back()) << "the last commit point";
        EXPECT_EQ(0u, reception.lost);
    }
    ASSERT_TRUE(service->base.shutdown(&service->base, worker));
    /* The facade's event and receive threads use the service's cursors: they stop before the service goes. */
    ASSERT_TRUE(COMMENDActiveFacade_preShutdownWakeup(facade, worker));
    ASSERT_TRUE(service->base.deleteService(&service->base, worker));
    ASSERT_TRUE(COMMENDActiveFacade_shutdown(facade, worker));
    COMMENDActiveFacade_delete(facade, worker);
    REDADatabase_releaseExclusiveArea(database, recordArea, worker);
}

/* Fixed seeds: a failure replays with its seed. */
INSTANTIATE_TEST_SUITE_P(Seeds, SrReaderTwoProcessLossy,
                         ::testing::Values(SrLossCase{"drops", 1, 100000, 100000, 0, 0},
                                           SrLossCase{"dropsDuplicatesReorders", 7, 50000, 100000, 20000, 20000},
                                           SrLossCase{"heavy", 2024, 300000, 300000, 50000, 50000}),
                         [](const ::testing::TestParamInfo<SrLossCase> &info) { return info.param.name; });

namespace {

/* One ACKNACK the reader sent: its base and the numbers its set names. */
struct AckNack {
    int64_t base = 0;
    std::vector<int64_t> named;
};

uint32_t read32(const unsigned char *p, bool little)
{
    return little ? (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24
                  : (uint32_t)p[3] | (uint32_t)p[2] << 8 | (uint32_t)p[1] << 16 | (uint32_t)p[0] << 24;
}

/* The ACKNACKs of one RTPS message; anything else is passed over. */
std::vector<AckNack> ackNacksOf(const unsigned char *bytes, size_t length)
{
    std::vector<AckNack> out;
    size_t at = 20;
    while (at + 4 <= length) {
        const uint8_t id = bytes[at];
        const bool little = (bytes[at + 1] & 1) != 0;
        const size_t size =
            little ? (size_t)(bytes[at + 2] | bytes[at + 3] << 8) : (size_t)(bytes[at + 3] | bytes[at + 2] << 8);
        const unsigned char *body = bytes + at + 4;
        if (at + 4 + size > length) {
            break;
        }
        if (id == MIG_RTPS_ACKNACK && size >= 24) {
            AckNack ack;
            ack.base = (int64_t)(int32_t)read32(body + 8, little) * 4294967296LL + read32(body + 12, little);
            const uint32_t numBits = read32(body + 16, little);
            for (uint32_t i = 0; i < numBits && 20 + 4 * (i / 32) + 4 <= size; ++i) {
                if (read32(body + 20 + 4 * (i / 32), little) & (1u << (31 - i % 32))) {
                    ack.named.push_back(ack.base + i);
                }
            }
            out.push_back(ack);
        }
        if (size == 0) {
            break;
        }
        at += 4 + size;
    }
    return out;
}

/* The scripted writer: the passive facade's generator through the lossy plug-in, ACKNACKs on a plain socket. */
class SrLossyWriter : public FacadeFixture {
protected:
    void configureUdp(HUVA_Transport_UDP_Property_t *property) override { largeBuffers(property); }
    HUVA_Transport_Plugin *wrapUdp(HUVA_Transport_Plugin *plugin) override
    {
        const char *role = getenv(kRoleVariable);
        unsigned seed = 0;
        if (role != nullptr) {
            sscanf(role, "%*u:%*u:%u", &seed);
        }
        lossy.reset(new LossyTransport(plugin, seed));
        return &lossy->base;
    }
    bool begin()
    {
        return MIGGenerator_beginMessage(facade->base.generator, MIG_GENERATOR_ENDIAN_LITTLE, nullptr, &destination, 1,
                                         0, nullptr, worker)
                   ? true
                   : false;
    }
    bool data(int64_t sn)
    {
        unsigned char bytes[12] = {0, 1, 0, 0};
        for (int i = 4; i < 12; ++i) {
            bytes[i] = (unsigned char)(sn * 3 + i);
        }
        MIGGeneratorSample s;
        memset(&s, 0, sizeof(s));
        s.writerSn = REDASequenceNumber_fromInt64(sn);
        s.secondSn = s.writerSn;
        s.flags = MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_D;
        s.data.length = (int32_t)sizeof(bytes);
        s.data.pointer = (char *)bytes;
        s.batchSampleCount = 1;
        int32_t size = 0;
        if (!begin() || !MIGGenerator_addData(facade->base.generator, &size, &reader, kWriterId, &s, 0, worker) ||
            !MIGGenerator_finishMessage(facade->base.generator, worker)) {
            return false;
        }
        if (lossy->lastSendDropped()) {
            lost.insert(sn);
            ++dropCount;
        } else if (lossy->lastSendHeld()) {
            lost.insert(sn);
            ++delayCount;
        }
        return true;
    }
    bool heartbeat(int64_t first, int64_t last)
    {
        const REDASequenceNumber f = REDASequenceNumber_fromInt64(first), l = REDASequenceNumber_fromInt64(last);
        return begin() &&
               MIGGenerator_addHeartbeat(facade->base.generator, 0, &reader, kWriterId, &f, &l, &f, &l,
                                         ++heartbeatCount, MIG_GENERATOR_HEARTBEAT_KIND_NORMAL, worker) &&
               MIGGenerator_finishMessage(facade->base.generator, worker);
    }
    /* The ACKNACKs that arrive within the wait, then those already queued. */
    std::vector<AckNack> receive(int socket, int waitMs)
    {
        std::vector<AckNack> out;
        unsigned char buffer[65536];
        pollfd p = {socket, POLLIN, 0};
        for (int timeout = waitMs; poll(&p, 1, timeout) > 0; timeout = 0) {
            const ssize_t n = recv(socket, buffer, sizeof(buffer), 0);
            if (n <= 0) {
                break;
            }
            for (const AckNack &a : ackNacksOf(buffer, (size_t)n)) {
                out.push_back(a);
            }
        }
        return out;
    }

    std::unique_ptr<LossyTransport> lossy;
    COMMENDPassiveFacade *facade = nullptr;
    REDAWeakReference destination = REDA_WEAK_REFERENCE_INITIALIZER;
    MIGRtpsGuid reader = {kReaderPrefix, kReaderId};
    std::set<int64_t> lost; /* dropped or delayed at least once */
    uint64_t dropCount = 0;
    uint64_t delayCount = 0;
    uint32_t heartbeatCount = 0;
};

} // namespace

TEST_F(SrLossyWriter, RepairsWhatTheReaderNacks)
{
    const char *role = getenv(kRoleVariable);
    if (role == nullptr) {
        GTEST_SKIP() << "run by the two-process reliable test only";
    }
    unsigned readerPort = 0, writerPort = 0, seed = 0, dropPpm = 0, duplicatePpm = 0, holdPpm = 0;
    char path[512] = {0};
    ASSERT_EQ(7, sscanf(role, "%u:%u:%u:%u:%u:%u:%511s", &readerPort, &writerPort, &seed, &dropPpm, &duplicatePpm,
                        &holdPpm, path));
    lossy->dropPpm = dropPpm;
    lossy->duplicatePpm = duplicatePpm;
    lossy->holdPpm = holdPpm;

    const int replies = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_LE(0, replies);
    sockaddr_in at;
    memset(&at, 0, sizeof(at));
    at.sin_family = AF_INET;
    at.sin_port = htons((uint16_t)writerPort);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(replies, (const sockaddr *)&at, sizeof(at)));
    const int bufferSize = 4 * 1024 * 1024;
    setsockopt(replies, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof(bufferSize));

    COMMENDActiveFacadeProperty property = defaultActiveFacadeProperty();
    property.base.hostId = kWriterPrefix.hostId;
    property.base.appId = kWriterPrefix.appId;
    property.base.instanceId = kWriterPrefix.instanceId;
    facade = COMMENDPassiveFacade_new(factory, database, tableArea, clock, clock, &property.base, configurator, worker);
    ASSERT_NE(nullptr, facade);
    const QELNetioLocatorInfo target = loopbackLocator(readerPort);
    ASSERT_TRUE(QELNetioSender_addDestination(facade->base.sender, nullptr, nullptr, nullptr, 0, &destination, nullptr,
                                              &target, worker));

    int64_t next = 1;
    int64_t acknowledged = 1;
    uint64_t nacked = 0, nackedNotLost = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (acknowledged <= kCount && std::chrono::steady_clock::now() < deadline) {
        while (next <= kCount && next < acknowledged + kWindow) {
            ASSERT_TRUE(data(next++));
        }
        ASSERT_TRUE(heartbeat(1, next - 1));
        for (const AckNack &ack : receive(replies, 20)) {
            acknowledged = std::max(acknowledged, ack.base);
            for (int64_t missing : ack.named) {
                ++nacked;
                nackedNotLost += lost.count(missing) == 0 ? 1 : 0;
                ASSERT_TRUE(data(missing));
            }
        }
    }
    lossy->flush(worker);
    QELNetioSender_removeDestination(facade->base.sender, nullptr, &destination, worker);
    ASSERT_TRUE(COMMENDPassiveFacade_delete(facade, worker));
    close(replies);
    std::ofstream out(path);
    out << dropCount << " " << delayCount << " " << nacked << " " << nackedNotLost << " " << acknowledged << "\n";
}

} // namespace sr_reader_two_process_lossy_test
