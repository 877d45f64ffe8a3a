#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "support/Watchdog.h"
#include "writer_history/OdbcPluginFixture.h"
#include "writer_history/WriterHistoryRemoteReaderManager.h"
#include "writer_history/WriterHistoryVirtualWriterList.h"

namespace {

/*
 * A writer's history made, left with rows written behind its back (as an
 * earlier run killed mid-stream leaves them), and made again with "restore" 1.
 */
class WriterHistoryOdbcRestoreTest : public OdbcDatabaseHistoryTest {
protected:
    void SetUp() override
    {
        OdbcDatabaseHistoryTest::SetUp();
        suffix_ = tableSuffix();
    }
    int32_t create(WriterHistoryOdbc **history) { return createHistory(history); }
    /* A stored key hash: 16 octets of the key's number, then the length 16 big-endian. */
    std::string keyHash(int key) const
    {
        char octet[3];
        snprintf(octet, sizeof(octet), "%02x", key);
        std::string hex;
        for (int i = 0; i < 16; ++i) {
            hex += octet;
        }
        hex += "00000010";
        return blob(hex);
    }
    /* A stored sample row: its number, coherent set (-1 none), kind, instance (0 keyless) and reclaim state. */
    void addSample(long long sn, long long setFirstSn, int kind, int key, int state)
    {
        std::string keyColumn = key != 0 ? "instance_key_hash," : "";
        std::string keyValue = key != 0 ? keyHash(key) + "," : "";
        std::string row = "INSERT INTO WS" + suffix_ + " (sn,set_first_sn,virtual_sn," + keyColumn +
                          "source_timestamp,writer_timestamp,deadline,flags,signature_offset,bitmap,kind,sample_state,"
                          "priority,status_info_flags,is_appack,is_durack) VALUES (" +
                          std::to_string(sn) + "," + std::to_string(setFirstSn) + "," + std::to_string(sn) + "," +
                          keyValue + std::to_string(sn * 100) + ",0,0,0,0,0," + std::to_string(kind) + "," +
                          std::to_string(state) + ",0,0,0,1)";
        EXPECT_EQ("", sql(row)) << row;
    }
    std::string storedSns() const { return sql("SELECT sn FROM WS" + suffix_ + " ORDER BY sn"); }

