#include <gtest/gtest.h>

#include <string>

#include "support/CalendarSeconds.h"
#include "writer_history/OdbcPluginFixture.h"
#include "writer_history/WriterHistoryTime.h"

namespace {

/* Registered, alive instances not written within the deadline period, told one check at a time. */
class WriterHistoryOdbcDeadlineTest : public OdbcOneHistoryTest {
protected:
    void SetUp() override
    {
        OdbcOneHistoryTest::SetUp();
        property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
    }
    int32_t check(QELNtpTime now, int32_t *missed, HUVA_WriterHistory_InstanceHandle *key, QELNtpTime *next)
    {
        return plugin_->parent.check_deadline(&plugin_->parent, missed, key, next, history_, &now);
    }
};

TEST_P(WriterHistoryOdbcDeadlineTest, TheGreatestMissedKeyIsToldAndEveryMissedDeadlineMoves)
{
    property_.deadlinePeriod = {10, 0};
    create();
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1, {100, 0}));
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 3, {102, 0}));
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 2, {108, 0}));
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_DISPOSE, 2, {109, 0}));
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    struct Case {
        uint32_t now;
        int32_t missed;
        int keyOctet; /* 0: none */
        uint32_t next;
    };
    /* Key 2 is disposed and never due; 1 and 3 miss at 110 and 112 and move to 10 s after the check. */
    const Case cases[] = {{105, 0, 0, 110}, {112, 2, 3, 122}, {121, 0, 0, 122}, {130, 2, 3, 140}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.now);
        int32_t missed = -1;
        HUVA_WriterHistory_InstanceHandle key;
        QELNtpTime next = {};
        ASSERT_EQ(0, check({(int32_t)c.now, 0}, &missed, &key, &next));
        EXPECT_EQ(c.missed, missed);
        EXPECT_EQ(c.keyOctet, key.keyHash[0]);
        EXPECT_EQ(16u, key.length);
        EXPECT_EQ(c.next, (uint32_t)next.sec);
    }
    EXPECT_FALSE(history_->error);
}

TEST_P(WriterHistoryOdbcDeadlineTest, WithoutADeadlineNothingIsEverMissed)
{
    create();
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1, {100, 0}));
    int32_t missed = -1;
    HUVA_WriterHistory_InstanceHandle key;
    QELNtpTime next = {};
    ASSERT_EQ(0, check({1000, 0}, &missed, &key, &next));
    EXPECT_EQ(0, missed);
    EXPECT_EQ(0, key.keyHash[0]);
    EXPECT_TRUE(WriterHistoryTime_isInfinite(&next));
}

TEST_P(WriterHistoryOdbcDeadlineTest, ANewPeriodMovesEveryNextDeadlineByTheChange)
{
    property_.deadlinePeriod = {10, 0};
    create();
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1, {100, 0}));
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 2, {104, 0}));
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    /* Key 1 only in its row: the update reaches rows and cached records alike. */
    HUVA_WriterHistory_InstanceHandle first = key(1);
    ASSERT_TRUE(WriterHistoryOdbcCache_removeNode(&history_->instanceCache, &first));
    const QELNtpTime period = {30, 0};
    QELNtpTime now = {105, 0};
    ASSERT_EQ(0, plugin_->parent.set_deadline(&plugin_->parent, history_, &period, &now));
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    int32_t missed = -1;
    HUVA_WriterHistory_InstanceHandle missedKey;
    QELNtpTime next = {};
    ASSERT_EQ(0, check({125, 0}, &missed, &missedKey, &next));
    EXPECT_EQ(0, missed);
    EXPECT_EQ(130, next.sec);
    ASSERT_EQ(0, check({131, 0}, &missed, &missedKey, &next));
    EXPECT_EQ(1, missed);
    EXPECT_EQ(1, missedKey.keyHash[0]);
    EXPECT_EQ(134, next.sec);
    EXPECT_FALSE(history_->error);
}

