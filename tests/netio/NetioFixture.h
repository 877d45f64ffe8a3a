#ifndef QEL_TESTS_NETIO_NETIOFIXTURE_H
#define QEL_TESTS_NETIO_NETIOFIXTURE_H

#include <gtest/gtest.h>

#include "netio/Configurator.h"
#include "reda/Database.h"

/* A database with one table area and a configurator over it, as a participant makes them. */
class NetioFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = REDAWorkerFactory_new(8);
        worker = REDAWorkerFactory_createWorker(factory, "netio");
        databaseArea = REDAWorkerFactory_createExclusiveArea(factory, 100);
        database = REDADatabase_new(factory, databaseArea, nullptr, worker);
        ASSERT_NE(nullptr, database);
        tableArea = REDADatabase_createExclusiveArea(database, 10, worker);
        ASSERT_NE(nullptr, tableArea);
        QELNetioConfiguratorListener listener = {&NetioFixture::onConfiguratorStopped, this};
        configurator = QELNetioConfigurator_new(nullptr, database, tableArea, &listener, worker);
        ASSERT_NE(nullptr, configurator);
    }
    void TearDown() override
    {
        if (configurator != nullptr) {
            QELNetioConfigurator_shutdown(configurator, worker);
            REDADatabase_cleanup(database, nullptr, worker);
            QELNetioConfigurator_delete(configurator, worker);
        }
        REDADatabase_releaseExclusiveArea(database, tableArea, worker);
        REDADatabase_cleanup(database, nullptr, worker);
        REDADatabase_delete(database, worker);
        REDAWorkerFactory_destroyExclusiveArea(factory, databaseArea);
        REDAWorkerFactory_delete(factory);
    }
    static void onConfiguratorStopped(QELNetioConfigurator *, void *parameter, REDAWorker *)
    {
        ++((NetioFixture *)parameter)->configuratorStopped;
    }

    REDAWorkerFactory *factory = nullptr;
    REDAWorker *worker = nullptr;
    REDAExclusiveArea *databaseArea = nullptr;
    REDADatabase *database = nullptr;
    REDAExclusiveArea *tableArea = nullptr;
    QELNetioConfigurator *configurator = nullptr;
    int configuratorStopped = 0;
};

#endif
