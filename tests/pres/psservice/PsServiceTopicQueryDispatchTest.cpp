#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "osapi/Heap.h"
#include "pres/participant/BuiltinChannelForwarder.h"
#include "pres/psservice/PsServiceRemote.h"
#include "pres/psservice/PsServiceRemoteEndpoint.h"
#include "pres/psservice/PsWriterTopicQueryFixture.h"

namespace {

const MIGRtpsGuid kReader = {{0x0A0B0C0Du, 0x11121314u, 0x21222324u}, 0x00000107u};
const MIGRtpsGuid kOtherReader = {{0x0A0B0C0Du, 0x11121314u, 0x21222324u}, 0x00000207u};
const MIGRtpsGuid kStranger = {{0x55555555u, 0x66666666u, 0x77777777u}, 0x000100C2u};

TEST(PsServiceTopicQueryStateTest, AStepDispatchesByStateAndEventUnlessTheKnownEpochIsOlder)
{
    const struct {
        int32_t state, event;
        int64_t known, query;
        int32_t next;
        bool dispatch;
    } cases[] = {
        {0, 0, 0, 0, 1, true},    {0, 1, 0, 0, 1, true},  {0, 2, 0, 0, 1, true},  {1, 0, 0, 0, 1, true},
        {1, 1, 0, 0, 1, true},    {1, 2, 0, 0, 1, false}, {1, 1, 3, 5, 0, false}, /* the reader is known by an older epoch: held back */
        {1, 1, 0, 5, 1, true},    /* an unknown epoch (0) holds nothing back */
        {0, 2, 5, 5, 1, true},    /* the modification that brings the epoch */
        {0, 1, -2, -1, 0, false}, /* compared signed */
        {0, 1, 7, 5, 1, true},
    };
    for (const auto &c : cases) {
        int32_t state = c.state;
        EXPECT_EQ(c.dispatch, PRESPsService_advanceRemoteTopicQueryState(&state, c.event, c.known, c.query) != 0)
            << c.state << "/" << c.event << "/" << c.known << "/" << c.query;
        EXPECT_EQ(c.next, state) << c.state << "/" << c.event << "/" << c.known << "/" << c.query;
    }
}

TEST(PsServiceTopicQueryStateTest, TheDestinationIsTheReaderGuidInNetworkOrder)
{
    PRESPsInstanceHandle handle;
    PRESPsService_getTopicQueryDestination(&handle, &kReader);
    const unsigned char expected[16] = {0x0A, 0x0B, 0x0C, 0x0D, 0x11, 0x12, 0x13, 0x14,
                                        0x21, 0x22, 0x23, 0x24, 0x00, 0x00, 0x01, 0x07};
    EXPECT_EQ(0, memcmp(expected, handle.value, 16));
    EXPECT_EQ(16, handle.length);
    EXPECT_EQ(1, handle.isValid);
}

/* What a test forwarder turns a channel sample into: the form itself, or a refusal. */
struct PsTqChannelSample {
    PRESTopicQueryServiceRequest form;
    bool refuse;
};
struct PsTqForwarder {
    PRESPsServiceBuiltinChannelForwarder base;
    int32_t loansReturned;
};
QELBool psTqToPres(PRESPsServiceBuiltinChannelForwarder *, const char *, int32_t, const void *, void *presentation,
                   const void *sample)
{
    const PsTqChannelSample *in = (const PsTqChannelSample *)sample;
    EXPECT_EQ(16, ((PRESTopicQueryServiceRequest *)presentation)->requestHandle.length);
    if (in->refuse) {
        return QEL_FALSE;
    }
    memcpy(presentation, &in->form, sizeof(in->form));
    return QEL_TRUE;
}
QELBool psTqReturnLoan(PRESPsServiceBuiltinChannelForwarder *self, const char *, int32_t, const void *, void *)
{
    ++((PsTqForwarder *)self)->loansReturned;
    return QEL_TRUE;
}
void *psTqCreateSample(PRESPsServiceBuiltinChannelForwarder *, const char *, int32_t,
                       const PRESPsServiceBuiltinChannelSampleSource *)
{
    return nullptr;
}
void psTqDeleteSample(PRESPsServiceBuiltinChannelForwarder *, const char *, int32_t, const void *, void *) {}
QELBool psTqFromPres(PRESPsServiceBuiltinChannelForwarder *, const char *, int32_t, int32_t, void *, const void *)
{
    return QEL_TRUE;
}
QELBool psTqReturnSample(PRESPsServiceBuiltinChannelForwarder *, const char *, int32_t, void *)
{
    return QEL_TRUE;
}

class PsServiceTopicQueryDispatchTest : public PsWriterTopicQueryFixture {
protected:
    void SetUp() override
    {
        PsWriterTopicQueryFixture::SetUp();
        forwarder.base = {psTqCreateSample, psTqDeleteSample, psTqFromPres,
                          psTqReturnSample, psTqToPres,       psTqReturnLoan};
        service->builtinChannelListener = &forwarder;
    }
    bool assertQuery(uint32_t id, const MIGRtpsGuid &reader, const char *expression, int64_t epoch = 0,
                     int32_t *reason = nullptr, int32_t kind = PRES_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS)
    {
        PRESTopicQuerySelection selection = {};
        selection.filterExpression = (char *)expression;
        selection.kind = kind;
        const MIGRtpsGuid guid = psTqGuid(id);
        PRESPsInstanceHandle handle = {};
        handle.value[15] = (unsigned char)id;
        handle.length = 16;
        handle.isValid = 1;
        REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
        int32_t ignored = 0;
        return PRESPsService_assertRemoteTopicQuery(service, reason != nullptr ? reason : &ignored, &reference,
                                                    &selection, &guid, &reader, &handle, (uint32_t)epoch,
                                                    (uint32_t)((uint64_t)epoch >> 32), worker) != 0;
    }
    /* The stored TopicQuery's state and expression, or state -1 when there is none. */
    std::pair<int32_t, std::string> stored(uint32_t id)
    {
        std::pair<int32_t, std::string> found = {-1, ""};
        REDACursor *iterator = PRESPsService_getRemoteTopicQueryIterator(service, worker);
        const MIGRtpsGuid *key = nullptr;
        const PRESPsServiceRemoteTopicQueryRO *ro = nullptr;
        while (PRESPsServiceRemoteTopicQueryIterator_next(iterator, &key, &ro, worker)) {
            PRESPsServiceRemoteTopicQuery *query = nullptr;
            if (key->objectId == id && PRESPsServiceRemoteTopicQueryIterator_getQuery(iterator, &query)) {
                found = {query->dispatchState,
                         query->selection.filterExpression != nullptr ? query->selection.filterExpression : ""};
            }
        }
        REDACursor_finish(iterator);
        return found;
    }
    bool onMatch(PRESPsWriter *writer, const MIGRtpsGuid &reader, bool modified, int64_t known)
    {
        REDACursor *cursor = nullptr;
        PRESPsWriter *area = PRESPsWriter_openByWeakReferenceI(service, 1, &writer->endpointEntity.self,
                                                               QEL_LOG_LEVEL_ERROR, &cursor, worker);
        EXPECT_EQ(writer, area);
        const uint32_t low = (uint32_t)known, high = (uint32_t)((uint64_t)known >> 32);
        const bool ok = (modified ? PRESPsService_dispatchMatchingTopicQueriesOnModifiedMatch(
                                        service, &reader, cursor, area, -1, low, high, worker)
                                  : PRESPsService_dispatchMatchingTopicQueriesOnNewMatch(service, &reader, cursor, area,
                                                                                         -1, low, high, worker)) != 0;
        REDACursor_finish(cursor);
        return ok;
    }
    int32_t received(PsTqChannelSample &sample, bool alive, bool valid, const MIGRtpsGuid &sender, int32_t *reason)
    {
        PRESReaderQueueSampleInfo info = {};
        info.instanceState = alive ? 1 : 2;
        info.validData = valid ? 1 : 0;
        PRESPsService_getTopicQueryDestination(&info.publicationHandle, &sender);
        return PRESPsService_dispatchReceivedTopicQuerySample(service, reason, "DDSServiceRequest", 1, 0, &sample,
                                                              &info, worker);
    }
    /* The remote reader as discovery leaves it, with the epoch it announced. */
    void addRemoteReader(const MIGRtpsGuid &guid, int64_t epoch)
    {
        REDACursor *cursor = PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_READER, 0, worker);
        ASSERT_NE(nullptr, cursor);
        std::vector<char> ro(sizeof(PRESPsServiceRemoteReaderRO), 0);
        PRESPsServiceRemoteReaderRW *rw = (PRESPsServiceRemoteReaderRW *)REDACursor_assertAndModifyReadWriteArea(
            cursor, nullptr, nullptr, nullptr, &guid, ro.data(), service->remoteEndpointEA);
        ASSERT_NE(nullptr, rw);
        rw->topicQueryDispatchWords[0] = (uint32_t)epoch;
        rw->topicQueryDispatchWords[1] = (uint32_t)((uint64_t)epoch >> 32);
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
    }
    /* A linked match of the local writer with the remote reader, as linking leaves it. */
    void addWriterMatch(PRESPsWriter *writer, const MIGRtpsGuid &remote)
    {
        REDACursor *cursor =
            PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 0, worker);
        ASSERT_NE(nullptr, cursor);
        const PRESPsServiceMatchKey key = {
            {remote.prefix.hostId, remote.prefix.appId, remote.prefix.instanceId, remote.objectId},
            writer->endpointEntity.guid.objectId};
        PRESPsServiceMatchRO ro;
        memset(&ro, 0, sizeof(ro));
        ro.localEndpoint = writer->endpointEntity.self;
        ro.remoteEndpoint.slot = -1;
        PRESPsServiceMatchRW *rw = (PRESPsServiceMatchRW *)REDACursor_assertAndModifyReadWriteArea(
            cursor, nullptr, nullptr, nullptr, &key, &ro, service->remoteEndpointEA);
        ASSERT_NE(nullptr, rw);
        rw->state = PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
        rw->matched = 1;
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
    }
    PsTqForwarder forwarder = {};
};

