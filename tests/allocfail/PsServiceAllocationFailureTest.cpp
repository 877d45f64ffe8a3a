#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "log/Log.h"
#include "pres/participant/ParticipantI.h"
#include "pres/psservice/PsServiceEventQueue.h"
#include "pres/psservice/PsServiceLoopbackFixture.h"
#include "support/FailingHeap.h"

namespace {

/* The step of a long sweep: every allocation when QEL_ALLOCFAIL_FULL is set, a stride otherwise. */
uint64_t PsServiceAllocationFailure_step(uint64_t stride)
{
    return getenv("QEL_ALLOCFAIL_FULL") != nullptr ? 1 : stride;
}

/* Tells how many allocations a sweep reached, in a full run. */
void PsServiceAllocationFailure_note(const char *what, uint64_t reached)
{
    if (getenv("QEL_ALLOCFAIL_FULL") != nullptr) {
        printf("%s: %llu failures reached\n", what, (unsigned long long)reached);
    }
}

int PsServiceAllocationFailure_dropLine(const char *)
{
    return 0;
}

/* What a batch of remote endpoints matches with: remote readers the writer, remote writers the reader. */
struct PsAllocationFailureSide {
    const char *name;
    bool remoteReaders;
};
const PsAllocationFailureSide kPsAllocationFailureSides[] = {{"remote readers", true}, {"remote writers", false}};
const int32_t kPsAllocationFailureBatch = 12; /* beyond the tables' first growth and their second */

/*
 * A service over UDPv4 loopback with a publisher and a subscriber (the loopback fixture), whose operations are
 * swept: each attempt arms one allocation of the operation alone (or every one from it on), then checks that the
 * operation either made a whole result or failed leaving the tables as they were, and that the same operation
 * unarmed then succeeds.
 */
class PsServiceAllocationFailureTest : public PsServiceLoopbackFixture {
protected:
    void SetUp() override
    {
        PsServiceLoopbackFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        queue.base.postEvent = PsModelEventQueue::post;
        queue.service = service;
        savedGenerator = service->facade->eventGenerator;
        service->facade->eventGenerator = &queue.base;
        if (getenv("QEL_ALLOCFAIL_LOG") == nullptr) {
            QELLog_setPrintFunction(PsServiceAllocationFailure_dropLine);
        }
    }
    void TearDown() override
    {
        if (savedGenerator != nullptr) {
            runEvents();
            service->facade->eventGenerator = savedGenerator;
        }
        QELLog_setPrintFunction(nullptr);
        PsServiceLoopbackFixture::TearDown();
    }
    /* Runs the queued matching events in order, with whatever they post in turn, as the event thread would. */
    void runEvents()
    {
        for (int guard = 0; !queue.posts.empty() && guard < 1000; ++guard) {
            PsModelEventQueue::Post p = queue.posts.front();
            queue.posts.pop_front();
            QELNtpTime time = {0, 0};
            QELNtpTime snooze = {0, 0};
            const QELNtpTime now = {1, 0};
            p.listener->onEvent(p.listener, &time, &snooze, &now, &now, &now, p.storage, worker);
        }
    }

