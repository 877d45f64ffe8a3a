#include "JobDispatcherFixture.h"
#include "support/CalendarSeconds.h"

namespace {

class TokenDistributionTest : public JobDispatcherFixture {};

} // namespace

TEST_F(TokenDistributionTest, EqualAgentsShareTheTokensRoundByRound)
{
    QELEventJobDispatcherTokenBucket *bucket = newBucket(bucketProperty(1024, 10, 10, -1));
    QELEventJobDispatcherGroup *group = newGroup();
    QELEventJobDispatcherAgent *small = newAgent(bucket);
    QELEventJobDispatcherAgent *large = newAgent(bucket);
    ASSERT_EQ(0, schedule(small, define(group, 3000)));
    ASSERT_EQ(0, schedule(large, define(group, 20000)));
    EXPECT_EQ(0, small->grantedBytes); /* no tokens before the first refill */

    EXPECT_EQ(1, refill(bucket));
    EXPECT_EQ(3072, small->grantedBytes);
    EXPECT_EQ(7168, large->grantedBytes);
    EXPECT_EQ(0, bucket->tokens);
    EXPECT_EQ(2, REDAInlineList_getSize(&thread->readyList));
}

TEST_F(TokenDistributionTest, ShortGroupRotatesItsFirstAgent)
{
    QELEventJobDispatcherTokenBucket *bucket = newBucket(bucketProperty(1024, 1, 1, -1));
    QELEventJobDispatcherGroup *group = newGroup();
    QELEventJobDispatcherAgent *a = newAgent(bucket);
    QELEventJobDispatcherAgent *b = newAgent(bucket);
    QELEventJobDispatcherAgent *c = newAgent(bucket);
    for (QELEventJobDispatcherAgent *agent : {a, b, c}) {
        ASSERT_EQ(0, schedule(agent, define(group, 5000)));
    }
    refill(bucket);
    EXPECT_EQ(1024, a->grantedBytes);
    EXPECT_EQ(0, b->grantedBytes);
    EXPECT_EQ((std::vector<QELEventJobDispatcherAgent *>{b, c, a}), bucketOrder(bucket));
    refill(bucket);
    EXPECT_EQ(1024, b->grantedBytes);
    EXPECT_EQ(0, c->grantedBytes);
    EXPECT_EQ((std::vector<QELEventJobDispatcherAgent *>{c, a, b}), bucketOrder(bucket));
}

TEST_F(TokenDistributionTest, UnlimitedTokensGrantEveryNeedInWholeTokens)
{
    QELEventJobDispatcherTokenBucket *bucket = newBucket(bucketProperty(1000, -1, -1, 0));
    QELEventJobDispatcherGroup *group = newGroup();
    QELEventJobDispatcherAgent *a = newAgent(bucket);
    QELEventJobDispatcherAgent *b = newAgent(bucket);
    ASSERT_EQ(0, schedule(a, define(group, 1500)));
    ASSERT_EQ(0, schedule(b, define(group, 99999)));
    refill(bucket);
    EXPECT_EQ(2000, a->grantedBytes);
    EXPECT_EQ(100000, b->grantedBytes);
    EXPECT_EQ(-1, bucket->tokens);
}

TEST_F(TokenDistributionTest, LeakAndClampFollowTheProperty)
{
    struct Row {
        int32_t maxTokens;
        int32_t added;
        int32_t leaked;
        int32_t afterOne;
        int32_t afterTwo;
    };
    const Row rows[] = {
        {10, 4, -1, 0, 0}, /* everything left is dropped */
        {10, 4, 0, 4, 8},  /* accumulates */
        {6, 4, 0, 4, 6},   /* up to the maximum */
        {10, 4, 1, 3, 6},  /* a fixed leak */
        {10, 4, 6, 0, 0},  /* a leak above what is left leaves none */
    };
    for (const Row &row : rows) {
        QELEventJobDispatcherTokenBucket *bucket =
            newBucket(bucketProperty(1024, row.maxTokens, row.added, row.leaked));
        refill(bucket);
        EXPECT_EQ(row.afterOne, bucket->tokens);
        refill(bucket);
        EXPECT_EQ(row.afterTwo, bucket->tokens);
    }
}