TEST_F(PsServiceTopicQueryDispatchTest, AQueryIsStoredOnceAndRefusedBeyondTheMaximum)
{
    service->remoteTopicQueries.maximal = 2;
    ASSERT_TRUE(assertQuery(1, kReader, "x > 1"));
    {
        PsServiceLogCapture log;
        ASSERT_TRUE(assertQuery(1, kReader, "y < 2"));
        EXPECT_TRUE(log.contains("unexpected TopicQuery with already existing GUID received")) << log.output();
    }
    EXPECT_EQ((std::pair<int32_t, std::string>{0, "x > 1"}), stored(1)) << "a repeated GUID changes nothing";
    ASSERT_TRUE(assertQuery(2, kReader, ""));
    PsServiceLogCapture log;
    int32_t reason = 0;
    EXPECT_FALSE(assertQuery(3, kReader, "", 0, &reason));
    EXPECT_EQ(0x20d1003, reason);
    EXPECT_TRUE(log.contains("pres remote topicQuery exceed maximum count 2")) << log.output();
    EXPECT_EQ(2, records(PRES_PS_SERVICE_TABLE_REMOTE_TOPIC_QUERY));
}

TEST_F(PsServiceTopicQueryDispatchTest, MatchesDispatchAStoredQueryByItsStateAndTheKnownEpoch)
{
    store(3);
    PRESPsWriter *writer = queryWriter(-1);
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(assertQuery(1, kReader, "", 5));
    ASSERT_TRUE(assertQuery(2, kOtherReader, "", 0));
    const struct {
        const char *why;
        bool modified;
        int64_t known;
        int32_t accepted; /* the writer's total count after the step */
        int32_t state;
    } steps[] = {
        {"the writer knows the reader by an older epoch", false, 3, 0, 0},
        {"the modification that brings the request's epoch", true, 5, 1, 1},
        {"a second modification", true, 5, 1, 1},
        {"a new match again", false, 5, 2, 1},
    };
    for (const auto &s : steps) {
        EXPECT_TRUE(onMatch(writer, kReader, s.modified, s.known)) << s.why;
        EXPECT_EQ(s.accepted, writer->statuses.serviceRequestAccepted.totalCount) << s.why;
        EXPECT_EQ(s.state, stored(1).first) << s.why;
    }
    EXPECT_EQ(0, stored(2).first) << "another reader's query stays";
    /* That reader was unknown when its query came: its first new match dispatches it. */
    EXPECT_TRUE(onMatch(writer, kOtherReader, false, 0));
    EXPECT_EQ(1, stored(2).first);
    EXPECT_EQ(3, writer->statuses.serviceRequestAccepted.totalCount);
    const MIGRtpsGuid guid = psTqGuid(1);
    EXPECT_NE(nullptr, PRESPsWriter_findMatchedTopicQuery(writer, &guid));
    /* The active record answers the reader: its GUID in network order. */
    ASSERT_LE(1, REDAInlineList_getSize(&writer->activeTopicQueries));
    const PRESPsWriterActiveTopicQuery *record =
        (const PRESPsWriterActiveTopicQuery *)REDAInlineList_getFirst(&writer->activeTopicQueries);
    PRESPsInstanceHandle destination;
    PRESPsService_getTopicQueryDestination(&destination, &kReader);
    EXPECT_EQ(0, memcmp(destination.value, record->destination.value, 16));
    EXPECT_EQ(1, record->destination.isValid);
}

