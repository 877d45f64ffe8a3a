#include "writer_history/WriterHistoryMemoryFixture.h"

/*
 * Automatic purge of unregistered and disposed instances after a finite
 * delay: an instance goes once its samples are acknowledged and its
 * unregistration or disposal is at least the delay old, not before.
 */

namespace {

/* An instance ends by one kind; only that kind's purge delay is finite (5 s), the other's never runs out. */
struct AutopurgeCase {
    const char *name;
    int32_t kind;
    bool disposed;
};

const AutopurgeCase kAutopurgeCases[] = {
    {"unregistered", HUVA_WRITER_HISTORY_KIND_UNREGISTER, false},
    {"disposed", HUVA_WRITER_HISTORY_KIND_DISPOSE, true},
};

void AutopurgeCase_setDelays(const AutopurgeCase &c, HUVA_WriterHistory_Property *property)
{
    const QELNtpTime infinite = {0x7FFFFFFF, 0xFFFFFFFFu};
    property->autopurgeUnregisteredInstancesDelay = c.disposed ? infinite : WriterHistoryTest_time(5);
    property->autopurgeDisposedInstancesDelay = c.disposed ? WriterHistoryTest_time(5) : infinite;
}

} // namespace

TEST_F(WriterHistoryMemoryTest, FiniteAutopurgeDelayPurgesOnlyOldAcknowledgedInstances)
{
    for (const AutopurgeCase &c : kAutopurgeCases) {
        AutopurgeCase_setDelays(c, &property_);
        property_.dropAcknowledgedWhenFull = 1; /* keeps acknowledged samples: only the purge removes them */
        clock_.now = WriterHistoryTest_time(10);
        driver_.replacedInstances = 0;
        ASSERT_EQ(0, create()) << c.name;
        const QELNtpTime early = WriterHistoryTest_time(10);
        const QELNtpTime late = WriterHistoryTest_time(13);
        ASSERT_EQ(0, add(1, HUVA_WRITER_HISTORY_KIND_WRITE, &early)) << c.name;
        ASSERT_EQ(0, add(1, c.kind, &early)) << c.name;
        ASSERT_EQ(0, add(2, HUVA_WRITER_HISTORY_KIND_WRITE, &early)) << c.name;
        ASSERT_EQ(0, add(2, c.kind, &late)) << c.name;
        ASSERT_EQ(0, add(3, HUVA_WRITER_HISTORY_KIND_WRITE, &early)) << c.name;
        ASSERT_EQ(0, add(3, c.kind, &early)) << c.name;
        ASSERT_EQ(0, acknowledgeUpTo(4)) << c.name << ": instance 3 stays unacknowledged";
        ASSERT_EQ(3, history()->instanceCount) << c.name;

        int32_t freed = 0;
        const QELNtpTime beforeDelay = WriterHistoryTest_time(14, WRITERHISTORY_TEST_HALF_SECOND);
        ASSERT_EQ(0, table_->prune_expired_samples(table_, &freed, handle_, &beforeDelay, 0)) << c.name;
        EXPECT_EQ(3, history()->instanceCount) << c.name << ": not yet the delay old";
        EXPECT_EQ(0, driver_.replacedInstances) << c.name;

        const QELNtpTime afterFirst = WriterHistoryTest_time(15);
        ASSERT_EQ(0, table_->prune_expired_samples(table_, &freed, handle_, &afterFirst, 0)) << c.name;
        EXPECT_EQ(2, history()->instanceCount) << c.name << ": instance 1 is the delay old and acknowledged";
        EXPECT_EQ(1, driver_.replacedInstances) << c.name;
        EXPECT_EQ(4, history()->sampleCount) << c.name;

        /* Instance 3 is as old but unacknowledged; instance 2 is too young. */
        const QELNtpTime afterBoth = WriterHistoryTest_time(18);
        ASSERT_EQ(0, table_->prune_expired_samples(table_, &freed, handle_, &afterBoth, 0)) << c.name;
        EXPECT_EQ(1, history()->instanceCount) << c.name << ": only the acknowledged instance 2 went";
        EXPECT_EQ(2, driver_.replacedInstances) << c.name;
        EXPECT_EQ(2, history()->sampleCount) << c.name << ": instance 3 keeps its unacknowledged samples";

        /* Acknowledging instance 3 later purges it from the acknowledgement itself. */
        clock_.now = WriterHistoryTest_time(18);
        ASSERT_EQ(0, acknowledgeUpTo(6)) << c.name;
        EXPECT_EQ(0, history()->instanceCount) << c.name;
        EXPECT_EQ(0, history()->sampleCount) << c.name;
    }
}

