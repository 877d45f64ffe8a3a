#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>

#include "pres/common/WaitSetFixture.h"
#include "pres/psservice/PsReaderCondition.h"
#include "pres/psservice/PsReaderI.h"
#include "pres/readerqueue/ReaderQueueNotification.h"

namespace {

TEST(PsReaderStateMask, EachRequestedStateNamesItsBitsAndUnknownValuesFollowTheirRule)
{
    const struct {
        int32_t sample, view, instance, stream;
        uint32_t mask;
    } cases[] = {
        {2, 1, 1, -1, 0x002002u},  /* not read, new, alive, any stream */
        {2, 1, 1, 1, 0x000002u},   /* the reader's own stream only */
        {2, 1, 1, 2, 0x002000u},   /* TopicQuery stream only */
        {4, -1, -1, -1, 0u},       /* an unknown sample state empties the mask */
        {3, 9, 7, 3, 0xFFFFFFu},   /* unknown view state: unchanged */
        {1, 2, 6, -1, 0x440440u},  /* read, not new, either not-alive state */
        {-1, -1, 4, 5, 0xF00F00u}, /* no writers; unknown stream: unchanged */
        {-1, 3, 2, -1, 0x0F00F0u}, {-1, -1, 11, -1, 0xFFFFFFu},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.mask, PRESPsReader_getStateMask(c.sample, c.view, c.instance, c.stream))
            << c.sample << " " << c.view << " " << c.instance << " " << c.stream;
    }
}

/*
 * A request naming several states of a kind selects the samples of each of them and of no other: alive or
 * disposed must not take in the instances that lost their writers.
 */
TEST(PsReaderStateMask, ACombinationOfStatesSelectsEachOfThemAndNoOther)
{
    const struct {
        int32_t all; /* every state of the kind */
        int32_t bits[3];
    } kinds[] = {{3, {1, 2, 0}}, {3, {1, 2, 0}}, {7, {1, 2, 4}}, {3, {1, 2, 0}}};
    auto single = [](int kind, int32_t value) {
        int32_t request[4] = {-1, -1, -1, -1};
        request[kind] = value;
        return PRESPsReader_getStateMask(request[0], request[1], request[2], request[3]);
    };
    for (int kind = 0; kind < 4; ++kind) {
        for (int32_t value = 1; value <= kinds[kind].all; ++value) {
            uint32_t expected = 0;
            for (int32_t bit : kinds[kind].bits) {
                if (bit != 0 && (value & bit) != 0) {
                    expected |= single(kind, bit);
                }
            }
            EXPECT_EQ(expected, single(kind, value)) << "kind " << kind << " value " << value;
        }
    }
    EXPECT_EQ(0x0FF0FFu, PRESPsReader_getStateMask(-1, -1, 1 | 2, -1));
    EXPECT_EQ(0xF0FF0Fu, PRESPsReader_getStateMask(-1, -1, 1 | 4, -1));
}

/* Query-condition changes: word 0 flags the indexes, word 1 + index carries the new mask of a flagged one. */
TEST(PsReaderQueryChanges, OnlyFlaggedIndexesAreTakenOverTheLastIncluded)
{
    const uint32_t flagSets[] = {0u, 1u << 0, 1u << 31, (1u << 5) | (1u << 31), 0xFFFFFFFFu};
    for (uint32_t flags : flagSets) {
        uint32_t changes[33];
        for (int i = 0; i < 32; ++i)
            changes[1 + i] = 0x1000u + (uint32_t)i;
        changes[0] = flags;
        uint32_t merged[33];
        for (int i = 0; i < 33; ++i)
            merged[i] = 7u;
        merged[0] = 1u << 9;
        PRESPsReader_mergeQueryChangesI(merged, changes);
        PRESReaderQueueNotification notification = {};
        notification.queryConditionChanges[0] = 1u << 9;
        for (int i = 0; i < 32; ++i)
            notification.queryConditionChanges[1 + i] = 7u;
        PRESReaderQueueNotification_add(&notification, QEL_FALSE, 0, 0, 0, 0, nullptr, 0, 0, changes);
        EXPECT_EQ(flags | (1u << 9), merged[0]) << std::hex << flags;
        EXPECT_EQ(flags | (1u << 9), notification.queryConditionChanges[0]) << std::hex << flags;
        for (int i = 0; i < 32; ++i) {
            const uint32_t expected = (flags >> i) & 1u ? 0x1000u + (uint32_t)i : 7u;
            EXPECT_EQ(expected, merged[1 + i]) << std::hex << flags << " index " << std::dec << i;
            EXPECT_EQ(expected, notification.queryConditionChanges[1 + i])
                << std::hex << flags << " slot " << std::dec << i;
        }
    }
}

