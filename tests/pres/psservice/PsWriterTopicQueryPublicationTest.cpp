#include <gtest/gtest.h>

#include "pres/psservice/PsWriterTopicQueryFixture.h"

namespace {

class PsWriterTopicQueryPublicationTest : public PsWriterTopicQueryFixture {};

TEST_F(PsWriterTopicQueryPublicationTest, ACycleSpreadsTheBudgetOverItsQueriesCheckingItBetweenPasses)
{
    const struct {
        int32_t samplesPerPeriod;
        std::vector<uint32_t> counts;
        bool more;
        int32_t left;
    } cases[] = {
        {10, {4, 4, 4}, true, 3}, /* limits 3, then 1: 12 samples */
        {3, {1, 1, 1}, true, 3},
        {0, {0, 0, 0}, true, 3},
        {-1, {20, 20, 20}, false, 0}, /* unlimited: the snapshots complete */
    };
    store(20);
    for (const auto &c : cases) {
        PRESPsWriter *writer = queryWriter(c.samplesPerPeriod);
        ASSERT_NE(nullptr, writer);
        for (uint32_t id : {1u, 2u, 3u}) {
            ASSERT_TRUE(add(writer, id, PRES_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
        }
        g_psTqSent.clear();
        QELBool more = QEL_FALSE;
        ASSERT_TRUE(cycle(writer, &more)) << c.samplesPerPeriod;
        EXPECT_EQ(c.counts, sentCounts({1, 2, 3})) << c.samplesPerPeriod;
        EXPECT_EQ(c.more, more != 0) << c.samplesPerPeriod;
        EXPECT_EQ(c.left, REDAInlineList_getSize(&writer->activeTopicQueries)) << c.samplesPerPeriod;
        PRESPsWriter_removeAllTopicQueries(writer);
    }
}

TEST_F(PsWriterTopicQueryPublicationTest, ALimitedQueryResumesAtTheSampleItCouldNotSend)
{
    store(5);
    PRESPsWriter *writer = queryWriter(10);
    ASSERT_NE(nullptr, writer);
    for (uint32_t id : {1u, 2u, 3u}) {
        ASSERT_TRUE(add(writer, id, PRES_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
    }
    QELBool more = QEL_FALSE;
    ASSERT_TRUE(cycle(writer, &more));
    EXPECT_EQ((std::vector<uint32_t>{4, 4, 4}), sentCounts({1, 2, 3}));
    EXPECT_TRUE(more);
    ASSERT_TRUE(cycle(writer, &more));
    EXPECT_FALSE(more);
    EXPECT_EQ(0, REDAInlineList_getSize(&writer->activeTopicQueries));
    /* Every sample once, in order: the one taken past the limit was taken again. */
    for (uint32_t id : {1u, 2u, 3u}) {
        EXPECT_EQ(psTqRange(1, 5), g_psTqSent[id]) << id;
    }
}

TEST_F(PsWriterTopicQueryPublicationTest, WithAMaximumOfActiveQueriesEachQueryGetsItsTurn)
{
    store(10);
    PRESPsWriter *writer = queryWriter(2, 1);
    ASSERT_NE(nullptr, writer);
    for (uint32_t id : {1u, 2u, 3u}) {
        ASSERT_TRUE(add(writer, id, PRES_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS));
    }
    const std::vector<std::vector<uint32_t>> served = {{2, 0, 0}, {2, 2, 0}, {2, 2, 2}, {4, 2, 2}};
    for (size_t i = 0; i < served.size(); ++i) {
        QELBool more = QEL_FALSE;
        ASSERT_TRUE(cycle(writer, &more));
        EXPECT_TRUE(more);
        EXPECT_EQ(served[i], sentCounts({1, 2, 3})) << "cycle " << i + 1;
    }
}

TEST_F(PsWriterTopicQueryPublicationTest, AnExhaustedSnapshotLeavesAndAnExhaustedContinuousQueryWaits)
{
    PRESPsWriter *writer = queryWriter(-1);
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(add(writer, 1, PRES_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
    ASSERT_TRUE(add(writer, 2, PRES_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS));
    EXPECT_EQ(1, writer->write.continuousTopicQueries);
    QELBool more = QEL_TRUE;
    ASSERT_TRUE(cycle(writer, &more));
    EXPECT_FALSE(more) << "nothing in the history: only the waiting continuous query is left";
    ASSERT_EQ(1, REDAInlineList_getSize(&writer->activeTopicQueries));
    const PRESPsWriterActiveTopicQuery *left =
        (const PRESPsWriterActiveTopicQuery *)REDAInlineList_getFirst(&writer->activeTopicQueries);
    EXPECT_EQ(2u, left->guid.objectId);
    /* Samples written later reach the continuous query from where it stopped. */
    store(3);
    ASSERT_TRUE(cycle(writer, &more));
    EXPECT_EQ(psTqRange(1, 3), g_psTqSent[2]);
    EXPECT_TRUE(g_psTqSent[1].empty());
    const MIGRtpsGuid cancelled = psTqGuid(2);
    EXPECT_TRUE(PRESPsWriter_cancelActiveTopicQuery(writer, &cancelled));
    EXPECT_EQ(0, REDAInlineList_getSize(&writer->activeTopicQueries));
    EXPECT_EQ(0, writer->write.continuousTopicQueries);
}

TEST_F(PsWriterTopicQueryPublicationTest, TheLeadingAliveClauseIsSkippedOnlyWhenWhatFollowsEndsItOrIsAnd)
{
    const struct {
        const char *expression;
        const char *rest; /* null: no clause */
    } cases[] = {
        {"@INSTANCE_STATE=ALIVE", ""},
        {"  @instance_state = alive  ", ""},
        {"@instance_state = alive and x > 1", " x > 1"},
        {"@Instance_State=Alive AND(x < 2)", "(x < 2)"},
        {"@instance_state = alive or x", nullptr},
        {"@instance_state = not_alive", nullptr},
        {"x > 1", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        const char *rest = PRESPsWriter_skipAliveInstanceStateClause(c.expression);
        if (c.rest == nullptr) {
            EXPECT_EQ(nullptr, rest) << c.expression;
        } else {
            ASSERT_NE(nullptr, rest) << c.expression;
            EXPECT_STREQ(c.rest, rest) << c.expression;
        }
    }
}

TEST_F(PsWriterTopicQueryPublicationTest, AnAliveOnlyQueryNeedsNoCompiledFilter)
{
    PRESPsWriter *writer = queryWriter(-1);
    ASSERT_NE(nullptr, writer);
    const struct {
        const char *expression;
        QELBool aliveOnly;
    } cases[] = {{"@INSTANCE_STATE=ALIVE", QEL_TRUE}, {"", QEL_FALSE}, {"1 = 1", QEL_FALSE}};
    for (const auto &c : cases) {
        PRESPsServiceRemoteTopicQuery query = {};
        query.selection.filterExpression = (char *)c.expression;
        PRESContentFilterPolicy policy;
        QELBool aliveOnly = QEL_FALSE;
        ASSERT_TRUE(PRESPsWriter_createTopicQueryFilterPolicy(writer, &policy, &aliveOnly, &query, worker))
            << c.expression;
        EXPECT_EQ(c.aliveOnly, aliveOnly) << c.expression;
        EXPECT_EQ(0, policy.doFilter) << c.expression;
    }
}

TEST_F(PsWriterTopicQueryPublicationTest, AcceptingAQueryRaisesTheStatusAndOnlyADurableWriterPublishes)
{
    store(2);
    const struct {
        int32_t durability;
        int32_t active;
        size_t publicationEvents;
    } cases[] = {{0, 0, 0}, {1, 1, 1}};
    uint32_t id = 7;
    for (const auto &c : cases) {
        PRESPsWriter *writer = queryWriter(-1, -1, c.durability);
        ASSERT_NE(nullptr, writer);
        const size_t statusBefore = pending(PRES_PS_SERVICE_EVENT_SERVICE_REQUEST_ACCEPTED).size();
        PRESPsServiceRemoteTopicQuery query = {};
        query.selection.kind = PRES_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT;
        const MIGRtpsGuid guid = psTqGuid(id);
        PRESPsInstanceHandle request = {};
        request.value[0] = 0x5A;
        request.length = 16;
        request.isValid = 1;
        int32_t reason = 0;
        EXPECT_TRUE(beginPublication(writer, query, guid, request, &reason)) << c.durability;
        EXPECT_EQ(PRES_PS_SERVICE_RETCODE_OK, reason);
        const PRESPsServiceRequestAcceptedStatus &status = writer->statuses.serviceRequestAccepted;
        EXPECT_EQ(1, status.totalCount);
        EXPECT_EQ(1, status.currentCount);
        EXPECT_EQ(1, status.word);
        EXPECT_EQ(0x5A, status.lastInstanceHandle.value[0]);
        EXPECT_NE(nullptr, PRESPsWriter_findMatchedTopicQuery(writer, &guid));
        EXPECT_EQ(statusBefore + 1, pending(PRES_PS_SERVICE_EVENT_SERVICE_REQUEST_ACCEPTED).size());
        EXPECT_EQ(c.active, REDAInlineList_getSize(&writer->activeTopicQueries)) << c.durability;
        EXPECT_EQ(c.publicationEvents, pending(PRES_PS_SERVICE_EVENT_DISPATCH_ACTIVE_TOPIC_QUERIES).size());
        ++id;
    }
}

TEST_F(PsWriterTopicQueryPublicationTest, AWriterThatDoesNotDispatchIgnoresTheQuery)
{
    PRESPsWriter *writer = addWriter(0x1002, true);
    ASSERT_NE(nullptr, writer);
    PRESPsServiceRemoteTopicQuery query = {};
    const MIGRtpsGuid guid = psTqGuid(1);
    PRESPsInstanceHandle handle = {};
    /* Positioned on the writer, its area not open: the operation opens it itself. */
    REDACursor *cursor = PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_WRITER, 1, worker);
    ASSERT_NE(nullptr, cursor);
    ASSERT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &writer->endpointEntity.self));
    PsServiceLogCapture log;
    int32_t reason = 0;
    EXPECT_TRUE(
        PRESPsWriter_beginTopicQueryPublication(cursor, nullptr, &reason, 0, &query, &guid, &handle, &handle, worker));
    REDACursor_finish(cursor);
    EXPECT_EQ(PRES_PS_SERVICE_RETCODE_OK, reason);
    EXPECT_TRUE(log.contains("ignoring TopicQuery for this DataWriter because it doesn't enable them")) << log.output();
    EXPECT_EQ(0, writer->statuses.serviceRequestAccepted.totalCount);
}

TEST_F(PsWriterTopicQueryPublicationTest, TheCycleEventComesBackAfterThePeriodWhileSamplesAreLeft)
{
    const struct {
        QELNtpTime period;
        QELNtpTime next;
    } cases[] = {
        {{1, 0x80000000u}, {12, 0}},
        {{0, 0xC0000000u}, {11, 0x40000000u}}, /* the fractions carry */
        {QEL_NTP_TIME_INFINITE_INITIALIZER, {0x7FFFFFFF, 0xFFFFFFFFu}},
    };
    store(4);
    for (const auto &c : cases) {
        PRESPsWriter *writer = queryWriter(1, -1, 1, c.period);
        ASSERT_NE(nullptr, writer);
        ASSERT_TRUE(add(writer, 1, PRES_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
        PendingEvent event = {};
        PRESPsWriterTopicQueryEventData data = {writer->endpointEntity.self, service};
        memcpy(event.storage, &data, sizeof(data));
        event.time = {10, 0x80000000u};
        QELNtpTime next = {}, snooze = {1, 1};
        EXPECT_EQ(1,
                  fire(PRES_PS_SERVICE_EVENT_DISPATCH_ACTIVE_TOPIC_QUERIES, event, QELNtpTime{10, 0}, &next, &snooze));
        EXPECT_EQ(c.next.sec, next.sec);
        EXPECT_EQ(c.next.frac, next.frac);
        EXPECT_EQ(0, snooze.sec + (int32_t)snooze.frac);
        PRESPsWriter_removeAllTopicQueries(writer);
        EXPECT_EQ(0, fire(PRES_PS_SERVICE_EVENT_DISPATCH_ACTIVE_TOPIC_QUERIES, event, QELNtpTime{10, 0}))
            << "nothing left: not rescheduled";
    }
}

TEST_F(PsWriterTopicQueryPublicationTest, AnUntakenStatusChangeStaysPendingForLaterListeners)
{
    PRESPsWriter *writer = queryWriter(-1, -1, 0);
    ASSERT_NE(nullptr, writer);
    PRESPsServiceRequestAcceptedStatus &status = writer->statuses.serviceRequestAccepted;
    status.totalCount = status.totalCountChange = 1;
    status.currentCount = status.currentCountChange = 1;
    ASSERT_TRUE(PRESPsWriter_postServiceRequestAcceptedStatusI(writer, nullptr, worker));
    std::vector<PendingEvent> events = pending(PRES_PS_SERVICE_EVENT_SERVICE_REQUEST_ACCEPTED);
    ASSERT_EQ(1u, events.size());
    status.totalCountChange = 5; /* changed again meanwhile: the copy's counts are what comes back */
    EXPECT_EQ(0, fire(PRES_PS_SERVICE_EVENT_SERVICE_REQUEST_ACCEPTED, events[0], QELNtpTime{1, 0}));
    EXPECT_EQ(1, status.totalCountChange);
    EXPECT_EQ(1, status.currentCountChange);
    EXPECT_NE(0u, PRESPsService_getWriterChangedStatusMask(writer) & PRES_PS_STATUS_SERVICE_REQUEST_ACCEPTED);
}

} // namespace