    std::string suffix_;
};

int lineCount(const char *text)
{
    return (int)std::count(text, text + strlen(text), '\n');
}

std::string snText(const REDASequenceNumber &sn)
{
    return std::to_string(sn.high) + ":" + std::to_string(sn.low);
}

TEST_P(WriterHistoryOdbcRestoreTest, EmptySampleTableContinuesAfterTheLastNumberTheWriterRowKept)
{
    property_.keyless = 1;
    property_.maxInstances = 1;
    makeTables();
    EXPECT_EQ("", sql("UPDATE WH SET last_available_sn=41,last_source_timestamp=" + std::to_string(7LL << 32) +
                      " WHERE id='" + suffix_ + "'"));
    const char *warning = "initial_virtual_sequence_number QoS setting cannot be set. Samples having greater or "
                          "equal sequence number have been restored.\n";
    struct Case {
        REDASequenceNumber firstSn;
        uint32_t nextSn;
        bool warned;
    };
    const Case cases[] = {
        {{-1, 0xFFFFFFFFu}, 42, false},
        {{0, 100}, 100, false},
        {{0, 30}, 42, true},
        {{0, 41}, 42, true},
    };
    for (const Case &c : cases) {
        property_.initialSn = c.firstSn;
        OdbcHistoryLog log;
        WriterHistoryOdbc *history = nullptr;
        ASSERT_EQ(0, create(&history)) << log.text();
        EXPECT_TRUE(history->restoring);
        EXPECT_EQ("0:" + std::to_string(c.nextSn), snText(history->nextSn)) << c.firstSn.low;
        EXPECT_EQ("0:41", snText(history->lastSn));
        EXPECT_EQ(snText(history->nextSn), snText(history->firstAvailableSn));
        EXPECT_EQ(7, history->lastSourceTimestamp.sec);
        EXPECT_EQ(1, history->instanceCount);
        EXPECT_EQ(0, history->sampleCount);
        EXPECT_EQ(c.warned, log.text().find(warning) != std::string::npos) << log.text();
        ASSERT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
    }
}

TEST_P(WriterHistoryOdbcRestoreTest, StoredSamplesGiveTheNextNumberAndLoseOnlyAnUnfinishedCoherentChange)
{
    property_.keyless = 1;
    property_.maxInstances = 1;
    makeTables();
    struct Row {
        long long sn;
        long long setFirstSn;
        int kind;
    };
    struct Case {
        const char *name;
        std::vector<Row> rows;
        const char *kept;
        uint32_t lastSn;
        uint32_t coherentSetEnd; /* 0: none */
    };
    const Case cases[] = {
        {"no coherent set", {{1, -1, 0}, {2, -1, 1}, {3, -1, 0}}, "1\n2\n3\n", 3, 0},
        {"unfinished set after a finished one",
         {{1, 1, 0}, {2, 1, 0}, {3, -1, 4}, {4, -1, 0}, {5, 5, 0}, {6, 5, 2}},
         "1\n2\n3\n4\n",
         4,
         3},
        {"finished sets only", {{1, 1, 0}, {2, -1, 4}, {3, 3, 0}, {4, -1, 4}}, "1\n2\n3\n4\n", 4, 4},
        {"everything in an unfinished set", {{7, 7, 0}, {8, 7, 0}}, "", 8, 0},
    };
    for (const Case &c : cases) {
        /* Each case is a writer's tables of their own: a change an earlier case dropped left its number in WH. */
        EXPECT_EQ("", sql("DELETE FROM WS" + suffix_));
        EXPECT_EQ("", sql("UPDATE WH SET last_available_sn=0 WHERE id='" + suffix_ + "'"));
        for (const Row &row : c.rows) {
            addSample(row.sn, row.setFirstSn, row.kind, 0, 1);
        }
        OdbcHistoryLog log;
        WriterHistoryOdbc *history = nullptr;
        ASSERT_EQ(0, create(&history)) << c.name << log.text();
        const long long newest = c.rows.back().sn;
        EXPECT_EQ(c.kept, storedSns()) << c.name;
        EXPECT_EQ("0:" + std::to_string(newest + 1), snText(history->nextSn)) << c.name;
        EXPECT_EQ("0:" + std::to_string(c.lastSn), snText(history->lastSn)) << c.name;
        EXPECT_EQ(newest * 100, ((long long)history->lastSourceTimestamp.sec << 32) | history->lastSourceTimestamp.frac)
            << c.name;
        EXPECT_EQ(c.coherentSetEnd == 0 ? "-1:4294967295" : "0:" + std::to_string(c.coherentSetEnd),
                  snText(history->coherentSetEndSn))
            << c.name;
        /* The end of the last finished set is read back whole and kept in memory. */
        if (c.coherentSetEnd == 0) {
            EXPECT_EQ(nullptr, history->coherentSetEndSample) << c.name;
        } else {
            ASSERT_NE(nullptr, history->coherentSetEndSample) << c.name;
            EXPECT_EQ("0:" + std::to_string(c.coherentSetEnd), snText(history->coherentSetEndSample->parent.sn));
            EXPECT_EQ(4, history->coherentSetEndSample->parent.kind);
            EXPECT_EQ(1, history->sampleCache.count);
        }
        int kept = lineCount(c.kept);
        EXPECT_EQ(kept, history->sampleCount) << c.name;
        EXPECT_EQ(kept, history->statistics.sampleCount) << c.name;
        /* Every stored sample waits for nothing now, and the writer's counters are recomputed on first use. */
        EXPECT_EQ(kept == 0 ? "" : "4|1\n", sql("SELECT DISTINCT sample_state, is_appack FROM WS" + suffix_));
        EXPECT_TRUE(history->checkStateConsistency) << c.name;
        REDASequenceNumber first = {0, 0};
        EXPECT_EQ(0, plugin_->parent.get_first_available_sn(&plugin_->parent, &first, nullptr, history, 1, nullptr));
        EXPECT_EQ(kept == 0 ? snText(history->nextSn) : "0:" + std::to_string(c.rows.front().sn), snText(first))
            << c.name;
        ASSERT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
    }
}

/*
 * The numbers of an unfinished coherent change the restore drops were used: a writer restarted once more must not
 * hand them out again, whether samples before the change are left or none, and whether the samples left went before
 * the next restart (the writer row then keeps where the numbers go on) or not.
 */
TEST_P(WriterHistoryOdbcRestoreTest, NumbersOfADroppedCoherentChangeAreNotUsedAgainAfterTheNextRestart)
{
    property_.keyless = 1;
    property_.maxInstances = 1;
    property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
    makeTables();
    struct Row {
        long long sn;
        long long setFirstSn;
    };
    struct Case {
        const char *name;
        std::vector<Row> rows;
        const char *kept;
        bool emptied;
        long long writerRow = 0; /* an earlier run's newest numbers, their rows gone before the kill */
    };
    const Case cases[] = {
        {"samples before the change", {{1, -1}, {2, -1}, {3, 3}, {4, 3}}, "1\n2\n", false},
        {"samples before the change, gone before the restart", {{1, -1}, {2, -1}, {3, 3}, {4, 3}}, "1\n2\n", true},
        {"everything in the change", {{7, 7}, {8, 7}}, "", false},
        {"newer numbers whose rows went before the kill", {{1, -1}, {2, -1}, {3, 3}, {4, 3}}, "1\n2\n", false, 9},
        {"everything in the change, newer numbers gone", {{7, 7}, {8, 7}}, "", false, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ("", sql("DELETE FROM WS" + suffix_));
        EXPECT_EQ(
            "", sql("UPDATE WH SET last_available_sn=" + std::to_string(c.writerRow) + " WHERE id='" + suffix_ + "'"));
        for (const Row &row : c.rows) {
            addSample(row.sn, row.setFirstSn, 0, 0, 1);
        }
        const std::string next = "0:" + std::to_string(std::max(c.rows.back().sn, c.writerRow) + 1);
        for (int restart = 1; restart <= 2; ++restart) {
            SCOPED_TRACE(restart);
            OdbcHistoryLog log;
            WriterHistoryOdbc *history = nullptr;
            ASSERT_EQ(0, create(&history)) << log.text();
            EXPECT_EQ(restart == 2 && c.emptied ? "" : c.kept, storedSns());
            EXPECT_EQ(next, snText(history->nextSn));
            if (restart == 1 && c.emptied) {
                /* Stored with writer time 0, every sample left is long expired. */
                const QELNtpTime lifespan = {10, 0};
                const QELNtpTime now = {100, 0};
                ASSERT_EQ(0, plugin_->parent.set_lifespan(&plugin_->parent, history, &lifespan, &now));
                WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction");
                EXPECT_EQ("", storedSns());
            }
            EXPECT_FALSE(history->error);
            ASSERT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
        }
    }
}

TEST_P(WriterHistoryOdbcRestoreTest, LimitsPruneTheOldestStoredSamples)
{
    struct Case {
        const char *name;
        int32_t historyKind;
        int32_t depth;
        int32_t perInstance;
        int32_t maxSamples;
        /* key 1 holds sn 1-8 (sn 5 in state 4), key 2 holds sn 9-10; the states of the others are 1. */
        const char *kept;
        const char *warning;
    };
    const char *instanceWarning = "pruning samples to fit history depth and maximum number of samples per instance";
    const Case cases[] = {
        {"keep last 5", 0, 5, -1, -1, "4\n5\n6\n7\n8\n9\n10\n", instanceWarning},
        /* The one keepIfPossible sample goes first, then the two oldest. */
        {"5 per instance", 1, 0, 5, -1, "3\n4\n6\n7\n8\n9\n10\n", instanceWarning},
        {"6 samples", 1, 0, -1, 6, "4\n6\n7\n8\n9\n10\n", "pruning samples to fit maximum number of samples"},
        {"within every limit", 0, 8, 8, 10, "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", nullptr},
    };
    makeTables();
    for (const Case &c : cases) {
        EXPECT_EQ("", sql("DELETE FROM WS" + suffix_));
        EXPECT_EQ("", sql("DELETE FROM WI" + suffix_));
        for (int sn = 1; sn <= 10; ++sn) {
            addSample(sn, -1, 0, sn <= 8 ? 1 : 2, 1);
        }
        /* Restoring makes every row keepIfPossible: sn 5 alone stays so through is_durack. */
        EXPECT_EQ("", sql("UPDATE WS" + suffix_ + " SET is_durack=0 WHERE sn<>5"));
        property_.historyKind = c.historyKind;
        property_.historyDepth = c.depth;
        property_.maxSamplesPerInstance = c.perInstance;
        property_.maxSamples = c.maxSamples;
        OdbcHistoryLog log;
        WriterHistoryOdbc *history = nullptr;
        ASSERT_EQ(0, create(&history)) << c.name << log.text();
        EXPECT_EQ(c.kept, storedSns()) << c.name;
        int kept = lineCount(c.kept);
        EXPECT_EQ(kept, history->sampleCount) << c.name;
        EXPECT_EQ("0:11", snText(history->nextSn)) << c.name;
        if (c.warning != nullptr) {
            EXPECT_NE(std::string::npos, log.text().find(c.warning)) << c.name << log.text();
        } else {
            EXPECT_EQ(std::string::npos, log.text().find("pruning")) << c.name << log.text();
        }
        ASSERT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
    }
}

TEST_P(WriterHistoryOdbcRestoreTest, InstancesAreCheckedAndTheirTimesReset)
{
    makeTables();
    for (int key = 1; key <= 3; ++key) {
        EXPECT_EQ("", sql("INSERT INTO WI" + suffix_ + " VALUES (" + keyHash(key) + ",1,0,NULL,5,6,7,8)"));
    }
    /* Stored with instance-scope source-timestamp order. */
    EXPECT_EQ("", sql("UPDATE WH SET source_dst_order_kind=1,source_dst_order_scope=0 WHERE id='" + suffix_ + "'"));
    struct Case {
        const char *name;
        int32_t byTimestamp;
        int32_t topicScope;
        int32_t maxInstances;
        int32_t result;
        const char *message;
    };
    const Case cases[] = {
        {"topic scope asked", 1, 1, 10, 2,
         "!Inconsistent Destination Order QoS policy. Attempt to restore persisted data using source timestamp kind "
         "and instance scope destination order with source timestamp kind and topic scope destination order.\n"},
        {"too few instances allowed", 1, 0, 2, 2, "!more instances present than allowed by maxInstances on restore\n"},
        {"reception order asked", 0, 0, 3, 0, nullptr},
    };
    for (const Case &c : cases) {
        property_.orderBySourceTimestamp = c.byTimestamp;
        property_.orderScopeTopic = c.topicScope;
        property_.maxInstances = c.maxInstances;
        OdbcHistoryLog log;
        WriterHistoryOdbc *history = nullptr;
        ASSERT_EQ(c.result, create(&history)) << c.name << log.text();
        /* A refused restore leaves every stored row where it was. */
        EXPECT_EQ("3\n", sql("SELECT COUNT(*) FROM WI" + suffix_)) << c.name;
        if (c.message != nullptr) {
            EXPECT_NE(std::string::npos, log.text().find(c.message)) << c.name << log.text();
            EXPECT_EQ("6|7\n", sql("SELECT DISTINCT dispose, alive FROM WI" + suffix_)) << c.name;
            continue;
        }
        EXPECT_EQ(3, history->instanceCount);
        EXPECT_EQ("5|0|0\n", sql("SELECT DISTINCT next_deadline, dispose, alive FROM WI" + suffix_));
        ASSERT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
    }
}

TEST_P(WriterHistoryOdbcRestoreTest, InMemoryStateIsRebuiltFromTheStoredSamples)
{
    attributes_.set("in_memory_state", "1");
    makeTables();
    /* Key 1 unregistered, key 2 registered; samples 1-5 alternate between them, 6 ends a coherent set. */
    EXPECT_EQ("", sql("INSERT INTO WI" + suffix_ + " VALUES (" + keyHash(1) + ",0,0,NULL,0,0,0,0)"));
    EXPECT_EQ("", sql("INSERT INTO WI" + suffix_ + " VALUES (" + keyHash(2) + ",1,0,NULL,0,0,0,0)"));
    for (int sn = 1; sn <= 5; ++sn) {
        addSample(sn, -1, 0, sn % 2 == 1 ? 1 : 2, 1);
    }
    addSample(6, -1, 4, 2, 1);
    WriterHistoryOdbc *history = nullptr;
    ASSERT_EQ(0, create(&history));
    EXPECT_EQ(2, history->instanceCount);
    EXPECT_EQ(2, history->instanceCache.count);
    std::string infos;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&history->sampleInfoList); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        const WriterHistoryOdbcSampleInfo *info = reinterpret_cast<const WriterHistoryOdbcSampleInfo *>(node);
        infos +=
            std::to_string(info->sn.low) +
            (info->instance == nullptr ? std::string("-") : std::to_string(info->instance->parent.handle.keyHash[0])) +
            ",";
    }
    EXPECT_EQ("11,22,31,42,51,6-,", infos);
    auto first = [](const REDAInlineList &list) {
        const REDAInlineListNode *node = REDAInlineList_getFirst(&list);
        return node == nullptr
                   ? nullptr
                   : reinterpret_cast<const WriterHistoryOdbcInstance *>(
                         reinterpret_cast<const char *>(node) - offsetof(WriterHistoryOdbcInstance, stateNode));
    };
    const WriterHistoryOdbcInstance *alive = first(history->aliveInstances);
    const WriterHistoryOdbcInstance *unregistered = first(history->unregisteredInstances);
    ASSERT_NE(nullptr, alive);
    ASSERT_NE(nullptr, unregistered);
    EXPECT_EQ(2, alive->parent.handle.keyHash[0]);
    EXPECT_EQ(2, alive->sampleCount);
    EXPECT_EQ(1, unregistered->parent.handle.keyHash[0]);
    EXPECT_EQ(3, unregistered->sampleCount);
    EXPECT_EQ(&history->coherentSetEndInfo,
              reinterpret_cast<const WriterHistoryOdbcSampleInfo *>(REDAInlineList_getLast(&history->sampleInfoList)));
    ASSERT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
}

