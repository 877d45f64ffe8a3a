#include <functional>

#include "pres/psservice/PsWriterListenerFixture.h"

namespace {

/* The liveliness-change lines print at verbosity 0x20. */
using PsServiceVerboseLogCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false, 0xFFu>;

class PsWriterActivityListenerTest : public PsWriterListenerFixture {
protected:
    COMMENDWriterActivityListener *activity() { return &service->writerActivityListener; }
    COMMENDWriterStatusListener *status() { return &service->writerStatusListener; }

    static std::vector<std::string> &pairs()
    {
        static std::vector<std::string> calls;
        return calls;
    }
    void installStatusListener()
    {
        pairs().clear();
        service->statusListener.onNewMatchingPair = [](void *, const MIGRtpsGuid *local, const MIGRtpsGuid *remote,
                                                       REDAWorker *) {
            pairs().push_back("match " + std::to_string(local->objectId) + " " + std::to_string(remote->objectId));
        };
        service->statusListener.onNewWriterLocatorPair = [](void *, const MIGRtpsGuid *writer, const void *,
                                                            REDAWorker *) {
            pairs().push_back("new locator " + std::to_string(writer->objectId));
        };
        service->statusListener.onDeletedWriterLocatorPair = [](void *, const MIGRtpsGuid *writer, const void *,
                                                                REDAWorker *) {
            pairs().push_back("deleted locator " + std::to_string(writer->objectId));
        };
    }
};

TEST_F(PsWriterActivityListenerTest, NackResponseDelaysGiveTheResponseTimeAndSpread)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    REDAWeakReference match = REDA_WEAK_REFERENCE_INITIALIZER;
    ASSERT_NE(nullptr, addMatch(writer, 0x107u, PRES_PS_SERVICE_MATCH_STATE_ACTIVE, &match));
    uint32_t words[5];
    const COMMENDSrWriterServiceRemoteReaderRO *reader = matchWords(match, words);
    const uint32_t tenth = 0x1999999Au; /* 0.1 s */
    struct Case {
        QELNtpTime minimum;
        QELNtpTime maximum;
        bool delayed;
        QELNtpTime time;
        QELNtpTime spread;
    };
    const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
    const Case cases[] = {
        {{0, 0}, {0, 0}, false, {-5, 5}, {-5, 5}},
        {{0, tenth}, {0, 3 * tenth}, true, {10, tenth}, {0, 2 * tenth}},
        {{0, 3 * tenth}, {1, tenth}, true, {10, 3 * tenth}, {0, (uint32_t)(tenth - 3 * tenth)}},
        {infinite, {1, 0}, true, infinite, {0, 0}},
    };
    const QELNtpTime now = {10, 0};
    for (const Case &c : cases) {
        writer->qos.reliable_writer.min_nack_response_delay = c.minimum;
        writer->qos.reliable_writer.max_nack_response_delay = c.maximum;
        QELNtpTime time = {-5, 5};
        QELNtpTime spread = {-5, 5};
        EXPECT_EQ(c.delayed, activity()->onStateRequest(activity(), &time, &spread, &now, reader, worker) != 0);
        EXPECT_EQ(c.time.sec, time.sec);
        EXPECT_EQ(c.time.frac, time.frac);
        EXPECT_EQ(c.spread.sec, spread.sec);
        EXPECT_EQ(c.spread.frac, spread.frac);
    }
}

TEST_F(PsWriterActivityListenerTest, AReaderGoesInactiveAndActiveAgain)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    REDAWeakReference match = REDA_WEAK_REFERENCE_INITIALIZER;
    PRESPsServiceMatchRW *rw = addMatch(writer, 0x107u, PRES_PS_SERVICE_MATCH_STATE_ACTIVE, &match);
    ASSERT_NE(nullptr, rw);
    rw->counted = 1;
    uint32_t words[5];
    const COMMENDSrWriterServiceRemoteReaderRO *reader = matchWords(match, words);
    {
        PsServiceVerboseLogCapture log;
        activity()->onRemoteReaderInactive(activity(), reader, worker);
        EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_INACTIVE, rw->state);
        EXPECT_TRUE(log.contains("writer liveliness change to BECAME_INACTIVE")) << log.output();
    }
    /* Already inactive: nothing changes. */
    activity()->onRemoteReaderInactive(activity(), reader, worker);
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_INACTIVE, rw->state);
    {
        PsServiceVerboseLogCapture log;
        activity()->onRemoteReaderActive(activity(), reader, worker);
        EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, rw->state);
        EXPECT_TRUE(log.contains("writer liveliness change to BECAME_ACTIVE")) << log.output();
    }
    /* A match being made or removed is left alone. */
    rw->state = PRES_PS_SERVICE_MATCH_STATE_UNLINKED;
    activity()->onRemoteReaderInactive(activity(), reader, worker);
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_UNLINKED, rw->state);
}

TEST_F(PsWriterActivityListenerTest, ASecuredPairWithIncompleteTokensBecomesActiveUncounted)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    installStatusListener();
    REDAWeakReference match = REDA_WEAK_REFERENCE_INITIALIZER;
    PRESPsServiceMatchRW *rw = addMatch(writer, 0x107u, PRES_PS_SERVICE_MATCH_STATE_INACTIVE, &match);
    ASSERT_NE(nullptr, rw);
    int session = 0;
    rw->security.sessionNodes[0] = &session;
    uint32_t words[5];
    activity()->onRemoteReaderActive(activity(), matchWords(match, words), worker);
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, rw->state);
    EXPECT_EQ(0, rw->counted);
    EXPECT_TRUE(pairs().empty());
}