TEST_F(TokenDistributionTest, HigherPriorityAgentsAreServedFirst)
{
    QELEventJobDispatcherTokenBucket *bucket =
        newBucket(bucketProperty(1024, 3, 3, -1), comparePriorityWord, comparePriorityWord);
    QELEventJobDispatcherGroup *group = newGroup();
    QELEventJobDispatcherAgent *low = newAgent(bucket);
    QELEventJobDispatcherAgent *high = newAgent(bucket);
    QELEventJobDispatcherAgent *none = newAgent(bucket);
    const int32_t lowPriority = 1, highPriority = 9;
    ASSERT_EQ(0, schedule(low, define(group, 10000), &lowPriority));
    ASSERT_EQ(0, schedule(high, define(group, 2048), &highPriority));
    ASSERT_EQ(0, schedule(none, define(group, 10000)));
    refill(bucket);
    /* Agents without priority come first, then by decreasing priority. */
    EXPECT_EQ((std::vector<QELEventJobDispatcherAgent *>{none, high, low}), bucketOrder(bucket));
    EXPECT_EQ(3072, none->grantedBytes);
    EXPECT_EQ(0, high->grantedBytes);
}

TEST_F(TokenDistributionTest, PassiveFlagCannotChange)
{
    QELEventJobDispatcherTokenBucketProperty property = bucketProperty(1024, 10, 10, -1);
    QELEventJobDispatcherTokenBucket *bucket = newBucket(property);
    QELEventJobDispatcherTokenBucketProperty changed = property;
    changed.isPassive = 1;
    changed.max_tokens = 99;
    EventLogCapture log;
    EXPECT_FALSE(QELEventJobDispatcher_setTokenBucketProperty(dispatcher, bucket, &changed, worker));
    EXPECT_TRUE(log.contains("isPassive is immutable"));
    EXPECT_EQ(10, bucket->property.max_tokens);
    changed.isPassive = 0;
    EXPECT_TRUE(QELEventJobDispatcher_setTokenBucketProperty(dispatcher, bucket, &changed, worker));
    EXPECT_EQ(99, bucket->property.max_tokens);
}

TEST_F(TokenDistributionTest, BucketWithAgentsSurvivesItsRemoval)
{
    QELEventJobDispatcherTokenBucket *bucket = newBucket(bucketProperty(1024, 10, 10, -1));
    newAgent(bucket);
    EventLogCapture log;
    EXPECT_FALSE(QELEventJobDispatcher_removeTokenBucket(dispatcher, bucket, worker));
    EXPECT_TRUE(log.contains("token bucket must contain no agents when deleting"));
    EXPECT_EQ(1, bucket->alive);
    EXPECT_EQ(1, refill(bucket));
}

TEST_F(TokenDistributionTest, DestroyedBucketIsReleasedByItsNextRefill)
{
    QELEventJobDispatcherTokenBucket *bucket = newBucket(bucketProperty(1024, 10, 10, -1));
    EXPECT_EQ(1, REDAInlineList_getSize(&dispatcher->bucketList));
    EXPECT_TRUE(QELEventJobDispatcher_removeTokenBucket(dispatcher, bucket, worker));
    EXPECT_EQ(1, REDAInlineList_getSize(&dispatcher->bucketList));
    EXPECT_EQ(0, refill(bucket));
    EXPECT_EQ(0, REDAInlineList_getSize(&dispatcher->bucketList));
}

/* With bytes_per_token -1 a token pays for an agent's whole need, however large. */
TEST_F(TokenDistributionTest, OneTokenPaysForAnyNeedWhenItsBytesAreUnbounded)
{
    struct Row {
        int32_t tokens;
        int32_t grantedA, grantedB, grantedC;
        int32_t left;
    };
    const Row rows[] = {
        {2, 5000, 100, 0, 0},      /* short: agents in order, one token each */
        {10, 5000, 100, 70000, 7}, /* one token each, the rest stays */
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.tokens);
        QELEventJobDispatcherTokenBucket *bucket = newBucket(bucketProperty(-1, row.tokens, row.tokens, 0));
        QELEventJobDispatcherGroup *group = newGroup();
        QELEventJobDispatcherAgent *a = newAgent(bucket);
        QELEventJobDispatcherAgent *b = newAgent(bucket);
        QELEventJobDispatcherAgent *c = newAgent(bucket);
        ASSERT_EQ(0, schedule(a, define(group, 5000)));
        ASSERT_EQ(0, schedule(b, define(group, 100)));
        ASSERT_EQ(0, schedule(c, define(group, 70000)));
        EXPECT_EQ(1, refill(bucket));
        EXPECT_EQ(row.grantedA, a->grantedBytes);
        EXPECT_EQ(row.grantedB, b->grantedBytes);
        EXPECT_EQ(row.grantedC, c->grantedBytes);
        EXPECT_EQ(row.left, bucket->tokens);
    }
}

