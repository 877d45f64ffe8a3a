#ifndef QEL_TESTS_PRES_PSSERVICE_PSWRITERLISTENERFIXTURE_H
#define QEL_TESTS_PRES_PSSERVICE_PSWRITERLISTENERFIXTURE_H

#include <string.h>

#include <string>
#include <vector>

#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/psservice/PsServiceFixture.h"
#include "pres/psservice/PsServiceRemote.h"
#include "pres/psservice/PsWriterListenersI.h"
#include "pres/psservice/PsWriterSampleView.h"
#include "writer_history/DriverFixture.h"
#include "writer_history/WriterHistoryDriverFilter.h"
#include "writer_history/WriterHistoryMemoryOps.h"

/*
 * A service with writer records made by hand in "pres psWriter" (the endpoint operations that make them belong to
 * other units), each over a writer history of the in-memory store, and match records made by hand in "pres writer
 * matching remote reader". Writes go straight to the history.
 */
class PsWriterListenerFixture : public PsServiceFixture {
protected:
    /* What a writer listener was told, in order. */
    struct Recorder {
        PRESPsWriterListener listener; /* first: the record handed to the service */
        std::vector<std::string> calls;
        PRESPsInstanceHandle lastHandle;
        TestSample supplied = {7, 70};
        bool supply = true;
    };

    void SetUp() override
    {
        PsServiceFixture::SetUp();
        ASSERT_NE(nullptr, create());
        ASSERT_EQ(0, HUVA_WriterHistory_MemoryPlugin_create(&table));
    }
    void TearDown() override
    {
        for (PRESPsWriter *writer : writers) {
            PRESStatusCondition_finalize(&writer->endpointEntity.statusCondition, worker);
            writer->historyDriver = nullptr; /* the fixture's own, deleted below */
        }
        for (PRESWriterHistoryDriver *driver : drivers) {
            PRESWriterHistoryDriver_delete(driver);
        }
        if (table != nullptr) {
            table->destroy(table);
        }
        PsServiceFixture::TearDown();
    }