/*
 * A match that walks past the stored queries of other readers, its caller holding the area those records share (as
 * every caller does where the participant's records share one area): the caller still holds it afterwards, nothing
 * is logged as left unheld, and the reader's own query is dispatched.
 */
TEST_F(PsServiceTopicQueryDispatchTest, AMatchWalkingPastOtherReadersQueriesKeepsTheCallersArea)
{
    store(2);
    PRESPsWriter *writer = queryWriter(-1);
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(assertQuery(1, kOtherReader, ""));
    ASSERT_TRUE(assertQuery(2, kReader, ""));
    ASSERT_TRUE(assertQuery(3, kStranger, ""));
    for (const MIGRtpsGuid &matched : {kReader, kStranger, kOtherReader}) {
        REDACursor *cursor = nullptr;
        PRESPsWriter *area = PRESPsWriter_openByWeakReferenceI(service, 1, &writer->endpointEntity.self,
                                                               QEL_LOG_LEVEL_ERROR, &cursor, worker);
        ASSERT_EQ(writer, area);
        ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, remoteEndpointArea));
        PsServiceLogCapture log;
        EXPECT_TRUE(
            PRESPsService_dispatchMatchingTopicQueriesOnNewMatch(service, &matched, cursor, area, -1, 0, 0, worker));
        EXPECT_TRUE(REDAWorker_holdsExclusiveArea(worker, remoteEndpointArea)) << "matched " << matched.objectId;
        EXPECT_FALSE(log.contains("area->owner != worker")) << log.output();
        EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, remoteEndpointArea));
        REDACursor_finish(cursor);
    }
    EXPECT_EQ(3, writer->statuses.serviceRequestAccepted.totalCount) << "each match dispatched its reader's query";
}

