#ifndef QEL_TESTS_PRES_PSSERVICE_PSWRITERFIXTURE_H
#define QEL_TESTS_PRES_PSSERVICE_PSWRITERFIXTURE_H

#include <stddef.h>
#include <string.h>

#include <vector>

#include "osapi/Semaphore.h"
#include "pres/common/TypePlugin.h"
#include "pres/participant/ParticipantI.h"
#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceFixture.h"
#include "pres/psservice/PsWriterI.h"
#include "writer_history/DriverFixture.h"
#include "writer_history/WriterHistoryMemory.h"

/*
 * An enabled service over a participant with one registered type ({key, value}, keyed unless a test says) and an
 * enabled topic, an enabled publisher, and writers the service creates and enables with the least QoS their
 * history and protocol writers need, which a test adjusts before enabling.
 */
class PsWriterFixture : public PsServiceFixture {
protected:
    void SetUp() override
    {
        PsServiceFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(makeParticipantTables());
        typePlugin = TestType::make();
        typePlugin.endpointTypeName = "T";
        ASSERT_NO_FATAL_FAILURE(makeEnabledTopic(&typePlugin, "Square", &topic));
        int32_t status = 0;
        ASSERT_NE(nullptr, create());
        ASSERT_TRUE(PRESPsService_enable(service, &status, worker));
        publisher = makeGroup(nullptr);
        ASSERT_NE(nullptr, publisher);
    }
    void TearDown() override
    {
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
        TestType::keyKind() = PRES_TYPEPLUGIN_USER_KEY;
        PsServiceFixture::TearDown();
    }

    PRESPsGroupEntity *makeGroup(const PRESPsWriterGroupProperty *property)
    {
        int32_t status = 0;
        PRESPsGroupEntity *g =
            PRESPsService_createGroup(service, &status, 0, 0x08, property, nullptr, 0, tableArea, worker);
        if (g != nullptr) {
            groups.push_back(g);
            EXPECT_TRUE(PRESPsService_enableGroup(service, &status, g, worker));
        }
        return g;
    }

    /* The writer QoS a test starts from: KEEP_LAST 4, unlimited resources, one blocking thread, no flow controller. */
    static void defaultQos(PRESPsWriterProperty &w, bool reliable)
    {
        memset(&w, 0, sizeof(w));
        PRESPsWriterQos &q = w.qos;
        q.endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_USER;
        q.reliability.kind = reliable ? 2 : 1;
        q.reliability.max_blocking_time = {0, 0x19999999u};
        q.liveliness.lease_duration = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        q.liveliness.assertions_per_lease_duration = 1;
        q.history.depth = 4;
        q.representation.maximum = PRES_DATA_REPRESENTATION_MAX;
        q.representation.length = 1;
        q.deadline = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        q.lifespan = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        q.destination_order.source_timestamp_tolerance = {0, 0x19999999u};
        q.resource_limits = {1, -1, 0, 1, -1, 0, -1, 1};
        q.writer_data_lifecycle.autopurge_unregistered_instances_delay = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        q.writer_data_lifecycle.autopurge_disposed_instances_delay = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        PRESWriterResourceLimits &limits = q.writer_resource_limits;
        limits.initial_concurrent_blocking_threads = 1;
        limits.max_concurrent_blocking_threads = -1;
        limits.reserved1 = -1;
        limits.initial_virtual_writers = 1;
        limits.max_virtual_writers = -1;
        limits.max_remote_readers = -1;
        limits.max_app_ack_remote_readers = -1;
        limits.autoregister_instances = 1;
        PRESReliableWriterProtocol &protocol = q.reliable_writer;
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
        protocol.disable_positive_acks_min_sample_keep_duration = {0, 0x33333333u};
        q.batch.sourceTimestampResolution = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
    }

    /* The reader QoS a test of writers looks up or matches with: best effort, KEEP_LAST 4, a few samples. */
    static void defaultReaderQos(PRESPsReaderProperty &r)
    {
        memset(&r, 0, sizeof(r));
        r.qos.endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_USER;
        r.qos.reliability.kind = 1;
        r.qos.liveliness.lease_duration = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        r.qos.liveliness.assertions_per_lease_duration = 1;
        r.qos.history.depth = 4;
        r.qos.representation.maximum = PRES_DATA_REPRESENTATION_MAX;
        r.qos.representation.length = 1;
        r.qos.resource_limits = {2, 16, 0, 1, 4, 0, 16, 1};
    }

    /* A writer made by the service; adjust, when given, changes its property before creation. */
    PRESPsWriter *createWriter(uint32_t objectId, bool reliable, void (*adjust)(PRESPsWriterProperty &) = nullptr,
                               PRESPsGroupEntity *group = nullptr)
    {
        PRESPsWriterProperty w;
        defaultQos(w, reliable);
        if (adjust != nullptr) {
            adjust(w);
        }
        PRESPsServiceLocalEndpointArguments args = {topic->self, &w, nullptr, 0, nullptr};
        int32_t status = 0;
        PRESPsGroupEntity *g = group != nullptr ? group : publisher;
        PRESLocalEndpoint *made = PRESPsService_createLocalEndpoint(&service->table, &status, (int32_t)objectId,
                                                                    &g->head, nullptr, &typePlugin, &args, worker);
        EXPECT_NE(nullptr, made);
        if (made == nullptr) {
            return nullptr;
        }
        return (PRESPsWriter *)((char *)made - offsetof(PRESPsWriter, endpointEntity));
    }
    PRESPsWriter *enabledWriter(uint32_t objectId, bool reliable, void (*adjust)(PRESPsWriterProperty &) = nullptr,
                                PRESPsGroupEntity *group = nullptr)
    {
        PRESPsWriter *writer = createWriter(objectId, reliable, adjust, group);
        if (writer == nullptr) {
            return nullptr;
        }
        int32_t status = 0;
        EXPECT_TRUE(PRESPsService_enableLocalEndpoint(&service->table, &status, endpointOf(writer), worker));
        return writer;
    }
    static PRESLocalEndpoint *endpointOf(PRESPsWriter *writer) { return &writer->endpointEntity.head; }

    /* Writes {key, value}; the reason is the write's. */
    bool write(PRESPsWriter *writer, int32_t key, int32_t value, int32_t *reason = nullptr,
               PRESPsWriteParams *params = nullptr, const HUVA_WriterHistory_OriginalWriterInfo *identity = nullptr)
    {
        int32_t ignored = 0;
        const TestSample sample = {key, value};
        return PRESPsWriter_writeInternal(endpointOf(writer), reason != nullptr ? reason : &ignored, -1, nullptr,
                                          identity, &sample, params, worker) != 0;
    }
    /* The number of samples the writer's history holds. */
    int32_t historySampleCount(PRESPsWriter *writer)
    {
        HUVA_WriterHistory_Statistics statistics = {0, 0};
        HUVA_WriterHistory_Plugin *plugin = writer->historyDriver->plugin;
        EXPECT_EQ(0, plugin->get_statistics(plugin, &statistics, writer->historyDriver->_whHnd));
        return statistics.sampleCount;
    }

    PRESTypePlugin typePlugin;
    PRESTopic *topic = nullptr;
    PRESPsGroupEntity *publisher = nullptr;
    std::vector<PRESPsGroupEntity *> groups;
};

#endif
