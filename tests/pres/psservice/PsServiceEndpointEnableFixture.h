#ifndef QEL_TESTS_PRES_PSSERVICE_PSSERVICEENDPOINTENABLEFIXTURE_H
#define QEL_TESTS_PRES_PSSERVICE_PSSERVICEENDPOINTENABLEFIXTURE_H

#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "commend/BeWriterService.h"
#include "commend/SrWriterService.h"
#include "osapi/Semaphore.h"
#include "pres/common/TypePlugin.h"
#include "pres/participant/ParticipantI.h"
#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceFixture.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "writer_history/DriverFixture.h"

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
const PRESPsServiceMatchingLayer kPsEnableMatching = {psEnableLinkReader,       psEnableLinkWriter,
                                                      psEnableWriterLiveliness, psEnableReaderLiveliness,
                                                      psEnableTopicQueries,     nullptr};

/*
 * A service over a participant with its tables, one registered type and an enabled topic; groups and
 * endpoints are made as creation leaves them until endpoint creation is built.
 */
class PsServiceEndpointEnableTest : public PsServiceFixture {
protected:
    void SetUp() override
    {
        PsServiceFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(makeParticipantTables());
        /* A keyed type the writers' histories can size and serialize. */
        typePlugin = TestType::make();
        typePlugin.endpointTypeName = "T";
        ASSERT_NO_FATAL_FAILURE(makeEnabledTopic(&typePlugin, "Square", &topic));
        int32_t status = 0;
        ASSERT_NE(nullptr, create());
        ASSERT_TRUE(PRESPsService_enable(service, &status, worker));
        g_psEnableCalls = PsEnableCalls();
        PRESPsServiceMatchingLayer_install(&kPsEnableMatching);
    }
    void TearDown() override
    {
        PRESPsServiceMatchingLayer_install(nullptr);
        destroyGroups();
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
    /* The groups with their endpoints; enabled ones go as disabled, their protocol endpoints with the services. */
    void destroyGroups()
    {
        for (PRESPsEndpointHead *head : endpoints) {
            head->entity->state = 0;
        }
        endpoints.clear();
        for (PRESPsGroupEntity *g : groups) {
            int32_t status = 0;
            EXPECT_TRUE(PRESPsService_destroyAllLocalEndpointsInGroup(service, &status, g, worker));
            EXPECT_TRUE(PRESPsService_destroyGroup(service, &status, g, worker));
        }
        groups.clear();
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
     * A disabled endpoint on the topic, made by the service's own creation with the least QoS its queue and protocol
     * endpoints need. Creation does not yet decide the anonymous flag, so the caller's flags are set on the record.
     */
    PRESPsEndpointHead *addCreatedEndpoint(PRESPsGroupEntity *g, uint32_t objectId, bool reliable, uint32_t flags,
                                           const PRESDataRepresentationQosPolicy *representation = nullptr)
    {
        const bool writer = PRESPsService_getEndpointKindI(objectId) == PRES_PS_SERVICE_GROUP_KIND_WRITER;
        PRESPsWriterProperty w;
        PRESPsReaderProperty r;
        memset(&w, 0, sizeof(w));
        memset(&r, 0, sizeof(r));
        if (writer) {
            fillSharedQos(w.qos, reliable);
            w.qos.resource_limits = {1, -1, 0, 1, -1, 0, -1, 1};
            w.qos.writer_resource_limits.initial_virtual_writers = 1;
            w.qos.writer_resource_limits.max_virtual_writers = -1;
            w.qos.writer_resource_limits.max_remote_readers = -1;
            w.qos.writer_resource_limits.max_app_ack_remote_readers = -1;
            w.qos.writer_resource_limits.initial_concurrent_blocking_threads = 1;
            w.qos.writer_resource_limits.max_concurrent_blocking_threads = -1;
            w.qos.writer_resource_limits.reserved1 = -1;
            PRESReliableWriterProtocol &protocol = w.qos.reliable_writer;
            protocol.min_send_window_size = 32;
            protocol.max_send_window_size = 256;
            protocol.heartbeat_period = {3, 0};
            protocol.fast_heartbeat_period = {-1, 0};
            protocol.late_joiner_heartbeat_period = {3, 0};
            protocol.virtual_heartbeat_period = {-1, 0};
            protocol.samples_per_virtual_heartbeat = -1;
            protocol.max_heartbeat_retries = 10;
            protocol.max_bytes_per_nack_response = 131072;
            protocol.send_window_update_period = {3, 0};
            if (representation != nullptr)
                w.qos.representation = *representation;
        } else {
            fillSharedQos(r.qos, reliable);
            r.qos.resource_limits = {2, 16, 0, 1, 4, 0, 16, 1};
            PRESReaderResourceLimits &limits = r.qos.reader_resource_limits;
            limits.disable_fragmentation_support = 1;
            limits.max_samples_per_read = 8;
            limits.initial_infos = 1;
            limits.max_infos = -1;
            limits.initial_outstanding_reads = 1;
            limits.max_outstanding_reads = -1;
            limits.initial_remote_writers = 1;
            limits.max_remote_writers = -1;
            limits.initial_remote_virtual_writers = 1;
            limits.max_remote_virtual_writers = -1;
            limits.initial_remote_writers_per_instance = 1;
            limits.max_remote_writers_per_instance = -1;
            limits.initial_remote_virtual_writers_per_instance = 1;
            limits.max_remote_virtual_writers_per_instance = -1;
            limits.max_samples_per_remote_writer = 16;
            const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
            r.qos.reader_data_lifecycle = {infinite, infinite, infinite};
            r.qos.availability.max_data_availability_waiting_time = {-1, 0};
            r.qos.availability.max_endpoint_availability_waiting_time = {-1, 0};
        }
        PRESPsServiceLocalEndpointArguments args = {topic->self, writer ? (const void *)&w : (const void *)&r, nullptr,
                                                    0, nullptr};
        int32_t status = 0;
        PRESLocalEndpoint *made = PRESPsService_createLocalEndpoint(&service->table, &status, (int32_t)objectId,
                                                                    &g->head, nullptr, &typePlugin, &args, worker);
        EXPECT_NE(nullptr, made) << std::hex << objectId;
        if (made == nullptr) {
            return nullptr;
        }
        PRESPsEndpointHead *head =
            writer ? &((PRESPsWriter *)((char *)made - offsetof(PRESPsWriter, endpointEntity)))->head
                   : &((PRESPsReader *)((char *)made - offsetof(PRESPsReader, endpointEntity)))->head;
        head->protocolFlags |= flags;
        endpoints.push_back(head);
        return head;
    }
    template <typename Qos>
    static void fillSharedQos(Qos &q, bool reliable)
    {
        q.endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_USER;
        q.reliability.kind = reliable ? 2 : 1;
        q.liveliness.lease_duration = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        q.liveliness.assertions_per_lease_duration = 1;
        q.history.depth = 4;
        q.representation.maximum = PRES_DATA_REPRESENTATION_MAX;
        q.representation.length = 1;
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

} // namespace

#endif