/* A keyless topic's one instance misses its deadline like any other, and a new period moves it by the change. */
TEST_P(WriterHistoryOdbcDeadlineTest, TheOneInstanceOfAKeylessTopicMissesItsDeadline)
{
    property_.keyless = 1;
    property_.maxInstances = 1;
    property_.deadlinePeriod = {10, 0};
    create();
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 0, {100, 0}));
    struct Case {
        uint32_t now;
        int32_t missed;
        uint32_t next;
    };
    const Case cases[] = {{105, 0, 110}, {111, 1, 121}, {120, 0, 121}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.now);
        int32_t missed = -1;
        HUVA_WriterHistory_InstanceHandle key;
        QELNtpTime next = {};
        ASSERT_EQ(0, check({(int32_t)c.now, 0}, &missed, &key, &next));
        EXPECT_EQ(c.missed, missed);
        EXPECT_EQ(c.next, (uint32_t)next.sec);
    }
    /* Written again at 125: due at 135, then 30 s after the write once the period is 30 s. */
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 0, {125, 0}));
    const QELNtpTime period = {30, 0};
    QELNtpTime now = {126, 0};
    ASSERT_EQ(0, plugin_->parent.set_deadline(&plugin_->parent, history_, &period, &now));
    int32_t missed = -1;
    HUVA_WriterHistory_InstanceHandle key;
    QELNtpTime next = {};
    ASSERT_EQ(0, check({140, 0}, &missed, &key, &next));
    EXPECT_EQ(0, missed);
    EXPECT_EQ(155, next.sec);
    ASSERT_EQ(0, check({156, 0}, &missed, &key, &next));
    EXPECT_EQ(1, missed);
    EXPECT_EQ(186, next.sec);
    EXPECT_FALSE(history_->error);
}

/*
 * A finite period that takes a deadline past the last representable second never falls due: a sum that wrapped
 * would put it in the past, and every check would tell the instance missed.
 */
TEST_P(WriterHistoryOdbcDeadlineTest, APeriodPastTheLastRepresentableSecondNeverFallsDue)
{
    property_.deadlinePeriod = {kTestTwentyYearsSeconds, 0};
    create();
    const QELNtpTime written = {kTestJanuary2027Seconds, 0};
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1, written));
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    int32_t missed = -1;
    HUVA_WriterHistory_InstanceHandle key;
    QELNtpTime next = {};
    ASSERT_EQ(0, check({kTestJanuary2027Seconds + 1, 0}, &missed, &key, &next));
    EXPECT_EQ(0, missed);
    EXPECT_TRUE(WriterHistoryTime_isInfinite(&next));
    EXPECT_FALSE(history_->error);
}

/* Restored, the one instance of a keyless topic is due one period after the restore, as every keyed one is. */
TEST_P(WriterHistoryOdbcDeadlineTest, ARestoredKeylessInstanceIsDueOnePeriodAfterTheRestore)
{
    property_.keyless = 1;
    property_.maxInstances = 1;
    property_.deadlinePeriod = {10, 0};
    create();
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 0, {100, 0}));
    QELNtpTime before = {};
    ASSERT_TRUE(clock_->getTime(clock_, &before));
    reopen();
    QELNtpTime after = {};
    ASSERT_TRUE(clock_->getTime(clock_, &after));
    int32_t missed = -1;
    HUVA_WriterHistory_InstanceHandle key;
    QELNtpTime next = {};
    ASSERT_EQ(0, check({before.sec + 5, 0}, &missed, &key, &next));
    EXPECT_EQ(0, missed);
    EXPECT_GE(next.sec, before.sec + 10);
    EXPECT_LE(next.sec, after.sec + 10);
    ASSERT_EQ(0, check({after.sec + 11, 0}, &missed, &key, &next));
    EXPECT_EQ(1, missed);
    EXPECT_EQ(after.sec + 21, next.sec);
    EXPECT_FALSE(history_->error);
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcDeadlineTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace
