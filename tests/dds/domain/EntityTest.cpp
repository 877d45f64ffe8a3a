#include <gtest/gtest.h>

#include <string.h>

#include "advlog/AdvLoggerI.h"
#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/Entity.h"
#include "dds/domain/ParticipantTestFixture.h"
#include "dds/domain/StatusMask.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/factory/DomainParticipantGlobals.h"
#include "osapi/Heap.h"
#include "osapi/NtpTime.h"
#include "pres/common/Condition.h"
#include "reda/ExclusiveArea.h"

namespace {

/* An entity kind of the tests: its handle, enabled flag and status changes are set by each test. */
struct TestEntity {
    DDS_Entity base;
    DDS_InstanceHandle_t handle;
    DDS_Boolean enabled;
    DDS_StatusMask changes;
    int enableCalls;
    int changesCalls;
    bool areaHeldWhenRead;
};

DDS_ReturnCode_t testEnable(DDS_Entity *entity)
{
    TestEntity *self = reinterpret_cast<TestEntity *>(entity);
    ++self->enableCalls;
    self->enabled = DDS_BOOLEAN_TRUE;
    return DDS_RETCODE_OK;
}

DDS_StatusMask testChanges(DDS_Entity *entity)
{
    TestEntity *self = reinterpret_cast<TestEntity *>(entity);
    ++self->changesCalls;
    self->areaHeldWhenRead = entity->exclusive_area != nullptr && entity->exclusive_area->owner != nullptr;
    return self->changes;
}

DDS_Boolean testIsEnabled(DDS_Entity *entity)
{
    return reinterpret_cast<TestEntity *>(entity)->enabled;
}

DDS_InstanceHandle_t *testHandle(DDS_InstanceHandle_t *handle, DDS_Entity *entity)
{
    *handle = reinterpret_cast<TestEntity *>(entity)->handle;
    return handle;
}

DDS_InstanceHandle_t handleWithEntityId(DDS_UnsignedLong entityId)
{
    MIGRtpsGuid guid = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, entityId};
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    DDS_Entity_guid_to_instance_handleI(&guid, &handle);
    return handle;
}

void *entityNewCallbackInfo(void *, REDAWorker *)
{
    DDS_DomainParticipantGlobalsCallbackInfo *info = nullptr;
    QELOsapiHeap_allocateStructure(&info, DDS_DomainParticipantGlobalsCallbackInfo);
    return info;
}

void entityDeleteCallbackInfo(void *info, void *, REDAWorker *)
{
    QELOsapiHeap_freeStructure(static_cast<DDS_DomainParticipantGlobalsCallbackInfo *>(info));
}

class EntityFixture : public DomainParticipantFixture {
protected:
    void SetUp() override
    {
        DomainParticipantFixture::SetUp();
        /* The callback marks, as the globals keep them once their worker factory runs. */
        globals.callbackInfoPerWorker.store(REDAWorkerFactory_createObjectPerWorker(
            factory, nullptr, entityNewCallbackInfo, nullptr, entityDeleteCallbackInfo, nullptr));
        processFactory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(processFactory, nullptr);
        DDS_Boolean existed = DDS_BOOLEAN_FALSE;
        processWorkers = DDS_DomainParticipantFactory_get_worker_factoryI(processFactory, &existed);
        ASSERT_NE(processWorkers, nullptr);
        conditionArea = REDAWorkerFactory_createExclusiveArea(processWorkers, 10);
        entityArea = REDAWorkerFactory_createExclusiveArea(factory, 40);
        PRESStatusCondition_initialize(&presentation, conditionArea, nullptr);
        memset(&entity, 0, sizeof(entity));
        entity.handle = handleWithEntityId(0x00000102u);
        ASSERT_EQ(DDS_Entity_initialize_in_participantI(&entity.base, dds, testEnable, testChanges, testIsEnabled,
                                                        testHandle, &presentation, &entity + 1, entityArea),
                  DDS_RETCODE_OK);
    }
    void TearDown() override
    {
        REDAWorkerFactory_destroyObjectPerWorker(factory, globals.callbackInfoPerWorker.load(), worker);
        globals.callbackInfoPerWorker.store(nullptr);
        REDAWorkerFactory_destroyExclusiveArea(factory, entityArea);
        REDAWorkerFactory_destroyExclusiveArea(processWorkers, conditionArea);
        DomainParticipantFixture::TearDown();
    }

