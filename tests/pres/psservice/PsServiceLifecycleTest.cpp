#include <vector>

#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/psservice/PsServiceFixture.h"

namespace {

class PsServiceLifecycleTest : public PsServiceFixture {
protected:
    PRESPsGroupEntity *group(int32_t kind, const void *groupProperty = nullptr)
    {
        int32_t status = 0;
        return PRESPsService_createGroup(service, &status, 0, kind, groupProperty, nullptr, 0, nullptr, worker);
    }
    int32_t *endpointCount(PRESPsGroupEntity *entity)
    {
        const bool writers = (entity->objectId & 0xF) == 0x8;
        const size_t offset =
            writers ? offsetof(PRESPsWriterGroup, groupEntity) : offsetof(PRESPsReaderGroup, groupEntity);
        return (int32_t *)((char *)entity - offset);
    }
};

TEST_F(PsServiceLifecycleTest, EnableMakesTheSixServicesOnce)
{
    ASSERT_NE(nullptr, create());
    int32_t status = 0;
    ASSERT_TRUE(PRESPsService_enable(service, &status, worker));
    EXPECT_EQ(1, service->enabled);
    void *made[] = {service->bew, service->ber, service->srw, service->srr, service->anonw, service->anonr};
    for (void *protocol : made) {
        EXPECT_NE(nullptr, protocol);
    }
    ASSERT_TRUE(PRESPsService_enable(service, &status, worker));
    void *again[] = {service->bew, service->ber, service->srw, service->srr, service->anonw, service->anonr};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(made[i], again[i]);
    }
    EXPECT_TRUE(PRESPsService_shutdown(service, &status, worker));
    EXPECT_EQ(0, service->enabled);
    EXPECT_EQ(1u, service->changeEpochs[0]);
    PRESPsService_delete(service, worker);
    service = nullptr;
}

TEST_F(PsServiceLifecycleTest, ShutdownRefusesWhileAGroupIsLeftAndChangesNothing)
{
    ASSERT_NE(nullptr, create());
    ASSERT_TRUE(PRESPsService_enable(service, nullptr, worker));
    PRESPsGroupEntity *subscriber = group(0x09);
    ASSERT_NE(nullptr, subscriber);
    int32_t status = 0;
    {
        PsServiceLogCapture log;
        EXPECT_FALSE(PRESPsService_shutdown(service, &status, worker));
        EXPECT_EQ(0x20d1007, status);
        EXPECT_TRUE(log.contains("!group tables empty\n")) << log.output();
    }
    EXPECT_EQ(1, service->enabled);
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_READER_GROUP));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_WRITER));
    EXPECT_FALSE(PRESPsService_shutdown(service, &status, nullptr));
    ASSERT_TRUE(PRESPsService_destroyGroup(service, &status, subscriber, worker));
}

TEST_F(PsServiceLifecycleTest, DestroyAllVisitsEveryGroupAndSparesSharedAreaGroups)
{
    ASSERT_NE(nullptr, create());
    PRESPsWriterGroupProperty shared;
    memset(&shared, 0, sizeof(shared));
    shared.sharedExclusiveArea = 1;
    PRESPsGroupEntity *sharedPublisher = group(0x08, &shared);
    PRESPsGroupEntity *busyPublisher = group(0x08);
    PRESPsGroupEntity *idlePublisher = group(0x08);
    PRESPsGroupEntity *subscriber = group(0x09);
    ASSERT_TRUE(sharedPublisher != nullptr && busyPublisher != nullptr && idlePublisher != nullptr &&
                subscriber != nullptr);
    /* A writer that another thread is destroying keeps its publisher. */
    {
        REDACursor *cursor = PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_WRITER, 0, worker);
        ASSERT_NE(nullptr, cursor);
        const uint32_t key[2] = {busyPublisher->objectId, 0x102};
        PRESPsServiceWriterRO readOnly;
        memset(&readOnly, 0, sizeof(readOnly));
        PRESPsWriter *writer = (PRESPsWriter *)REDACursor_assertAndModifyReadWriteArea(
            cursor, nullptr, nullptr, nullptr, key, &readOnly, tableArea);
        ASSERT_NE(nullptr, writer);
        writer->head.entity = &writer->endpointEntity;
        writer->endpointEntity.state = 2;
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
    }
    *endpointCount(busyPublisher) = 1;
    int32_t status = 0;
    PsServiceLogCapture log;
    EXPECT_FALSE(PRESPsService_destroyAllEntities(service, &status, worker));
    EXPECT_TRUE(log.contains("!destroyAllLocalEndpointsInGroupWithCursor")) << log.output();
    EXPECT_EQ(2, records(PRES_PS_SERVICE_TABLE_WRITER_GROUP)); /* the shared and the busy one */
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_READER_GROUP));
    EXPECT_EQ(2, PRESPsService_getGroupCount(service, PRES_PS_SERVICE_GROUP_KIND_WRITER));
    EXPECT_EQ(0, PRESPsService_getGroupCount(service, PRES_PS_SERVICE_GROUP_KIND_READER));
    *endpointCount(busyPublisher) = 0;
    EXPECT_TRUE(PRESPsService_destroyGroup(service, &status, busyPublisher, worker));
    EXPECT_TRUE(PRESPsService_destroyGroup(service, &status, sharedPublisher, worker));
}

TEST_F(PsServiceLifecycleTest, EnableAllGroupsEnablesEveryGroupOnce)
{
    ASSERT_NE(nullptr, create());
    PRESPsWriterGroupProperty manual;
    memset(&manual, 0, sizeof(manual));
    PRESPsGroupEntity *groups[] = {group(0x08, &manual), group(0x09), group(0x3E)};
    for (PRESPsGroupEntity *g : groups) {
        ASSERT_NE(nullptr, g);
        EXPECT_EQ(0, g->state);
    }
    int32_t status = 0;
    EXPECT_TRUE(PRESPsService_enableAllGroups(service, &status, worker));
    for (PRESPsGroupEntity *g : groups) {
        EXPECT_EQ(1, g->state);
    }
    EXPECT_TRUE(service->table.enableAllGroups(&service->table, worker));
    EXPECT_TRUE(PRESPsService_destroyAllEntities(service, &status, worker));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_WRITER_GROUP));
}

struct FinalizedObjects {
    std::vector<std::pair<int, void *>> calls;
    static void onReaderGroup(void *parameter, void *object, REDAWorker *)
    {
        ((FinalizedObjects *)parameter)->calls.push_back({1, object});
    }
    static void onWriterGroup(void *parameter, void *object, REDAWorker *)
    {
        ((FinalizedObjects *)parameter)->calls.push_back({2, object});
    }
};

TEST_F(PsServiceLifecycleTest, FinalizersCallTheHookOnlyForAnObjectAndReturnTheBuffers)
{
    FinalizedObjects finalized;
    const PRESPsServiceEntityFinalizeListener hooks = {{nullptr, nullptr},
                                                       {nullptr, nullptr},
                                                       {FinalizedObjects::onReaderGroup, &finalized},
                                                       {FinalizedObjects::onWriterGroup, &finalized}};
    property.entityFinalizeListener = &hooks;
    ASSERT_NE(nullptr, create());
    char name[] = "pub";
    unsigned char data[] = {1, 2, 3};
    PRESPsWriterGroupProperty named;
    memset(&named, 0, sizeof(named));
    named.publisherName.name = name;
    named.groupData = {3, 3, data};
    PRESPsGroupEntity *withObject = group(0x08, &named);
    PRESPsGroupEntity *withoutObject = group(0x09);
    ASSERT_TRUE(withObject != nullptr && withoutObject != nullptr);
    int marker = 0;
    withObject->ddsObject = &marker;
    const REDAFastBufferPool *names = service->pools[PRES_PS_SERVICE_POOL_WRITER_GROUP_PUBLISHER_NAME];
    const REDAFastBufferPool *groupData = service->pools[PRES_PS_SERVICE_POOL_WRITER_GROUP_GROUP_DATA];
    const int32_t freeNames = names->freeTop;
    const int32_t freeData = groupData->freeTop;
    int32_t status = 0;
    EXPECT_TRUE(PRESPsService_destroyGroup(service, &status, withObject, worker));
    EXPECT_TRUE(PRESPsService_destroyGroup(service, &status, withoutObject, worker));
    REDADatabase_cleanup(database, nullptr, worker);
    ASSERT_EQ(1u, finalized.calls.size());
    EXPECT_EQ(2, finalized.calls[0].first);
    EXPECT_EQ(&marker, finalized.calls[0].second);
    EXPECT_EQ(freeNames + 1, names->freeTop);
    EXPECT_EQ(freeData + 1, groupData->freeTop);
}

} // namespace