/*
 * A query its reader's new match dispatches again (the reader matched the writer anew: it may have lost the first
 * answer): the writer publishes it once, from the start, counts it accepted once at a time, and its cancellation
 * leaves nothing of it publishing.
 */
TEST_F(PsServiceTopicQueryDispatchTest, AQueryDispatchedAgainIsPublishedOnceAndEndsWithItsCancellation)
{
    store(3);
    PRESPsWriter *writer = queryWriter(-1);
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(assertQuery(1, kReader, "", 0, nullptr, PRES_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS));
    ASSERT_TRUE(assertQuery(2, kReader, "", 0, nullptr, PRES_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
    ASSERT_TRUE(assertQuery(3, kReader, "", 0, nullptr, PRES_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS));
    const PRESPsServiceRequestAcceptedStatus &status = writer->statuses.serviceRequestAccepted;
    for (int match = 1; match <= 3; ++match) {
        ASSERT_TRUE(onMatch(writer, kReader, false, 0)) << "match " << match;
        EXPECT_EQ(3, REDAInlineList_getSize(&writer->activeTopicQueries)) << "match " << match;
        EXPECT_EQ(3, status.currentCount) << "match " << match;
        EXPECT_EQ(2, writer->write.continuousTopicQueries) << "match " << match;
    }
    /* The cancellations, one each, leave only the query not cancelled. */
    for (const uint32_t id : {1u, 2u}) {
        PRESTopicQueryServiceRequest request = {};
        request.topicQueryGuid = psTqGuid(id);
        request.readerGuid = kReader;
        request.requestHandle.length = 16;
        int32_t reason = 0;
        ASSERT_TRUE(PRESPsService_cancelTopicQuery(service, &reason, &request, worker)) << id;
    }
    EXPECT_EQ(1, status.currentCount);
    EXPECT_EQ(1, writer->write.continuousTopicQueries);
    ASSERT_EQ(1, REDAInlineList_getSize(&writer->activeTopicQueries)) << "copies of the cancelled queries are left";
    const MIGRtpsGuid kept = psTqGuid(3);
    const PRESPsWriterActiveTopicQuery *left =
        (const PRESPsWriterActiveTopicQuery *)REDAInlineList_getFirst(&writer->activeTopicQueries);
    EXPECT_EQ(0, memcmp(&kept, &left->guid, sizeof(kept)));
}

TEST_F(PsServiceTopicQueryDispatchTest, AWriterWithoutDispatchTakesNoStoredQuery)
{
    PRESPsWriter *writer = addWriter(0x1002, true);
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(assertQuery(1, kReader, ""));
    EXPECT_FALSE(onMatch(writer, kReader, false, 0));
    EXPECT_EQ(0, stored(1).first);
}

TEST_F(PsServiceTopicQueryDispatchTest, ACancellationFromTheReadersParticipantEndsTheQueryEverywhere)
{
    store(3);
    PRESPsWriter *writer = queryWriter(-1);
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(assertQuery(1, kReader, ""));
    ASSERT_TRUE(onMatch(writer, kReader, false, 0));
    ASSERT_EQ(1, REDAInlineList_getSize(&writer->activeTopicQueries));
    const PRESPsServiceRequestAcceptedStatus &status = writer->statuses.serviceRequestAccepted;
    ASSERT_EQ(1, status.currentCount);

    PRESTopicQueryServiceRequest request = {};
    request.topicQueryGuid = psTqGuid(1);
    request.requestHandle.value[0] = 0x77;
    request.requestHandle.length = 16;
    {
        /* Another participant names the query: nothing goes. */
        request.readerGuid = kStranger;
        PsServiceLogCapture log;
        int32_t reason = 0;
        EXPECT_TRUE(PRESPsService_cancelTopicQuery(service, &reason, &request, worker));
        EXPECT_TRUE(log.contains("TopicQuery cancellation dropped")) << log.output();
        EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_REMOTE_TOPIC_QUERY));
        EXPECT_EQ(1, status.currentCount);
        EXPECT_EQ(1, REDAInlineList_getSize(&writer->activeTopicQueries));
    }
    request.readerGuid = kReader;
    request.readerGuid.objectId = 0x000100C2u; /* the sender's prefix is what counts */
    const size_t statusEvents = pending(PRES_PS_SERVICE_EVENT_SERVICE_REQUEST_ACCEPTED).size();
    int32_t reason = 0;
    EXPECT_TRUE(PRESPsService_cancelTopicQuery(service, &reason, &request, worker));
    EXPECT_EQ(PRES_PS_SERVICE_RETCODE_OK, reason);
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_REMOTE_TOPIC_QUERY));
    EXPECT_EQ(0, status.currentCount);
    EXPECT_EQ(1, status.totalCount);
    EXPECT_EQ(0x77, status.lastInstanceHandle.value[0]);
    EXPECT_EQ(statusEvents + 1, pending(PRES_PS_SERVICE_EVENT_SERVICE_REQUEST_ACCEPTED).size());
    EXPECT_EQ(0, REDAInlineList_getSize(&writer->activeTopicQueries));
    EXPECT_EQ(nullptr, PRESPsWriter_findMatchedTopicQuery(writer, &request.topicQueryGuid));
    EXPECT_EQ(0, writer->write.continuousTopicQueries);
    /* Cancelling it again: unknown, nothing touched. */
    PsServiceLogCapture log;
    EXPECT_TRUE(PRESPsService_cancelTopicQuery(service, &reason, &request, worker));
    EXPECT_TRUE(log.contains("topic query does not exist")) << log.output();
    EXPECT_EQ(0, status.currentCount);
    EXPECT_EQ(statusEvents + 1, pending(PRES_PS_SERVICE_EVENT_SERVICE_REQUEST_ACCEPTED).size());
}

