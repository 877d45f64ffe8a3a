/*
 * The status changes an endpoint reports follow its statuses: a change nobody took is reported until a listener
 * takes it, and one a listener took is not. Driven through matching (incompatible QoS) and through a reader's
 * insertions (sample rejected), with the endpoint's listener asking, missing or not asking.
 */
#include <string.h>

#include <ostream>

#include "pres/psservice/PsReaderFixture.h"
#include "pres/psservice/PsServiceMatchFixture.h"

namespace {

/* How many times the status operations of the listeners below ran. */
int g_statusChangeCalls = 0;

void psStatusChangeHeardWriter(const PRESPsWriterListener *, PRESLocalEndpoint *, const void *, REDAWorker *)
{
    ++g_statusChangeCalls;
}
void psStatusChangeHeardReader(const void *, PRESLocalEndpoint *, const void *, REDAWorker *)
{
    ++g_statusChangeCalls;
}

/* A reader listener whose requested-incompatible-QoS and sample-rejected operations count calls. */
struct PsStatusChangeReaderListener {
    void *operations[9];
    PsStatusChangeReaderListener()
    {
        memset(operations, 0, sizeof(operations));
        const PRESPsReaderStatusOperation heard = psStatusChangeHeardReader;
        for (int op : {1, 2}) {
            memcpy(&operations[op], &heard, sizeof(heard));
        }
    }
};

/* What the endpoint's own listener does about the status. */
struct PsStatusChangeCase {
    const char *name;
    bool listener; /* the endpoint has a listener */
    bool asks;     /* its mask names the status */
    bool taken;    /* so a listener takes the change */
};
void PrintTo(const PsStatusChangeCase &c, std::ostream *out)
{
    *out << c.name;
}
const PsStatusChangeCase kStatusChangeCases[] = {
    {"NobodyAsks", true, false, false},
    {"TheEndpointsListenerAsks", true, true, true},
    {"TheEndpointAsksWithoutAListener", false, true, false},
};

class PsServiceStatusChangeIncompatibleTest : public PsServiceMatchFixture,
                                              public ::testing::WithParamInterface<PsStatusChangeCase> {
protected:
    void SetUp() override
    {
        PsServiceMatchFixture::SetUp();
        g_statusChangeCalls = 0;
        memset(&writerListener, 0, sizeof(writerListener));
        writerListener.onOfferedIncompatibleQos = psStatusChangeHeardWriter;
    }
    void TearDown() override
    {
        if (writer != nullptr) {
            releaseWriter(writer);
        }
        PsServiceMatchFixture::TearDown();
    }
    void listenOn(PRESPsEndpointHead *head, const void *listener, uint32_t bit)
    {
        head->listener = GetParam().listener ? listener : nullptr;
        head->listenerMask = GetParam().asks ? bit : 0;
        head->entity->head.service = &service->table;
    }

    PRESPsWriter *writer = nullptr;
    PRESPsWriterListener writerListener;
    PsStatusChangeReaderListener readerListener;
};

TEST_P(PsServiceStatusChangeIncompatibleTest, AReliableReaderMeetingABestEffortWriterReportsItUntilTaken)
{
    REDAWeakReference readerRef = REDA_WEAK_REFERENCE_INITIALIZER;
    PRESPsReader *reader = addReader(0x107, true, 0, &readerRef);
    listenOn(&reader->head, &readerListener, PRES_PS_STATUS_REQUESTED_INCOMPATIBLE_QOS);
    addRemoteWriter(ownGuid(0x202), false);
    ASSERT_TRUE(PRESPsService_linkToRemoteWriter(service, &readerRef, worker));
    ASSERT_EQ(1, reader->requestedIncompatibleQos.totalCount);
    EXPECT_EQ(GetParam().taken ? 1 : 0, g_statusChangeCalls);
    const uint32_t changes = PRESPsReader_getStatusChange(&reader->endpointEntity.head, worker);
    EXPECT_EQ(GetParam().taken ? 0u : PRES_PS_STATUS_REQUESTED_INCOMPATIBLE_QOS,
              changes & PRES_PS_STATUS_REQUESTED_INCOMPATIBLE_QOS);
    /* The query clears nothing. */
    EXPECT_EQ(changes, PRESPsReader_getStatusChange(&reader->endpointEntity.head, worker));
    reader->head.listener = nullptr;
}

TEST_P(PsServiceStatusChangeIncompatibleTest, ABestEffortWriterMeetingAReliableReaderReportsItUntilTaken)
{
    REDAWeakReference writerRef = REDA_WEAK_REFERENCE_INITIALIZER;
    writer = addWriter(0x102, false, 0, &writerRef);
    listenOn(&writer->head, &writerListener, PRES_PS_STATUS_OFFERED_INCOMPATIBLE_QOS);
    addRemoteReader(ownGuid(0x207), true);
    ASSERT_TRUE(PRESPsService_linkToRemoteReader(service, &writerRef, worker));
    ASSERT_EQ(1, writer->offeredIncompatibleQos.totalCount);
    EXPECT_EQ(GetParam().taken ? 1 : 0, g_statusChangeCalls);
    const uint32_t changes = PRESPsWriter_getStatusChange(&writer->endpointEntity.head, worker);
    EXPECT_EQ(GetParam().taken ? 0u : PRES_PS_STATUS_OFFERED_INCOMPATIBLE_QOS,
              changes & PRES_PS_STATUS_OFFERED_INCOMPATIBLE_QOS);
    EXPECT_EQ(changes, PRESPsWriter_getStatusChange(&writer->endpointEntity.head, worker));
    writer->head.listener = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Listeners, PsServiceStatusChangeIncompatibleTest, ::testing::ValuesIn(kStatusChangeCases),
                         [](const ::testing::TestParamInfo<PsStatusChangeCase> &info) { return info.param.name; });

/* A reader keeping all of at most two samples: a third is rejected. */
class PsServiceStatusChangeRejectedTest : public PsReaderFixture,
                                          public ::testing::WithParamInterface<PsStatusChangeCase> {
protected:
    void configureReader(PRESPsReaderProperty *p) override
    {
        p->qos.resource_limits.initial_samples = 2;
        p->qos.resource_limits.max_samples = 2;
    }
    PsStatusChangeReaderListener listener;
};

TEST_P(PsServiceStatusChangeRejectedTest, ARejectedSampleIsReportedUntilTaken)
{
    const uint32_t bits = PRES_PS_STATUS_SAMPLE_REJECTED;
    PRESPsReader *r = reader(0x107);
    ASSERT_NE(nullptr, r);
    r->head.listener = GetParam().listener ? &listener : nullptr;
    r->head.listenerMask = GetParam().asks ? bits : 0;
    g_statusChangeCalls = 0;
    for (uint8_t key = 1; key <= 3; ++key) {
        add(r, key);
    }
    ASSERT_EQ(1, r->statuses.sampleRejected.totalCount);
    EXPECT_EQ(GetParam().taken ? 1 : 0, g_statusChangeCalls);
    const uint32_t changes = PRESPsReader_getStatusChange(&r->endpointEntity.head, worker);
    EXPECT_EQ(GetParam().taken ? 0u : bits, changes & bits);
    /* A later rejection nobody takes is reported again. */
    r->head.listener = nullptr;
    r->head.listenerMask = 0;
    add(r, 4);
    EXPECT_EQ(bits, PRESPsReader_getStatusChange(&r->endpointEntity.head, worker) & bits);
}

INSTANTIATE_TEST_SUITE_P(Listeners, PsServiceStatusChangeRejectedTest, ::testing::ValuesIn(kStatusChangeCases),
                         [](const ::testing::TestParamInfo<PsStatusChangeCase> &info) { return info.param.name; });

} // namespace
