#include <algorithm>
#include <vector>

#include "pres/psservice/PsReaderFixture.h"
#include "pres/psservice/PsReaderSampleListenerFixture.h"

namespace {

std::vector<void *> g_psDestroyRemovedConditions;
void psDestroyTestOnConditionRemoved(void *userObject)
{
    g_psDestroyRemovedConditions.push_back(userObject);
}

/* Enabled readers with queues, destroyed through the service's slot while the application still holds parts. */
class PsReaderDestroyTest : public PsReaderFixture {
protected:
    void SetUp() override
    {
        PsReaderFixture::SetUp();
        conditionArea = REDADatabase_createExclusiveArea(database, 60, worker);
        service->onConditionRemoved = psDestroyTestOnConditionRemoved;
        g_psDestroyRemovedConditions.clear();
    }
    void TearDown() override
    {
        REDADatabase_releaseExclusiveArea(database, conditionArea, worker);
        PsReaderFixture::TearDown();
    }
    /* A read condition as its creator makes one: from the service's pool, listed and counted on the reader. */
    void addReadCondition(PRESPsReader *r, void *userObject)
    {
        PRESPsReadCondition *c = (PRESPsReadCondition *)REDAFastBufferPool_getBuffer(
            service->pools[PRES_PS_SERVICE_POOL_READ_CONDITION], -1);
        ASSERT_NE(nullptr, c);
        memset(c, 0, sizeof(*c));
        PRESCondition_initialize(&c->condition, userObject, 0, conditionArea);
        c->userObject = userObject;
        c->reader = &r->endpointEntity.head;
        c->stateMask = 0x2u;
        c->queryIndex = -1;
        REDAInlineList_addNodeToBackEA(&r->readConditions, &c->node);
        r->readState.conditions |= c->stateMask;
        ++r->readConditionCount;
    }
    QELBool destroy(PRESPsReader *r, int32_t *status)
    {
        PRESService *table = &service->table;
        return table->destroyLocalEndpoint(table, status, nullptr, &r->endpointEntity.head, worker);
    }
    void forget(PRESPsReader *r) { readers.erase(std::remove(readers.begin(), readers.end(), r), readers.end()); }

    REDAExclusiveArea *conditionArea = nullptr;
};

TEST_F(PsReaderDestroyTest, AReaderHeldByALoanOrAConditionRefusesAndStillReceivesUntilReleased)
{
    const struct {
        uint32_t objectId;
        bool loan; /* else a read condition holds it */
        int32_t reason;
        const char *message;
    } cases[] = {
        {0x104, true, 0x20d1007, "outstanding loans"},
        {0x207, true, 0x20d1007, "outstanding loans"},
        {0x304, false, 0x20d1014, "!delete read conditions attached"},
        {0x407, false, 0x20d1014, "!delete read conditions attached"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.objectId);
        PRESPsReader *r = reader(c.objectId);
        ASSERT_NE(nullptr, r);
        ASSERT_TRUE(add(r, 1));
        Loan loan;
        if (c.loan) {
            ASSERT_TRUE(take(r, loan));
            ASSERT_EQ(1, loan.sampleCount);
        } else {
            r->readConditionCount = 1;
        }
        const int32_t before = service->localReaderCount;
        {
            PsServiceLogCapture log;
            int32_t status = 0;
            EXPECT_FALSE(destroy(r, &status));
            EXPECT_EQ(c.reason, status);
            EXPECT_TRUE(log.contains(c.message)) << log.output();
        }
        /* Nothing of it went: it is counted, enabled, and its queue takes and gives samples. */
        EXPECT_EQ(before, service->localReaderCount);
        EXPECT_EQ(1, r->endpointEntity.state);
        EXPECT_TRUE(add(r, 2));
        Loan more;
        ASSERT_TRUE(take(r, more));
        EXPECT_EQ(c.loan ? 1 : 2, more.sampleCount);
        finish(r, more);
        if (c.loan) {
            finish(r, loan);
        } else {
            r->readConditionCount = 0;
        }
        int32_t status = 0;
        EXPECT_TRUE(destroy(r, &status));
        EXPECT_EQ(before - 1, service->localReaderCount);
        forget(r);
    }
}

/* The group's walk takes each reader's conditions with it, and goes on past a reader it cannot destroy. */
TEST_F(PsReaderDestroyTest, DestroyingAGroupsReadersTakesTheirConditionsAndPassesARefusedOne)
{
    PRESPsReader *withCondition = reader(0x107);
    PRESPsReader *withLoan = reader(0x207);
    PRESPsReader *plain = reader(0x307);
    ASSERT_NE(nullptr, withCondition);
    ASSERT_NE(nullptr, withLoan);
    ASSERT_NE(nullptr, plain);
    int userObject = 0;
    addReadCondition(withCondition, &userObject);
    ASSERT_TRUE(add(withLoan, 1));
    Loan loan;
    ASSERT_TRUE(take(withLoan, loan));
    ASSERT_EQ(1, loan.sampleCount);
    int32_t status = 0;
    EXPECT_FALSE(PRESPsService_destroyAllLocalEndpointsInGroup(service, &status, subscriber, worker));
    EXPECT_EQ(0x20d1007, status);
    EXPECT_EQ((std::vector<void *>{&userObject}), g_psDestroyRemovedConditions);
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_READER));
    forget(withCondition);
    forget(plain);
    EXPECT_EQ(1, withLoan->endpointEntity.state);

    finish(withLoan, loan);
    EXPECT_TRUE(PRESPsService_destroyAllLocalEndpointsInGroup(service, &status, subscriber, worker));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_READER));
    forget(withLoan);
}

/*
 * A reader's queue kind is its own: a keyless reader may be matched with a writer whose entity kind is the keyed one,
 * and what it gives back when it goes is its keyless queue's remote writer queue.
 */
class PsReaderDestroyMatchedTest : public PsReaderSampleListenerTest {};

TEST_F(PsReaderDestroyMatchedTest, AKeylessReaderMatchedWithAKeyedKindWriterGivesBackItsWriterQueue)
{
    open(false);
    ASSERT_EQ(0x02u, writerGuid().objectId & 0x3Fu);
    ASSERT_EQ(1, records(PRES_PS_SERVICE_TABLE_READER_MATCHING));
    int32_t status = 0;
    EXPECT_TRUE(
        service->table.destroyLocalEndpoint(&service->table, &status, nullptr, &reader->endpointEntity.head, worker));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_READER_MATCHING));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_READER));
    /* The queue and its writer queue went with the reader. */
    writerQueue = nullptr;
    queue = nullptr;
    reader = nullptr;
}

} // namespace
