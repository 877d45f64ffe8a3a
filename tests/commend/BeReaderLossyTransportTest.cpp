#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "commend/BeReaderService.h"
#include "commend/FacadeFixture.h"
#include "commend/LossyTransport.h"
#include "support/SelfProcess.h"
#include "support/TempPath.h"

namespace be_reader_lossy_transport_test {

/*
 * A writer in another process sends 12-byte samples, one a message, through
 * a seeded lossy plug-in in front of UDPv4; the best-effort reader in this
 * process reports as lost exactly the samples the plug-in dropped, and
 * delivers every other one in order. The writer writes the numbers it lost
 * to a file the reader's test reads back.
 */
namespace {

const char *const kRoleVariable = "QEL_COMMEND_LOSSY_BE_WRITER";
const uint32_t kReaderId = 0x107;
const uint32_t kWriterId = 0x102;
const MIGRtpsGuidPrefix kReaderPrefix = {0x0A, 0x0B, 0x0C};
const MIGRtpsGuidPrefix kWriterPrefix = {0xB1, 0xB2, 0xB3};
const int64_t kCount = 3000;
const int64_t kMarkerSn = kCount + 1;

struct Reception {
    std::mutex mutex;
    std::vector<int64_t> delivered;
    uint64_t lost = 0;
    int lostReports = 0;
    bool markerSeen = false;
};

Reception *g_reception = nullptr;

QELBool onNewData(COMMENDReaderSampleListener *, void *, void *, const MIGGeneratorSample *sample, int32_t,
                  const QELNtpTime *, const void *, REDAWorker *)
{
    const int64_t sn = REDASequenceNumber_toInt64(&sample->writerSn);
    std::lock_guard<std::mutex> hold(g_reception->mutex);
    if (sn == kMarkerSn) {
        g_reception->markerSeen = true;
    } else {
        g_reception->delivered.push_back(sn);
    }
    return QEL_TRUE;
}

void onLostData(COMMENDReaderSampleListener *, const REDASequenceNumber *, int32_t, const QELNtpTime *, uint32_t count,
                const void *, REDAWorker *)
{
    std::lock_guard<std::mutex> hold(g_reception->mutex);
    g_reception->lost += count;
    ++g_reception->lostReports;
}

/* Large socket buffers on both sides: the kernel must lose nothing of its own. */
void largeBuffers(HUVA_Transport_UDP_Property_t *property)
{
    property->recv_socket_buffer_size = 4 * 1024 * 1024;
    property->send_socket_buffer_size = 1024 * 1024;
}

struct LossCase {
    uint32_t seed;
    uint32_t dropPpm;
};

class BeReaderLossyTransport : public FacadeFixture, public ::testing::WithParamInterface<LossCase> {
protected:
    void SetUp() override
    {
        FacadeFixture::SetUp();
        g_reception = &reception;
    }
    void TearDown() override
    {
        g_reception = nullptr;
        FacadeFixture::TearDown();
    }
    void configureUdp(HUVA_Transport_UDP_Property_t *property) override { largeBuffers(property); }

