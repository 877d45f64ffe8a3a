#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "osapi/Heap.h"
#include "pres/psservice/PsReaderMatchI.h"
#include "pres/psservice/PsReaderTopicQuery.h"
#include "pres/psservice/PsServiceEndpointEnableFixture.h"
#include "pres/psservice/PsServiceRemote.h"
#include "pres/psservice/PsServiceUpperLayer.h"
#include "support/HeldMemory.h"

namespace {

/* The user objects the enable hook was told of, and the one it refuses. */
std::vector<void *> g_psRtqEnabled;
std::vector<void *> g_psRtqDeleted;
void *g_psRtqRefused = nullptr;
/* The factory's hooks answer one octet. */
uint8_t psRtqEnableHook(void *, void *userObject, void *)
{
    g_psRtqEnabled.push_back(userObject);
    return userObject != g_psRtqRefused ? 1 : 0;
}
uint8_t psRtqDeleteHook(void *, void *userObject, void *)
{
    g_psRtqDeleted.push_back(userObject);
    return 1;
}

/* The queue's sample record is what a test counts; its content does not matter. */
QELBool psRtqCopy(void *, const void *, void *)
{
    return QEL_TRUE;
}

/* Everything linking would do passed over; the service's own TopicQuery enabling runs. */
const PRESPsServiceMatchingLayer kPsRtqMatching = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

class PsReaderTopicQueryTest : public PsServiceEndpointEnableTest {
protected:
    void SetUp() override
    {
        PsServiceEndpointEnableTest::SetUp();
        PRESPsServiceMatchingLayer_install(&kPsRtqMatching);
        g_psRtqEnabled.clear();
        g_psRtqDeleted.clear();
        g_psRtqRefused = nullptr;
        service->topicQueryAnnouncementHook = &enableHook;
        service->topicQueryDeleteHook = &deleteHook;
        subscriber = group(0x09, true);
        ASSERT_NE(nullptr, subscriber);
    }
    void TearDown() override
    {
        for (PRESPsReader *r : readers) {
            REDACursor *cursor = open(r);
            if (cursor != nullptr) {
                int32_t reason = 0;
                EXPECT_TRUE(PRESPsService_destroyAllTopicQueriesWithCursor(service, &reason, cursor, worker));
                REDACursor_finish(cursor);
            }
        }
        PsServiceEndpointEnableTest::TearDown();
    }
    /* A reader (not enabled) with TopicQueries whose user objects are the given numbers. */
    PRESPsReader *readerWith(uint32_t objectId, std::vector<uintptr_t> users)
    {
        PRESPsReader *r = (PRESPsReader *)addCreatedEndpoint(subscriber, objectId, false, 0);
        if (r == nullptr) {
            return nullptr;
        }
        readers.push_back(r);
        addQueries(r, users);
        return r;
    }
    void addQueries(PRESPsReader *r, std::vector<uintptr_t> users)
    {
        for (uintptr_t user : users) {
            PRESTopicQuery *tq = nullptr;
            QELOsapiHeap_allocateStructure(&tq, PRESTopicQuery);
            memset(tq, 0, sizeof(*tq));
            tq->userObject = (void *)user;
            tq->guid = {{0x0A0B0C0Du, 2, 3}, (uint32_t)(0x100 * user) | 0xC4u};
            REDAInlineList_addNodeToBackEA(&r->topicQueries, &tq->node);
        }
    }
    PRESTopicQuery *query(PRESPsReader *r, int32_t index)
    {
        REDAInlineListNode *node = REDAInlineList_getFirst(&r->topicQueries);
        for (int32_t i = 0; node != nullptr && i < index; ++i) {
            node = node->next;
        }
        return (PRESTopicQuery *)node;
    }
    /* The reader's cursor, positioned, without its area open. */
    REDACursor *open(PRESPsReader *r)
    {
        REDACursor *cursor = PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_READER, 1, worker);
        if (cursor != nullptr && !REDACursor_gotoWeakReference(cursor, nullptr, &r->endpointEntity.self)) {
            REDACursor_finish(cursor);
            return nullptr;
        }
        return cursor;
    }
    bool remove(PRESPsReader *r, PRESTopicQuery *tq)
    {
        REDACursor *cursor = open(r);
        EXPECT_NE(nullptr, cursor);
        EXPECT_EQ(r, REDACursor_modifyReadWriteArea(cursor, nullptr));
        int32_t reason = 0;
        const bool ok = PRESPsService_deleteTopicQueryWithCursor(r, worker, service, &reason, tq, cursor) != 0;
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
        return ok;
    }
    /*
     * A remote writer matched with the reader on one session, as linking leaves it: its record, the reader-side
     * match and the best-effort protocol reader's knowledge of it. The match's reference comes back.
     */
    REDAWeakReference addMatchedWriter(PRESPsReader *r, const MIGRtpsGuid &remote, bool topicQuerySession)
    {
        REDAWeakReference writer = REDA_WEAK_REFERENCE_INITIALIZER;
        REDACursor *cursor = PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 0, worker);
        EXPECT_NE(nullptr, cursor);
        std::vector<char> ro(sizeof(PRESPsServiceRemoteWriterRO), 0);
        EXPECT_NE(nullptr, REDACursor_assertAndModifyReadWriteArea(cursor, nullptr, nullptr, &writer, &remote,
                                                                   ro.data(), service->remoteEndpointEA));
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
        cursor = PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_READER_MATCHING, 0, worker);
        EXPECT_NE(nullptr, cursor);
        const PRESPsServiceMatchKey key = {
            {remote.prefix.hostId, remote.prefix.appId, remote.prefix.instanceId, remote.objectId},
            r->endpointEntity.guid.objectId};
        PRESPsServiceMatchRO matchRO;
        memset(&matchRO, 0, sizeof(matchRO));
        matchRO.localEndpoint = r->endpointEntity.self;
        matchRO.remoteEndpoint = writer;
        matchRO.topicQuerySession = topicQuerySession ? 1 : 0;
        REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
        PRESPsServiceMatchRW *rw = (PRESPsServiceMatchRW *)REDACursor_assertAndModifyReadWriteArea(
            cursor, nullptr, nullptr, &reference, &key, &matchRO, service->remoteEndpointEA);
        EXPECT_NE(nullptr, rw);
        if (rw != nullptr) {
            REDAInlineList_init(&rw->remoteWriterQueues);
            rw->state = PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
            rw->matched = 1;
        }
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
        EXPECT_TRUE(service->ber->assertRemoteWriter(service->ber, r->endpointEntity.guid.objectId, &remote, &key,
                                                     &reference, nullptr, worker));
        return reference;
    }
    /* The states on the match's list, or -1 when it cannot be read. */
    int32_t statesOf(const REDAWeakReference &match, std::vector<void *> *owners = nullptr, PRESPsReader *r = nullptr)
    {
        REDACursor *cursor =
            PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_READER_MATCHING, 0, worker);
        int32_t count = -1;
        if (cursor != nullptr && REDACursor_gotoWeakReference(cursor, nullptr, &match)) {
            PRESPsServiceMatchRW *rw = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
            count = REDAInlineList_getSize(&rw->remoteWriterQueues);
            for (REDAInlineListNode *n = REDAInlineList_getFirst(&rw->remoteWriterQueues); owners != nullptr && n;
                 n = n->next) {
                PRESReaderQueueNotification *notification = nullptr;
                owners->push_back(PRESPsService_getRemoteWriterQueueOwnerI(
                    r, PRESPsService_remoteWriterQueueOfNodeI(r, n), &notification));
            }
            REDACursor_finishReadWriteArea(cursor);
        }
        if (cursor != nullptr) {
            REDACursor_finish(cursor);
        }
        return count;
    }
    PRESPsServiceTopicQueryHook enableHook = {psRtqEnableHook, nullptr};
    PRESPsServiceTopicQueryHook deleteHook = {psRtqDeleteHook, nullptr};
    PRESPsGroupEntity *subscriber = nullptr;
    std::vector<PRESPsReader *> readers;
};