/*
 * Purged by source timestamp, instances are taken in the order of their
 * disposal's or unregistration's source timestamps, whatever the order those
 * arrived in; the delay runs on the source-timestamp clock.
 */
TEST_F(WriterHistoryMemoryTest, AutopurgeBySourceTimestampFollowsTheTimestampsNotTheArrival)
{
    for (const AutopurgeCase &c : kAutopurgeCases) {
        AutopurgeCase_setDelays(c, &property_);
        property_.autopurgeBySourceTimestamp = 1;
        property_.dropAcknowledgedWhenFull = 1;
        clock_.now = WriterHistoryTest_time(10);
        driver_.replacedInstances = 0;
        ASSERT_EQ(0, create()) << c.name;
        /* Keys 1, 2, 3 end with source timestamps 20, 12 and 16, in that order of arrival. */
        const int32_t ends[] = {20, 12, 16};
        for (uint8_t id = 1; id <= 3; ++id) {
            const QELNtpTime written = WriterHistoryTest_time(10);
            const QELNtpTime ended = WriterHistoryTest_time(ends[id - 1]);
            ASSERT_EQ(0, add(id, HUVA_WRITER_HISTORY_KIND_WRITE, &written)) << c.name;
            ASSERT_EQ(0, add(id, c.kind, &ended)) << c.name;
        }
        ASSERT_EQ(0, acknowledgeUpTo(6)) << c.name;
        ASSERT_EQ(3, history()->instanceCount) << c.name;

        clock_.now = WriterHistoryTest_time(22);
        int32_t freed = 0;
        ASSERT_EQ(0, table_->prune_expired_samples(table_, &freed, handle_, nullptr, 0)) << c.name;
        EXPECT_EQ(1, history()->instanceCount) << c.name << ": those ended at 12 and 16 are 5 s old";
        EXPECT_EQ(2, driver_.replacedInstances) << c.name;
        const HUVA_WriterHistory_InstanceHandle kept = key(1);
        HUVA_WriterHistory_Instance *instance = nullptr;
        ASSERT_EQ(0, table_->find_instance(table_, &instance, handle_, &kept, 0)) << c.name;
        EXPECT_EQ(0, table_->return_instance_loan(table_, nullptr, handle_, instance));

        clock_.now = WriterHistoryTest_time(25);
        ASSERT_EQ(0, table_->prune_expired_samples(table_, &freed, handle_, nullptr, 0)) << c.name;
        EXPECT_EQ(0, history()->instanceCount) << c.name;
    }
}

/*
 * A full history makes room for a write to an instance whose purge delay ran out. The purge that making room runs
 * first leaves that very instance, which the write makes alive again; the oldest acknowledged sample goes instead.
 */
TEST_F(WriterHistoryMemoryTest, MakingRoomForAWriteKeepsItsInstanceWhosePurgeDelayRanOut)
{
    for (const AutopurgeCase &c : kAutopurgeCases) {
        AutopurgeCase_setDelays(c, &property_);
        property_.maxSamples = 2;
        property_.dropAcknowledgedWhenFull = 1; /* the acknowledged samples stay: the history is full */
        clock_.now = WriterHistoryTest_time(10);
        driver_.replacedInstances = 0;
        ASSERT_EQ(0, create()) << c.name;
        ASSERT_EQ(0, add(1)) << c.name;
        ASSERT_EQ(0, add(1, c.kind)) << c.name;
        ASSERT_EQ(0, acknowledgeUpTo(2)) << c.name;

        clock_.now = WriterHistoryTest_time(20);
        ASSERT_EQ(0, add(1)) << c.name;
        EXPECT_EQ(0, driver_.replacedInstances) << c.name;
        EXPECT_EQ(1, history()->instanceCount) << c.name;
        EXPECT_EQ(2, history()->sampleCount) << c.name;
        EXPECT_EQ(2, firstAvailableSn()) << c.name;
        const HUVA_WriterHistory_InstanceHandle written = key(1);
        HUVA_WriterHistory_Instance *found = nullptr;
        ASSERT_EQ(0, table_->find_instance(table_, &found, handle_, &written, 0)) << c.name;
        EXPECT_EQ(0, table_->return_instance_loan(table_, nullptr, handle_, found));
        WriterHistoryMemoryInstance *instance = (WriterHistoryMemoryInstance *)found;
        EXPECT_EQ(2, instance->sampleCount) << c.name;
        EXPECT_EQ(1, instance->nonReclaimableSampleCount) << c.name;
        EXPECT_EQ(0, instance->base.disposed) << c.name;
        EXPECT_EQ(1, instance->base.registered) << c.name;
        EXPECT_EQ(instance, WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(
                                REDAInlineList_getLast(&history()->entryList))
                                ->instance)
            << c.name;

        /* Once its samples are acknowledged, the alive instance is no purge's candidate. */
        ASSERT_EQ(0, acknowledgeUpTo(3)) << c.name;
        int32_t freed = 0;
        const QELNtpTime later = WriterHistoryTest_time(30);
        ASSERT_EQ(0, table_->prune_expired_samples(table_, &freed, handle_, &later, 0)) << c.name;
        EXPECT_EQ(1, history()->instanceCount) << c.name;
    }
}

