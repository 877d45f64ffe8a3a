#include <stddef.h>
#include <string.h>

#include "osapi/Semaphore.h"
#include "pres/common/TypePlugin.h"
#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/psservice/PsServiceFixture.h"

namespace {

int g_psDetached = 0;
void psDestroyTestDetach(PRESTypePluginEndpointData)
{
    ++g_psDetached;
}

int g_psUnregistered = 0;
QELBool g_psUnregisterResult = QEL_TRUE;
QELBool psDestroyTestUnregister(PRESParticipant *, void *)
{
    ++g_psUnregistered;
    return g_psUnregisterResult;
}
QELBool psDestroyTestReturnAttributes(PRESParticipant *, void *, int32_t)
{
    return QEL_TRUE;
}

class PsServiceEndpointDestroyTest : public PsServiceFixture {
protected:
    void SetUp() override
    {
        PsServiceFixture::SetUp();
        ASSERT_NE(nullptr, create());
        g_psDetached = 0;
        g_psUnregistered = 0;
        g_psUnregisterResult = QEL_TRUE;
    }
    PRESPsGroupEntity *group(int32_t kind)
    {
        int32_t status = 0;
        return PRESPsService_createGroup(service, &status, 0, kind, nullptr, nullptr, 0, nullptr, worker);
    }
    void *groupArea(PRESPsGroupEntity *g, int32_t kind)
    {
        return (char *)g - (kind == PRES_PS_SERVICE_GROUP_KIND_WRITER ? offsetof(PRESPsWriterGroup, groupEntity)
                                                                      : offsetof(PRESPsReaderGroup, groupEntity));
    }
    /* An endpoint record as creation leaves one: its entity, status condition and a type plug-in attached. */
    PRESPsEndpointHead *addEndpoint(int32_t kind, PRESPsGroupEntity *g, uint32_t objectId, int32_t state)
    {
        const int32_t table =
            kind == PRES_PS_SERVICE_GROUP_KIND_WRITER ? PRES_PS_SERVICE_TABLE_WRITER : PRES_PS_SERVICE_TABLE_READER;
        REDACursor *cursor = PRESPsService_startLockedCursorI(service, table, 0, worker);
        const uint32_t key[2] = {g->objectId, objectId};
        PRESPsServiceEndpointRO readOnly;
        memset(&readOnly, 0, sizeof(readOnly));
        void *area =
            REDACursor_assertAndModifyReadWriteArea(cursor, nullptr, nullptr, nullptr, key, &readOnly, tableArea);
        PRESPsEndpointHead *head = (PRESPsEndpointHead *)area;
        PRESPsEndpointEntity *entity = kind == PRES_PS_SERVICE_GROUP_KIND_WRITER
                                           ? &((PRESPsWriter *)area)->endpointEntity
                                           : &((PRESPsReader *)area)->endpointEntity;
        head->entity = entity;
        entity->state = state;
        entity->guid.objectId = objectId;
        entity->head.service = &service->table;
        PRESStatusCondition_initialize(&entity->statusCondition, tableArea, worker);
        entity->group = g;
        EXPECT_TRUE(REDACursor_getWeakReference(cursor, nullptr, &entity->self));
        plugin.on_endpoint_detached = psDestroyTestDetach;
        head->typePlugin = &plugin;
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
        ++*(int32_t *)groupArea(g, kind);
        ++*(kind == PRES_PS_SERVICE_GROUP_KIND_WRITER ? &service->localWriterCount : &service->localReaderCount);
        return head;
    }
    QELBool destroy(int32_t kind, PRESPsGroupEntity *g, uint32_t objectId, int32_t *reason)
    {
        const int32_t table =
            kind == PRES_PS_SERVICE_GROUP_KIND_WRITER ? PRES_PS_SERVICE_TABLE_WRITER : PRES_PS_SERVICE_TABLE_READER;
        REDACursor *cursor = PRESPsService_startLockedCursorI(service, table, 1, worker);
        const uint32_t key[2] = {g->objectId, objectId};
        EXPECT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, key));
        const QELBool ok =
            PRESPsService_destroyLocalEndpointWithCursor(service, reason, kind, groupArea(g, kind), cursor, worker);
        REDACursor_finish(cursor);
        return ok;
    }

    PRESTypePlugin plugin = {};
};

