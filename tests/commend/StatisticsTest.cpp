#include <gtest/gtest.h>
#include <string.h>

#include "commend/Statistics.h"
#include "reda/Cursor.h"
#include "reda/Database.h"
#include "reda/OrderedDataType.h"
#include "reda/WeakReference.h"
#include "reda/Worker.h"
#include "support/WorkerDatabase.h"

namespace {

int compareRemoteKey(const void *left, const void *right)
{
    const COMMENDRemoteEndpointKey *a = static_cast<const COMMENDRemoteEndpointKey *>(left);
    const COMMENDRemoteEndpointKey *b = static_cast<const COMMENDRemoteEndpointKey *>(right);
    if (a->localObjectId != b->localObjectId) {
        return a->localObjectId < b->localObjectId ? -1 : 1;
    }
    const int cmp = memcmp(a->remoteGuid, b->remoteGuid, sizeof(a->remoteGuid));
    return cmp < 0 ? -1 : (cmp > 0 ? 1 : 0);
}

const COMMENDStatisticsAccess kAccess = {0x20u,
                                         "ber reader",
                                         "ber remoteWriter",
                                         "copyReadWriteArea of local BER stats",
                                         nullptr,
                                         "copyReadWriteArea of local BER stats"};

/* A local-reader table and a remote-writer table whose read-write areas point at statistics records. */
class StatisticsTest : public ::testing::Test, protected WorkerDatabase {
protected:
    void SetUp() override
    {
        openWorkerDatabase(16, "statisticsTest");
        area = createArea(10);
        ASSERT_NE(nullptr, database);
        REDAOrderedDataType_define(&localKey, 4, 4, REDAOrderedDataType_compareUInt, nullptr);
        REDAOrderedDataType_define(&remoteKey, (int32_t)sizeof(COMMENDRemoteEndpointKey), 4, compareRemoteKey,
                                   nullptr);
        REDAOrderedDataType_define(&readOnly, 4, 4, REDAOrderedDataType_compareUInt, nullptr);
        REDAOrderedDataType_define(&readWrite, (int32_t)sizeof(void *), 8, nullptr, nullptr);
        REDAFastBufferPoolGrowthProperty growth = {4, -1, -1};
        ASSERT_TRUE(REDADatabase_createTable(database, &localTable, "ber reader", &localKey, &readOnly, &readWrite,
                                             nullptr, area, nullptr, nullptr, nullptr, nullptr, &growth, nullptr,
                                             worker));
        ASSERT_TRUE(REDADatabase_createTable(database, &remoteTable, "ber remoteWriter", &remoteKey, &readOnly,
                                             &readWrite, nullptr, area, nullptr, nullptr, nullptr, nullptr, &growth,
                                             nullptr, worker));
        localCursors = REDADatabase_createCursorPerWorker(database, &localTable);
        remoteCursors = REDADatabase_createCursorPerWorker(database, &remoteTable);
        ASSERT_NE(nullptr, localCursors);
        ASSERT_NE(nullptr, remoteCursors);

        memset(&local, 0, sizeof(local));
        memset(&otherLocal, 0, sizeof(otherLocal));
        memset(remote, 0, sizeof(remote));
        addLocal(7, &local, &localHandle);
        addLocal(8, &otherLocal, &otherHandle);
        addRemote(7, 0xA1, &remote[0]);
        addRemote(7, 0xB2, &remote[1]);
        addRemote(8, 0xC3, &remote[2]);
    }
    void TearDown() override
    {
        const REDAWeakReference *tables[] = {&localTable, &remoteTable};
        for (const REDAWeakReference *table : tables) {
            REDACursor *cursor = REDACursorPerWorker_assertCursor(table == &localTable ? localCursors : remoteCursors, worker);
            ASSERT_TRUE(REDACursor_start(cursor, nullptr));
            REDACursor_removeTable(cursor, nullptr, nullptr);
            REDACursor_finish(cursor);
        }
        REDADatabase_destroyCursorPerWorker(database, localCursors, worker);
        REDADatabase_destroyCursorPerWorker(database, remoteCursors, worker);
        QELBool empty = QEL_FALSE;
        REDADatabase_cleanup(database, &empty, worker);
        closeWorkerDatabase();
    }
    void addLocal(uint32_t objectId, void *statistics, REDAWeakReference *handle)
    {
        REDACursor *cursor = REDACursorPerWorker_assertCursor(localCursors, worker);
        ASSERT_TRUE(REDACursor_start(cursor, nullptr));
        ASSERT_TRUE(REDACursor_assertRecordWithReadWriteArea(cursor, nullptr, nullptr, handle, &objectId, &objectId,
                                                             &statistics, area));
        REDACursor_finish(cursor);
    }
    static COMMENDRemoteEndpointKey keyOf(uint32_t objectId, uint8_t guidByte)
    {
        COMMENDRemoteEndpointKey key;
        memset(&key, 0, sizeof(key));
        key.localObjectId = objectId;
        memset(key.remoteGuid, guidByte, sizeof(key.remoteGuid));
        return key;
    }
    void addRemote(uint32_t objectId, uint8_t guidByte, void *statistics)
    {
        COMMENDRemoteEndpointKey key = keyOf(objectId, guidByte);
        REDACursor *cursor = REDACursorPerWorker_assertCursor(remoteCursors, worker);
        ASSERT_TRUE(REDACursor_start(cursor, nullptr));
        ASSERT_TRUE(REDACursor_assertRecordWithReadWriteArea(cursor, nullptr, nullptr, nullptr, &key, &objectId,
                                                             &statistics, area));
        REDACursor_finish(cursor);
    }

