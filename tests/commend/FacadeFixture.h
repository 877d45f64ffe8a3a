#ifndef QEL_TESTS_COMMEND_FACADEFIXTURE_H
#define QEL_TESTS_COMMEND_FACADEFIXTURE_H

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "commend/ActiveFacade.h"
#include "commend/CommendLogI.h"
#include "commend/PassiveFacade.h"
#include "event/ActiveDatabase.h"
#include "netio/Configurator.h"
#include "osapi/MonotonicClock.h"
#include "reda/Database.h"
#include "support/Eventually.h"
#include "support/ModuleLogCapture.h"
#include "support/WorkerDatabase.h"
#include "transport/UdpTestSupport.h"

using CommendFacadeLogCapture = ModuleLogCapture<&COMMENDLog_g_masks, COMMENDLog_setMasks, false>;

/*
 * Waits for a condition other threads make true; false after about a minute. The bound is reached only when the
 * condition never comes: on a loaded machine a receive thread may wait seconds for a core.
 */
inline bool eventually(const std::function<bool()> &condition)
{
    return Test_eventually(condition, 60, 0.005);
}

inline QELNetioLocatorInfo loopbackLocator(uint32_t port, int32_t kind = 1)
{
    QELNetioLocatorInfo info;
    memset(&info, 0, sizeof(info));
    info.locator.kind = kind;
    if (kind == HUVA_TRANSPORT_CLASSID_UDPv4 || kind == HUVA_TRANSPORT_CLASSID_UDPv6) {
        loopbackAddress(info.locator.address, kind == HUVA_TRANSPORT_CLASSID_UDPv6);
    }
    info.locator.port = port;
    return info;
}

/* A port the loopback UDP plug-in can bind now. */
inline uint32_t freeUdpPort(HUVA_Transport_Plugin *udp)
{
    HUVA_Transport_RecvResource_t probe = nullptr;
    int32_t port = 0;
    if (!udp->create_recvresource_rrEA(udp, &probe, &port, nullptr, 0)) {
        return 0;
    }
    udp->destroy_recvresource_rrEA(udp, &probe);
    return (uint32_t)port;
}

/* Sends raw bytes to a loopback port from a plain socket. */
inline bool sendUdp(uint32_t port, const void *bytes, size_t length)
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        return false;
    }
    sockaddr_in to;
    memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_port = htons((uint16_t)port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool sent = sendto(s, bytes, length, 0, (const sockaddr *)&to, sizeof(to)) == (ssize_t)length;
    close(s);
    return sent;
}

/* True when a socket can bind the loopback port: nothing of ours holds it. */
inline bool portIsFree(uint32_t port)
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        return false;
    }
    sockaddr_in at;
    memset(&at, 0, sizeof(at));
    at.sin_family = AF_INET;
    at.sin_port = htons((uint16_t)port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bound = bind(s, (const sockaddr *)&at, sizeof(at)) == 0;
    close(s);
    return bound;
}

inline COMMENDActiveFacadeProperty defaultActiveFacadeProperty()
{
    COMMENDActiveFacadeProperty property;
    memset(&property, 0, sizeof(property));
    property.base.hostId = 0x0A;
    property.base.appId = 0x0B;
    property.base.instanceId = 0x0C;
    property.base.participantIdIsIndex = 1;
    property.base.passiveEventGeneratorProperty = {16, -1, -1};
    property.base.jobDispatcherProperty = QEL_EVENT_JOB_DISPATCHER_PROPERTY_DEFAULT;
    property.base.generatorProperty = MIG_GENERATOR_PROPERTY_DEFAULT;
    property.base.interpreterProperty = MIG_INTERPRETER_PROPERTY_DEFAULT;
    property.base.receiverProperty = QEL_NETIO_RECEIVER_PROPERTY_DEFAULT;
    property.base.senderProperty = QEL_NETIO_SENDER_PROPERTY_DEFAULT;
    property.eventGeneratorProperty = QEL_EVENT_ACTIVE_GENERATOR_PROPERTY_DEFAULT;
    property.receiveThreadStackSize = -1;
    property.receiveBufferSize = COMMEND_ACTIVE_FACADE_RECEIVE_BUFFER_SIZE_AUTO;
    property.receiveBufferAlignment = 8;
    property.rcvTableProperty = {4, -1, -1};
    property.shutdownPollPeriod = {0, 5000000u};
    return property;
}