    DDS_DomainParticipantFactory *processFactory = nullptr;
    REDAWorkerFactory *processWorkers = nullptr;
    REDAExclusiveArea *conditionArea = nullptr;
    REDAExclusiveArea *entityArea = nullptr;
    PRESStatusCondition presentation;
    TestEntity entity;
};

TEST_F(EntityFixture, InitializationBindsTheStatusConditionWithEveryStatusEnabled)
{
    EXPECT_EQ(reinterpret_cast<void *>(&entity.base), reinterpret_cast<void *>(&entity.base.status_condition));
    EXPECT_EQ(entity.base.status_condition.entity, &entity.base);
    EXPECT_EQ(presentation.parent.userObject, &entity.base.status_condition);
    EXPECT_EQ(entity.base.status_condition.parent.presentation_condition, &presentation.parent);
    EXPECT_EQ(presentation.enabledStatuses, DDS_StatusMask_to_presentation_maskI(0xFFFFFFFFu));
    EXPECT_EQ(presentation.activeStatuses, 0u);
    EXPECT_EQ(entity.base.participant, dds);
    EXPECT_EQ(DDS_Entity_get_participant_factoryI(&entity.base), processFactory);
    EXPECT_EQ(DDS_Entity_get_user_objectI(&entity.base), &entity + 1);
    EXPECT_EQ(DDS_Entity_get_workerI(&entity.base), worker);
}

TEST(EntityKind, KindOctetDecidesUserVendorAndKind)
{
    struct Case {
        DDS_UnsignedLong entityId;
        DDS_Boolean user;
        DDS_Boolean vendor;
        DDS_Long kind;
    };
    const Case cases[] = {
        {0x00000102u, true, false, DDS_ENTITY_KIND_DATAWRITER},
        {0x00000143u, false, true, DDS_ENTITY_KIND_DATAWRITER},
        {0x000001C2u, false, false, DDS_ENTITY_KIND_DATAWRITER},
        {0x00000182u, false, true, DDS_ENTITY_KIND_DATAWRITER},
        {0x0000010Au, true, false, DDS_ENTITY_KIND_TOPIC},
        {0x0000014Au, false, true, DDS_ENTITY_KIND_TOPIC},
        {0x0000013Fu, true, false, DDS_ENTITY_KIND_TOPIC},
        {0x00000107u, true, false, DDS_ENTITY_KIND_DATAREADER},
        {0x000001FCu, false, false, DDS_ENTITY_KIND_DATAREADER},
        {0x00000188u, false, true, DDS_ENTITY_KIND_PUBLISHER},
        {0x00000109u, true, false, DDS_ENTITY_KIND_SUBSCRIBER},
        {0x0000013Eu, true, false, DDS_ENTITY_KIND_SUBSCRIBER},
        {0x000001C1u, false, false, DDS_ENTITY_KIND_PARTICIPANT},
        {0x00000105u, true, false, DDS_ENTITY_KIND_UNKNOWN},
        {0x000001C9u, false, false, DDS_ENTITY_KIND_SUBSCRIBER},
    };
    for (const Case &c : cases) {
        TestEntity entity;
        memset(&entity, 0, sizeof(entity));
        entity.base.get_instance_handle = testHandle;
        /* Any participant marks a contained entity; only its address is read. */
        entity.base.participant = reinterpret_cast<DDS_DomainParticipant *>(&entity);
        entity.handle = handleWithEntityId(c.entityId);
        SCOPED_TRACE(c.entityId);
        EXPECT_EQ(DDS_Entity_is_user(&entity.base), c.user);
        EXPECT_EQ(DDS_Entity_is_vendor_specific(&entity.base), c.vendor);
        EXPECT_EQ(DDS_Entity_get_entity_kind(&entity.base), c.kind);
    }
    /* The participant's entity id wins whatever the other words hold. */
    DDS_BuiltinTopicKey_t key = {{0xFFFFFFFFu, 0, 0x12345678u, 0x000001C1u}};
    EXPECT_EQ(DDS_BuiltinTopicKey_get_entity_kindI(&key), DDS_ENTITY_KIND_PARTICIPANT);
}

