#include <algorithm>

#include "writer_history/WriterHistoryMemoryFixture.h"

/* Instances: registration, unregistration, loans, purge, order checks and iteration. */

TEST_F(WriterHistoryMemoryTest, UnregisterFreesAnInstanceWithoutSamplesAtOnce)
{
    ASSERT_EQ(0, create());
    const HUVA_WriterHistory_InstanceHandle handle = key(1);
    static const int keySample = 1;
    ASSERT_EQ(0, table_->register_instance(table_, handle_, &handle, &keySample, nullptr, nullptr));
    EXPECT_EQ(1, history()->instanceCount);
    ASSERT_EQ(0, table_->unregister_instance(table_, handle_, &handle, nullptr, nullptr));
    EXPECT_EQ(0, history()->instanceCount);
    Capture capture;
    EXPECT_EQ(6, table_->unregister_instance(table_, handle_, &handle, nullptr, nullptr));
    EXPECT_TRUE(capture.contains("instance not found\n"));
}

TEST_F(WriterHistoryMemoryTest, UnregisteredInstanceWithSamplesStaysUntilItsUnregisterGoes)
{
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, add(1));
    ASSERT_EQ(0, add(1, 1));
    EXPECT_EQ(1, history()->instanceCount);
    EXPECT_EQ(1, history()->unregisteredInstanceList.size);
    ASSERT_EQ(0, acknowledgeUpTo(2));
    EXPECT_EQ(0, history()->instanceCount);
    EXPECT_EQ(0, history()->unregisteredInstanceList.size);
}

TEST_F(WriterHistoryMemoryTest, RemovedLoanedInstanceIsReleasedWithItsLastLoan)
{
    property_.maxInstances = 1;
    ASSERT_EQ(0, create());
    const HUVA_WriterHistory_InstanceHandle handle = key(1);
    static const int keySample = 1;
    ASSERT_EQ(0, table_->register_instance(table_, handle_, &handle, &keySample, nullptr, nullptr));
    HUVA_WriterHistory_Instance *loaned = nullptr;
    ASSERT_EQ(0, table_->find_instance(table_, &loaned, handle_, &handle, 0));
    ASSERT_EQ(0, table_->unregister_instance(table_, handle_, &handle, nullptr, nullptr));
    HUVA_WriterHistory_Instance *found = nullptr;
    EXPECT_EQ(6, table_->find_instance(table_, &found, handle_, &handle, 1));
    /* Its slot is free again only once the loan comes back. */
    const HUVA_WriterHistory_InstanceHandle other = key(2);
    int32_t dropped = 0;
    ASSERT_EQ(0, table_->return_instance_loan(table_, &dropped, handle_, loaned));
    EXPECT_EQ(0, table_->register_instance(table_, handle_, &other, &keySample, nullptr, nullptr));
}

TEST_F(WriterHistoryMemoryTest, PurgeAcknowledgesAndRemovesTheInstancesSamples)
{
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, add(1));
    ASSERT_EQ(0, add(2));
    ASSERT_EQ(0, add(1));
    const HUVA_WriterHistory_InstanceHandle handle = key(1);
    ASSERT_EQ(0, table_->purge_instance(table_, handle_, &handle));
    EXPECT_EQ(1, history()->sampleCount);
    EXPECT_EQ(1, history()->nonReclaimableSampleCount);
    EXPECT_EQ(1, history()->instanceCount);
    EXPECT_EQ(2, firstAvailableSn());
    EXPECT_EQ(6, table_->purge_instance(table_, handle_, &handle));
}