TEST_F(PsReaderTopicQueryTest, EnablingTheReaderGivesEachQueryAQueueAtTheFrontAndAnnouncesIt)
{
    const struct {
        uint32_t objectId;
        bool keyless;
    } cases[] = {{0x1007, false}, {0x2004, true}};
    for (const auto &c : cases) {
        g_psRtqEnabled.clear();
        PRESPsReader *r = readerWith(c.objectId, {1, 2});
        ASSERT_NE(nullptr, r);
        ASSERT_TRUE(enable(&r->head)) << c.objectId;
        EXPECT_EQ((std::vector<void *>{(void *)1, (void *)2}), g_psRtqEnabled) << "list order";
        ASSERT_EQ(2, r->topicQueryCount);
        ASSERT_EQ(2, REDAInlineList_getSize(&r->topicQueryQueues));
        /* The newest queue is first. */
        const PRESPsReaderTopicQueryQueue *first =
            (const PRESPsReaderTopicQueryQueue *)REDAInlineList_getFirst(&r->topicQueryQueues);
        EXPECT_EQ(query(r, 1)->queueEntry, first);
        EXPECT_EQ(query(r, 0)->queueEntry, (const PRESPsReaderTopicQueryQueue *)first->node.next);
        for (int32_t i = 0; i < 2; ++i) {
            const PRESTopicQuery *tq = query(r, i);
            EXPECT_TRUE(tq->enabled);
            EXPECT_EQ(c.keyless, tq->queue != nullptr) << c.objectId;
            EXPECT_EQ(!c.keyless, tq->collator != nullptr) << c.objectId;
            EXPECT_EQ(tq->guid.objectId, tq->queueEntry->topicQueryGuid.objectId);
            EXPECT_EQ(PRESPsReader_findTopicQueryQueue(r, &tq->guid), tq->queueEntry);
            EXPECT_EQ(&tq->guid, PRESTopicQuery_getGuid(tq));
        }
    }
}

