#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "dds/domain/LoopbackParticipant.h"
#include "log/Log.h"
#include "support/FailingHeap.h"
#include "support/TestDomain.h"

namespace {

/*
 * Set when a database shutdown timed out: a part that failed left a table or a thread behind, and the database it
 * kept could not be deleted (the unwinding then frees what that database's thread still uses).
 */
bool g_databaseShutdownTimedOut = false;
/*
 * Set when a receiver shut down with an entry port still in place: a failure left a port behind that its owner no
 * longer knew of, bound and unserved (and the owner waited for its release in vain).
 */
bool g_entryportLeftBehind = false;

int DdsEntitiesParticipantTest_dropLine(const char *line)
{
    if (strstr(line, "database shutdown timeout") != nullptr) {
        g_databaseShutdownTimedOut = true;
    }
    if (strstr(line, "unremoved EP") != nullptr) {
        g_entryportLeftBehind = true;
    }
    return 0;
}

/* A committed value, or the environment's (QEL_ALLOCFAIL_STEP=1 QEL_ALLOCFAIL_LAST=0 sweeps every allocation). */
uint64_t DdsEntitiesParticipantTest_setting(const char *name, uint64_t committed)
{
    const char *given = getenv(name);
    return given != nullptr && given[0] != '\0' ? strtoull(given, nullptr, 10) : committed;
}

class DdsEntitiesParticipantCreation : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        domain_ = TestDomain_for("DdsEntitiesParticipantCreation");
        ASSERT_GE(domain_, 0) << "no test domain left";
        QELLog_setPrintFunction(DdsEntitiesParticipantTest_dropLine);
    }
    void TearDown() override { QELLog_setPrintFunction(QELLog_getDefaultPrintFunction()); }

    /*
     * Creation with its kth allocation failing (with exhaustion, every later one of the calling thread as well): a
     * whole participant or null; whether the kth allocation was reached.
     */
    bool attempt(uint64_t k, bool exhaustion = false)
    {
        DDS_DomainParticipantQos qos;
        LoopbackParticipant_initializeQos(factory_, {}, &qos);
        DDS_DomainParticipant *made;
        bool fired;
        g_databaseShutdownTimedOut = false;
        g_entryportLeftBehind = false;
        /* A participant's logger configuration may have put its own print function in place. */
        QELLog_setPrintFunction(DdsEntitiesParticipantTest_dropLine);
        {
            FailingHeapScope scope(k, exhaustion);
            made = DDS_DomainParticipantFactory_create_participant(factory_, domain_, &qos, nullptr, 0);
            fired = scope.end();
        }
        DDS_DomainParticipantQos_finalize(&qos);
        if (made != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_get_domain_id(made), domain_) << "k " << k;
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, made), DDS_RETCODE_OK) << "k " << k;
        }
        EXPECT_TRUE(made != nullptr || fired) << "failure reported with no allocation failed, k " << k;
        EXPECT_FALSE(g_databaseShutdownTimedOut) << "the database outlived the failure, k " << k;
        EXPECT_FALSE(g_entryportLeftBehind) << "an entry port outlived the failure, k " << k;
        return fired;
    }

    /*
     * Every allocation of the stretch first..last (the environment's first/last settings move it), each failing
     * alone, then a creation unarmed.
     */
    void sweepStretch(const char *firstSetting, uint64_t committedFirst, const char *lastSetting,
                      uint64_t committedLast)
    {
        const uint64_t first = DdsEntitiesParticipantTest_setting(firstSetting, committedFirst);
        const uint64_t last = DdsEntitiesParticipantTest_setting(lastSetting, committedLast);
        const uint64_t reached = FailingHeap_sweep([this, first, last](uint64_t k) {
            return k + first - 1 <= last && attempt(k + first - 1) && !HasFatalFailure();
        });
        EXPECT_EQ(reached, last - first + 1) << "the sweep stopped early";
        expectFactoryUnharmed();
    }

    /* The factory after the failures: a creation unarmed succeeds, in the same domain. */
    void expectFactoryUnharmed()
    {
        DDS_DomainParticipant *again = LoopbackParticipant_create(factory_, domain_, {});
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, again), DDS_RETCODE_OK);
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    int domain_ = -1;
};

