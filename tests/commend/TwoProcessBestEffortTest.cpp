#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commend/BeReaderService.h"
#include "commend/FacadeFixture.h"
#include "support/CommandOutput.h"
#include "support/PcapWriter.h"
#include "support/SelfProcess.h"
#include "support/TempPath.h"
#include "transport/Shmem.h"
#include "transport/ShmemTestSupport.h"

namespace two_process_best_effort_test {

/*
 * Samples from a writer in another process reach a best-effort reader
 * through the transports, the active facade's receive threads and the
 * interpreter: 10 000 samples of 12 bytes, then 100 of 200 KB in fragments,
 * over UDPv4 and UDPv6 loopback and over shared memory. The other process is this
 * program again, running only the writer test below.
 */
namespace {

const char *const kRoleVariable = "QEL_COMMEND_TWO_PROCESS_WRITER";
const uint32_t kReaderId = 0x107;
const uint32_t kWriterId = 0x102;
const MIGRtpsGuidPrefix kReaderPrefix = {0x0A, 0x0B, 0x0C};
const MIGRtpsGuidPrefix kWriterPrefix = {0xB1, 0xB2, 0xB3};
const int64_t kSmallCount = 10000;
const int64_t kLargeCount = 100;
const int32_t kLargeSize = 200 * 1024;
const uint16_t kFragmentSize = 16384;
const int64_t kMarkerSn = kSmallCount + kLargeCount + 1;

/* The bytes of sample sn: an encapsulation header, then a pattern only that sample has. */
std::vector<unsigned char> payloadOf(int64_t sn)
{
    const size_t size = sn <= kSmallCount || sn == kMarkerSn ? 12 : (size_t)kLargeSize;
    std::vector<unsigned char> bytes(size);
    bytes[0] = 0;
    bytes[1] = 1;
    bytes[2] = 0;
    bytes[3] = 0;
    for (size_t i = 4; i < size; ++i) {
        bytes[i] = (unsigned char)(((uint64_t)sn * 7u + i) % 251u);
    }
    return bytes;
}

void shmemProperty(HUVA_Transport_Shmem_Property_t *property, int32_t keyBase)
{
    HUVA_Transport_Shmem_Property_getDefault(property);
    privateKeyOffsets(property, keyBase);
    property->received_message_count_max = 64;
    property->receive_buffer_size = 4 * 1024 * 1024;
}

/*
 * How far the writer may run ahead of the reader: the samples of 20 messages,
 * a third of the shared-memory queue. The reader tells the writer, through a
 * pipe, the highest sequence number it has taken; paced by that instead of by
 * the clock, the writer does not overrun a reader whose thread waits for a
 * core on a loaded machine.
 */
const int64_t kAheadMax = 200;

/* What the reader's listener saw, written by receive threads. */
struct Reception {
    std::mutex mutex;
    std::vector<int64_t> delivered;
    uint64_t lost = 0;
    int badPayloads = 0;
    bool markerSeen = false;
};

Reception *g_reception = nullptr;

QELBool onNewData(COMMENDReaderSampleListener *, void *, void *, const MIGGeneratorSample *sample, int32_t,
                  const QELNtpTime *, const void *, REDAWorker *)
{
    const int64_t sn = REDASequenceNumber_toInt64(&sample->writerSn);
    const std::vector<unsigned char> expected = payloadOf(sn);
    const bool same = sample->data.length == (int32_t)expected.size() &&
                      memcmp(sample->data.pointer, expected.data(), expected.size()) == 0;
    std::lock_guard<std::mutex> hold(g_reception->mutex);
    if (sn == kMarkerSn) {
        g_reception->markerSeen = true;
    } else {
        g_reception->delivered.push_back(sn);
    }
    g_reception->badPayloads += same ? 0 : 1;
    return QEL_TRUE;
}

void onLostData(COMMENDReaderSampleListener *, const REDASequenceNumber *, int32_t, const QELNtpTime *, uint32_t count,
                const void *, REDAWorker *)
{
    std::lock_guard<std::mutex> hold(g_reception->mutex);
    g_reception->lost += count;
}

struct TransportCase {
    const char *name;
    int32_t kind;
};

class TwoProcessBestEffort : public FacadeFixture, public ::testing::WithParamInterface<TransportCase> {
protected:
    bool useUdpV6() const override { return GetParam().kind == HUVA_TRANSPORT_CLASSID_UDPv6; }
    void SetUp() override
    {
        if (useUdpV6() && !ipv6LoopbackAvailable()) {
            GTEST_SKIP() << "::1 is not available on this host";
        }
        FacadeFixture::SetUp();
        g_reception = &reception;
        keyBase = privateKeyBase(getpid());
        if (GetParam().kind == HUVA_TRANSPORT_CLASSID_SHMEM) {
            HUVA_Transport_Shmem_Property_t property;
            shmemProperty(&property, keyBase);
            QELNetioAliasList aliases;
            memset(&aliases, 0, sizeof(aliases));
            const uint8_t zero[16] = {0};
            shmem = QELNetioConfiguratorUtil_setupShmemPlugin(&shmemHandle, zero, configurator, clock, &aliases,
                                                              &property, worker);
            ASSERT_NE(nullptr, shmem);
        }
    }
    void TearDown() override
    {
        if (shmem != nullptr) {
            EXPECT_TRUE(QELNetioConfiguratorUtil_cleanupTransportPlugin(configurator, &shmemHandle, worker));
            shmem->delete_plugin(shmem, worker);
        }
        g_reception = nullptr;
        FacadeFixture::TearDown();
    }
    /* Starts this program again as the writer, reading the reader's progress from progressFd; its pid, or -1. */
    pid_t startWriter(uint32_t port, const std::string &pcap, int progressFd)
    {
        char value[640];
        snprintf(value, sizeof(value), "%d:%u:%d:%d:%s", (int)GetParam().kind, (unsigned)port, (int)keyBase, progressFd,
                 pcap.c_str());
        const pid_t pid = SelfProcess_start("test_commend", "TwoProcessWriter.SendsEverySample", kRoleVariable, value);
        return pid;
    }