    Reception reception;
};

std::set<int64_t> readNumbers(const std::string &path)
{
    std::set<int64_t> out;
    std::ifstream in(path);
    for (int64_t value; in >> value;) {
        out.insert(value);
    }
    return out;
}

} // namespace

TEST_P(BeReaderLossyTransport, LostCountsEqualTheDrops)
{
    SCOPED_TRACE("seed " + std::to_string(GetParam().seed));
    COMMENDActiveFacadeProperty property = defaultActiveFacadeProperty();
    COMMENDActiveFacade *facade = COMMENDActiveFacade_new(factory, activeDatabase, tableArea, clock, clock, nullptr,
                                                          &property, configurator, nullptr, nullptr, nullptr, worker);
    ASSERT_NE(nullptr, facade);
    REDAExclusiveArea *recordArea = REDADatabase_createExclusiveArea(database, 20, worker);
    COMMENDBeReaderService *service = COMMENDBeReaderService_new(database, &facade->base, nullptr, tableArea, worker);
    ASSERT_NE(nullptr, service);
    COMMENDReaderSampleListener listener;
    memset(&listener, 0, sizeof(listener));
    listener.onNewData = onNewData;
    listener.onLostData = onLostData;
    COMMENDSrReaderServiceReaderProperty readerProperty;
    memset(&readerProperty, 0, sizeof(readerProperty));
    REDAWeakReference reader;
    ASSERT_TRUE(service->base.createReader(&service->base, &reader, kReaderId, nullptr, &listener, nullptr, nullptr,
                                           &readerProperty, recordArea, worker));
    const uint32_t port = freeUdpPort(udp);
    ASSERT_NE(0u, port);
    COMMENDBeReaderServiceRemoteWriterProperty remote;
    memset(&remote, 0, sizeof(remote));
    remote.locators[0] = loopbackLocator(port).locator;
    remote.locatorCount = 1;
    const MIGRtpsGuid writerGuid = {kWriterPrefix, kWriterId};
    const unsigned char key[16] = {1};
    ASSERT_TRUE(
        service->base.assertRemoteWriter(&service->base, kReaderId, &writerGuid, key, nullptr, &remote, worker));

    const std::string dropFile = testTempPath("commend_lossy_be.txt");
    char value[600];
    snprintf(value, sizeof(value), "%u:%u:%u:%s", (unsigned)port, (unsigned)GetParam().seed,
             (unsigned)GetParam().dropPpm, dropFile.c_str());
    const pid_t writer =
        SelfProcess_start("test_commend", "BeLossyWriter.SendsThroughTheLossyPlugin", kRoleVariable, value);
    ASSERT_GT(writer, 0);
    int status = -1;
    ASSERT_EQ(writer, waitpid(writer, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer process failed: " << status;
    ASSERT_TRUE(eventually([this] {
        std::lock_guard<std::mutex> hold(reception.mutex);
        return reception.markerSeen;
    }));
    const std::set<int64_t> dropped = readNumbers(dropFile);
    remove(dropFile.c_str());
    {
        std::lock_guard<std::mutex> hold(reception.mutex);
        EXPECT_FALSE(dropped.empty());
        ASSERT_FALSE(reception.delivered.empty());
        /* The reader learns of the writer from its first sample: drops before that one are no loss it can see. */
        const uint64_t visible = (uint64_t)std::count_if(dropped.begin(), dropped.end(),
                                                         [&](int64_t sn) { return sn > reception.delivered.front(); });
        EXPECT_EQ(visible, reception.lost);
        EXPECT_LE(reception.lostReports, (int)visible);
        /* Every sample not dropped is delivered, in order. */
        std::vector<int64_t> expected;
        for (int64_t sn = 1; sn <= kCount; ++sn) {
            if (dropped.count(sn) == 0) {
                expected.push_back(sn);
            }
        }
        EXPECT_EQ(expected, reception.delivered);
    }
    ASSERT_TRUE(service->base.shutdown(&service->base, worker));
    ASSERT_TRUE(service->base.deleteService(&service->base, worker));
    ASSERT_TRUE(endFacade(facade));
    REDADatabase_releaseExclusiveArea(database, recordArea, worker);
}

/* Fixed seeds: a failure replays. Light loss, heavy loss and runs of drops. */
INSTANTIATE_TEST_SUITE_P(Seeds, BeReaderLossyTransport,
                         ::testing::Values(LossCase{1, 10000}, LossCase{7, 100000}, LossCase{2024, 500000}),
                         [](const ::testing::TestParamInfo<LossCase> &info) {
                             return "seed" + std::to_string(info.param.seed);
                         });

namespace {

/* Writer side: the passive facade's generator and sender, through the lossy plug-in. */
class BeLossyWriter : public FacadeFixture {
protected:
    void configureUdp(HUVA_Transport_UDP_Property_t *property) override { largeBuffers(property); }
    HUVA_Transport_Plugin *wrapUdp(HUVA_Transport_Plugin *plugin) override
    {
        const char *role = getenv(kRoleVariable);
        unsigned seed = 0;
        if (role != nullptr) {
            sscanf(role, "%*u:%u", &seed);
        }
        lossy.reset(new LossyTransport(plugin, seed));
        return &lossy->base;
    }
    bool send(int64_t sn)
    {
        std::vector<unsigned char> bytes = {0, 1, 0, 0};
        for (int i = 0; i < 8; ++i) {
            bytes.push_back((unsigned char)(sn * 7 + i));
        }
        MIGGeneratorSample s;
        memset(&s, 0, sizeof(s));
        s.writerSn = REDASequenceNumber_fromInt64(sn);
        s.secondSn = s.writerSn;
        s.flags = MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_D;
        s.data.length = (int32_t)bytes.size();
        s.data.pointer = (char *)bytes.data();
        s.batchSampleCount = 1;
        const MIGRtpsGuid reader = {kReaderPrefix, kReaderId};
        int32_t size = 0;
        return MIGGenerator_beginMessage(facade->base.generator, MIG_GENERATOR_ENDIAN_LITTLE, nullptr, &destination, 1,
                                         0, nullptr, worker) &&
               MIGGenerator_addData(facade->base.generator, &size, &reader, kWriterId, &s, 0, worker) &&
               MIGGenerator_finishMessage(facade->base.generator, worker);
    }

    std::unique_ptr<LossyTransport> lossy;
    COMMENDPassiveFacade *facade = nullptr;
    REDAWeakReference destination = REDA_WEAK_REFERENCE_INITIALIZER;
};

} // namespace

TEST_F(BeLossyWriter, SendsThroughTheLossyPlugin)
{
    const char *role = getenv(kRoleVariable);
    if (role == nullptr) {
        GTEST_SKIP() << "run by the lossy best-effort test only";
    }
    unsigned port = 0, seed = 0, dropPpm = 0;
    char path[512] = {0};
    ASSERT_EQ(4, sscanf(role, "%u:%u:%u:%511s", &port, &seed, &dropPpm, path));
    lossy->dropPpm = dropPpm;
    COMMENDActiveFacadeProperty property = defaultActiveFacadeProperty();
    property.base.hostId = kWriterPrefix.hostId;
    property.base.appId = kWriterPrefix.appId;
    property.base.instanceId = kWriterPrefix.instanceId;
    facade = COMMENDPassiveFacade_new(factory, database, tableArea, clock, clock, &property.base, configurator, worker);
    ASSERT_NE(nullptr, facade);
    const QELNetioLocatorInfo target = loopbackLocator(port);
    ASSERT_TRUE(QELNetioSender_addDestination(facade->base.sender, nullptr, nullptr, nullptr, 0, &destination, nullptr,
                                              &target, worker));
    std::ofstream dropped(path);
    for (int64_t sn = 1; sn <= kCount; ++sn) {
        ASSERT_TRUE(send(sn));
        if (lossy->lastSendDropped()) {
            dropped << sn << "\n";
        }
        if (sn % 50 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    dropped.close();
    /* The marker goes through untouched, three times: the reader then knows of every drop before it. */
    lossy->enabled = false;
    for (int repeat = 0; repeat < 3; ++repeat) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(send(kMarkerSn));
    }
    QELNetioSender_removeDestination(facade->base.sender, nullptr, &destination, worker);
    ASSERT_TRUE(COMMENDPassiveFacade_delete(facade, worker));
}

} // namespace be_reader_lossy_transport_test
