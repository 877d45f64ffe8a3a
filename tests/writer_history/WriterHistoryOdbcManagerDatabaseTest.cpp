#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <memory>
#include <string>

#include "ManagerFixture.h"
#include "writer_history/OdbcPluginFixture.h"
#include "writer_history/WriterHistoryDurableSubscriptionManager.h"
#include "writer_history/WriterHistoryRemoteReaderManager.h"

using namespace manager_test;

namespace {

const MIGRtpsGuid kDatabaseWriter = guidOf(1, 0x102);
const MIGRtpsGuid kDatabaseOriginal = guidOf(5, 0x202);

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
        property_ = keylessProperty();
        property_.durableSubscriptionsEnabled = 1;
        memset(&callbacks_, 0, sizeof(callbacks_));
        TestSampleAllocator_install(&callbacks_);
    }
    WriterHistoryOdbc *create(const char *dsn)
    {
        OdbcAttributes attributes{{"dsn", dsn}, {"cleanup_on_destroy", "1"}};
        HUVA_WriterHistory_Handle handle = nullptr;
        EXPECT_EQ(0, plugin_->parent.create_history(&plugin_->parent, &handle, &property_, &callbacks_, nullptr,
                                                    &kDatabaseWriter, attributes.seq(), clock_, nullptr, area_));
        return static_cast<WriterHistoryOdbc *>(handle);
    }
    WriterHistoryDurableSubscriptionManager *manager(WriterHistoryOdbc *history,
                                                     std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> &list,
                                                     int32_t maxIntervals = 4)
    {
        list.reset(newVirtualWriterList(kDatabaseWriter));
        const WriterHistoryDurableSubscriptionManagerSettings settings = {-1, -1, maxIntervals, kDatabaseWriter};
        return WriterHistoryDurableSubscriptionManager_new(&settings, list.get(), history->tableSuffix,
                                                           history->connection);
    }
    void appAck(WriterHistoryDurableSubscriptionManager *m, const char *name, int64_t first, int64_t last)
    {
        appAck(m, name, Intervals{{first, last}});
    }
    void appAck(WriterHistoryDurableSubscriptionManager *m, const char *name, const Intervals &acknowledged)
    {
        WriterHistoryRemoteReader reader;
        memset(&reader, 0, sizeof(reader));
        reader.hasDurableSubscription = 1;
        strcpy(reader.durableSubscriptionName, name);
        REDASequenceNumberIntervalList intervals;
        REDASequenceNumberIntervalList_initialize(&intervals, &m->snIntervalListDescription, m->snIntervalPool, nullptr,
                                                  QEL_FALSE);
        for (const auto &interval : acknowledged) {
            const REDASequenceNumber f = REDASequenceNumber_fromInt64(interval.first);
            const REDASequenceNumber l = REDASequenceNumber_fromInt64(interval.second);
            REDASequenceNumberIntervalList_assertInterval(&intervals, nullptr, &f, &l, nullptr, nullptr);
        }
        EXPECT_TRUE(WriterHistoryDurableSubscriptionManager_updateDurSubAckState(
            m, nullptr, &reader, &kDatabaseOriginal, nullptr, &intervals));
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
            WriterHistoryDurableSubscriptionManager_assertDurSubVirtualWriter(again.get(), &reason, d,
                                                                              &kDatabaseOriginal);
        ASSERT_NE(nullptr, x);
        EXPECT_TRUE(x->persisted);
        EXPECT_EQ(intervalsOf(&x->durAckedIntervals), (Intervals{{1, 6}}));
        ASSERT_TRUE(WriterHistoryDurableSubscriptionManager_syncDurSubWithDb(again.get()));
        ASSERT_TRUE(WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction"));
    }

    /*
     * The insert and the update are prepared once and run for every change: each row keeps the length of its own
     * interval list, longer or shorter than the one the statement ran with before.
     */
    void keepsEachListsLength(WriterHistoryOdbc *history, const std::function<std::string(const std::string &)> &query,
                              const char *lengthFunction)
    {
        const struct {
            const char *name;
            Intervals acknowledged;
        } steps[] = {
            {"a", {{1, 3}}},                 /* inserted with one interval */
            {"b", {{1, 2}}},                 /* the insert again, same length */
            {"b", {{5, 6}}},                 /* updated, two intervals */
            {"c", {{1, 2}, {4, 5}, {7, 8}}}, /* inserted, three: longer than the insert's first */
            {"a", {{5, 5}}},                 /* updated, two */
            {"a", {{4, 4}}},                 /* updated, one again: shorter than the update's first */
        };
        const struct {
            const char *name;
            Intervals stored;
        } expected[] = {{"a", {{1, 5}}}, {"b", {{1, 2}, {5, 6}}}, {"c", {{1, 2}, {4, 5}, {7, 8}}}};
        const int32_t maxIntervals = 8; /* room for four */
        {
            std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> list;
            std::unique_ptr<WriterHistoryDurableSubscriptionManager, DurSubDeleter> m(
                manager(history, list, maxIntervals));
            ASSERT_NE(nullptr, m);
            for (const auto &each : expected) {
                ASSERT_NE(nullptr,
                          WriterHistoryDurableSubscriptionManager_assertDurSub(m.get(), nullptr, each.name, 1));
            }
            for (const auto &step : steps) {
                appAck(m.get(), step.name, step.acknowledged);
            }
            ASSERT_TRUE(WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction"));
        }
        std::string lengths;
        for (const auto &each : expected) {
            lengths += std::string(each.name) + "|" + std::to_string(16 * each.stored.size()) + "\n";
        }
        EXPECT_EQ(lengths, query("SELECT ds_name, " + std::string(lengthFunction) + "(ack_sn_interval_list) FROM DS" +
                                 std::string(history->tableSuffix) + " ORDER BY ds_name"));

        std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> list;
        std::unique_ptr<WriterHistoryDurableSubscriptionManager, DurSubDeleter> again(
            manager(history, list, maxIntervals));
        ASSERT_NE(nullptr, again);
        for (const auto &each : expected) {
            WriterHistoryDurableSubscription *d =
                WriterHistoryDurableSubscriptionManager_assertDurSub(again.get(), nullptr, each.name, 1);
            ASSERT_NE(nullptr, d);
            int32_t reason = -1;
            WriterHistoryDurableSubscriptionVirtualWriter *x =
                WriterHistoryDurableSubscriptionManager_assertDurSubVirtualWriter(again.get(), &reason, d,
                                                                                  &kDatabaseOriginal);
            ASSERT_NE(nullptr, x) << each.name;
            EXPECT_EQ(intervalsOf(&x->durAckedIntervals), each.stored) << each.name;
        }
        ASSERT_TRUE(WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction"));
    }

    /*
     * A database-mode virtual writer list reads first SNs back: rows of
     * kDatabaseOriginal at virtual SNs 2^32+41 and 2^32+40 (history SNs 11 and 10),
     * none of kOther.
     */
    void readsFirstSnsBack(WriterHistoryOdbc *history, const std::function<std::string(const std::string &)> &query,
                           const std::string &guidLiteral)
    {
        const std::string insert =
            "INSERT INTO WS" + std::string(history->tableSuffix) +
            " (sn, set_first_sn, virtual_sn, virtual_guid, source_timestamp, writer_timestamp, deadline, flags, "
            "signature_offset, bitmap, kind, sample_state, priority, status_info_flags, is_appack, is_durack) VALUES ";
        query(insert + "(11,0,4294967337," + guidLiteral + ",0,0,0,0,0,0,0,1,0,0,1,1)");
        query(insert + "(10,0,4294967336," + guidLiteral + ",0,0,0,0,0,0,0,1,0,0,1,1)");
        std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> list(
            WriterHistoryVirtualWriterList_new(QEL_FALSE, 0, &kDatabaseWriter, &kDatabaseWriter, history->tableSuffix,
                                               10, 1, 1, -1, history->connection, QEL_FALSE, QEL_FALSE));
        ASSERT_NE(nullptr, list);
        const MIGRtpsGuid kOther = guidOf(6, 0x202);
        int32_t reason = -1;
        QELBool found = QEL_FALSE;
        WriterHistoryVirtualWriter *original = WriterHistoryVirtualWriterList_assertVirtualWriter(
            list.get(), &reason, &found, &kDatabaseOriginal, 2, 0, 1, 0, 50, 1, 1, 0, 11, 0);
        WriterHistoryVirtualWriter *other = WriterHistoryVirtualWriterList_assertVirtualWriter(
            list.get(), &reason, &found, &kOther, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0);
        WriterHistoryVirtualWriter *own = WriterHistoryVirtualWriterList_assertVirtualWriter(
            list.get(), &reason, &found, &kDatabaseWriter, 2, 0, 1, 0, 11, 0, 1, 0, 11, 0);
        ASSERT_TRUE(original != nullptr && other != nullptr && own != nullptr);
        WriterHistoryVirtualWriterList_markAllPending(list.get());
        ASSERT_EQ(3, REDAInlineList_getSize(&list->refreshList));
        ASSERT_TRUE(WriterHistoryVirtualWriterList_refreshVirtualWriterInfo(list.get()));
        EXPECT_EQ(0, REDAInlineList_getSize(&list->refreshList));
        EXPECT_EQ(1, original->firstVirtualSn.high);
        EXPECT_EQ(40u, original->firstVirtualSn.low);
        EXPECT_EQ(0, own->firstVirtualSn.high);
        EXPECT_EQ(10u, own->firstVirtualSn.low);
        /* Nothing of it left in the table: nothing left to acknowledge. */
        EXPECT_EQ(0, other->sampleCount);
        EXPECT_EQ(nullptr, other->pendingAckNode.list);
        EXPECT_NE(nullptr, original->pendingAckNode.list);
    }

    HUVA_WriterHistory_Property property_;
    HUVA_WriterHistory_Callbacks callbacks_;
};

const char *const kOriginalHex = "00000005000000070000000900000202";

TEST_F(WriterHistoryOdbcManagerDatabaseTest, ManagersAndVirtualWritersUseTheTablesOnSqlite)
{
    OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
    WriterHistoryOdbc *history = create(OdbcTestDatabase::sqliteDsn);
    ASSERT_NE(nullptr, history);
    auto query = [](const std::string &sql) {
        return OdbcTestDatabase::instance().sqlite(OdbcTestDatabase::sqliteDsn, sql);
    };
    roundTrip(history, query);
    readsFirstSnsBack(history, query, "X'" + std::string(kOriginalHex) + "'");
    EXPECT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
}

TEST_F(WriterHistoryOdbcManagerDatabaseTest, ManagersAndVirtualWritersUseTheTablesOnPostgresql)
{
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    ASSERT_TRUE(database.postgresAvailable()) << database.postgresProblem();
    database.resetPostgres();
    WriterHistoryOdbc *history = create(OdbcTestDatabase::postgresDsn);
    ASSERT_NE(nullptr, history);
    auto query = [&database](const std::string &sql) { return database.psql(sql); };
    roundTrip(history, query);
    readsFirstSnsBack(history, query, "decode('" + std::string(kOriginalHex) + "', 'hex')");
    EXPECT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
}

TEST_F(WriterHistoryOdbcManagerDatabaseTest, EachDurableSubscriptionRowKeepsItsOwnIntervalListOnSqlite)
{
    OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
    WriterHistoryOdbc *history = create(OdbcTestDatabase::sqliteDsn);
    ASSERT_NE(nullptr, history);
    keepsEachListsLength(
        history,
        [](const std::string &sql) { return OdbcTestDatabase::instance().sqlite(OdbcTestDatabase::sqliteDsn, sql); },
        "length");
    EXPECT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
}

TEST_F(WriterHistoryOdbcManagerDatabaseTest, EachDurableSubscriptionRowKeepsItsOwnIntervalListOnPostgresql)
{
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    ASSERT_TRUE(database.postgresAvailable()) << database.postgresProblem();
    database.resetPostgres();
    WriterHistoryOdbc *history = create(OdbcTestDatabase::postgresDsn);
    ASSERT_NE(nullptr, history);
    keepsEachListsLength(
        history, [&database](const std::string &sql) { return database.psql(sql); }, "octet_length");
    EXPECT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
}

TEST_F(WriterHistoryOdbcManagerDatabaseTest, AFailingStatementIsLoggedWithTheDatabasesDiagnostics)
{
    /* A history without durable subscriptions has no DS table: a manager cannot prepare its statements. */
    property_.durableSubscriptionsEnabled = 0;
    OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
    WriterHistoryOdbc *history = create(OdbcTestDatabase::sqliteDsn);
    ASSERT_NE(nullptr, history);
    OdbcHistoryLog log;
    std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> list;
    EXPECT_EQ(nullptr, manager(history, list));
    EXPECT_NE(std::string::npos, log.output().find("no such table")) << log.output();
    history->cleanupOnDestroy = 0;
    plugin_->parent.destroy_history(&plugin_->parent, history);
}

TEST_F(WriterHistoryOdbcManagerDatabaseTest, TheHistoryMakesTheManagersItsPropertyAsksFor)
{
    struct Case {
        int32_t ackKind;
        int32_t durable;
        int32_t keepVirtualWriters;
        bool list;
        bool remoteReaders;
        bool durableSubscriptions;
    };
    const Case cases[] = {
        {0, 0, 0, false, false, false},
        {1, 0, 0, true, true, false},
        {0, 1, 0, true, true, true},
        {0, 0, 1, true, false, false},
    };
    for (const Case &c : cases) {
        property_.ackKind = c.ackKind;
        property_.durableSubscriptionsEnabled = c.durable;
        property_.keepVirtualWriters = c.keepVirtualWriters;
        OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
        WriterHistoryOdbc *history = create(OdbcTestDatabase::sqliteDsn);
        ASSERT_NE(nullptr, history);
        EXPECT_EQ(c.list, history->virtualWriterList != nullptr) << c.ackKind << c.durable << c.keepVirtualWriters;
        EXPECT_EQ(c.remoteReaders, history->remoteReaderManager != nullptr) << c.ackKind << c.durable;
        EXPECT_EQ(c.durableSubscriptions, history->durSubManager != nullptr) << c.ackKind << c.durable;
        if (history->virtualWriterList != nullptr) {
            /* Acknowledgements need the table's view of the virtual writers; kept writers alone stay in memory. */
            EXPECT_EQ(c.ackKind == 0 && c.durable == 0, history->virtualWriterList->inMemory != 0);
        }
        EXPECT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
    }
}

} // namespace
