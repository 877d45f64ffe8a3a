#include <stddef.h>

#include "SrWriterServiceFixture.h"

#include "commend/SrWriterServiceLogI.h"

namespace {

class SrWriterTablesTest : public SrWriterFixture {};

TEST(SrWriterServiceLog, CodesAreInTheWriterRangeAndUniqueInTheModule)
{
    std::vector<uint32_t> all = {
#define COMMEND_TEST_CODE(NAME, CODE, FORMAT) CODE,
        COMMEND_LOG_MESSAGES(COMMEND_TEST_CODE) COMMEND_LOG_MESSAGES_BE_WRITER(COMMEND_TEST_CODE)
#undef COMMEND_TEST_CODE
    };
    const std::vector<uint32_t> own = {
#define COMMEND_TEST_CODE(NAME, CODE, FORMAT) CODE,
        COMMEND_LOG_MESSAGES_SR_WRITER(COMMEND_TEST_CODE)
#undef COMMEND_TEST_CODE
    };
    for (uint32_t code : own) {
        EXPECT_GE(code, 0x20b0500u);
        EXPECT_LE(code, 0x20b06ffu);
    }
    all.insert(all.end(), own.begin(), own.end());
    for (size_t i = 0; i < all.size(); ++i) {
        for (size_t j = i + 1; j < all.size(); ++j) {
            EXPECT_NE(all[i], all[j]);
        }
    }
}

TEST_F(SrWriterTablesTest, EachMissingArgumentIsRefused)
{
    COMMENDSrWriterServiceProperty property = COMMEND_SR_WRITER_SERVICE_PROPERTY_DEFAULT;
    struct Case {
        bool database, facade, property, area, worker;
    };
    const Case cases[] = {{false, true, true, true, true},
                          {true, false, true, true, true},
                          {true, true, false, true, true},
                          {true, true, true, false, true},
                          {true, true, true, true, false}};
    for (const Case &c : cases) {
        SrWriterLogCapture log;
        EXPECT_EQ(nullptr, COMMENDSrWriterService_new(c.database ? database : nullptr, c.facade ? &facade : nullptr,
                                                      c.property ? &property : nullptr, c.area ? tableArea : nullptr,
                                                      c.worker ? worker : nullptr));
        EXPECT_TRUE(log.contains("!precondition\n"));
    }
}

TEST_F(SrWriterTablesTest, OperationTableHoldsTheBuiltOperationsInTheirSlots)
{
    makeService();
    const COMMENDWriterService &base = service->base;
    /* The presentation layer reads the table by position: each operation sits in its slot. */
    const size_t slot = sizeof(void (*)(void));
    struct Row {
        size_t offset;
        bool filled;
        int position;
    };
    const Row rows[] = {
        {offsetof(COMMENDWriterService, createWriter), base.createWriter == COMMENDSrWriterService_createWriter, 0},
        {offsetof(COMMENDWriterService, setWriterProperty),
         base.setWriterProperty == COMMENDSrWriterService_setWriterProperty, 1},
        {offsetof(COMMENDWriterService, destroyWriter), base.destroyWriter == COMMENDSrWriterService_destroyWriter, 2},
        {offsetof(COMMENDWriterService, shutdown), base.shutdown == COMMENDSrWriterService_shutdown, 9},
        {offsetof(COMMENDWriterService, deleteService), base.deleteService == COMMENDSrWriterService_delete, 10},
        {offsetof(COMMENDWriterService, getMatchedDestinations),
         base.getMatchedDestinations == COMMENDSrWriterService_getMatchedDestinations, 11},
        {offsetof(COMMENDWriterService, getLocalWriterStatistics),
         base.getLocalWriterStatistics == COMMENDSrWriterService_getLocalWriterStatistics, 12},
        {offsetof(COMMENDWriterService, getMatchedSubscriptionStatistics),
         base.getMatchedSubscriptionStatistics == COMMENDSrWriterService_getMatchedSubscriptionStatistics, 13},
        {offsetof(COMMENDWriterService, getMatchedSubscriptionStatisticsByLocator),
         base.getMatchedSubscriptionStatisticsByLocator ==
             COMMENDSrWriterService_getMatchedSubscriptionStatisticsByLocator,
         14},
        {offsetof(COMMENDWriterService, setLocalWriterStatistics),
         base.setLocalWriterStatistics == COMMENDSrWriterService_setLocalWriterStatistics, 15},
        {offsetof(COMMENDWriterService, setMatchedSubscriptionStatistics),
         base.setMatchedSubscriptionStatistics == COMMENDSrWriterService_setMatchedSubscriptionStatistics, 16},
        {offsetof(COMMENDWriterService, setMatchedSubscriptionStatisticsByLocator),
         base.setMatchedSubscriptionStatisticsByLocator ==
             COMMENDSrWriterService_setMatchedSubscriptionStatisticsByLocator,
         17},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(row.position * slot, row.offset) << row.position;
        EXPECT_TRUE(row.filled) << row.position;
    }
    /* Every listener carries the service. */
    EXPECT_EQ(service, service->sendHeartbeatListener.service);
    EXPECT_EQ(service, service->sendWindowListener.service);
    EXPECT_EQ(service, service->submessageListener.service);
}

TEST_F(SrWriterTablesTest, PerWorkerArraysHoldNFourNAndNEmptyReferences)
{
    const int32_t counts[] = {1, 3, 16};
    for (int32_t n : counts) {
        makeService(n);
        struct Array {
            REDAObjectPerWorker *slot;
            int32_t length;
        };
        const Array arrays[] = {{service->destinationArray, n},
                                {service->largeDestinationArray, 4 * n},
                                {service->secondDestinationArray, n}};
        EXPECT_EQ(4 * n, service->largeDestinationsPerWorker);
        for (const Array &array : arrays) {
            const REDAWeakReference *references =
                (const REDAWeakReference *)REDAWorker_assertObject(worker, array.slot);
            ASSERT_NE(nullptr, references);
            for (int32_t i = 0; i < array.length; ++i) {
                EXPECT_EQ(nullptr, references[i].manager);
                EXPECT_EQ(-1, references[i].slot);
                EXPECT_EQ(0u, references[i].epoch);
            }
        }
        COMMENDSrWriterService_shutdown(&service->base, worker);
        REDADatabase_cleanup(database, nullptr, worker);
        COMMENDSrWriterService_delete(&service->base, worker);
        service = nullptr;
    }
}

TEST_F(SrWriterTablesTest, FailureAtTheThirdTableLeavesNoTableBehind)
{
    /* The tables of the database: the records of its table of tables. */
    auto tableCount = [this]() {
        REDACursor *tables = (REDACursor *)REDAWorker_assertObject(worker, database->tableOfTablesCursors);
        EXPECT_TRUE(REDACursor_start(tables, nullptr));
        const int32_t count = REDACursor_getTableRecordCount(tables);
        REDACursor_finish(tables);
        return count;
    };
    REDADatabase_cleanup(database, nullptr, worker);
    const int32_t before = tableCount();
    /* A growth the record pool refuses makes "srw group", the third table, fail. */
    COMMENDSrWriterServiceProperty property = COMMEND_SR_WRITER_SERVICE_PROPERTY_DEFAULT;
    property.groupGrowth.initial = 0;
    {
        SrWriterLogCapture log;
        EXPECT_EQ(nullptr, COMMENDSrWriterService_new(database, &facade, &property, tableArea, worker));
        EXPECT_TRUE(log.contains("!create table srw group\n"));
    }
    REDADatabase_cleanup(database, nullptr, worker);
    EXPECT_EQ(before, tableCount());
    makeService();
    EXPECT_EQ(before + 5, tableCount());
}

TEST_F(SrWriterTablesTest, DeleteOfNullAndShutdownOfAFailedServiceAreHarmless)
{
    EXPECT_TRUE(COMMENDSrWriterService_delete(nullptr, worker));
    EXPECT_TRUE(COMMENDSrWriterService_shutdown(nullptr, worker));
}

TEST_F(SrWriterTablesTest, WritersLeftAtShutdownAreFinalizedAfterTheServiceIsGone)
{
    makeService();
    writerProperty.multicastRepairThreshold = 4;
    ASSERT_TRUE(createWriter(&writerProperty));
    ASSERT_TRUE(COMMENDSrWriterService_shutdown(&service->base, worker));
    COMMENDSrWriterService_delete(&service->base, worker);
    service = nullptr;
    /* The clean-up finalizes the writer's record: its arrays, pools and destination group (the sanitizers watch). */
    REDADatabase_cleanup(database, nullptr, worker);
    /* A new service over the same database finds every name free. */
    makeService();
}

} // namespace