TEST_F(WriterHistoryMemoryTest, SourceTimestampOrderHonoursTheTolerance)
{
    property_.orderBySourceTimestamp = 1;
    property_.orderScopeTopic = 1;
    property_.sourceTimestampTolerance = WriterHistoryTest_time(0, WRITERHISTORY_TEST_HALF_SECOND);
    ASSERT_EQ(0, create());
    const QELNtpTime ten = WriterHistoryTest_time(10);
    ASSERT_EQ(0, add(1, 0, &ten));
    struct Case {
        QELNtpTime timestamp;
        int32_t result;
    };
    const Case cases[] = {{WriterHistoryTest_time(9, 0xB3333333u), 0}, {WriterHistoryTest_time(9, 0x66666666u), 8}};
    for (const Case &c : cases) {
        const HUVA_WriterHistory_InstanceHandle handle = key(2);
        static const int keySample = 1;
        Capture capture;
        EXPECT_EQ(c.result, table_->register_instance(table_, handle_, &handle, &keySample, &c.timestamp, nullptr));
        EXPECT_EQ(c.result == 8, capture.contains("out of order\n"));
    }
    /* The accepted registration was stored as the reference time. */
    EXPECT_EQ(10, history()->lastSourceTimestamp.sec);
    EXPECT_EQ(0u, history()->lastSourceTimestamp.frac);
}

TEST_F(WriterHistoryMemoryTest, InstanceIterationVisitsEveryInstanceOnceWithALoan)
{
    property_.instanceHashBuckets = 5;
    ASSERT_EQ(0, create());
    for (uint8_t id = 1; id <= 6; ++id) {
        ASSERT_EQ(0, add(id));
    }
    ASSERT_EQ(0, table_->begin_instance_iteration(table_, handle_, nullptr, nullptr));
    uint32_t seen = 0;
    int32_t visits = 0;
    HUVA_WriterHistory_Instance *instance = nullptr;
    while (table_->next_instance(table_, &instance, handle_) == 0 && instance != nullptr) {
        EXPECT_EQ(1, ((WriterHistoryMemoryInstance *)instance)->loanCount);
        seen |= 1u << instance->handle.keyHash[0];
        ++visits;
    }
    ASSERT_EQ(0, table_->end_instance_iteration(table_, handle_));
    EXPECT_EQ(6, visits);
    EXPECT_EQ(0x7Eu, seen);
    const HUVA_WriterHistory_InstanceHandle missing = key(9);
    EXPECT_EQ(6, table_->begin_instance_iteration(table_, handle_, &missing, nullptr));
}

TEST_F(WriterHistoryMemoryTest, KeylessHistoryKeepsExactlyOneInstance)
{
    property_.keyless = 1;
    property_.maxInstances = 7;
    property_.historyKind = 0;
    property_.historyDepth = 2;
    ASSERT_EQ(0, create());
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(0, add(1));
    }
    EXPECT_EQ(1, history()->instanceCount);
    EXPECT_EQ(2, history()->sampleCount);
    EXPECT_EQ(4, firstAvailableSn());
    EXPECT_EQ(1, history()->keyedEntryPool->property.growth.maximal);
}

TEST_F(WriterHistoryMemoryTest, CreationFailuresLeaveNothingBehind)
{
    struct Case {
        const char *name;
        void (*breakIt)(HUVA_WriterHistory_Property *, HUVA_WriterHistory_Callbacks *);
    };
    const Case cases[] = {
        {"no sessions", [](HUVA_WriterHistory_Property *p, HUVA_WriterHistory_Callbacks *) { p->sessionCount = 0; }},
        {"allocator",
         [](HUVA_WriterHistory_Property *, HUVA_WriterHistory_Callbacks *c) {
             c->createBufferPool = [](const HUVA_WriterHistory_Callbacks *, int32_t, int32_t, int32_t) -> void * {
                 return nullptr;
             };
         }},
    };
    for (const Case &c : cases) {
        /* A fresh property and table for each case. */
        table_->destroy(table_);
        SetUp();
        c.breakIt(&property_, &callbacks_);
        Capture capture;
        EXPECT_EQ(2, create()) << c.name;
        EXPECT_EQ(nullptr, handle_) << c.name;
        EXPECT_FALSE(capture.output().empty()) << c.name;
    }
}

/*
 * With replace_empty_instances a full history makes room for a new instance
 * by dropping one left without samples: a disposed one before an alive one,
 * the one emptied first among them; an instance written again is no longer empty.
 */
