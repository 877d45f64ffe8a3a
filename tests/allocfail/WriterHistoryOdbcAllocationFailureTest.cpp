#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "log/Log.h"
#include "support/FailingHeap.h"
#include "writer_history/OdbcPluginFixture.h"

namespace {

int WriterHistoryOdbcAllocationFailure_dropLine(const char *)
{
    return 0;
}

/* Copies a file, or removes the destination when there is no source. */
void WriterHistoryOdbcAllocationFailure_copyFile(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        unlink(to.c_str());
        return;
    }
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
}

/*
 * A keyed writer's history on the SQLite database through unixODBC, its state in the tables or in memory, its
 * caches starting at one record so that adds grow them. The rows in the tables are what a restart gives back; the
 * database of a history of three samples of two instances is kept aside once and put back for every attempt.
 */
class WriterHistoryOdbcAllocationFailure : public OdbcOneHistoryTest {
protected:
    void SetUp() override
    {
        OdbcOneHistoryTest::SetUp();
        property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
        property_.initialSamples = 1;
        property_.initialInstances = 0;
        attributes_.set("sample_cache_init_size", "1");
        attributes_.set("instance_cache_init_size", "0");
        QELLog_setPrintFunction(WriterHistoryOdbcAllocationFailure_dropLine);
    }
    void TearDown() override
    {
        OdbcOneHistoryTest::TearDown();
        for (const char *ending : {"", "-wal", "-shm"}) {
            unlink((snapshotFile() + ending).c_str());
        }
        QELLog_setPrintFunction(nullptr);
    }
    static std::string databaseFile() { return OdbcTestDatabase::instance().sqliteFile(OdbcTestDatabase::sqliteDsn); }
    static std::string snapshotFile() { return databaseFile() + ".kept"; }
    void destroy()
    {
        if (history_ != nullptr) {
            EXPECT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history_));
            history_ = nullptr;
        }
    }
    /* An empty database for a history that keeps its state in the tables or in memory. */
    void emptyDatabase(bool inMemoryState)
    {
        destroy();
        OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
        attributes_.set("in_memory_state", inMemoryState ? "1" : "0");
        attributes_.set("restore", "0");
    }
    /* Three samples of two instances, the history closed and its database kept aside. */
    void keepFilledDatabase(bool inMemoryState)
    {
        emptyDatabase(inMemoryState);
        create();
        ASSERT_NE(nullptr, history_);
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 2));
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_DISPOSE, 1));
        destroy();
        for (const char *ending : {"", "-wal", "-shm"}) {
            WriterHistoryOdbcAllocationFailure_copyFile(databaseFile() + ending, snapshotFile() + ending);
        }
        attributes_.set("restore", "1");
    }
    void putBackFilledDatabase()
    {
        destroy();
        for (const char *ending : {"", "-wal", "-shm"}) {
            WriterHistoryOdbcAllocationFailure_copyFile(snapshotFile() + ending, databaseFile() + ending);
        }
    }
    /* sn:key octet:kind of every stored sample in number order; then each instance's key octet:registered:disposed. */
    std::string rows() const
    {
        const std::string suffix = tableSuffix();
        return sql("SELECT sn || ':' || unicode(substr(instance_key_hash,1,1)) || ':' || kind FROM WS" + suffix +
                   " ORDER BY sn") +
               "|" +
               sql("SELECT unicode(substr(instance_key_hash,1,1)) || ':' || registered || ':' || disposed FROM WI" +
                   suffix + " ORDER BY instance_key_hash");
    }
    /* How many allocations the operation makes unarmed, for the report. */
    template <typename Operation>
    static uint64_t allocationsOf(Operation &&operation)
    {
        FailingHeap_failAt(UINT64_MAX);
        operation();
        const uint64_t count = FailingHeap_threadCount();
        FailingHeap_disarm();
        return count;
    }
    static void report(const char *what, uint64_t allocations, uint64_t reached, uint64_t step)
    {
        if (getenv("QEL_ALLOCFAIL_REPORT") != nullptr) {
            printf("%s: %llu allocations, %llu attempts at step %llu\n", what, (unsigned long long)allocations,
                   (unsigned long long)reached, (unsigned long long)step);
        }
    }
    /* The committed stride, or 1 with QEL_ALLOCFAIL_FULL set. */
    static uint64_t step(uint64_t committed) { return getenv("QEL_ALLOCFAIL_FULL") != nullptr ? 1 : committed; }
};

/* Creation on an empty database either makes the whole history or leaves nothing for the next creation to trip on. */
TEST_P(WriterHistoryOdbcAllocationFailure, CreationFailsWhole)
{
    for (const bool inMemoryState : {false, true}) {
        const char *mode = inMemoryState ? "in memory" : "in tables";
        emptyDatabase(inMemoryState);
        const uint64_t allocations = allocationsOf([&] { create(); });
        for (bool andAllLater : {false, true}) {
            const uint64_t stride = step(andAllLater ? 37 : 13);
            const uint64_t reached = FailingHeap_sweep(
                [&](uint64_t k) {
                    emptyDatabase(inMemoryState);
                    int32_t result;
                    bool fired;
                    {
                        FailingHeapScope scope(k, andAllLater);
                        result = createHistory(&history_);
                        fired = scope.end();
                    }
                    if (result != 0) {
                        EXPECT_TRUE(fired) << mode << " k " << k;
                        EXPECT_EQ(nullptr, history_) << mode << " k " << k;
                        history_ = nullptr;
                        create();
                    }
                    EXPECT_NE(nullptr, history_) << mode << " k " << k;
                    if (history_ == nullptr) {
                        return false;
                    }
                    EXPECT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1)) << mode << " k " << k;
                    EXPECT_EQ(1, history_->sampleCount) << mode << " k " << k;
                    destroy();
                    return fired;
                },
                stride);
            EXPECT_GT(reached, 0u) << mode;
            report(inMemoryState ? "create in memory" : "create in tables", allocations, reached, stride);
        }
    }
}

