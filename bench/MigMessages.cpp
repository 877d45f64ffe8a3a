/*
 * Messages per second of the RTPS message generator writing INFO_TS,
 * INFO_DST and a 12-byte DATA (sent through the network sender to a
 * transport plug-in that only copies the bytes out), of the interpreter
 * parsing that message and calling one listener, and of the whole path over
 * the UDPv4 plug-in on the loopback interface (generate, send, receive,
 * parse, in one thread), with the median one-way time of that path. Printed
 * beside the anchors measured with another DDS implementation's loopback
 * tool over UDPv4: 1.07 M samples/s of 12 B and 43 us median one-way latency.
 */
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "mig/Generator.h"
#include "mig/Interpreter.h"
#include "netio/Configurator.h"
#include "netio/Receiver.h"
#include "netio/Sender.h"
#include "osapi/Clock.h"
#include "reda/Database.h"
#include "transport/Udp.h"

#include <algorithm>
#include <chrono>

namespace {

const double kAnchorSamplesPerSecond = 1.07e6;
const double kAnchorOneWayLatencyUs = 43.0;

/* A plug-in whose send copies the message into one buffer: the last message sent. */
struct SinkTransport {
    HUVA_Transport_Plugin plugin;
    HUVA_Transport_Property_t property;
    std::vector<unsigned char> last;
    int resource = 0;

    SinkTransport()
    {
        memset(&plugin, 0, sizeof(plugin));
        memset(&property, 0, sizeof(property));
        property.classid = 1;
        property.address_bit_count = 32;
        property.message_size_max = 65507;
        property.gather_send_buffer_count_max = 16;
        plugin.property = &property;
        plugin.send = [](HUVA_Transport_Plugin *p, const HUVA_Transport_SendResource_t *, const uint8_t *, int32_t,
                         int32_t, const HUVA_Transport_Buffer *buffers, int32_t count, REDAWorker *) -> QELBool {
            SinkTransport *self = (SinkTransport *)p;
            self->last.clear();
            for (int32_t i = 0; i < count; ++i) {
                self->last.insert(self->last.end(), buffers[i].pointer, buffers[i].pointer + buffers[i].length);
            }
            return QEL_TRUE;
        };
        plugin.create_sendresource_srEA = [](HUVA_Transport_Plugin *p, HUVA_Transport_SendResource_t *out,
                                             const uint8_t *, int32_t, int32_t) -> QELBool {
            *out = &((SinkTransport *)p)->resource;
            return QEL_TRUE;
        };
        plugin.destroy_sendresource_srEA = [](HUVA_Transport_Plugin *, const HUVA_Transport_SendResource_t *) {};
        plugin.share_sendresource_srEA = [](HUVA_Transport_Plugin *, const HUVA_Transport_SendResource_t *,
                                            const uint8_t *, int32_t, int32_t) -> QELBool { return QEL_TRUE; };
        plugin.unshare_sendresource_srEA = [](HUVA_Transport_Plugin *, const HUVA_Transport_SendResource_t *,
                                              const uint8_t *, int32_t, int32_t) -> QELBool { return QEL_TRUE; };
        plugin.get_class_name = [](HUVA_Transport_Plugin *) -> const char * { return "udpv4"; };
        plugin.string_to_address = [](HUVA_Transport_Plugin *, uint8_t *address, const char *text) -> QELBool {
            return HUVA_Transport_Address_from_string(address, text);
        };
        plugin.get_receive_interfaces = [](HUVA_Transport_Plugin *, int32_t *more, int32_t *count,
                                           HUVA_Transport_Interface *, int32_t) -> QELBool {
            *more = 0;
            *count = 0;
            return QEL_TRUE;
        };
        plugin.register_listener = [](HUVA_Transport_Plugin *, const HUVA_Transport_Listener *) -> QELBool {
            return QEL_TRUE;
        };
        plugin.delete_plugin = [](HUVA_Transport_Plugin *, REDAWorker *) {};
    }
};

struct CountingListener {
    MIGInterpreterListener base;
    uint64_t calls;
};

/* A participant's worth of wire layer: database, configurator, sender, generator and interpreter. */
struct WireLayer {
    REDAWorkerFactory *factory = REDAWorkerFactory_new(64);
    REDAWorker *worker = REDAWorkerFactory_createWorker(factory, "bench");
    REDAExclusiveArea *databaseArea = REDAWorkerFactory_createExclusiveArea(factory, 100);
    REDADatabase *database = REDADatabase_new(factory, databaseArea, nullptr, worker);
    REDAExclusiveArea *area = REDADatabase_createExclusiveArea(database, 10, worker);
    QELNetioConfigurator *configurator = QELNetioConfigurator_new(nullptr, database, area, nullptr, worker);
    SinkTransport transport;
    QELNetioSender *sender = nullptr;
    REDAWeakReference destination = REDA_WEAK_REFERENCE_INITIALIZER;
    MIGGenerator *generator = nullptr;
    MIGInterpreter *interpreter = nullptr;
    QELClock clock = {};
    CountingListener listener = {};