    REDAExclusiveArea *area = nullptr;
    REDAOrderedDataType localKey, remoteKey, readOnly, readWrite;
    REDAWeakReference localTable, remoteTable;
    REDACursorPerWorker *localCursors = nullptr;
    REDACursorPerWorker *remoteCursors = nullptr;
    REDAWeakReference localHandle, otherHandle;
    COMMENDLocalReaderStatistics local, otherLocal;
    COMMENDMatchedPublicationStatistics remote[3];
};

} // namespace

TEST(StatisticsCounter, AddCarriesAcrossTheLowWord)
{
    COMMENDStatisticsCounter counter = {0xFFFFFFFFull, 0xFFFFFFFFull};
    COMMENDStatisticsCounter_add(&counter, 2);
    EXPECT_EQ(0x100000001ull, counter.total);
    EXPECT_EQ(0x100000001ull, counter.change);
}

TEST_F(StatisticsTest, GetClearingChangesKeepsTotals)
{
    COMMENDStatisticsCounter_add(&local.receivedSampleCount, 3);
    COMMENDStatisticsCounter_add(&local.rejectedSampleCount, 1);
    COMMENDLocalReaderStatistics out;
    memset(&out, 0xEE, sizeof(out));
    ASSERT_TRUE(COMMENDStatistics_getLocal(&kAccess, localCursors, &out, (int32_t)sizeof(out),
                                           COMMEND_LOCAL_READER_STATISTICS_COUNTERS, &localHandle, QEL_TRUE, worker));
    EXPECT_EQ(3u, out.receivedSampleCount.change);
    EXPECT_EQ(1u, out.rejectedSampleCount.change);
    ASSERT_TRUE(COMMENDStatistics_getLocal(&kAccess, localCursors, &out, (int32_t)sizeof(out),
                                           COMMEND_LOCAL_READER_STATISTICS_COUNTERS, &localHandle, QEL_FALSE,
                                           worker));
    EXPECT_EQ(3u, out.receivedSampleCount.total);
    EXPECT_EQ(0u, out.receivedSampleCount.change);
    EXPECT_EQ(1u, out.rejectedSampleCount.total);
    EXPECT_EQ(0u, out.rejectedSampleCount.change);
}

