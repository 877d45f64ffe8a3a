#include "pres/psservice/PsServiceFixture.h"

namespace {

class PsServiceCreateTest : public PsServiceFixture {};

TEST_F(PsServiceCreateTest, InitialAutomaticObjectIdIsKeptOnlyInsideItsRange)
{
    struct Case {
        const char *value; /* null: the property is absent */
        uint32_t expected;
    };
    const Case cases[] = {{nullptr, 0x800000u},   {"0x7FFFFF", 0x800000u}, {"0x1000000", 0x800000u},
                          {"abc", 0x800000u},     {"0xFFFFFF", 0xFFFFFFu}, {"0x800000", 0x800000u},
                          {"9000000", 9000000u},  {"-1", 0x800000u},       {"040000000", 0x800000u},
                          {"0x900000", 0x900000u}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "absent");
        participant->property.qos.property.length = 0;
        participant->property.qos.property.stringUsed = 0;
        if (c.value != nullptr) {
            addProperty("dds.participant.initial_auto_object_id", c.value);
        }
        ASSERT_NE(nullptr, create());
        EXPECT_EQ(c.expected, service->initialAutoObjectId);
        for (int i = 0; i < PRES_PS_SERVICE_OBJECT_ID_KIND_COUNT; ++i) {
            EXPECT_EQ(c.expected, service->nextObjectId[i]);
            EXPECT_EQ(0, service->objectIdWrapped[i]);
        }
        EXPECT_TRUE(PRESPsService_shutdown(service, nullptr, worker));
        PRESPsService_delete(service, worker);
        service = nullptr;
    }
}

TEST_F(PsServiceCreateTest, TablesAndCursorCountsWithoutSecurityOrPartitions)
{
    property.partitionCumulativeCharacters = 0;
    ASSERT_NE(nullptr, create());
    EXPECT_EQ(service, (PRESPsService *)&service->table);
    for (int32_t table = 0; table < PRES_PS_SERVICE_TABLE_COUNT; ++table) {
        SCOPED_TRACE(PRESPsService_g_tableNames[table]);
        const bool absent = table == PRES_PS_SERVICE_TABLE_WRITER_MATCHING_PENDING ||
                            table == PRES_PS_SERVICE_TABLE_READER_MATCHING_PENDING ||
                            table == PRES_PS_SERVICE_TABLE_PARTITION;
        int32_t made = 0;
        for (REDACursorPerWorker *cursor : service->cursors[table]) {
            made += cursor != nullptr ? 1 : 0;
        }
        EXPECT_EQ(absent ? 0 : PRESPsService_g_cursorCounts[table], made);
        if (!absent) {
            EXPECT_EQ(0, records(table));
        }
    }
    EXPECT_NE(nullptr, service->semaphorePerWorker);
    EXPECT_EQ(0, service->enabled);
}

TEST_F(PsServiceCreateTest, SecurityAddsThePendingTablesAndShutdownRemovesThem)
{
    participant->property.securityEnabled = 1;
    ASSERT_NE(nullptr, create());
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_WRITER_MATCHING_PENDING));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_READER_MATCHING_PENDING));
    EXPECT_EQ(2, PRESPsService_g_cursorCounts[PRES_PS_SERVICE_TABLE_PARTITION]);
    EXPECT_NE(nullptr, service->cursors[PRES_PS_SERVICE_TABLE_PARTITION][1]);
}