    PRESPsWriter *writerOf(PRESLocalEndpoint *made)
    {
        return (PRESPsWriter *)((char *)made - offsetof(PRESPsWriter, endpointEntity));
    }
    PRESPsReader *readerOf(PRESLocalEndpoint *made)
    {
        return (PRESPsReader *)((char *)made - offsetof(PRESPsReader, endpointEntity));
    }
    PRESLocalEndpoint *createWriterEndpoint(int32_t *status)
    {
        PRESPsWriterProperty w;
        defaultQos(w, reliable);
        PRESPsServiceLocalEndpointArguments args = {topic->self, &w, nullptr, 0, nullptr};
        return PRESPsService_createLocalEndpoint(&service->table, status, (int32_t)writerId(), &publisher->head,
                                                 nullptr, &typePlugin, &args, worker);
    }
    PRESLocalEndpoint *createReaderEndpoint(int32_t *status)
    {
        PRESPsReaderProperty r;
        fillReaderProperty(r);
        PRESPsServiceLocalEndpointArguments args = {topic->self, &r, nullptr, 0, nullptr};
        return PRESPsService_createLocalEndpoint(&service->table, status, (int32_t)readerId(), &subscriber->head,
                                                 nullptr, &typePlugin, &args, worker);
    }
    bool destroyEndpoint(PRESPsGroupEntity *group, PRESLocalEndpoint *endpoint)
    {
        int32_t status = 0;
        return PRESPsService_destroyLocalEndpoint(&service->table, &status, &group->head, endpoint, worker) != 0;
    }
    /*
     * A remote reader or writer of this participant as the fixture asserts them, under the object id given, and the
     * events the assertion posts (a known endpoint's modification).
     */
    bool assertRemote(bool remoteReader, uint32_t objectId, int32_t *reason)
    {
        const bool asserted = assertRemoteOnly(remoteReader, objectId, reason);
        runEvents();
        return asserted;
    }
    bool assertRemoteOnly(bool remoteReader, uint32_t objectId, int32_t *reason)
    {
        const MIGRtpsGuid guid = {participant->guid.prefix, objectId};
        if (remoteReader) {
            PRESPsRemoteReaderProperty remote;
            memset(&remote, 0, sizeof(remote));
            fillCommon(remote.parameters, readerPort);
            return PRESPsService_assertRemoteEndpoint(service, reason, &guid, &remote, QEL_FALSE, worker) != 0;
        }
        PRESPsRemoteWriterProperty remote;
        memset(&remote, 0, sizeof(remote));
        fillCommon(remote.parameters, writerPort);
        remote.parameters.lifespan = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        remote.channelCount = 1;
        return PRESPsService_assertRemoteEndpoint(service, reason, &guid, &remote, QEL_FALSE, worker) != 0;
    }
    /* The object id of the ith remote endpoint of a batch, beside the test's own writer and reader. */
    uint32_t batchId(bool remoteReader, int32_t i) const
    {
        return ((uint32_t)(0x10 + i) << 8) | (remoteReader ? (keyed ? 0x07u : 0x04u) : (keyed ? 0x02u : 0x03u));
    }
    bool matchedBatch(bool remoteReader, int32_t i)
    {
        return remoteReader ? matched(PRES_PS_SERVICE_TABLE_WRITER_MATCHING, batchId(true, i), writerId())
                            : matched(PRES_PS_SERVICE_TABLE_READER_MATCHING, batchId(false, i), readerId());
    }
    /* The matched count the local writer (of remote readers) or reader (of remote writers) reports. */
    int32_t localMatchCount(bool remoteReaders, const PRESPsWriter *writer) const
    {
        return remoteReaders ? writer->publicationMatched.currentCount : reader->subscriptionMatched.currentCount;
    }
    /* The removal and the unmatching event it posts. */
    bool removeRemote(uint32_t objectId)
    {
        const MIGRtpsGuid guid = {participant->guid.prefix, objectId};
        int32_t status = 0;
        const bool removed = PRESPsService_removeRemoteEndpoint(&service->table, &status, &guid, worker) != 0;
        runEvents();
        return removed;
    }
    /* The remote endpoints the participant counts on the remote endpoints' topic and type; 0 without its record. */
    int32_t remoteTopicTypeCount()
    {
        REDAWeakReference pair = REDA_WEAK_REFERENCE_INITIALIZER;
        if (!PRESParticipant_lookupRemoteTopicType(participant, &pair, "Square", "T", worker)) {
            return 0;
        }
        REDACursor *cursor = PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_TOPIC_TYPE, worker);
        PRESParticipantTopicTypeRW area = {};
        const bool read = cursor != nullptr && REDACursor_gotoWeakReference(cursor, nullptr, &pair) &&
                          REDACursor_copyReadWriteArea(cursor, nullptr, &area, (int32_t)sizeof(area), 0, QEL_FALSE);
        if (cursor != nullptr) {
            REDACursor_finish(cursor);
        }
        EXPECT_TRUE(read);
        return area.remoteEndpointCount;
    }
    /* Whether a match record of the pair is in the writer's or the reader's matching table. */
    bool matched(int32_t table, uint32_t remoteObjectId, uint32_t localObjectId)
    {
        const MIGRtpsGuid remote = {participant->guid.prefix, remoteObjectId};
        REDACursor *cursor = PRESPsService_startCursorI(service, table, 1, worker);
        PRESPsServiceMatchKey key = {};
        memcpy(key.remoteGuid, &remote, sizeof(key.remoteGuid));
        key.localObjectId = localObjectId;
        const bool found = REDACursor_gotoKeyEqual(cursor, nullptr, &key) != 0;
        REDACursor_finish(cursor);
        return found;
    }
    /*
     * A batch of remote endpoints asserted one after the other, the tables they go to growing on the way: each
     * assertion reported made has its match, one reported failed leaves no match, the local endpoint counts the
     * matches it holds; the batch asserted again unarmed is matched whole and its removal takes every match apart.
     */
    void sweepRemoteAssertions()
    {
        PRESPsWriter *writer = enabledWriter(writerId(), reliable);
        ASSERT_NE(nullptr, writer);
        reader = enabledReader();
        ASSERT_NE(nullptr, reader);
        /* What the pair counts before the batches: the test's own endpoints linked as remote ones, if any. */
        const int32_t pairCount = remoteTopicTypeCount();
        for (const PsAllocationFailureSide &side : kPsAllocationFailureSides) {
            uint64_t reached = 0;
            for (bool exhausted : {false, true}) {
                reached += FailingHeap_sweep(
                    [&](uint64_t k) {
                        bool asserted[kPsAllocationFailureBatch] = {};
                        int32_t reason = 0;
                        bool fired;
                        {
                            FailingHeapScope scope(k, exhausted);
                            for (int32_t i = 0; i < kPsAllocationFailureBatch; ++i) {
                                asserted[i] = assertRemote(side.remoteReaders, batchId(side.remoteReaders, i), &reason);
                            }
                            fired = scope.end();
                        }
                        int32_t matches = 0;
                        for (int32_t i = 0; i < kPsAllocationFailureBatch; ++i) {
                            const bool isMatched = matchedBatch(side.remoteReaders, i);
                            matches += isMatched ? 1 : 0;
                            EXPECT_EQ(asserted[i], isMatched) << side.name << " k " << k << " i " << i;
                        }
                        EXPECT_EQ(matches, localMatchCount(side.remoteReaders, writer)) << side.name << " k " << k;
                        /* again unarmed: every one is matched, then removed and unmatched */
                        for (int32_t i = 0; i < kPsAllocationFailureBatch; ++i) {
                            EXPECT_TRUE(assertRemote(side.remoteReaders, batchId(side.remoteReaders, i), &reason))
                                << side.name << " k " << k << " i " << i << " reason " << std::hex << reason;
                            EXPECT_TRUE(matchedBatch(side.remoteReaders, i)) << side.name << " k " << k << " i " << i;
                        }
                        EXPECT_EQ(kPsAllocationFailureBatch, localMatchCount(side.remoteReaders, writer))
                            << side.name << " k " << k;
                        for (int32_t i = 0; i < kPsAllocationFailureBatch; ++i) {
                            EXPECT_TRUE(removeRemote(batchId(side.remoteReaders, i))) << side.name << " k " << k;
                            EXPECT_FALSE(matchedBatch(side.remoteReaders, i)) << side.name << " k " << k << " i " << i;
                        }
                        EXPECT_EQ(0, localMatchCount(side.remoteReaders, writer)) << side.name << " k " << k;
                        EXPECT_EQ(0, records(side.remoteReaders ? PRES_PS_SERVICE_TABLE_REMOTE_READER
                                                                : PRES_PS_SERVICE_TABLE_REMOTE_WRITER))
                            << side.name << " k " << k;
                        /* Nor does a failed assertion leave a count on the pair of topic and type behind. */
                        EXPECT_EQ(pairCount, remoteTopicTypeCount()) << side.name << " k " << k;
                        return fired;
                    },
                    PsServiceAllocationFailure_step(1));
            }
            PsServiceAllocationFailure_note(side.name, reached);
            EXPECT_GT(reached, 0u) << side.name;
        }
    }

