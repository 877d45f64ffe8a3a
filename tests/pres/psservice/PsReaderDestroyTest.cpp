#include <algorithm>

#include "pres/psservice/PsReaderFixture.h"

namespace {

/* Enabled readers with queues, destroyed through the service's slot while the application still holds parts. */
class PsReaderDestroyTest : public PsReaderFixture {
protected:
    QELBool destroy(PRESPsReader *r, int32_t *status)
    {
        PRESService *table = &service->table;
        return table->destroyLocalEndpoint(table, status, nullptr, &r->endpointEntity.head, worker);
    }
    void forget(PRESPsReader *r) { readers.erase(std::remove(readers.begin(), readers.end(), r), readers.end()); }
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

} // namespace