    WireLayer()
    {
        QELNetioAliasList aliases;
        memset(&aliases, 0, sizeof(aliases));
        QELNetioConfiguratorUtil_setupTransportPlugin(nullptr, configurator, &aliases, nullptr, nullptr,
                                                      &transport.plugin, worker);
        sender = QELNetioSender_new(nullptr, area, database, nullptr, configurator, nullptr, worker);
        QELNetioLocatorInfo info;
        memset(&info, 0, sizeof(info));
        info.locator.kind = 1;
        info.locator.address[12] = 127;
        info.locator.address[15] = 1;
        info.locator.port = 7410;
        QELNetioSender_addDestination(sender, nullptr, nullptr, nullptr, 0, &destination, nullptr, &info, worker);
        clock.getTime = [](QELClock *, QELNtpTime *time) -> QELBool {
            time->sec = 1;
            time->frac = 0;
            return QEL_TRUE;
        };
        generator = MIGGenerator_new(1, 2, 3, sender, nullptr, &clock, factory);
        interpreter = MIGInterperter_new(database, area, 0xA, 0xB, 0xC, nullptr, nullptr, &clock, worker);
        listener.base.onSubmessage = [](MIGInterpreterListener *self, MIGInterpreterContext *, const QELNtpTime *,
                                        const void *, REDAWorker *) { ++((CountingListener *)self)->calls; };
        MIGInterpreterListenerKey key = {1, 2, 3, 0x102, 0x107};
        unsigned char data[MIG_INTERPRETER_REGISTRATION_DATA_SIZE] = {0};
        MIGInterpreter_assertListener(interpreter, &key, &listener.base, data, worker);
    }

