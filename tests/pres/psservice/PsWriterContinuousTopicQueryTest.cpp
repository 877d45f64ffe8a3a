#include <vector>

#include "event/ActiveGenerator.h"
#include "pres/psservice/PsWriterFixture.h"
#include "pres/psservice/PsWriterTopicQuery.h"

namespace {

/* The times of the publication cycles a writer's publisher was asked to post. */
std::vector<QELNtpTime> g_psCyclePosts;
QELBool psRecordCycle(QELEventGenerator *, const QELNtpTime *time, const QELNtpTime *, const QELEventListener *,
                      const void *, int32_t)
{
    g_psCyclePosts.push_back(*time);
    return QEL_TRUE;
}

double psSeconds(const QELNtpTime &t)
{
    return t.sec + t.frac / 4294967296.0;
}

/*
 * A keyed writer that dispatches TopicQueries with a publication period of 2 s, its publisher's TopicQuery thread
 * a recorder of the cycles posted on it.
 */
class PsWriterContinuousTopicQueryTest : public PsWriterFixture {
protected:
    void SetUp() override
    {
        PsWriterFixture::SetUp();
        g_psCyclePosts.clear();
        memset(&recorder, 0, sizeof(recorder));
        recorder.parent.postEvent = psRecordCycle;
        publisher->topicQueryThread.generator = &recorder;
    }
    void TearDown() override
    {
        if (writer != nullptr) {
            PRESPsWriter_removeAllTopicQueries(writer);
        }
        publisher->topicQueryThread.generator = nullptr;
        PsWriterFixture::TearDown();
    }
    PRESPsWriter *dispatchingWriter()
    {
        writer = enabledWriter(0x102, true, [](PRESPsWriterProperty &w) {
            w.qos.topic_query_dispatch.enable = 1;
            w.qos.topic_query_dispatch.samples_per_period = -1;
            w.qos.topic_query_dispatch.publication_period = {2, 0};
            w.qos.durability.kind = 1;
            w.qos.writer_resource_limits.initial_active_topic_queries = 1;
            w.qos.writer_resource_limits.max_active_topic_queries = -1;
        });
        return writer;
    }
    bool addQuery(uint32_t id, int32_t kind)
    {
        const MIGRtpsGuid guid = {{0x0A0B0C0Du, 0x11121314u, 0x21222324u}, id};
        const PRESContentFilterPolicy policy = {};
        PRESPsInstanceHandle destination = {};
        return PRESPsWriter_addTopicQuery(writer, &guid, &policy, QEL_FALSE, kind, 0, &destination, worker) != 0;
    }
    bool dispose(int32_t key)
    {
        int32_t reason = 0;
        const TestSample sample = {key, 0};
        const bool ok =
            PRESPsWriter_disposeInternal(endpointOf(writer), &reason, nullptr, nullptr, &sample, nullptr, worker) != 0;
        EXPECT_TRUE(ok) << std::hex << reason;
        return ok;
    }

    /* The publication cycle posted last, run as the publisher's thread runs it. */
    void runCycle()
    {
        PRESPsWriterTopicQueryEventData data = {writer->endpointEntity.self, service};
        unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
        memcpy(storage, &data, sizeof(data));
        const QELNtpTime now = PRESPsService_nowI(service);
        QELNtpTime next = {}, snooze = {};
        PRESPsService_onWriterServiceDispatchActiveTopicQueriesEvent(
            &service->eventListeners[PRES_PS_SERVICE_EVENT_DISPATCH_ACTIVE_TOPIC_QUERIES].listener, &next, &snooze,
            &now, &now, &snooze, storage, worker);
    }

    PRESPsWriter *writer = nullptr;
    QELEventActiveGenerator recorder;
};

TEST_F(PsWriterContinuousTopicQueryTest, WritesAndDisposesPostACycleAPeriodLaterOnlyForContinuousQueries)
{
    ASSERT_NE(nullptr, dispatchingWriter());
    ASSERT_TRUE(addQuery(1, PRES_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
    g_psCyclePosts.clear();
    ASSERT_TRUE(write(writer, 1, 1));
    ASSERT_TRUE(dispose(1));
    EXPECT_TRUE(g_psCyclePosts.empty()) << "a snapshot takes no sample written after it";

    ASSERT_TRUE(addQuery(2, PRES_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS));
    g_psCyclePosts.clear();
    for (const char *what : {"write", "dispose"}) {
        g_psCyclePosts.clear();
        const QELNtpTime before = PRESPsService_nowI(service);
        const bool ok = strcmp(what, "write") == 0 ? write(writer, 1, 2) : dispose(1);
        ASSERT_TRUE(ok) << what;
        ASSERT_EQ(1u, g_psCyclePosts.size()) << what;
        const double due = psSeconds(g_psCyclePosts[0]) - psSeconds(before);
        EXPECT_GE(due, 1.99) << what;
        EXPECT_LT(due, 3.0) << what;
        /* Another write before that cycle ran leaves it as it is: put off at each write, it would never run. */
        ASSERT_TRUE(write(writer, 1, 3)) << what;
        EXPECT_EQ(1u, g_psCyclePosts.size()) << what << ": the pending cycle was posted again";
        runCycle();
    }
}

/*
 * The largest finite publication period: the cycle a write posts lies past the last representable second, as any
 * period of more than about eleven years does on a calendar clock. Wrapped, it lay in the past and the publisher's
 * thread ran it at once, after every write.
 */
TEST_F(PsWriterContinuousTopicQueryTest, APeriodPastTheLastRepresentableSecondPostsNoCycleInThePast)
{
    writer = enabledWriter(0x102, true, [](PRESPsWriterProperty &w) {
        w.qos.topic_query_dispatch.enable = 1;
        w.qos.topic_query_dispatch.samples_per_period = -1;
        w.qos.topic_query_dispatch.publication_period = {0x7FFFFFFE, 0xFFFFFFFFu};
        w.qos.durability.kind = 1;
        w.qos.writer_resource_limits.initial_active_topic_queries = 1;
        w.qos.writer_resource_limits.max_active_topic_queries = -1;
    });
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(addQuery(2, PRES_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS));
    g_psCyclePosts.clear();
    const QELNtpTime before = PRESPsService_nowI(service);
    ASSERT_GT(before.sec, 1) << "a clock past its first seconds";
    ASSERT_TRUE(write(writer, 1, 1));
    ASSERT_EQ(1u, g_psCyclePosts.size());
    EXPECT_GT(QELEvent_compareTime(&g_psCyclePosts[0], &before), 0) << g_psCyclePosts[0].sec;
}

} // namespace