/*
 * Creation makes a few thousand allocations, each attempt starting threads and sockets: the committed sweep takes a
 * stride over the first parts (database, transport configurator, the first steps of the
 * presentation participant).
 */
TEST_F(DdsEntitiesParticipantCreation, EachAllocationFailingAloneFailsCleanly)
{
    const uint64_t step = DdsEntitiesParticipantTest_setting("QEL_ALLOCFAIL_STEP", 37);
    const uint64_t last = DdsEntitiesParticipantTest_setting("QEL_ALLOCFAIL_LAST", 520);
    const uint64_t reached = FailingHeap_sweep(
        [this, last](uint64_t k) { return (last == 0 || k <= last) && attempt(k) && !HasFatalFailure(); }, step);
    EXPECT_GT(reached, 5u);
    expectFactoryUnharmed();
}

/* Every allocation of a stretch further on, through the builtin flow controllers' creation. */
TEST_F(DdsEntitiesParticipantCreation, EachAllocationOfTheFlowControllersFailingAloneFailsCleanly)
{
    sweepStretch("QEL_ALLOCFAIL_FLOW_FIRST", 535, "QEL_ALLOCFAIL_FLOW_LAST", 550);
}

/*
 * Every allocation of the stretch where the presentation part keeps its copies of the QoS, once the presentation
 * participant exists: that participant is shut down and deleted whole with the failure.
 */
TEST_F(DdsEntitiesParticipantCreation, EachAllocationOfThePresentationQosCopiesFailingAloneFailsCleanly)
{
    sweepStretch("QEL_ALLOCFAIL_QOS_FIRST", 878, "QEL_ALLOCFAIL_QOS_LAST", 896);
}

/* Every allocation of the stretch where the publish/subscribe service makes its tables. */
TEST_F(DdsEntitiesParticipantCreation, EachAllocationOfTheServiceTablesFailingAloneFailsCleanly)
{
    sweepStretch("QEL_ALLOCFAIL_SERVICE_FIRST", 1046, "QEL_ALLOCFAIL_SERVICE_LAST", 1066);
}

/*
 * Every allocation of the stretch where the publish/subscribe service makes its last tables (the remote topic
 * queries' and the partitions'): a table made without its first cursor is removed again.
 */
TEST_F(DdsEntitiesParticipantCreation, EachAllocationOfTheServiceLastTablesFailingAloneFailsCleanly)
{
    sweepStretch("QEL_ALLOCFAIL_SERVICE_LAST_TABLES_FIRST", 1416, "QEL_ALLOCFAIL_SERVICE_LAST_TABLES_LAST", 1440);
}

/*
 * Every allocation of the stretch where enabling adds the participant's first entry port and its receive thread: a
 * port whose thread cannot be had is removed again, not left bound with its owner waiting for its release.
 */
TEST_F(DdsEntitiesParticipantCreation, EachAllocationOfTheFirstEntryPortFailingAloneFailsCleanly)
{
    sweepStretch("QEL_ALLOCFAIL_ENTRYPORT_FIRST", 2244, "QEL_ALLOCFAIL_ENTRYPORT_LAST", 2258);
}

/*
 * With memory exhausted from the kth allocation on, the unwinding itself has none: each part's shutdown must reach
 * its tables without making its worker's cursors then. Through the publish/subscribe service's tables and the
 * discovery manager's, at a stride.
 */
TEST_F(DdsEntitiesParticipantCreation, MemoryExhaustedFromEachAllocationFailsCleanly)
{
    const uint64_t step = DdsEntitiesParticipantTest_setting("QEL_ALLOCFAIL_EXHAUSTION_STEP", 97);
    const uint64_t last = DdsEntitiesParticipantTest_setting("QEL_ALLOCFAIL_EXHAUSTION_LAST", 1650);
    const uint64_t reached = FailingHeap_sweep(
        [this, last](uint64_t k) { return k <= last && attempt(k, true) && !HasFatalFailure(); }, step);
    EXPECT_EQ(reached, (last - 1) / step + 1);
    expectFactoryUnharmed();
}

} // namespace
