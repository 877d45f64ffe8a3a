#include <stdlib.h>
#include <string.h>

#include <vector>

#include "pres/psservice/PsServiceFixture.h"
#include "pres/psservice/PsServiceMatchedStatus.h"

namespace {

/* A listener of thirteen operations that records which were called with which copy. */
struct RecordingListener {
    void *operations[13];
    std::vector<int> calls;
    PRESPsServiceMatchedStatus matched;
    PRESPsServiceActivityStatus activity;
};

template <int N>
void recordMatched(const void *listener, PRESLocalEndpoint *, const void *status, REDAWorker *)
{
    RecordingListener *self = (RecordingListener *)listener;
    self->calls.push_back(N);
    self->matched = *(const PRESPsServiceMatchedStatus *)status;
}
template <int N>
void recordActivity(const void *listener, PRESLocalEndpoint *, const void *status, REDAWorker *)
{
    RecordingListener *self = (RecordingListener *)listener;
    self->calls.push_back(N);
    self->activity = *(const PRESPsServiceActivityStatus *)status;
}

/*
 * A writer's operations have the writer listener's own type: the delivery must call them through it (under the
 * undefined-behaviour sanitizer a call through another function type stops the test).
 */
template <int N>
void recordWriterMatched(const PRESPsWriterListener *listener, PRESLocalEndpoint *, const void *status, REDAWorker *)
{
    RecordingListener *self = (RecordingListener *)(const void *)listener;
    self->calls.push_back(N);
    self->matched = *(const PRESPsServiceMatchedStatus *)status;
}
template <int N>
void recordWriterActivity(const PRESPsWriterListener *listener, PRESLocalEndpoint *, const void *status, REDAWorker *)
{
    RecordingListener *self = (RecordingListener *)(const void *)listener;
    self->calls.push_back(N);
    self->activity = *(const PRESPsServiceActivityStatus *)status;
}

class PsServiceMatchedStatusTest : public PsServiceFixture {
protected:
    void SetUp() override
    {
        PsServiceFixture::SetUp();
        ASSERT_NE(nullptr, create());
        writer = (PRESPsWriter *)calloc(1, sizeof(PRESPsWriter));
        reader = (PRESPsReader *)calloc(1, sizeof(PRESPsReader));
        writer->head.entity = &writer->endpointEntity;
        reader->head.entity = &reader->endpointEntity;
        writer->endpointEntity.guid = {{1, 2, 3}, 0x102};
        reader->endpointEntity.guid = {{1, 2, 3}, 0x207};
        for (PRESPsEndpointEntity *entity : {&writer->endpointEntity, &reader->endpointEntity}) {
            PRESStatusCondition_initialize(&entity->statusCondition, tableArea, worker);
        }
        memset(&listener.operations, 0, sizeof(listener.operations));
        listener.operations[3] = (void *)recordActivity<3>;
        listener.operations[4] = (void *)recordMatched<4>;
        listener.operations[5] = (void *)recordMatched<5>;
        memset(&writerListener.operations, 0, sizeof(writerListener.operations));
        writerListener.operations[3] = (void *)recordWriterActivity<3>;
        writerListener.operations[4] = (void *)recordWriterMatched<4>;
    }
    void TearDown() override
    {
        for (PRESPsEndpointEntity *entity : {&writer->endpointEntity, &reader->endpointEntity}) {
            PRESStatusCondition_finalize(&entity->statusCondition, worker);
        }
        free(writer);
        free(reader);
        PsServiceFixture::TearDown();
    }

    PRESPsWriter *writer = nullptr;
    PRESPsReader *reader = nullptr;
    RecordingListener listener;       /* a reader's */
    RecordingListener writerListener; /* a writer's */
    MIGRtpsGuid remote = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, 0x00000107u};
};