/*
 * A sample row whose key hash is stored short or not at all names no instance: the restore refuses it rather than
 * give the sample to the instance of the row before it.
 */
TEST_P(WriterHistoryOdbcRestoreTest, ASampleWithoutAWholeKeyHashIsRefused)
{
    /* Short, and the whole hash of key 1 with more after it, which a fetch cuts to the hash alone. */
    for (const std::string &damage : {blob("0202"), blob("0101010101010101010101010101010100000010ffff")}) {
        SCOPED_TRACE(damage);
        attributes_.set("in_memory_state", "1");
        makeTables();
        EXPECT_EQ("", sql("INSERT INTO WI" + suffix_ + " VALUES (" + keyHash(1) + ",1,0,NULL,0,0,0,0)"));
        EXPECT_EQ("", sql("INSERT INTO WI" + suffix_ + " VALUES (" + keyHash(2) + ",1,0,NULL,0,0,0,0)"));
        addSample(1, -1, 0, 1, 1);
        addSample(2, -1, 0, 2, 1);
        EXPECT_EQ("", sql("UPDATE WS" + suffix_ + " SET instance_key_hash=" + damage + " WHERE sn=2"));
        OdbcHistoryLog log;
        WriterHistoryOdbc *history = nullptr;
        const int32_t result = create(&history);
        if (result == 0) {
            ASSERT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
        }
        EXPECT_NE(0, result);
        EXPECT_NE(std::string::npos, log.text().find("!instance_key_hash of a stored sample is no key hash\n"))
            << log.text();
        OdbcTestDatabase &database = OdbcTestDatabase::instance();
        if (GetParam() == OdbcDatabaseKind::postgres) {
            database.resetPostgres();
        } else {
            database.resetSqlite(OdbcTestDatabase::sqliteDsn);
        }
    }
}