    /* Sweeps run with best-effort and reliable endpoints alike, defined with their tests below. */
    void sweepLocalChanges();
    void sweepRemoteChanges();
    void sweepGoneParticipant();
    /* After a round of a sweep: the pair is matched both ways and carries a new sample. */
    void expectMatchedAndCarrying(PRESPsWriter *writer, int32_t *value, const char *name, uint64_t k);

    PsModelEventQueue queue;
    QELEventGenerator *savedGenerator = nullptr;

    /* The records of the endpoint, match and group tables, in that order. */
    std::vector<int32_t> tableRecords()
    {
        std::vector<int32_t> counts;
        for (int32_t t : {PRES_PS_SERVICE_TABLE_WRITER, PRES_PS_SERVICE_TABLE_READER,
                          PRES_PS_SERVICE_TABLE_REMOTE_READER, PRES_PS_SERVICE_TABLE_REMOTE_WRITER,
                          PRES_PS_SERVICE_TABLE_WRITER_MATCHING, PRES_PS_SERVICE_TABLE_READER_MATCHING,
                          PRES_PS_SERVICE_TABLE_READER_GROUP, PRES_PS_SERVICE_TABLE_WRITER_GROUP}) {
            counts.push_back(records(t));
        }
        return counts;
    }
};

} // namespace

TEST_F(PsServiceAllocationFailureTest, AWriterIsEnabledWholeOrStaysDisabled)
{
    const std::vector<int32_t> before = tableRecords();
    for (bool exhausted : {false, true}) {
        const uint64_t reached = FailingHeap_sweep(
            [&](uint64_t k) {
                int32_t status = 0;
                PRESLocalEndpoint *made = createWriterEndpoint(&status);
                EXPECT_NE(nullptr, made);
                if (made == nullptr) {
                    return false;
                }
                bool enabled;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    enabled = PRESPsService_enableLocalEndpoint(&service->table, &status, made, worker) != 0;
                    fired = scope.end();
                }
                if (!enabled) {
                    /* a failed enabling leaves the writer to be enabled again */
                    EXPECT_TRUE(PRESPsService_enableLocalEndpoint(&service->table, &status, made, worker)) << "k " << k;
                }
                int32_t reason = 0;
                EXPECT_TRUE(writeAsDds(writerOf(made), 1, &reason)) << "k " << k;
                EXPECT_TRUE(destroyEndpoint(publisher, made)) << "k " << k;
                EXPECT_EQ(before, tableRecords()) << "k " << k;
                return fired;
            },
            PsServiceAllocationFailure_step(5));
        PsServiceAllocationFailure_note(::testing::UnitTest::GetInstance()->current_test_info()->name(), reached);
        EXPECT_GT(reached, 0u);
    }
}

