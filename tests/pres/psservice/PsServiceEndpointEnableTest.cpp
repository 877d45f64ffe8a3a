#include <stddef.h>
#include <string.h>

#include <vector>

#include "commend/BeWriterService.h"
#include "commend/SrWriterService.h"
#include "osapi/Semaphore.h"
#include "pres/common/TypePlugin.h"
#include "pres/participant/ParticipantI.h"
#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceFixture.h"

namespace {

/* What the matching layer was asked during an enable. */
struct PsEnableCalls {
    std::vector<uint32_t> linkedWriters;
    std::vector<uint32_t> linkedReaders;
    int writerLiveliness = 0;
    int readerLiveliness = 0;
    int topicQueryEnables = 0;
};
PsEnableCalls g_psEnableCalls;

QELBool psEnableLinkReader(PRESPsService *, const MIGRtpsGuid *guid, REDAWorker *)
{
    g_psEnableCalls.linkedWriters.push_back(guid->objectId);
    return QEL_TRUE;
}
QELBool psEnableLinkWriter(PRESPsService *, const MIGRtpsGuid *guid, REDAWorker *)
{
    g_psEnableCalls.linkedReaders.push_back(guid->objectId);
    return QEL_TRUE;
}
QELBool psEnableWriterLiveliness(PRESPsService *, const PRESLivelinessQosPolicy *, uint32_t, REDAWorker *)
{
    ++g_psEnableCalls.writerLiveliness;
    return QEL_TRUE;
}
QELBool psEnableReaderLiveliness(PRESPsService *, const PRESLivelinessQosPolicy *, uint32_t, REDAWorker *)
{
    ++g_psEnableCalls.readerLiveliness;
    return QEL_TRUE;
}
QELBool psEnableTopicQueries(PRESPsService *, int32_t *, REDACursor *, PRESPsReader *, REDAWorker *)
{
    ++g_psEnableCalls.topicQueryEnables;
    return QEL_TRUE;
}
const PRESPsServiceMatchingLayer kPsEnableMatching = {
    psEnableLinkReader,       psEnableLinkWriter,   nullptr, psEnableWriterLiveliness,
    psEnableReaderLiveliness, psEnableTopicQueries, nullptr};

/*
 * A service over a participant with its tables, one registered type and an enabled topic; groups and
 * endpoints are made as creation leaves them until endpoint creation is built.
 */
class PsServiceEndpointEnableTest : public PsServiceFixture {
protected:
    void SetUp() override
    {
        PsServiceFixture::SetUp();
        participant->database = database;
        participant->workerFactory = factory;
        participant->tableEA = REDADatabase_createExclusiveArea(database, 40, worker);
        participant->recordEA = REDADatabase_createExclusiveArea(database, 50, worker);
        participant->livelinessRate = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        participant->secureLivelinessRate = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        REDAInlineList_init(&participant->serviceList);
        participant->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
        ASSERT_TRUE(PRESParticipant_createTables(participant, worker));
        memset(&typePlugin, 0, sizeof(typePlugin));
        typePlugin.endpointTypeName = "T";
        int32_t status = 0;
        ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &typePlugin, "T", nullptr, worker));
        topic = PRESParticipant_createTopic(participant, &status, nullptr, "Square", "T", 0x0A, nullptr, nullptr, 0,
                                            worker);
        ASSERT_NE(nullptr, topic);
        ASSERT_TRUE(PRESTopic_enable(topic, &status, worker));
        ASSERT_NE(nullptr, create());
        ASSERT_TRUE(PRESPsService_enable(service, &status, worker));
        g_psEnableCalls = PsEnableCalls();
        PRESPsServiceMatchingLayer_install(&kPsEnableMatching);
    }
    void TearDown() override
    {
        PRESPsServiceMatchingLayer_install(nullptr);
        /* Taking an enabled endpoint apart is not built yet: its protocol endpoints go with the services. */
        for (PRESPsEndpointHead *head : endpoints) {
            head->entity->state = 0;
        }
        for (PRESPsGroupEntity *g : groups) {
            int32_t status = 0;
            EXPECT_TRUE(PRESPsService_destroyAllLocalEndpointsInGroup(service, &status, g, worker));
            EXPECT_TRUE(PRESPsService_destroyGroup(service, &status, g, worker));
        }
        if (service != nullptr) {
            EXPECT_TRUE(PRESPsService_shutdown(service, nullptr, worker));
            PRESPsService_delete(service, worker);
            service = nullptr;
        }
        PRESParticipant_removeTables(participant, worker);
        PRESParticipant_destroyCursorSlots(participant, worker);
        REDADatabase_releaseExclusiveArea(database, participant->tableEA, worker);
        REDADatabase_releaseExclusiveArea(database, participant->recordEA, worker);
        QELOsapiSemaphore_delete(participant->mutex);
        PsServiceFixture::TearDown();
    }
    PRESPsGroupEntity *group(int32_t kind, bool enable)
    {
        int32_t status = 0;
        PRESPsGroupEntity *g = PRESPsService_createGroup(service, &status, 0, kind, nullptr, nullptr, 0,
                                                         groupArea == nullptr ? tableArea : groupArea, worker);
        if (g != nullptr) {
            groups.push_back(g);
        }
        if (g != nullptr && enable) {
            EXPECT_TRUE(PRESPsService_enableGroup(service, &status, g, worker));
        }
        return g;
    }
    /*
     * An endpoint record as creation leaves one: entity, QoS defaults that matter to enabling, the topic. Swapped
     * for PRESPsService_createLocalEndpoint once it is built.
     */
    PRESPsEndpointHead *addCreatedEndpoint(PRESPsGroupEntity *g, uint32_t objectId, bool reliable, uint32_t flags)
    {
        const int32_t kind = PRESPsService_getEndpointKindI(objectId);
        const bool writer = kind == PRES_PS_SERVICE_GROUP_KIND_WRITER;
        const int32_t table = writer ? PRES_PS_SERVICE_TABLE_WRITER : PRES_PS_SERVICE_TABLE_READER;
        REDACursor *cursor = PRESPsService_startLockedCursorI(service, table, 0, worker);
        const uint32_t key[2] = {g->objectId, objectId};
        PRESPsServiceEndpointRO readOnly;
        memset(&readOnly, 0, sizeof(readOnly));
        void *area = REDACursor_assertAndModifyReadWriteArea(cursor, nullptr, nullptr, nullptr, key, &readOnly,
                                                             g->exclusiveArea);
        PRESPsEndpointHead *head = (PRESPsEndpointHead *)area;
        PRESPsEndpointEntity *entity =
            writer ? &((PRESPsWriter *)area)->endpointEntity : &((PRESPsReader *)area)->endpointEntity;
        head->entity = entity;
        head->reliable = reliable ? 1 : 0;
        head->flags = flags;
        head->protocolFlags = 0x1u;
        entity->guid.prefix = participant->guid.prefix;
        entity->guid.objectId = objectId;
        entity->head.service = &service->table;
        PRESStatusCondition_initialize(&entity->statusCondition, tableArea, worker);
        entity->group = g;
        entity->topic = topic->self;
        EXPECT_TRUE(REDACursor_getWeakReference(cursor, nullptr, &entity->self));
        if (writer) {
            PRESPsWriter *w = (PRESPsWriter *)area;
            w->qos.resource_limits.max_samples = -1;
            w->qos.writer_resource_limits.initial_concurrent_blocking_threads = 1;
            w->qos.writer_resource_limits.max_concurrent_blocking_threads = -1;
            w->qos.writer_resource_limits.reserved1 = -1;
            w->qos.reliable_writer.min_send_window_size = 32;
            w->qos.reliable_writer.max_send_window_size = 256;
        }
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
        void *groupRecord =
            (char *)g - (writer ? offsetof(PRESPsWriterGroup, groupEntity) : offsetof(PRESPsReaderGroup, groupEntity));
        ++*(int32_t *)groupRecord;
        ++*(writer ? &service->localWriterCount : &service->localReaderCount);
        endpoints.push_back(head);
        return head;
    }
    QELBool enable(PRESPsEndpointHead *head, int32_t *status = nullptr)
    {
        return PRESPsService_enableLocalEndpoint(&service->table, status, &head->entity->head, worker);
    }
    PRESTypePlugin typePlugin;
    PRESTopic *topic = nullptr;
    REDAExclusiveArea *groupArea = nullptr;
    std::vector<PRESPsGroupEntity *> groups;
    std::vector<PRESPsEndpointHead *> endpoints;
};

TEST_F(PsServiceEndpointEnableTest, EnablingTwiceBuildsOnce)
{
    PRESPsGroupEntity *publisher = group(0x08, true);
    ASSERT_NE(nullptr, publisher);
    PRESPsWriter *writer = (PRESPsWriter *)addCreatedEndpoint(publisher, 0x102, false, 0);
    int32_t status = 0;
    ASSERT_TRUE(enable(&writer->head, &status));
    EXPECT_EQ(1, writer->endpointEntity.state);
    const REDAWeakReference first = writer->enabled.channelEntries[0].bew;
    EXPECT_EQ(1, g_psEnableCalls.writerLiveliness);
    ASSERT_TRUE(enable(&writer->head, &status));
    EXPECT_EQ(0, memcmp(&first, &writer->enabled.channelEntries[0].bew, sizeof(first)));
    EXPECT_EQ(1, g_psEnableCalls.writerLiveliness);
}

} // namespace