TEST_F(PsServiceEndpointDestroyTest, AReaderIsRefusedBeforeAnythingChanges)
{
    PRESPsGroupEntity *subscriber = group(0x09);
    ASSERT_NE(nullptr, subscriber);
    const struct {
        const char *why;
        void (*prepare)(PRESPsReader *);
        int32_t reason;
    } cases[] = {
        {"local reader (already destroyed)", [](PRESPsReader *r) { r->endpointEntity.state = 3; }, 0x20d100d},
        {"read conditions attached", [](PRESPsReader *r) { r->readConditionCount = 1; }, 0x20d1014},
        {"query conditions attached", [](PRESPsReader *r) { r->queryConditionCount = 2; }, 0x20d1014},
        {"topic query attached", [](PRESPsReader *r) { r->topicQueryCount = 1; }, 0x20d1014},
    };
    uint32_t objectId = 0x107;
    int security = 0;
    PRESPsReader *readers[4];
    int n = 0;
    for (const auto &c : cases) {
        PRESPsReader *reader = (PRESPsReader *)addEndpoint(PRES_PS_SERVICE_GROUP_KIND_READER, subscriber, objectId, 0);
        readers[n++] = reader;
        reader->head.typePluginAttached = 1; /* as enabling leaves it */
        reader->endpointEntity.security.handle = &security;
        c.prepare(reader);
        PsServiceLogCapture log;
        int32_t reason = 0;
        EXPECT_FALSE(destroy(PRES_PS_SERVICE_GROUP_KIND_READER, subscriber, objectId, &reason)) << c.why;
        EXPECT_EQ(c.reason, reason) << c.why;
        EXPECT_TRUE(log.contains(c.why)) << c.why;
        EXPECT_EQ((void *)&security, reader->endpointEntity.security.handle) << c.why;
        EXPECT_EQ(&plugin, reader->head.typePlugin) << c.why;
        objectId += 0x100;
    }
    EXPECT_EQ(4, records(PRES_PS_SERVICE_TABLE_READER));
    EXPECT_EQ(0, g_psDetached);
    EXPECT_EQ(4, ((PRESPsReaderGroup *)groupArea(subscriber, 1))->endpointCount);

    /* Once the reasons are gone the same readers go. */
    for (PRESPsReader *reader : readers) {
        reader->endpointEntity.state = 0;
        reader->readConditionCount = reader->queryConditionCount = reader->topicQueryCount = 0;
        reader->endpointEntity.security.handle = nullptr;
    }
    int32_t status = 0;
    EXPECT_TRUE(PRESPsService_destroyAllLocalEndpointsInGroup(service, &status, subscriber, worker));
    EXPECT_EQ(4, g_psDetached);
    EXPECT_TRUE(PRESPsService_destroyGroup(service, &status, subscriber, worker));
}

TEST_F(PsServiceEndpointDestroyTest, ACreatedReaderLeavesItsTableGroupAndCountsAndWakesItsWaiter)
{
    PRESPsGroupEntity *subscriber = group(0x09);
    ASSERT_NE(nullptr, subscriber);
    PRESPsReader *reader = (PRESPsReader *)addEndpoint(PRES_PS_SERVICE_GROUP_KIND_READER, subscriber, 0x107, 0);
    QELOsapiSemaphore *wakeUp = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    ASSERT_NE(nullptr, wakeUp);
    reader->wakeUpSemaphore = wakeUp;
    reader->head.typePluginAttached = 1;
    addEndpoint(PRES_PS_SERVICE_GROUP_KIND_READER, subscriber, 0x207, 0);
    addEndpoint(PRES_PS_SERVICE_GROUP_KIND_READER, subscriber, 0x1C7, 0); /* builtin: not counted */
    EXPECT_EQ(3, service->localReaderCount);
    int32_t reason = 0;
    /* A reader never enabled was never attached: the type plug-in is not asked to let go of it. */
    ASSERT_TRUE(destroy(PRES_PS_SERVICE_GROUP_KIND_READER, subscriber, 0x207, &reason));
    EXPECT_EQ(0, g_psDetached);
    ASSERT_TRUE(destroy(PRES_PS_SERVICE_GROUP_KIND_READER, subscriber, 0x107, &reason));
    EXPECT_EQ(1, g_psDetached);
    EXPECT_EQ(1, service->localReaderCount);
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_READER));
    EXPECT_EQ(1, ((PRESPsReaderGroup *)groupArea(subscriber, 1))->endpointCount);
    const QELNtpTime none = {0, 0};
    EXPECT_EQ(QEL_OSAPI_SEMAPHORE_STATUS_OK, QELOsapiSemaphore_take(wakeUp, &none));
    QELOsapiSemaphore_delete(wakeUp);

    /* The group's walk takes the rest; a builtin reader leaves the user count alone. */
    int32_t status = 0;
    ASSERT_TRUE(PRESPsService_destroyAllLocalEndpointsInGroup(service, &status, subscriber, worker));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_READER));
    EXPECT_EQ(1, service->localReaderCount);
    EXPECT_TRUE(PRESPsService_destroyGroup(service, &status, subscriber, worker));
}