TEST_F(PsReaderTopicQueryTest, EachQueryQueueGetsAStateForAWriterMatchedOnATopicQuerySessionOnly)
{
    /* A keyed reader's queries own collators, a keyless reader's own plain queues. */
    const struct {
        uint32_t objectId;
        uint32_t host;
    } cases[] = {{0x1007, 0x0E0E0E0Eu}, {0x2004, 0x0D0D0D0Du}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.objectId);
        PRESPsReader *r = readerWith(c.objectId, {});
        ASSERT_NE(nullptr, r);
        ASSERT_TRUE(enable(&r->head));
        const MIGRtpsGuid session = {{c.host, 5, 6}, 0x1C2u};
        const MIGRtpsGuid plain = {{c.host + 1, 5, 6}, 0x1C2u};
        const REDAWeakReference sessionMatch = addMatchedWriter(r, session, true);
        const REDAWeakReference plainMatch = addMatchedWriter(r, plain, false);
        /* TopicQueries the reader gets once it runs: enabled as the reader's enabling would. */
        addQueries(r, {1, 2});
        REDACursor *cursor = open(r);
        ASSERT_NE(nullptr, cursor);
        ASSERT_EQ(r, REDACursor_modifyReadWriteArea(cursor, nullptr));
        int32_t reason = 0;
        const bool enabled = PRESPsService_enableAllTopicQueriesWithCursor(service, &reason, cursor, r, worker) != 0;
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
        ASSERT_TRUE(enabled);
        const auto ownerOf = [](const PRESTopicQuery *tq) {
            return tq->collator != nullptr ? (void *)tq->collator : (void *)tq->queue;
        };
        ASSERT_NE(nullptr, ownerOf(query(r, 0)));
        std::vector<void *> owners;
        EXPECT_EQ(2, statesOf(sessionMatch, &owners, r));
        EXPECT_EQ((std::vector<void *>{ownerOf(query(r, 0)), ownerOf(query(r, 1))}), owners) << "appended in order";
        EXPECT_EQ(0, statesOf(plainMatch)) << "not a TopicQuery session";
        /* A deleted query takes its state off the match. */
        ASSERT_TRUE(remove(r, query(r, 0)));
        owners.clear();
        EXPECT_EQ(1, statesOf(sessionMatch, &owners, r));
        EXPECT_EQ((std::vector<void *>{ownerOf(query(r, 0))}), owners);
    }
}

TEST_F(PsReaderTopicQueryTest, ARefusedAnnouncementFailsTheEnableAndTakesItsQueueAway)
{
    PRESPsReader *r = readerWith(0x1007, {1, 2});
    ASSERT_NE(nullptr, r);
    g_psRtqRefused = (void *)2;
    PsServiceLogCapture log;
    EXPECT_FALSE(enable(&r->head));
    EXPECT_TRUE(log.contains("!enable listener notification")) << log.output();
    EXPECT_TRUE(log.contains("!enable topic query")) << log.output();
    const PRESTopicQuery *refused = query(r, 1);
    EXPECT_FALSE(refused->enabled);
    EXPECT_EQ(nullptr, refused->collator);
    EXPECT_EQ(nullptr, refused->queueEntry);
    const MIGRtpsGuid guid = refused->guid;
    EXPECT_EQ(nullptr, PRESPsReader_findTopicQueryQueue(r, &guid));
    EXPECT_EQ(1, r->topicQueryCount) << "the first query's queue stays with it";
    EXPECT_EQ(1, REDAInlineList_getSize(&r->topicQueryLoanQueues));
}

TEST_F(PsReaderTopicQueryTest, ADeletedQueryWhoseSamplesAreLentLeavesItsQueueMarkedUntilTheLastLoan)
{
    PRESPsReader *r = readerWith(0x1004, {1, 2});
    ASSERT_NE(nullptr, r);
    ASSERT_TRUE(enable(&r->head));
    PRESTopicQuery *lent = query(r, 0);
    PRESPsReaderTopicQueryQueue *entry = lent->queueEntry;
    char sample[16] = {7};
    const MIGRtpsGuid source = {{1, 2, 3}, 0x1C2u};
    QELBool available = QEL_FALSE, rejected = QEL_FALSE;
    int32_t reason = 0;
    uint32_t mask = 0;
    const QELNtpTime now = {1, 0};
    ASSERT_TRUE(PRESPsReaderQueue_addSample(lent->queue, &available, &rejected, &reason, psRtqCopy, sample, nullptr,
                                            &source, &now, QEL_FALSE, &now, &now, &mask, nullptr));
    void **samples = nullptr;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t sampleCount = 0, infoCount = 0;
    ASSERT_TRUE(PRESPsReader_take(&r->endpointEntity.head, nullptr, &samples, &sampleCount, &infos, &infoCount, -1, -1,
                                  -1, -1, worker));
    ASSERT_EQ(1, sampleCount);

    ASSERT_TRUE(remove(r, lent));
    EXPECT_EQ((std::vector<void *>{(void *)1}), g_psRtqDeleted);
    EXPECT_EQ(1, REDAInlineList_getSize(&r->topicQueries));
    EXPECT_EQ(1, r->topicQueryCount);
    EXPECT_EQ(nullptr, entry->node.list) << "no longer read";
    EXPECT_TRUE(entry->deleted);
    EXPECT_EQ(2, REDAInlineList_getSize(&r->topicQueryLoanQueues)) << "kept for its loan";

    PRESPsReader_finish(&r->endpointEntity.head, samples, sampleCount, infos, infoCount, QEL_TRUE, worker);
    EXPECT_EQ(1, REDAInlineList_getSize(&r->topicQueryLoanQueues)) << "gone with the last loan";

    /* Without loans the queue goes at once. */
    ASSERT_TRUE(remove(r, query(r, 0)));
    EXPECT_EQ(0, r->topicQueryCount);
    EXPECT_EQ(0, REDAInlineList_getSize(&r->topicQueryQueues));
    EXPECT_EQ(0, REDAInlineList_getSize(&r->topicQueryLoanQueues));
    EXPECT_EQ((std::vector<void *>{(void *)1, (void *)2}), g_psRtqDeleted);
}

TEST_F(PsReaderTopicQueryTest, AReaderBeingDestroyedEnablesNoQuery)
{
    PRESPsReader *r = readerWith(0x1007, {1});
    ASSERT_NE(nullptr, r);
    REDACursor *cursor = open(r);
    ASSERT_NE(nullptr, cursor);
    ASSERT_EQ(r, REDACursor_modifyReadWriteArea(cursor, nullptr));
    r->endpointEntity.state = 2;
    PsServiceLogCapture log;
    int32_t reason = 0;
    EXPECT_FALSE(PRESPsService_enableTopicQueryWithCursor(query(r, 0), cursor, service, &reason, r, worker));
    EXPECT_TRUE(log.contains("pres psReader already destroyed")) << log.output();
    EXPECT_EQ(0, r->topicQueryCount);
    r->endpointEntity.state = 0;
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);
}

/*
 * Under GROUP access the subscriber's readers share one virtual writer list, but a TopicQuery's queue makes a list of
 * its own that no subscriber takes over: it must go with the queue, or every query of a keyless reader leaves its
 * list behind. The first reader's own list stays the subscriber's until the subscriber goes.
 */
TEST_F(PsReaderTopicQueryTest, AGroupScopedKeylessReadersQueriesGiveTheirListsBack)
{
    if (!kHeldMemoryHeapCounted) {
        GTEST_SKIP() << "the heap is counted exactly only under a sanitizer";
    }
    PRESPsReaderGroupProperty groupScope;
    memset(&groupScope, 0, sizeof(groupScope));
    groupScope.autoenableCreatedEntities = 1;
    groupScope.presentation.access_scope = 2;
    int32_t status = 0;
    subscriber = PRESPsService_createGroup(service, &status, 0, 0x09, &groupScope, nullptr, 0, tableArea, worker);
    ASSERT_NE(nullptr, subscriber);
    groups.push_back(subscriber);
    ASSERT_TRUE(PRESPsService_enableGroup(service, &status, subscriber, worker));
    long held[4] = {};
    for (int round = 0; round < 4; ++round) {
        PRESPsReader *r = readerWith(0x2004u + 0x100u * (uint32_t)round, {1});
        ASSERT_NE(nullptr, r);
        ASSERT_TRUE(enable(&r->head));
        ASSERT_NE(nullptr, query(r, 0)->queue);
        ASSERT_TRUE(remove(r, query(r, 0)));
        readers.clear();
        endpoints.clear();
        ASSERT_TRUE(PRESPsService_destroyLocalEndpoint(&service->table, &status, &subscriber->head,
                                                       &r->endpointEntity.head, worker));
        REDADatabase_cleanup(database, nullptr, worker);
        held[round] = HeldMemory_heapBytes();
    }
    /* A list with its allocators is tens of kilobytes; what else a round leaves is a few bytes of bookkeeping. */
    EXPECT_LT(held[3] - held[1], 2048) << held[1] << " then " << held[2] << " then " << held[3];
}

} // namespace