TEST_F(WriterHistoryMemoryTest, ANewInstanceReplacesAnEmptyOneDisposedFirst)
{
    property_.maxInstances = 3;
    property_.replaceEmptyInstances = 1;
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, add(1));
    ASSERT_EQ(0, add(2));
    ASSERT_EQ(0, add(2, HUVA_WRITER_HISTORY_KIND_DISPOSE));
    ASSERT_EQ(0, add(3));
    ASSERT_EQ(0, acknowledgeUpTo(4));
    ASSERT_EQ(0, history()->sampleCount) << "acknowledged samples leave at once";
    ASSERT_EQ(3, history()->instanceCount) << "registered instances stay, empty";
    const auto present = [&](uint8_t id) {
        const HUVA_WriterHistory_InstanceHandle handle = key(id);
        HUVA_WriterHistory_Instance *instance = nullptr;
        const int32_t found = table_->find_instance(table_, &instance, handle_, &handle, 0);
        if (instance != nullptr) {
            EXPECT_EQ(0, table_->return_instance_loan(table_, nullptr, handle_, instance));
        }
        return found == 0;
    };

    ASSERT_EQ(0, add(4));
    EXPECT_EQ(1, driver_.replacedInstances);
    EXPECT_FALSE(present(2)) << "the disposed empty instance went first";
    EXPECT_TRUE(present(1));
    EXPECT_TRUE(present(3));

    ASSERT_EQ(0, add(1)) << "written again: no longer empty, though emptied first";
    ASSERT_EQ(0, add(5));
    EXPECT_EQ(2, driver_.replacedInstances);
    EXPECT_FALSE(present(3)) << "the only alive instance left empty";
    EXPECT_TRUE(present(1));
    EXPECT_EQ(3, history()->instanceCount);

    Capture capture;
    EXPECT_EQ(HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES, add(6)) << "no instance is empty";
    EXPECT_EQ(2, driver_.replacedInstances);
    EXPECT_EQ(3, history()->instanceCount);
}

/*
 * An instance removed while an instance iteration runs (unregistered without samples) is skipped and the
 * iteration goes on with the others: whether it is the one under the position, the one the iteration was
 * started at, or one not visited yet. The order without the removal is the oracle.
 */
TEST_F(WriterHistoryMemoryTest, InstanceIterationGoesOnPastAnInstanceRemovedUnderIt)
{
    property_.instanceHashBuckets = 3;
    static const int keySample = 1;
    const auto registerAll = [&]() {
        ASSERT_EQ(0, create());
        for (uint8_t id = 1; id <= 6; ++id) {
            const HUVA_WriterHistory_InstanceHandle handle = key(id);
            ASSERT_EQ(0, table_->register_instance(table_, handle_, &handle, &keySample, nullptr, nullptr));
        }
    };
    /* Iterates from start (0: all), unregistering `victim` once `atVisit` instances were visited. */
    const auto iterate = [&](uint8_t start, int32_t atVisit, uint8_t victim) {
        std::vector<uint8_t> order;
        const HUVA_WriterHistory_InstanceHandle from = key(start);
        EXPECT_EQ(0, table_->begin_instance_iteration(table_, handle_, start != 0 ? &from : nullptr, nullptr));
        for (;;) {
            if ((int32_t)order.size() == atVisit && victim != 0) {
                const HUVA_WriterHistory_InstanceHandle handle = key(victim);
                EXPECT_EQ(0, table_->unregister_instance(table_, handle_, &handle, nullptr, nullptr));
            }
            HUVA_WriterHistory_Instance *instance = nullptr;
            if (table_->next_instance(table_, &instance, handle_) != 0 || instance == nullptr || order.size() > 8) {
                break;
            }
            order.push_back(instance->handle.keyHash[0]);
        }
        EXPECT_EQ(0, table_->end_instance_iteration(table_, handle_));
        return order;
    };
    registerAll();
    const std::vector<uint8_t> all = iterate(0, 0, 0);
    ASSERT_EQ(6u, all.size());
    const std::vector<uint8_t> fromThird = iterate(all[2], 0, 0);
    ASSERT_EQ(4u, fromThird.size());

    struct Case {
        const char *name;
        uint8_t start;
        int32_t atVisit;
        uint8_t victim;
        std::vector<uint8_t> expected;
    };
    const auto without = [](std::vector<uint8_t> order, uint8_t id) {
        order.erase(std::remove(order.begin(), order.end(), id), order.end());
        return order;
    };
    const Case cases[] = {
        {"the one under the position", 0, 2, all[1], all},
        {"the last one, under the position", 0, 6, all[5], all},
        {"the one the iteration starts at", all[2], 0, all[2], without(fromThird, all[2])},
        {"one not visited yet", 0, 1, all[3], without(all, all[3])},
    };
    for (const Case &c : cases) {
        registerAll();
        EXPECT_EQ(c.expected, iterate(c.start, c.atVisit, c.victim)) << c.name;
        EXPECT_EQ(5, history()->instanceCount) << c.name;
        HUVA_WriterHistory_Instance *found = nullptr;
        const HUVA_WriterHistory_InstanceHandle handle = key(c.victim);
        EXPECT_EQ(6, table_->find_instance(table_, &found, handle_, &handle, 1)) << c.name;
        /* Every loan of the iteration came back: each remaining instance can go at once. */
        for (uint8_t id = 1; id <= 6; ++id) {
            const HUVA_WriterHistory_InstanceHandle other = key(id);
            if (id != c.victim) {
                EXPECT_EQ(0, table_->unregister_instance(table_, handle_, &other, nullptr, nullptr)) << c.name;
            }
        }
        EXPECT_EQ(0, history()->instanceCount) << c.name;
        const REDAFastBufferPool *pool = history()->keyedEntryPool;
        EXPECT_EQ(pool->bufferCount, pool->freeTop + 1) << c.name << ": every instance record went back";
    }
}

