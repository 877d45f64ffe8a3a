#include <gtest/gtest.h>

#include <vector>

#include "netio/Locator.h"
#include "pres/psservice/PsWriterEventsFixture.h"
#include "pres/psservice/PsWriterResend.h"
#include "pres/psservice/PsWriterSends.h"
#include "support/ManualClock.h"
#include "writer_history/DriverFixture.h"

namespace {

/* The latest sample the store offers to a data request, or none. */
HUVA_WriterHistory_Sample *g_psResendLatest = nullptr;
int32_t g_psResendRequests = 0;
/* The number the last data request asked for. */
REDASequenceNumber g_psResendAsked = {0, 0};
int32_t psResendFind(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_Sample **sample, void *,
                     const REDASequenceNumber *, const REDASequenceNumber *, REDASequenceNumber *requested,
                     HUVA_WriterHistory_Handle, int32_t, void *, const MIGRtpsGuid *, const QELNtpTime *)
{
    ++g_psResendRequests;
    g_psResendAsked = requested != nullptr ? *requested : REDASequenceNumber{-1, 0};
    *sample = g_psResendLatest;
    return g_psResendLatest != nullptr ? HUVA_WRITER_HISTORY_RETCODE_OK : HUVA_WRITER_HISTORY_RETCODE_NO_MORE_ITERATION;
}

class PsWriterResendTest : public PsWriterEventsFixture {
protected:
    void SetUp() override
    {
        PsWriterEventsFixture::SetUp();
        g_psResendLatest = nullptr;
        g_psResendRequests = 0;
        memset(&latest, 0, sizeof(latest));
        latest.sn = {0, 7};
    }
    QELBool resend(PRESPsWriter *writer, QELNtpTime minimum, QELNtpTime maximum, int32_t sends,
                   const PRESPsWriterLocatorArray *unicast = nullptr,
                   const PRESPsWriterLocatorArray *multicast = nullptr, int32_t *reason = nullptr)
    {
        return PRESPsWriter_resend(&writer->endpointEntity.head, reason, &minimum, &maximum, sends, unicast, multicast,
                                   worker);
    }
    std::vector<PendingEvent> events() const { return pending(PRES_PS_SERVICE_EVENT_WRITER_RESEND); }
    static PRESPsWriterResendEvent dataOf(const PendingEvent &e)
    {
        PRESPsWriterResendEvent data;
        memcpy(&data, e.storage, sizeof(data));
        return data;
    }
    /* A history whose data requests the test answers. */
    void attachHistory(PRESPsWriter *writer)
    {
        history.store.table.find_sample = psResendFind;
        ASSERT_NE(nullptr, history.create());
        takeHistory(writer, history.driver);
    }
    static QELNetioLocator locator(uint32_t port)
    {
        QELNetioLocator l = QEL_NETIO_LOCATOR_INVALID;
        l.kind = 1;
        l.address[15] = 1;
        l.port = port;
        return l;
    }
    DriverUnderTest history;
    HUVA_WriterHistory_Sample latest;
};

TEST_F(PsWriterResendTest, TwoRequestsForAllDestinationsTheSecondWiderLeaveOneEventWithTheLargerCount)
{
    PRESPsWriter *writer = addWriter(0x1002, true);
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(resend(writer, {1, 0}, {2, 0}, 3));
    ASSERT_EQ(1u, events().size());
    EXPECT_EQ(3, writer->resend.pendingCount);
    ASSERT_TRUE(resend(writer, {0, 0x80000000u}, {3, 0}, 5));
    EXPECT_EQ(1u, events().size());
    EXPECT_EQ(5, writer->resend.pendingCount);
    /* The stored window is the first one's: the wider request only raised the count. */
    EXPECT_EQ(1, writer->resend.minimumDelay.sec);
    EXPECT_EQ(2, writer->resend.maximumDelay.sec);

    /* A narrower one takes its window and moves the same event; the larger count stays. */
    ASSERT_TRUE(resend(writer, {1, 0x80000000u}, {2, 0}, 2));
    const std::vector<PendingEvent> all = events();
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ(5, writer->resend.pendingCount);
    EXPECT_EQ(0x80000000u, writer->resend.minimumDelay.frac);
    EXPECT_EQ(nullptr, dataOf(all[0]).locators);
    EXPECT_EQ(0, dataOf(all[0]).counter);
}

TEST_F(PsWriterResendTest, NoSendsOrNoMaximumDelayIsNoResend)
{
    PRESPsWriter *writer = addWriter(0x1002, false);
    ASSERT_NE(nullptr, writer);
    int32_t reason = 0;
    EXPECT_FALSE(resend(writer, {1, 0}, {2, 0}, 0, nullptr, nullptr, &reason));
    EXPECT_EQ(PRES_PS_SERVICE_RETCODE_ERROR, reason);
    reason = 0;
    EXPECT_FALSE(resend(writer, {0, 0}, {0, 0}, 4, nullptr, nullptr, &reason));
    EXPECT_EQ(PRES_PS_SERVICE_RETCODE_ERROR, reason);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(0, writer->resend.pendingCount);
}

TEST_F(PsWriterResendTest, AResendToLocatorsSendsThereTheRequestedNumberOfTimesAndFreesTheList)
{
    PRESPsWriter *writer = addWriter(0x1002, false);
    ASSERT_NE(nullptr, writer);
    attachHistory(writer);
    g_psResendLatest = &latest;
    const QELNetioLocator unicast[2] = {locator(7410), locator(7411)};
    const QELNetioLocator multicast[1] = {locator(7400)};
    const PRESPsWriterLocatorArray u = {2, unicast};
    const PRESPsWriterLocatorArray m = {1, multicast};
    ASSERT_TRUE(resend(writer, {0, 0}, {1, 0}, 2, &u, &m));
    std::vector<PendingEvent> all = events();
    ASSERT_EQ(1u, all.size());
    const PRESPsWriterResendEvent data = dataOf(all[0]);
    EXPECT_EQ(1, data.counter);
    EXPECT_EQ(1, writer->resend.counter);
    ASSERT_NE(nullptr, data.locators);
    std::vector<uint32_t> ports;
    for (REDAInlineListNode *n = REDAInlineList_getFirst(data.locators); n != nullptr;
         n = REDAInlineListNode_getNext(n)) {
        ports.push_back(((PRESPsWriterResendLocatorNode *)n)->locator->port);
    }
    EXPECT_EQ((std::vector<uint32_t>{7410, 7411, 7400}), ports);

    PsWriterSends sends({service->bew, service->srw});
    const QELNtpTime now = {20, 0};
    QELNtpTime next = {0, 0};
    QELNtpTime snooze = {0, 0};
    EXPECT_EQ(1, fire(PRES_PS_SERVICE_EVENT_WRITER_RESEND, all[0], now, &next, &snooze));
    EXPECT_EQ(20, next.sec);
    EXPECT_EQ(0, fire(PRES_PS_SERVICE_EVENT_WRITER_RESEND, all[0], now));
    ASSERT_EQ(2u, sends.count(service->bew));
    EXPECT_EQ(0u, sends.count(service->srw)) << "a best-effort writer";
    EXPECT_EQ(7u, PsWriterSends::sends()[0].sn.low);
    /* The writer's own resends for every destination are not touched. */
    EXPECT_EQ(0, writer->resend.pendingCount);
}

/* The locators an anonymous write was limited to: none when the sample named no destinations. */
std::vector<std::vector<uint32_t>> g_psResendListedPorts;
QELBool psResendRecordListed(COMMENDWriterService *, REDASequenceNumber *snOut, const REDAWeakReference *,
                             const REDASequenceNumber *, const REDASequenceNumber *, MIGGeneratorSample *sample,
                             int32_t, void *, const void *, REDAWorker *)
{
    std::vector<uint32_t> ports;
    if ((sample->flagWord & COMMEND_ANON_WRITER_SAMPLE_HAS_DESTINATIONS) != 0) {
        const COMMENDAnonWriterSample *listed = (const COMMENDAnonWriterSample *)sample;
        for (int32_t i = 0; i < listed->destinationLocatorCount; ++i) {
            ports.push_back(listed->destinationLocators[i].port);
        }
    }
    g_psResendListedPorts.push_back(ports);
    snOut->high = 0;
    snOut->low = 0;
    return QEL_TRUE;
}

/* The announcement writer of discovery is anonymous: a resend to given locators goes there and nowhere else. */
TEST_F(PsWriterResendTest, AnAnonymousResendToLocatorsIsLimitedToThem)
{
    const struct {
        const char *why;
        int32_t unicastCount;
        int32_t multicastCount;
        std::vector<uint32_t> ports;
    } cases[] = {
        {"every destination", 0, 0, {}},
        {"one unicast locator", 1, 0, {7410}},
        {"unicast first, then multicast", 5, 2, {7410, 7411, 7412, 7413, 7414, 7400, 7401}},
    };
    /* A history per case's writer, answering as the fixture's does. */
    DriverUnderTest histories[sizeof(cases) / sizeof(cases[0])];
    uint32_t objectId = 0x10c2;
    for (size_t k = 0; k < sizeof(cases) / sizeof(cases[0]); ++k) {
        const auto &c = cases[k];
        PRESPsWriter *writer =
            addWriter(objectId += 0x100, false, [](PRESPsWriterProperty &w) { w.qos.endpointKindFlags = 0x2u; });
        ASSERT_NE(nullptr, writer) << c.why;
        ASSERT_NE(0u, writer->head.protocolFlags & 0x2u) << c.why;
        histories[k].store.table.find_sample = psResendFind;
        ASSERT_NE(nullptr, histories[k].create()) << c.why;
        takeHistory(writer, histories[k].driver);
        g_psResendLatest = &latest;
        QELNetioLocator unicast[5];
        QELNetioLocator multicast[2];
        for (int32_t i = 0; i < 5; ++i) {
            unicast[i] = locator(7410 + (uint32_t)i);
        }
        for (int32_t i = 0; i < 2; ++i) {
            multicast[i] = locator(7400 + (uint32_t)i);
        }
        const PRESPsWriterLocatorArray u = {c.unicastCount, unicast};
        const PRESPsWriterLocatorArray m = {c.multicastCount, multicast};
        ASSERT_TRUE(resend(writer, {0, 0}, {1, 0}, 1, &u, &m)) << c.why;
        /* This writer's event: those of the earlier cases' writers stay pending beside it. */
        std::vector<PendingEvent> mine;
        for (const PendingEvent &e : events()) {
            const REDAWeakReference of = dataOf(e).writer;
            if (memcmp(&of, &writer->endpointEntity.self, sizeof(of)) == 0) {
                mine.push_back(e);
            }
        }
        ASSERT_EQ(1u, mine.size()) << c.why;
        g_psResendListedPorts.clear();
        const COMMENDWriterServiceWriteFcn real = service->anonw->write;
        service->anonw->write = psResendRecordListed;
        fire(PRES_PS_SERVICE_EVENT_WRITER_RESEND, mine[0], QELNtpTime{20, 0});
        service->anonw->write = real;
        ASSERT_EQ(1u, g_psResendListedPorts.size()) << c.why;
        EXPECT_EQ(c.ports, g_psResendListedPorts[0]) << c.why;
    }
}

/* A resend for every destination after one to given locators shares its counter, not its event. */
TEST_F(PsWriterResendTest, AResendForEveryDestinationLeavesAPendingResendToLocatorsAlone)
{
    PRESPsWriter *writer = addWriter(0x1002, false);
    ASSERT_NE(nullptr, writer);
    const QELNetioLocator unicast[1] = {locator(7410)};
    const PRESPsWriterLocatorArray u = {1, unicast};
    ASSERT_TRUE(resend(writer, {1, 0}, {1, 0}, 2, &u));
    ASSERT_TRUE(resend(writer, {1, 0}, {1, 0}, 3));
    const std::vector<PendingEvent> all = events();
    ASSERT_EQ(2u, all.size());
    int32_t directed = 0;
    for (const PendingEvent &e : all) {
        const PRESPsWriterResendEvent data = dataOf(e);
        EXPECT_EQ(1, data.counter);
        if (data.locators != nullptr) {
            ++directed;
            EXPECT_EQ(1, REDAInlineList_getSize(data.locators));
        }
    }
    EXPECT_EQ(1, directed) << "the list stays with its own event";
    EXPECT_EQ(3, writer->resend.pendingCount);
}

/*
 * A pending resend for every destination that stops before its count is sent (a resend to given locators left it
 * stale, or a send failed and dropped it) leaves nothing pending: a later request for every destination, with the
 * same window, is owed an event that sends rather than being taken as already pending.
 */
TEST_F(PsWriterResendTest, AResendForEveryDestinationThatStoppedEarlyIsPostedAgain)
{
    const struct {
        const char *why;
        bool directed;
    } cases[] = {{"a resend to given locators", true}, {"a failed send", false}};
    uint32_t objectId = 0x1002;
    /* A history per case's writer, answering as the fixture's does. */
    DriverUnderTest histories[sizeof(cases) / sizeof(cases[0])];
    for (size_t k = 0; k < sizeof(cases) / sizeof(cases[0]); ++k) {
        const auto &c = cases[k];
        SCOPED_TRACE(c.why);
        PRESPsWriter *writer = addWriter(objectId += 0x100, false);
        ASSERT_NE(nullptr, writer);
        histories[k].store.table.find_sample = psResendFind;
        ASSERT_NE(nullptr, histories[k].create());
        takeHistory(writer, histories[k].driver);
        g_psResendLatest = &latest;
        /* This writer's events: those of the earlier cases' writers stay pending beside them. */
        const auto mine = [&]() {
            std::vector<PendingEvent> found;
            for (const PendingEvent &e : events()) {
                const REDAWeakReference of = dataOf(e).writer;
                if (memcmp(&of, &writer->endpointEntity.self, sizeof(of)) == 0) {
                    found.push_back(e);
                }
            }
            return found;
        };
        ASSERT_TRUE(resend(writer, {1, 0}, {2, 0}, 3));
        if (c.directed) {
            const QELNetioLocator unicast[1] = {locator(7410)};
            const PRESPsWriterLocatorArray u = {1, unicast};
            ASSERT_TRUE(resend(writer, {1, 0}, {2, 0}, 1, &u));
        } else {
            PsWriterSends failing({service->bew});
            PsWriterSends::accept() = QEL_FALSE;
            std::vector<PendingEvent> all = mine();
            ASSERT_EQ(1u, all.size());
            ASSERT_EQ(0, fire(PRES_PS_SERVICE_EVENT_WRITER_RESEND, all[0], QELNtpTime{5, 0}));
        }
        /* The last request is told apart by its time: the service's clock jumps before it. */
        ManualClock later(1000 + (int32_t)k);
        QELClock *const clock = service->internalClock;
        service->internalClock = &later.parent;
        const QELBool requested = resend(writer, {1, 0}, {2, 0}, 3);
        service->internalClock = clock;
        ASSERT_TRUE(requested);
        std::vector<PendingEvent> posted;
        for (const PendingEvent &e : mine()) {
            const PRESPsWriterResendEvent data = dataOf(e);
            if (data.locators == nullptr && data.counter == writer->resend.counter && e.time.sec == 1000 + (int32_t)k) {
                posted.push_back(e);
            }
        }
        ASSERT_EQ(1u, posted.size()) << "posted by the last request";
        PsWriterSends sends({service->bew});
        EXPECT_EQ(1, fire(PRES_PS_SERVICE_EVENT_WRITER_RESEND, posted[0], QELNtpTime{20, 0}));
        EXPECT_EQ(1u, sends.count(service->bew));
        EXPECT_EQ(2, writer->resend.pendingCount);
    }
}

TEST_F(PsWriterResendTest, TheEventForEveryDestinationSendsWhileCountedAndOnlyForItsOwnCounter)
{
    PRESPsWriter *writer = addWriter(0x1002, true);
    ASSERT_NE(nullptr, writer);
    attachHistory(writer);
    g_psResendLatest = &latest;
    ASSERT_TRUE(resend(writer, {2, 0}, {2, 0}, 2));
    std::vector<PendingEvent> all = events();
    ASSERT_EQ(1u, all.size());
    PsWriterSends sends({service->bew, service->srw});
    const QELNtpTime now = {30, 0};
    QELNtpTime next = {0, 0};
    QELNtpTime snooze = {0, 0};
    EXPECT_EQ(1, fire(PRES_PS_SERVICE_EVENT_WRITER_RESEND, all[0], now, &next, &snooze));
    EXPECT_EQ(32, next.sec) << "now plus the minimum delay";
    EXPECT_EQ(0, snooze.sec);
    EXPECT_EQ(0u, snooze.frac) << "no span between the delays";
    EXPECT_EQ(1, writer->resend.pendingCount);
    EXPECT_EQ(1, fire(PRES_PS_SERVICE_EVENT_WRITER_RESEND, all[0], now));
    EXPECT_EQ(0, writer->resend.pendingCount);
    EXPECT_EQ(0, fire(PRES_PS_SERVICE_EVENT_WRITER_RESEND, all[0], now)) << "nothing left";
    EXPECT_EQ(2u, sends.count(service->bew));
    EXPECT_EQ(2u, sends.count(service->srw));

    /* A directed resend advanced the counter: the older event is stale. */
    writer->resend.pendingCount = 3;
    ++writer->resend.counter;
    EXPECT_EQ(0, fire(PRES_PS_SERVICE_EVENT_WRITER_RESEND, all[0], now));
    EXPECT_EQ(2u, sends.count(service->bew));
}

TEST_F(PsWriterResendTest, AWriterWithoutSamplesLogsLastSampleAndTriesAgain)
{
    PRESPsWriter *writer = addWriter(0x1002, false);
    ASSERT_NE(nullptr, writer);
    attachHistory(writer);
    ASSERT_TRUE(resend(writer, {1, 0}, {1, 0}, 1));
    std::vector<PendingEvent> all = events();
    ASSERT_EQ(1u, all.size());
    PsServiceLogCapture log;
    PsWriterSends sends({service->bew});
    EXPECT_EQ(1, fire(PRES_PS_SERVICE_EVENT_WRITER_RESEND, all[0], QELNtpTime{5, 0}));
    EXPECT_TRUE(log.contains("!get last sample")) << log.output();
    EXPECT_EQ(1, g_psResendRequests);
    EXPECT_EQ(1, writer->resend.pendingCount) << "still owed";
    EXPECT_TRUE(PsWriterSends::sends().empty());
}

/* The history is asked for the writer's last written number: it finds a sample by the number asked for. */
TEST_F(PsWriterResendTest, TheHistoryIsAskedForTheLastNumberWritten)
{
    PRESPsWriter *writer = addWriter(0x1002, false);
    ASSERT_NE(nullptr, writer);
    attachHistory(writer);
    g_psResendLatest = &latest;
    writer->write.sessionCount = 1;
    writer->write.lastSns = &writer->write.inlineLastSn;
    writer->write.lastSns[0] = {0, 7};
    ASSERT_TRUE(resend(writer, {1, 0}, {1, 0}, 1));
    std::vector<PendingEvent> all = events();
    ASSERT_EQ(1u, all.size());
    PsWriterSends sends({service->bew});
    fire(PRES_PS_SERVICE_EVENT_WRITER_RESEND, all[0], QELNtpTime{5, 0});
    EXPECT_EQ(0, g_psResendAsked.high);
    EXPECT_EQ(7u, g_psResendAsked.low);
    EXPECT_EQ(1u, sends.count(service->bew));
}

/* What a resend sends again must still be there: a durable history keeps what was acknowledged until full. */
TEST_F(PsWriterResendTest, ADurableHistoryKeepsAcknowledgedSamples)
{
    const struct {
        int32_t durability;
        int32_t keeps;
    } cases[] = {{0, 0}, {1, 1}};
    uint32_t key = 0x1002;
    for (const auto &c : cases) {
        PRESPsWriter *writer =
            addWriter(key += 0x100, false, [&](PRESPsWriterProperty &w) { w.qos.durability.kind = c.durability; });
        ASSERT_NE(nullptr, writer) << c.durability;
        ASSERT_NE(nullptr, writer->historyDriver) << c.durability;
        EXPECT_EQ(c.keeps, writer->historyDriver->property.dropAcknowledgedWhenFull) << c.durability;
    }
}

TEST_F(PsWriterResendTest, AFailedSendDropsTheEvent)
{
    PRESPsWriter *writer = addWriter(0x1002, false);
    ASSERT_NE(nullptr, writer);
    attachHistory(writer);
    g_psResendLatest = &latest;
    ASSERT_TRUE(resend(writer, {1, 0}, {1, 0}, 3));
    std::vector<PendingEvent> all = events();
    ASSERT_EQ(1u, all.size());
    PsServiceLogCapture log;
    PsWriterSends sends({service->bew});
    PsWriterSends::accept() = QEL_FALSE;
    EXPECT_EQ(0, fire(PRES_PS_SERVICE_EVENT_WRITER_RESEND, all[0], QELNtpTime{5, 0}));
    EXPECT_TRUE(log.contains("!bew->write")) << log.output();
}

} // namespace
