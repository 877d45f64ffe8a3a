#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commend/ActiveFacade.h"
#include "commend/BeReaderService.h"
#include "commend/PassiveFacade.h"
#include "commend/SrReaderService.h"
#include "event/ActiveDatabase.h"
#include "netio/Configurator.h"
#include "osapi/MonotonicClock.h"
#include "reda/Database.h"
#include "transport/Shmem.h"
#include "transport/Udp.h"

/*
 * Best-effort 12-byte samples between two processes, through the whole
 * receive path (transport, the active facade's receive thread, the
 * interpreter, the best-effort reader): samples/s from a writer that sends
 * one sample a message as fast as it can, and the median one-way latency,
 * half a ping-pong's round trip. Over UDPv4 loopback and shared memory,
 * beside the anchors measured here with another implementation's loopback
 * tool over UDPv4 loopback: 43 us median one-way latency, 1.07 M samples/s.
 * Also samples/s from a scripted reliable writer to the reliable reader at 0
 * and 1 % seeded loss on the writer side, over UDPv4 loopback.
 * The other process is this program again, told its role by the environment.
 */

namespace {

const double kAnchorSamplesPerSecond = 1.07e6;
const double kAnchorLatencyUs = 43.0;
const char *const kRoleVariable = "QEL_BENCH_COMMEND_PEER";
const uint32_t kReaderId = 0x107;
const uint32_t kWriterId = 0x102;
const int64_t kThroughputCount = 50000;
const int64_t kStopSn = 0x7FFFFFFF;

/* A participant's worth of plumbing: active database, configurator, one transport, an active facade. */
struct Node {
    REDAWorkerFactory *factory = nullptr;
    REDAWorker *worker = nullptr;
    REDAExclusiveArea *databaseArea = nullptr;
    REDAExclusiveArea *recordArea = nullptr;
    QELEventSmartTimer *timer = nullptr;
    QELEventActiveDatabaseListener databaseListener;
    std::atomic<bool> databaseStopped{false};
    QELEventActiveDatabase *activeDatabase = nullptr;
    REDADatabase *database = nullptr;
    REDAExclusiveArea *tableArea = nullptr;
    QELNetioConfigurator *configurator = nullptr;
    HUVA_Transport_UDP_Property_t udpProperty;
    char pattern[16] = "127.0.0.1";
    char *allow[1] = {pattern};
    HUVA_Transport_Plugin *plugin = nullptr;
    REDAWeakReference pluginHandle = REDA_WEAK_REFERENCE_INITIALIZER;
    QELClock *clock = nullptr;
    COMMENDActiveFacade *facade = nullptr;
    COMMENDBeReaderService *service = nullptr;
    REDAWeakReference destination = REDA_WEAK_REFERENCE_INITIALIZER;
    COMMENDReaderSampleListener listener;
    int32_t kind = 0;

    bool start(int32_t transportKind, int32_t keyBase, uint8_t host)
    {
        kind = transportKind;
        factory = REDAWorkerFactory_new(32);
        worker = REDAWorkerFactory_createWorker(factory, "bench");
        databaseArea = REDAWorkerFactory_createExclusiveArea(factory, 100);
        timer = QELEventSmartTimer_new();
        memset(&databaseListener, 0, sizeof(databaseListener));
        databaseListener.onStopped = [](QELEventActiveDatabase *, void *parameter, REDAWorker *) {
            ((std::atomic<bool> *)parameter)->store(true);
        };
        databaseListener.onStoppedParam = &databaseStopped;
        QELEventActiveDatabaseProperty property = QEL_EVENT_ACTIVE_DATABASE_PROPERTY_DEFAULT;
        property.cleanupPeriod = QELNtpTime{3600, 0};
        activeDatabase = QELEventActiveDatabase_new(factory, databaseArea, &timer->parent, &databaseListener, &property,
                                                    nullptr, worker);
        if (activeDatabase == nullptr) {
            return false;
        }
        while (__atomic_load_n(&activeDatabase->state, __ATOMIC_SEQ_CST) != QEL_EVENT_ACTIVE_DATABASE_STATE_RUNNING) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        database = activeDatabase->database;
        tableArea = REDADatabase_createExclusiveArea(database, 10, worker);
        recordArea = REDADatabase_createExclusiveArea(database, 20, worker);
        configurator = QELNetioConfigurator_new(nullptr, database, tableArea, nullptr, worker);
        clock = QELMonotonicClock_new();
        QELNetioAliasList aliases;
        memset(&aliases, 0, sizeof(aliases));
        if (kind == HUVA_TRANSPORT_CLASSID_SHMEM) {
            HUVA_Transport_Shmem_Property_t shmem;
            HUVA_Transport_Shmem_Property_getDefault(&shmem);
            shmem.segmentKeyOffset = keyBase;
            shmem.semaphoreKeyOffset = keyBase + 0x04000000;
            shmem.mutexKeyOffset = keyBase + 0x08000000;
            shmem.received_message_count_max = 4096;
            shmem.receive_buffer_size = 4 * 1024 * 1024;
            const uint8_t zero[16] = {0};
            plugin = QELNetioConfiguratorUtil_setupShmemPlugin(&pluginHandle, zero, configurator, clock, &aliases,
                                                               &shmem, worker);
        } else {
            HUVA_Transport_UDPv4_Property_getDefault(&udpProperty);
            udpProperty.parent.allow_interfaces_list = allow;
            udpProperty.parent.allow_interfaces_list_length = 1;
            udpProperty.disable_interface_tracking = 1;
            udpProperty.recv_socket_buffer_size = 4 * 1024 * 1024;
            plugin = HUVA_Transport_UDPv4_newI(&udpProperty, nullptr, nullptr, nullptr);
            if (plugin != nullptr && !QELNetioConfiguratorUtil_setupTransportPlugin(
                                         &pluginHandle, configurator, &aliases, nullptr, nullptr, plugin, worker)) {
                plugin->delete_plugin(plugin, worker);
                plugin = nullptr;
            }
        }
        if (plugin == nullptr) {
            return false;
        }
        COMMENDActiveFacadeProperty facadeProperty;
        memset(&facadeProperty, 0, sizeof(facadeProperty));
        facadeProperty.base.hostId = host;
        facadeProperty.base.appId = 0x0B;
        facadeProperty.base.instanceId = 0x0C;
        facadeProperty.base.participantIdIsIndex = 1;
        facadeProperty.base.passiveEventGeneratorProperty = {16, -1, -1};
        facadeProperty.base.jobDispatcherProperty = QEL_EVENT_JOB_DISPATCHER_PROPERTY_DEFAULT;
        facadeProperty.base.generatorProperty = MIG_GENERATOR_PROPERTY_DEFAULT;
        facadeProperty.base.interpreterProperty = MIG_INTERPRETER_PROPERTY_DEFAULT;
        facadeProperty.base.receiverProperty = QEL_NETIO_RECEIVER_PROPERTY_DEFAULT;
        facadeProperty.base.senderProperty = QEL_NETIO_SENDER_PROPERTY_DEFAULT;
        facadeProperty.eventGeneratorProperty = QEL_EVENT_ACTIVE_GENERATOR_PROPERTY_DEFAULT;
        facadeProperty.receiveThreadStackSize = -1;
        facadeProperty.receiveBufferSize = COMMEND_ACTIVE_FACADE_RECEIVE_BUFFER_SIZE_AUTO;
        facadeProperty.receiveBufferAlignment = 8;
        facadeProperty.rcvTableProperty = {4, -1, -1};
        facadeProperty.shutdownPollPeriod = {0, 5000000u};
        facade = COMMENDActiveFacade_new(factory, activeDatabase, tableArea, clock, clock, nullptr, &facadeProperty,
                                         configurator, nullptr, nullptr, nullptr, worker);
        return facade != nullptr;
    }
    QELNetioLocator locator(uint32_t port) const
    {
        QELNetioLocator out;
        memset(&out, 0, sizeof(out));
        out.kind = kind;
        if (kind == HUVA_TRANSPORT_CLASSID_UDPv4) {
            out.address[12] = 127;
            out.address[15] = 1;
        }
        out.port = port;
        return out;
    }
    /* A best-effort reader listening on port for the writer of host peerHost. */
    bool listen(uint32_t port, uint8_t peerHost, COMMENDReaderSampleListenerOnNewDataFcn onNewData)
    {
        service = COMMENDBeReaderService_new(database, &facade->base, nullptr, tableArea, worker);
        if (service == nullptr) {
            return false;
        }
        memset(&listener, 0, sizeof(listener));
        listener.onNewData = onNewData;
        listener.onLostData = [](COMMENDReaderSampleListener *, const REDASequenceNumber *, int32_t, const QELNtpTime *,
                                 uint32_t, const void *, REDAWorker *) {};
        COMMENDSrReaderServiceReaderProperty readerProperty;
        memset(&readerProperty, 0, sizeof(readerProperty));
        REDAWeakReference reader;
        if (!service->base.createReader(&service->base, &reader, kReaderId, nullptr, &listener, nullptr, nullptr,
                                        &readerProperty, recordArea, worker)) {
            return false;
        }
        COMMENDBeReaderServiceRemoteWriterProperty remote;
        memset(&remote, 0, sizeof(remote));
        remote.locators[0] = locator(port);
        remote.locatorCount = 1;
        const MIGRtpsGuid writerGuid = {{peerHost, 0x0B, 0x0C}, kWriterId};
        const unsigned char key[16] = {1};
        return service->base.assertRemoteWriter(&service->base, kReaderId, &writerGuid, key, nullptr, &remote,
                                                worker) != 0;
    }
    bool target(uint32_t port)
    {
        QELNetioLocatorInfo info;
        memset(&info, 0, sizeof(info));
        info.locator = locator(port);
        return QELNetioSender_addDestination(facade->base.sender, nullptr, nullptr, nullptr, 0, &destination, nullptr,
                                             &info, worker) != 0;
    }
    /* One 12-byte sample in one message, from whichever thread owns sending in this process. */
    bool send(int64_t sn, uint8_t peerHost, REDAWorker *as)
    {
        unsigned char bytes[12] = {0, 1, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
        MIGGeneratorSample s;
        memset(&s, 0, sizeof(s));
        s.writerSn = REDASequenceNumber_fromInt64(sn);
        s.secondSn = s.writerSn;
        s.flags = MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_D;
        s.data.length = (int32_t)sizeof(bytes);
        s.data.pointer = (char *)bytes;
        s.batchSampleCount = 1;
        const MIGRtpsGuid reader = {{peerHost, 0x0B, 0x0C}, kReaderId};
        int32_t size = 0;
        return MIGGenerator_beginMessage(facade->base.generator, MIG_GENERATOR_ENDIAN_LITTLE, nullptr, &destination, 1,
                                         0, nullptr, as) &&
               MIGGenerator_addData(facade->base.generator, &size, &reader, kWriterId, &s, 0, as) &&
               MIGGenerator_finishMessage(facade->base.generator, as);
    }
    void stop()
    {
        if (destination.manager != nullptr || destination.slot != 0) {
            QELNetioSender_removeDestination(facade->base.sender, nullptr, &destination, worker);
        }
        if (service != nullptr) {
            service->base.shutdown(&service->base, worker);
            service->base.deleteService(&service->base, worker);
        }
        if (facade != nullptr) {
            COMMENDActiveFacade_preShutdownWakeup(facade, worker);
            COMMENDActiveFacade_shutdown(facade, worker);
            COMMENDActiveFacade_delete(facade, worker);
        }
        if (plugin != nullptr) {
            QELNetioConfiguratorUtil_cleanupTransportPlugin(configurator, &pluginHandle, worker);
            plugin->delete_plugin(plugin, worker);
        }
        if (configurator != nullptr) {
            QELNetioConfigurator_shutdown(configurator, worker);
            REDADatabase_cleanup(database, nullptr, worker);
            QELNetioConfigurator_delete(configurator, worker);
        }
        REDADatabase_releaseExclusiveArea(database, recordArea, worker);
        REDADatabase_releaseExclusiveArea(database, tableArea, worker);
        QELEventActiveDatabase_shutdown(activeDatabase, worker);
        while (!databaseStopped.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        while (QELEventActiveDatabase_delete(activeDatabase, worker) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        QELMonotonicClock_delete(clock);
        QELEventSmartTimer_delete(timer);
        REDAWorkerFactory_destroyExclusiveArea(factory, databaseArea);
        REDAWorkerFactory_destroyWorker(factory, worker);
        REDAWorkerFactory_delete(factory);
    }
};

/* What this process's reader saw. */
struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    int64_t lastSn = 0;
    int64_t count = 0;
    std::chrono::steady_clock::time_point first, last;
};
Seen g_seen;
std::atomic<int64_t> g_throughputStopSn{0};

QELBool recordSample(COMMENDReaderSampleListener *, void *, void *, const MIGGeneratorSample *sample, int32_t,
                     const QELNtpTime *, const void *, REDAWorker *)
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> hold(g_seen.mutex);
    const int64_t sn = REDASequenceNumber_toInt64(&sample->writerSn);
    if (sn != kStopSn && sn != g_throughputStopSn.load()) {
        if (g_seen.count++ == 0) {
            g_seen.first = now;
        }
        g_seen.last = now;
    }
    g_seen.lastSn = sn;
    g_seen.changed.notify_all();
    return QEL_TRUE;
}

/* The echo peer answers each ping from its receive thread. */
Node *g_echo = nullptr;
QELBool echoSample(COMMENDReaderSampleListener *listener, void *first, void *second, const MIGGeneratorSample *sample,
                   int32_t reserved, const QELNtpTime *time, const void *reference, REDAWorker *worker)
{
    const int64_t sn = REDASequenceNumber_toInt64(&sample->writerSn);
    if (sn != kStopSn) {
        g_echo->send(sn, 0x0A, worker);
    }
    return recordSample(listener, first, second, sample, reserved, time, reference, worker);
}

/* The bases of the ACKNACKs in one RTPS message and the numbers their sets name. */
void readAckNacks(const unsigned char *bytes, size_t length, int64_t *highestBase, std::vector<int64_t> *named)
{
    for (size_t at = 20; at + 4 <= length;) {
        const bool little = (bytes[at + 1] & 1) != 0;
        const size_t size =
            little ? (size_t)(bytes[at + 2] | bytes[at + 3] << 8) : (size_t)(bytes[at + 3] | bytes[at + 2] << 8);
        const unsigned char *body = bytes + at + 4;
        if (size == 0 || at + 4 + size > length) {
            return;
        }
        auto read32 = [little](const unsigned char *q) {
            return little ? (uint32_t)q[0] | (uint32_t)q[1] << 8 | (uint32_t)q[2] << 16 | (uint32_t)q[3] << 24
                          : (uint32_t)q[3] | (uint32_t)q[2] << 8 | (uint32_t)q[1] << 16 | (uint32_t)q[0] << 24;
        };
        if (bytes[at] == MIG_RTPS_ACKNACK && size >= 24) {
            const int64_t base = (int64_t)(int32_t)read32(body + 8) * 4294967296LL + read32(body + 12);
            *highestBase = std::max(*highestBase, base);
            const uint32_t numBits = read32(body + 16);
            for (uint32_t i = 0; i < numBits && 20 + 4 * (i / 32) + 4 <= size; ++i) {
                if (read32(body + 20 + 4 * (i / 32)) & (1u << (31 - i % 32))) {
                    named->push_back(base + i);
                }
            }
        }
        at += 4 + size;
    }
}

/* The scripted reliable writer: a window of samples, a HEARTBEAT after each burst, repairs of what is NACKed. */
int runReliableWriter(Node &node, unsigned replyPort, uint32_t lossPpm)
{
    const int replies = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at;
    memset(&at, 0, sizeof(at));
    at.sin_family = AF_INET;
    at.sin_port = htons((uint16_t)replyPort);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (replies < 0 || bind(replies, (const sockaddr *)&at, sizeof(at)) != 0) {
        return 5;
    }
    uint32_t seed = 12345;
    auto lost = [&] {
        seed = seed * 1103515245u + 12345u;
        return lossPpm > 0 && (seed >> 8) % 1000000u < lossPpm;
    };
    const MIGRtpsGuid reader = {{0x0A, 0x0B, 0x0C}, kReaderId};
    int64_t next = 1, acknowledged = 1;
    uint32_t count = 0;
    unsigned char buffer[65536];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (acknowledged <= kThroughputCount && std::chrono::steady_clock::now() < deadline) {
        while (next <= kThroughputCount && next < acknowledged + 200) {
            if (!lost()) {
                node.send(next, 0x0A, node.worker);
            }
            ++next;
        }
        const REDASequenceNumber first = REDASequenceNumber_fromInt64(1), last = REDASequenceNumber_fromInt64(next - 1);
        if (MIGGenerator_beginMessage(node.facade->base.generator, MIG_GENERATOR_ENDIAN_LITTLE, nullptr,
                                      &node.destination, 1, 0, nullptr, node.worker)) {
            MIGGenerator_addHeartbeat(node.facade->base.generator, 0, &reader, kWriterId, &first, &last, &first, &last,
                                      ++count, MIG_GENERATOR_HEARTBEAT_KIND_NORMAL, node.worker);
            MIGGenerator_finishMessage(node.facade->base.generator, node.worker);
        }
        std::vector<int64_t> named;
        pollfd p = {replies, POLLIN, 0};
        for (int timeout = 5; poll(&p, 1, timeout) > 0; timeout = 0) {
            const ssize_t n = recv(replies, buffer, sizeof(buffer), 0);
            if (n > 0) {
                readAckNacks(buffer, (size_t)n, &acknowledged, &named);
            }
        }
        std::sort(named.begin(), named.end());
        named.erase(std::unique(named.begin(), named.end()), named.end());
        for (int64_t sn : named) {
            if (!lost()) {
                node.send(sn, 0x0A, node.worker);
            }
        }
    }
    close(replies);
    return 0;
}

/* The other process: "throughput" sends, "echo" answers pings; both end on the stop sample or a minute. */
int runPeer(const char *role)
{
    char mode[32] = {0};
    int kind = 0, keyBase = 0;
    unsigned listenPort = 0, sendPort = 0;
    long long offset = 0;
    if (sscanf(role, "%31[a-z]:%d:%d:%u:%u:%lld", mode, &kind, &keyBase, &listenPort, &sendPort, &offset) != 6) {
        return 2;
    }
    Node node;
    if (!node.start(kind, keyBase, 0xB1) || !node.target(sendPort)) {
        return 3;
    }
    if (strcmp(mode, "reliable") == 0) {
        const int result = runReliableWriter(node, listenPort, (uint32_t)offset);
        node.stop();
        return result;
    }
    if (strcmp(mode, "throughput") == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (int64_t sn = offset + 1; sn <= offset + kThroughputCount; ++sn) {
            node.send(sn, 0x0A, node.worker);
        }
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            node.send(offset + kThroughputCount + 1, 0x0A, node.worker);
        }
    } else {
        g_echo = &node;
        if (!node.listen(listenPort, 0x0A, echoSample)) {
            return 4;
        }
        std::unique_lock<std::mutex> hold(g_seen.mutex);
        g_seen.changed.wait_for(hold, std::chrono::seconds(60), [] { return g_seen.lastSn == kStopSn; });
    }
    node.stop();
    return 0;
}

pid_t startPeer(const char *mode, int32_t kind, int32_t keyBase, uint32_t listenPort, uint32_t sendPort,
                int64_t offset = 0)
{
    const pid_t pid = fork();
    if (pid == 0) {
        char value[160];
        snprintf(value, sizeof(value), "%s:%d:%d:%u:%u:%lld", mode, (int)kind, (int)keyBase, (unsigned)listenPort,
                 (unsigned)sendPort, (long long)offset);
        setenv(kRoleVariable, value, 1);
        execl("/proc/self/exe", "bench_CommendTwoProcess", (char *)nullptr);
        _exit(127);
    }
    return pid;
}

uint32_t portBase(int32_t kind)
{
    /* Shared-memory ports only name segments; UDP ports well above the ones the tests pick. */
    return (kind == HUVA_TRANSPORT_CLASSID_SHMEM ? 17400u : 27400u) + (uint32_t)(getpid() % 10000) * 2;
}

int32_t keyBaseOf()
{
    return 0x20000000 + (int32_t)((getpid() & 0x3FFF) << 12);
}

void BM_BestEffortSamplesPerSecond(benchmark::State &state)
{
    const int32_t kind = (int32_t)state.range(0);
    const uint32_t port = portBase(kind);
    Node node;
    if (!node.start(kind, keyBaseOf(), 0x0A) || !node.listen(port, 0xB1, recordSample)) {
        state.SkipWithError("no reader");
        return;
    }
    double delivered = 0, seconds = 0;
    int64_t offset = 0;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> hold(g_seen.mutex);
            g_seen.count = 0;
        }
        /* Each writer run goes on numbering where the last stopped: the reader takes it as the same writer. */
        const int64_t stopSn = offset + kThroughputCount + 1;
        g_throughputStopSn.store(stopSn);
        const pid_t peer = startPeer("throughput", kind, keyBaseOf(), 0, port, offset);
        offset = stopSn;
        int status = 0;
        waitpid(peer, &status, 0);
        std::unique_lock<std::mutex> hold(g_seen.mutex);
        g_seen.changed.wait_for(hold, std::chrono::seconds(2), [&] { return g_seen.lastSn == stopSn; });
        const double elapsed = std::chrono::duration<double>(g_seen.last - g_seen.first).count();
        state.SetIterationTime(elapsed > 0 ? elapsed : 1e-9);
        delivered += (double)g_seen.count;
        seconds += elapsed;
    }
    const double rate = seconds > 0 ? delivered / seconds : 0;
    state.counters["samples_per_s"] = rate;
    state.counters["anchor_samples_per_s"] = kAnchorSamplesPerSecond;
    state.counters["ratio_to_anchor"] = rate / kAnchorSamplesPerSecond;
    state.counters["delivered_fraction"] = delivered / ((double)kThroughputCount * (double)state.iterations());
    node.stop();
}