TEST(EntityKind, NilHandleAndMissingOperationsAreFailures)
{
    TestEntity entity;
    memset(&entity, 0, sizeof(entity));
    entity.base.participant = reinterpret_cast<DDS_DomainParticipant *>(&entity);
    DdsLogCapture log;
    /* No handle operation: the handle is nil, the entity a bad parameter for the flag questions. */
    EXPECT_EQ(DDS_Entity_get_entity_kind(&entity.base), DDS_ENTITY_KIND_UNKNOWN);
    EXPECT_TRUE(log.contains("ERROR: Failed to get instance_handle"));
    EXPECT_FALSE(DDS_Entity_is_user(&entity.base));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: self"));
    EXPECT_FALSE(DDS_Entity_is_vendor_specific(nullptr));
    EXPECT_EQ(DDS_Entity_get_status_changes(&entity.base), 0u);
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(nullptr);
    EXPECT_TRUE(DDS_InstanceHandle_equalsI(&handle, &DDS_HANDLE_NIL));
    EXPECT_EQ(DDS_Entity_enable(nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_Entity_lock(nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_Entity_unlock(nullptr), DDS_RETCODE_BAD_PARAMETER);
}

TEST_F(EntityFixture, ParticipantBaseAnswersFromTheParticipantNotItsHandle)
{
    TestEntity *ownBase = reinterpret_cast<TestEntity *>(DDS_DomainParticipant_as_entityI(dds));
    ASSERT_NE(ownBase, nullptr);
    EXPECT_EQ(DDS_DomainParticipant_from_entityI(&ownBase->base), dds);
    ownBase->base.get_instance_handle = [](DDS_InstanceHandle_t *handle, DDS_Entity *) {
        /* A handle whose kind octet alone would say "builtin, not user, not vendor". */
        *handle = handleWithEntityId(0x000001C1u);
        return handle;
    };
    for (DDS_Long flag : {0, 1}) {
        dds->vendorSpecificEntity = flag;
        EXPECT_TRUE(DDS_Entity_is_user(&ownBase->base));
        EXPECT_EQ(DDS_Entity_is_vendor_specific(&ownBase->base), flag != 0);
    }
    EXPECT_EQ(DDS_Entity_get_entity_kind(&ownBase->base), DDS_ENTITY_KIND_PARTICIPANT);
    EXPECT_EQ(DDS_Entity_get_workerI(&ownBase->base), worker);
}

struct HookRecord {
    DDS_ReturnCode_t veto;
    int beforeCalls;
    int afterCalls;
    DDS_Entity *afterEntity;
    DDS_ReturnCode_t afterResult;
    void *afterCookie;
    void *afterData;
};
HookRecord g_hooks;
int g_cookie;

void *beforeEnable(DDS_Entity *, DDS_ReturnCode_t *result, void *)
{
    ++g_hooks.beforeCalls;
    *result = g_hooks.veto;
    return &g_cookie;
}

void afterEnable(DDS_Entity *entity, DDS_ReturnCode_t result, void *cookie, void *data)
{
    ++g_hooks.afterCalls;
    g_hooks.afterEntity = entity;
    g_hooks.afterResult = result;
    g_hooks.afterCookie = cookie;
    g_hooks.afterData = data;
}

TEST_F(EntityFixture, EnableHooksWrapTheOperationAndMayVetoIt)
{
    DDS_DomainParticipantFactoryEntityListener *hooks =
        DDS_DomainParticipantFactory_get_participant_listener(processFactory);
    const DDS_DomainParticipantFactoryEntityListener saved = *hooks;
    int listenerData = 0;
    hooks->slots[DDS_ENTITY_LISTENER_SLOT_BEFORE_ENABLE] = reinterpret_cast<void *>(beforeEnable);
    hooks->slots[DDS_ENTITY_LISTENER_SLOT_AFTER_ENABLE] = reinterpret_cast<void *>(afterEnable);
    hooks->listenerData = &listenerData;

    struct Case {
        DDS_ReturnCode_t veto;
        int expectedEnableCalls;
    };
    for (const Case &c : {Case{DDS_RETCODE_PRECONDITION_NOT_MET, 0}, Case{DDS_RETCODE_OK, 1}}) {
        g_hooks = HookRecord{};
        g_hooks.veto = c.veto;
        entity.enableCalls = 0;
        EXPECT_EQ(DDS_Entity_enable(&entity.base), c.veto);
        EXPECT_EQ(entity.enableCalls, c.expectedEnableCalls);
        EXPECT_EQ(g_hooks.beforeCalls, 1);
        EXPECT_EQ(g_hooks.afterCalls, 1);
        EXPECT_EQ(g_hooks.afterEntity, &entity.base);
        EXPECT_EQ(g_hooks.afterResult, c.veto);
        EXPECT_EQ(g_hooks.afterCookie, &g_cookie);
        EXPECT_EQ(g_hooks.afterData, &listenerData);
    }
    *hooks = saved;

    /* No hooks and no enable operation: nothing to refuse. */
    entity.base.enable = nullptr;
    EXPECT_EQ(DDS_Entity_enable(&entity.base), DDS_RETCODE_OK);
}

TEST_F(EntityFixture, LockTakesTheAreaUnlessACallbackForbidsIt)
{
    ASSERT_EQ(DDS_Entity_lock(&entity.base), DDS_RETCODE_OK);
    EXPECT_EQ(entityArea->owner, worker);
    ASSERT_EQ(DDS_Entity_unlock(&entity.base), DDS_RETCODE_OK);
    EXPECT_EQ(entityArea->owner, nullptr);

    /* Inside a callback that forbids everything the lock is refused and nothing is taken. */
    TestEntity other;
    memset(&other, 0, sizeof(other));
    other.base.participant = dds;
    other.base.exclusive_area = entityArea;
    ASSERT_TRUE(DDS_Entity_set_callback_infoI(&other.base, 1, DDS_BOOLEAN_FALSE, worker));
    {
        DdsLogCapture log;
        EXPECT_EQ(DDS_Entity_lock(&entity.base), DDS_RETCODE_ILLEGAL_OPERATION);
        EXPECT_TRUE(log.contains("INTERNAL ERROR: illegal operation"));
    }
    EXPECT_EQ(entityArea->owner, nullptr);
    ASSERT_TRUE(DDS_Entity_clear_callback_infoI(&other.base, worker));
    EXPECT_EQ(DDS_Entity_lock(&entity.base), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Entity_unlock(&entity.base), DDS_RETCODE_OK);

    /* Without an area there is nothing to take, worker or not. */
    entity.base.exclusive_area = nullptr;
    EXPECT_EQ(DDS_Entity_lock(&entity.base), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Entity_unlock(&entity.base), DDS_RETCODE_OK);
}

TEST_F(EntityFixture, EnablingStatusesReadsChangesOnlyOfAnEnabledEntityUnderItsLock)
{
    const DDS_StatusMask inconsistentTopic = 0x1u;
    entity.changes = inconsistentTopic;
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(&entity.base.status_condition, 0, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    EXPECT_EQ(presentation.enabledStatuses, 0u);

    /* Disabled: the lock flag neither locks nor reads, so nothing becomes active. */
    ASSERT_EQ(
        DDS_StatusCondition_set_enabled_statuses(&entity.base.status_condition, inconsistentTopic, DDS_BOOLEAN_TRUE),
        DDS_RETCODE_OK);
    EXPECT_EQ(entity.changesCalls, 0);
    EXPECT_EQ(presentation.activeStatuses, 0u);
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(&entity.base.status_condition, 0, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);

    ASSERT_EQ(DDS_Entity_enable(&entity.base), DDS_RETCODE_OK);
    ASSERT_EQ(
        DDS_StatusCondition_set_enabled_statuses(&entity.base.status_condition, inconsistentTopic, DDS_BOOLEAN_TRUE),
        DDS_RETCODE_OK);
    EXPECT_EQ(entity.changesCalls, 1);
    EXPECT_TRUE(entity.areaHeldWhenRead);
    EXPECT_EQ(entityArea->owner, nullptr);
    EXPECT_EQ(presentation.activeStatuses, DDS_StatusMask_to_presentation_maskI(inconsistentTopic));
    EXPECT_EQ(presentation.parent.triggerValue, 1);

    /* Disabling the raised status drops it and the trigger. */
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(&entity.base.status_condition, 0, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    EXPECT_EQ(presentation.activeStatuses, 0u);
    EXPECT_EQ(presentation.parent.triggerValue, 0);

    DdsLogCapture log;
    EXPECT_EQ(DDS_StatusCondition_set_enabled_statuses(nullptr, 0, DDS_BOOLEAN_FALSE), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_StatusCondition_initialize(&entity.base.status_condition, nullptr, &presentation),
              DDS_RETCODE_BAD_PARAMETER);
}

TEST_F(EntityFixture, ContextNamesTheKindAndTheEntityIdOnceEnabled)
{
    /* The process factory runs the logger; the participant hands out that factory's worker here. */
    REDAWorker *processWorker = DDS_DomainParticipantFactory_get_workerI(processFactory);
    ASSERT_NE(processWorker, nullptr);
    ADVLOGLoggerDeviceMgr *mgr = ADVLOGLogger_getWorkerDeviceMgr(processWorker, QEL_TRUE);
    if (mgr == nullptr) {
        GTEST_SKIP() << "the process logger keeps no contexts";
    }
    ASSERT_EQ(DDS_DomainParticipantGlobals_set_worker_per_threadI(&globals, processWorker), DDS_RETCODE_OK);
    dds->domainId = 3;
    dds->participantIndex = 2;
    char text[ADVLOG_CONTEXT_TEXT_SIZE];
    for (const char *expected : {"D0203|Writer(FFFF)", "D0203|Writer(102)"}) {
        REDAWorker *pushed = DDS_Entity_enter_contextI(&entity.base);
        EXPECT_EQ(pushed, processWorker);
        ADVLOGContextStack_format(&mgr->contextStack, text, sizeof(text));
        EXPECT_STREQ(text, expected);
        DDS_Entity_leave_contextI(&entity.base, pushed);
        ADVLOGContextStack_format(&mgr->contextStack, text, sizeof(text));
        EXPECT_STREQ(text, "");
        entity.enabled = DDS_BOOLEAN_TRUE;
    }
    ASSERT_EQ(DDS_DomainParticipantGlobals_set_worker_per_threadI(&globals, worker), DDS_RETCODE_OK);
}

TEST(EntityValues, HandlesTimesAndSampleIdentities)
{
    const DDS_InstanceHandle_t handle = handleWithEntityId(0x000001C1u);
    const DDS_Octet expected[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 1, 0xC1};
    EXPECT_EQ(memcmp(handle.value, expected, sizeof(expected)), 0);
    EXPECT_EQ(handle.kind, 1);

    DDS_InstanceHandle_t copy;
    DDS_InstanceHandle_copyI(&handle, &copy);
    EXPECT_TRUE(DDS_InstanceHandle_equalsI(&copy, &handle));
    copy.value[15] = 0xC2;
    EXPECT_FALSE(DDS_InstanceHandle_equalsI(&copy, &handle));
    EXPECT_EQ(DDS_InstanceHandle_assignI(&copy, &handle), &copy);
    copy.kind = 3;
    EXPECT_FALSE(DDS_InstanceHandle_equalsI(&copy, &handle));
    /* Length 0 compares no octets. */
    DDS_InstanceHandle_t empty = {{1}, 0, 0};
    DDS_InstanceHandle_t other = {{2}, 0, 0};
    EXPECT_TRUE(DDS_InstanceHandle_equalsI(&empty, &other));

    struct TimeCase {
        DDS_Time_t time;
        QELNtpTime ntp;
    };
    const TimeCase times[] = {{{5, 500000000u}, {5, 0x7FFFFFFFu}},
                              {{0, 999999999u}, {0, 0xFFFFFFFBu}},
                              {{7, 0}, {7, 0}},
                              {{-1, 5}, {(int32_t)0xFFFFFFFF, 0}}};
    for (const TimeCase &c : times) {
        QELNtpTime ntp = {};
        DDS_Time_to_ntp_timeI(&c.time, &ntp);
        EXPECT_EQ(ntp.sec, c.ntp.sec);
        EXPECT_EQ(ntp.frac, c.ntp.frac);
    }

    DDS_SampleIdentity a = {};
    a.writer_guid.value[3] = 9;
    a.sequence_number = {1, 2};
    DDS_SampleIdentity b = a;
    EXPECT_TRUE(DDS_SampleIdentity_equalsI(&a, &b));
    b.sequence_number.high = 0;
    EXPECT_FALSE(DDS_SampleIdentity_equalsI(&a, &b));
    b = a;
    b.writer_guid.value[15] = 1;
    EXPECT_FALSE(DDS_SampleIdentity_equalsI(&a, &b));
}

} // namespace