/*
 * With empty instances replaceable, the purge that making room runs takes an empty instance first: never the new,
 * still empty one the sample room is made for.
 */
TEST_F(WriterHistoryMemoryTest, MakingRoomForANewInstancesFirstSampleKeepsTheInstance)
{
    property_.replaceEmptyInstances = 1;
    property_.autopurgeUnregisteredInstancesDelay = WriterHistoryTest_time(5);
    property_.maxSamples = 3;
    property_.dropAcknowledgedWhenFull = 1;
    clock_.now = WriterHistoryTest_time(10);
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, add(3));
    ASSERT_EQ(0, acknowledgeUpTo(1));
    ASSERT_EQ(0, add(1));
    ASSERT_EQ(0, add(1, HUVA_WRITER_HISTORY_KIND_UNREGISTER)); /* unacknowledged: no purge takes instance 1 */

    clock_.now = WriterHistoryTest_time(20);
    ASSERT_EQ(0, add(2));
    EXPECT_EQ(0, driver_.replacedInstances);
    EXPECT_EQ(3, history()->instanceCount);
    EXPECT_EQ(3, history()->sampleCount);
    EXPECT_EQ(2, firstAvailableSn()) << "the acknowledged sample of instance 3 made the room";
    const HUVA_WriterHistory_InstanceHandle written = key(2);
    HUVA_WriterHistory_Instance *found = nullptr;
    ASSERT_EQ(0, table_->find_instance(table_, &found, handle_, &written, 0));
    EXPECT_EQ(0, table_->return_instance_loan(table_, nullptr, handle_, found));
    WriterHistoryMemoryInstance *instance = (WriterHistoryMemoryInstance *)found;
    EXPECT_EQ(1, instance->sampleCount);
    EXPECT_EQ(nullptr, instance->emptyNode.node.list);
    EXPECT_EQ(instance, WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(
                            REDAInlineList_getLast(&history()->entryList))
                            ->instance);
}

/*
 * A zero delay purges an acknowledged instance at the next prune, whatever its
 * source timestamp says: a writer stamping its samples ahead of the local
 * clock does not keep its ended instances.
 */
TEST_F(WriterHistoryMemoryTest, ZeroAutopurgeDelayIgnoresSourceTimestampsAheadOfTheClock)
{
    for (const AutopurgeCase &c : kAutopurgeCases) {
        const QELNtpTime infinite = {0x7FFFFFFF, 0xFFFFFFFFu};
        property_.autopurgeUnregisteredInstancesDelay = c.disposed ? infinite : WriterHistoryTest_time(0);
        property_.autopurgeDisposedInstancesDelay = c.disposed ? WriterHistoryTest_time(0) : infinite;
        property_.autopurgeBySourceTimestamp = 1;
        property_.dropAcknowledgedWhenFull = 1;
        clock_.now = WriterHistoryTest_time(10);
        driver_.replacedInstances = 0;
        ASSERT_EQ(0, create()) << c.name;
        ASSERT_EQ(0, add(1)) << c.name;
        int32_t count = 0;
        HUVA_WriterHistory_Sample *samples[8] = {};
        int32_t indexes[8] = {};
        const HUVA_WriterHistory_InstanceHandle handle = key(1);
        const QELNtpTime ahead = WriterHistoryTest_time(20);
        static const int userSample = 7;
        PRESFilterStatus status;
        memset(&status, 0, sizeof(status));
        ASSERT_EQ(0, table_->add_sample(table_, &count, samples, indexes, nullptr, nullptr, handle_, c.kind, &handle,
                                        &ahead, 1, &userSample, nullptr, &status, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, 1, nullptr, nullptr))
            << c.name;
        for (int32_t i = 0; i < count; ++i) {
            loaned_.push_back(samples[i]);
        }
        releaseLoans();
        ASSERT_EQ(0, acknowledgeUpTo(2)) << c.name;
        ASSERT_EQ(1, history()->instanceCount) << c.name;

        int32_t freed = 0;
        ASSERT_EQ(0, table_->prune_expired_samples(table_, &freed, handle_, nullptr, 0)) << c.name;
        EXPECT_EQ(0, history()->instanceCount) << c.name;
        EXPECT_EQ(1, driver_.replacedInstances) << c.name;
        EXPECT_EQ(0, history()->sampleCount) << c.name;
    }
}