TEST_F(PsServiceAllocationFailureTest, AReaderIsEnabledWholeOrStaysDisabled)
{
    const std::vector<int32_t> before = tableRecords();
    for (bool exhausted : {false, true}) {
        const uint64_t reached = FailingHeap_sweep(
            [&](uint64_t k) {
                int32_t status = 0;
                PRESLocalEndpoint *made = createReaderEndpoint(&status);
                EXPECT_NE(nullptr, made);
                if (made == nullptr) {
                    return false;
                }
                bool enabled;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    enabled = PRESPsService_enableLocalEndpoint(&service->table, &status, made, worker) != 0;
                    fired = scope.end();
                }
                if (!enabled) {
                    EXPECT_TRUE(PRESPsService_enableLocalEndpoint(&service->table, &status, made, worker)) << "k " << k;
                }
                /* the reader, enabled, hears the writer once each knows the other */
                EXPECT_EQ(1, readerOf(made)->endpointEntity.state) << "k " << k;
                EXPECT_TRUE(destroyEndpoint(subscriber, made)) << "k " << k;
                EXPECT_EQ(before, tableRecords()) << "k " << k;
                return fired;
            },
            PsServiceAllocationFailure_step(5));
        PsServiceAllocationFailure_note(::testing::UnitTest::GetInstance()->current_test_info()->name(), reached);
        EXPECT_GT(reached, 0u);
    }
}

/* The same batches between a reliable writer and reliable remote readers, a reliable reader and reliable writers. */
class PsServiceAllocationFailureReliableTest : public PsServiceAllocationFailureTest {
protected:
    void SetUp() override
    {
        reliable = true;
        PsServiceAllocationFailureTest::SetUp();
    }
};

TEST_F(PsServiceAllocationFailureTest, RemoteEndpointsAreAssertedAndMatchedWholeOrNotAtAll)
{
    sweepRemoteAssertions();
}

TEST_F(PsServiceAllocationFailureReliableTest, RemoteEndpointsAreAssertedAndMatchedWholeOrNotAtAll)
{
    sweepRemoteAssertions();
}

/*
 * The removal of a batch of matched remote endpoints, with the unmatching its events make: each one is taken apart
 * with its match or stays whole and matched, and what is left is removed unarmed; the batch then matches again.
 */
TEST_F(PsServiceAllocationFailureTest, RemovedRemoteEndpointsAreUnmatchedWholeOrStayMatched)
{
    PRESPsWriter *writer = enabledWriter(writerId(), reliable);
    ASSERT_NE(nullptr, writer);
    reader = enabledReader();
    ASSERT_NE(nullptr, reader);
    const int32_t pairCount = remoteTopicTypeCount();
    uint64_t reachedBoth = 0;
    for (const PsAllocationFailureSide &side : kPsAllocationFailureSides) {
        uint64_t reached = 0;
        for (bool exhausted : {false, true}) {
            reached += FailingHeap_sweep(
                [&](uint64_t k) {
                    int32_t reason = 0;
                    for (int32_t i = 0; i < kPsAllocationFailureBatch; ++i) {
                        EXPECT_TRUE(assertRemote(side.remoteReaders, batchId(side.remoteReaders, i), &reason))
                            << side.name << " k " << k << " i " << i;
                    }
                    bool removed[kPsAllocationFailureBatch] = {};
                    bool fired;
                    {
                        FailingHeapScope scope(k, exhausted);
                        for (int32_t i = 0; i < kPsAllocationFailureBatch; ++i) {
                            removed[i] = removeRemote(batchId(side.remoteReaders, i));
                        }
                        fired = scope.end();
                    }
                    int32_t matches = 0;
                    for (int32_t i = 0; i < kPsAllocationFailureBatch; ++i) {
                        const bool isMatched = matchedBatch(side.remoteReaders, i);
                        matches += isMatched ? 1 : 0;
                        if (removed[i]) {
                            EXPECT_FALSE(isMatched) << side.name << " k " << k << " i " << i;
                        }
                    }
                    EXPECT_EQ(matches, localMatchCount(side.remoteReaders, writer)) << side.name << " k " << k;
                    for (int32_t i = 0; i < kPsAllocationFailureBatch; ++i) {
                        if (!removed[i]) {
                            removeRemote(batchId(side.remoteReaders, i));
                        }
                        EXPECT_FALSE(matchedBatch(side.remoteReaders, i)) << side.name << " k " << k << " i " << i;
                    }
                    EXPECT_EQ(0, localMatchCount(side.remoteReaders, writer)) << side.name << " k " << k;
                    EXPECT_EQ(0, records(side.remoteReaders ? PRES_PS_SERVICE_TABLE_REMOTE_READER
                                                            : PRES_PS_SERVICE_TABLE_REMOTE_WRITER))
                        << side.name << " k " << k;
                    EXPECT_EQ(pairCount, remoteTopicTypeCount()) << side.name << " k " << k;
                    return fired;
                },
                PsServiceAllocationFailure_step(1));
        }
        PsServiceAllocationFailure_note(side.name, reached);
        reachedBoth += reached;
    }
    /* a remote writer's removal allocates nothing; a remote reader's returns what the writer service holds */
    EXPECT_GT(reachedBoth, 0u);
    /* the writer and the reader still find each other and carry samples */
    int32_t reason = 0;
    ASSERT_TRUE(assertRemote(true, readerId(), &reason));
    ASSERT_TRUE(assertRemote(false, writerId(), &reason));
    EXPECT_EQ(1, writer->publicationMatched.currentCount);
    EXPECT_EQ(1, reader->subscriptionMatched.currentCount);
    ASSERT_TRUE(writeAsDds(writer, 5, &reason));
    std::vector<int32_t> taken;
    for (int attempt = 0; attempt < 10 && taken.empty(); ++attempt) {
        pumpAndTakeInto(taken);
    }
    EXPECT_EQ(std::vector<int32_t>{5}, taken);
}