TEST_F(PsServiceEndpointDestroyTest, WritersLeaveTheProtectedCountEnabledOrNot)
{
    PRESSecurityPlugin table;
    memset(&table, 0, sizeof(table));
    table.unregisterDataWriter = psDestroyTestUnregister;
    table.returnEndpointAttributes = psDestroyTestReturnAttributes;
    participant->security.plugin = &table;
    PRESPsGroupEntity *publisher = group(0x08);
    ASSERT_NE(nullptr, publisher);
    PRESPsWriterGroup *area = (PRESPsWriterGroup *)groupArea(publisher, PRES_PS_SERVICE_GROUP_KIND_WRITER);
    int handle = 0;
    PRESPsWriter *writer = (PRESPsWriter *)addEndpoint(PRES_PS_SERVICE_GROUP_KIND_WRITER, publisher, 0x102, 0);
    writer->endpointEntity.security.attributes = PRES_PS_ENDPOINT_SECURITY_PROTECTED;
    writer->endpointEntity.security.handle = &handle;
    writer->durability.kind = 1;
    writer->endpointEntity.guid.prefix = {0x01020304u, 0x05060708u, 0x090A0B0Cu};
    ASSERT_TRUE(PRESPsWriter_countsAsProtectedInGroup(writer));
    /* As an enable leaves it: counted in its publisher. */
    writer->countedAsProtected = 1;
    area->protectedWriterCount = 1;

    /* A refused unregistration keeps the writer whole. */
    g_psUnregisterResult = QEL_FALSE;
    {
        PsServiceLogCapture log;
        EXPECT_FALSE(destroy(PRES_PS_SERVICE_GROUP_KIND_WRITER, publisher, 0x102, nullptr));
        EXPECT_TRUE(log.contains("[Local Participant: 1020304 5060708 90a0b0c | Local Endpoint: 102] "
                                 "!security function unregister_datawriter"))
            << log.output();
    }
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_WRITER));
    EXPECT_EQ(1, area->protectedWriterCount);
    g_psUnregisterResult = QEL_TRUE;
    ASSERT_TRUE(destroy(PRES_PS_SERVICE_GROUP_KIND_WRITER, publisher, 0x102, nullptr));
    EXPECT_EQ(2, g_psUnregistered);
    EXPECT_EQ(0, area->protectedWriterCount);
    EXPECT_EQ(0, area->endpointCount);
    EXPECT_EQ(0, service->localWriterCount);

    /* An enabled writer without protocol writers or history leaves as a disabled one does. */
    addEndpoint(PRES_PS_SERVICE_GROUP_KIND_WRITER, publisher, 0x202, 1);
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_WRITER));
    EXPECT_TRUE(destroy(PRES_PS_SERVICE_GROUP_KIND_WRITER, publisher, 0x202, nullptr));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_WRITER));
    int32_t status = 0;
    EXPECT_TRUE(PRESPsService_destroyAllLocalEndpointsInGroup(service, &status, publisher, worker));
    EXPECT_TRUE(PRESPsService_destroyGroup(service, &status, publisher, worker));
    participant->security.plugin = nullptr;
}

TEST_F(PsServiceEndpointDestroyTest, TheParticipantsSlotFindsTheGroupAndTheRecordByTheirReferences)
{
    PRESPsGroupEntity *subscriber = group(0x09);
    ASSERT_NE(nullptr, subscriber);
    PRESPsReader *reader = (PRESPsReader *)addEndpoint(PRES_PS_SERVICE_GROUP_KIND_READER, subscriber, 0x107, 0);
    PRESService *table = &service->table;
    int32_t status = 0;
    reader->readConditionCount = 1;
    {
        PsServiceLogCapture log;
        EXPECT_FALSE(table->destroyLocalEndpoint(table, &status, nullptr, &reader->endpointEntity.head, worker));
        EXPECT_EQ(0x20d1014, status);
        EXPECT_TRUE(log.contains("!delete local reader"));
    }
    reader->readConditionCount = 0;
    subscriber->state = 3;
    {
        PsServiceLogCapture log;
        EXPECT_FALSE(table->destroyLocalEndpoint(table, &status, nullptr, &reader->endpointEntity.head, worker));
        EXPECT_TRUE(log.contains("pres psReaderGroup already destroyed"));
    }
    subscriber->state = 0;
    static const int kListener = 0;
    reader->head.listener = &kListener;
    EXPECT_EQ((const void *)&kListener, table->getLocalEndpointListener(table, &reader->endpointEntity.head, worker));
    EXPECT_TRUE(table->destroyLocalEndpoint(table, &status, nullptr, &reader->endpointEntity.head, worker));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_READER));
    EXPECT_EQ(0, ((PRESPsReaderGroup *)groupArea(subscriber, 1))->endpointCount);
    {
        /* The record is gone: its reference leads nowhere. */
        PsServiceLogCapture log;
        EXPECT_EQ(nullptr, table->getLocalEndpointListener(table, &reader->endpointEntity.head, worker));
        EXPECT_TRUE(log.contains("!goto WR pres psReader"));
    }
    EXPECT_TRUE(PRESPsService_destroyGroup(service, &status, subscriber, worker));
}