/* The removal by GUID alone: only the named query goes; an unknown one is reported as not there. */
TEST_F(PsServiceTopicQueryDispatchTest, ARemovalByGuidTakesOnlyThatQueryAndTellsWhetherItExisted)
{
    ASSERT_TRUE(assertQuery(1, kReader, "x > 1"));
    ASSERT_TRUE(assertQuery(2, kOtherReader, "y < 2"));
    const MIGRtpsGuid first = psTqGuid(1);
    QELBool existed = QEL_FALSE;
    EXPECT_TRUE(PRESPsService_removeRemoteTopicQuery(service, &existed, &first, worker));
    EXPECT_TRUE(existed);
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_REMOTE_TOPIC_QUERY));
    EXPECT_EQ((std::pair<int32_t, std::string>{0, "y < 2"}), stored(2));
    PsServiceLogCapture log;
    EXPECT_TRUE(PRESPsService_removeRemoteTopicQuery(service, &existed, &first, worker));
    EXPECT_FALSE(existed);
    EXPECT_TRUE(log.contains("topic query does not exist")) << log.output();
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_REMOTE_TOPIC_QUERY));
}

TEST_F(PsServiceTopicQueryDispatchTest, ReceivedSamplesAreStoredCancelledOrDroppedAndAlwaysGiveTheLoanBack)
{
    const struct {
        const char *why;
        bool alive, valid;
        const MIGRtpsGuid *sender;
        int32_t records;
        const char *log;
    } cases[] = {
        {"a live request of the sender's reader", true, true, &kReader, 1,
         "participant received a Topic Query with filter expression x > 1"},
        {"a request naming another participant's reader", true, true, &kStranger, 1, "TopicQuery dropped"},
        {"no valid data", true, false, &kReader, 1, ""},
        {"a dispose from another participant", false, false, &kStranger, 1, "TopicQuery cancellation dropped"},
        {"a dispose from the reader's participant", false, false, &kReader, 0,
         "participant received a Topic Query cancellation"},
    };
    int32_t loans = 0;
    for (const auto &c : cases) {
        PsTqChannelSample sample = {};
        sample.form.topicQueryGuid = psTqGuid(c.sender == &kStranger && c.alive ? 9 : 1);
        sample.form.readerGuid = kReader;
        sample.form.selection.filterExpression = (char *)"x > 1";
        PsServiceLogCapture log;
        PRESLog_g_masks.verbosityMask |= 0x40u; /* the traces of what arrives */
        int32_t reason = 0;
        EXPECT_TRUE(received(sample, c.alive, c.valid, *c.sender, &reason)) << c.why;
        EXPECT_EQ(c.records, records(PRES_PS_SERVICE_TABLE_REMOTE_TOPIC_QUERY)) << c.why;
        EXPECT_TRUE(log.contains(c.log)) << c.why << ": " << log.output();
        EXPECT_EQ(++loans, forwarder.loansReturned) << c.why;
    }
    PsTqChannelSample refused = {};
    refused.refuse = true;
    PsServiceLogCapture log;
    int32_t reason = 0;
    EXPECT_FALSE(received(refused, true, true, kReader, &reason));
    EXPECT_TRUE(log.contains("failed to transform DDSServiceRequest sample")) << log.output();
}

/* A transform that runs out of memory midway: the strings it copied so far stay in the form. */
QELBool psTqToPresPartly(PRESPsServiceBuiltinChannelForwarder *, const char *, int32_t, const void *,
                         void *presentation, const void *)
{
    PRESTopicQuerySelection *selection = &((PRESTopicQueryServiceRequest *)presentation)->selection;
    QELOsapiHeap_allocateString(&selection->filterClassName, 6);
    if (selection->filterClassName != nullptr) {
        memcpy(selection->filterClassName, "DDSSQL", 7);
    }
    return QEL_FALSE;
}
QELBool psTqReturnLoanFreeing(PRESPsServiceBuiltinChannelForwarder *self, const char *, int32_t, const void *,
                              void *presentation)
{
    ++((PsTqForwarder *)self)->loansReturned;
    PRESTopicQuerySelection_finalize(&((PRESTopicQueryServiceRequest *)presentation)->selection);
    return QEL_TRUE;
}

TEST_F(PsServiceTopicQueryDispatchTest, AFailedTransformStillGivesTheLoanBackSoItsPartialFormIsFreed)
{
    forwarder.base.transformSampleToPres = psTqToPresPartly;
    forwarder.base.returnPresSampleLoan = psTqReturnLoanFreeing;
    for (const bool alive : {true, false}) {
        PsTqChannelSample sample = {};
        PsServiceLogCapture log;
        int32_t reason = 0;
        const int32_t before = forwarder.loansReturned;
        EXPECT_FALSE(received(sample, alive, alive, kReader, &reason)) << alive;
        EXPECT_TRUE(log.contains("failed to transform DDSServiceRequest sample")) << log.output();
        EXPECT_EQ(before + 1, forwarder.loansReturned) << alive;
        EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_REMOTE_TOPIC_QUERY)) << alive;
    }
}