TEST_F(StatisticsTest, SetThenGetGivesTheSameRecordFurtherFieldsIncluded)
{
    COMMENDMatchedPublicationStatistics in;
    memset(&in, 0, sizeof(in));
    COMMENDStatisticsCounter_add(&in.receivedGapBytes, 44);
    in.lastReceivedSn.low = 9;
    in.further.high = 3;
    uint32_t guid[4];
    memset(guid, 0xB2, sizeof(guid));
    ASSERT_TRUE(COMMENDStatistics_setMatched(&kAccess, localCursors, remoteCursors, &in, (int32_t)sizeof(in), guid,
                                             &localHandle, worker));
    EXPECT_EQ(0, memcmp(&in, &remote[1], sizeof(in)));
    COMMENDMatchedPublicationStatistics out;
    memset(&out, 0, sizeof(out));
    ASSERT_TRUE(COMMENDStatistics_getMatched(&kAccess, localCursors, remoteCursors, &out, (int32_t)sizeof(out),
                                             COMMEND_MATCHED_PUBLICATION_STATISTICS_COUNTERS, guid, &localHandle,
                                             QEL_FALSE, worker));
    EXPECT_EQ(0, memcmp(&in, &out, sizeof(in)));

    COMMENDLocalReaderStatistics localIn;
    memset(&localIn, 0x11, sizeof(localIn));
    ASSERT_TRUE(COMMENDStatistics_setLocal(&kAccess, localCursors, &localIn, (int32_t)sizeof(localIn), &localHandle,
                                           worker));
    EXPECT_EQ(0, memcmp(&localIn, &local, sizeof(localIn)));
}

TEST_F(StatisticsTest, MatchedGetFindsOnlyTheLocalEndpointsOwnRemotes)
{
    COMMENDStatisticsCounter_add(&remote[2].receivedSampleCount, 5);
    uint32_t otherGuid[4];
    memset(otherGuid, 0xC3, sizeof(otherGuid));
    COMMENDMatchedPublicationStatistics out;
    memset(&out, 0x5A, sizeof(out));
    COMMENDMatchedPublicationStatistics untouched = out;
    /* 0xC3 is matched with reader 8, not 7: success and the output as it was. */
    ASSERT_TRUE(COMMENDStatistics_getMatched(&kAccess, localCursors, remoteCursors, &out, (int32_t)sizeof(out),
                                             COMMEND_MATCHED_PUBLICATION_STATISTICS_COUNTERS, otherGuid,
                                             &localHandle, QEL_TRUE, worker));
    EXPECT_EQ(0, memcmp(&untouched, &out, sizeof(out)));
    ASSERT_TRUE(COMMENDStatistics_getMatched(&kAccess, localCursors, remoteCursors, &out, (int32_t)sizeof(out),
                                             COMMEND_MATCHED_PUBLICATION_STATISTICS_COUNTERS, otherGuid,
                                             &otherHandle, QEL_TRUE, worker));
    EXPECT_EQ(5u, out.receivedSampleCount.total);
    EXPECT_EQ(0u, remote[2].receivedSampleCount.change);
    EXPECT_EQ(5u, remote[2].receivedSampleCount.total);
}

TEST_F(StatisticsTest, StaleHandleFails)
{
    REDAWeakReference stale = localHandle;
    stale.epoch += 1;
    COMMENDLocalReaderStatistics out;
    EXPECT_FALSE(COMMENDStatistics_getLocal(&kAccess, localCursors, &out, (int32_t)sizeof(out),
                                            COMMEND_LOCAL_READER_STATISTICS_COUNTERS, &stale, QEL_FALSE, worker));
    uint32_t guid[4];
    memset(guid, 0xA1, sizeof(guid));
    COMMENDMatchedPublicationStatistics matched;
    EXPECT_FALSE(COMMENDStatistics_getMatched(&kAccess, localCursors, remoteCursors, &matched,
                                              (int32_t)sizeof(matched), COMMEND_MATCHED_PUBLICATION_STATISTICS_COUNTERS,
                                              guid, &stale, QEL_FALSE, worker));
}