/* A reader record on its own, with conditions built as their creator would and a wait set on each. */
class PsReaderConditionTest : public ::testing::Test, protected WaitSetFixture {
protected:
    void SetUp() override
    {
        reader = (PRESPsReader *)calloc(1, sizeof(PRESPsReader));
        ASSERT_NE(nullptr, reader);
    }
    void TearDown() override
    {
        for (Made &m : made) {
            EXPECT_TRUE(PRESCondition_detach(&m.condition->condition, worker));
            finalizeWaitSet(&m.waitSet);
            delete m.condition;
        }
        free(reader);
    }
    PRESPsReadCondition *condition(uint32_t mask, int32_t queryIndex = -1)
    {
        made.emplace_back();
        Made &m = made.back();
        m.condition = new PRESPsReadCondition();
        PRESCondition_initialize(&m.condition->condition, nullptr, 0, conditionArea());
        m.condition->reader = &reader->endpointEntity.head;
        m.condition->stateMask = mask;
        m.condition->queryIndex = queryIndex;
        initializeWaitSet(&m.waitSet);
        attach(&m.waitSet, &m.condition->condition);
        if (queryIndex < 0) {
            REDAInlineList_addNodeToBackEA(&reader->readConditions, &m.condition->node);
            reader->readState.conditions |= mask;
        } else {
            REDAInlineList_addNodeToBackEA(&reader->queryConditions, &m.condition->node);
            reader->queryStates[queryIndex].conditions |= mask;
        }
        return m.condition;
    }
    int32_t events(const PRESPsReadCondition *c)
    {
        for (Made &m : made) {
            if (m.condition == c) {
                return m.waitSet.eventCount;
            }
        }
        return -1;
    }
    /* The queue now holds samples in these states: a read (immediate) or a reception (deferred). */
    void states(uint32_t mask, bool deferred = false)
    {
        PRESPsReader_applyQueueStateChangesI(reader, mask, nullptr, deferred ? QEL_TRUE : QEL_FALSE, worker);
    }

    struct Made {
        PRESPsReadCondition *condition;
        PRESWaitSet waitSet;
    };
    std::deque<Made> made;
    PRESPsReader *reader = nullptr;
};

constexpr uint32_t kNotReadNewAlive = 0x2u;
constexpr uint32_t kReadNewAlive = 0x1u;

TEST_F(PsReaderConditionTest, ANotReadConditionRisesOnArrivalStaysWhileUnreadRemainAndFallsWithTheLast)
{
    reader->endpointEntity.head.service = nullptr;
    PRESPsReadCondition *notRead = condition(PRESPsReader_getStateMask(2, -1, -1, -1));
    states(kNotReadNewAlive, true);
    EXPECT_EQ(0, notRead->condition.triggerValue) << "reception only marks";
    EXPECT_TRUE(notRead->pending);
    PRESPsReader_triggerPendingReadConditions(reader, worker);
    EXPECT_EQ(1, notRead->condition.triggerValue);
    EXPECT_FALSE(notRead->pending);

    states(kNotReadNewAlive | kReadNewAlive); /* some were read */
    EXPECT_EQ(1, notRead->condition.triggerValue);
    states(kReadNewAlive); /* the last unread one was read */
    EXPECT_EQ(0, notRead->condition.triggerValue);
    EXPECT_EQ(0u, reader->readState.reported);
    states(0); /* and everything taken */
    EXPECT_EQ(0, notRead->condition.triggerValue);
}