TEST_P(WriterHistoryOdbcRestoreTest, AKeylessHistoryWritesOnAfterARestore)
{
    property_.keyless = 1;
    property_.maxInstances = 1;
    property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
    HUVA_WriterHistory_InstanceHandle handle;
    memset(&handle, 0, sizeof(handle));
    for (const char *inMemoryState : {"0", "1"}) {
        SCOPED_TRACE(std::string("in memory ") + inMemoryState);
        attributes_.set("in_memory_state", inMemoryState);
        OdbcTestDatabase &database = OdbcTestDatabase::instance();
        if (GetParam() == OdbcDatabaseKind::postgres) {
            database.resetPostgres();
        } else {
            database.resetSqlite(OdbcTestDatabase::sqliteDsn);
        }
        /* The first run writes one sample, the restored one the next. */
        for (uint32_t expected : {1u, 2u}) {
            OdbcHistoryLog log;
            WriterHistoryOdbc *history = nullptr;
            ASSERT_EQ(0, create(&history));
            EXPECT_EQ(expected == 2u ? QEL_TRUE : QEL_FALSE, history->restoring);
            int32_t added = 0;
            HUVA_WriterHistory_Sample *sample = nullptr;
            QELNtpTime now = {100, 0};
            int marker = 0;
            EXPECT_EQ(0, plugin_->parent.add_sample(&plugin_->parent, &added, &sample, nullptr, nullptr, nullptr,
                                                    history, HUVA_WRITER_HISTORY_KIND_WRITE, &handle, nullptr, 0,
                                                    &marker, nullptr, nullptr, nullptr, nullptr, nullptr, &now, nullptr,
                                                    1, nullptr, nullptr))
                << log.text();
            if (sample != nullptr) {
                EXPECT_EQ(expected, sample->sn.low);
                int32_t removed = 0;
                EXPECT_EQ(0, plugin_->parent.return_sample_loan(&plugin_->parent, &removed, history, sample, &now));
            }
            EXPECT_EQ(1, history->registeredInstanceCount);
            EXPECT_FALSE(history->error);
            ASSERT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
        }
        EXPECT_EQ("1\n2\n", storedSns());
    }
}

