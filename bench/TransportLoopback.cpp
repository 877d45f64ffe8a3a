#include <benchmark/benchmark.h>
#include <string.h>
#include <unistd.h>

#include "transport/Shmem.h"
#include "transport/Udp.h"

/*
 * Messages per second through a transport plug-in, sender and receiver in
 * one thread, beside the anchor measured with another implementation's
 * loopback tool (1.07 M samples/s of 12 B over UDPv4 loopback). Messages
 * are 20 bytes, an RTPS header: the UDP receive passes on nothing shorter
 * than 17 bytes (its own control datagrams).
 */

namespace {

const double kAnchorMessagesPerSecond = 1.07e6;
const int kBatch = 32;

void runLoopback(benchmark::State &state, HUVA_Transport_Plugin *plugin, HUVA_Transport_RecvResource_t recv,
                 HUVA_Transport_SendResource_t send, const uint8_t *address, int32_t port)
{
    char message[20] = {'R', 'T', 'P', 'S', 2, 1, 1, 1};
    HUVA_Transport_Buffer part = {(int32_t)sizeof(message), message};
    char buffer[256];
    HUVA_Transport_Buffer threadBuffer = {(int32_t)sizeof(buffer), buffer};
    int64_t delivered = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) plugin->send(plugin, &send, address, port, 0, &part, 1, nullptr);
        for (int i = 0; i < kBatch; ++i) {
            HUVA_Transport_Message received;
            if (plugin->receive_rEA(plugin, &received, &threadBuffer, &recv, nullptr) == 1 &&
                received.buffer.length > 0) {
                ++delivered;
                if (plugin->release_buffer_rEA != nullptr) plugin->release_buffer_rEA(plugin, &recv, &received, nullptr);
            }
        }
    }
    state.counters["msgs_per_s"] = benchmark::Counter((double)delivered, benchmark::Counter::kIsRate);
    state.counters["anchor_msgs_per_s"] = kAnchorMessagesPerSecond;
    /* Our rate over the anchor's: the same division the rate counter makes, by the anchor. */
    state.counters["ratio_to_anchor"] =
        benchmark::Counter((double)delivered / kAnchorMessagesPerSecond, benchmark::Counter::kIsRate);
}

void BM_UDPv4Loopback(benchmark::State &state)
{
    HUVA_Transport_UDP_Property_t property;
    HUVA_Transport_UDPv4_Property_getDefault(&property);
    char pattern[] = "127.0.0.1";
    char *allow[1] = {pattern};
    property.parent.allow_interfaces_list = allow;
    property.parent.allow_interfaces_list_length = 1;
    property.disable_interface_tracking = 1;
    property.send_ping = 0;
    property.recv_socket_buffer_size = 4 * 1024 * 1024;
    HUVA_Transport_Plugin *plugin = HUVA_Transport_UDPv4_newI(&property, nullptr, nullptr, nullptr);
    if (plugin == nullptr) {
        state.SkipWithError("no UDPv4 plug-in");
        return;
    }
    uint8_t loopback[16] = {0};
    loopback[12] = 127;
    loopback[15] = 1;
    HUVA_Transport_RecvResource_t recv = nullptr;
    int32_t port = 0;
    HUVA_Transport_SendResource_t send = nullptr;
    if (plugin->create_recvresource_rrEA(plugin, &recv, &port, nullptr, 0) &&
        plugin->create_sendresource_srEA(plugin, &send, loopback, port, 0)) {
        runLoopback(state, plugin, recv, send, loopback, port);
    } else {
        state.SkipWithError("no resources");
    }
    if (send != nullptr) plugin->destroy_sendresource_srEA(plugin, &send);
    if (recv != nullptr) plugin->destroy_recvresource_rrEA(plugin, &recv);
    plugin->delete_plugin(plugin, nullptr);
}
BENCHMARK(BM_UDPv4Loopback);

void BM_SharedMemory(benchmark::State &state)
{
    HUVA_Transport_Shmem_Property_t property;
    HUVA_Transport_Shmem_Property_getDefault(&property);
    int32_t base = 0x20000000 + (int32_t)((getpid() & 0x3FFF) << 12);
    property.segmentKeyOffset = base;
    property.semaphoreKeyOffset = base + 0x04000000;
    property.mutexKeyOffset = base + 0x08000000;
    HUVA_Transport_Plugin *plugin = HUVA_Transport_Shmem_newI(&property, nullptr);
    if (plugin == nullptr) {
        state.SkipWithError("no shared-memory plug-in");
        return;
    }
    uint8_t address[16] = {0};
    HUVA_Transport_RecvResource_t recv = nullptr;
    int32_t port = 7410;
    HUVA_Transport_SendResource_t send = nullptr;
    if (plugin->create_recvresource_rrEA(plugin, &recv, &port, nullptr, 0) &&
        plugin->create_sendresource_srEA(plugin, &send, address, port, 0)) {
        runLoopback(state, plugin, recv, send, address, port);
    } else {
        state.SkipWithError("no resources");
    }
    if (send != nullptr) plugin->destroy_sendresource_srEA(plugin, &send);
    if (recv != nullptr) plugin->destroy_recvresource_rrEA(plugin, &recv);
    plugin->delete_plugin(plugin, nullptr);
}
BENCHMARK(BM_SharedMemory);

} // namespace

BENCHMARK_MAIN();
