#ifndef QEL_TESTS_PRES_PSSERVICE_PSSERVICEFIXTURE_H
#define QEL_TESTS_PRES_PSSERVICE_PSSERVICEFIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <mutex>
#include <string>

#include "commend/FacadeFixture.h"
#include "osapi/Semaphore.h"
#include "pres/common/PropertyQosPolicy.h"
#include "pres/participant/ParticipantI.h"
#include "pres/psservice/PsQosTable.h"
#include "pres/psservice/PsServiceGroup.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceUpperLayer.h"
#include "support/ModuleLogCapture.h"

using PsServiceLogCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;

/* An empty participant property list over the caller's four entries and string storage. */
template <size_t StringCapacity>
void PsServiceFixture_attachPropertyList(PRESPropertyQosPolicy *list, PRESProperty (&entries)[4],
                                         char (&strings)[StringCapacity])
{
    memset(list, 0, sizeof(*list));
    list->maximum = 4;
    list->entries = entries;
    list->stringArea = strings;
    list->stringCapacity = (int32_t)StringCapacity;
}

/*
 * What the participant layer hands the service: a participant record with
 * its GUID prefix, property list and thread-less engine, the table database
 * and areas, and a service property that tests adjust before creation.
 */
class PsServiceFixture : public FacadeFixture {
protected:
    void SetUp() override
    {
        FacadeFixture::SetUp();
        COMMENDActiveFacadeProperty facadeProperty = defaultActiveFacadeProperty();
        configureFacade(&facadeProperty.base);
        facade = COMMENDPassiveFacade_new(factory, database, tableArea, clock, clock, &facadeProperty.base,
                                          configurator, worker);
        ASSERT_NE(nullptr, facade);
        participant = (PRESParticipant *)calloc(1, sizeof(PRESParticipant));
        PRESParticipantProperty_getDefault(&participant->property);
        participant->guid.prefix.hostId = 0x01020304u;
        participant->guid.prefix.appId = 0x05060708u;
        participant->guid.prefix.instanceId = 0x090A0B0Cu;
        participant->facade = &facade->base;
        PsServiceFixture_attachPropertyList(&participant->property.qos.property, entries, strings);
        remoteEndpointArea = REDADatabase_createExclusiveArea(database, 20, worker);
        blockingArea = REDADatabase_createExclusiveArea(database, 30, worker);
        fillProperty(&property);
    }
    void TearDown() override
    {
        if (service != nullptr) {
            EXPECT_TRUE(PRESPsService_shutdown(service, nullptr, worker));
            PRESPsService_delete(service, worker);
        }
        REDADatabase_cleanup(database, nullptr, worker);
        REDADatabase_releaseExclusiveArea(database, remoteEndpointArea, worker);
        REDADatabase_releaseExclusiveArea(database, blockingArea, worker);
        if (facade != nullptr) {
            EXPECT_TRUE(COMMENDPassiveFacade_delete(facade, worker));
        }
        free(participant);
        FacadeFixture::TearDown();
    }

    int32_t maxObjectsPerWorker() const override { return 128; }
    /* What a test changes in the engine's property before it is made (its GUID prefix, say). */
    virtual void configureFacade(COMMENDFacadeProperty *) {}

    void fillProperty(PRESPsServiceProperty *p)
    {
        memset(p, 0, sizeof(*p));
        const PRESTableSettings table = {{4, -1, -1}, 1};
        for (PRESTableSettings *t :
             {&p->localWriters, &p->localReaders, &p->remoteWriters, &p->remoteReaders, &p->matchingReaderWriterPairs,
              &p->matchingWriterReaderPairs, &p->localPublishers, &p->localSubscribers, &p->remoteTopicQueries}) {
            *t = table;
        }
        p->readConditions = {1, -1, -1};
        p->queryConditions = {1, -1, -1};
        p->maxGatherDestinations = 8;
        p->subscriberGroupDataMaxLength = 16;
        p->publisherGroupDataMaxLength = 16;
        p->readerUserDataMaxLength = 16;
        p->writerUserDataMaxLength = 16;
        p->topicDataMaxLength = 16;
        p->partitionCumulativeCharacters = 256;
        p->contentFilterPropertyMaxLength = 64;
        p->writerPropertyListMaxLength = 18;
        p->writerPropertyStringMaxLength = 1028;
        p->readerPropertyListMaxLength = 18;
        p->readerPropertyStringMaxLength = 1028;
        p->writerDataTagListMaxLength = 2;
        p->writerDataTagStringMaxLength = 64;
        p->readerDataTagListMaxLength = 2;
        p->readerDataTagStringMaxLength = 64;
        p->channelSeqMaxLength = 2;
        p->channelFilterExpressionMaxLength = 32;
        p->maxEndpointGroups = 2;
        p->maxEndpointGroupCumulativeCharacters = 32;
        p->participant = participant;
        p->workerFactory = factory;
        p->database = database;
        p->internalClock = clock;
        p->tableEA = tableArea;
        p->remoteEndpointEA = remoteEndpointArea;
        p->blockingEA = blockingArea;
    }
    PRESPsService *create()
    {
        service = PRESPsService_new(&property, worker);
        return service;
    }
    /* Records the table holds now, or -1 when it has no cursor. */
    int32_t records(int32_t table)
    {
        if (service->cursors[table][0] == nullptr) {
            return -1;
        }
        REDACursor *cursor = PRESPsService_startCursorI(service, table, 0, worker);
        const int32_t count = REDACursor_getTableRecordCount(cursor);
        REDACursor_finish(cursor);
        return count;
    }
    /*
     * The participant's tables with the areas participant creation gives them, and liveliness left to the
     * endpoints (an infinite participant rate); a test calls it inside ASSERT_NO_FATAL_FAILURE.
     */
    void makeParticipantTables()
    {
        participant->database = database;
        participant->workerFactory = factory;
        participant->tableEA = REDADatabase_createExclusiveArea(database, 40, worker);
        participant->recordEA = REDADatabase_createExclusiveArea(database, 50, worker);
        participant->livelinessRate = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        participant->secureLivelinessRate = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        REDAInlineList_init(&participant->serviceList);
        participant->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
        ASSERT_TRUE(PRESParticipant_createTables(participant, worker));
    }
    /* Registers the plug-in as type "T" and makes an enabled topic of it. */
    void makeEnabledTopic(PRESTypePlugin *plugin, const char *name, PRESTopic **made)
    {
        int32_t status = 0;
        if (PRESParticipant_lookupTypePlugin(participant, "T", worker) == nullptr) {
            ASSERT_TRUE(PRESParticipant_registerType(participant, &status, plugin, "T", nullptr, worker));
        }
        *made =
            PRESParticipant_createTopic(participant, &status, nullptr, name, "T", 0x0A, nullptr, nullptr, 0, worker);
        ASSERT_NE(nullptr, *made);
        ASSERT_TRUE(PRESTopic_enable(*made, &status, worker));
    }
    void addProperty(const char *name, const char *value)
    {
        ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(&participant->property.qos.property, name, value));
    }

    COMMENDPassiveFacade *facade = nullptr;
    PRESParticipant *participant = nullptr;
    PRESProperty entries[4];
    char strings[512];
    REDAExclusiveArea *remoteEndpointArea = nullptr;
    REDAExclusiveArea *blockingArea = nullptr;
    PRESPsServiceProperty property;
    PRESPsService *service = nullptr;
};

#endif