void BM_BestEffortOneWayLatency(benchmark::State &state)
{
    const int32_t kind = (int32_t)state.range(0);
    const uint32_t pingPort = portBase(kind), pongPort = pingPort + 1;
    Node node;
    if (!node.start(kind, keyBaseOf(), 0x0A) || !node.listen(pongPort, 0xB1, recordSample) || !node.target(pingPort)) {
        state.SkipWithError("no reader");
        return;
    }
    const pid_t peer = startPeer("echo", kind, keyBaseOf(), pingPort, pongPort);
    std::vector<double> oneWayUs;
    int64_t sn = 0;
    /* Until the echo answers: its reader may not listen yet. */
    for (int tries = 0; tries < 500; ++tries) {
        node.send(++sn, 0xB1, node.worker);
        std::unique_lock<std::mutex> hold(g_seen.mutex);
        if (g_seen.changed.wait_for(hold, std::chrono::milliseconds(10), [&] { return g_seen.lastSn == sn; })) {
            break;
        }
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        node.send(++sn, 0xB1, node.worker);
        std::unique_lock<std::mutex> hold(g_seen.mutex);
        if (!g_seen.changed.wait_for(hold, std::chrono::milliseconds(100), [&] { return g_seen.lastSn >= sn; })) {
            continue; /* lost on the way: no sample */
        }
        oneWayUs.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                           2);
    }
    for (int i = 0; i < 5; ++i) {
        node.send(kStopSn, 0xB1, node.worker);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    int status = 0;
    waitpid(peer, &status, 0);
    node.stop();
    if (oneWayUs.empty()) {
        state.SkipWithError("no answer");
        return;
    }
    std::sort(oneWayUs.begin(), oneWayUs.end());
    const double median = oneWayUs[oneWayUs.size() / 2];
    state.counters["median_one_way_us"] = median;
    state.counters["anchor_one_way_us"] = kAnchorLatencyUs;
    /* Above 1: slower than the anchor. */
    state.counters["ratio_to_anchor"] = median / kAnchorLatencyUs;
}

