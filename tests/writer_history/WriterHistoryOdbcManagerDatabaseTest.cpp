#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>

#include "ManagerFixture.h"
#include "writer_history/OdbcPluginFixture.h"
#include "writer_history/WriterHistoryDurableSubscriptionManager.h"
#include "writer_history/WriterHistoryRemoteReaderManager.h"

using namespace manager_test;

namespace {

const MIGRtpsGuid kWriter = guidOf(1, 0x102);
const MIGRtpsGuid kOriginal = guidOf(5, 0x202);

struct DurSubDeleter {
    void operator()(WriterHistoryDurableSubscriptionManager *m) const
    {
        WriterHistoryDurableSubscriptionManager_delete(m);
    }
};

/* The managers' statements on a database history's own connection, against the real databases. */
class WriterHistoryOdbcManagerDatabaseTest : public OdbcPluginFixture {
protected:
    void SetUp() override
    {
        OdbcPluginFixture::SetUp();
        memset(&property_, 0, sizeof(property_));
        property_.maxSamples = 100;
        property_.maxInstances = 10;
        property_.keyless = 1;
        property_.sampleInfoSize = 16;
        property_.encapsulationCount = 1;
        property_.encapsulations = &encapsulation_;
        sampleSizes_[0] = {64, 8};
        keySizes_[0] = {0, 1};
        property_.serializedSampleMaxSizes = sampleSizes_;
        property_.serializedKeyMaxSizes = keySizes_;
        property_.initialSn = {-1, 0xFFFFFFFFu};
        property_.durableSubscriptionsEnabled = 1;
        memset(&callbacks_, 0, sizeof(callbacks_));
    }
    WriterHistoryOdbc *create(const char *dsn)
    {
        OdbcAttributes attributes{{"dsn", dsn}, {"cleanup_on_destroy", "1"}};
        HUVA_WriterHistory_Handle handle = nullptr;
        EXPECT_EQ(0, plugin_->parent.create_history(&plugin_->parent, &handle, &property_, &callbacks_, nullptr,
                                                    &kWriter, attributes.seq(), clock_, nullptr, area_));
        return static_cast<WriterHistoryOdbc *>(handle);
    }
    WriterHistoryDurableSubscriptionManager *manager(WriterHistoryOdbc *history,
                                                     std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> &list)
    {
        list.reset(newVirtualWriterList(kWriter));
        const WriterHistoryDurableSubscriptionManagerSettings settings = {-1, -1, 4, kWriter};
        return WriterHistoryDurableSubscriptionManager_new(&settings, list.get(), history->tableSuffix,
                                                           history->connection);
    }
    void appAck(WriterHistoryDurableSubscriptionManager *m, const char *name, int64_t first, int64_t last)
    {
        WriterHistoryRemoteReader reader;
        memset(&reader, 0, sizeof(reader));
        reader.hasDurableSubscription = 1;
        strcpy(reader.durableSubscriptionName, name);
        REDASequenceNumberIntervalList intervals;
        REDASequenceNumberIntervalList_initialize(&intervals, &m->snIntervalListDescription, m->snIntervalPool, nullptr,
                                                  QEL_FALSE);
        const REDASequenceNumber f = REDASequenceNumber_fromInt64(first);
        const REDASequenceNumber l = REDASequenceNumber_fromInt64(last);
        REDASequenceNumberIntervalList_assertInterval(&intervals, nullptr, &f, &l, nullptr, nullptr);
        EXPECT_TRUE(WriterHistoryDurableSubscriptionManager_updateDurSubAckState(m, nullptr, &reader, &kOriginal,
                                                                                 nullptr, &intervals));
        REDASequenceNumberIntervalList_finalize(&intervals);
    }
    /* Writes a subscription's acknowledgement through one manager and reads it back through a second one. */
    void roundTrip(WriterHistoryOdbc *history, const std::function<std::string(const std::string &)> &query)
    {
        /* A name that would break a spliced statement is only ever a bound value. */
        const char *name = "x'; DROP TABLE DS; --";
        {
            std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> list;
            std::unique_ptr<WriterHistoryDurableSubscriptionManager, DurSubDeleter> m(manager(history, list));
            ASSERT_NE(nullptr, m);
            ASSERT_NE(nullptr, WriterHistoryDurableSubscriptionManager_assertDurSub(m.get(), nullptr, name, 1));
            appAck(m.get(), name, 1, 3);
            appAck(m.get(), name, 4, 6);
            ASSERT_TRUE(WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction"));
        }
        const std::string table = "DS" + std::string(history->tableSuffix);
        EXPECT_EQ(std::string(name) + "|1\n", query("SELECT ds_name, COUNT(*) FROM " + table + " GROUP BY ds_name"));

        std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> list;
        std::unique_ptr<WriterHistoryDurableSubscriptionManager, DurSubDeleter> again(manager(history, list));
        ASSERT_NE(nullptr, again);
        WriterHistoryDurableSubscription *d =
            WriterHistoryDurableSubscriptionManager_assertDurSub(again.get(), nullptr, name, 1);
        ASSERT_NE(nullptr, d);
        int32_t reason = -1;
        WriterHistoryDurableSubscriptionVirtualWriter *x =
            WriterHistoryDurableSubscriptionManager_assertDurSubVirtualWriter(again.get(), &reason, d, &kOriginal);
        ASSERT_NE(nullptr, x);
        EXPECT_TRUE(x->persisted);
        EXPECT_EQ(intervalsOf(&x->durAckedIntervals), (Intervals{{1, 6}}));
        ASSERT_TRUE(WriterHistoryDurableSubscriptionManager_syncDurSubWithDb(again.get()));
        ASSERT_TRUE(WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction"));
    }

    HUVA_WriterHistory_Property property_;
    HUVA_WriterHistory_Callbacks callbacks_;
};

TEST_F(WriterHistoryOdbcManagerDatabaseTest, DurableSubscriptionsAreStoredAndRestoredOnSqlite)
{
    OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
    WriterHistoryOdbc *history = create(OdbcTestDatabase::sqliteDsn);
    ASSERT_NE(nullptr, history);
    roundTrip(history, [](const std::string &sql) {
        return OdbcTestDatabase::instance().sqlite(OdbcTestDatabase::sqliteDsn, sql);
    });
    EXPECT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
}

TEST_F(WriterHistoryOdbcManagerDatabaseTest, DurableSubscriptionsAreStoredAndRestoredOnPostgresql)
{
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    ASSERT_TRUE(database.postgresAvailable()) << database.postgresProblem();
    database.resetPostgres();
    WriterHistoryOdbc *history = create(OdbcTestDatabase::postgresDsn);
    ASSERT_NE(nullptr, history);
    roundTrip(history, [&database](const std::string &sql) { return database.psql(sql); });
    EXPECT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
}

TEST_F(WriterHistoryOdbcManagerDatabaseTest, AFailingStatementIsLoggedWithTheDatabasesDiagnostics)
{
    OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
    WriterHistoryOdbc *history = create(OdbcTestDatabase::sqliteDsn);
    ASSERT_NE(nullptr, history);
    /* Without its table the manager cannot prepare its statements. */
    OdbcTestDatabase::instance().sqlite(OdbcTestDatabase::sqliteDsn,
                                        "DROP TABLE DS" + std::string(history->tableSuffix));
    OdbcHistoryLog log;
    std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> list;
    EXPECT_EQ(nullptr, manager(history, list));
    EXPECT_NE(std::string::npos, log.output().find("no such table")) << log.output();
    history->cleanupOnDestroy = 0;
    plugin_->parent.destroy_history(&plugin_->parent, history);
}

} // namespace
