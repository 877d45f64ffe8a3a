#ifndef QEL_TESTS_PRES_PARTICIPANT_PARTICIPANTFIXTURE_H
#define QEL_TESTS_PRES_PARTICIPANT_PARTICIPANTFIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "osapi/Heap.h"
#include "osapi/Semaphore.h"
#include "pres/common/PropertyQosPolicy.h"
#include "pres/participant/ParticipantI.h"
#include "support/ModuleLogCapture.h"
#include "support/WorkerDatabase.h"

using ParticipantLogCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;

/* A property list over the test's own arrays, as a caller fills one. */
struct TestPropertyPolicyArea {
    PRESProperty entries[4];
    char strings[512];
    void attach(PRESPropertyQosPolicy *policy)
    {
        memset(policy, 0, sizeof(*policy));
        policy->maximum = 4;
        policy->entries = entries;
        policy->stringArea = strings;
        policy->stringCapacity = sizeof(strings);
    }
};

/*
 * A participant record over its own database with every table made, for the
 * table operations: the areas and tables creation sets up, without an engine.
 */
class ParticipantTablesFixture : public ::testing::Test, protected WorkerDatabase {
protected:
    void SetUp() override
    {
        const REDADatabaseProperty databaseProperty = REDA_DATABASE_PROPERTY_DEFAULT;
        openWorkerDatabase(64, "participantTest", &databaseProperty);
        ASSERT_NE(nullptr, database);
        participant = (PRESParticipant *)calloc(1, sizeof(PRESParticipant));
        PRESParticipantProperty_getDefault(&participant->property);
        adjustProperty(&participant->property);
        participant->database = database;
        participant->workerFactory = factory;
        participant->tableEA = REDADatabase_createExclusiveArea(database, 20, worker);
        participant->recordEA = REDADatabase_createExclusiveArea(database, 30, worker);
        participant->livelinessRate = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        participant->secureLivelinessRate = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        REDAInlineList_init(&participant->serviceList);
        participant->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
        ASSERT_TRUE(PRESParticipant_createTables(participant, worker));
    }
    void TearDown() override
    {
        PRESParticipant_removeTables(participant, worker);
        PRESParticipant_destroyCursorSlots(participant, worker);
        REDADatabase_releaseExclusiveArea(database, participant->tableEA, worker);
        REDADatabase_releaseExclusiveArea(database, participant->recordEA, worker);
        QELOsapiSemaphore_delete(participant->mutex);
        /* removed records are finalized with the database, and their callbacks read the participant */
        EXPECT_TRUE(REDADatabase_delete(database, worker));
        database = nullptr;
        free(participant);
        closeWorkerDatabase();
    }
    virtual void adjustProperty(PRESParticipantProperty *) {}

    PRESParticipant *participant = nullptr;
};

/*
 * The tables with a content-filter property pool, and what filtered-topic
 * tests ask of them: a topic's endpoint count and a parameter block.
 */
class ContentFilterTablesFixture : public ParticipantTablesFixture {
protected:
    void SetUp() override
    {
        ParticipantTablesFixture::SetUp();
        const REDAFastBufferPoolProperty poolProperty = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        participant->contentFilterPropertyPool = REDAFastBufferPool_new(
            participant->property.resourceLimits.contentFilterPropertyMaxLength, 1, &poolProperty);
    }
    void TearDown() override
    {
        REDAFastBufferPool *pool = participant->contentFilterPropertyPool;
        ParticipantTablesFixture::TearDown();
        REDAFastBufferPool_delete(pool);
    }
    int32_t endpointCount(PRESTopic *topic)
    {
        REDACursor *cursor = PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, worker);
        EXPECT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &topic->self));
        PRESParticipantLocalTopicRW area;
        REDACursor_copyReadWriteArea(cursor, nullptr, &area, sizeof(area), 0, QEL_FALSE);
        REDACursor_finish(cursor);
        return area.endpointCount;
    }
    /* A parameter block as the DDS layer hands it over: an aligned array of strings. */
    void *parameters(const char *value)
    {
        char **block = nullptr;
        QELOsapiHeap_allocateBufferAligned(&block, (int32_t)sizeof(char *), 8);
        block[0] = (char *)value;
        return block;
    }
};

#endif