TEST_F(PsReaderConditionTest, OfTwoOverlappingConditionsOnlyTheOneWhoseStatesWentIsCleared)
{
    PRESPsReadCondition *alive = condition(0x3u);   /* alive, new, read or not */
    PRESPsReadCondition *mixed = condition(0x202u); /* not read new alive, or not read new no writers */
    states(0x3u);
    EXPECT_EQ(1, alive->condition.triggerValue);
    EXPECT_EQ(1, mixed->condition.triggerValue);
    states(0x1u);
    EXPECT_EQ(1, alive->condition.triggerValue);
    EXPECT_EQ(0, mixed->condition.triggerValue);
    states(0x200u);
    EXPECT_EQ(0, alive->condition.triggerValue);
    EXPECT_EQ(1, mixed->condition.triggerValue);
}

TEST_F(PsReaderConditionTest, AConditionOnAliveOrDisposedInstancesIgnoresInstancesWithoutWriters)
{
    PRESPsReadCondition *aliveOrDisposed = condition(PRESPsReader_getStateMask(-1, -1, 1 | 2, -1));
    PRESPsReadCondition *aliveOrNoWriters = condition(PRESPsReader_getStateMask(-1, -1, 1 | 4, -1));
    const uint32_t kNotReadNewNoWriters = 0x200u;
    const uint32_t kNotReadNewDisposed = 0x20u;
    states(kNotReadNewNoWriters);
    EXPECT_EQ(0, aliveOrDisposed->condition.triggerValue);
    EXPECT_EQ(1, aliveOrNoWriters->condition.triggerValue);
    states(kNotReadNewDisposed);
    EXPECT_EQ(1, aliveOrDisposed->condition.triggerValue);
    EXPECT_EQ(0, aliveOrNoWriters->condition.triggerValue);
    states(kNotReadNewAlive);
    EXPECT_EQ(1, aliveOrDisposed->condition.triggerValue);
    EXPECT_EQ(1, aliveOrNoWriters->condition.triggerValue);
}

TEST_F(PsReaderConditionTest, AMarkedConditionWhoseStatesVanishedIsSignalledNotSet)
{
    PRESPsReadCondition *notRead = condition(0xAAAAAAu);
    states(kNotReadNewAlive, true);
    ASSERT_TRUE(notRead->pending);
    const int32_t before = events(notRead);
    states(0); /* taken before the listeners were done */
    PRESPsReader_triggerPendingReadConditions(reader, worker);
    EXPECT_EQ(0, notRead->condition.triggerValue);
    EXPECT_FALSE(notRead->pending);
    EXPECT_EQ(before + 1, events(notRead)) << "the wait set still hears of it";
}

TEST_F(PsReaderConditionTest, QueryConditionsFollowOnlyTheIndexesWhoseMasksChanged)
{
    PRESPsReadCondition *first = condition(0xAAAAAAu, 0);
    PRESPsReadCondition *second = condition(0xAAAAAAu, 3);
    uint32_t changes[33] = {};
    changes[0] = 1u << 3;
    changes[1 + 0] = kNotReadNewAlive; /* not reported: index 0 did not change */
    changes[1 + 3] = kNotReadNewAlive;
    PRESPsReader_applyQueueStateChangesI(reader, 0, changes, QEL_FALSE, worker);
    EXPECT_EQ(0, first->condition.triggerValue);
    EXPECT_EQ(1, second->condition.triggerValue);
    EXPECT_EQ(kNotReadNewAlive, reader->queryStates[3].current);

    /* Deferred, a query condition is marked and set by the same trigger step as read conditions. */
    changes[0] = 1u << 0;
    PRESPsReader_applyQueueStateChangesI(reader, 0, changes, QEL_TRUE, worker);
    EXPECT_EQ(0, first->condition.triggerValue);
    PRESPsReader_triggerPendingReadConditions(reader, worker);
    EXPECT_EQ(1, first->condition.triggerValue);
}

} // namespace