    /* INFO_TS, INFO_DST and a DATA with a 12-byte payload, sent. */
    bool writeOne(const MIGGeneratorSample *sample)
    {
        static const MIGRtpsGuid destinationGuid = {{0xA, 0xB, 0xC}, 0x107};
        return MIGGenerator_beginMessage(generator, MIG_GENERATOR_ENDIAN_LITTLE, nullptr, &destination, 1, 0, nullptr,
                                         worker) &&
               MIGGenerator_addData(generator, nullptr, &destinationGuid, 0x102, sample, 0, worker) &&
               MIGGenerator_finishMessage(generator, worker);
    }
};

WireLayer &wireLayer()
{
    static WireLayer *layer = new WireLayer();
    return *layer;
}

struct Sample {
    char payload[12] = {0x00, 0x01, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};
    MIGGeneratorSerializedData data = {0, 12, payload};
    MIGGeneratorSample sample;
    Sample()
    {
        REDASequenceNumber sn = {0, 1};
        QELNtpTime time = {1700000000, 0};
        MIGGeneratorSample_set(&sample, &sn, nullptr, nullptr, 0, nullptr, &time, nullptr,
                               MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_D, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &data);
    }
};

void report(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations());
    state.counters["messages_per_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["anchor_samples_per_s"] = kAnchorSamplesPerSecond;
    state.counters["ratio_to_anchor"] =
        benchmark::Counter((double)state.iterations() / kAnchorSamplesPerSecond, benchmark::Counter::kIsRate);
}

void BM_GeneratorInfoTsInfoDstData12(benchmark::State &state)
{
    WireLayer &layer = wireLayer();
    Sample s;
    for (auto _ : state) {
        ++s.sample.writerSn.low;
        if (!layer.writeOne(&s.sample)) {
            state.SkipWithError("the generator failed");
            break;
        }
    }
    report(state);
}
BENCHMARK(BM_GeneratorInfoTsInfoDstData12);

void BM_InterpreterInfoTsInfoDstData12(benchmark::State &state)
{
    WireLayer &layer = wireLayer();
    Sample s;
    if (!layer.writeOne(&s.sample)) {
        state.SkipWithError("the generator failed");
        return;
    }
    std::vector<unsigned char> message = layer.transport.last;
    QELNetioReceivedMessage received = {};
    received.message.buffer.length = (int32_t)message.size();
    received.message.buffer.pointer = (char *)message.data();
    received.message.loanToken = -1;
    uint64_t before = layer.listener.calls;
    for (auto _ : state) {
        MIGInterpreterContext *context = MIGInterpreter_getContext(layer.interpreter, layer.worker);
        MIGInterpreter_parse(layer.interpreter, context, &received, layer.worker);
    }
    if (layer.listener.calls - before != (uint64_t)state.iterations()) {
        state.SkipWithError("the listener missed messages");
    }
    report(state);
}
BENCHMARK(BM_InterpreterInfoTsInfoDstData12);

/* The same participant's wire layer over the UDPv4 plug-in, seeing only the loopback interface. */
struct UdpLoopback {
    REDAWorkerFactory *factory = REDAWorkerFactory_new(64);
    REDAWorker *worker = REDAWorkerFactory_createWorker(factory, "benchUdp");
    REDAExclusiveArea *databaseArea = REDAWorkerFactory_createExclusiveArea(factory, 100);
    REDADatabase *database = REDADatabase_new(factory, databaseArea, nullptr, worker);
    REDAExclusiveArea *area = REDADatabase_createExclusiveArea(database, 10, worker);
    QELNetioConfigurator *configurator = QELNetioConfigurator_new(nullptr, database, area, nullptr, worker);
    HUVA_Transport_UDP_Property_t property;
    char pattern[16] = "127.0.0.1";
    char *allow[1] = {pattern};
    HUVA_Transport_Plugin *plugin = nullptr;
    HUVA_Transport_RecvResource_t receiveResource = nullptr;
    QELNetioSender *sender = nullptr;
    REDAWeakReference destination = REDA_WEAK_REFERENCE_INITIALIZER;
    MIGGenerator *generator = nullptr;
    MIGInterpreter *interpreter = nullptr;
    QELClock clock = {};
    CountingListener listener = {};
    std::vector<char> receiveBuffer = std::vector<char>(65536);
    bool ready = false;

