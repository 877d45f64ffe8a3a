#ifndef QEL_TESTS_PRES_PSSERVICE_PSWRITEREVENTSFIXTURE_H
#define QEL_TESTS_PRES_PSSERVICE_PSWRITEREVENTSFIXTURE_H

#include <stddef.h>
#include <string.h>

#include <vector>

#include "event/PassiveGenerator.h"
#include "osapi/Semaphore.h"
#include "pres/common/TypePlugin.h"
#include "pres/participant/ParticipantI.h"
#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceFixture.h"
#include "pres/psservice/PsWriterEventsI.h"
#include "writer_history/DriverFixture.h"

/*
 * An enabled service over a participant with its tables, one type and an enabled topic, a publisher, and writers
 * made and enabled by the service itself on it. The engine's generator is passive: tests read the events the
 * writers post and run their handlers themselves.
 */
class PsWriterEventsFixture : public PsServiceFixture {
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
        publisher = PRESPsService_createGroup(service, &status, 0, 0x08, nullptr, nullptr, 0, tableArea, worker);
        ASSERT_NE(nullptr, publisher);
        ASSERT_TRUE(PRESPsService_enableGroup(service, &status, publisher, worker));
    }
    void TearDown() override
    {
        /* Taking an enabled endpoint apart is not built yet: its protocol endpoints go with the services. */
        for (PRESPsWriter *w : writers) {
            w->endpointEntity.state = 0;
            bool own = false;
            for (PRESWriterHistoryDriver *d : testHistories) {
                own = own || d == w->historyDriver;
            }
            if (!own && w->historyDriver != nullptr) {
                PRESWriterHistoryDriver_delete(w->historyDriver); /* the one enabling made */
            }
            w->historyDriver = nullptr;
        }
        if (publisher != nullptr) {
            int32_t status = 0;
            EXPECT_TRUE(PRESPsService_destroyAllLocalEndpointsInGroup(service, &status, publisher, worker));
            EXPECT_TRUE(PRESPsService_destroyGroup(service, &status, publisher, worker));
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

    /* The writer's QoS before creation; tests change it through `adjust`. */
    static void fillWriterQos(PRESPsWriterProperty &w, bool reliable)
    {
        memset(&w, 0, sizeof(w));
        w.qos.endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_USER;
        w.qos.reliability.kind = reliable ? 2 : 1;
        w.qos.liveliness.lease_duration = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        w.qos.liveliness.assertions_per_lease_duration = 1;
        w.qos.history.depth = 4;
        w.qos.representation.maximum = PRES_DATA_REPRESENTATION_MAX;
        w.qos.representation.length = 1;
        w.qos.deadline = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        w.qos.lifespan = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        w.qos.resource_limits = {1, -1, 0, 1, -1, 0, -1, 1};
        w.qos.resource_limits.max_samples = -1;
        w.qos.writer_data_lifecycle.autopurge_unregistered_instances_delay =
            QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        w.qos.writer_data_lifecycle.autopurge_disposed_instances_delay = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        w.qos.writer_resource_limits.initial_virtual_writers = 1;
        w.qos.writer_resource_limits.max_virtual_writers = -1;
        w.qos.writer_resource_limits.max_remote_readers = -1;
        w.qos.writer_resource_limits.max_app_ack_remote_readers = -1;
        w.qos.writer_resource_limits.autoregister_instances = 1;
        w.qos.batch.sourceTimestampResolution = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        w.qos.writer_resource_limits.initial_concurrent_blocking_threads = 1;
        w.qos.writer_resource_limits.max_concurrent_blocking_threads = -1;
        w.qos.writer_resource_limits.reserved1 = -1;
        PRESReliableWriterProtocol &protocol = w.qos.reliable_writer;
        protocol.min_send_window_size = 10;
        protocol.max_send_window_size = 10;
        protocol.low_watermark = 2;
        protocol.high_watermark = 8;
        protocol.heartbeat_period = {3, 0};
        protocol.fast_heartbeat_period = {-1, 0};
        protocol.late_joiner_heartbeat_period = {3, 0};
        protocol.virtual_heartbeat_period = {-1, 0};
        protocol.samples_per_virtual_heartbeat = -1;
        protocol.max_heartbeat_retries = 10;
        protocol.max_bytes_per_nack_response = 131072;
        protocol.send_window_update_period = {3, 0};
    }
    /* A writer made and enabled by the service; null (and a failed check) otherwise. */
    template <typename Adjust>
    PRESPsWriter *addWriter(uint32_t objectId, bool reliable, Adjust adjust)
    {
        PRESPsWriterProperty w;
        fillWriterQos(w, reliable);
        adjust(w);
        PRESPsServiceLocalEndpointArguments args = {topic->self, &w, nullptr, 0, nullptr};
        int32_t status = 0;
        PRESLocalEndpoint *made = PRESPsService_createLocalEndpoint(
            &service->table, &status, (int32_t)objectId, &publisher->head, nullptr, &typePlugin, &args, worker);
        EXPECT_NE(nullptr, made);
        if (made == nullptr) {
            return nullptr;
        }
        PRESPsWriter *writer = (PRESPsWriter *)((char *)made - offsetof(PRESPsWriter, endpointEntity));
        writers.push_back(writer);
        EXPECT_TRUE(PRESPsService_enableLocalEndpoint(&service->table, &status, made, worker));
        return writer;
    }
    PRESPsWriter *addWriter(uint32_t objectId, bool reliable)
    {
        return addWriter(objectId, reliable, [](PRESPsWriterProperty &) {});
    }

    /* Event data of the pending events of the service's event record `index`, in time order. */
    struct PendingEvent {
        QELNtpTime time;
        QELNtpTime snooze;
        unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
    };
    std::vector<PendingEvent> pending(int32_t index) const
    {
        std::vector<PendingEvent> found;
        QELEventPassiveGenerator *generator = (QELEventPassiveGenerator *)service->facade->eventGenerator;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&generator->waitingList); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            const QELEventGeneratorEvent *event = (const QELEventGeneratorEvent *)node;
            if (event->listener == &service->eventListeners[index].listener) {
                PendingEvent copy;
                copy.time = event->time;
                copy.snooze = event->snooze;
                memcpy(copy.storage, event->storage, sizeof(copy.storage));
                found.push_back(copy);
            }
        }
        return found;
    }
    /* Runs the handler of record `index` with an event's data as the event thread would; its result. */
    int32_t fire(int32_t index, PendingEvent &event, const QELNtpTime &now, QELNtpTime *next = nullptr,
                 QELNtpTime *nextSnooze = nullptr)
    {
        QELNtpTime time = {0, 0};
        QELNtpTime snooze = {0, 0};
        const QELEventListener *listener = &service->eventListeners[index].listener;
        const int32_t again =
            listener->onEvent(listener, &time, &snooze, &now, &event.time, &event.snooze, event.storage, worker);
        if (next != nullptr) {
            *next = time;
        }
        if (nextSnooze != nullptr) {
            *nextSnooze = snooze;
        }
        return again;
    }
    /* The test's history in place of the one the service made when enabling the writer. */
    void takeHistory(PRESPsWriter *writer, PRESWriterHistoryDriver *driver)
    {
        testHistories.push_back(driver);
        if (writer->historyDriver != nullptr && writer->historyDriver != driver) {
            PRESWriterHistoryDriver_delete(writer->historyDriver);
        }
        writer->historyDriver = driver;
    }
    /* Opens the writer's record as the write path does, so a test changes it under its area. */
    template <typename Change>
    void modify(PRESPsWriter *writer, Change change)
    {
        REDACursor *cursor = nullptr;
        PRESPsWriter *area = PRESPsWriter_openByWeakReferenceI(service, 1, &writer->endpointEntity.self,
                                                               QEL_LOG_LEVEL_ERROR, &cursor, worker);
        ASSERT_EQ(writer, area);
        change(area);
        REDACursor_finish(cursor);
    }

    PRESTypePlugin typePlugin;
    PRESTopic *topic = nullptr;
    PRESPsGroupEntity *publisher = nullptr;
    std::vector<PRESPsWriter *> writers;
    std::vector<PRESWriterHistoryDriver *> testHistories;
};

#endif
