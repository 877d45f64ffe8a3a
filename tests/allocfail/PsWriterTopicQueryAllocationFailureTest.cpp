#include <gtest/gtest.h>
#include <stdlib.h>

#include "log/Log.h"
#include "pres/psservice/PsWriterTopicQueryFixture.h"
#include "support/FailingHeap.h"

namespace {

/* Tells how many allocations a sweep reached, in a full run. */
void PsWriterTopicQueryAllocationFailure_note(const char *what, uint64_t reached)
{
    if (getenv("QEL_ALLOCFAIL_FULL") != nullptr) {
        printf("%s: %llu failures reached\n", what, (unsigned long long)reached);
    }
}

int PsWriterTopicQueryAllocationFailure_dropLine(const char *)
{
    return 0;
}

/* The programs the TopicQueries' filter class compiled and not yet finalized. */
int g_psWriterTopicQueryAllocationFailurePrograms = 0;

DDS_Long PsWriterTopicQueryAllocationFailure_compile(void *, void *, const char *, const char *const *, DDS_Long,
                                                     DDS_TypeCode *, const char *, void *, DDS_Long *error,
                                                     void **compiled)
{
    *error = 0;
    *compiled = new int(0);
    ++g_psWriterTopicQueryAllocationFailurePrograms;
    return 0;
}

void PsWriterTopicQueryAllocationFailure_finalize(void *, void *compiled)
{
    delete (int *)compiled;
    --g_psWriterTopicQueryAllocationFailurePrograms;
}

/* Durable writers that dispatch TopicQueries (the TopicQuery fixture), whose filters a counting class compiles. */
class PsWriterTopicQueryAllocationFailureTest : public PsWriterTopicQueryFixture {
protected:
    void SetUp() override
    {
        PsWriterTopicQueryFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        PRESContentFilterType type = {};
        type.compile = PsWriterTopicQueryAllocationFailure_compile;
        type.finalize = PsWriterTopicQueryAllocationFailure_finalize;
        int32_t reason = 0;
        ASSERT_TRUE(PRESParticipant_registerContentFilterType(participant, &reason, "DDSSQL", &type, 0, worker));
        g_psWriterTopicQueryAllocationFailurePrograms = 0;
        if (getenv("QEL_ALLOCFAIL_LOG") == nullptr) {
            QELLog_setPrintFunction(PsWriterTopicQueryAllocationFailure_dropLine);
        }
    }
    void TearDown() override
    {
        QELLog_setPrintFunction(nullptr);
        PsWriterTopicQueryFixture::TearDown();
    }
};

} // namespace

/*
 * A TopicQuery a durable writer accepts: it is active with its compiled filter, or its publication is refused
 * leaving neither an active record nor a program behind; the same query dispatched again unarmed is published.
 */
TEST_F(PsWriterTopicQueryAllocationFailureTest, AnAcceptedTopicQueryIsPublishedWithItsFilterOrRefused)
{
    store(2);
    PRESPsWriter *writer = queryWriter(-1);
    ASSERT_NE(nullptr, writer);
    /* a first query unarmed, so that the writer's cursors are made before the sweep opens the writer */
    PRESPsServiceRemoteTopicQuery first = {};
    first.selection.kind = PRES_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT;
    PRESPsInstanceHandle firstRequest = {};
    int32_t firstReason = 0;
    ASSERT_TRUE(beginPublication(writer, first, psTqGuid(6), firstRequest, &firstReason));
    ASSERT_TRUE(PRESPsWriter_removeAllTopicQueries(writer));
    uint32_t id = 7;
    uint64_t reached = 0;
    for (bool exhausted : {false, true}) {
        reached += FailingHeap_sweep([&](uint64_t k) {
            PRESPsServiceRemoteTopicQuery query = {};
            query.selection.kind = PRES_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT;
            query.selection.filterExpression = (char *)"x > 1";
            const MIGRtpsGuid guid = psTqGuid(id++);
            PRESPsInstanceHandle request = {};
            request.length = 16;
            request.isValid = 1;
            int32_t reason = 0;
            bool accepted;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                accepted = beginPublication(writer, query, guid, request, &reason);
                fired = scope.end();
            }
            if (!accepted) {
                EXPECT_NE(PRES_PS_SERVICE_RETCODE_OK, reason) << "k " << k;
                /* the writer accepted it already (a dispatch again finds it matched): only the publication went */
                EXPECT_EQ(0, REDAInlineList_getSize(&writer->activeTopicQueries)) << "k " << k;
                EXPECT_EQ(0, g_psWriterTopicQueryAllocationFailurePrograms) << "k " << k;
                EXPECT_TRUE(beginPublication(writer, query, guid, request, &reason)) << "k " << k;
            }
            EXPECT_NE(nullptr, PRESPsWriter_findMatchedTopicQuery(writer, &guid)) << "k " << k;
            EXPECT_EQ(1, REDAInlineList_getSize(&writer->activeTopicQueries)) << "k " << k;
            EXPECT_EQ(1, g_psWriterTopicQueryAllocationFailurePrograms) << "k " << k;
            EXPECT_TRUE(PRESPsWriter_removeAllTopicQueries(writer)) << "k " << k;
            EXPECT_EQ(0, g_psWriterTopicQueryAllocationFailurePrograms) << "k " << k;
            return fired;
        });
    }
    PsWriterTopicQueryAllocationFailure_note("accepted TopicQuery", reached);
    EXPECT_GT(reached, 0u);
}

