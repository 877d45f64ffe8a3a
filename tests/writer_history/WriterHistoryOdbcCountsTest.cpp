#include <gtest/gtest.h>

#include <string.h>

#include <array>
#include <string>

#include "writer_history/OdbcPluginFixture.h"

namespace {

class WriterHistoryOdbcCountsTest : public OdbcPluginFixture {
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
        memset(&callbacks_, 0, sizeof(callbacks_));
    }
    WriterHistoryOdbc *create(int32_t ackKind)
    {
        property_.ackKind = ackKind;
        OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
        OdbcAttributes attributes{{"dsn", OdbcTestDatabase::sqliteDsn}, {"cleanup_on_destroy", "1"}};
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

} // namespace