/*
 * A write whose allocation fails is refused, or it is kept in the history with its hand-over to the protocol
 * writer failed (the write then still succeeds, and the best-effort sample is lost); either way the writer and its
 * reader go on, and every later sample arrives in order.
 */
TEST_F(PsServiceAllocationFailureTest, AWriteIsMadeWholeOrRefused)
{
    PRESPsWriter *writer = nullptr;
    ASSERT_NO_FATAL_FAILURE(enableEachOther(&writer, reliable));
    int32_t value = 0;
    std::vector<int32_t> must;
    std::vector<int32_t> may;
    std::vector<int32_t> taken;
    uint64_t reached = 0;
    for (bool exhausted : {false, true}) {
        reached += FailingHeap_sweep([&](uint64_t k) {
            int32_t reason = 0;
            bool written;
            bool fired;
            ++value;
            {
                FailingHeapScope scope(k, exhausted);
                written = writeAsDds(writer, value, &reason);
                fired = scope.end();
            }
            if (written) {
                may.push_back(value);
            }
            ++value;
            EXPECT_TRUE(writeAsDds(writer, value, &reason)) << "k " << k;
            must.push_back(value);
            for (int attempt = 0; attempt < 10 && (taken.empty() || taken.back() != value); ++attempt) {
                pumpAndTakeInto(taken);
            }
            return fired;
        });
    }
    PsServiceAllocationFailure_note(::testing::UnitTest::GetInstance()->current_test_info()->name(), reached);
    EXPECT_GT(reached, 0u);
    std::vector<int32_t> unarmed;
    for (int32_t v : taken) {
        if (std::find(must.begin(), must.end(), v) != must.end()) {
            unarmed.push_back(v);
        } else {
            EXPECT_NE(may.end(), std::find(may.begin(), may.end(), v)) << v << " was refused, yet taken";
        }
    }
    EXPECT_EQ(must, unarmed);
    EXPECT_TRUE(std::is_sorted(taken.begin(), taken.end()));
}

/*
 * A writer enabled while remote readers are known links to each of them: a failed enabling leaves no pair behind,
 * and the enabling unarmed matches every reader.
 */
TEST_F(PsServiceAllocationFailureTest, AWriterEnabledAmongRemoteReadersMatchesThemAllOrNone)
{
    int32_t reason = 0;
    for (int32_t i = 0; i < kPsAllocationFailureBatch; ++i) {
        ASSERT_TRUE(assertRemote(true, batchId(true, i), &reason));
    }
    uint64_t reached = 0;
    for (bool exhausted : {false, true}) {
        reached += FailingHeap_sweep(
            [&](uint64_t k) {
                int32_t status = 0;
                PRESLocalEndpoint *made = createWriterEndpoint(&status);
                EXPECT_NE(nullptr, made);
                if (made == nullptr) {
                    return false;
                }
                bool enabled;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    enabled = PRESPsService_enableLocalEndpoint(&service->table, &status, made, worker) != 0;
                    fired = scope.end();
                }
                runEvents();
                int32_t matches = 0;
                for (int32_t i = 0; i < kPsAllocationFailureBatch; ++i) {
                    matches += matchedBatch(true, i) ? 1 : 0;
                }
                EXPECT_EQ(matches, writerOf(made)->publicationMatched.currentCount) << "k " << k;
                if (enabled) {
                    EXPECT_EQ(kPsAllocationFailureBatch, matches) << "k " << k;
                } else {
                    EXPECT_TRUE(PRESPsService_enableLocalEndpoint(&service->table, &status, made, worker)) << "k " << k;
                    runEvents();
                }
                EXPECT_EQ(kPsAllocationFailureBatch, writerOf(made)->publicationMatched.currentCount) << "k " << k;
                for (int32_t i = 0; i < kPsAllocationFailureBatch; ++i) {
                    EXPECT_TRUE(matchedBatch(true, i)) << "k " << k << " i " << i;
                }
                EXPECT_TRUE(destroyEndpoint(publisher, made)) << "k " << k;
                runEvents();
                for (int32_t i = 0; i < kPsAllocationFailureBatch; ++i) {
                    EXPECT_FALSE(matchedBatch(true, i)) << "k " << k << " i " << i;
                }
                return fired;
            },
            PsServiceAllocationFailure_step(5));
    }
    PsServiceAllocationFailure_note(::testing::UnitTest::GetInstance()->current_test_info()->name(), reached);
    EXPECT_GT(reached, 0u);
}

TEST_F(PsServiceAllocationFailureReliableTest, AReaderEnabledAmongRemoteWritersMatchesThemAllOrNone)
{
    int32_t reason = 0;
    for (int32_t i = 0; i < kPsAllocationFailureBatch; ++i) {
        ASSERT_TRUE(assertRemote(false, batchId(false, i), &reason));
    }
    uint64_t reached = 0;
    for (bool exhausted : {false, true}) {
        reached += FailingHeap_sweep(
            [&](uint64_t k) {
                int32_t status = 0;
                PRESLocalEndpoint *made = createReaderEndpoint(&status);
                EXPECT_NE(nullptr, made);
                if (made == nullptr) {
                    return false;
                }
                reader = readerOf(made);
                bool enabled;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    enabled = PRESPsService_enableLocalEndpoint(&service->table, &status, made, worker) != 0;
                    fired = scope.end();
                }
                runEvents();
                int32_t matches = 0;
                for (int32_t i = 0; i < kPsAllocationFailureBatch; ++i) {
                    matches += matchedBatch(false, i) ? 1 : 0;
                }
                EXPECT_EQ(matches, reader->subscriptionMatched.currentCount) << "k " << k;
                if (enabled) {
                    EXPECT_EQ(kPsAllocationFailureBatch, matches) << "k " << k;
                } else {
                    EXPECT_TRUE(PRESPsService_enableLocalEndpoint(&service->table, &status, made, worker)) << "k " << k;
                    runEvents();
                }
                EXPECT_EQ(kPsAllocationFailureBatch, reader->subscriptionMatched.currentCount) << "k " << k;
                for (int32_t i = 0; i < kPsAllocationFailureBatch; ++i) {
                    EXPECT_TRUE(matchedBatch(false, i)) << "k " << k << " i " << i;
                }
                reader = nullptr;
                EXPECT_TRUE(destroyEndpoint(subscriber, made)) << "k " << k;
                runEvents();
                for (int32_t i = 0; i < kPsAllocationFailureBatch; ++i) {
                    EXPECT_FALSE(matchedBatch(false, i)) << "k " << k << " i " << i;
                }
                return fired;
            },
            PsServiceAllocationFailure_step(5));
    }
    PsServiceAllocationFailure_note(::testing::UnitTest::GetInstance()->current_test_info()->name(), reached);
    EXPECT_GT(reached, 0u);
}

namespace {

/* Which local endpoint a property change is made to. */
struct PsAllocationFailureChange {
    const char *name;
    bool writer;
};
const PsAllocationFailureChange kPsAllocationFailureChanges[] = {{"writer", true}, {"reader", false}};

} // namespace

void PsServiceAllocationFailureTest::expectMatchedAndCarrying(PRESPsWriter *writer, int32_t *value, const char *name,
                                                              uint64_t k)
{
    EXPECT_TRUE(matched(PRES_PS_SERVICE_TABLE_WRITER_MATCHING, readerId(), writerId())) << name << " k " << k;
    EXPECT_TRUE(matched(PRES_PS_SERVICE_TABLE_READER_MATCHING, writerId(), readerId())) << name << " k " << k;
    EXPECT_EQ(1, writer->publicationMatched.currentCount) << name << " k " << k;
    EXPECT_EQ(1, reader->subscriptionMatched.currentCount) << name << " k " << k;
    ++*value;
    int32_t reason = 0;
    EXPECT_TRUE(writeAsDds(writer, *value, &reason)) << name << " k " << k;
    std::vector<int32_t> taken;
    for (int attempt = 0; attempt < 10 && (taken.empty() || taken.back() != *value); ++attempt) {
        pumpAndTakeInto(taken);
    }
    ASSERT_FALSE(taken.empty()) << name << " k " << k;
    EXPECT_EQ(*value, taken.back()) << name << " k " << k;
}

/*
 * A matched writer's or reader's property changed, its user data set and emptied in turn and a timing setting
 * changed with it: a failed change may leave part of it applied, but never a leak, a lost match or a refusal of the
 * same change made unarmed; the pair then still carries samples.
 */
void PsServiceAllocationFailureTest::sweepLocalChanges()
{
    PRESPsWriter *writer = nullptr;
    ASSERT_NO_FATAL_FAILURE(enableEachOther(&writer, reliable, keepAllWithOpenWindow));
    runEvents();
    ASSERT_EQ(1, writer->publicationMatched.currentCount);
    ASSERT_EQ(1, reader->subscriptionMatched.currentCount);
    DDS_Octet userData[4] = {1, 2, 3, 4};
    int32_t value = 0;
    for (const PsAllocationFailureChange &change : kPsAllocationFailureChanges) {
        int32_t round = 0;
        /* Every other round the user data is set: its pooled buffer is taken, then given back. */
        auto changeOnce = [&](int32_t *reason) {
            ++round;
            const PRESSequenceOctet data = {4, (round & 1) != 0 ? 4 : 0, userData};
            const QELNtpTime period = {100 + round, 0};
            if (change.writer) {
                PRESPsWriterProperty w;
                defaultQos(w, reliable);
                keepAllWithOpenWindow(w);
                w.qos.user_data = data;
                w.qos.deadline = period;
                return PRESPsService_setLocalEndpointProperty(&service->table, reason, endpointOf(writer), &w,
                                                              worker) != 0;
            }
            PRESPsReaderProperty r;
            fillReaderProperty(r);
            r.qos.user_data = data;
            r.qos.latency_budget = period;
            return PRESPsService_setLocalEndpointProperty(&service->table, reason, &reader->endpointEntity.head, &r,
                                                          worker) != 0;
        };
        uint64_t reached = 0;
        for (bool exhausted : {false, true}) {
            reached += FailingHeap_sweep(
                [&](uint64_t k) {
                    int32_t reason = 0;
                    bool fired;
                    {
                        FailingHeapScope scope(k, exhausted);
                        changeOnce(&reason);
                        runEvents();
                        fired = scope.end();
                    }
                    runEvents();
                    EXPECT_TRUE(changeOnce(&reason)) << change.name << " k " << k << " reason " << std::hex << reason;
                    runEvents();
                    expectMatchedAndCarrying(writer, &value, change.name, k);
                    return fired;
                },
                PsServiceAllocationFailure_step(1));
        }
        PsServiceAllocationFailure_note(change.name, reached);
        EXPECT_GT(reached, 0u) << change.name;
    }
}

