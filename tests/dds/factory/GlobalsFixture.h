#ifndef QEL_TESTS_DDS_FACTORY_GLOBALSFIXTURE_H
#define QEL_TESTS_DDS_FACTORY_GLOBALSFIXTURE_H

#include <gtest/gtest.h>

#include "dds/factory/DomainParticipantGlobals.h"
#include "dds/qos/DomainParticipantFactoryQos.h"

/* Globals of their own, started, with their worker factory made. */
class GlobalsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(DDS_DomainParticipantGlobals_initializeI(&globals_), DDS_RETCODE_OK);
        factoryMutex_ = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
        DDS_DomainParticipantFactoryQos qos = DDS_DomainParticipantFactoryQos_INITIALIZER;
        DDS_Boolean existed = DDS_BOOLEAN_FALSE;
        workerFactory_ = DDS_DomainParticipantGlobals_initializeWorkerFactoryI(&globals_, &qos, factoryMutex_, &existed);
        ASSERT_NE(workerFactory_, nullptr);
    }
    void TearDown() override
    {
        DDS_DomainParticipantGlobals_finalizeI(&globals_, DDS_BOOLEAN_FALSE);
        QELOsapiSemaphore_delete(factoryMutex_);
    }

    DDS_DomainParticipantGlobals globals_{};
    QELOsapiSemaphore *factoryMutex_ = nullptr;
    REDAWorkerFactory *workerFactory_ = nullptr;
};

#endif
