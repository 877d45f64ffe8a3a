#include "advlog/AdvLogger.h"
#include "pres/psservice/PsWriterListenerFixture.h"

namespace {

/* The history calls without a worker: the logger's provider names the calling thread's. */
REDAWorker *g_currentWorker = nullptr;
void *currentWorker(void *)
{
    return g_currentWorker;
}
int32_t setCurrentWorker(void *, REDAWorker *worker)
{
    g_currentWorker = worker;
    return 0;
}

class PsWriterHistoryListenerTest : public PsWriterListenerFixture {
protected:
    void SetUp() override
    {
        PsWriterListenerFixture::SetUp();
        ADVLOGLoggerWorkerProvider provider = {currentWorker, setCurrentWorker, nullptr};
        ASSERT_TRUE(ADVLOGLogger_init(factory, &provider, clock, nullptr));
        g_currentWorker = worker;
    }
    void TearDown() override
    {
        ADVLOGLogger_finalize(worker);
        g_currentWorker = nullptr;
        PsWriterListenerFixture::TearDown();
    }
    /* The history's slots for the writer as it stands, and the context they hand back. */
    PRESWriterHistoryDriverListener slots(PRESPsWriter *writer)
    {
        PRESWriterHistoryDriverListener listener;
        PRESWriterHistoryDriverListenerContext context;
        PRESPsService_fillWriterHistoryDriverListener(service, writer, &listener, &context);
        EXPECT_EQ((void *)&writer->historyListenerContext, context.listenerData);
        EXPECT_EQ(writer->head.listener, writer->historyListenerContext.listener);
        return listener;
    }
    static HUVA_WriterHistory_Instance instanceWithKey(uint8_t first)
    {
        HUVA_WriterHistory_Instance instance;
        memset(&instance, 0, sizeof(instance));
        instance.handle.keyHash[0] = first;
        instance.handle.length = 16;
        return instance;
    }
};

TEST_F(PsWriterHistoryListenerTest, OnlyLevelsWithAListenerThatAsksInstallTheEventSlots)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    PRESWriterHistoryDriverListener none = slots(writer);
    EXPECT_EQ(nullptr, none.onSampleRemoved);
    EXPECT_EQ(nullptr, none.onInstanceReplaced);
    EXPECT_EQ(nullptr, none.onApplicationAcknowledgement);
    EXPECT_NE(nullptr, none.onDataRequest);
    EXPECT_NE(nullptr, none.onDataReturn);

    /* A mask without a listener does not install a slot. */
    writer->head.listenerMask = PRES_PS_STATUS_INSTANCE_REPLACED;
    EXPECT_EQ(nullptr, slots(writer).onInstanceReplaced);

    Recorder own, group;
    makeRecorder(&own);
    makeRecorder(&group);
    writer->head.listener = &own.listener;
    writer->head.listenerMask = PRES_PS_STATUS_SAMPLE_REMOVED;
    writer->head.groupListener = &group.listener;
    writer->head.groupListenerMask = PRES_PS_STATUS_INSTANCE_REPLACED;
    PRESWriterHistoryDriverListener some = slots(writer);
    EXPECT_NE(nullptr, some.onSampleRemoved);
    ASSERT_NE(nullptr, some.onInstanceReplaced);
    EXPECT_EQ(nullptr, some.onApplicationAcknowledgement);

    /* The group listener asks for replaced instances and gets them; the key is protected: validity 2. */
    writer->endpointEntity.security.attributes = 0x20u;
    HUVA_WriterHistory_Instance instance = instanceWithKey(0x5A);
    EXPECT_EQ(1, some.onInstanceReplaced(&some, &instance, &writer->historyListenerContext));
    EXPECT_EQ(std::vector<std::string>{"instance replaced"}, group.calls);
    EXPECT_TRUE(own.calls.empty());
    EXPECT_EQ(0x5A, group.lastHandle.value[0]);
    EXPECT_EQ(2, group.lastHandle.isValid);
}

TEST_F(PsWriterHistoryListenerTest, ARemovedSampleWithACookieReachesTheListener)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    Recorder own;
    makeRecorder(&own);
    writer->head.listener = &own.listener;
    writer->head.listenerMask = PRES_PS_STATUS_SAMPLE_REMOVED;
    PRESWriterHistoryDriverListener listener = slots(writer);
    char bytes[3] = {1, 2, 3};
    REDABuffer empty = {0, nullptr};
    REDABuffer cookie = {3, bytes};
    EXPECT_EQ(1, listener.onSampleRemoved(&listener, &empty, &writer->historyListenerContext));
    EXPECT_TRUE(own.calls.empty());
    EXPECT_EQ(1, listener.onSampleRemoved(&listener, &cookie, &writer->historyListenerContext));
    EXPECT_EQ(std::vector<std::string>{"sample removed 3"}, own.calls);
    /* A writer being destroyed: logged, not delivered. */
    writer->endpointEntity.state = 2;
    PsServiceLogCapture log;
    EXPECT_EQ(0, listener.onSampleRemoved(&listener, &cookie, &writer->historyListenerContext));
    EXPECT_TRUE(log.contains("pres psWriter already destroyed")) << log.output();
    EXPECT_EQ(1u, own.calls.size());
}

