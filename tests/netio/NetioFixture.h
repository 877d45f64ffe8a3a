#ifndef QEL_TESTS_NETIO_NETIOFIXTURE_H
#define QEL_TESTS_NETIO_NETIOFIXTURE_H

#include <gtest/gtest.h>

#include "netio/Configurator.h"
#include "reda/Database.h"
#include "support/WorkerDatabase.h"

/* A database with one table area and a configurator over it, as a participant makes them. */
class NetioFixture : public ::testing::Test, protected WorkerDatabase {
protected:
    void SetUp() override
    {
        openWorkerDatabase(8, "netio");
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
        closeWorkerDatabase();
    }
    static void onConfiguratorStopped(QELNetioConfigurator *, void *parameter, REDAWorker *)
    {
        ++((NetioFixture *)parameter)->configuratorStopped;
    }

    REDAExclusiveArea *tableArea = nullptr;
    QELNetioConfigurator *configurator = nullptr;
    int configuratorStopped = 0;
};

#endif