/*
 * A bucket that was unlimited holds -1 tokens; once its property gives a finite rate, the next refill starts it from
 * nothing, so the agents get only what that rate pays for.
 */
TEST_F(TokenDistributionTest, AnUnlimitedBucketGivenAFiniteRateIsMeteredFromTheNextRefill)
{
    QELEventJobDispatcherTokenBucket *bucket = newBucket(bucketProperty(1024, -1, -1, 0));
    QELEventJobDispatcherGroup *group = newGroup();
    QELEventJobDispatcherAgent *agent = newAgent(bucket);
    refill(bucket);
    ASSERT_EQ(-1, bucket->tokens);

    const QELEventJobDispatcherTokenBucketProperty finite = bucketProperty(1024, -1, 4, 0);
    ASSERT_TRUE(QELEventJobDispatcher_setTokenBucketProperty(dispatcher, bucket, &finite, worker));
    refill(bucket);
    EXPECT_EQ(4, bucket->tokens);
    ASSERT_EQ(0, schedule(agent, define(group, 10000)));
    EXPECT_EQ(4096, agent->grantedBytes);
    EXPECT_EQ(0, bucket->tokens);
}

/*
 * A period shortened at run time: the refill under the new period falls due within that period and may come no
 * later than an eighth of it after, as for a bucket made with it; the eighth of the old period would let the event
 * thread sleep past many of the new periods at every refill.
 */