TEST_F(PsWriterHistoryListenerTest, AnInstanceReplacedEventForADisabledWriterIsSilent)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    Recorder own;
    makeRecorder(&own);
    writer->head.listener = &own.listener;
    writer->head.listenerMask = PRES_PS_STATUS_INSTANCE_REPLACED;
    struct {
        REDAWeakReference writer;
        uint8_t keyHash[16];
        int32_t length;
    } data;
    memset(&data, 0, sizeof(data));
    data.writer = writer->endpointEntity.self;
    data.keyHash[0] = 0x33;
    data.length = 16;
    PRESPsServiceEventListener &record = service->eventListeners[PRES_PS_SERVICE_EVENT_INSTANCE_REPLACED];
    ASSERT_NE(nullptr, record.listener.onEvent);
    QELNtpTime t = {0, 0};
    EXPECT_EQ(0, record.listener.onEvent(&record.listener, &t, &t, &t, &t, &t, &data, worker));
    EXPECT_EQ(std::vector<std::string>{"instance replaced"}, own.calls);
    EXPECT_EQ(1, own.lastHandle.isValid);
    writer->endpointEntity.state = 3;
    PsServiceLogCapture log;
    EXPECT_EQ(0, record.listener.onEvent(&record.listener, &t, &t, &t, &t, &t, &data, worker));
    EXPECT_EQ(1u, own.calls.size());
    EXPECT_EQ("", log.output());
}

TEST_F(PsWriterHistoryListenerTest, ADataRequestWithoutAnOperationWarnsTwice)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    PRESWriterHistoryDriverListener listener = slots(writer);
    char bytes[4] = {1, 2, 3, 4};
    REDABuffer cookie = {4, bytes};
    {
        PsServiceLogCapture log;
        EXPECT_EQ(nullptr, listener.onDataRequest(&listener, &cookie, &writer->historyListenerContext));
        EXPECT_TRUE(log.contains("reply to data request is NULL")) << log.output();
        EXPECT_TRUE(log.contains("on_data_request is not implemented")) << log.output();
    }
    Recorder own;
    makeRecorder(&own);
    writer->head.listener = &own.listener;
    listener = slots(writer);
    EXPECT_EQ(&own.supplied, listener.onDataRequest(&listener, &cookie, &writer->historyListenerContext));
    listener.onDataReturn(&listener, &own.supplied, &cookie, &writer->historyListenerContext);
    EXPECT_EQ((std::vector<std::string>{"data request 4", "data return"}), own.calls);
    {
        /* An operation that answers nothing: one warning only. */
        own.supply = false;
        PsServiceLogCapture log;
        EXPECT_EQ(nullptr, listener.onDataRequest(&listener, &cookie, &writer->historyListenerContext));
        EXPECT_TRUE(log.contains("reply to data request is NULL")) << log.output();
        EXPECT_FALSE(log.contains("on_data_request is not implemented")) << log.output();
    }
    REDABuffer empty = {0, bytes};
    PsServiceLogCapture log;
    EXPECT_EQ(nullptr, listener.onDataRequest(&listener, &empty, &writer->historyListenerContext));
    EXPECT_TRUE(log.contains("zero length cookie")) << log.output();
}

TEST_F(PsWriterHistoryListenerTest, AnApplicationAcknowledgementCarriesTheReaderAndTheSample)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    Recorder own;
    makeRecorder(&own);
    writer->head.listener = &own.listener;
    writer->head.listenerMask = PRES_PS_STATUS_APPLICATION_ACKNOWLEDGMENT;
    PRESWriterHistoryDriverListener listener = slots(writer);
    ASSERT_NE(nullptr, listener.onApplicationAcknowledgement);
    uint8_t reader[16] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 1, 4};
    const REDASequenceNumber sn = {0, 42};
    const REDABuffer none = {0, nullptr};
    EXPECT_EQ(1, listener.onApplicationAcknowledgement(&listener, &writer->endpointEntity.guid, &sn, &none, &none, 0,
                                                       reader, 0, nullptr, &writer->historyListenerContext, worker));
    EXPECT_EQ(std::vector<std::string>{"application acknowledgment 42"}, own.calls);
    EXPECT_EQ(0, memcmp(reader, own.lastHandle.value, 16));
    EXPECT_EQ(1, own.lastHandle.isValid);
}

} // namespace