    Reception reception;
    int32_t keyBase = 0;
    HUVA_Transport_Plugin *shmem = nullptr;
    REDAWeakReference shmemHandle = REDA_WEAK_REFERENCE_INITIALIZER;
};

} // namespace

TEST_P(TwoProcessBestEffort, SamplesArriveInOrderWithTheirBytesOrAreReportedLost)
{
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
    readerProperty.fragmentSupport = QEL_TRUE;
    const int32_t pool[7] = {2, 8, 4, 64, kLargeSize + 64, -1, 0};
    memcpy(readerProperty.fragmentPoolSettings, pool, sizeof(pool));
    REDAWeakReference reader;
    ASSERT_TRUE(service->base.createReader(&service->base, &reader, kReaderId, nullptr, &listener, nullptr, nullptr,
                                           &readerProperty, recordArea, worker));

    /*
     * The reader listens where the writer sends: the remote writer's entry port. The shared-memory keys are this
     * process's own already: any port inside their window will do, and one past it would meet another process.
     */
    constexpr uint32_t kShmemPort = 7400;
    static_assert(kShmemPort < kPrivateKeyPorts, "the shared-memory port stays inside the process's keys");
    const uint32_t port = GetParam().kind == HUVA_TRANSPORT_CLASSID_SHMEM ? kShmemPort : freeUdpPort(udp);
    COMMENDBeReaderServiceRemoteWriterProperty remote;
    memset(&remote, 0, sizeof(remote));
    remote.locators[0] = loopbackLocator(port, GetParam().kind).locator;
    remote.locatorCount = 1;
    const MIGRtpsGuid writerGuid = {kWriterPrefix, kWriterId};
    const unsigned char key[16] = {1};
    ASSERT_TRUE(
        service->base.assertRemoteWriter(&service->base, kReaderId, &writerGuid, key, nullptr, &remote, worker));
    ASSERT_EQ(1, COMMENDActiveFacade_getReceiverThreadCount(facade, worker));

    const std::string pcap = testTempPath("commend_two_process.pcap");
    int progress[2];
    ASSERT_EQ(0, pipe(progress));
    const pid_t writer = startWriter(port, pcap, progress[0]);
    close(progress[0]);
    ASSERT_GT(writer, 0);
    /* Until the writer is done, it hears every millisecond how far the reader got (a full pipe skips a word).
     * The writer may exit between waitpid and write: that write must fail with EPIPE, not end this process. */
    fcntl(progress[1], F_SETFL, O_NONBLOCK);
    struct sigaction ignorePipe, previousPipe;
    memset(&ignorePipe, 0, sizeof(ignorePipe));
    ignorePipe.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignorePipe, &previousPipe);
    int status = -1;
    pid_t done = 0;
    while ((done = waitpid(writer, &status, WNOHANG)) == 0) {
        int64_t highest = 0;
        {
            std::lock_guard<std::mutex> hold(reception.mutex);
            highest = reception.delivered.empty() ? 0 : reception.delivered.back();
        }
        if (write(progress[1], &highest, sizeof(highest)) < 0) {
            /* full: the writer has not read the last words yet */
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(progress[1]);
    sigaction(SIGPIPE, &previousPipe, nullptr);
    ASSERT_EQ(writer, done);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer process failed: " << status;
    /* The writer repeats its marker sample: once it is in, everything before it was delivered or reported lost. */
    ASSERT_TRUE(eventually([this] {
        std::lock_guard<std::mutex> hold(reception.mutex);
        return reception.markerSeen;
    }));
    {
        std::lock_guard<std::mutex> hold(reception.mutex);
        EXPECT_EQ(0, reception.badPayloads);
        for (size_t i = 1; i < reception.delivered.size(); ++i) {
            ASSERT_LT(reception.delivered[i - 1], reception.delivered[i]) << "out of order at " << i;
        }
        EXPECT_EQ((uint64_t)(kSmallCount + kLargeCount), reception.delivered.size() + reception.lost);
        /* Paced sends on one machine lose little; most samples of both sizes must arrive. */
        EXPECT_LT(kSmallCount / 2, (int64_t)reception.delivered.size());
        EXPECT_LT(kSmallCount, reception.delivered.empty() ? 0 : reception.delivered.back());
    }

    ASSERT_TRUE(service->base.shutdown(&service->base, worker));
    ASSERT_TRUE(service->base.deleteService(&service->base, worker));
    ASSERT_TRUE(endFacade(facade));
    REDADatabase_releaseExclusiveArea(database, recordArea, worker);

    if (GetParam().kind != HUVA_TRANSPORT_CLASSID_SHMEM) {
        if (!haveTshark()) {
            remove(pcap.c_str());
            GTEST_SKIP() << "tshark is not installed: the dissector check is skipped";
        }
        /* Over all packets: the DATA of small samples and marker, and every fragment of the large ones. */
        const DissectedCapture capture = dissectCapture(pcap, "-o rtps.enable_rtps_reassembly:TRUE",
                                                        "-e rtps.sm.id -e rtps.data_frag.num_fragments");
        EXPECT_EQ(0u, capture.malformed) << capture.text;
        size_t data = 0, fragmentSubmessages = 0, fragments = 0;
        for (std::string packet : capture.packets) {
            std::replace(packet.begin(), packet.end(), ';', ' ');
            std::istringstream fields(packet);
            for (std::string field; fields >> field;) {
                if (field.compare(0, 2, "0x") == 0) {
                    data += field == "0x15" ? 1 : 0;
                    fragmentSubmessages += field == "0x16" ? 1 : 0;
                } else {
                    fragments += (size_t)strtoul(field.c_str(), nullptr, 10);
                }
            }
        }
        const size_t perSample = (kLargeSize + kFragmentSize - 1) / kFragmentSize;
        EXPECT_EQ((size_t)kSmallCount + 3, data);
        EXPECT_EQ((size_t)kLargeCount * ((perSample + 2) / 3), fragmentSubmessages); /* three a submessage */
        EXPECT_EQ((size_t)kLargeCount * perSample, fragments);
    }
    remove(pcap.c_str());
}

INSTANTIATE_TEST_SUITE_P(Transports, TwoProcessBestEffort,
                         ::testing::Values(TransportCase{"udpv4", HUVA_TRANSPORT_CLASSID_UDPv4},
                                           TransportCase{"udpv6", HUVA_TRANSPORT_CLASSID_UDPv6},
                                           TransportCase{"shmem", HUVA_TRANSPORT_CLASSID_SHMEM}),
                         [](const ::testing::TestParamInfo<TransportCase> &info) { return info.param.name; });

namespace {

/* The UDP datagrams the writer sends, kept for the packet analyzer. */
std::vector<std::vector<unsigned char>> g_datagrams;
HUVA_Transport_SendFcn g_udpSend = nullptr;

QELBool recordingSend(HUVA_Transport_Plugin *plugin, const HUVA_Transport_SendResource_t *resource,
                      const uint8_t *address, int32_t port, int32_t priority, const HUVA_Transport_Buffer *buffers,
                      int32_t count, REDAWorker *worker)
{
    std::vector<unsigned char> datagram;
    for (int32_t i = 0; i < count; ++i) {
        datagram.insert(datagram.end(), buffers[i].pointer, buffers[i].pointer + buffers[i].length);
    }
    g_datagrams.push_back(datagram);
    return g_udpSend(plugin, resource, address, port, priority, buffers, count, worker);
}

/* The transport class the two-process test asked the writer for; 0 outside that test. */
int writerTransportKind()
{
    const char *role = getenv(kRoleVariable);
    return role != nullptr ? atoi(role) : 0;
}

/* Writer side: the passive facade's generator and sender, no service above them. */
class TwoProcessWriter : public FacadeFixture {
protected:
    bool useUdpV6() const override { return writerTransportKind() == HUVA_TRANSPORT_CLASSID_UDPv6; }
    void send(const std::function<bool()> &addSubmessages)
    {
        ASSERT_TRUE(MIGGenerator_beginMessage(facade->base.generator, MIG_GENERATOR_ENDIAN_LITTLE, nullptr,
                                              &destination, 1, 0, nullptr, worker));
        ASSERT_TRUE(addSubmessages());
        ASSERT_TRUE(MIGGenerator_finishMessage(facade->base.generator, worker));
    }
    MIGGeneratorSample sample(int64_t sn, std::vector<unsigned char> &bytes)
    {
        MIGGeneratorSample s;
        memset(&s, 0, sizeof(s));
        s.writerSn = REDASequenceNumber_fromInt64(sn);
        s.secondSn = s.writerSn;
        s.flags = MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_D;
        s.data.length = (int32_t)bytes.size();
        s.data.pointer = (char *)bytes.data();
        s.batchSampleCount = 1;
        return s;
    }

    COMMENDPassiveFacade *facade = nullptr;
    REDAWeakReference destination = REDA_WEAK_REFERENCE_INITIALIZER;
};

} // namespace

TEST_F(TwoProcessWriter, SendsEverySample)
{
    const char *role = getenv(kRoleVariable);
    if (role == nullptr) {
        GTEST_SKIP() << "run by the two-process test only";
    }
    int kind = 0, keyBase = 0, progressFd = -1;
    unsigned port = 0;
    char pcap[512] = {0};
    ASSERT_EQ(5, sscanf(role, "%d:%u:%d:%d:%511s", &kind, &port, &keyBase, &progressFd, pcap));
    fcntl(progressFd, F_SETFL, O_NONBLOCK);
    int64_t readerHighest = 0;
    /* Waits until the reader has taken all but kAheadMax samples before sn, or a tenth of a second has passed. */
    auto waitForReader = [&](int64_t sn) {
        for (int waited = 0; sn - 1 - readerHighest > kAheadMax && waited < 500; ++waited) {
            int64_t word = 0;
            while (read(progressFd, &word, sizeof(word)) == (ssize_t)sizeof(word)) {
                readerHighest = word;
            }
            if (sn - 1 - readerHighest > kAheadMax) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
    };
    COMMENDActiveFacadeProperty property = defaultActiveFacadeProperty();
    property.base.hostId = kWriterPrefix.hostId;
    property.base.appId = kWriterPrefix.appId;
    property.base.instanceId = kWriterPrefix.instanceId;
    HUVA_Transport_Plugin *shmem = nullptr;
    REDAWeakReference shmemHandle = REDA_WEAK_REFERENCE_INITIALIZER;
    if (kind == HUVA_TRANSPORT_CLASSID_SHMEM) {
        HUVA_Transport_Shmem_Property_t shmemProperty_;
        shmemProperty(&shmemProperty_, keyBase);
        QELNetioAliasList aliases;
        memset(&aliases, 0, sizeof(aliases));
        const uint8_t zero[16] = {0};
        shmem = QELNetioConfiguratorUtil_setupShmemPlugin(&shmemHandle, zero, configurator, clock, &aliases,
                                                          &shmemProperty_, worker);
        ASSERT_NE(nullptr, shmem);
    } else {
        g_udpSend = udp->send;
        udp->send = recordingSend;
    }
    facade = COMMENDPassiveFacade_new(factory, database, tableArea, clock, clock, &property.base, configurator, worker);
    ASSERT_NE(nullptr, facade);
    const QELNetioLocatorInfo target = loopbackLocator(port, kind);
    ASSERT_TRUE(QELNetioSender_addDestination(facade->base.sender, nullptr, nullptr, nullptr, 0, &destination, nullptr,
                                              &target, worker));
    const MIGRtpsGuid reader = {kReaderPrefix, kReaderId};
    int32_t size = 0;
    /* Ten small samples a message, never far ahead of the reader, so that no receive queue overflows. */
    for (int64_t sn = 1; sn <= kSmallCount; sn += 10) {
        waitForReader(sn);
        std::vector<std::vector<unsigned char>> payloads;
        send([&] {
            for (int64_t i = sn; i < sn + 10; ++i) {
                payloads.push_back(payloadOf(i));
            }
            for (int64_t i = 0; i < 10; ++i) {
                MIGGeneratorSample s = sample(sn + i, payloads[(size_t)i]);
                if (!MIGGenerator_addData(facade->base.generator, &size, &reader, kWriterId, &s, 0, worker)) {
                    return false;
                }
            }
            return true;
        });
    }
    /* Large samples: three fragments a message. */
    for (int64_t sn = kSmallCount + 1; sn <= kSmallCount + kLargeCount; ++sn) {
        std::vector<unsigned char> bytes = payloadOf(sn);
        MIGGeneratorSample s = sample(sn, bytes);
        MIGGeneratorSerializedData serialized = {0, (int32_t)bytes.size(), (char *)bytes.data()};
        s.serializedData = &serialized;
        const uint32_t fragmentCount = (uint32_t)((bytes.size() + kFragmentSize - 1) / kFragmentSize);
        for (uint32_t first = 1; first <= fragmentCount;) {
            int32_t written = 0;
            send([&] {
                return MIGGenerator_addDataFrag_new(facade->base.generator, &size, &reader, kWriterId, &s, 3, first,
                                                    kFragmentSize, &written, 0, 0, worker) &&
                       written > 0;
            });
            first += (uint32_t)written;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    /*
     * The marker, three times over: repeats are dropped as duplicates. A full
     * shared-memory queue drops what comes while the reader's thread waits for
     * a core, so there the marker goes on for two seconds more; over UDP the
     * packet check counts exactly three.
     */
    const int repeats = shmem != nullptr ? 13 : 3;
    for (int repeat = 0; repeat < repeats; ++repeat) {
        std::this_thread::sleep_for(std::chrono::milliseconds(repeat < 3 ? 20 : 200));
        std::vector<unsigned char> bytes = payloadOf(kMarkerSn);
        send([&] {
            MIGGeneratorSample s = sample(kMarkerSn, bytes);
            return MIGGenerator_addData(facade->base.generator, &size, &reader, kWriterId, &s, 0, worker) != 0;
        });
    }
    QELNetioSender_removeDestination(facade->base.sender, nullptr, &destination, worker);
    ASSERT_TRUE(COMMENDPassiveFacade_delete(facade, worker));
    if (shmem != nullptr) {
        EXPECT_TRUE(QELNetioConfiguratorUtil_cleanupTransportPlugin(configurator, &shmemHandle, worker));
        shmem->delete_plugin(shmem, worker);
    } else {
        udp->send = g_udpSend;
        ASSERT_TRUE(PcapWriter::write(pcap, g_datagrams, kind == HUVA_TRANSPORT_CLASSID_UDPv6));
    }
}

} // namespace two_process_best_effort_test