/*
 * An add whose allocation fails refuses the sample; what the history committed before stays in the tables, and a
 * restart gives it back whole (with the refused sample too when its row was committed before the failure), ready for
 * the next sample.
 */
TEST_P(WriterHistoryOdbcAllocationFailure, AFailedAddKeepsWhatWasCommittedForTheRestart)
{
    for (const bool inMemoryState : {false, true}) {
        const char *mode = inMemoryState ? "in memory" : "in tables";
        keepFilledDatabase(inMemoryState);
        const std::string before = rows();
        const std::string withTheSample = "1:1:0\n2:2:0\n3:1:2\n4:3:0\n|1:1:1\n2:1:0\n3:1:0\n";
        putBackFilledDatabase();
        create();
        const uint64_t allocations = allocationsOf([&] { addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 3); });
        EXPECT_EQ(withTheSample, rows()) << mode;
        for (bool andAllLater : {false, true}) {
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                putBackFilledDatabase();
                create();
                EXPECT_NE(nullptr, history_) << mode << " k " << k;
                if (history_ == nullptr) {
                    return false;
                }
                int32_t result;
                bool fired;
                {
                    FailingHeapScope scope(k, andAllLater);
                    result = addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 3);
                    fired = scope.end();
                }
                const int32_t held = result == 0 ? 4 : 3;
                EXPECT_TRUE(result == 0 || fired) << mode << " k " << k;
                EXPECT_EQ(held, history_->sampleCount) << mode << " k " << k;
                /* A history that could not add goes on refusing until it is made again; a made one adds again. */
                if (result != 0) {
                    EXPECT_TRUE(history_->error) << mode << " k " << k;
                }
                reopen();
                EXPECT_NE(nullptr, history_) << mode << " k " << k;
                if (history_ == nullptr) {
                    return false;
                }
                const int32_t restored = history_->sampleCount;
                EXPECT_TRUE(restored == held || (result != 0 && restored == 4)) << mode << " k " << k;
                const std::string after = rows();
                EXPECT_EQ(restored == 4 ? withTheSample : before, after) << mode << " k " << k;
                EXPECT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 4)) << mode << " k " << k;
                EXPECT_EQ((uint32_t)restored + 1, history_->lastSn.low) << mode << " k " << k;
                EXPECT_EQ(restored + 1, history_->sampleCount) << mode << " k " << k;
                return fired;
            });
            EXPECT_GT(reached, 0u) << mode;
            report(inMemoryState ? "add in memory" : "add in tables", allocations, reached, 1);
        }
    }
}

/* A restore whose allocation fails leaves the tables as they were, for the next restore to give back whole. */
TEST_P(WriterHistoryOdbcAllocationFailure, AFailedRestoreLeavesTheTablesForTheNextOne)
{
    for (const bool inMemoryState : {false, true}) {
        const char *mode = inMemoryState ? "in memory" : "in tables";
        keepFilledDatabase(inMemoryState);
        const std::string before = rows();
        const uint64_t allocations = allocationsOf([&] { create(); });
        destroy();
        for (bool andAllLater : {false, true}) {
            const uint64_t stride = step(andAllLater ? 37 : 13);
            const uint64_t reached = FailingHeap_sweep(
                [&](uint64_t k) {
                    putBackFilledDatabase();
                    int32_t result;
                    bool fired;
                    {
                        FailingHeapScope scope(k, andAllLater);
                        result = createHistory(&history_);
                        fired = scope.end();
                    }
                    if (result != 0) {
                        EXPECT_TRUE(fired) << mode << " k " << k;
                        EXPECT_EQ(nullptr, history_) << mode << " k " << k;
                        history_ = nullptr;
                        create();
                    }
                    EXPECT_NE(nullptr, history_) << mode << " k " << k;
                    if (history_ == nullptr) {
                        return false;
                    }
                    EXPECT_EQ(3, history_->sampleCount) << mode << " k " << k;
                    EXPECT_EQ(3u, history_->lastSn.low) << mode << " k " << k;
                    EXPECT_EQ(2, history_->instanceCount) << mode << " k " << k;
                    EXPECT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 3)) << mode << " k " << k;
                    EXPECT_EQ(4u, history_->lastSn.low) << mode << " k " << k;
                    return fired;
                },
                stride);
            EXPECT_GT(reached, 0u) << mode;
            report(inMemoryState ? "restore in memory" : "restore in tables", allocations, reached, stride);
        }
        destroy();
        EXPECT_NE(before, rows()) << "the last restore's add is stored";
    }
}

INSTANTIATE_TEST_SUITE_P(Sqlite, WriterHistoryOdbcAllocationFailure, ::testing::Values(OdbcDatabaseKind::sqlite),
                         OdbcDatabaseKind_name);

} // namespace
