#include <gtest/gtest.h>

#include "BuiltinLogCapture.h"
#include "ParticipantTestFixture.h"
#include "reda/ExclusiveArea.h"

using ParticipantEntityOperationsTest = DomainParticipantFixture;

TEST_F(ParticipantEntityOperationsTest, TheInstanceHandleIsThePresentationParticipantsGuid)
{
    participant->guid.prefix.hostId = 0x01020304u;
    participant->guid.prefix.appId = 0x05060708u;
    participant->guid.prefix.instanceId = 0x090a0b0cu;
    participant->guid.objectId = 0x000001c1u;
    DDS_InstanceHandle_t handle;
    memset(&handle, 0xee, sizeof(handle));
    EXPECT_EQ(DDS_DomainParticipant_get_instance_handleI(&handle, dds), &handle);
    const DDS_Octet expected[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 1, 0xc1};
    EXPECT_EQ(memcmp(handle.value, expected, sizeof(expected)), 0);
    EXPECT_EQ(handle.length, 16);
    EXPECT_EQ(handle.kind, 1);
}

TEST_F(ParticipantEntityOperationsTest, StatusChangesAreNoneAndRefusedInsideAForbiddingCallback)
{
    EXPECT_EQ(DDS_DomainParticipant_get_status_changesI(dds), 0u);
    /* The per-thread callback mark the factory's globals keep once started. */
    static DDS_DomainParticipantGlobalsCallbackInfo info;
    info = DDS_DomainParticipantGlobalsCallbackInfo{};
    REDAObjectPerWorker *slot = REDAWorkerFactory_createObjectPerWorker(
        factory, nullptr, [](void *, REDAWorker *) -> void * { return &info; }, nullptr,
        [](void *, void *, REDAWorker *) {}, nullptr);
    ASSERT_NE(slot, nullptr);
    globals.callbackInfoPerWorker.store(slot);
    int listenerEntity = 0;
    ASSERT_TRUE(DDS_DomainParticipantGlobals_set_callback_infoI(&globals, &listenerEntity, nullptr, 0x400,
                                                                DDS_BOOLEAN_TRUE, worker));
    DdsLogCapture log;
    EXPECT_EQ(DDS_DomainParticipant_get_status_changesI(dds), 0u);
    EXPECT_TRUE(log.contains("INTERNAL ERROR: illegal operation\n"));
    ASSERT_TRUE(DDS_DomainParticipantGlobals_clear_callback_infoI(&globals, worker));
    EXPECT_EQ(DDS_DomainParticipant_get_status_changesI(dds), 0u);
    globals.callbackInfoPerWorker.store(nullptr);
    REDAWorkerFactory_destroyObjectPerWorker(factory, slot, worker);
}

TEST_F(ParticipantEntityOperationsTest, BuiltinEntitiesAreDeletedInsideTheTableArea)
{
    dds->concurrency.tableEA = participant->tableEA;
    EXPECT_EQ(DDS_DomainParticipant_deleteBuiltinEntities(worker, dds), DDS_RETCODE_OK);

    /* A thread already inside a later area may not go back to the table area. */
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, participant->recordEA));
    {
        DdsLogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_deleteBuiltinEntities(worker, dds), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("worker tableEA !EA\n"));
    }
    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, participant->recordEA));
}
