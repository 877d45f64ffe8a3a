#include <gtest/gtest.h>

#include <string.h>

#include "dds/qos/DatabaseProperty.h"
#include "reda/Database.h"
#include "support/WorkerDatabase.h"

namespace {

struct DatabasePropertyTest : ::testing::Test {
    DDS_DatabaseQosPolicy policy = DDS_DATABASE_QOS_POLICY_INITIALIZER;
    DDS_DatabaseQosPolicy back = DDS_DATABASE_QOS_POLICY_INITIALIZER;
    void SetUp() override { DDS_DatabaseQosPolicy_get_default(&policy); }
    void TearDown() override
    {
        DDS_DatabaseQosPolicy_finalize(&policy);
        DDS_DatabaseQosPolicy_finalize(&back);
    }
};

} // namespace

TEST_F(DatabasePropertyTest, PolicyMembersReplaceTheStartValues)
{
    ASSERT_TRUE(DDS_LongSeq_ensure_length(&policy.thread.cpu_list, 2, 2));
    *DDS_LongSeq_get_reference(&policy.thread.cpu_list, 0) = 4;
    *DDS_LongSeq_get_reference(&policy.thread.cpu_list, 1) = 1;
    policy.max_skiplist_level = 40;
    policy.max_weak_references = -7;
    QELEventActiveDatabaseProperty property;
    memset(&property, 0x5A, sizeof(property));
    DDS_DatabaseQosPolicy_to_database_property(&policy, &property, 3, 9, 1);
    EXPECT_EQ(48, property.database.tableOfTablesGrowth.initial);
    EXPECT_EQ(-1, property.database.tableOfTablesGrowth.maximal);
    EXPECT_EQ(-1, property.database.tableOfTablesGrowth.increment);
    EXPECT_EQ(31, property.database.skiplistMaxLevel);
    EXPECT_EQ(1024, property.database.expectedSkiplistNodeCount);
    EXPECT_EQ(2049, property.database.weakReferentInitialCount);
    EXPECT_EQ(-1, property.database.weakReferentMaximalCount);
    EXPECT_EQ(-3, property.threadPriority);
    EXPECT_EQ(-1, property.threadStackSize);
    EXPECT_EQ(2, property.threadOptions);
    EXPECT_EQ(0x12u, property.threadCpuBitmap.bits[0]);
    EXPECT_EQ(2, property.threadCpuBitmap.cpuCount);
    EXPECT_EQ(61, property.cleanupPeriod.sec);
    EXPECT_EQ(3, property.domainId);
    EXPECT_EQ(9, property.participantId);
    EXPECT_EQ(1, property.participantIdForm);
}

TEST_F(DatabasePropertyTest, BackFromThePropertyWithTheStoredUnlimitedWeakReferences)
{
    policy.max_weak_references = 5000;
    QELEventActiveDatabaseProperty property;
    DDS_DatabaseQosPolicy_to_database_property(&policy, &property, 0, 0, 0);
    DDS_DatabaseQosPolicy_initialize(&back);
    back.shutdown_timeout = {3, 0u};
    DDS_DatabaseQosPolicy_from_database_property(&back, &property);
    EXPECT_EQ(5000, back.max_weak_references);
    EXPECT_EQ(3, back.shutdown_timeout.sec);
    back.shutdown_timeout = policy.shutdown_timeout;
    EXPECT_TRUE(DDS_DatabaseQosPolicy_equals(&back, &policy));

    property.database.weakReferentMaximalCount = 0x0FFFFFFF;
    DDS_DatabaseQosPolicy_from_database_property(&back, &property);
    EXPECT_EQ(-1, back.max_weak_references);
}

TEST_F(DatabasePropertyTest, FromARunningParticipantDatabase)
{
    policy.max_skiplist_level = 9;
    QELEventActiveDatabaseProperty property;
    DDS_DatabaseQosPolicy_to_database_property(&policy, &property, 0, 0, 0);
    WorkerDatabase running;
    running.openWorkerDatabase(8, "w", &property.database);
    ASSERT_NE(nullptr, running.database);
    REDAWorker *worker = running.worker;

    QELEventActiveDatabase active;
    memset(&active, 0, sizeof(active));
    active.database = running.database;
    active.threadPriority = 12;
    active.threadStackSize = 65536;
    active.threadOptions = 3;
    active.cleanupPeriod = {7, 0u};
    DDS_DomainParticipantDatabase participantDatabase = {};
    participantDatabase.activeDatabase = &active;
    participantDatabase.shutdownTimeout = {20, 5u};
    DDS_DatabaseQosPolicy_initialize(&back);
    DDS_DatabaseQosPolicy_from_participant_databaseI(&participantDatabase, &back, worker);
    EXPECT_EQ(9, back.max_skiplist_level);
    /* The weak-reference manager stores an unlimited maximum as its largest count. */
    EXPECT_EQ(-1, back.max_weak_references);
    EXPECT_EQ(12, back.thread.priority);
    EXPECT_EQ(65536, back.thread.stack_size);
    EXPECT_EQ(3u, back.thread.mask);
    EXPECT_EQ(7, back.cleanup_period.sec);
    EXPECT_EQ(20, back.shutdown_timeout.sec);
    EXPECT_EQ(5u, back.shutdown_timeout.nanosec);

    EXPECT_TRUE(REDADatabase_delete(running.database, worker));
    running.database = nullptr;
    running.closeWorkerDatabase();
}
