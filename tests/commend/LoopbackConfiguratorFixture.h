#ifndef QEL_TESTS_COMMEND_LOOPBACKCONFIGURATORFIXTURE_H
#define QEL_TESTS_COMMEND_LOOPBACKCONFIGURATORFIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include "../transport/UdpTestSupport.h"
#include "commend/Commend.h"
#include "netio/Configurator.h"
#include "reda/Database.h"
#include "support/WorkerDatabase.h"

/*
 * A worker database with a configurator that holds this host's UDPv4 loopback plug-in, and a facade naming that
 * configurator: enough for a service to tell this host's locators from others' without any thread running.
 */
class LoopbackConfiguratorFixture : public ::testing::Test, protected WorkerDatabase {
protected:
    void openLoopbackConfigurator(const char *databaseName)
    {
        openWorkerDatabase(16, databaseName);
        ASSERT_NE(nullptr, database);
        tableArea = REDADatabase_createExclusiveArea(database, 10, worker);
        configurator = QELNetioConfigurator_new(nullptr, database, tableArea, nullptr, worker);
        ASSERT_NE(nullptr, configurator);
        udp = newLoopbackUdp(udpProperty, false);
        ASSERT_NE(nullptr, udp);
        QELNetioAliasList aliases;
        memset(&aliases, 0, sizeof(aliases));
        ASSERT_TRUE(QELNetioConfiguratorUtil_setupTransportPlugin(nullptr, configurator, &aliases, nullptr, nullptr,
                                                                  udp, worker));
        memset(&facade, 0, sizeof(facade));
        facade.configurator = configurator;
    }
    void TearDown() override
    {
        QELNetioConfigurator_shutdown(configurator, worker);
        REDADatabase_cleanup(database, nullptr, worker);
        QELNetioConfigurator_delete(configurator, worker);
        udp->delete_plugin(udp, nullptr); /* the configurator leaves its plug-ins to their owner */
        REDADatabase_releaseExclusiveArea(database, tableArea, worker);
        REDADatabase_cleanup(database, nullptr, worker);
        closeWorkerDatabase();
    }

    REDAExclusiveArea *tableArea = nullptr;
    QELNetioConfigurator *configurator = nullptr;
    UdpLoopbackProperty udpProperty{false};
    HUVA_Transport_Plugin *udp = nullptr;
    COMMENDFacade facade;
};

#endif