/* What the reliable reader delivered. */
struct SrSeen {
    std::mutex mutex;
    std::condition_variable changed;
    int64_t count = 0;
    std::chrono::steady_clock::time_point first, last;
};
SrSeen g_srSeen;

QELBool recordReliable(COMMENDReaderSampleListener *, void *, void *, const MIGGeneratorSample *, int32_t,
                       const QELNtpTime *, const void *, REDAWorker *)
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> hold(g_srSeen.mutex);
    if (g_srSeen.count++ == 0) {
        g_srSeen.first = now;
    }
    g_srSeen.last = now;
    g_srSeen.changed.notify_all();
    return QEL_TRUE;
}

/* Samples/s from the scripted writer to a reliable reader over UDPv4, the writer losing range(0) per million. */
void BM_ReliableSamplesPerSecond(benchmark::State &state)
{
    const uint32_t lossPpm = (uint32_t)state.range(0);
    const uint32_t readerPort = portBase(HUVA_TRANSPORT_CLASSID_UDPv4) + 7, writerPort = readerPort + 1;
    double delivered = 0, seconds = 0;
    for (auto _ : state) {
        Node node;
        COMMENDSrReaderService *service = nullptr;
        if (!node.start(HUVA_TRANSPORT_CLASSID_UDPv4, keyBaseOf(), 0x0A) ||
            (service = COMMENDSrReaderService_new(node.database, &node.facade->base, nullptr, node.tableArea,
                                                  node.worker)) == nullptr) {
            state.SkipWithError("no reliable reader");
            return;
        }
        memset(&node.listener, 0, sizeof(node.listener));
        node.listener.onNewData = recordReliable;
        node.listener.onGetFreeCount = [](COMMENDReaderSampleListener *, const void *, REDAWorker *) -> int32_t {
            return 1000000;
        };
        COMMENDReaderActivityListener activity;
        memset(&activity, 0, sizeof(activity));
        COMMENDSrReaderServiceReliableReaderProperty readerProperty;
        memset(&readerProperty, 0, sizeof(readerProperty));
        readerProperty.base.unicastLocators[0] = node.locator(readerPort);
        readerProperty.base.unicastLocatorCount = 1;
        readerProperty.nackPeriod = QELNtpTime{0, 0x19999999u};
        readerProperty.receiveWindowSize = 256;
        readerProperty.initialBitmapCount = 4;
        REDAWeakReference reader = REDA_WEAK_REFERENCE_INITIALIZER;
        COMMENDSrReaderServiceRemoteWriterProperty writerProperty;
        memset(&writerProperty, 0, sizeof(writerProperty));
        writerProperty.windowLimit = -1;
        writerProperty.nackBitsLimit = -1;
        writerProperty.unicastLocators[0] = node.locator(writerPort);
        writerProperty.unicastLocatorCount = 1;
        writerProperty.lastAvailableSn = REDASequenceNumber{-1, 0xFFFFFFFFu};
        writerProperty.lastReceivedSn = REDASequenceNumber{-1, 0xFFFFFFFFu};
        const MIGRtpsGuid writerGuid = {{0xB1, 0x0B, 0x0C}, kWriterId};
        const unsigned char key[16] = {1};
        const unsigned char reference[16] = {9};
        if (!service->base.createReader(&service->base, &reader, kReaderId, nullptr, &node.listener, &activity, nullptr,
                                        &readerProperty, node.recordArea, node.worker) ||
            !service->base.assertRemoteWriter(&service->base, kReaderId, &writerGuid, key, reference, &writerProperty,
                                              node.worker)) {
            state.SkipWithError("no remote writer");
            return;
        }
        {
            std::lock_guard<std::mutex> hold(g_srSeen.mutex);
            g_srSeen.count = 0;
        }
        const pid_t peer =
            startPeer("reliable", HUVA_TRANSPORT_CLASSID_UDPv4, keyBaseOf(), writerPort, readerPort, lossPpm);
        int status = 0;
        waitpid(peer, &status, 0);
        {
            std::unique_lock<std::mutex> hold(g_srSeen.mutex);
            g_srSeen.changed.wait_for(hold, std::chrono::seconds(2), [] { return g_srSeen.count >= kThroughputCount; });
            const double elapsed = std::chrono::duration<double>(g_srSeen.last - g_srSeen.first).count();
            state.SetIterationTime(elapsed > 0 ? elapsed : 1e-9);
            delivered += (double)g_srSeen.count;
            seconds += elapsed;
        }
        service->base.shutdown(&service->base, node.worker);
        service->base.deleteService(&service->base, node.worker);
        node.stop();
    }
    const double rate = seconds > 0 ? delivered / seconds : 0;
    state.counters["samples_per_s"] = rate;
    state.counters["anchor_samples_per_s"] = kAnchorSamplesPerSecond;
    state.counters["ratio_to_anchor"] = rate / kAnchorSamplesPerSecond;
    state.counters["delivered_fraction"] = delivered / ((double)kThroughputCount * (double)state.iterations());
}

} // namespace

BENCHMARK(BM_BestEffortSamplesPerSecond)
    ->Arg(HUVA_TRANSPORT_CLASSID_UDPv4)
    ->Arg(HUVA_TRANSPORT_CLASSID_SHMEM)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BestEffortOneWayLatency)
    ->Arg(HUVA_TRANSPORT_CLASSID_UDPv4)
    ->Arg(HUVA_TRANSPORT_CLASSID_SHMEM)
    ->Iterations(5000)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_ReliableSamplesPerSecond)
    ->Arg(0)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    const char *role = getenv(kRoleVariable);
    if (role != nullptr) {
        return runPeer(role);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