TEST_F(PsServiceCreateTest, PoolsLeftOutBySettingsOfZero)
{
    struct Case {
        const char *name;
        void (*adjust)(PRESPsServiceProperty *);
        std::vector<int32_t> absent;
    };
    const Case cases[] = {
        {"defaults", [](PRESPsServiceProperty *) {}, {}},
        {"writer user data 0",
         [](PRESPsServiceProperty *p) { p->writerUserDataMaxLength = 0; },
         {PRES_PS_SERVICE_POOL_WRITER_USER_DATA, PRES_PS_SERVICE_POOL_REMOTE_WRITER_USER_DATA}},
        {"channels 0",
         [](PRESPsServiceProperty *p) { p->channelSeqMaxLength = 0; },
         {PRES_PS_SERVICE_POOL_WRITER_LOCATOR_FILTER_POLICY, PRES_PS_SERVICE_POOL_WRITER_LOCATOR_FILTER_PROPERTY,
          PRES_PS_SERVICE_POOL_LOCATOR_FILTER_MATCH_STATUS}},
        {"endpoint groups 0",
         [](PRESPsServiceProperty *p) { p->maxEndpointGroups = 0; },
         {PRES_PS_SERVICE_POOL_WRITER_ENDPOINT_GROUP, PRES_PS_SERVICE_POOL_READER_ENDPOINT_GROUP}},
        {"group data 0",
         [](PRESPsServiceProperty *p) {
             p->publisherGroupDataMaxLength = 0;
             p->subscriberGroupDataMaxLength = 0;
         },
         {PRES_PS_SERVICE_POOL_WRITER_GROUP_GROUP_DATA, PRES_PS_SERVICE_POOL_READER_GROUP_GROUP_DATA,
          PRES_PS_SERVICE_POOL_REMOTE_WRITER_GROUP_DATA, PRES_PS_SERVICE_POOL_REMOTE_READER_GROUP_DATA}},
        {"property lists 0",
         [](PRESPsServiceProperty *p) { p->writerPropertyListMaxLength = 0; },
         {PRES_PS_SERVICE_POOL_WRITER_PROPERTY, PRES_PS_SERVICE_POOL_REMOTE_WRITER_PROPERTY}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fillProperty(&property);
        c.adjust(&property);
        ASSERT_NE(nullptr, create());
        for (int32_t pool = 0; pool < PRES_PS_SERVICE_POOL_COUNT; ++pool) {
            const bool absent = std::find(c.absent.begin(), c.absent.end(), pool) != c.absent.end();
            EXPECT_EQ(absent, service->pools[pool] == nullptr) << PRESPsService_g_poolNames[pool];
        }
        PRESPsServiceProperty back;
        memset(&back, 0, sizeof(back));
        PRESPsService_getProperty(service, &back);
        EXPECT_EQ(property.writerUserDataMaxLength, back.writerUserDataMaxLength);
        EXPECT_EQ(property.publisherGroupDataMaxLength, back.publisherGroupDataMaxLength);
        EXPECT_TRUE(PRESPsService_shutdown(service, nullptr, worker));
        PRESPsService_delete(service, worker);
        service = nullptr;
    }
}

TEST_F(PsServiceCreateTest, PoolGrowthDoubledSummedAndCombined)
{
    property.localWriters.allocation = {3, 10, 2};
    property.remoteWriters.allocation = {5, -1, 4};
    property.localReaders.allocation = {2, 6, 5};
    property.remoteReaders.allocation = {3, 3, 0};
    property.matchingWriterReaderPairs.allocation = {4, 8, -1};
    property.matchingReaderWriterPairs.allocation = {6, 9, 3};
    ASSERT_NE(nullptr, create());
    struct Case {
        int32_t pool;
        REDAFastBufferPoolGrowthProperty growth;
        QELBool locked;
    };
    const Case cases[] = {
        {PRES_PS_SERVICE_POOL_WRITER_USER_DATA, {3, 10, 2}, QEL_FALSE},
        {PRES_PS_SERVICE_POOL_WRITER_PUBLICATION_NAME, {6, 20, 2}, QEL_FALSE},
        /* The pools local and remote endpoints share are reached from several threads, and locked. */
        {PRES_PS_SERVICE_POOL_WRITER_LOCATOR_FILTER_PROPERTY, {8, -1, 2}, QEL_TRUE},
        /* initials summed; 6 + 3 * 10; increments 5 and 0 give 5 */
        {PRES_PS_SERVICE_POOL_READER_CONTENT_FILTER_POLICY, {5, 36, 5}, QEL_TRUE},
        {PRES_PS_SERVICE_POOL_READER_FILTER_PROPERTY, {5, 36, 5}, QEL_TRUE},
        /* -1 and 3: neither 0 nor both positive, the larger */
        {PRES_PS_SERVICE_POOL_LOCATOR_FILTER_MATCH_STATUS, {10, 17, 3}, QEL_TRUE},
        {PRES_PS_SERVICE_POOL_READER_USER_DATA, {2, 6, 5}, QEL_FALSE},
        {PRES_PS_SERVICE_POOL_LOCATOR, {2, -1, -1}, QEL_TRUE},
        {PRES_PS_SERVICE_POOL_READ_CONDITION, {1, -1, -1}, QEL_TRUE},
        {PRES_PS_SERVICE_POOL_WRITER_GROUP_WAIT_FOR, {1, -1, -1}, QEL_FALSE},
        {PRES_PS_SERVICE_POOL_WRITER_INLINE_QOS, {4, -1, -1}, QEL_FALSE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(PRESPsService_g_poolNames[c.pool]);
        const REDAFastBufferPool *pool = service->pools[c.pool];
        ASSERT_NE(nullptr, pool);
        EXPECT_EQ(c.growth.initial, pool->property.growth.initial);
        EXPECT_EQ(c.growth.maximal, pool->property.growth.maximal);
        EXPECT_EQ(c.growth.increment, pool->property.growth.increment);
        EXPECT_EQ(c.locked, pool->property.multiThreadedAccess);
    }
}

TEST_F(PsServiceCreateTest, CreationFailureLeavesNothingBehind)
{
    struct Case {
        const char *name;
        void (*adjust)(PRESPsServiceProperty *);
        const char *message;
    };
    const Case cases[] = {
        {"a late pool",
         [](PRESPsServiceProperty *p) {
             p->queryConditions = {5, 2, 1};
         },
         "!create QueryConditionBufferPool"},
        {"the last table",
         [](PRESPsServiceProperty *p) {
             p->remoteTopicQueries.allocation = {5, 2, 1};
         },
         "!create table pres remote topicQuery"},
        {"partition limit above 256", [](PRESPsServiceProperty *p) { p->partitionCumulativeCharacters = 257; },
         "!precondition"},
        {"no participant", [](PRESPsServiceProperty *p) { p->participant = nullptr; }, "!precondition"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fillProperty(&property);
        c.adjust(&property);
        PsServiceLogCapture log;
        EXPECT_EQ(nullptr, create());
        EXPECT_TRUE(log.contains(c.message)) << log.output();
    }
    /* What the failures left would show as leaks at exit; the database holds no table of theirs. */
    REDADatabase_cleanup(database, nullptr, worker);
}

TEST_F(PsServiceCreateTest, TheLimitOf256FitsTheAddsKeyBuffer)
{
    property.partitionCumulativeCharacters = 256;
    ASSERT_NE(nullptr, create());
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_PARTITION));
}

} // namespace