/*
 * What a participant gives its facade: a worker factory, an active database
 * with its clean-up thread, a table area and a configurator with the UDPv4
 * plug-in over the loopback interface.
 */
class FacadeFixture : public ::testing::Test, protected WorkerDatabase {
protected:
    void SetUp() override
    {
        openWorker(maxObjectsPerWorker(), "facadeTest");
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
        ASSERT_NE(nullptr, activeDatabase);
        /* Its thread runs before anything can be asked of it. */
        ASSERT_TRUE(eventually([this] {
            return __atomic_load_n(&activeDatabase->state, __ATOMIC_SEQ_CST) == QEL_EVENT_ACTIVE_DATABASE_STATE_RUNNING;
        }));
        database = activeDatabase->database;
        tableArea = REDADatabase_createExclusiveArea(database, 10, worker);
        ASSERT_NE(nullptr, tableArea);
        configurator = QELNetioConfigurator_new(nullptr, database, tableArea, nullptr, worker);
        ASSERT_NE(nullptr, configurator);
        udpProperty.reset(useUdpV6());
        configureUdp(&udpProperty.property);
        udp = newLoopbackUdp(udpProperty, useUdpV6());
        ASSERT_NE(nullptr, udp);
        QELNetioAliasList aliases;
        memset(&aliases, 0, sizeof(aliases));
        ASSERT_TRUE(QELNetioConfiguratorUtil_setupTransportPlugin(&udpHandle, configurator, &aliases, nullptr, nullptr,
                                                                  wrapUdp(udp), worker));
        clock = QELMonotonicClock_new();
    }
    void TearDown() override
    {
        if (udp != nullptr) {
            EXPECT_TRUE(QELNetioConfiguratorUtil_cleanupTransportPlugin(configurator, &udpHandle, worker));
            udp->delete_plugin(udp, worker);
        }
        if (configurator != nullptr) {
            QELNetioConfigurator_shutdown(configurator, worker);
            REDADatabase_cleanup(database, nullptr, worker);
            QELNetioConfigurator_delete(configurator, worker);
        }
        if (tableArea != nullptr) {
            REDADatabase_releaseExclusiveArea(database, tableArea, worker);
        }
        if (activeDatabase != nullptr) {
            EXPECT_TRUE(QELEventActiveDatabase_shutdown(activeDatabase, worker));
            EXPECT_TRUE(eventually([this] { return databaseStopped.load(); }));
            EXPECT_TRUE(eventually([this] { return QELEventActiveDatabase_delete(activeDatabase, worker) != 0; }));
        }
        if (clock != nullptr) {
            QELMonotonicClock_delete(clock);
        }
        QELEventSmartTimer_delete(timer);
        database = nullptr; /* the active database deleted it */
        closeWorkerDatabase();
    }
    /* Per-worker objects the worker factory allows; users with many tables need more. */
    virtual int32_t maxObjectsPerWorker() const { return 32; }
    /* Whether the configurator gets the UDPv6 plug-in over ::1 instead of the UDPv4 one. */
    virtual bool useUdpV6() const { return false; }
    /* What a test changes in the UDP plug-in's property before it is made. */
    virtual void configureUdp(HUVA_Transport_UDP_Property_t *) {}
    /* The plug-in the configurator is given: the UDPv4 one, or a test plug-in in front of it. */
    virtual HUVA_Transport_Plugin *wrapUdp(HUVA_Transport_Plugin *plugin) { return plugin; }
    /* Ends a facade in the three steps; false when one of them fails. */
    bool endFacade(COMMENDActiveFacade *facade)
    {
        if (!COMMENDActiveFacade_preShutdownWakeup(facade, worker) || !COMMENDActiveFacade_shutdown(facade, worker)) {
            return false;
        }
        COMMENDActiveFacade_delete(facade, worker);
        return true;
    }

    QELEventSmartTimer *timer = nullptr;
    QELEventActiveDatabaseListener databaseListener;
    std::atomic<bool> databaseStopped{false};
    QELEventActiveDatabase *activeDatabase = nullptr;
    REDAExclusiveArea *tableArea = nullptr;
    QELNetioConfigurator *configurator = nullptr;
    UdpLoopbackProperty udpProperty{false};
    HUVA_Transport_Plugin *udp = nullptr;
    REDAWeakReference udpHandle = REDA_WEAK_REFERENCE_INITIALIZER;
    QELClock *clock = nullptr;
};

#endif
