#include <gtest/gtest.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "commend/AnonReaderService.h"
#include "commend/AnonWriterService.h"
#include "mig/Generator.h"
#include "netio/Configurator.h"
#include "netio/LocatorList.h"
#include "netio/Receiver.h"
#include "netio/Sender.h"
#include "osapi/Clock.h"
#include "reda/Database.h"
#include "reda/Worker.h"
#include "support/WorkerDatabase.h"
#include "transport/UdpTestSupport.h"

namespace anon_two_process_test {

/*
 * A stateless writer in a child process sends over UDPv4 loopback to a
 * stateless reader in this one: small samples as DATA, large ones as
 * DATA_FRAGs, every one delivered in order with its bytes.
 */
namespace {

const uint32_t kWriter = 0x000100C2u;
const uint32_t kReader = 0x000100C7u;
const int kSmall = 300;
const int kLarge = 3;
/* Two datagrams each: a sample must fit the receiving socket's default buffer, as nothing repairs a loss. */
const int32_t kLargeBytes = 100 * 1024;

QELBool fixedTime(QELClock *, QELNtpTime *time)
{
    time->sec = 100;
    time->frac = 0;
    return QEL_TRUE;
}

std::vector<char> payloadOf(int64_t sn)
{
    if (sn <= kSmall) {
        std::vector<char> bytes(12, 0);
        snprintf(bytes.data(), bytes.size(), "sample%05d", (int)sn);
        return bytes;
    }
    std::vector<char> bytes((size_t)kLargeBytes);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = (char)((i * 7 + (size_t)sn) & 0xFF);
    }
    return bytes;
}

QELBool noEntryport(COMMENDFacade *, REDAWeakReference *out, const QELNetioLocatorInfo *, REDAWorker *)
{
    *out = REDAWeakReference REDA_WEAK_REFERENCE_INITIALIZER;
    return QEL_TRUE;
}

void noRemoveEntryport(COMMENDFacade *, const REDAWeakReference *, REDAWorker *) {}

void removeDestination(COMMENDFacade *facade, QELNetioSenderDestinationGroup *group,
                       const REDAWeakReference *destination, REDAWorker *worker)
{
    QELNetioSender_removeDestination(facade->sender, group, destination, worker);
}

/* The writer's side, run in the child: true when every sample was handed to the transport. */
bool writeAll(int32_t port)
{
    /* The child exits without tearing anything down. */
    WorkerDatabase base;
    base.openWorkerDatabase(64, "anonTwoProcessWriter");
    REDAWorkerFactory *factory = base.factory;
    REDAWorker *worker = base.worker;
    REDADatabase *database = base.database;
    REDAExclusiveArea *senderArea = REDADatabase_createExclusiveArea(database, 10, worker);
    REDAExclusiveArea *area = base.createArea(4);
    REDAExclusiveArea *recordArea = base.createArea(5);
    REDAExclusiveArea *interpreterArea = base.createArea(6);
    QELClock clock = {};
    clock.getTime = fixedTime;
    QELNetioConfigurator *configurator = QELNetioConfigurator_new(nullptr, database, senderArea, nullptr, worker);
    UdpLoopbackProperty udp(false);
    HUVA_Transport_Plugin *plugin = newLoopbackUdp(udp, false);
    QELNetioAliasList aliases;
    memset(&aliases, 0, sizeof(aliases));
    if (configurator == nullptr || plugin == nullptr ||
        !QELNetioConfiguratorUtil_setupTransportPlugin(nullptr, configurator, &aliases, nullptr, nullptr, plugin,
                                                       worker)) {
        return false;
    }
    QELNetioSender *sender = QELNetioSender_new(nullptr, senderArea, database, nullptr, configurator, nullptr, worker);
    const MIGInterpreterProperty interpreterProperty = MIG_INTERPRETER_PROPERTY_DEFAULT;
    MIGInterpreter *interpreter =
        MIGInterperter_new(database, interpreterArea, 0x11, 0x12, 0x13, nullptr, &interpreterProperty, &clock, worker);
    MIGGenerator *generator = MIGGenerator_new(0x11, 0x12, 0x13, sender, nullptr, &clock, factory);
    if (sender == nullptr || interpreter == nullptr || generator == nullptr) {
        return false;
    }
    COMMENDFacade facade;
    memset(&facade, 0, sizeof(facade));
    facade.addEntryport = noEntryport;
    facade.removeEntryport = noRemoveEntryport;
    facade.removeDestination = removeDestination;
    facade.clock = &clock;
    facade.sender = sender;
    facade.configurator = configurator;
    facade.interpreter = interpreter;
    facade.generator = generator;
    const COMMENDAnonWriterServiceProperty serviceProperty = {COMMEND_SERVICE_TABLE_PROPERTY_DEFAULT,
                                                              COMMEND_SERVICE_TABLE_PROPERTY_DEFAULT,
                                                              COMMEND_SERVICE_TABLE_PROPERTY_DEFAULT, 0};
    COMMENDAnonWriterService *service = COMMENDAnonWriterService_new(database, &facade, &serviceProperty, area, worker);
    if (service == nullptr) {
        return false;
    }
    COMMENDAnonWriterProperty property;
    COMMENDAnonWriterProperty_setDefault(&property);
    property.broadcastPeriod.sec = 0; /* no periodic traffic: every message is a write */
    COMMENDWriterSampleListener listener;
    memset(&listener, 0, sizeof(listener));
    const COMMENDWriterPresentationKey key = {{0}};
    REDAWeakReference writer;
    if (!service->base.createWriter(&service->base, &writer, kWriter, &listener, nullptr, nullptr, &key, &property,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, recordArea, worker)) {
        return false;
    }
    QELNetioLocatorInlineList locators;
    REDAInlineList_init(&locators.list);
    QELNetioLocatorInlineListNode node;
    memset(&node, 0, sizeof(node));
    node.locator.kind = QEL_NETIO_LOCATOR_KIND_UDPv4;
    loopbackAddress(node.locator.address, false);
    node.locator.port = (uint32_t)port;
    REDAInlineList_addNodeToFrontEA(&locators.list, &node.node);
    const MIGRtpsGuid reader = {{0x21, 0x22, 0x23}, kReader};
    if (!service->base.assertRemoteReader(&service->base, nullptr, nullptr, &writer, nullptr, &reader, nullptr,
                                          QEL_FALSE, nullptr, &locators, worker)) {
        return false;
    }
    for (int64_t sn = 1; sn <= kSmall + kLarge; ++sn) {
        std::vector<char> payload = payloadOf(sn);
        MIGGeneratorSample sample;
        memset(&sample, 0, sizeof(sample));
        sample.writerSn = REDASequenceNumber_fromInt64(sn);
        sample.flags = MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_D;
        sample.data.length = (int32_t)payload.size();
        sample.data.pointer = payload.data();
        if (!service->base.write(&service->base, nullptr, &writer, nullptr, nullptr, &sample, 0, nullptr, nullptr,
                                 worker)) {
            return false;
        }
        /* Paced, so that the loopback socket's buffer is never overrun: nothing here repairs a loss. */
        std::this_thread::sleep_for(std::chrono::microseconds(sn <= kSmall ? 100 : 20000));
    }
    return true;
}

std::vector<int64_t> g_numbers;
std::vector<std::vector<char>> g_payloads;

QELBool keep(COMMENDReaderSampleListener *, void *, void *, const MIGGeneratorSample *sample, int32_t,
             const QELNtpTime *, const void *, REDAWorker *)
{
    g_numbers.push_back(REDASequenceNumber_toInt64(&sample->writerSn));
    g_payloads.emplace_back(sample->data.pointer, sample->data.pointer + sample->data.length);
    return QEL_TRUE;
}

} // namespace

