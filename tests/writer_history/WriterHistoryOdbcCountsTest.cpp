#include <gtest/gtest.h>

#include <string.h>

#include <array>
#include <functional>
#include <string>

#include "writer_history/OdbcPluginFixture.h"

namespace {

class WriterHistoryOdbcCountsTest : public OdbcPluginFixture {
protected:
    void SetUp() override
    {
        OdbcPluginFixture::SetUp();
        property_ = keylessProperty();
        memset(&callbacks_, 0, sizeof(callbacks_));
        TestSampleAllocator_install(&callbacks_);
    }
    /* inMemoryState "0": the sample states are only read from the table. */
    WriterHistoryOdbc *create(int32_t ackKind, const char *inMemoryState = nullptr,
                              const char *dsn = OdbcTestDatabase::sqliteDsn)
    {
        property_.ackKind = ackKind;
        if (strcmp(dsn, OdbcTestDatabase::sqliteDsn) == 0) {
            OdbcTestDatabase::instance().resetSqlite(dsn);
        } else {
            OdbcTestDatabase::instance().resetPostgres();
        }
        OdbcAttributes attributes{{"dsn", dsn}, {"cleanup_on_destroy", "1"}};
        if (inMemoryState != nullptr) {
            attributes.set("in_memory_state", inMemoryState);
        }
        MIGRtpsGuid guid = {{1, 2, 3}, 4};
        HUVA_WriterHistory_Handle handle = nullptr;
        EXPECT_EQ(0, plugin_->parent.create_history(&plugin_->parent, &handle, &property_, &callbacks_, nullptr, &guid,
                                                    attributes.seq(), clock_, nullptr, area_));
        return static_cast<WriterHistoryOdbc *>(handle);
    }
    /* Rows of the given states: {sample_state, is_appack, is_durack}. */
    void insertSamples(const WriterHistoryOdbc *history, std::initializer_list<std::array<int, 3>> rows)
    {
        int sn = 1;
        for (const auto &row : rows) {
            OdbcTestDatabase::instance().sqlite(
                OdbcTestDatabase::sqliteDsn,
                "INSERT INTO WS" + std::string(history->tableSuffix) +
                    " (sn, set_first_sn, virtual_sn, source_timestamp, writer_timestamp, deadline, flags, "
                    "signature_offset, bitmap, kind, sample_state, priority, status_info_flags, is_appack, is_durack) "
                    "VALUES (" +
                    std::to_string(sn++) + ",0,0,0,0,0,0,0,0,0," + std::to_string(row[0]) + ",0,0," +
                    std::to_string(row[1]) + "," + std::to_string(row[2]) + ")");
        }
    }

