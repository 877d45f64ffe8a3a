#ifndef QEL_TESTS_PRES_PSSERVICE_PSWRITERTOPICQUERYFIXTURE_H
#define QEL_TESTS_PRES_PSSERVICE_PSWRITERTOPICQUERYFIXTURE_H

#include <string.h>

#include <map>
#include <memory>
#include <vector>

#include "pres/psservice/PsWriterEventsFixture.h"
#include "pres/psservice/PsWriterTopicQuery.h"
#include "writer_history/DriverFixture.h"
#include "writer_history/WriterHistorySample.h"

/* What the history was asked to republish: per TopicQuery (its object id word), the stored samples' numbers. */
inline std::map<uint32_t, std::vector<uint32_t>> g_psTqSent;
inline HUVA_WriterHistory_Sample g_psTqSessionSample;

inline int32_t psTqHistoricalAdd(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_Sample **out, int32_t *session,
                                 REDASequenceNumber *first, REDASequenceNumber *second, HUVA_WriterHistory_Handle,
                                 HUVA_WriterHistory_Sample *stored, const QELNtpTime *, int32_t, void *topicQuery,
                                 const QELNtpTime *, int32_t, const HUVA_WriterHistory_RelatedIdentity *)
{
    const MIGRtpsGuid *guid = (const MIGRtpsGuid *)topicQuery;
    g_psTqSent[guid->objectId].push_back(stored->sn.low);
    ++g_psTqSessionSample.sn.low;
    *out = &g_psTqSessionSample;
    *session = 0;
    *first = {0, 1};
    *second = g_psTqSessionSample.sn;
    return 0;
}

inline MIGRtpsGuid psTqGuid(uint32_t id)
{
    return MIGRtpsGuid{{0x0A0B0C0Du, 0x11121314u, 0x21222324u}, id};
}

inline std::vector<uint32_t> psTqRange(uint32_t first, uint32_t last)
{
    std::vector<uint32_t> out;
    for (uint32_t i = first; i <= last; ++i) {
        out.push_back(i);
    }
    return out;
}

/*
 * Writers that dispatch TopicQueries over a test history whose stored samples the test chooses; the history
 * records, per TopicQuery, which stored samples it was asked to publish again.
 */
class PsWriterTopicQueryFixture : public PsWriterEventsFixture {
protected:
    void SetUp() override
    {
        PsWriterEventsFixture::SetUp();
        g_psTqSent.clear();
        memset(&g_psTqSessionSample, 0, sizeof(g_psTqSessionSample));
        history.store.table.add_historical_sample = psTqHistoricalAdd;
        ASSERT_NE(nullptr, history.create());
    }
    void TearDown() override
    {
        for (PRESPsWriter *w : writers) {
            if (w->activeTopicQueryPool != nullptr) {
                PRESPsWriter_removeAllTopicQueries(w);
            }
        }
        PsWriterEventsFixture::TearDown();
    }
    /* Samples 1..count in the history, all stored. */
    void store(uint32_t count)
    {
        for (uint32_t i = 1; i <= count; ++i) {
            samples.emplace_back(new HUVA_WriterHistory_Sample());
            samples.back()->sn = {0, i};
            history.store.stored.push_back(samples.back().get());
        }
        history.store.lastAvailable = {0, count};
    }
    /* A durable writer that dispatches TopicQueries with these settings, over the test's history. */
    PRESPsWriter *queryWriter(int32_t samplesPerPeriod, int32_t maxActive = -1, int32_t durability = 1,
                              QELNtpTime period = {1, 0})
    {
        PRESPsWriter *writer = addWriter(nextObjectId, true, [&](PRESPsWriterProperty &w) {
            w.qos.topic_query_dispatch.enable = 1;
            w.qos.topic_query_dispatch.samples_per_period = samplesPerPeriod;
            w.qos.topic_query_dispatch.publication_period = period;
            w.qos.durability.kind = durability;
            w.qos.writer_resource_limits.initial_active_topic_queries = 1;
            w.qos.writer_resource_limits.max_active_topic_queries = maxActive;
        });
        nextObjectId += 0x10000; /* clear of the ids its sessions take */
        if (writer != nullptr) {
            takeHistory(writer, history.driver);
        }
        return writer;
    }
    bool add(PRESPsWriter *writer, uint32_t id, int32_t kind)
    {
        const MIGRtpsGuid guid = psTqGuid(id);
        const PRESContentFilterPolicy policy = {};
        PRESPsInstanceHandle destination = {};
        return PRESPsWriter_addTopicQuery(writer, &guid, &policy, QEL_FALSE, kind, 0, &destination, worker) != 0;
    }
    /* Dispatches the TopicQuery to the writer under its area, as its reception does; the operation's result. */
    bool beginPublication(PRESPsWriter *writer, const PRESPsServiceRemoteTopicQuery &query, const MIGRtpsGuid &guid,
                          const PRESPsInstanceHandle &request, int32_t *reason)
    {
        PRESPsInstanceHandle destination = {};
        REDACursor *cursor = nullptr;
        PRESPsWriter *area = PRESPsWriter_openByWeakReferenceI(service, 1, &writer->endpointEntity.self,
                                                               QEL_LOG_LEVEL_ERROR, &cursor, worker);
        EXPECT_EQ(writer, area);
        const bool ok = PRESPsWriter_beginTopicQueryPublication(cursor, area, reason, 0, &query, &guid, &destination,
                                                                &request, worker) != 0;
        REDACursor_finish(cursor);
        return ok;
    }
    /* One publication cycle under the writer's area; its outcome and whether more is left. */
    bool cycle(PRESPsWriter *writer, QELBool *more)
    {
        REDACursor *cursor = nullptr;
        PRESPsWriter *area = PRESPsWriter_openByWeakReferenceI(service, 1, &writer->endpointEntity.self,
                                                               QEL_LOG_LEVEL_ERROR, &cursor, worker);
        EXPECT_EQ(writer, area);
        int32_t reason = 0;
        const bool ok = PRESPsWriter_publishActiveTopicQueries(cursor, area, &reason, more, worker) != 0;
        EXPECT_EQ(PRES_PS_SERVICE_RETCODE_OK, reason);
        REDACursor_finish(cursor);
        return ok;
    }
    std::vector<uint32_t> sentCounts(std::initializer_list<uint32_t> ids)
    {
        std::vector<uint32_t> out;
        for (uint32_t id : ids) {
            out.push_back((uint32_t)g_psTqSent[id].size());
        }
        return out;
    }
    DriverUnderTest history;
    std::vector<std::unique_ptr<HUVA_WriterHistory_Sample>> samples;
    uint32_t nextObjectId = 0x1002;
};

#endif