/* Purging a keyless history's single instance acknowledges and removes its samples, as for a keyed one. */
TEST_F(WriterHistoryMemoryTest, PurgeOfTheKeylessInstanceRemovesItsUnacknowledgedSamples)
{
    property_.keyless = 1;
    property_.historyKind = 1;
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, add(1));
    ASSERT_EQ(0, add(1));
    ASSERT_EQ(2, history()->nonReclaimableSampleCount);
    const HUVA_WriterHistory_InstanceHandle handle = key(1);
    EXPECT_EQ(0, table_->purge_instance(table_, handle_, &handle));
    EXPECT_EQ(0, history()->sampleCount);
    EXPECT_EQ(0, history()->nonReclaimableSampleCount);
    EXPECT_EQ(0, history()->instanceCount);
    EXPECT_EQ(0, REDAInlineList_getSize(&history()->entryList));
    EXPECT_EQ(3, firstAvailableSn());
    /* The next write makes the single instance anew. */
    ASSERT_EQ(0, add(1));
    EXPECT_EQ(1, history()->instanceCount);
    EXPECT_EQ(1, history()->sampleCount);
}

/*
 * An instance left without samples after it was unregistered, then registered again, is an empty registered instance:
 * a new instance replaces an empty disposed one before it.
 */
TEST_F(WriterHistoryMemoryTest, AnEmptyInstanceRegisteredAgainIsReplacedAfterAnEmptyDisposedOne)
{
    property_.maxInstances = 2;
    property_.replaceEmptyInstances = 1;
    ASSERT_EQ(0, create());
    const HUVA_WriterHistory_InstanceHandle again = key(1);
    const HUVA_WriterHistory_InstanceHandle disposed = key(2);
    static const int keySample = 1;
    ASSERT_EQ(0, add(1));
    ASSERT_EQ(0, table_->unregister_instance(table_, handle_, &again, nullptr, nullptr));
    ASSERT_EQ(0, add(2));
    ASSERT_EQ(0, add(2, HUVA_WRITER_HISTORY_KIND_DISPOSE));
    ASSERT_EQ(0, acknowledgeUpTo(3));
    ASSERT_EQ(0, history()->sampleCount);
    ASSERT_EQ(2, history()->instanceCount) << "both stay, empty";
    ASSERT_EQ(0, table_->register_instance(table_, handle_, &again, &keySample, nullptr, nullptr));

    ASSERT_EQ(0, add(3));
    EXPECT_EQ(1, driver_.replacedInstances);
    HUVA_WriterHistory_Instance *instance = nullptr;
    EXPECT_EQ(0, table_->find_instance(table_, &instance, handle_, &again, 1)) << "the registered one stays";
    EXPECT_EQ(6, table_->find_instance(table_, &instance, handle_, &disposed, 1)) << "the disposed one went";
}