    UdpLoopback()
    {
        HUVA_Transport_UDPv4_Property_getDefault(&property);
        property.parent.allow_interfaces_list = allow;
        property.parent.allow_interfaces_list_length = 1;
        property.disable_interface_tracking = 1;
        plugin = HUVA_Transport_UDPv4_newI(&property, nullptr, nullptr, nullptr);
        if (plugin == nullptr) {
            return;
        }
        QELNetioAliasList aliases;
        memset(&aliases, 0, sizeof(aliases));
        int32_t port = 0;
        if (!QELNetioConfiguratorUtil_setupTransportPlugin(nullptr, configurator, &aliases, nullptr, nullptr, plugin,
                                                           worker) ||
            !plugin->create_recvresource_rrEA(plugin, &receiveResource, &port, nullptr, 0)) {
            return;
        }
        sender = QELNetioSender_new(nullptr, area, database, nullptr, configurator, nullptr, worker);
        QELNetioLocatorInfo info;
        memset(&info, 0, sizeof(info));
        info.locator.kind = 1;
        info.locator.address[12] = 127;
        info.locator.address[15] = 1;
        info.locator.port = (uint32_t)port;
        QELNetioSender_addDestination(sender, nullptr, nullptr, nullptr, 0, &destination, nullptr, &info, worker);
        clock.getTime = [](QELClock *, QELNtpTime *time) -> QELBool {
            time->sec = 1;
            time->frac = 0;
            return QEL_TRUE;
        };
        generator = MIGGenerator_new(1, 2, 3, sender, nullptr, &clock, factory);
        interpreter = MIGInterperter_new(database, area, 0xA, 0xB, 0xC, nullptr, nullptr, &clock, worker);
        listener.base.onSubmessage = [](MIGInterpreterListener *self, MIGInterpreterContext *, const QELNtpTime *,
                                        const void *, REDAWorker *) { ++((CountingListener *)self)->calls; };
        MIGInterpreterListenerKey key = {1, 2, 3, 0x102, 0x107};
        unsigned char data[MIG_INTERPRETER_REGISTRATION_DATA_SIZE] = {0};
        MIGInterpreter_assertListener(interpreter, &key, &listener.base, data, worker);
        ready = generator != nullptr && interpreter != nullptr;
    }

    /* One sample out through the socket and back in through the interpreter. */
    bool roundOnce(const MIGGeneratorSample *sample)
    {
        static const MIGRtpsGuid destinationGuid = {{0xA, 0xB, 0xC}, 0x107};
        if (!MIGGenerator_beginMessage(generator, MIG_GENERATOR_ENDIAN_LITTLE, nullptr, &destination, 1, 0, nullptr,
                                       worker) ||
            !MIGGenerator_addData(generator, nullptr, &destinationGuid, 0x102, sample, 0, worker) ||
            !MIGGenerator_finishMessage(generator, worker)) {
            return false;
        }
        QELNetioReceivedMessage received = {};
        HUVA_Transport_Buffer threadBuffer = {(int32_t)receiveBuffer.size(), receiveBuffer.data()};
        if (plugin->receive_rEA(plugin, &received.message, &threadBuffer, &receiveResource, worker) != 1 ||
            received.message.buffer.length <= MIG_RTPS_HEADER_SIZE) {
            return false;
        }
        MIGInterpreterContext *context = MIGInterpreter_getContext(interpreter, worker);
        MIGInterpreter_parse(interpreter, context, &received, worker);
        if (received.message.loanToken != -1) {
            plugin->release_buffer_rEA(plugin, &receiveResource, &received.message, worker);
        }
        return true;
    }
};

void BM_UdpLoopbackInfoTsInfoDstData12(benchmark::State &state)
{
    static UdpLoopback *loopback = new UdpLoopback();
    if (!loopback->ready) {
        state.SkipWithError("the UDPv4 loopback could not be set up");
        return;
    }
    Sample s;
    std::vector<double> oneWayUs;
    oneWayUs.reserve(1 << 20);
    uint64_t before = loopback->listener.calls;
    for (auto _ : state) {
        ++s.sample.writerSn.low;
        auto start = std::chrono::steady_clock::now();
        if (!loopback->roundOnce(&s.sample)) {
            state.SkipWithError("a message was lost on the loopback");
            break;
        }
        if (oneWayUs.size() < oneWayUs.capacity()) {
            oneWayUs.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                                   .count());
        }
    }
    if (loopback->listener.calls - before != (uint64_t)state.iterations()) {
        state.SkipWithError("the listener missed messages");
    }
    report(state);
    if (!oneWayUs.empty()) {
        std::nth_element(oneWayUs.begin(), oneWayUs.begin() + oneWayUs.size() / 2, oneWayUs.end());
        state.counters["median_one_way_us"] = oneWayUs[oneWayUs.size() / 2];
        state.counters["anchor_one_way_us"] = kAnchorOneWayLatencyUs;
    }
}
BENCHMARK(BM_UdpLoopbackInfoTsInfoDstData12);

} // namespace

BENCHMARK_MAIN();