/*
 * A matched remote reader or writer announcing a changed property, its user data set and emptied in turn and a
 * timing setting changed with it (a writer also going from one channel to three): whether the change is taken or
 * refused, the endpoint stays matched, nothing leaks, and the same announcement unarmed is taken; the pair then
 * still carries samples.
 */
void PsServiceAllocationFailureTest::sweepRemoteChanges()
{
    PRESPsWriter *writer = nullptr;
    ASSERT_NO_FATAL_FAILURE(enableEachOther(&writer, reliable, keepAllWithOpenWindow));
    runEvents();
    DDS_Octet userData[4] = {1, 2, 3, 4};
    int32_t value = 0;
    for (const PsAllocationFailureSide &side : kPsAllocationFailureSides) {
        int32_t round = 0;
        auto announceOnce = [&](int32_t *reason) {
            ++round;
            const PRESSequenceOctet data = {4, (round & 1) != 0 ? 4 : 0, userData};
            const QELNtpTime period = {100 + round, 0};
            bool asserted;
            if (side.remoteReaders) {
                const MIGRtpsGuid guid = {participant->guid.prefix, readerId()};
                PRESPsRemoteReaderProperty remote;
                memset(&remote, 0, sizeof(remote));
                fillCommon(remote.parameters, readerPort);
                remote.parameters.user_data = data;
                remote.parameters.latency_budget = period;
                asserted = PRESPsService_assertRemoteEndpoint(service, reason, &guid, &remote, QEL_FALSE, worker) != 0;
            } else {
                const MIGRtpsGuid guid = {participant->guid.prefix, writerId()};
                PRESPsRemoteWriterProperty remote;
                memset(&remote, 0, sizeof(remote));
                fillCommon(remote.parameters, writerPort);
                remote.parameters.lifespan = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
                remote.parameters.user_data = data;
                remote.parameters.deadline = period;
                /* More channels than the writer had: their sequence numbers need room of their own. */
                remote.channelCount = 3;
                asserted = PRESPsService_assertRemoteEndpoint(service, reason, &guid, &remote, QEL_FALSE, worker) != 0;
            }
            return asserted;
        };
        uint64_t reached = 0;
        for (bool exhausted : {false, true}) {
            reached += FailingHeap_sweep(
                [&](uint64_t k) {
                    int32_t reason = 0;
                    if (!side.remoteReaders) {
                        /* the writer known again with its one channel, as first announced */
                        EXPECT_TRUE(removeRemote(writerId())) << side.name << " k " << k;
                        EXPECT_TRUE(assertRemote(false, writerId(), &reason)) << side.name << " k " << k;
                    }
                    bool fired;
                    {
                        FailingHeapScope scope(k, exhausted);
                        announceOnce(&reason);
                        runEvents();
                        fired = scope.end();
                    }
                    runEvents();
                    EXPECT_TRUE(announceOnce(&reason)) << side.name << " k " << k << " reason " << std::hex << reason;
                    runEvents();
                    expectMatchedAndCarrying(writer, &value, side.name, k);
                    return fired;
                },
                PsServiceAllocationFailure_step(1));
        }
        PsServiceAllocationFailure_note(side.name, reached);
        EXPECT_GT(reached, 0u) << side.name;
    }
}

/*
 * A remote participant that goes, with the readers and writers it had matched: the removal of its endpoints and
 * the unmatching its event makes either take each endpoint apart with its match or leave it matched, and the same
 * removal unarmed takes the rest; the participant's endpoints announced again match whole.
 */
void PsServiceAllocationFailureTest::sweepGoneParticipant()
{
    PRESPsWriter *writer = enabledWriter(writerId(), reliable);
    ASSERT_NE(nullptr, writer);
    reader = enabledReader();
    ASSERT_NE(nullptr, reader);
    const MIGRtpsGuidPrefix peer = {0x0a0b0c0du, 0x01020304u, 0x00000005u};
    ASSERT_NO_FATAL_FAILURE(addRemoteParticipant(peer));
    auto assertPeerEndpoint = [&](bool remoteReader, int32_t i) {
        const MIGRtpsGuid guid = {peer, batchId(remoteReader, i)};
        int32_t reason = 0;
        bool asserted;
        if (remoteReader) {
            PRESPsRemoteReaderProperty remote;
            memset(&remote, 0, sizeof(remote));
            fillCommon(remote.parameters, readerPort);
            asserted = PRESPsService_assertRemoteEndpoint(service, &reason, &guid, &remote, QEL_FALSE, worker) != 0;
        } else {
            PRESPsRemoteWriterProperty remote;
            memset(&remote, 0, sizeof(remote));
            fillCommon(remote.parameters, writerPort);
            remote.parameters.lifespan = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
            remote.channelCount = 1;
            asserted = PRESPsService_assertRemoteEndpoint(service, &reason, &guid, &remote, QEL_FALSE, worker) != 0;
        }
        runEvents();
        return asserted;
    };
    auto peerMatched = [&](bool remoteReader, int32_t i) {
        const MIGRtpsGuid remote = {peer, batchId(remoteReader, i)};
        REDACursor *cursor = PRESPsService_startCursorI(
            service, remoteReader ? PRES_PS_SERVICE_TABLE_WRITER_MATCHING : PRES_PS_SERVICE_TABLE_READER_MATCHING, 1,
            worker);
        PRESPsServiceMatchKey key = {};
        memcpy(key.remoteGuid, &remote, sizeof(key.remoteGuid));
        key.localObjectId = remoteReader ? writerId() : readerId();
        const bool found = REDACursor_gotoKeyEqual(cursor, nullptr, &key) != 0;
        REDACursor_finish(cursor);
        return found;
    };
    auto removePeer = [&]() {
        const MIGRtpsGuid pattern = {peer, 0};
        const bool removed = PRESPsService_removeMatchingRemoteEndpoints(&service->table, &pattern, 0, worker) != 0;
        runEvents();
        return removed;
    };
    uint64_t reached = 0;
    for (bool exhausted : {false, true}) {
        reached += FailingHeap_sweep(
            [&](uint64_t k) {
                for (int32_t i = 0; i < kPsAllocationFailureBatch; ++i) {
                    for (bool remoteReader : {true, false}) {
                        EXPECT_TRUE(assertPeerEndpoint(remoteReader, i)) << "k " << k << " i " << i;
                    }
                }
                EXPECT_EQ(kPsAllocationFailureBatch, writer->publicationMatched.currentCount) << "k " << k;
                EXPECT_EQ(kPsAllocationFailureBatch, reader->subscriptionMatched.currentCount) << "k " << k;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    removePeer();
                    fired = scope.end();
                }
                int32_t matches[2] = {0, 0};
                for (int32_t i = 0; i < kPsAllocationFailureBatch; ++i) {
                    matches[0] += peerMatched(true, i) ? 1 : 0;
                    matches[1] += peerMatched(false, i) ? 1 : 0;
                }
                EXPECT_EQ(matches[0], writer->publicationMatched.currentCount) << "k " << k;
                EXPECT_EQ(matches[1], reader->subscriptionMatched.currentCount) << "k " << k;
                EXPECT_TRUE(removePeer()) << "k " << k;
                for (int32_t i = 0; i < kPsAllocationFailureBatch; ++i) {
                    EXPECT_FALSE(peerMatched(true, i)) << "k " << k << " i " << i;
                    EXPECT_FALSE(peerMatched(false, i)) << "k " << k << " i " << i;
                }
                EXPECT_EQ(0, writer->publicationMatched.currentCount) << "k " << k;
                EXPECT_EQ(0, reader->subscriptionMatched.currentCount) << "k " << k;
                EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_REMOTE_READER)) << "k " << k;
                EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_REMOTE_WRITER)) << "k " << k;
                return fired;
            },
            PsServiceAllocationFailure_step(1));
    }
    PsServiceAllocationFailure_note(::testing::UnitTest::GetInstance()->current_test_info()->name(), reached);
    EXPECT_GT(reached, 0u);
}

TEST_F(PsServiceAllocationFailureTest, ALocalEndpointsChangedPropertyTakesOrLeavesItMatched)
{
    sweepLocalChanges();
}

TEST_F(PsServiceAllocationFailureReliableTest, ALocalEndpointsChangedPropertyTakesOrLeavesItMatched)
{
    sweepLocalChanges();
}

TEST_F(PsServiceAllocationFailureTest, ARemoteEndpointsChangedPropertyTakesOrLeavesItMatched)
{
    sweepRemoteChanges();
}

TEST_F(PsServiceAllocationFailureReliableTest, ARemoteEndpointsChangedPropertyTakesOrLeavesItMatched)
{
    sweepRemoteChanges();
}

TEST_F(PsServiceAllocationFailureTest, AGoneParticipantsEndpointsAreUnmatchedWholeOrStayMatched)
{
    sweepGoneParticipant();
}

TEST_F(PsServiceAllocationFailureReliableTest, AGoneParticipantsEndpointsAreUnmatchedWholeOrStayMatched)
{
    sweepGoneParticipant();
}

/* The same changes and removals met by a keyless writer and reader, whose reader keeps a queue of its own kind. */
class PsServiceAllocationFailureKeylessTest : public PsServiceAllocationFailureTest {
protected:
    void SetUp() override
    {
        keyed = false;
        PsServiceAllocationFailureTest::SetUp();
    }
};

TEST_F(PsServiceAllocationFailureKeylessTest, ALocalEndpointsChangedPropertyTakesOrLeavesItMatched)
{
    sweepLocalChanges();
}

TEST_F(PsServiceAllocationFailureKeylessTest, ARemoteEndpointsChangedPropertyTakesOrLeavesItMatched)
{
    sweepRemoteChanges();
}

TEST_F(PsServiceAllocationFailureKeylessTest, AGoneParticipantsEndpointsAreUnmatchedWholeOrStayMatched)
{
    sweepGoneParticipant();
}