TEST_F(PsServiceMatchedStatusTest, NewActiveThenActiveDeletedOnAWriterWithoutListener)
{
    writer->publicationMatched.currentCount = 3;
    writer->publicationMatched.currentCountPeak = 3;
    writer->publicationMatched.totalCount = 7;
    PRESPsService_updatePublicationMatchedStatus(service, writer, &remote, QEL_FALSE, PRES_PS_SERVICE_MATCH_NEW_ACTIVE,
                                                 worker);
    EXPECT_EQ(4, writer->publicationMatched.currentCount);
    EXPECT_EQ(4, writer->publicationMatched.currentCountPeak);
    EXPECT_EQ(8, writer->publicationMatched.totalCount);
    /* Nobody took it: the changes stay pending, in the record and its mirror, and the condition holds the bit. */
    EXPECT_EQ(1, writer->publicationMatched.totalCountChange);
    EXPECT_EQ(1, writer->publicationMatched.currentCountChange);
    EXPECT_EQ(1, writer->changes.publicationMatched[0]);
    EXPECT_EQ(1, writer->changes.publicationMatched[1]);
    EXPECT_NE(0u, writer->endpointEntity.statusCondition.activeStatuses & 0x2000u);
    /* Best effort: the reliable reader activity is untouched. */
    EXPECT_EQ(0, writer->reliableReaderActivity.activeCount);

    PRESPsService_updatePublicationMatchedStatus(service, writer, &remote, QEL_FALSE,
                                                 PRES_PS_SERVICE_MATCH_ACTIVE_DELETED, worker);
    EXPECT_EQ(3, writer->publicationMatched.currentCount);
    EXPECT_EQ(4, writer->publicationMatched.currentCountPeak);
    EXPECT_EQ(8, writer->publicationMatched.totalCount);
    EXPECT_EQ(0, writer->publicationMatched.currentCountChange);

    /* The handle: each GUID word most significant byte first. */
    const PRESReaderQueueSampleInfoHandle &handle = writer->publicationMatched.lastHandle;
    const unsigned char expected[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 1, 7};
    EXPECT_EQ(0, memcmp(expected, handle.value, 16));
    EXPECT_EQ(16, handle.length);
    EXPECT_EQ(1, handle.isValid);
}

TEST_F(PsServiceMatchedStatusTest, AWriterListenerTakesTheChangesOnce)
{
    writer->head.listener = &writerListener;
    writer->head.listenerMask = 0x2000u | 0x800u;
    PRESPsService_updatePublicationMatchedStatus(service, writer, &remote, QEL_TRUE, PRES_PS_SERVICE_MATCH_NEW_ACTIVE,
                                                 worker);
    ASSERT_EQ((std::vector<int>{4, 3}), writerListener.calls);
    EXPECT_EQ(1, writerListener.matched.totalCountChange);
    EXPECT_EQ(1, writerListener.matched.currentCountChange);
    EXPECT_EQ(1, writerListener.activity.activeCount);
    EXPECT_EQ(1, writerListener.activity.becameActiveChange);
    EXPECT_EQ(0, writer->publicationMatched.totalCountChange);
    EXPECT_EQ(0, writer->publicationMatched.currentCountChange);
    EXPECT_EQ(0, writer->changes.publicationMatched[0]);
    EXPECT_EQ(0, writer->reliableReaderActivity.becameActiveChange);
    EXPECT_EQ(1, writer->reliableReaderActivity.activeCount);
}

TEST_F(PsServiceMatchedStatusTest, ALevelNamingTheStatusWithoutListenerKeepsItPending)
{
    /* The writer's mask names the status but it has no listener: the group's listener is not asked. */
    writer->head.listenerMask = 0x2000u;
    writer->head.groupListener = &writerListener;
    writer->head.groupListenerMask = 0x2000u;
    PRESPsService_updatePublicationMatchedStatus(service, writer, &remote, QEL_FALSE, PRES_PS_SERVICE_MATCH_NEW_ACTIVE,
                                                 worker);
    EXPECT_TRUE(writerListener.calls.empty());
    EXPECT_EQ(1, writer->publicationMatched.totalCountChange);
    /* Without the writer's bit the group listener takes it. */
    writer->head.listenerMask = 0;
    PRESPsService_updatePublicationMatchedStatus(service, writer, &remote, QEL_FALSE, PRES_PS_SERVICE_MATCH_NEW_ACTIVE,
                                                 worker);
    ASSERT_EQ((std::vector<int>{4}), writerListener.calls);
    EXPECT_EQ(2, writerListener.matched.totalCountChange);
}