/*
 * A TopicQuery received from a reader not matched yet, with a filter and its parameters: it is stored whole, or
 * refused leaving no record behind, and the same request received again unarmed is stored; its cancellation then
 * takes it away.
 */
TEST_F(PsWriterTopicQueryAllocationFailureTest, AReceivedTopicQueryIsStoredWholeOrNotAtAll)
{
    const MIGRtpsGuid reader = {{0x0A0B0C0Du, 0x11121314u, 0x21222324u}, 0x00000107u};
    char *parameters[] = {(char *)"1", (char *)"'two'"};
    uint32_t id = 1;
    uint64_t reached = 0;
    for (bool exhausted : {false, true}) {
        reached += FailingHeap_sweep([&](uint64_t k) {
            PRESTopicQueryServiceRequest request = {};
            request.selection.filterClassName = (char *)"DDSSQL";
            request.selection.filterExpression = (char *)"x > %0 or y = %1";
            request.selection.filterParameters = {2, 2, parameters};
            request.selection.kind = PRES_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS;
            request.topicQueryGuid = psTqGuid(id++);
            request.readerGuid = reader;
            request.requestHandle.length = 16;
            request.requestHandle.isValid = 1;
            int32_t reason = 0;
            bool received;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                received = PRESPsService_dispatchTopicQueryOnReception(service, &reason, &request, worker) != 0;
                fired = scope.end();
            }
            if (!received) {
                EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_REMOTE_TOPIC_QUERY)) << "k " << k;
                EXPECT_TRUE(PRESPsService_dispatchTopicQueryOnReception(service, &reason, &request, worker))
                    << "k " << k;
            }
            EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_REMOTE_TOPIC_QUERY)) << "k " << k;
            REDACursor *iterator = PRESPsService_getRemoteTopicQueryIterator(service, worker);
            const MIGRtpsGuid *key = nullptr;
            const PRESPsServiceRemoteTopicQueryRO *ro = nullptr;
            PRESPsServiceRemoteTopicQuery *stored = nullptr;
            EXPECT_TRUE(PRESPsServiceRemoteTopicQueryIterator_next(iterator, &key, &ro, worker)) << "k " << k;
            EXPECT_TRUE(PRESPsServiceRemoteTopicQueryIterator_getQuery(iterator, &stored)) << "k " << k;
            if (stored != nullptr) {
                const PRESTopicQuerySelection &s = stored->selection;
                EXPECT_STREQ("DDSSQL", s.filterClassName) << "k " << k;
                EXPECT_STREQ("x > %0 or y = %1", s.filterExpression) << "k " << k;
                EXPECT_EQ(2, s.filterParameters.length) << "k " << k;
                if (s.filterParameters.length == 2) {
                    EXPECT_STREQ("'two'", ((char **)s.filterParameters.buffer)[1]) << "k " << k;
                }
            }
            REDACursor_finish(iterator);
            EXPECT_TRUE(PRESPsService_cancelTopicQuery(service, &reason, &request, worker)) << "k " << k;
            EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_REMOTE_TOPIC_QUERY)) << "k " << k;
            return fired;
        });
    }
    PsWriterTopicQueryAllocationFailure_note("received TopicQuery", reached);
    EXPECT_GT(reached, 0u);
}