/*
 * Database state with virtual writers kept: the restore rebuilds each stored
 * writer's count and bounds, and a remote-reader manager learns whether any
 * stored sample is the writer's own.
 */
TEST_P(WriterHistoryOdbcRestoreTest, StoredVirtualWritersAndOwnSamplesAreRestored)
{
    property_.keyless = 1;
    property_.maxInstances = 1;
    const MIGRtpsGuid other = {{0x11111111u, 0x22222222u, 0x33333333u}, 0x44444444u};
    const auto guidBlob = [](const MIGRtpsGuid &guid) {
        unsigned char column[WRITERHISTORY_ODBC_GUID_DATABASE_SIZE];
        WriterHistoryOdbcPlugin_guidToNetworkOrder(column, &guid);
        std::string hex;
        for (unsigned char octet : column) {
            char text[3];
            snprintf(text, sizeof(text), "%02x", octet);
            hex += text;
        }
        return blob(hex);
    };
    struct Case {
        const char *name;
        int32_t ackKind;
        bool ownSamples;
    };
    const Case cases[] = {{"kept virtual writers", 0, true},
                          {"application acknowledgement, own samples", 1, true},
                          {"application acknowledgement, only another writer's samples", 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OdbcTestDatabase &database = OdbcTestDatabase::instance();
        if (GetParam() == OdbcDatabaseKind::postgres) {
            database.resetPostgres();
        } else {
            database.resetSqlite(OdbcTestDatabase::sqliteDsn);
        }
        property_.keepVirtualWriters = 1;
        property_.ackKind = c.ackKind;
        makeTables();
        for (long long sn = 1; sn <= 5; ++sn) {
            addSample(sn, -1, HUVA_WRITER_HISTORY_KIND_WRITE, 0, 0);
        }
        const std::string first = c.ownSamples ? "4" : "1";
        EXPECT_EQ("", sql("UPDATE WS" + suffix_ + " SET virtual_guid=" + guidBlob(guid_) + " WHERE sn<" + first));
        EXPECT_EQ("", sql("UPDATE WS" + suffix_ + " SET virtual_guid=" + guidBlob(other) + ",virtual_sn=sn+" + first +
                          "*2 WHERE sn>=" + first));
        OdbcHistoryLog log;
        WriterHistoryOdbc *history = nullptr;
        ASSERT_EQ(0, create(&history)) << log.text();
        ASSERT_NE(nullptr, history->virtualWriterList);
        EXPECT_EQ(5, history->sampleCount);

        WriterHistoryVirtualWriter *own =
            WriterHistoryVirtualWriterList_findVirtualWriter(history->virtualWriterList, &guid_);
        ASSERT_NE(nullptr, own);
        EXPECT_EQ(5, own->sampleCount) << "every stored sample is also the writer's own";
        EXPECT_EQ("0:1", snText(own->firstVirtualSn));
        EXPECT_EQ("0:5", snText(own->lastVirtualSn));
        EXPECT_EQ("0:5", snText(own->lastSn));

        const long long otherFirst = c.ownSamples ? 4 : 1;
        const long long shift = otherFirst * 2;
        WriterHistoryVirtualWriter *stored =
            WriterHistoryVirtualWriterList_findVirtualWriter(history->virtualWriterList, &other);
        ASSERT_NE(nullptr, stored);
        EXPECT_EQ(5 - otherFirst + 1, stored->sampleCount);
        EXPECT_EQ("0:" + std::to_string(otherFirst + shift), snText(stored->firstVirtualSn));
        EXPECT_EQ("0:" + std::to_string(5 + shift), snText(stored->lastVirtualSn));
        EXPECT_EQ("0:5", snText(stored->lastSn));

        if (c.ackKind != 0) {
            ASSERT_NE(nullptr, history->remoteReaderManager);
            EXPECT_EQ(c.ownSamples ? 0 : 1, history->remoteReaderManager->skipOwnVirtualWriter);
        }
        ASSERT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
    }
}

/*
 * State kept in memory with virtual writers: the restored samples join the writer's own virtual writer, and those
 * another writer wrote its too, under their original numbers.
 */
TEST_P(WriterHistoryOdbcRestoreTest, InMemoryStateRebuildsTheVirtualWritersOfTheStoredSamples)
{
    attributes_.set("in_memory_state", "1");
    property_.keyless = 1;
    property_.maxInstances = 1;
    property_.keepVirtualWriters = 1;
    const MIGRtpsGuid other = {{0x11111111u, 0x22222222u, 0x33333333u}, 0x44444444u};
    unsigned char column[WRITERHISTORY_ODBC_GUID_DATABASE_SIZE];
    WriterHistoryOdbcPlugin_guidToNetworkOrder(column, &other);
    std::string hex;
    for (unsigned char octet : column) {
        char text[3];
        snprintf(text, sizeof(text), "%02x", octet);
        hex += text;
    }
    makeTables();
    for (long long sn = 1; sn <= 5; ++sn) {
        addSample(sn, -1, HUVA_WRITER_HISTORY_KIND_WRITE, 0, 1);
    }
    /* 1-3 carry no virtual writer (the writer's own), 4-5 the other's numbers 12 and 13. */
    EXPECT_EQ("", sql("UPDATE WS" + suffix_ + " SET virtual_guid=" + blob(hex) + ",virtual_sn=sn+8 WHERE sn>=4"));
    OdbcHistoryLog log;
    WriterHistoryOdbc *history = nullptr;
    ASSERT_EQ(0, create(&history)) << log.text();
    ASSERT_NE(nullptr, history->virtualWriterList);
    EXPECT_EQ(5, history->sampleCount);
    WriterHistoryVirtualWriter *own =
        WriterHistoryVirtualWriterList_findVirtualWriter(history->virtualWriterList, &guid_);
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(5, own->sampleCount);
    EXPECT_EQ("0:1", snText(own->firstVirtualSn));
    EXPECT_EQ("0:5", snText(own->lastVirtualSn));
    WriterHistoryVirtualWriter *stored =
        WriterHistoryVirtualWriterList_findVirtualWriter(history->virtualWriterList, &other);
    ASSERT_NE(nullptr, stored);
    EXPECT_EQ(2, stored->sampleCount);
    EXPECT_EQ("0:12", snText(stored->firstVirtualSn));
    EXPECT_EQ("0:13", snText(stored->lastVirtualSn));
    EXPECT_EQ("0:4", snText(stored->firstSn));
    EXPECT_EQ("0:5", snText(stored->lastSn));
    EXPECT_FALSE(history->error);
    ASSERT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
}

/*
 * A writer with a deadline comes back with every instance due one period after the restore, whichever its stored
 * deadline was: the instances were not written while the writer was gone.
 */
TEST_P(WriterHistoryOdbcRestoreTest, RestoredInstancesAreDueOnePeriodAfterTheRestore)
{
    property_.deadlinePeriod = {10, 0};
    for (const char *inMemoryState : {"0", "1"}) {
        SCOPED_TRACE(std::string("in memory ") + inMemoryState);
        attributes_.set("in_memory_state", inMemoryState);
        OdbcTestDatabase &database = OdbcTestDatabase::instance();
        if (GetParam() == OdbcDatabaseKind::postgres) {
            database.resetPostgres();
        } else {
            database.resetSqlite(OdbcTestDatabase::sqliteDsn);
        }
        makeTables();
        /* Key 1 registered and alive, key 2 disposed: only key 1 can miss its deadline. */
        EXPECT_EQ("", sql("INSERT INTO WI" + suffix_ + " VALUES (" + keyHash(1) + ",1,0,NULL,5,0,0,0)"));
        EXPECT_EQ("", sql("INSERT INTO WI" + suffix_ + " VALUES (" + keyHash(2) + ",1,1,NULL,5,0,0,0)"));
        addSample(1, -1, HUVA_WRITER_HISTORY_KIND_WRITE, 1, 1);
        addSample(2, -1, HUVA_WRITER_HISTORY_KIND_DISPOSE, 2, 1);
        QELNtpTime before = {};
        ASSERT_TRUE(clock_->getTime(clock_, &before));
        OdbcHistoryLog log;
        WriterHistoryOdbc *history = nullptr;
        ASSERT_EQ(0, create(&history)) << log.text();
        QELNtpTime after = {};
        ASSERT_TRUE(clock_->getTime(clock_, &after));
        const std::string stored = sql("SELECT next_deadline FROM WI" + suffix_ + " WHERE registered=1 AND disposed=0");
        const long long next = std::stoll(stored);
        EXPECT_GE(next, (((long long)before.sec + 10) << 32) | before.frac);
        EXPECT_LE(next, (((long long)after.sec + 10) << 32) | after.frac);
        const QELNtpTime soon = {before.sec + 5, 0};
        int32_t missed = -1;
        HUVA_WriterHistory_InstanceHandle missedKey;
        QELNtpTime nextDeadline = {};
        ASSERT_EQ(0,
                  plugin_->parent.check_deadline(&plugin_->parent, &missed, &missedKey, &nextDeadline, history, &soon));
        EXPECT_EQ(0, missed);
        EXPECT_EQ(next, ((long long)nextDeadline.sec << 32) | nextDeadline.frac);
        const QELNtpTime late = {after.sec + 11, 0};
        ASSERT_EQ(0,
                  plugin_->parent.check_deadline(&plugin_->parent, &missed, &missedKey, &nextDeadline, history, &late));
        EXPECT_EQ(1, missed);
        EXPECT_EQ(1, missedKey.keyHash[0]);
        EXPECT_EQ(late.sec + 10, nextDeadline.sec);
        EXPECT_FALSE(history->error);
        ASSERT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
    }
}

/*
 * Two writers of one database, each under its exclusive area and on a thread of its own, write at once and are made
 * again: each restores all of its own samples and none of the other's. QEL_ODBC_KILL_FULL runs many more rounds.
 */
TEST_P(WriterHistoryOdbcRestoreTest, TwoWritersWritingAtOnceRestoreTheirOwnSamples)
{
    const int rounds = getenv("QEL_ODBC_KILL_FULL") != nullptr ? 20 : 2;
    const uint32_t samples = 40;
    Watchdog watchdog(120, "two writers writing at once");
    property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
    struct Writer {
        REDAExclusiveArea *area;
        MIGRtpsGuid guid;
        std::string problem;
    };
    Writer writers[2] = {{area_, guid_, ""}, {otherArea_, guid_, ""}};
    auto open = [&](Writer *writer, WriterHistoryOdbc **history) {
        HUVA_WriterHistory_Handle handle = nullptr;
        int32_t result =
            plugin_->parent.create_history(&plugin_->parent, &handle, &property_, &callbacks_, nullptr, &writer->guid,
                                           attributes_.seq(), clock_, nullptr, writer->area);
        *history = static_cast<WriterHistoryOdbc *>(handle);
        return result == 0;
    };
    auto write = [&](Writer *writer, uint32_t round) {
        WriterHistoryOdbc *history = nullptr;
        if (!open(writer, &history)) {
            writer->problem = "create";
            return;
        }
        for (uint32_t i = 0; i < samples && writer->problem.empty(); ++i) {
            HUVA_WriterHistory_InstanceHandle handle;
            memset(&handle, 0, sizeof(handle));
            memset(handle.keyHash, (int)(1 + i % 5), sizeof(handle.keyHash));
            handle.length = 16;
            QELNtpTime now = {(int32_t)(100 + round), i};
            int32_t added = 0;
            HUVA_WriterHistory_Sample *sample = nullptr;
            REDASequenceNumber first = {};
            int marker = 0;
            if (plugin_->parent.add_sample(&plugin_->parent, &added, &sample, nullptr, &first, nullptr, history, 0,
                                           &handle, nullptr, 0, &marker, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           &now, nullptr, 1, nullptr, nullptr) != 0) {
                writer->problem = "add sample " + std::to_string(i);
            }
            if (sample != nullptr) {
                sample->loanCount = 0;
            }
        }
        if (plugin_->parent.destroy_history(&plugin_->parent, history) != 0) {
            writer->problem = "destroy";
        }
    };
    for (int round = 0; round < rounds; ++round) {
        /* Each round new writers, whose tables start empty. */
        writers[0].guid.objectId = 0x000001C2u + 0x200u * (uint32_t)round;
        writers[1].guid.objectId = 0x000101C2u + 0x200u * (uint32_t)round;
        std::thread other(write, &writers[1], (uint32_t)round);
        write(&writers[0], (uint32_t)round);
        other.join();
        for (Writer &writer : writers) {
            ASSERT_EQ("", writer.problem) << "round " << round;
            WriterHistoryOdbc *history = nullptr;
            ASSERT_TRUE(open(&writer, &history));
            EXPECT_EQ(samples + 1, history->nextSn.low) << "round " << round;
            EXPECT_EQ((int32_t)samples, history->sampleCount) << "round " << round;
            EXPECT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcRestoreTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace
