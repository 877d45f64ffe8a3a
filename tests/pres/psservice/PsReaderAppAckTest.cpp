#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event/PassiveGenerator.h"
#include "mig/AppAck.h"
#include "pres/psservice/PsReaderSampleListenerFixture.h"

namespace {

class PsReaderAppAckTest : public PsReaderSampleListenerTest {
protected:
    /* The events the engine's generator holds for one of the service's records. */
    std::vector<const QELEventGeneratorEvent *> pending(int32_t record)
    {
        std::vector<const QELEventGeneratorEvent *> events;
        QELEventPassiveGenerator *generator = (QELEventPassiveGenerator *)facade->base.eventGenerator;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&generator->waitingList); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            const QELEventGeneratorEvent *event = (const QELEventGeneratorEvent *)node;
            if (event->listener == &service->eventListeners[record].listener) {
                events.push_back(event);
            }
        }
        return events;
    }
    int32_t sendPass()
    {
        const PRESPsServiceEventListener &record = service->eventListeners[PRES_PS_SERVICE_EVENT_READER_APP_ACK_SEND];
        QELNtpTime nextTime = {0, 0}, nextSnooze = {0, 0};
        const QELNtpTime now = {1, 0};
        REDAWeakReference data = reader->endpointEntity.self;
        return record.listener.onEvent(&record.listener, &nextTime, &nextSnooze, &now, &now, &now, &data, worker);
    }
};

TEST_F(PsReaderAppAckTest, RequestsOfOneReaderShareOneImmediateEvent)
{
    open(true);
    void *context[PRES_READER_QUEUE_LISTENER_CONTEXT_WORDS] = {};
    PRESReaderQueueListenerData data = {0, service, &reader->endpointEntity.self, 0, &reader->endpointEntity.self};
    memcpy(context, &data, sizeof(data));
    PRESReaderQueueAvailabilityListener listener = PRESPsService_g_readerQueueListener;
    EXPECT_EQ(1, listener.sendAppAck(&listener, context, nullptr));
    EXPECT_EQ(1, listener.sendAppAck(&listener, context, nullptr));
    const std::vector<const QELEventGeneratorEvent *> events = pending(PRES_PS_SERVICE_EVENT_READER_APP_ACK_SEND);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(0, events[0]->time.sec);
    EXPECT_EQ(0u, events[0]->time.frac);
    EXPECT_EQ(0, memcmp(events[0]->storage, &reader->endpointEntity.self, sizeof(REDAWeakReference)));
}

TEST_F(PsReaderAppAckTest, AReaderQueueHearsOfTheServiceWithTheReadersReferences)
{
    open(true);
    PRESPsReaderGroup *group = (PRESPsReaderGroup *)((char *)subscriber - offsetof(PRESPsReaderGroup, groupEntity));
    void *made =
        PRESPsService_createReaderQueue(service, nullptr, nullptr, group, 0, reader, "Square", "Shape", worker);
    ASSERT_NE(nullptr, made);
    PRESPsReaderQueue *keyless = (PRESPsReaderQueue *)made;
    EXPECT_TRUE(keyless->hasListener);
    EXPECT_EQ(&PRESPsService_readerQueueListenerOnSendAppAck, keyless->listener.sendAppAck);
    EXPECT_EQ(&PRESPsService_readerQueueListenerOnLostRequiredMatchedEndpointGroups,
              keyless->listener.postEndpointAvailabilityTimeout);
    PRESReaderQueueListenerData data;
    memcpy(&data, keyless->listenerParam, sizeof(data));
    EXPECT_EQ(0, data.groupScope);
    EXPECT_EQ(service, data.service);
    EXPECT_EQ(&reader->endpointEntity.self, data.ownerReference);
    EXPECT_EQ(0, data.keyed);
    EXPECT_EQ(&reader->endpointEntity.self, data.readerReference);
    PRESPsReaderQueue_delete(keyless);
}

TEST_F(PsReaderAppAckTest, AProtocolAcknowledgingReaderSendsNothingAndKeepsItsEntries)
{
    open(true);
    service->enabled = 1;
    REDAInlineList_addNodeToBackEA(&queue->appAckQueues, &writerQueue->appAckNode);
    reader->qos.reliability.acknowledgment_mode = 0;
    PsServiceLogCapture log;
    EXPECT_EQ(0, sendPass());
    EXPECT_TRUE(log.contains("!acknowledgment mode is protocol\n")) << log.output();
    EXPECT_EQ(1, REDAInlineList_getSize(&queue->appAckQueues));

    /* Application acknowledgement: every entry is visited once and leaves, also when its send fails. */
    reader->qos.reliability.acknowledgment_mode = 1;
    log.clear();
    EXPECT_EQ(0, sendPass());
    EXPECT_TRUE(log.contains("!send acknowledgment\n")) << log.output();
    EXPECT_EQ(0, REDAInlineList_getSize(&queue->appAckQueues));
    service->enabled = 0;
}

TEST_F(PsReaderAppAckTest, ADisabledServiceSendsNothing)
{
    open(true);
    REDAInlineList_addNodeToBackEA(&queue->appAckQueues, &writerQueue->appAckNode);
    reader->qos.reliability.acknowledgment_mode = 1;
    EXPECT_EQ(0, sendPass());
    EXPECT_EQ(1, REDAInlineList_getSize(&queue->appAckQueues));
    REDAInlineList_removeNodeEA(&writerQueue->appAckNode);
}

TEST_F(PsReaderAppAckTest, AWriterThatIsNotAliveOrGoingGetsAnEmptyAcknowledgement)
{
    open(true);
    COMMENDReaderSampleListener *l = &service->readerSampleListener;
    for (int32_t state : {PRES_PS_SERVICE_MATCH_STATE_INACTIVE, PRES_PS_SERVICE_MATCH_STATE_UNLINKED,
                          PRES_PS_SERVICE_MATCH_STATE_REMOVING}) {
        SCOPED_TRACE(state);
        match()->state = state;
        MIGRtpsAppAck appAck;
        memset(&appAck, 0xA5, sizeof(appAck));
        EXPECT_TRUE(l->onGetAppAck(l, &appAck, remoteRO, worker));
        MIGRtpsAppAck empty;
        memset(&empty, 0, sizeof(empty));
        EXPECT_EQ(0, memcmp(&empty, &appAck, sizeof(appAck)));
    }
}

/* A live writer gets the reader's acknowledgement state of its queue, which no longer waits to be sent. */
TEST_F(PsReaderAppAckTest, ALiveWriterGetsItsQueuesAcknowledgementStateOnce)
{
    open(true);
    match()->state = PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
    const MIGRtpsAppAck kept = writerQueue->appAck;
    memset(&writerQueue->appAck, 0x5A, sizeof(writerQueue->appAck));
    REDAInlineList_addNodeToBackEA(&queue->appAckQueues, &writerQueue->appAckNode);
    COMMENDReaderSampleListener *l = &service->readerSampleListener;
    MIGRtpsAppAck appAck;
    memset(&appAck, 0, sizeof(appAck));
    ASSERT_TRUE(l->onGetAppAck(l, &appAck, remoteRO, worker));
    EXPECT_EQ(0, memcmp(&writerQueue->appAck, &appAck, sizeof(appAck)));
    EXPECT_EQ(0, REDAInlineList_getSize(&queue->appAckQueues)) << "taken off the send list";
    writerQueue->appAck = kept;

    /* A live match without its queue state has nothing to give. */
    match()->keylessQueueState = nullptr;
    PsServiceLogCapture log;
    EXPECT_FALSE(l->onGetAppAck(l, &appAck, remoteRO, worker));
    EXPECT_TRUE(log.contains("!get acknowledgement state (no key)\n")) << log.output();
    match()->keylessQueueState = writerQueue;
}

TEST_F(PsReaderAppAckTest, AConfirmationForAMatchBeingRemovedIsAcceptedAndChangesNothing)
{
    open(true);
    match()->state = PRES_PS_SERVICE_MATCH_STATE_REMOVING;
    MIGRtpsAppAck conf;
    memset(&conf, 0, sizeof(conf));
    COMMENDReaderSampleListener *l = &service->readerSampleListener;
    PsServiceLogCapture log;
    EXPECT_TRUE(l->onAppAckConf(l, &conf, remoteRO, worker));
    EXPECT_EQ("", log.output());
    /* A linked match: a queue without application acknowledgement cannot confirm. */
    match()->state = PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
    EXPECT_FALSE(l->onAppAckConf(l, &conf, remoteRO, worker));
    EXPECT_TRUE(log.contains("!confirm acknowledgement (no key)\n")) << log.output();
}

} // namespace