TEST_F(TokenDistributionTest, ARefillAfterThePeriodWasShortenedMayBeLateByAnEighthOfTheNewPeriodOnly)
{
    const struct {
        const char *name;
        QELNtpTime from;
        QELNtpTime to;
    } cases[] = {
        {"8 s to 1 ms", {8, 0}, {0, 0x00418937u}},
        {"a year to a nanosecond", {31536000, 0}, {0, 4u}},
        {"1 s to 0.5 s", {1, 0}, {0, 0x80000000u}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QELEventJobDispatcherTokenBucketProperty property = bucketProperty(1024, 4, 1, 0);
        property.period = c.from;
        QELEventJobDispatcherTokenBucket *bucket = newBucket(property);
        ASSERT_EQ(1, refill(bucket));
        property.period = c.to;
        ASSERT_TRUE(QELEventJobDispatcher_setTokenBucketProperty(dispatcher, bucket, &property, worker));
        QELNtpTime now = {0, 0};
        clock.getTime(&clock.parent, &now);
        QELNtpTime due = {0, 0};
        QELNtpTime snooze = {0, 0};
        ASSERT_EQ(1, refill(bucket, &due, &snooze));
        const QELNtpTime latest = QELEvent_addTime(&due, &snooze);
        const QELNtpTime allowed = QELEvent_subtractTime(&latest, &now);
        const uint64_t allowedValue = ((uint64_t)(uint32_t)allowed.sec << 32) | allowed.frac;
        const uint64_t period = ((uint64_t)(uint32_t)c.to.sec << 32) | c.to.frac;
        EXPECT_LE(allowedValue, period + period / 8);
        ASSERT_TRUE(QELEventJobDispatcher_removeTokenBucket(dispatcher, bucket, worker));
    }
}

/* The agent sequence wraps its low word into the high one: an agent moved behind after the wrap still goes last. */
TEST_F(TokenDistributionTest, RotationKeepsItsOrderAcrossTheSequenceWrap)
{
    QELEventJobDispatcherTokenBucket *bucket = newBucket(bucketProperty(1024, 1, 1, -1));
    bucket->agentSnLow = 0xFFFFFFFEu;
    QELEventJobDispatcherGroup *group = newGroup();
    QELEventJobDispatcherAgent *a = newAgent(bucket);
    QELEventJobDispatcherAgent *b = newAgent(bucket);
    QELEventJobDispatcherAgent *c = newAgent(bucket);
    EXPECT_EQ(1u, bucket->agentSnHigh);
    for (QELEventJobDispatcherAgent *agent : {a, b, c}) {
        ASSERT_EQ(0, schedule(agent, define(group, 5000)));
    }
    EXPECT_EQ((std::vector<QELEventJobDispatcherAgent *>{a, b, c}), bucketOrder(bucket));
    refill(bucket);
    EXPECT_EQ((std::vector<QELEventJobDispatcherAgent *>{b, c, a}), bucketOrder(bucket));
    refill(bucket);
    EXPECT_EQ((std::vector<QELEventJobDispatcherAgent *>{c, a, b}), bucketOrder(bucket));
    EXPECT_EQ(1024, a->grantedBytes);
    EXPECT_EQ(1024, b->grantedBytes);
    EXPECT_EQ(0, c->grantedBytes);
}

/*
 * A keep-all writer of 1 MiB samples that outruns a slow bucket queues more than 2 GiB on its agent: the agent's
 * demand stops at the largest count instead of wrapping negative, which made every distribution pass the agent over
 * (its grant looked larger than its need), so the queued samples never went. The running thread's own tally, taken
 * when jobs retire, stops there too.
 */
TEST_F(TokenDistributionTest, DemandPastTheLargestCountStillGetsTokens)
{
    const int32_t kMiB = 1 << 20;
    const int32_t kJobs = 2050; /* past 2^31 bytes */
    QELEventJobDispatcherTokenBucket *bucket = newBucket(bucketProperty(1024, 10, 10, -1));
    QELEventJobDispatcherGroup *group = newGroup();
    QELEventJobDispatcherAgent *agent = newAgent(bucket);
    for (int32_t i = 0; i < kJobs; ++i) {
        ASSERT_EQ(0, schedule(agent, define(group, kMiB))) << i;
    }
    EXPECT_EQ(INT32_MAX, agent->demand);
    EXPECT_EQ(1, refill(bucket));
    EXPECT_EQ(10 * 1024, agent->grantedBytes);
    EXPECT_EQ(1, REDAInlineList_getSize(&thread->readyList));

    /* The thread sent the first job and a part of the second: the rest still counts past the largest count. */
    QELEventJobDispatcherScheduledJob *first =
        (QELEventJobDispatcherScheduledJob *)REDASkiplist_getFirstNode(&agent->scheduledJobs)->userData;
    first->remainingBytes = 0;
    QELEventJobDispatcher_findFinishedJobs(dispatcher, agent, worker);
    EXPECT_EQ(kJobs - 1, (int32_t)agent->scheduledJobs.nodeCount);
    EXPECT_EQ(INT32_MAX, agent->demand);
}

/* A bucket that pays for all of it grants whole tokens up to the largest count, not past it. */
TEST_F(TokenDistributionTest, GrantInWholeTokensStopsAtTheLargestCount)
{
    const int32_t kTokens = 4000000; /* more than 2^31 bytes' worth */
    QELEventJobDispatcherTokenBucket *bucket = newBucket(bucketProperty(1024, kTokens, kTokens, 0));
    QELEventJobDispatcherGroup *group = newGroup();
    QELEventJobDispatcherAgent *agent = newAgent(bucket);
    for (int32_t i = 0; i < 2050; ++i) {
        ASSERT_EQ(0, schedule(agent, define(group, 1 << 20))) << i;
    }
    EXPECT_EQ(1, refill(bucket));
    EXPECT_EQ(INT32_MAX, agent->grantedBytes);
    EXPECT_EQ(kTokens - (1 << 21), bucket->tokens);
}

/*
 * A calendar clock (January 2027) and a period of twenty years: the next refill lies past the last representable
 * second. Wrapped, it lay in the past, and the event thread refilled the bucket again and again.
 */
TEST_F(TokenDistributionTest, APeriodPastTheLastRepresentableSecondIsNotDueAgainAtOnce)
{
    clock.set(kTestJanuary2027Seconds);
    QELEventJobDispatcherTokenBucketProperty property = bucketProperty(1024, 4, 1, 0);
    property.period = {kTestTwentyYearsSeconds, 0};
    QELEventJobDispatcherTokenBucket *bucket = newBucket(property);
    QELNtpTime due = {0, 0};
    ASSERT_EQ(1, refill(bucket, &due));
    const QELNtpTime now = clock.now();
    EXPECT_GT(QELEvent_compareTime(&due, &now), 0) << due.sec;
    ASSERT_TRUE(QELEventJobDispatcher_removeTokenBucket(dispatcher, bucket, worker));
}
