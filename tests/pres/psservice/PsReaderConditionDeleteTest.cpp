#include <gtest/gtest.h>

#include <vector>

#include "pres/psservice/PsReaderFixture.h"
#include "pres/psservice/PsReaderI.h"

namespace {

std::vector<void *> g_removedUserObjects;
int g_finalizedQueries = 0;

void psDeleteTestOnRemoved(void *userObject)
{
    g_removedUserObjects.push_back(userObject);
}

void psDeleteTestFinalizeQuery(void *, void *)
{
    ++g_finalizedQueries;
}

/* Conditions made as their creator would make them: from the service's pools, counted on the reader. */
class PsReaderConditionDeleteTest : public PsReaderFixture {
protected:
    void SetUp() override
    {
        PsReaderFixture::SetUp();
        area = REDADatabase_createExclusiveArea(database, 60, worker);
        service->onConditionRemoved = psDeleteTestOnRemoved;
        g_removedUserObjects.clear();
        g_finalizedQueries = 0;
    }
    void TearDown() override
    {
        REDADatabase_releaseExclusiveArea(database, area, worker);
        PsReaderFixture::TearDown();
    }
    PRESPsReadCondition *make(PRESPsReader *r, uint32_t mask, int32_t queryIndex = -1, void *userObject = nullptr)
    {
        const bool query = queryIndex >= 0;
        REDAFastBufferPool *pool =
            service->pools[query ? PRES_PS_SERVICE_POOL_QUERY_CONDITION : PRES_PS_SERVICE_POOL_READ_CONDITION];
        PRESPsReadCondition *c = (PRESPsReadCondition *)REDAFastBufferPool_getBuffer(pool, -1);
        EXPECT_NE(nullptr, c);
        memset(c, 0, sizeof(*c));
        PRESCondition_initialize(&c->condition, userObject, 0, area);
        c->userObject = userObject;
        c->reader = &r->endpointEntity.head;
        c->stateMask = mask;
        c->queryIndex = queryIndex;
        if (query) {
            REDAInlineList_addNodeToBackEA(&r->queryConditions, &c->node);
            r->queryStates[queryIndex].conditions |= mask;
            PRESPsReaderQuerySlot &slot = r->querySlots[queryIndex];
            if (slot.referenceCount++ == 0) {
                slot.finalize = psDeleteTestFinalizeQuery;
                QELOsapiHeap_allocateString(&slot.strings[0], 8);
                QELOsapiHeap_allocateBufferAligned(&slot.alignedBuffer, 32, 8);
                r->querySlotMask |= 1u << queryIndex;
                ++r->querySlotCount;
            }
            ++r->queryConditionCount;
        } else {
            REDAInlineList_addNodeToBackEA(&r->readConditions, &c->node);
            r->readState.conditions |= mask;
            ++r->readConditionCount;
        }
        return c;
    }
    QELBool remove(PRESPsReader *owner, PRESPsReadCondition *c, int32_t *reason)
    {
        REDACursor *cursor = nullptr;
        PRESPsReader *readerArea = PRESPsReader_enterI(&owner->endpointEntity.head, &cursor, worker);
        EXPECT_NE(nullptr, readerArea);
        const QELBool ok = PRESPsReader_deleteReadOrQueryConditionWithCursor(&owner->endpointEntity.head, reason, c,
                                                                             cursor, readerArea, worker);
        REDACursor_finish(cursor);
        return ok;
    }
    REDAExclusiveArea *area = nullptr;
};

TEST_F(PsReaderConditionDeleteTest, AConditionOfAnotherReaderIsRefused)
{
    PRESPsReader *owner = reader(0x107);
    PRESPsReader *other = reader(0x207);
    ASSERT_NE(nullptr, owner);
    ASSERT_NE(nullptr, other);
    PRESPsReadCondition *c = make(owner, 0x2u);
    int32_t reason = 0;
    PsServiceLogCapture log;
    EXPECT_FALSE(remove(other, c, &reason));
    EXPECT_EQ(0x20d1001, reason);
    EXPECT_TRUE(log.contains("!precondition: reader not owner"));
    EXPECT_EQ(1, owner->readConditionCount);
    EXPECT_TRUE(remove(owner, c, &reason));
    EXPECT_EQ(0x20d1000, reason);
}

TEST_F(PsReaderConditionDeleteTest, ARemovedReadConditionNarrowsTheUnionAndTheReportedStates)
{
    PRESPsReader *r = reader(0x107);
    ASSERT_NE(nullptr, r);
    int user = 0;
    PRESPsReadCondition *wide = make(r, 0x3u, -1, &user);
    PRESPsReadCondition *narrow = make(r, 0x1u);
    r->readState.current = 0x3u;
    PRESPsReader_updateReadConditionTriggers(r, worker);
    ASSERT_EQ(0x3u, r->readState.reported);
    int32_t reason = 0;
    ASSERT_TRUE(remove(r, wide, &reason));
    EXPECT_EQ(0x1u, r->readState.conditions);
    EXPECT_EQ(0x1u, r->readState.reported);
    EXPECT_EQ(1, r->readConditionCount);
    ASSERT_EQ(1u, g_removedUserObjects.size());
    EXPECT_EQ(&user, g_removedUserObjects[0]);
    ASSERT_TRUE(remove(r, narrow, &reason));
    EXPECT_EQ(0u, r->readState.conditions);
    EXPECT_EQ(0, r->readConditionCount);
    EXPECT_EQ(1u, g_removedUserObjects.size()) << "no user object, no call";
}

TEST_F(PsReaderConditionDeleteTest, TheLastConditionOfAQueryIndexReleasesItsSlot)
{
    PRESPsReader *r = reader(0x107);
    ASSERT_NE(nullptr, r);
    PRESPsReadCondition *first = make(r, 0x2u, 2);
    PRESPsReadCondition *second = make(r, 0x1u, 2);
    int32_t reason = 0;
    ASSERT_TRUE(remove(r, first, &reason));
    EXPECT_EQ(1, r->querySlots[2].referenceCount);
    EXPECT_EQ(0x4u, r->querySlotMask);
    EXPECT_EQ(0, g_finalizedQueries);
    EXPECT_EQ(0x1u, r->queryStates[2].conditions);
    ASSERT_TRUE(remove(r, second, &reason));
    EXPECT_EQ(1, g_finalizedQueries);
    EXPECT_EQ(0u, r->querySlotMask);
    EXPECT_EQ(0, r->querySlotCount);
    EXPECT_EQ(nullptr, r->querySlots[2].strings[0]);
    EXPECT_EQ(nullptr, r->querySlots[2].alignedBuffer);
    EXPECT_EQ(0, r->queryConditionCount);
}

TEST_F(PsReaderConditionDeleteTest, AllConditionsGoTogetherButNotFromADestroyedReader)
{
    PRESPsReader *r = reader(0x107);
    ASSERT_NE(nullptr, r);
    make(r, 0x2u);
    make(r, 0x1u);
    make(r, 0x2u, 5);
    const auto destroyAll = [&](int32_t *reason) {
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_READER, 6, worker);
        EXPECT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &r->endpointEntity.self));
        const QELBool ok = PRESPsReader_destroyAllConditionsWithCursor(service, reason, cursor, worker);
        REDACursor_finish(cursor);
        return ok;
    };
    int32_t reason = 0;
    r->endpointEntity.state = 3;
    PsServiceLogCapture log;
    EXPECT_FALSE(destroyAll(&reason));
    EXPECT_TRUE(log.contains("already destroyed"));
    EXPECT_EQ(2, r->readConditionCount);
    r->endpointEntity.state = 1;
    EXPECT_TRUE(destroyAll(&reason));
    EXPECT_EQ(0, r->readConditionCount);
    EXPECT_EQ(0, r->queryConditionCount);
    EXPECT_EQ(0, REDAInlineList_getSize(&r->readConditions));
    EXPECT_EQ(0, REDAInlineList_getSize(&r->queryConditions));
    EXPECT_EQ(1, g_finalizedQueries);
}

} // namespace