    HUVA_WriterHistory_Property property_;
    HUVA_WriterHistory_Callbacks callbacks_;
};

TEST_F(WriterHistoryOdbcCountsTest, CountsFollowTheStatesAndAcknowledgements)
{
    struct Case {
        int32_t ackKind;
        int32_t nonReclaimable;
        int32_t protocolUnacked;
    };
    /* States 1, 2, 3 wait for the protocol; a state-4 row still waits when a durable or application ack is missing. */
    const Case cases[] = {{0, 4, 4}, {1, 5, 3}};
    for (const Case &c : cases) {
        WriterHistoryOdbc *history = create(c.ackKind);
        ASSERT_NE(nullptr, history);
        insertSamples(history, {{1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {4, 1, 0}, {4, 0, 1}, {4, 1, 1}});
        int32_t protocol = -9;
        int32_t nonReclaimable = -9;
        ASSERT_EQ(0, WriterHistoryOdbcPlugin_getNonReclaimableSamplesCountI(&protocol, history, &nonReclaimable));
        EXPECT_EQ(c.nonReclaimable, nonReclaimable) << c.ackKind;
        EXPECT_EQ(c.protocolUnacked, protocol) << c.ackKind;
        EXPECT_EQ(c.nonReclaimable, history->nonReclaimableCount);
        EXPECT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
    }
}

TEST_F(WriterHistoryOdbcCountsTest, UnknownCountsAreRepairedOnEntryAndAFailureRefusesEverythingAfter)
{
    WriterHistoryOdbc *history = create(0);
    ASSERT_NE(nullptr, history);
    insertSamples(history, {{1, 1, 1}});
    history->lastSn = {0, 7};
    history->nonReclaimableCount = -1;
    history->checkStateConsistency = QEL_TRUE;
    REDASequenceNumber last = {0, 0};
    ASSERT_EQ(0, plugin_->parent.get_last_available_sn(&plugin_->parent, &last, history, 1, nullptr));
    EXPECT_EQ(7u, last.low);
    EXPECT_FALSE(history->checkStateConsistency);
    EXPECT_EQ(1, history->nonReclaimableCount);
    EXPECT_EQ(0, plugin_->parent.begin_coherent_changes(&plugin_->parent, history));
    EXPECT_TRUE(history->coherentChangesActive);

    /* The table is gone behind the history's back: the repair fails and the history stops. */
    OdbcTestDatabase::instance().sqlite(OdbcTestDatabase::sqliteDsn,
                                        "DROP TABLE WS" + std::string(history->tableSuffix));
    history->nonReclaimableCount = -1;
    history->checkStateConsistency = QEL_TRUE;
    OdbcHistoryLog log;
    EXPECT_EQ(2, plugin_->parent.get_last_available_sn(&plugin_->parent, &last, history, 1, nullptr));
    EXPECT_TRUE(history->error);
    EXPECT_NE(std::string::npos, log.output().find("!repair inconsistent state\n")) << log.output();
    log.clear();
    EXPECT_EQ(2, plugin_->parent.begin_coherent_changes(&plugin_->parent, history));
    EXPECT_EQ(2, plugin_->parent.get_last_available_sn(&plugin_->parent, &last, history, 1, nullptr));
    EXPECT_NE(std::string::npos,
              log.output().find("Operations on the ODBC writer history are not allowed due to previous error\n"))
        << log.output();
    /* Unsupported slots answer as ever. */
    int32_t counts[1] = {0};
    EXPECT_EQ(11,
              plugin_->parent.get_app_ack_non_reclaimable_samples_count(&plugin_->parent, counts, history, 1, nullptr));
    history->cleanupOnDestroy = 0;
    plugin_->parent.destroy_history(&plugin_->parent, history);
}

TEST_F(WriterHistoryOdbcCountsTest, FailedCommitOfTheConnectionStopsItsHistories)
{
    WriterHistoryOdbc *history = create(0);
    ASSERT_NE(nullptr, history);
    history->connection->failed = QEL_TRUE;
    REDASequenceNumber last = {0, 0};
    OdbcHistoryLog log;
    EXPECT_EQ(2, plugin_->parent.get_last_available_sn(&plugin_->parent, &last, history, 1, nullptr));
    EXPECT_TRUE(history->error);
    EXPECT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
}

TEST_F(WriterHistoryOdbcCountsTest, FirstAvailableAndFirstNonReclaimableComeFromTheTableOrNextSn)
{
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    ASSERT_TRUE(database.postgresAvailable()) << database.postgresProblem();
    struct Database {
        const char *dsn;
        std::function<std::string(const std::string &)> query;
    };
    const Database databases[] = {
        {OdbcTestDatabase::sqliteDsn,
         [&database](const std::string &sql) { return database.sqlite(OdbcTestDatabase::sqliteDsn, sql); }},
        {OdbcTestDatabase::postgresDsn, [&database](const std::string &sql) { return database.psql(sql); }},
    };
    struct Case {
        int32_t ackKind;
        REDASequenceNumber firstNonReclaimable;
        QELNtpTime keepUntil;
    };
    /* sn 1 only waits for the application; sn 2^32+5 waits for the protocol, written at 5.5 s. */
    const Case cases[] = {{0, {1, 5}, {7, 0}}, {1, {0, 1}, {1, 0x80000000u}}};
    for (const Database &d : databases) {
        for (const Case &c : cases) {
            property_.minSampleKeepDuration = {1, 0x80000000u};
            WriterHistoryOdbc *history = create(c.ackKind, "0", d.dsn);
            ASSERT_NE(nullptr, history);
            HUVA_WriterHistory_Plugin *table = &plugin_->parent;
            history->nextSn = {2, 9};
            history->firstAvailableSn = {-1, 0xFFFFFFFFu};

            /* An empty table: both answers are the next number, the keep time infinite. */
            REDASequenceNumber first[2] = {{0, 0}, {0, 0}};
            REDASequenceNumber second[2] = {{0, 0}, {0, 0}};
            ASSERT_EQ(0, table->get_first_available_sn(table, first, second, history, 2, nullptr));
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(0, REDASequenceNumber_compare(&history->nextSn, &first[i]));
                EXPECT_EQ(0, REDASequenceNumber_compare(&history->nextSn, &second[i]));
            }
            REDASequenceNumber sn = {0, 0};
            QELNtpTime until = {0, 0};
            ASSERT_EQ(0, table->get_first_non_reclaimable_sn(table, &sn, &until, history, 1, nullptr));
            EXPECT_EQ(0, REDASequenceNumber_compare(&history->nextSn, &sn));
            EXPECT_EQ(0x7FFFFFFF, until.sec);
            EXPECT_EQ(0xFFFFFFFFu, until.frac);

            const std::string columns = " (sn, set_first_sn, virtual_sn, source_timestamp, writer_timestamp, deadline, "
                                        "flags, signature_offset, bitmap, kind, sample_state, priority, "
                                        "status_info_flags, is_appack, is_durack) VALUES ";
            d.query("INSERT INTO WS" + std::string(history->tableSuffix) + columns +
                    "(4294967301,0,0,0,23622320128,0,0,0,0,0,1,0,0,1,1)," + "(1,0,0,0,0,0,0,0,0,0,4,0,0,0,1)");
            /* A known first number is kept; an unknown one is read again. */
            ASSERT_EQ(0, table->get_first_available_sn(table, first, nullptr, history, 1, nullptr));
            EXPECT_EQ(0, REDASequenceNumber_compare(&history->nextSn, &first[0]));
            history->firstAvailableSn = {-1, 0xFFFFFFFFu};
            ASSERT_EQ(0, table->get_first_available_sn(table, first, nullptr, history, 1, nullptr));
            EXPECT_EQ(0, first[0].high);
            EXPECT_EQ(1u, first[0].low);

            ASSERT_EQ(0, table->get_first_non_reclaimable_sn(table, &sn, &until, history, 1, nullptr));
            EXPECT_EQ(0, REDASequenceNumber_compare(&c.firstNonReclaimable, &sn)) << c.ackKind << " " << sn.high;
            EXPECT_EQ(c.keepUntil.sec, until.sec) << c.ackKind;
            EXPECT_EQ(c.keepUntil.frac, until.frac) << c.ackKind;
            EXPECT_EQ(0, table->destroy_history(table, history));
        }
    }
}

TEST_F(WriterHistoryOdbcCountsTest, FailedFirstNumberQueriesStopTheHistory)
{
    using Query = int32_t (*)(HUVA_WriterHistory_Plugin *, WriterHistoryOdbc *);
    const Query queries[] = {
        [](HUVA_WriterHistory_Plugin *table, WriterHistoryOdbc *history) {
            REDASequenceNumber first;
            return table->get_first_available_sn(table, &first, nullptr, history, 1, nullptr);
        },
        [](HUVA_WriterHistory_Plugin *table, WriterHistoryOdbc *history) {
            REDASequenceNumber sn;
            QELNtpTime until;
            return table->get_first_non_reclaimable_sn(table, &sn, &until, history, 1, nullptr);
        },
    };
    for (Query query : queries) {
        WriterHistoryOdbc *history = create(0, "0");
        ASSERT_NE(nullptr, history);
        history->firstAvailableSn = {-1, 0xFFFFFFFFu};
        OdbcTestDatabase::instance().sqlite(OdbcTestDatabase::sqliteDsn,
                                            "DROP TABLE WS" + std::string(history->tableSuffix));
        OdbcHistoryLog log;
        EXPECT_EQ(2, query(&plugin_->parent, history));
        EXPECT_TRUE(history->error);
        EXPECT_NE(std::string::npos, log.output().find("no such table")) << log.output();
        history->cleanupOnDestroy = 0;
        plugin_->parent.destroy_history(&plugin_->parent, history);
    }
}

TEST_F(WriterHistoryOdbcCountsTest, SessionsGetTheWritersOrTheProtocolsCount)
{
    WriterHistoryOdbc *history = create(1);
    ASSERT_NE(nullptr, history);
    HUVA_WriterHistory_Plugin *table = &plugin_->parent;
    insertSamples(history, {{1, 1, 1}, {4, 0, 1}});
    /* Known counts are answered per session without a query. */
    history->nonReclaimableCount = 12;
    history->protocolUnackedCount = 3;
    const int32_t sessions[] = {-1, 7, -1};
    int32_t counts[3] = {0, 0, 0};
    ASSERT_EQ(0, table->get_non_reclaimable_samples_count(table, counts, history, 3, sessions));
    EXPECT_EQ(12, counts[0]);
    EXPECT_EQ(3, counts[1]);
    EXPECT_EQ(12, counts[2]);

    /* Unknown: only the first session's count is read from the table. */
    history->nonReclaimableCount = -1;
    counts[1] = -5;
    ASSERT_EQ(0, table->get_non_reclaimable_samples_count(table, counts, history, 2, &sessions[1]));
    EXPECT_EQ(1, counts[0]);
    EXPECT_EQ(-5, counts[1]);
    ASSERT_EQ(0, table->get_non_reclaimable_samples_count(table, counts, history, 1, sessions));
    EXPECT_EQ(2, counts[0]);

    /* Unknown and no session to answer for: the history cannot go on. */
    history->nonReclaimableCount = -1;
    EXPECT_EQ(2, table->get_non_reclaimable_samples_count(table, counts, history, 0, sessions));
    EXPECT_TRUE(history->error);
    EXPECT_EQ(0, table->destroy_history(table, history));
}

TEST_F(WriterHistoryOdbcCountsTest, LastVirtualSnIsTheVirtualWritersOrZero)
{
    WriterHistoryOdbc *history = create(0);
    ASSERT_NE(nullptr, history);
    HUVA_WriterHistory_Plugin *table = &plugin_->parent;
    HUVA_WriterHistory_VirtualWriterInfo known = {{{7, 7, 7}, 1}, {0, 0}};
    HUVA_WriterHistory_VirtualWriterInfo unknown = {{{8, 8, 8}, 1}, {0, 0}};
    REDASequenceNumber last = {5, 5};
    ASSERT_EQ(0, table->get_last_available_virtual_sn(table, &last, history, &known));
    EXPECT_EQ(0, last.high);
    EXPECT_EQ(0u, last.low);

    history->virtualWriterList = WriterHistoryVirtualWriterList_new(
        QEL_TRUE, 0, &history->writerGuid, &history->writerGuid, nullptr, 10, 4, 2, 4, nullptr, QEL_TRUE, QEL_FALSE);
    ASSERT_NE(nullptr, history->virtualWriterList);
    int32_t reason = 0;
    QELBool found = QEL_FALSE;
    ASSERT_NE(nullptr, WriterHistoryVirtualWriterList_assertVirtualWriter(history->virtualWriterList, &reason, &found,
                                                                          &known.guid, 3, 0, 7, 2, 9, 2, 20, 0, 22, 0));
    ASSERT_EQ(0, table->get_last_available_virtual_sn(table, &last, history, &known));
    EXPECT_EQ(2, last.high);
    EXPECT_EQ(9u, last.low);
    ASSERT_EQ(0, table->get_last_available_virtual_sn(table, &last, history, &unknown));
    EXPECT_EQ(0u, last.low);
    /* The list leaves with the history. */
    EXPECT_EQ(0, table->destroy_history(table, history));
}

} // namespace