TEST(AnonTwoProcess, AWriterInAnotherProcessReachesTheReaderOverUdpv4)
{
    g_numbers.clear();
    g_payloads.clear();
    WorkerDatabase base;
    base.openWorkerDatabase(16, "anonTwoProcessReader");
    REDAWorker *worker = base.worker;
    REDADatabase *database = base.database;
    REDAExclusiveArea *area = base.createArea(10);
    REDAExclusiveArea *recordArea = base.createArea(20);
    QELClock clock = {};
    clock.getTime = fixedTime;
    const MIGInterpreterProperty interpreterProperty = MIG_INTERPRETER_PROPERTY_DEFAULT;
    MIGInterpreter *interpreter =
        MIGInterperter_new(database, area, 0x21, 0x22, 0x23, nullptr, &interpreterProperty, &clock, worker);
    ASSERT_NE(nullptr, interpreter);
    COMMENDFacade facade;
    memset(&facade, 0, sizeof(facade));
    facade.addEntryport = noEntryport;
    facade.removeEntryport = noRemoveEntryport;
    facade.clock = &clock;
    facade.interpreter = interpreter;
    COMMENDAnonReaderService *service = COMMENDAnonReaderService_new(database, &facade, nullptr, area, worker);
    ASSERT_NE(nullptr, service);
    COMMENDReaderSampleListener listener;
    memset(&listener, 0, sizeof(listener));
    listener.onNewData = keep;
    COMMENDSrReaderServiceReaderProperty readerProperty;
    memset(&readerProperty, 0, sizeof(readerProperty));
    readerProperty.fragmentSupport = QEL_TRUE;
    const int32_t pool[7] = {2, 8, 2, 64, kLargeBytes, -1, 0};
    memcpy(readerProperty.fragmentPoolSettings, pool, sizeof(pool));
    ASSERT_TRUE(service->base.createReader(&service->base, nullptr, kReader, nullptr, &listener, nullptr, nullptr,
                                           &readerProperty, recordArea, worker));
    const MIGRtpsGuid writerGuid = {{0x11, 0x12, 0x13}, kWriter};
    const unsigned char key[16] = {0};
    const int32_t unread = 0;
    ASSERT_TRUE(service->base.assertRemoteWriter(&service->base, kReader, &writerGuid, key, nullptr, &unread, worker));

    UdpLoopbackProperty udp(false);
    /* Room for everything the writer sends (about half a megabyte with the kernel's share): this thread may wait
     * for a core while it sends, and nothing here repairs a loss. */
    udp.property.recv_socket_buffer_size = 4 * 1024 * 1024;
    HUVA_Transport_Plugin *plugin = newLoopbackUdp(udp, false);
    ASSERT_NE(nullptr, plugin);
    HUVA_Transport_RecvResource_t resource = nullptr;
    int32_t port = 0;
    ASSERT_TRUE(plugin->create_recvresource_rrEA(plugin, &resource, &port, nullptr, 0));

    const pid_t child = fork();
    if (child == 0) {
        _exit(writeAll(port) ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    /* A lost datagram would leave the loop waiting: a watchdog ends the wait, after two minutes (a loaded machine
     * may keep either process from a core for seconds). */
    std::atomic<bool> done(false);
    std::thread watchdog([&]() {
        for (int i = 0; i < 2400 && !done.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        while (!done.load()) {
            plugin->unblock_receive_rrEA(plugin, &resource, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    std::vector<char> buffer(65536);
    const HUVA_Transport_Buffer threadBuffer = {(int32_t)buffer.size(), buffer.data()};
    while (g_numbers.size() < (size_t)(kSmall + kLarge)) {
        QELNetioReceivedMessage message = {};
        if (plugin->receive_rEA(plugin, &message.message, &threadBuffer, &resource, nullptr) != 1) {
            break; /* unblocked: the watchdog gave up */
        }
        clock.getTime(&clock, &message.receptionTime);
        MIGInterpreterContext *context = MIGInterpreter_getContext(interpreter, worker);
        if (context == nullptr) {
            ADD_FAILURE() << "no interpreter context";
            break;
        }
        MIGInterpreter_parse(interpreter, context, &message, worker);
    }
    done = true;
    watchdog.join();
    int status = -1;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ((size_t)(kSmall + kLarge), g_numbers.size());
    for (size_t i = 0; i < g_numbers.size(); ++i) {
        ASSERT_EQ((int64_t)i + 1, g_numbers[i]);
        ASSERT_EQ(payloadOf(g_numbers[i]), g_payloads[i]) << g_numbers[i];
    }

    plugin->destroy_recvresource_rrEA(plugin, &resource);
    plugin->delete_plugin(plugin, nullptr);
    EXPECT_TRUE(service->base.destroyReader(&service->base, kReader, worker));
    service->base.shutdown(&service->base, worker);
    service->base.deleteService(&service->base, worker);
    MIGInterpreter_shutdown(interpreter, worker);
    REDADatabase_cleanup(database, nullptr, worker);
    MIGInterpreter_delete(interpreter, worker);
    base.closeWorkerDatabase();
}

} // namespace anon_two_process_test
