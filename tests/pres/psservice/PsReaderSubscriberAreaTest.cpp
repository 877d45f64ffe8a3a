#include "PsReaderSampleListenerFixture.h"

namespace {

/* The readers and matches guarded by the subscriber's own area, above the area of the remote writers' records. */
class PsReaderSubscriberAreaTest : public PsReaderSampleListenerTest {
protected:
    PsReaderSubscriberAreaTest() { ownSubscriberArea = true; }

public:
    /* For the table's callers. */
    using PsReaderSampleListenerTest::newData;
    using PsReaderSampleListenerTest::remoteRO;
    using PsReaderSampleListenerTest::service;
    using PsReaderSampleListenerTest::worker;
};

/*
 * Each callback that may meet a match made inactive by lost liveliness makes it active again and counts its
 * writer active: the writer's record is taken before the match's, never from within it.
 */
TEST_F(PsReaderSubscriberAreaTest, EveryCallbackReactivatesAnInactiveMatchAndCountsItsWriter)
{
    const struct {
        const char *name;
        void (*call)(PsReaderSubscriberAreaTest &test, uint32_t sn);
    } cases[] = {
        {"new data",
         [](PsReaderSubscriberAreaTest &t, uint32_t sn) {
             const REDASequenceNumber lead = {0, sn};
             EXPECT_TRUE(t.newData(sn, QELNtpTime{80, 0}, &lead, &lead, 1));
         }},
        {"commit",
         [](PsReaderSubscriberAreaTest &t, uint32_t sn) {
             COMMENDReaderSampleListener *l = &t.service->readerSampleListener;
             const REDASequenceNumber number = {0, sn};
             const QELNtpTime time = {80, 0};
             l->onCommitData(l, &number, 0, &time, t.remoteRO, t.worker);
         }},
        {"lost",
         [](PsReaderSubscriberAreaTest &t, uint32_t sn) {
             COMMENDReaderSampleListener *l = &t.service->readerSampleListener;
             const REDASequenceNumber number = {0, sn};
             const QELNtpTime time = {80, 0};
             l->onLostData(l, &number, 0, &time, 0, t.remoteRO, t.worker);
         }},
        {"free count",
         [](PsReaderSubscriberAreaTest &t, uint32_t) {
             COMMENDReaderSampleListener *l = &t.service->readerSampleListener;
             EXPECT_GT(l->onGetFreeCount(l, t.remoteRO, t.worker), 0);
         }},
        {"writer active",
         [](PsReaderSubscriberAreaTest &t, uint32_t) {
             COMMENDReaderActivityListener *l = &t.service->readerActivityListener;
             l->onRemoteWriterActive(l, t.remoteRO, t.worker);
         }},
    };
    open(true);
    uint32_t sn = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        match()->state = PRES_PS_SERVICE_MATCH_STATE_INACTIVE;
        remoteWriter()->activeCount = 0;
        c.call(*this, sn++);
        EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, match()->state);
        EXPECT_EQ(1, remoteWriter()->activeCount);
    }
}

} // namespace