TEST_F(PsWriterActivityListenerTest, AckModeChangesReachTheHistory)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    const COMMENDWriterPresentationKey key = referenceOf(writer);
    EXPECT_TRUE(activity()->onRemoteReaderAckModeChanged(activity(), &key, QEL_FALSE, QEL_TRUE, worker));
    EXPECT_EQ(1, writer->keepDurationMode);
    EXPECT_TRUE(activity()->onRemoteReaderAckModeChanged(activity(), &key, QEL_TRUE, QEL_FALSE, worker));
    EXPECT_EQ(0, writer->keepDurationMode);
}

TEST_F(PsWriterActivityListenerTest, LocatorPairsOfUserWritersReachTheStatusListener)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    installStatusListener();
    const COMMENDWriterPresentationKey key = referenceOf(writer);
    status()->onNewWriterLocatorPair(status(), &key, 0, nullptr, worker);
    status()->onDeletedWriterLocatorPair(status(), &key, 0, nullptr, worker);
    /* Flag 0x80: accepted without touching the writer, even one being destroyed. */
    writer->endpointEntity.state = 2;
    PsServiceLogCapture log;
    status()->onNewWriterLocatorPair(status(), &key, 0x80u, nullptr, worker);
    EXPECT_EQ((std::vector<std::string>{"new locator 258", "deleted locator 258"}), pairs());
    EXPECT_EQ("", log.output());
}

/*
 * The writer's callbacks run inside walks that stand on the writer with a cursor of the worker's own and modify its
 * area (linking it to a remote reader asserts the reader with the protocol, which reports the new locator pair and
 * the queue's update; a reader's removal reports the deleted pair): the walk keeps its cursor and its hold on the
 * area, and once it lets go the worker holds nothing.
 */
TEST_F(PsWriterActivityListenerTest, CallbacksInsideAWalkStandingOnTheWriterLeaveTheWalkItsCursor)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    installStatusListener();
    const COMMENDWriterPresentationKey key = referenceOf(writer);
    COMMENDWriterSampleListener *samples = &service->writerSampleListener;
    const struct {
        const char *name;
        std::function<void()> call;
    } cases[] = {
        {"new locator pair", [&]() { status()->onNewWriterLocatorPair(status(), &key, 0, nullptr, worker); }},
        {"deleted locator pair", [&]() { status()->onDeletedWriterLocatorPair(status(), &key, 0, nullptr, worker); }},
        {"queue update",
         [&]() {
             REDASequenceNumber first = {0, 1}, next = {0, 1};
             EXPECT_TRUE(samples->onQueueUpdate(samples, &first, &next, &key, worker));
         }},
    };
    /* The cursor through which the linking and removal walks stand on the local writer. */
    const int32_t walkCursor = 5;
    for (const auto &c : cases) {
        REDACursor *walk = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_WRITER, walkCursor, worker);
        ASSERT_NE(nullptr, walk) << c.name;
        ASSERT_TRUE(REDACursor_gotoWeakReference(walk, nullptr, &writer->endpointEntity.self)) << c.name;
        ASSERT_EQ(writer, REDACursor_modifyReadWriteArea(walk, nullptr)) << c.name;
        REDACursor_clearReadWriteAreaOwner(walk);
        c.call();
        EXPECT_TRUE(REDACursor_isStarted(walk)) << c.name;
        EXPECT_NE(0u, walk->flags & REDA_CURSOR_FLAG_READ_WRITE_HELD) << c.name;
        EXPECT_TRUE(REDAWorker_holdsExclusiveArea(worker, REDACursor_getRecordExclusiveArea(walk))) << c.name;
        REDACursor_finish(walk);
        EXPECT_EQ(0, worker->level) << c.name;
    }
    EXPECT_EQ((std::vector<std::string>{"new locator 258", "deleted locator 258"}), pairs());
}

} // namespace

namespace {

TEST_F(PsWriterActivityListenerTest, ANewlyActiveUserReaderIsCountedAndReportedAsAMatchingPair)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    installStatusListener();
    /* 0x107: a user reader; 0x1C7: a built-in one, never reported. */
    const uint32_t readers[] = {0x107u, 0x1C7u};
    for (uint32_t objectId : readers) {
        REDACursor *cursor = PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_READER, 0, worker);
        ASSERT_NE(nullptr, cursor);
        const MIGRtpsGuid guid = {{0x0A0B0C0Du, 0x0E0F1011u, 0x12131415u}, objectId};
        PRESPsServiceRemoteReaderRO ro;
        memset((void *)&ro, 0, sizeof(ro));
        REDAWeakReference remote = REDA_WEAK_REFERENCE_INITIALIZER;
        PRESPsServiceRemoteReaderRW *rw = (PRESPsServiceRemoteReaderRW *)REDACursor_assertAndModifyReadWriteArea(
            cursor, nullptr, nullptr, &remote, &guid, &ro, tableArea);
        ASSERT_NE(nullptr, rw);
        memset((void *)rw, 0, sizeof(*rw));
        REDACursor_finish(cursor);

        REDAWeakReference match = REDA_WEAK_REFERENCE_INITIALIZER;
        PRESPsServiceMatchRW *pair = addMatch(writer, objectId, PRES_PS_SERVICE_MATCH_STATE_INACTIVE, &match, &remote);
        ASSERT_NE(nullptr, pair);

        uint32_t words[5];
        PsServiceVerboseLogCapture log;
        activity()->onRemoteReaderActive(activity(), matchWords(match, words), worker);
        EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, pair->state);
        EXPECT_EQ(1, pair->counted);
        EXPECT_TRUE(log.contains("writer liveliness change to NEW_ACTIVE")) << log.output();
    }
    EXPECT_EQ(std::vector<std::string>{"match 258 263"}, pairs());
}

} // namespace