TEST_F(PsServiceTopicQueryDispatchTest, ARequestOfAKnownReaderReachesItsMatchedWritersOnceAndAnswersItsReader)
{
    store(2);
    PRESPsWriter *matched = queryWriter(-1);
    PRESPsWriter *unmatched = queryWriter(-1);
    ASSERT_TRUE(matched != nullptr && unmatched != nullptr);
    addRemoteReader(kReader, 0);
    addWriterMatch(matched, kReader);
    PsTqChannelSample sample = {};
    sample.form.topicQueryGuid = psTqGuid(1);
    sample.form.readerGuid = kReader;
    sample.form.selection.kind = PRES_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT;
    sample.form.requestHandle.value[3] = 0x33;
    sample.form.requestHandle.length = 16;
    sample.form.requestHandle.isValid = 1;
    for (int32_t repeat = 0; repeat < 2; ++repeat) {
        int32_t reason = 0;
        EXPECT_TRUE(received(sample, true, true, kReader, &reason)) << repeat;
        EXPECT_EQ(PRES_PS_SERVICE_RETCODE_OK, reason) << repeat;
        EXPECT_EQ(1, stored(1).first) << repeat;
        EXPECT_EQ(1, matched->statuses.serviceRequestAccepted.totalCount) << "a repeated GUID changes nothing";
        EXPECT_EQ(1, REDAInlineList_getSize(&matched->activeTopicQueries)) << repeat;
        EXPECT_EQ(0, unmatched->statuses.serviceRequestAccepted.totalCount) << repeat;
    }
    EXPECT_EQ(0x33, matched->statuses.serviceRequestAccepted.lastInstanceHandle.value[3]);
    /* The publication cycle answers the reader with the stored samples. */
    std::vector<PendingEvent> cycles = pending(PRES_PS_SERVICE_EVENT_DISPATCH_ACTIVE_TOPIC_QUERIES);
    ASSERT_FALSE(cycles.empty());
    EXPECT_EQ(0, fire(PRES_PS_SERVICE_EVENT_DISPATCH_ACTIVE_TOPIC_QUERIES, cycles[0], QELNtpTime{1, 0}));
    EXPECT_EQ(psTqRange(1, 2), g_psTqSent[1]);
    EXPECT_EQ(0, REDAInlineList_getSize(&matched->activeTopicQueries)) << "the snapshot is complete";
}

} // namespace
