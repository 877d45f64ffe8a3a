#include <gtest/gtest.h>

#include <vector>

#include "pres/common/PRESLog.h"
#include "pres/readerqueue/DurableReaderFixture.h"
#include "support/FailingHeap.h"
#include "support/OdbcTestDatabase.h"

/*
 * A durable reader's state in a database (SQLite through ODBC) short of
 * memory: the connection, the virtual reader with its tables, and the
 * virtual writers it persists are made whole or not at all, and what was
 * persisted before is restored by the next reader.
 */
namespace {

int ReaderQueueDurableStateAllocationFailure_drop(const char *)
{
    return 0;
}

/* Every presentation line enabled, so that the failure logs run too, and printed nowhere. */
class ReaderQueueDurableStateAllocationFailureQuiet {
public:
    ReaderQueueDurableStateAllocationFailureQuiet()
    {
        saved_ = PRESLog_g_masks;
        PRESLog_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_STATUS_ALL);
        QELLog_setPrintFunction(ReaderQueueDurableStateAllocationFailure_drop);
    }
    ~ReaderQueueDurableStateAllocationFailureQuiet()
    {
        QELLog_setPrintFunction(nullptr);
        PRESLog_setMasks(saved_.submoduleMask, saved_.verbosityMask);
    }

private:
    QELLogModuleMasks saved_;
};

const char *const ReaderQueueDurableStateAllocationFailure_dsn = OdbcTestDatabase::sqliteDsn;

/* The durable sequence numbers a reader holds for virtual writers 1 to 3 (-1: none). */
std::vector<int64_t> ReaderQueueDurableStateAllocationFailure_held(const DurableReader &durable)
{
    std::vector<int64_t> numbers;
    for (uint32_t id = 1; id <= 3; ++id) {
        const MIGRtpsGuid guid = VirtualWriterFixture_guid(id, 0xF00Du);
        const PRESReaderQueueVirtualWriter *w =
            durable.list != nullptr ? PRESReaderQueueVirtualWriterList_findVirtualWriter(durable.list, &guid) : nullptr;
        numbers.push_back(w != nullptr ? REDASequenceNumber_toInt64(&w->durableVirtualSn) : -1);
    }
    return numbers;
}

TEST(ReaderQueueDurableStateAllocationFailure, AReaderAndItsTablesAreMadeWholeOrNotAtAll)
{
    OdbcTestDatabase::instance().resetSqlite(ReaderQueueDurableStateAllocationFailure_dsn);
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep(
            [&](uint64_t k) {
                ReaderQueueDurableStateAllocationFailureQuiet quiet;
                bool fired;
                {
                    FailingHeapScope scope(k, andAllLater);
                    DurableReader durable(ReaderQueueDurableStateAllocationFailure_dsn, 0, QEL_FALSE);
                    fired = scope.end();
                    EXPECT_TRUE(durable.reader != nullptr || fired) << "k " << k;
                }
                /* Memory back, a reader is made over whatever the failed one left. */
                DurableReader durable(ReaderQueueDurableStateAllocationFailure_dsn, 0, QEL_FALSE);
                EXPECT_NE(durable.reader, nullptr) << "k " << k;
                return fired;
            },
            3);
        EXPECT_GT(reached, 5u);
    }
}

/* A reader restoring its state short of memory restores it whole or not at all, and leaves it for the next. */
TEST(ReaderQueueDurableStateAllocationFailure, ARestoreShortOfMemoryLeavesTheStateForTheNext)
{
    OdbcTestDatabase::instance().resetSqlite(ReaderQueueDurableStateAllocationFailure_dsn);
    {
        DurableReader first(ReaderQueueDurableStateAllocationFailure_dsn, 0, QEL_FALSE);
        ASSERT_NE(first.reader, nullptr);
        for (uint32_t id = 1; id <= 3; ++id) {
            PRESReaderQueueVirtualWriter *w = first.writer(id);
            ASSERT_NE(w, nullptr);
            w->durableVirtualSn = VirtualWriterFixture_sn(10 * id);
            ASSERT_TRUE(PRESReaderQueueVirtualReader_persistVirtualWriter(first.reader, w, QEL_TRUE));
        }
    }
    const std::vector<int64_t> persisted = {10, 20, 30};
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep(
            [&](uint64_t k) {
                ReaderQueueDurableStateAllocationFailureQuiet quiet;
                bool fired;
                {
                    FailingHeapScope scope(k, andAllLater);
                    DurableReader durable(ReaderQueueDurableStateAllocationFailure_dsn, 0, QEL_TRUE);
                    fired = scope.end();
                    if (durable.reader != nullptr) {
                        EXPECT_EQ(ReaderQueueDurableStateAllocationFailure_held(durable), persisted) << "k " << k;
                    } else {
                        EXPECT_TRUE(fired) << "k " << k;
                    }
                }
                DurableReader durable(ReaderQueueDurableStateAllocationFailure_dsn, 0, QEL_TRUE);
                EXPECT_NE(durable.reader, nullptr) << "k " << k;
                EXPECT_EQ(ReaderQueueDurableStateAllocationFailure_held(durable), persisted) << "k " << k;
                return fired;
            },
            3);
        EXPECT_GT(reached, 5u);
    }
}

} // namespace