TEST_F(PsServiceMatchedStatusTest, ReaderLivelinessAlwaysCountsAndStatelessReadersSkipTheServiceListener)
{
    PRESPsService_updateSubscriptionMatchedStatus(service, reader, &remote, PRES_PS_SERVICE_MATCH_NEW_ACTIVE, worker);
    EXPECT_EQ(1, reader->subscriptionMatched.currentCount);
    EXPECT_EQ(1, reader->livelinessChanged.activeCount);
    EXPECT_EQ(1, reader->livelinessChanged.becameActiveChange);
    EXPECT_EQ(1, reader->changes.livelinessChanged[0]);

    reader->head.listener = &listener;
    reader->head.listenerMask = 0x4000u | 0x10u;
    PRESPsService_updateSubscriptionMatchedStatus(service, reader, &remote, PRES_PS_SERVICE_MATCH_BECAME_INACTIVE,
                                                  worker);
    ASSERT_EQ((std::vector<int>{3}), listener.calls);
    EXPECT_EQ(0, listener.activity.activeCount);
    EXPECT_EQ(1, listener.activity.inactiveCount);
    EXPECT_EQ(1, listener.activity.becameInactiveChange);
    EXPECT_EQ(1, reader->subscriptionMatched.currentCount);
    listener.calls.clear();
    PRESPsService_updateSubscriptionMatchedStatus(service, reader, &remote, PRES_PS_SERVICE_MATCH_INACTIVE_DROPPED,
                                                  worker);
    ASSERT_EQ((std::vector<int>{3, 5}), listener.calls);
    EXPECT_EQ(0, listener.activity.inactiveCount);
    EXPECT_EQ(0, reader->subscriptionMatched.currentCount);
    /* The first match was never taken: its +1 meets the drop's -1. */
    EXPECT_EQ(0, listener.matched.currentCountChange);
    EXPECT_EQ(1, listener.matched.totalCountChange);
}

TEST_F(PsServiceMatchedStatusTest, ServiceListenerServesWritersAfterTheReaderOperations)
{
    RecordingListener serviceListener;
    memset(serviceListener.operations, 0, sizeof(serviceListener.operations));
    /* Writer operation 4 of the service listener sits at 9 + 4; it gets the writer part as its listener. */
    struct ServiceRecord {
        void *readerOperations[9];
        RecordingListener writer;
    } record;
    memset(record.readerOperations, 0, sizeof(record.readerOperations));
    memset(record.writer.operations, 0, sizeof(record.writer.operations));
    record.writer.operations[4] = (void *)recordWriterMatched<4>;
    record.readerOperations[5] = (void *)recordMatched<5>;
    service->serviceListener = &record;
    service->serviceListenerMask = 0x2000u | 0x4000u;
    PRESPsService_updatePublicationMatchedStatus(service, writer, &remote, QEL_FALSE, PRES_PS_SERVICE_MATCH_NEW_ACTIVE,
                                                 worker);
    ASSERT_EQ((std::vector<int>{4}), record.writer.calls);
    EXPECT_EQ(0, writer->publicationMatched.totalCountChange);
    /* A stateless reader never reaches the service listener: the change stays pending. */
    reader->endpointEntity.guid.objectId = 0x13Cu;
    PRESPsService_updateSubscriptionMatchedStatus(service, reader, &remote, PRES_PS_SERVICE_MATCH_NEW_ACTIVE, worker);
    EXPECT_EQ(1, reader->subscriptionMatched.totalCountChange);
    service->serviceListener = nullptr;
}

TEST_F(PsServiceMatchedStatusTest, ActivityCountersPerTransition)
{
    const struct {
        int32_t transition;
        int32_t counts[6]; /* active, inactive, active change, inactive change, became active, became inactive */
    } cases[] = {
        {PRES_PS_SERVICE_MATCH_NEW_ACTIVE, {1, 0, 1, 0, 1, 0}},
        {PRES_PS_SERVICE_MATCH_BECAME_ACTIVE, {1, -1, 1, -1, 1, 0}},
        {PRES_PS_SERVICE_MATCH_ACTIVE_DELETED, {-1, 0, -1, 0, 0, 0}},
        {PRES_PS_SERVICE_MATCH_BECAME_INACTIVE, {-1, 1, -1, 1, 0, 1}},
        {PRES_PS_SERVICE_MATCH_INACTIVE_DROPPED, {0, -1, 0, -1, 0, 0}},
        {17, {-1, 0, -1, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        PRESPsServiceActivityStatus status = {};
        EXPECT_EQ(&status, PRESPsService_updateMatchActivityCounts(&status, c.transition, &remote));
        const int32_t got[6] = {status.activeCount,         status.inactiveCount,      status.activeCountChange,
                                status.inactiveCountChange, status.becameActiveChange, status.becameInactiveChange};
        EXPECT_EQ(0, memcmp(c.counts, got, sizeof(got))) << c.transition;
        EXPECT_EQ(1, status.lastHandle.isValid);
    }
    EXPECT_STREQ("NEW_ACTIVE", PRESPsService_getMatchStateName(0));
    EXPECT_STREQ("INACTIVE_DROPPED", PRESPsService_getMatchStateName(4));
    EXPECT_EQ(nullptr, PRESPsService_getMatchStateName(5));
    EXPECT_EQ(nullptr, PRESPsService_getMatchStateName(-1));
}

} // namespace