/* Keeps what was posted instead of running it. */
struct PsListenerPosts {
    QELEventGenerator generator;
    int count;
    const QELEventListener *listener;
    uint32_t data[8];
    static QELBool post(QELEventGenerator *self, const QELNtpTime *, const QELNtpTime *,
                        const QELEventListener *listener, const void *storage, int32_t)
    {
        PsListenerPosts *posts = (PsListenerPosts *)self;
        ++posts->count;
        posts->listener = listener;
        memcpy(posts->data, storage, sizeof(posts->data));
        return QEL_TRUE;
    }
};

TEST_F(PsServiceEndpointDestroyTest, ANewListenerHearsOnlyOfTheChangesItsMaskCovers)
{
    PRESPsGroupEntity *subscriber = group(0x09);
    ASSERT_NE(nullptr, subscriber);
    PRESPsReader *reader = (PRESPsReader *)addEndpoint(PRES_PS_SERVICE_GROUP_KIND_READER, subscriber, 0x107, 1);
    reader->statuses.sampleLost.totalCountChange = 1;
    reader->statuses.requestedDeadlineMissed.totalCountChange = 1;
    PRESService *table = &service->table;
    QELEventListener notify = {};
    notify.onEvent = [](const QELEventListener *, QELNtpTime *, QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                        const QELNtpTime *, void *, REDAWorker *) -> int32_t { return 0; };
    service->eventListeners[PRES_PS_SERVICE_EVENT_NOTIFY_READER_ENDPOINT_LISTENER].listener = notify;
    PsListenerPosts posts = {{PsListenerPosts::post}, 0, nullptr, {}};
    QELEventGenerator *real = service->facade->eventGenerator;
    service->facade->eventGenerator = &posts.generator;
    static const int kListener = 0;
    int32_t status = 0;
    const struct {
        const void *listener;
        uint32_t mask;
        int posted;
        uint32_t bits;
    } cases[] = {{&kListener, 0, 0, 0},
                 {nullptr, 0x2u, 0, 0},
                 {&kListener, 0x2u | 0x80u, 1, 0x2u},
                 {&kListener, 0x20u | 0x2u, 1, 0x22u},
                 {&kListener, 0x4000u, 0, 0}};
    for (const auto &c : cases) {
        posts.count = 0;
        EXPECT_TRUE(
            table->setLocalEndpointListener(table, &status, &reader->endpointEntity.head, c.listener, c.mask, worker));
        EXPECT_EQ(c.listener, reader->head.listener);
        EXPECT_EQ(c.mask, reader->head.listenerMask);
        EXPECT_EQ(c.posted, posts.count) << std::hex << c.mask;
        if (c.posted) {
            EXPECT_EQ(&service->eventListeners[PRES_PS_SERVICE_EVENT_NOTIFY_READER_ENDPOINT_LISTENER].listener,
                      posts.listener);
            EXPECT_EQ(0, memcmp(posts.data, &reader->endpointEntity.self, sizeof(REDAWeakReference)));
            EXPECT_EQ(c.bits, posts.data[sizeof(REDAWeakReference) / sizeof(uint32_t)]);
        }
    }
    service->facade->eventGenerator = real;
    reader->endpointEntity.state = 3;
    PsServiceLogCapture log;
    EXPECT_FALSE(table->setLocalEndpointListener(table, &status, &reader->endpointEntity.head, nullptr, 0, worker));
    EXPECT_TRUE(log.contains("pres psReader already destroyed"));
    EXPECT_EQ(0x20d1001, status);
    reader->endpointEntity.state = 0;
    EXPECT_TRUE(PRESPsService_destroyAllLocalEndpointsInGroup(service, &status, subscriber, worker));
    EXPECT_TRUE(PRESPsService_destroyGroup(service, &status, subscriber, worker));
}

} // namespace