    /*
     * An enabled writer of the service with a reliable (or best-effort) history of max_samples samples; with more
     * than one session the last is the history's TopicQuery session.
     */
    PRESPsWriter *addWriter(uint32_t objectId, bool reliable = true, int32_t maxSamples = 100, int32_t sessions = 1)
    {
        PRESWriterHistoryDriverProperty historyProperty;
        PRESWriterHistoryDriverProperty_initialize(&historyProperty);
        historyProperty.topicName = (char *)"Listeners";
        historyProperty.typeName = (char *)"TestType";
        historyProperty.reliabilityKind = reliable ? 2 : 1;
        historyProperty.sessionCount = sessions;
        historyProperty.reserveTopicQuerySession = sessions > 1 ? 1 : 0;
        /* One SN of each kind per session comes back. */
        std::vector<REDASequenceNumber> first((size_t)sessions), last((size_t)sessions),
            nonReclaimable((size_t)sessions);
        std::vector<int32_t> sessionIndexes((size_t)sessions);
        const MIGRtpsGuid guid = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, objectId};
        PRESWriterHistoryDriver *driver = PRESWriterHistoryDriver_new(
            first.data(), last.data(), nonReclaimable.data(), &historyProperty, &guid, &guid, nullptr, nullptr, 0,
            nullptr, nullptr, &type, nullptr, PRES_WRITER_HISTORY_MEMORY_PLUGIN_NAME, table, sessions,
            sessionIndexes.data(), clock, clock, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(nullptr, driver);
        if (driver == nullptr) {
            return nullptr;
        }
        drivers.push_back(driver);
        REDACursor *cursor = PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_WRITER, 0, worker);
        const uint32_t key[2] = {0x100u, objectId};
        PRESPsServiceEndpointRO ro;
        memset(&ro, 0, sizeof(ro));
        REDAWeakReference self = REDA_WEAK_REFERENCE_INITIALIZER;
        PRESPsWriter *writer = (PRESPsWriter *)REDACursor_assertAndModifyReadWriteArea(cursor, nullptr, nullptr, &self,
                                                                                       key, &ro, tableArea);
        EXPECT_NE(nullptr, writer);
        if (writer != nullptr) {
            memset((void *)writer, 0, sizeof(*writer));
            writer->endpointEntity.head.service = &service->table;
            writer->endpointEntity.state = 1;
            writer->endpointEntity.guid = guid;
            writer->endpointEntity.self = self;
            writer->head.entity = &writer->endpointEntity;
            writer->head.reliable = reliable ? 1 : 0;
            writer->historyDriver = driver;
            writer->maxSamples = maxSamples;
            writer->maxBatches = -1;
            writer->maxSendWindow = -1;
            writer->qos.resource_limits.max_samples = maxSamples;
            writer->qos.lifespan = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
            writer->qos.writer_data_lifecycle.autopurge_unregistered_instances_delay =
                QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
            writer->qos.writer_data_lifecycle.autopurge_disposed_instances_delay =
                QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
            writer->qos.reliability.max_blocking_time = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
            REDAInlineList_init(&writer->acknowledgementWaiters);
            PRESStatusCondition_initialize(&writer->endpointEntity.statusCondition, tableArea, worker);
            writers.push_back(writer);
            writer->historyListenerContext = {service, &writer->endpointEntity.head, nullptr, nullptr};
            writer->enabled.channelEntryCount = 1;
            writer->enabled.encapsulationCount = driver->encapsulationCount;
            writer->enabled.channelEntries = &writer->enabled.inlineEntry;
            REDAInlineList_init(&writer->enabled.writerInfoNodes);
            MIGRtpsWriterInfoList_initialize(&writer->enabled.writerInfoList, &writer->enabled.writerInfoNodes);
        }
        REDACursor_finish(cursor);
        return writer;
    }

    /* The five words the protocol writers hand back for the writer's session. */
    static COMMENDWriterPresentationKey referenceOf(const PRESPsWriter *writer, int32_t session = 0)
    {
        PRESPsWriterReference reference;
        memset(&reference, 0, sizeof(reference));
        reference.writer = writer->endpointEntity.self;
        reference.session = session;
        return PRESPsWriterReference_toWords(&reference);
    }

    /* Adds a write of {key, value} to the writer's history; the history's sample comes back loaned. */
    bool write(PRESPsWriter *writer, int32_t key, int32_t value, HUVA_WriterHistory_Sample **loaned = nullptr)
    {
        TestSample sample = {key, value};
        HUVA_WriterHistory_InstanceHandle unset;
        memset(&unset, 0, sizeof(unset));
        unset.length = 16;
        int32_t count = 0;
        HUVA_WriterHistory_Sample *samples[2] = {};
        int32_t indexes[2] = {};
        REDASequenceNumber firsts[2] = {}, seconds[2] = {};
        QELNtpTime now = {0, 0};
        clock->getTime(clock, &now);
        PRESWriterHistoryDriverWriteParams params;
        memset(&params, 0, sizeof(params));
        params.sessionSampleCount = &count;
        params.sessionSamples = samples;
        params.sessionIndexes = indexes;
        params.firstAvailableSns = firsts;
        params.secondSns = seconds;
        params.handle = &unset;
        params.sourceTimestamp = &now;
        params.endianness = 1;
        params.userSample = &sample;
        params.now = &now;
        HUVA_WriterHistory_VirtualWriterInfo info;
        int32_t reason = 0;
        if (!PRESWriterHistoryDriver_addWrite(writer->historyDriver, &reason, &info, &params, worker) || count != 1) {
            return false;
        }
        /* The history keeps the application's sample pointer; this one lives only for the call. */
        samples[0]->userData = nullptr;
        if (loaned != nullptr) {
            *loaned = samples[0];
            return true;
        }
        return PRESWriterHistoryDriver_finish(writer->historyDriver, samples[0], &now, worker) == 0;
    }

    /* The history's non-reclaimable count of the writer's only session. */
    static int32_t unacknowledged(PRESWriterHistoryDriver *driver)
    {
        int32_t count = -1;
        const int32_t session = PRES_WRITER_HISTORY_DRIVER_SESSION_MAX;
        PRESWriterHistoryDriver_getNonReclaimableCount(driver, &count, 1, &session);
        return count;
    }

    /* A match of the writer with a remote reader (its record, when given), linked and in the given state. */
    PRESPsServiceMatchRW *addMatch(const PRESPsWriter *writer, uint32_t readerObjectId, int32_t state,
                                   REDAWeakReference *matchOut, const REDAWeakReference *remote = nullptr)
    {
        REDACursor *cursor =
            PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 0, worker);
        PRESPsServiceMatchKey key = {{0x0A0B0C0Du, 0x0E0F1011u, 0x12131415u, readerObjectId},
                                     writer->endpointEntity.guid.objectId};
        PRESPsServiceMatchRO ro;
        memset(&ro, 0, sizeof(ro));
        ro.localEndpoint = writer->endpointEntity.self;
        ro.remoteEndpoint = remote != nullptr ? *remote : REDAWeakReference REDA_WEAK_REFERENCE_INITIALIZER;
        PRESPsServiceMatchRW *match = (PRESPsServiceMatchRW *)REDACursor_assertAndModifyReadWriteArea(
            cursor, nullptr, nullptr, matchOut, &key, &ro, tableArea);
        EXPECT_NE(nullptr, match);
        if (match != nullptr) {
            memset((void *)match, 0, sizeof(*match));
            match->state = state;
        }
        REDACursor_finish(cursor);
        return match;
    }
    /* The words the reliable writer hands back for a matched reader. */
    static COMMENDSrWriterServiceRemoteReaderRO *matchWords(const REDAWeakReference &match, uint32_t words[5])
    {
        PRESPsWriterReference reference;
        memset(&reference, 0, sizeof(reference));
        reference.writer = match;
        const COMMENDWriterPresentationKey key = PRESPsWriterReference_toWords(&reference);
        memcpy(words, key.words, sizeof(key.words));
        return reinterpret_cast<COMMENDSrWriterServiceRemoteReaderRO *>(words);
    }

    /* A listener recording what it is told; data requests supply `supplied` unless told not to. */
    static Recorder *recorderOf(const PRESPsWriterListener *listener)
    {
        return reinterpret_cast<Recorder *>(const_cast<PRESPsWriterListener *>(listener));
    }
    static void makeRecorder(Recorder *r)
    {
        memset(&r->listener, 0, sizeof(r->listener));
        memset(&r->lastHandle, 0, sizeof(r->lastHandle));
        r->listener.onDataRequest = [](const PRESPsWriterListener *l, PRESLocalEndpoint *,
                                       const PRESPsWriterCookie *cookie, REDAWorker *) -> void * {
            Recorder *self = recorderOf(l);
            self->calls.push_back("data request " + std::to_string(cookie->length));
            return self->supply ? &self->supplied : nullptr;
        };
        r->listener.onDataReturn = [](const PRESPsWriterListener *l, PRESLocalEndpoint *, void *,
                                      const PRESPsWriterCookie *,
                                      REDAWorker *) { recorderOf(l)->calls.push_back("data return"); };
        r->listener.onSampleRemoved = [](const PRESPsWriterListener *l, PRESLocalEndpoint *,
                                         const PRESPsWriterCookie *c, REDAWorker *) {
            recorderOf(l)->calls.push_back("sample removed " + std::to_string(c->length));
        };
        r->listener.onDestinationUnreachable = [](const PRESPsWriterListener *l, PRESLocalEndpoint *,
                                                  const PRESPsInstanceHandle *h, const QELNetioLocator *,
                                                  REDAWorker *) {
            recorderOf(l)->calls.push_back("destination unreachable");
            recorderOf(l)->lastHandle = *h;
        };
        r->listener.onInstanceReplaced = [](const PRESPsWriterListener *l, PRESLocalEndpoint *,
                                            const PRESPsInstanceHandle *h, REDAWorker *) {
            recorderOf(l)->calls.push_back("instance replaced");
            recorderOf(l)->lastHandle = *h;
        };
        r->listener.onApplicationAcknowledgment = [](const PRESPsWriterListener *l, PRESLocalEndpoint *,
                                                     const PRESPsWriterAppAckRecord *record, REDAWorker *) {
            recorderOf(l)->calls.push_back("application acknowledgment " +
                                           std::to_string(REDASequenceNumber_toInt64(&record->sn)));
            recorderOf(l)->lastHandle = record->readerHandle;
        };
    }

    HUVA_WriterHistory_Plugin *table = nullptr;
    PRESTypePlugin type = TestType::make();
    std::vector<PRESWriterHistoryDriver *> drivers;
    std::vector<PRESPsWriter *> writers;
};

#endif
