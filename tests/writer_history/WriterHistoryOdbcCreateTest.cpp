#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <thread>

#include "support/Watchdog.h"
#include "writer_history/OdbcPluginFixture.h"

namespace {

class WriterHistoryOdbcCreateTest : public OdbcPluginFixture {
protected:
    void SetUp() override
    {
        OdbcPluginFixture::SetUp();
        memset(&property_, 0, sizeof(property_));
        property_.maxSamples = 200;
        property_.initialSamples = 10;
        property_.maxInstances = 100;
        property_.initialInstances = 10;
        property_.sampleInfoSize = 64;
        property_.encapsulationCount = 1;
        property_.encapsulations = &encapsulation_;
        sampleSizes_[0] = {1024, 8};
        keySizes_[0] = {16, 4};
        property_.serializedSampleMaxSizes = sampleSizes_;
        property_.serializedKeyMaxSizes = keySizes_;
        property_.initialSn = {-1, 0xFFFFFFFFu};
        property_.minSampleKeepDuration = {2, 0};
        memset(&callbacks_, 0, sizeof(callbacks_));
        TestSampleAllocator_install(&callbacks_);
        guid_ = {{0xFFFFFFFFu, 1, 2}, 0x000001C2u};
    }
    int32_t create(WriterHistoryOdbc **history, const OdbcAttributes &attributes)
    {
        HUVA_WriterHistory_Handle handle = nullptr;
        int32_t result = plugin_->parent.create_history(&plugin_->parent, &handle, &property_, &callbacks_, nullptr,
                                                        &guid_, attributes.seq(), clock_, nullptr, area_);
        *history = static_cast<WriterHistoryOdbc *>(handle);
        return result;
    }
    int32_t destroy(WriterHistoryOdbc *history) { return plugin_->parent.destroy_history(&plugin_->parent, history); }
    OdbcAttributes sqlite()
    {
        OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
        return OdbcAttributes{{"dsn", OdbcTestDatabase::sqliteDsn}};
    }
    static std::string tables()
    {
        return OdbcTestDatabase::instance().sqlite(OdbcTestDatabase::sqliteDsn,
                                                   "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
    }

    HUVA_WriterHistory_Property property_;
    HUVA_WriterHistory_Callbacks callbacks_;
    MIGRtpsGuid guid_;
};

TEST_F(WriterHistoryOdbcCreateTest, RefusedConfigurations)
{
    struct Case {
        const char *name;
        const char *value;
        int32_t result;
        const char *message;
    };
    const Case cases[] = {
        {"instance_cache_max_size", "0", 2, "!instanceCacheMax is too small\n"},
        {"instance_cache_max_size", "-2", 2, "!instanceCacheMax is too small\n"},
        {"instance_cache_init_size", "-1", 2, "!instanceCacheInitial is too small\n"},
        {"sample_cache_max_size", "0", 2, "!sampleCacheMax is too small\n"},
        {"sample_cache_init_size", "0", 2, "!sampleCacheInitial is too small\n"},
        {"database_sample_buffer_max_size", "0", 2, "!databaseSampleBufferMaxSize is too small\n"},
        {"cleanup_on_destroy", "2", 2, "!cleanupOnDestroy is not 0 or 1\n"},
        {"restore", "-1", 2, "!restore is not 0 or 1\n"},
        {"durable_subscription_max_intervals", "-1", 2,
         "!durable_subscription_max_intervals must be greater than zero\n"},
        {"read_batch", "0", 2, "!read_batch is too small\n"},
        {"disposed_cache_max_size", "-1", 2, "!disposed_instance_cache_max_size can't be negative\n"},
        {"in_memory_state", "2", 2, "!inMemoryState is not 0 or 1\n"},
        {"shared", "7", 2, "!shared is not 0 or 1\n"},
        {"checkpoint_volume", "0", 2, "!checkpoint_volume must be greater than 0\n"},
        /* Words are no numbers: never read as 0, which would drop the tables a restore was asked of. */
        {"restore", "true", 2, "!restore is not 0 or 1\n"},
        {"restore", "yes", 2, "!restore is not 0 or 1\n"},
        {"restore", "", 2, "!restore is not 0 or 1\n"},
        {"cleanup_on_destroy", "no", 2, "!cleanupOnDestroy is not 0 or 1\n"},
        {"in_memory_state", "true", 2, "!inMemoryState is not 0 or 1\n"},
        {"shared", "false", 2, "!shared is not 0 or 1\n"},
        {"instance_cache_init_size", "ten", 2, "!instanceCacheInitial is too small\n"},
        {"durable_subscription_max_intervals", "many", 2,
         "!durable_subscription_max_intervals must be greater than zero\n"},
    };
    for (const Case &c : cases) {
        OdbcHistoryLog log;
        OdbcAttributes attributes = fakeAttributes();
        attributes.set(c.name, c.value);
        WriterHistoryOdbc *history = nullptr;
        EXPECT_EQ(c.result, create(&history, attributes)) << c.name << "=" << c.value;
        EXPECT_EQ(nullptr, history);
        EXPECT_NE(std::string::npos, log.output().find(c.message)) << c.name << ": " << log.output();
    }

    OdbcHistoryLog log;
    WriterHistoryOdbc *history = nullptr;
    EXPECT_EQ(2, create(&history, OdbcAttributes{{"driver", QEL_ODBC_FAKE_PATH}}));
    EXPECT_NE(std::string::npos, log.output().find("!dsn attribute is required\n"));
    property_.batchingEnabled = 1;
    EXPECT_EQ(11, create(&history, OdbcAttributes{{"driver", QEL_ODBC_FAKE_PATH}})) << "before any attribute";
    EXPECT_NE(std::string::npos, log.output().find("!batching is not supported for ODBC writer history\n"));
    property_.batchingEnabled = 0;
    property_.autopurgeDisposedInstancesDelay = {5, 0};
    EXPECT_EQ(2, create(&history, fakeAttributes()));
    EXPECT_NE(std::string::npos, log.output().find("!The ODBC writer-history plugin only supports an "
                                                   "autopurge_disposed_instances_delay value of zero or infinite\n"));
    /* A keyless type always has an infinite disposed delay. */
    property_.keyless = 1;
    ASSERT_EQ(0, create(&history, fakeAttributes()));
    EXPECT_EQ(QEL_NTP_TIME_SEC_MAX, history->property.autopurgeDisposedInstancesDelay.sec);
    EXPECT_EQ(0, destroy(history));
}

TEST_F(WriterHistoryOdbcCreateTest, AttributesShapeTheCaches)
{
    struct Case {
        const char *instanceCacheMax;
        const char *inMemoryState;
        int32_t ackKind;
        int32_t expectedInstanceCacheMax;
        QELBool expectedInMemoryState;
    };
    const Case cases[] = {
        {"5", "0", 0, 32, QEL_FALSE},
        {"-1", "0", 0, -1, QEL_FALSE},
        {"40", "0", 0, 40, QEL_FALSE},
        {"40", "1", 0, -1, QEL_TRUE},
        {nullptr, nullptr, 0, -1, QEL_TRUE},
        /* Application acknowledgement keeps no in-memory state, whatever the attribute says. */
        {"40", "1", 1, 40, QEL_FALSE},
    };
    for (const Case &c : cases) {
        OdbcAttributes attributes = fakeAttributes();
        if (c.instanceCacheMax != nullptr) {
            attributes.set("instance_cache_max_size", c.instanceCacheMax);
            attributes.set("in_memory_state", c.inMemoryState);
        }
        property_.ackKind = c.ackKind;
        WriterHistoryOdbc *history = nullptr;
        ASSERT_EQ(0, create(&history, attributes));
        EXPECT_EQ(c.expectedInstanceCacheMax, history->instanceCacheMax) << c.instanceCacheMax;
        EXPECT_EQ(c.expectedInMemoryState, history->inMemoryState) << c.instanceCacheMax;
        EXPECT_EQ(32, history->sampleCacheMax);
        EXPECT_EQ(1, history->restore);
        EXPECT_EQ(0, history->nextSn.high);
        EXPECT_EQ(1u, history->nextSn.low);
        EXPECT_EQ(0, destroy(history));
    }
}

TEST_F(WriterHistoryOdbcCreateTest, DisposedInstancesAreRememberedOnlyWhenPurgedAtOnceFromTheTable)
{
    struct Case {
        QELNtpTime delay;
        const char *inMemoryState;
        int32_t capacity;
        int32_t total;
    };
    const Case cases[] = {
        {{0, 0}, "0", 7, 0},
        {{0, 0}, "1", 0, -1},
        {{QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX}, "0", 0, -1},
    };
    for (const Case &c : cases) {
        OdbcAttributes attributes = fakeAttributes();
        attributes.set("in_memory_state", c.inMemoryState);
        attributes.set("disposed_cache_max_size", "7");
        property_.autopurgeDisposedInstancesDelay = c.delay;
        WriterHistoryOdbc *history = nullptr;
        ASSERT_EQ(0, create(&history, attributes));
        EXPECT_EQ(c.capacity, history->disposedInstanceCache.capacity) << c.inMemoryState << c.delay.sec;
        EXPECT_EQ(c.total, history->disposedInstanceCache.total) << c.inMemoryState << c.delay.sec;
        EXPECT_EQ(c.capacity > 0, WriterHistoryOdbcDisposedCache_isAllocated(&history->disposedInstanceCache) != 0);
        EXPECT_EQ(0, destroy(history));
    }
}

TEST_F(WriterHistoryOdbcCreateTest, KeepDurationStepDividesOverTheMaximumSamples)
{
    struct Case {
        int32_t maxSamples;
        QELNtpTime step;
    };
    /* 2 s over 200 samples in 16.16 fixed point: 655/65536 s. */
    const Case cases[] = {{200, {0, 655u << 16}}, {-1, {0, 429496u}}, {0, {0, 429496u}}, {1, {2, 0}}};
    for (const Case &c : cases) {
        property_.maxSamples = c.maxSamples;
        WriterHistoryOdbc *history = nullptr;
        ASSERT_EQ(0, create(&history, fakeAttributes()));
        EXPECT_EQ(c.step.sec, history->sampleKeepDurationStep.sec) << c.maxSamples;
        EXPECT_EQ(c.step.frac, history->sampleKeepDurationStep.frac) << c.maxSamples;
        EXPECT_EQ(0, destroy(history));
    }
}

TEST_F(WriterHistoryOdbcCreateTest, DestroyKeepsOrRemovesTheTables)
{
    for (const char *cleanup : {"0", "1"}) {
        OdbcAttributes attributes = sqlite();
        attributes.set("cleanup_on_destroy", cleanup);
        WriterHistoryOdbc *history = nullptr;
        ASSERT_EQ(0, create(&history, attributes));
        std::string s = history->tableSuffix;
        EXPECT_EQ("3VVVVVV0000001000000200000E2", s);
        EXPECT_EQ("WH\nWI" + s + "\nWS" + s + "\n", tables());
        HUVA_WriterHistory_Statistics statistics = {7, 9};
        EXPECT_EQ(0, plugin_->parent.set_statistics(&plugin_->parent, history, &statistics));
        HUVA_WriterHistory_Statistics read = {0, 0};
        EXPECT_EQ(0, plugin_->parent.get_statistics(&plugin_->parent, &read, history));
        EXPECT_EQ(7, read.sampleCount);
        EXPECT_EQ(9, read.peakSampleCount);
        EXPECT_EQ(0, destroy(history));
        if (strcmp(cleanup, "0") == 0) {
            EXPECT_EQ("WH\nWI" + s + "\nWS" + s + "\n", tables());
            EXPECT_EQ(s + "\n", OdbcTestDatabase::instance().sqlite(OdbcTestDatabase::sqliteDsn, "SELECT id FROM WH"));
        } else {
            EXPECT_EQ("WH\n", tables());
            EXPECT_EQ("", OdbcTestDatabase::instance().sqlite(OdbcTestDatabase::sqliteDsn, "SELECT id FROM WH"));
        }
    }
}

/* A restore asked for in words is refused, not read as 0: the rows a writer left stay for its next life. */
TEST_F(WriterHistoryOdbcCreateTest, ARestoreSpelledAsAWordDropsNothing)
{
    OdbcAttributes attributes = sqlite();
    WriterHistoryOdbc *history = nullptr;
    ASSERT_EQ(0, create(&history, attributes));
    const std::string s = history->tableSuffix;
    EXPECT_EQ(0, destroy(history));
    OdbcTestDatabase::instance().sqlite(OdbcTestDatabase::sqliteDsn,
                                        "INSERT INTO WI" + s + " VALUES (X'0102',1,0,NULL,0,0,0,0)");
    const std::string count = "SELECT count(*) FROM WI" + s;
    for (const char *word : {"true", "yes", "TRUE"}) {
        attributes.set("restore", word);
        OdbcHistoryLog log;
        history = nullptr;
        EXPECT_EQ(2, create(&history, attributes)) << word;
        if (history != nullptr) {
            EXPECT_EQ(0, destroy(history));
        }
        EXPECT_EQ("1\n", OdbcTestDatabase::instance().sqlite(OdbcTestDatabase::sqliteDsn, count)) << word;
    }
    attributes.set("restore", "1");
    ASSERT_EQ(0, create(&history, attributes));
    EXPECT_TRUE(history->restoring);
    EXPECT_EQ("1\n", OdbcTestDatabase::instance().sqlite(OdbcTestDatabase::sqliteDsn, count));
    EXPECT_EQ(0, destroy(history));
}

TEST_F(WriterHistoryOdbcCreateTest, FailedCreationKeepsTheRowsItFoundForARestore)
{
    OdbcAttributes attributes = sqlite();
    WriterHistoryOdbc *history = nullptr;
    ASSERT_EQ(0, create(&history, attributes));
    std::string s = history->tableSuffix;
    EXPECT_EQ(0, destroy(history));
    OdbcTestDatabase::instance().sqlite(OdbcTestDatabase::sqliteDsn,
                                        "INSERT INTO WI" + s + " VALUES (X'0102',1,0,NULL,0,0,0,0)");
    /* Stored with an order the next writer cannot take over. */
    OdbcTestDatabase::instance().sqlite(OdbcTestDatabase::sqliteDsn,
                                        "UPDATE WH SET source_dst_order_kind=1,source_dst_order_scope=0 WHERE id='" +
                                            s + "'");
    property_.orderBySourceTimestamp = 1;
    property_.orderScopeTopic = 1;

    /* Taken over with "restore" 1: the creation stops short of it and drops nothing it found. */
    OdbcHistoryLog log;
    EXPECT_EQ(2, create(&history, attributes));
    EXPECT_EQ("WH\nWI" + s + "\nWS" + s + "\n", tables());
    EXPECT_EQ("1\n", OdbcTestDatabase::instance().sqlite(OdbcTestDatabase::sqliteDsn, "SELECT count(*) FROM WI" + s));

    /* With "restore" 0 the tables start empty. */
    attributes.set("restore", "0");
    ASSERT_EQ(0, create(&history, attributes));
    EXPECT_FALSE(history->restoring);
    EXPECT_EQ("0\n", OdbcTestDatabase::instance().sqlite(OdbcTestDatabase::sqliteDsn, "SELECT count(*) FROM WI" + s));
    EXPECT_EQ(0, destroy(history));
}

TEST_F(WriterHistoryOdbcCreateTest, SharedHistoriesUseOneConnection)
{
    OdbcAttributes attributes = fakeAttributes();
    attributes.set("shared", "1");
    WriterHistoryOdbc *first = nullptr;
    WriterHistoryOdbc *second = nullptr;
    ASSERT_EQ(0, create(&first, attributes));
    guid_.objectId = 0x000002C2u;
    ASSERT_EQ(0, create(&second, attributes));
    EXPECT_EQ(first->connection, second->connection);
    EXPECT_EQ(2, first->connection->refCount);
    EXPECT_EQ(0, destroy(first));
    EXPECT_EQ(1, second->connection->refCount);
    EXPECT_EQ(0, destroy(second));
    EXPECT_EQ(0, plugin_->connectionList->nodeCount);
}

/*
 * Writers of two exclusive areas, each on a database of its own with a shared connection, made and destroyed by two
 * threads at once: the connection list they both go through must stay whole (the last history of a connection takes
 * it out of the list while the other thread looks a DSN up and inserts one). QEL_ODBC_KILL_FULL runs many more rounds.
 */
TEST_F(WriterHistoryOdbcCreateTest, SharedConnectionsOfTwoAreasComeAndGoAtOnce)
{
    const int rounds = getenv("QEL_ODBC_KILL_FULL") != nullptr ? 200 : 15;
    Watchdog watchdog(120, "shared histories made and destroyed at once");
    struct Side {
        const char *dsn;
        REDAExclusiveArea *area;
        uint32_t objectId;
        int failures;
    };
    Side sides[2] = {{OdbcTestDatabase::sqliteDsn, area_, 0x000001C2u, 0},
                     {OdbcTestDatabase::sqliteOtherDsn, otherArea_, 0x000002C2u, 0}};
    for (Side &side : sides) {
        OdbcTestDatabase::instance().resetSqlite(side.dsn);
    }
    auto run = [&](Side *side) {
        OdbcAttributes attributes{{"dsn", side->dsn}, {"shared", "1"}, {"restore", "0"}};
        MIGRtpsGuid guid = guid_;
        guid.objectId = side->objectId;
        for (int i = 0; i < rounds; ++i) {
            HUVA_WriterHistory_Handle handle = nullptr;
            if (plugin_->parent.create_history(&plugin_->parent, &handle, &property_, &callbacks_, nullptr, &guid,
                                               attributes.seq(), clock_, nullptr, side->area) != 0 ||
                plugin_->parent.destroy_history(&plugin_->parent, handle) != 0) {
                ++side->failures;
            }
        }
    };
    std::thread other(run, &sides[1]);
    run(&sides[0]);
    other.join();
    EXPECT_EQ(0, sides[0].failures);
    EXPECT_EQ(0, sides[1].failures);
    EXPECT_EQ(0, plugin_->connectionList->nodeCount);
}

TEST_F(WriterHistoryOdbcCreateTest, TimesTenHistoryCreatesAndRemovesItsTablesInTurn)
{
    OdbcFakeScript_reset(script_, "TimesTen", "11.2.2");
    OdbcAttributes attributes = fakeAttributes();
    attributes.set("cleanup_on_destroy", "1");
    WriterHistoryOdbc *history = nullptr;
    ASSERT_EQ(0, create(&history, attributes));
    std::string s = history->tableSuffix;
    EXPECT_EQ(0, destroy(history));
    std::string texts = script_->allTexts;
    size_t update = texts.find("UPDATE WH SET last_available_sn=?,last_source_timestamp=? WHERE id='" + s + "'");
    size_t dropInstances = texts.find("DROP TABLE WI" + s);
    size_t dropSamples = texts.find("DROP TABLE WS" + s);
    size_t deleteRow = texts.find("DELETE FROM WH WHERE id='" + s + "'");
    ASSERT_NE(std::string::npos, update) << texts;
    ASSERT_NE(std::string::npos, dropInstances) << texts;
    ASSERT_NE(std::string::npos, dropSamples) << texts;
    ASSERT_NE(std::string::npos, deleteRow) << texts;
    EXPECT_LT(update, dropInstances);
    EXPECT_LT(dropInstances, dropSamples);
    EXPECT_LT(dropSamples, deleteRow);
    /* The plug-in mutex is free again. */
    EXPECT_EQ(QEL_OSAPI_SEMAPHORE_STATUS_OK, QELOsapiSemaphore_take(plugin_->mutex, nullptr));
    EXPECT_EQ(QEL_OSAPI_SEMAPHORE_STATUS_OK, QELOsapiSemaphore_give(plugin_->mutex));
}

} // namespace
