#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "writer_history/OdbcPluginFixture.h"

namespace {

class WriterHistoryOdbcSchemaTest : public OdbcPluginFixture {
protected:
    OdbcAttributes sqlite()
    {
        OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
        return OdbcAttributes{{"dsn", OdbcTestDatabase::sqliteDsn}};
    }
    static std::string sqliteSql(const std::string &query)
    {
        return OdbcTestDatabase::instance().sqlite(OdbcTestDatabase::sqliteDsn, query);
    }
    static QELBool createAll(WriterHistoryOdbc *history)
    {
        return WriterHistoryOdbcPlugin_createWriterHistoryTable(history) &&
                       WriterHistoryOdbcPlugin_createWriterHistoryRow(history) &&
                       (history->property.keyless || WriterHistoryOdbcPlugin_createInstanceTable(history)) &&
                       WriterHistoryOdbcPlugin_createSampleTable(history) &&
                       WriterHistoryOdbcPlugin_createDurSubTable(history)
                   ? QEL_TRUE
                   : QEL_FALSE;
    }
};

/* The tables exactly as they are stored: other programs read them back. */
TEST_F(WriterHistoryOdbcSchemaTest, SqliteTablesHoldTheGenericColumns)
{
    WriterHistoryOdbc *history = openHistory(sqlite());
    ASSERT_NE(nullptr, history);
    ASSERT_TRUE(createAll(history));
    const std::string s = history->tableSuffix;
    struct Case {
        std::string table;
        std::string sql;
    };
    const Case cases[] = {
        {"WH",
         "CREATE TABLE WH (id CHAR(28),last_available_sn BIGINT NOT NULL,last_source_timestamp BIGINT NOT "
         "NULL,crypto_tokens_length INT, crypto_tokens BLOB,source_dst_order_kind INT NOT NULL,source_dst_order_scope "
         "INT NOT NULL,primary key (id))"},
        {"WS" + s,
         "CREATE TABLE WS" + s +
             " (sn BIGINT NOT NULL,set_first_sn BIGINT NOT NULL,virtual_sn BIGINT NOT NULL,virtual_guid "
             "BINARY(16),instance_key_hash BINARY(20) NOT NULL,source_timestamp BIGINT NOT NULL,writer_timestamp "
             "BIGINT NOT NULL,deadline BIGINT NOT NULL,flags TINYINT NOT NULL,user_data_1 "
             "VARBINARY(1024),protocol_parameters VARBINARY(64),signature_offset INT NOT NULL,bitmap INT NOT "
             "NULL,kind TINYINT NOT NULL,sample_state TINYINT NOT NULL, priority INT NOT NULL, status_info_flags INT "
             "NOT NULL,source_guid BINARY(16),related_source_guid BINARY(16),related_reader_guid BINARY(16),is_appack "
             "TINYINT NOT NULL,is_durack TINYINT NOT NULL,primary key (sn))"},
        {"WI" + s,
         "CREATE TABLE WI" + s +
             " (instance_key_hash BINARY(20) NOT NULL,registered INT NOT NULL,disposed TINYINT NOT NULL,key_data_1 "
             "VARBINARY(16),next_deadline BIGINT NOT NULL,dispose BIGINT NOT NULL,alive BIGINT NOT "
             "NULL,lastSourceTimestamp BIGINT NOT NULL,primary key (instance_key_hash))"},
        {"DS" + s,
         "CREATE TABLE DS" + s +
             " (ds_name VARCHAR(256),dw_virtual_guid BINARY(16),last_proto_ack_sn BIGINT,ack_sn_interval_list "
             "VARBINARY(2048),primary key (ds_name, dw_virtual_guid))"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.sql + "\n", sqliteSql("SELECT sql FROM sqlite_master WHERE name='" + c.table + "'")) << c.table;
    }
    EXPECT_EQ("I1" + s + "\nI2" + s + "\nI3" + s + "\nI4" + s + "\nI6" + s + "\n",
              sqliteSql("SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'I%' ORDER BY name"));
    EXPECT_EQ(s + "|0|0|0||0|0\n", sqliteSql("SELECT * FROM WH"));
}

TEST_F(WriterHistoryOdbcSchemaTest, KeylessTopicsHaveNoKeyColumnNorItsIndex)
{
    HistoryShape shape;
    shape.keyless = QEL_TRUE;
    shape.sampleSize = 0; /* no user_data column for an encapsulation of size 0 */
    WriterHistoryOdbc *history = openHistory(sqlite(), shape);
    ASSERT_NE(nullptr, history);
    ASSERT_TRUE(createAll(history));
    const std::string s = history->tableSuffix;
    std::string ws = sqliteSql("SELECT sql FROM sqlite_master WHERE name='WS" + s + "'");
    EXPECT_EQ(std::string::npos, ws.find("instance_key_hash")) << ws;
    EXPECT_EQ(std::string::npos, ws.find("user_data")) << ws;
    EXPECT_EQ("", sqliteSql("SELECT name FROM sqlite_master WHERE name='WI" + s + "'"));
    EXPECT_EQ("I1" + s + "\nI4" + s + "\nI6" + s + "\n",
              sqliteSql("SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'I%' ORDER BY name"));
}

TEST_F(WriterHistoryOdbcSchemaTest, SecondWriterOfTheSameGuidWithoutRestoreStartsAfresh)
{
    HistoryShape shape;
    shape.restore = 0;
    WriterHistoryOdbc *first = openHistory(sqlite(), shape);
    ASSERT_NE(nullptr, first);
    ASSERT_TRUE(createAll(first));
    const std::string s = first->tableSuffix;
    sqliteSql("UPDATE WH SET last_available_sn=5; INSERT INTO WI" + s +
              " VALUES (X'0102',1,0,NULL,0,0,0,0); CREATE TABLE KEEP (v INT)");
    closeHistories();

    WriterHistoryOdbc *second = openHistory(OdbcAttributes{{"dsn", OdbcTestDatabase::sqliteDsn}}, shape);
    ASSERT_NE(nullptr, second);
    ASSERT_TRUE(createAll(second));
    EXPECT_FALSE(second->restoring);
    EXPECT_EQ("0\n", sqliteSql("SELECT last_available_sn FROM WH"));
    EXPECT_EQ("0\n", sqliteSql("SELECT count(*) FROM WI" + s));
    EXPECT_EQ("KEEP\n", sqliteSql("SELECT name FROM sqlite_master WHERE name='KEEP'"));
}

TEST_F(WriterHistoryOdbcSchemaTest, SecondWriterWithRestoreTakesTheRowsOver)
{
    WriterHistoryOdbc *first = openHistory(sqlite());
    ASSERT_NE(nullptr, first);
    ASSERT_TRUE(createAll(first));
    EXPECT_FALSE(first->restoring);
    const std::string s = first->tableSuffix;
    sqliteSql("UPDATE WH SET last_available_sn=5; INSERT INTO WI" + s + " VALUES (X'0102',1,0,NULL,0,0,0,0)");
    closeHistories();

    WriterHistoryOdbc *second = openHistory(OdbcAttributes{{"dsn", OdbcTestDatabase::sqliteDsn}});
    ASSERT_NE(nullptr, second);
    ASSERT_TRUE(createAll(second));
    EXPECT_TRUE(second->restoring);
    EXPECT_EQ("5\n", sqliteSql("SELECT last_available_sn FROM WH"));
    EXPECT_EQ("1\n", sqliteSql("SELECT count(*) FROM WI" + s));
}

TEST_F(WriterHistoryOdbcSchemaTest, RestoreRefusesASampleTableOfTheOtherKind)
{
    for (QELBool firstKeyless : {QEL_TRUE, QEL_FALSE}) {
        HistoryShape shape;
        shape.keyless = firstKeyless;
        WriterHistoryOdbc *first = openHistory(sqlite(), shape);
        ASSERT_NE(nullptr, first);
        ASSERT_TRUE(createAll(first));
        const std::string s = first->tableSuffix;
        sqliteSql("INSERT INTO WS" + s +
                  " (sn, set_first_sn, virtual_sn, source_timestamp, writer_timestamp, deadline, "
                  "flags, signature_offset, bitmap, kind, sample_state, priority, status_info_flags, is_appack, "
                  "is_durack" +
                  std::string(firstKeyless ? "" : ", instance_key_hash") + ") VALUES (1,1,1,0,0,0,0,0,0,0,1,0,0,0,0" +
                  std::string(firstKeyless ? "" : ",X'00'") + ")");
        closeHistories();

        shape.keyless = firstKeyless ? QEL_FALSE : QEL_TRUE;
        OdbcHistoryLog log;
        WriterHistoryOdbc *second = openHistory(OdbcAttributes{{"dsn", OdbcTestDatabase::sqliteDsn}}, shape);
        ASSERT_NE(nullptr, second);
        ASSERT_TRUE(WriterHistoryOdbcPlugin_createWriterHistoryTable(second));
        EXPECT_FALSE(WriterHistoryOdbcPlugin_createSampleTable(second));
        EXPECT_NE(std::string::npos, log.output().find("!attempt to restore on a keyed topic with an unkeyed topic\n"))
            << log.output();
        EXPECT_EQ("1\n", sqliteSql("SELECT count(*) FROM WS" + s)) << "the samples found stay";
        closeHistories();
    }
}

TEST_F(WriterHistoryOdbcSchemaTest, PostgresqlTablesUseByteaAndSmallintAndNoIndexes)
{
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    ASSERT_TRUE(database.postgresAvailable()) << database.postgresProblem();
    database.resetPostgres();
    WriterHistoryOdbc *history = openHistory(OdbcAttributes{{"dsn", OdbcTestDatabase::postgresDsn}});
    ASSERT_NE(nullptr, history);
    ASSERT_TRUE(createAll(history));
    std::string s = history->tableSuffix;
    std::string lower;
    for (char c : s) {
        lower += (char)tolower((unsigned char)c);
    }
    EXPECT_EQ("id|character|28\nlast_available_sn|bigint|\nlast_source_timestamp|bigint|\n"
              "crypto_tokens_length|integer|\ncrypto_tokens|bytea|\nsource_dst_order_kind|integer|\n"
              "source_dst_order_scope|integer|\n",
              database.psql("SELECT column_name, data_type, character_maximum_length FROM information_schema.columns "
                            "WHERE table_name='wh' ORDER BY ordinal_position"));
    EXPECT_EQ("sn|bigint\nset_first_sn|bigint\nvirtual_sn|bigint\nvirtual_guid|bytea\ninstance_key_hash|bytea\n"
              "source_timestamp|bigint\nwriter_timestamp|bigint\ndeadline|bigint\nflags|smallint\n"
              "user_data_1|bytea\nprotocol_parameters|bytea\nsignature_offset|integer\nbitmap|integer\n"
              "kind|smallint\nsample_state|smallint\npriority|integer\nstatus_info_flags|integer\n"
              "source_guid|bytea\nrelated_source_guid|bytea\nrelated_reader_guid|bytea\nis_appack|smallint\n"
              "is_durack|smallint\n",
              database.psql("SELECT column_name, data_type FROM information_schema.columns WHERE table_name='ws" +
                            lower + "' ORDER BY ordinal_position"));
    EXPECT_EQ("instance_key_hash|bytea\nregistered|integer\ndisposed|smallint\nkey_data_1|bytea\n"
              "next_deadline|bigint\ndispose|bigint\nalive|bigint\nlastsourcetimestamp|bigint\n",
              database.psql("SELECT column_name, data_type FROM information_schema.columns WHERE table_name='wi" +
                            lower + "' ORDER BY ordinal_position"));
    /* Only the primary keys' own indexes. */
    EXPECT_EQ("4\n", database.psql("SELECT count(*) FROM pg_indexes WHERE schemaname='public'"));
    EXPECT_EQ(s + "|0|0\n", database.psql("SELECT id, last_available_sn, last_source_timestamp FROM wh"));

    /* Found again: the existing WH is no failure, the duplicate row is recognised. */
    closeHistories();
    WriterHistoryOdbc *again = openHistory(OdbcAttributes{{"dsn", OdbcTestDatabase::postgresDsn}});
    ASSERT_NE(nullptr, again);
    ASSERT_TRUE(createAll(again));
    EXPECT_TRUE(again->restoring);
}

TEST_F(WriterHistoryOdbcSchemaTest, TimesTenTypesOnlyFromVersion11Point2)
{
    struct Case {
        const char *version;
        bool ttTypes;
    };
    const Case cases[] = {{"11.2.2", true}, {"12.1.0", false}, {"11.1.0", false}, {"18.1", false}, {"10.3", false}};
    for (const Case &c : cases) {
        OdbcFakeScript_reset(script_, "TimesTen", c.version);
        WriterHistoryOdbc *history = openHistory(fakeAttributes());
        ASSERT_NE(nullptr, history);
        ASSERT_TRUE(createAll(history));
        std::string texts = script_->allTexts;
        EXPECT_EQ(c.ttTypes, texts.find("last_available_sn TT_BIGINT NOT NULL") != std::string::npos) << c.version;
        EXPECT_EQ(c.ttTypes, texts.find("crypto_tokens_length TT_INT,crypto_tokens BLOB,") != std::string::npos)
            << c.version;
        EXPECT_EQ(c.ttTypes, texts.find("ds_name TT_VARCHAR(256)") != std::string::npos) << c.version;
        /* Every TimesTen gets the hash clauses: 1000 samples and 200000 instances. */
        EXPECT_NE(std::string::npos, texts.find("primary key (sn))  UNIQUE HASH ON (sn) PAGES =3 \n")) << texts;
        EXPECT_NE(std::string::npos,
                  texts.find("primary key (instance_key_hash))  UNIQUE HASH ON (instance_key_hash) PAGES =156 \n"))
            << texts;
        EXPECT_NE(std::string::npos, texts.find("CREATE INDEX I2")) << texts;
        closeHistories();
    }
}

TEST_F(WriterHistoryOdbcSchemaTest, DialectsDifferInKeyColumnAndIndexes)
{
    struct Case {
        const char *name;
        const char *keyColumn;
        bool indexes;
    };
    const Case cases[] = {
        {"MySQL", "instance_key_hash VARBINARY(20) NOT NULL", true},
        {"SQLite", "instance_key_hash BINARY(20) NOT NULL", true},
        {"Oracle", "instance_key_hash BINARY(20) NOT NULL", false},
        {"PostgreSQL", "instance_key_hash BYTEA NOT NULL", false},
    };
    for (const Case &c : cases) {
        OdbcFakeScript_reset(script_, c.name, "8.0");
        WriterHistoryOdbc *history = openHistory(fakeAttributes());
        ASSERT_NE(nullptr, history);
        ASSERT_TRUE(createAll(history));
        std::string texts = script_->allTexts;
        EXPECT_NE(std::string::npos,
                  texts.find("CREATE TABLE WI" + std::string(history->tableSuffix) + " (" + c.keyColumn))
            << texts;
        EXPECT_EQ(c.indexes, texts.find("CREATE INDEX") != std::string::npos) << c.name;
        EXPECT_EQ(std::string::npos, texts.find("UNIQUE HASH")) << c.name;
        closeHistories();
    }
}

TEST_F(WriterHistoryOdbcSchemaTest, TimesTenLockConflictsAreRetriedSixTimesAtMost)
{
    for (int conflicts : {5, 6}) {
        OdbcFakeScript_reset(script_, "TimesTen", "11.2.2");
        WriterHistoryOdbc *history = openHistory(fakeAttributes());
        ASSERT_NE(nullptr, history);
        for (int i = 0; i < conflicts; ++i) {
            OdbcFakeScript_addStep(script_, ODBC_FAKE_EXEC_DIRECT, -1, "S1000", 6002, "lock conflict");
        }
        OdbcHistoryLog log;
        int executions = script_->calls[ODBC_FAKE_EXEC_DIRECT];
        int rollbacks = script_->calls[ODBC_FAKE_TRANSACT];
        EXPECT_EQ(conflicts < 6 ? QEL_TRUE : QEL_FALSE, WriterHistoryOdbcPlugin_createWriterHistoryTable(history));
        EXPECT_EQ(conflicts < 6 ? conflicts + 1 : 6, script_->calls[ODBC_FAKE_EXEC_DIRECT] - executions);
        EXPECT_EQ(conflicts < 6 ? conflicts : 5, script_->calls[ODBC_FAKE_TRANSACT] - rollbacks);
        EXPECT_EQ(conflicts == 6,
                  log.output().find("maximum number of retries reached when encountering locking problem") !=
                      std::string::npos)
            << log.output();
        closeHistories();
    }
}

TEST_F(WriterHistoryOdbcSchemaTest, TimesTenPreparationRetriesOnLockConflicts)
{
    for (int conflicts : {2, 6}) {
        OdbcFakeScript_reset(script_, "TimesTen", "11.2.2");
        WriterHistoryOdbc *history = openHistory(fakeAttributes());
        ASSERT_NE(nullptr, history);
        for (int i = 0; i < conflicts; ++i) {
            OdbcFakeScript_addStep(script_, ODBC_FAKE_PREPARE, -1, "S1000", 6003, "lock conflict");
        }
        OdbcHistoryLog log;
        int prepares = script_->calls[ODBC_FAKE_PREPARE];
        EXPECT_EQ(conflicts < 6 ? QEL_TRUE : QEL_FALSE,
                  WriterHistoryOdbcPlugin_createUpdateWriterHistoryRowStatement(history));
        EXPECT_EQ(conflicts < 6 ? conflicts + 1 : 6, script_->calls[ODBC_FAKE_PREPARE] - prepares);
        EXPECT_EQ(conflicts == 6,
                  log.output().find("!maximum number of retries reached when encountering locking problem\n") !=
                      std::string::npos)
            << log.output();
        closeHistories();
    }
}

TEST_F(WriterHistoryOdbcSchemaTest, StatementsAreRefusedForASuffixTheEncodingCannotGive)
{
    WriterHistoryOdbc *history = openHistory(fakeAttributes());
    ASSERT_NE(nullptr, history);
    strcpy(history->tableSuffix, "0000000000000' OR '1'='1'000");
    OdbcHistoryLog log;
    int executions = script_->calls[ODBC_FAKE_EXEC_DIRECT] + script_->calls[ODBC_FAKE_PREPARE];
    EXPECT_FALSE(WriterHistoryOdbcPlugin_createWriterHistoryRow(history));
    EXPECT_FALSE(WriterHistoryOdbcPlugin_createSampleTable(history));
    EXPECT_FALSE(WriterHistoryOdbcPlugin_createInstanceTable(history));
    EXPECT_FALSE(WriterHistoryOdbcPlugin_createDurSubTable(history));
    EXPECT_FALSE(WriterHistoryOdbcPlugin_dropSampleTable(history, QEL_TRUE));
    EXPECT_FALSE(WriterHistoryOdbcPlugin_deleteWriterHistoryRow(history, QEL_TRUE));
    EXPECT_FALSE(WriterHistoryOdbcPlugin_createUpdateWriterHistoryRowStatement(history));
    EXPECT_EQ(executions, script_->calls[ODBC_FAKE_EXEC_DIRECT] + script_->calls[ODBC_FAKE_PREPARE]);
    EXPECT_NE(std::string::npos, log.output().find("!invalid table suffix\n"));
}

TEST_F(WriterHistoryOdbcSchemaTest, QuietRemovalReportsNothing)
{
    WriterHistoryOdbc *history = openHistory(sqlite());
    ASSERT_NE(nullptr, history);
    OdbcHistoryLog log;
    EXPECT_FALSE(WriterHistoryOdbcPlugin_dropSampleTable(history, QEL_TRUE));
    EXPECT_EQ("", log.output());
    EXPECT_FALSE(WriterHistoryOdbcPlugin_dropSampleTable(history, QEL_FALSE));
    EXPECT_NE(std::string::npos, log.output().find("drop sample table - ODBC: error:")) << log.output();
}

TEST_F(WriterHistoryOdbcSchemaTest, WriterRowUpdateBindsSixtyFourBitValues)
{
    WriterHistoryOdbc *history = openHistory(sqlite());
    ASSERT_NE(nullptr, history);
    ASSERT_TRUE(createAll(history));
    ASSERT_TRUE(WriterHistoryOdbcPlugin_createUpdateWriterHistoryRowStatement(history));
    history->lastAvailableSnParam = ((int64_t)3 << 32) + 7;
    history->lastSourceTimestampParam = -((int64_t)1 << 40);
    DLDRIVEROdbc &driver = history->connection->driver;
    EXPECT_EQ(0, driver.SQLExecute(history->updateWriterHistoryRowStmt));
    EXPECT_TRUE(WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction"));
    EXPECT_EQ("12884901895|-1099511627776\n", sqliteSql("SELECT last_available_sn, last_source_timestamp FROM WH"));
}

TEST_F(WriterHistoryOdbcSchemaTest, WriterRowKeepsCryptoTokensAndOrder)
{
    WriterHistoryOdbc *history = openHistory(sqlite());
    ASSERT_NE(nullptr, history);
    unsigned char tokens[] = {0xde, 0xad, 0x00, 0xef};
    history->property.cryptoTokens = tokens;
    history->property.cryptoTokensLength = 4;
    history->property.orderBySourceTimestamp = 1;
    history->property.orderScopeTopic = 1;
    ASSERT_TRUE(WriterHistoryOdbcPlugin_createWriterHistoryTable(history));
    ASSERT_TRUE(WriterHistoryOdbcPlugin_createWriterHistoryRow(history));
    EXPECT_EQ("4|DEAD00EF|1|1\n", sqliteSql("SELECT crypto_tokens_length, hex(crypto_tokens), source_dst_order_kind, "
                                            "source_dst_order_scope FROM WH"));
    history->property.cryptoTokens = nullptr;
}

TEST(WriterHistoryOdbcSchemaValues, HashPagesAndKeyHashForm)
{
    const int32_t rows[][2] = {{1000, 3}, {200000, 156}, {-1, 7812}, {99840, 390}, {100096, 78}, {0, 0}};
    for (const auto &r : rows) {
        EXPECT_EQ(r[1], WriterHistoryOdbc_getHashPages(r[0])) << r[0];
    }
    MIGRtpsKeyHash keyHash = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 12, 0};
    unsigned char column[20];
    WriterHistoryOdbc_keyHashToDatabase(column, &keyHash);
    EXPECT_EQ(0, memcmp(column, keyHash.value, 16));
    EXPECT_EQ(0, column[16]);
    EXPECT_EQ(0, column[17]);
    EXPECT_EQ(0, column[18]);
    EXPECT_EQ(12, column[19]);
    MIGRtpsKeyHash read;
    WriterHistoryOdbc_keyHashFromDatabase(&read, column);
    EXPECT_EQ(0, memcmp(&keyHash, &read, sizeof(read)));
    column[16] = 0x7F; /* a damaged length stays within the hash */
    WriterHistoryOdbc_keyHashFromDatabase(&read, column);
    EXPECT_EQ(16, read.length);
}

} // namespace

namespace {

TEST_F(WriterHistoryOdbcSchemaTest, PostgresqlWriterRowKeepsCryptoTokens)
{
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    ASSERT_TRUE(database.postgresAvailable()) << database.postgresProblem();
    database.resetPostgres();
    WriterHistoryOdbc *history = openHistory(OdbcAttributes{{"dsn", OdbcTestDatabase::postgresDsn}});
    ASSERT_NE(nullptr, history);
    unsigned char tokens[] = {0xde, 0xad, 0x00, 0xef};
    history->property.cryptoTokens = tokens;
    history->property.cryptoTokensLength = 4;
    ASSERT_TRUE(WriterHistoryOdbcPlugin_createWriterHistoryTable(history));
    ASSERT_TRUE(WriterHistoryOdbcPlugin_createWriterHistoryRow(history));
    EXPECT_EQ("4|\\xdead00ef\n", database.psql("SELECT crypto_tokens_length, crypto_tokens FROM wh"));
    history->property.cryptoTokens = nullptr;
}

} // namespace
