#ifndef QEL_TESTS_NETIO_DESTINATIONLISTFIXTURE_H
#define QEL_TESTS_NETIO_DESTINATIONLISTFIXTURE_H

#include <gtest/gtest.h>

#include "netio/LocatorList.h"
#include "reda/ExclusiveArea.h"
#include "reda/Worker.h"

/* A destination list with its own exclusive area and the worker that enters it; Base is the gtest fixture kind
 * (plain or parameterized). */
template <class Base>
class DestinationListFixture : public Base {
protected:
    void SetUp() override
    {
        factory = REDAWorkerFactory_new(1);
        ASSERT_NE(nullptr, factory);
        worker = REDAWorkerFactory_createWorker(factory, "w");
        ea = REDAWorkerFactory_createExclusiveArea(factory, 10);
        ASSERT_TRUE(QELNetioDestinationList_init(&list, ea));
    }
    void TearDown() override
    {
        QELNetioDestinationList_finalize(&list);
        REDAWorkerFactory_destroyExclusiveArea(factory, ea);
        REDAWorkerFactory_destroyWorker(factory, worker);
        REDAWorkerFactory_delete(factory);
    }

    REDAWorkerFactory *factory = nullptr;
    REDAWorker *worker = nullptr;
    REDAExclusiveArea *ea = nullptr;
    QELNetioDestinationList list = {};
};

#endif
