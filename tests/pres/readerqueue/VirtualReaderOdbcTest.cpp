#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "pres/readerqueue/DurableReaderFixture.h"
#include "pres/readerqueue/OdbcDatabaseConnection.h"
#include "pres/readerqueue/ReaderQueueFixture.h"
#include "pres/readerqueue/VirtualReaderOdbc.h"
#include "pres/readerqueue/VirtualWriterAppAck.h"
#include "pres/readerqueue/VirtualWriterFixture.h"
#include "support/OdbcTestDatabase.h"

namespace {

struct DurableCase {
    const char *dsn;
    int32_t ackKind;
};

class VirtualReaderOdbcSurvives : public ::testing::TestWithParam<DurableCase> {};

/* Set up, persist, delete the list, restore into a new one. */
TEST_P(VirtualReaderOdbcSurvives, ARestartOfTheReader)
{
    const DurableCase &row = GetParam();
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    if (strcmp(row.dsn, OdbcTestDatabase::postgresDsn) == 0) {
        ASSERT_TRUE(database.postgresAvailable()) << database.postgresProblem();
        database.resetPostgres();
    } else {
        database.resetSqlite(row.dsn);
    }
    const QELBool appAck = row.ackKind > 0;
    {
        DurableReader first(row.dsn, row.ackKind, QEL_FALSE);
        ASSERT_NE(nullptr, first.reader);
        EXPECT_EQ(strcmp(row.dsn, OdbcTestDatabase::postgresDsn) == 0 ? PRES_ODBC_DIALECT_POSTGRESQL
                                                                      : PRES_ODBC_DIALECT_OTHER,
                  first.connection->dialect);
        PRESReaderQueueVirtualWriter *one = first.writer(1);
        PRESReaderQueueVirtualWriter *two = first.writer(2);
        ASSERT_NE(nullptr, one);
        ASSERT_NE(nullptr, two);
        if (appAck) {
            for (auto interval : {std::make_pair(1, 5), std::make_pair(7, 9)}) {
                REDASequenceNumber from = VirtualWriterFixture_sn(interval.first);
                REDASequenceNumber to = VirtualWriterFixture_sn(interval.second);
                QELBool changed = QEL_FALSE;
                ASSERT_TRUE(PRESReaderQueueVirtualWriter_acknowledgeVirtualSamples(one, &changed, first.reader, &from,
                                                                                   &to, nullptr, nullptr));
            }
        } else {
            one->durableVirtualSn = VirtualWriterFixture_sn(0x100000005ll);
            ASSERT_TRUE(PRESReaderQueueVirtualReader_persistVirtualWriter(first.reader, one, QEL_TRUE));
        }
    }
    DurableReader second(row.dsn, row.ackKind, QEL_TRUE);
    ASSERT_NE(nullptr, second.reader);
    EXPECT_EQ(2, second.list->virtualWriters.nodeCount);
    MIGRtpsGuid guid = VirtualWriterFixture_guid(1, 0xF00Du);
    PRESReaderQueueVirtualWriter *one = PRESReaderQueueVirtualWriterList_findVirtualWriter(second.list, &guid);
    ASSERT_NE(nullptr, one);
    const int64_t expected = appAck ? 5 : 0x100000005ll;
    EXPECT_EQ(expected, REDASequenceNumber_toInt64(&one->durableVirtualSn));
    EXPECT_EQ(expected, REDASequenceNumber_toInt64(&one->lastCommittedVirtualSn));
    if (appAck) {
        EXPECT_EQ(8u, REDASequenceNumberIntervalList_getSequenceNumberCount(&one->appAckIntervals));
        REDASequenceNumber six = VirtualWriterFixture_sn(6);
        REDASequenceNumber nine = VirtualWriterFixture_sn(9);
        EXPECT_FALSE(REDASequenceNumberIntervalList_containsSequenceNumber(&one->appAckIntervals, &six));
        EXPECT_TRUE(REDASequenceNumberIntervalList_containsSequenceNumber(&one->appAckIntervals, &nine));
        EXPECT_EQ(5, REDASequenceNumber_toInt64(&one->highestAcknowledgedVirtualSn));
    }
    /* The restored writer reads its own row back. */
    QELBool found = QEL_FALSE;
    ASSERT_TRUE(PRESReaderQueueVirtualReader_restoreVirtualWriter(second.reader, one, &found));
    EXPECT_TRUE(found);
}

INSTANTIATE_TEST_SUITE_P(Databases, VirtualReaderOdbcSurvives,
                         ::testing::Values(DurableCase{OdbcTestDatabase::sqliteDsn, 0},
                                           DurableCase{OdbcTestDatabase::sqliteDsn, 3},
                                           DurableCase{OdbcTestDatabase::postgresDsn, 0},
                                           DurableCase{OdbcTestDatabase::postgresDsn, 3}));

TEST(VirtualReaderOdbc, OnlyEveryCheckpointFrequencyThUpdateReachesTheDatabase)
{
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    database.resetSqlite(OdbcTestDatabase::sqliteDsn);
    DurableReader durable(OdbcTestDatabase::sqliteDsn, 0, QEL_FALSE, 3);
    ASSERT_NE(nullptr, durable.reader);
    PRESReaderQueueVirtualWriter *writer = durable.writer(1);
    ASSERT_NE(nullptr, writer);
    const std::string query =
        "SELECT last_sequence_number, length(sequence_number_intervals) FROM " + durable.stateTable();
    /* The insert writes at once: durable 0, an empty interval column. */
    EXPECT_EQ("0|0\n", database.sqlite(OdbcTestDatabase::sqliteDsn, query));
    const char *after[] = {"0|0\n", "0|0\n", "3|16\n", "3|16\n"};
    for (int update = 1; update <= 4; ++update) {
        writer->durableVirtualSn = VirtualWriterFixture_sn(update);
        ASSERT_TRUE(PRESReaderQueueVirtualReader_persistVirtualWriter(durable.reader, writer, QEL_TRUE));
        EXPECT_EQ(after[update - 1], database.sqlite(OdbcTestDatabase::sqliteDsn, query)) << update;
    }
}

TEST(VirtualReaderOdbc, StoredNumberIsTheEndOfTheAcknowledgedRunFromOne)
{
    const struct {
        std::vector<std::pair<int, int>> intervals;
        const char *stored;
    } cases[] = {
        {{{1, 5}, {7, 9}}, "5|32\n"},
        {{{3, 5}}, "0|16\n"},
        {{{1, 2}, {3, 4}}, "4|16\n"},
    };
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    for (const auto &row : cases) {
        database.resetSqlite(OdbcTestDatabase::sqliteDsn);
        DurableReader durable(OdbcTestDatabase::sqliteDsn, PRES_READER_QUEUE_APPLICATION_EXPLICIT_ACKNOWLEDGMENT,
                              QEL_FALSE);
        ASSERT_NE(nullptr, durable.reader);
        PRESReaderQueueVirtualWriter *writer = durable.writer(1);
        ASSERT_NE(nullptr, writer);
        for (const auto &interval : row.intervals) {
            REDASequenceNumber from = VirtualWriterFixture_sn(interval.first);
            REDASequenceNumber to = VirtualWriterFixture_sn(interval.second);
            QELBool changed = QEL_FALSE;
            ASSERT_TRUE(PRESReaderQueueVirtualWriter_acknowledgeVirtualSamples(writer, &changed, durable.reader, &from,
                                                                               &to, nullptr, nullptr));
        }
        EXPECT_EQ(row.stored, database.sqlite(OdbcTestDatabase::sqliteDsn,
                                              "SELECT last_sequence_number, length(sequence_number_intervals) FROM " +
                                                  durable.stateTable()))
            << row.stored;
    }
}

TEST(VirtualReaderOdbc, WithoutRestoreTheTablesStartEmptyAndAnEmptyRestoreMakesNoWriter)
{
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    database.resetSqlite(OdbcTestDatabase::sqliteDsn);
    std::string table;
    {
        DurableReader first(OdbcTestDatabase::sqliteDsn, 0, QEL_FALSE, 1,
                            PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE);
        ASSERT_NE(nullptr, first.reader);
        ASSERT_NE(nullptr, first.writer(1));
        PRESReaderQueueVirtualReaderInstanceEntry entry = {{1, 2, 3}, 16, {7, 9}};
        ASSERT_TRUE(PRESReaderQueueVirtualReader_persistInstanceEntry(first.reader, &entry, QEL_FALSE));
        table = first.stateTable();
    }
    DurableReader second(OdbcTestDatabase::sqliteDsn, 0, QEL_FALSE, 1, PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE);
    ASSERT_NE(nullptr, second.reader);
    EXPECT_EQ(0, second.list->virtualWriters.nodeCount);
    EXPECT_EQ("0\n", database.sqlite(OdbcTestDatabase::sqliteDsn, "SELECT COUNT(*) FROM " + table));
    EXPECT_EQ("0\n", database.sqlite(OdbcTestDatabase::sqliteDsn,
                                     "SELECT COUNT(*) FROM " + std::string(second.list->odbc.instanceTableName)));
    DurableReader third(OdbcTestDatabase::sqliteDsn, 0, QEL_TRUE, 1, PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE);
    ASSERT_NE(nullptr, third.reader);
    EXPECT_EQ(0, third.list->virtualWriters.nodeCount);
}

TEST(VirtualReaderOdbc, InstanceTimestampsRoundTripAndTheHighestIsFound)
{
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    database.resetSqlite(OdbcTestDatabase::sqliteDsn);
    DurableReader durable(OdbcTestDatabase::sqliteDsn, 0, QEL_FALSE, 1, PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE);
    ASSERT_NE(nullptr, durable.reader);
    PRESReaderQueueVirtualReaderInstanceEntry a = {{0xA1}, 16, {100, 0x80000000u}};
    PRESReaderQueueVirtualReaderInstanceEntry b = {{0xB2}, 16, {50, 1}};
    ASSERT_TRUE(PRESReaderQueueVirtualReader_persistInstanceEntry(durable.reader, &a, QEL_FALSE));
    ASSERT_TRUE(PRESReaderQueueVirtualReader_persistInstanceEntry(durable.reader, &b, QEL_FALSE));
    b.sourceTimestamp = {60, 2};
    ASSERT_TRUE(PRESReaderQueueVirtualReader_persistInstanceEntry(durable.reader, &b, QEL_TRUE));
    PRESReaderQueueVirtualReaderInstanceEntry probe = {{0xB2}, 16, {0, 0}};
    QELBool found = QEL_FALSE;
    ASSERT_TRUE(PRESReaderQueueVirtualReader_restoreInstanceEntry(durable.reader, &probe, &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(60, probe.sourceTimestamp.sec);
    EXPECT_EQ(2u, probe.sourceTimestamp.frac);
    PRESReaderQueueVirtualReaderInstanceEntry highest = {{0}, 0, {0, 0}};
    ASSERT_TRUE(PRESReaderQueueVirtualReader_restoreInstanceEntry(durable.reader, &highest, &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(100, highest.sourceTimestamp.sec);
    EXPECT_EQ(0x80000000u, highest.sourceTimestamp.frac);
    PRESReaderQueueVirtualReaderInstanceEntry absent = {{0xC3}, 16, {0, 0}};
    ASSERT_TRUE(PRESReaderQueueVirtualReader_restoreInstanceEntry(durable.reader, &absent, &found));
    EXPECT_FALSE(found);
}

TEST(VirtualReaderOdbc, RestoredIntervalColumnsMustBeWholeOrderedRecords)
{
    PRESReaderQueueVirtualWriterListProperty property = VirtualWriterFixture_property();
    property.acknowledgmentKind = PRES_READER_QUEUE_APPLICATION_EXPLICIT_ACKNOWLEDGMENT;
    VirtualWriterListHolder holder(property);
    PRESReaderQueueVirtualWriter *writer = holder.writer(1);
    ASSERT_NE(nullptr, writer);
    const uint32_t good[8] = {0, 1, 0, 5, 0, 7, 0, 9};
    const uint32_t reversed[4] = {0, 9, 0, 7};
    const struct {
        const void *column;
        int64_t length;
        bool ok;
    } cases[] = {
        {reversed, 16, false}, {good, 15, false}, {good, -1, false}, {good, 0, true}, {good, 32, true},
    };
    for (const auto &row : cases) {
        ReaderQueueLog log;
        EXPECT_EQ(row.ok, PRESReaderQueueVirtualReader_restoreIntervals(
                              writer, static_cast<const unsigned char *>(row.column), row.length) != 0)
            << row.length;
    }
    EXPECT_EQ(8u, REDASequenceNumberIntervalList_getSequenceNumberCount(&writer->appAckIntervals));
    EXPECT_EQ(5, REDASequenceNumber_toInt64(&writer->highestAcknowledgedVirtualSn));
}

/* The statements a PostgreSQL connection receives: the interval column is BYTEA there. */
TEST(VirtualReaderOdbc, PostgresTablesDeclareBinaryColumnsAsBytea)
{
    OdbcTestDatabase::instance();
    ReaderQueueFakeDriver fake;
    ASSERT_NE(nullptr, fake.script());
    OdbcFakeScript_reset(fake.script(), "PostgreSQL", "15.0");
    PRESOdbcDatabaseConnectionGroup *group = PRESOdbcDatabaseConnectionGroup_new();
    PRESOdbcDatabaseConnection *connection = PRESOdbcDatabaseConnectionGroup_assertDatabaseConnection(
        group, "Fake", nullptr, nullptr, nullptr, ReaderQueueFakeDriver::path());
    ASSERT_NE(nullptr, connection);
    PRESReaderQueueVirtualWriterListProperty property = VirtualWriterFixture_property();
    PRESReaderQueueVirtualWriterList *list = PRESReaderQueueVirtualWriterList_new(&property, nullptr, nullptr);
    PRESReaderQueueVirtualReaderProperty readerProperty = PRES_READER_QUEUE_VIRTUAL_READER_PROPERTY_DEFAULT;
    readerProperty.restore = QEL_FALSE;
    MIGRtpsGuid guid = VirtualWriterFixture_guid(1, 0);
    ASSERT_NE(nullptr, PRESReaderQueueVirtualWriterList_assertVirtualReader(list, &guid, &readerProperty, connection));
    std::string table = list->odbc.stateTableName;
    std::string texts = fake.script()->allTexts;
    EXPECT_NE(std::string::npos,
              texts.find("CREATE TABLE " + table +
                         " (     virtual_guid BYTEA,    instance_key_hash BYTEA,    last_sequence_number BIGINT,    "
                         "sequence_number_intervals BYTEA,    PRIMARY KEY(virtual_guid, instance_key_hash))"))
        << texts;
    EXPECT_NE(std::string::npos, texts.find("DROP TABLE " + table)) << texts;
    EXPECT_NE(std::string::npos,
              texts.find("UPDATE " + table +
                         " SET last_sequence_number=?, sequence_number_intervals=? WHERE virtual_guid=? and "
                         "instance_key_hash=?"))
        << texts;
    EXPECT_EQ(30u, table.size());
    EXPECT_EQ("RS", table.substr(0, 2));
    PRESReaderQueueVirtualWriterList_delete(list);
    PRESOdbcDatabaseConnectionGroup_delete(group);
    /* Every statement was freed again. */
    EXPECT_EQ(fake.script()->calls[ODBC_FAKE_ALLOC_STMT],
              fake.script()->calls[ODBC_FAKE_FREE_STMT] - fake.script()->calls[ODBC_FAKE_EXEC_DIRECT]);
}

} // namespace

/*
 * The row an update is for is not there: removed by another client of the tables, or never written, its insert
 * refused while another connection held the database's write lock. The update reports the state stored, so it has
 * to be: a reader restarted over the tables gets the state back, rather than taking again what it had.
 */
TEST(VirtualReaderOdbc, AnUpdateWhoseRowIsNotThereWritesIt)
{
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    const struct {
        const char *name;
        const char *dsn;
        bool locked; /* the insert refused under another connection's lock, else the row removed afterwards */
    } cases[] = {
        {"rows removed, SQLite", OdbcTestDatabase::sqliteDsn, false},
        {"rows removed, PostgreSQL", OdbcTestDatabase::postgresDsn, false},
        {"inserts refused under a lock, SQLite", OdbcTestDatabase::sqliteDsn, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool postgres = strcmp(c.dsn, OdbcTestDatabase::postgresDsn) == 0;
        if (postgres) {
            ASSERT_TRUE(database.postgresAvailable()) << database.postgresProblem();
            database.resetPostgres();
        } else {
            database.resetSqlite(c.dsn);
        }
        const auto sql = [&](const std::string &text) {
            return postgres ? database.psql(text) : database.sqlite(c.dsn, text);
        };
        PRESReaderQueueVirtualReaderInstanceEntry instance = {{0xA1}, 16, {100, 0}};
        {
            DurableReader durable(c.dsn, 0, QEL_FALSE, 1, PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE);
            ASSERT_NE(nullptr, durable.reader);
            PRESReaderQueueVirtualWriter *writer = durable.writer(1, QEL_FALSE);
            ASSERT_NE(nullptr, writer);
            const std::string instanceTable = durable.list->odbc.instanceTableName;
            if (c.locked) {
                FILE *holder = database.holdSqliteWriteLock(c.dsn);
                ASSERT_NE(nullptr, holder) << "the lock was not taken";
                EXPECT_FALSE(PRESReaderQueueVirtualReader_persistVirtualWriter(durable.reader, writer, QEL_FALSE));
                EXPECT_FALSE(PRESReaderQueueVirtualReader_persistInstanceEntry(durable.reader, &instance, QEL_FALSE));
                pclose(holder);
            } else {
                ASSERT_TRUE(PRESReaderQueueVirtualReader_persistVirtualWriter(durable.reader, writer, QEL_FALSE));
                ASSERT_TRUE(PRESReaderQueueVirtualReader_persistInstanceEntry(durable.reader, &instance, QEL_FALSE));
                sql("DELETE FROM " + durable.stateTable() + "; DELETE FROM " + instanceTable + ";");
            }
            EXPECT_EQ("0\n", sql("SELECT COUNT(*) FROM " + durable.stateTable()));
            writer->durableVirtualSn = VirtualWriterFixture_sn(7);
            EXPECT_TRUE(PRESReaderQueueVirtualReader_persistVirtualWriter(durable.reader, writer, QEL_TRUE));
            instance.sourceTimestamp = {120, 5};
            EXPECT_TRUE(PRESReaderQueueVirtualReader_persistInstanceEntry(durable.reader, &instance, QEL_TRUE));
            /* A second update finds the row now and changes it, once. */
            writer->durableVirtualSn = VirtualWriterFixture_sn(9);
            EXPECT_TRUE(PRESReaderQueueVirtualReader_persistVirtualWriter(durable.reader, writer, QEL_TRUE));
            instance.sourceTimestamp = {130, 6};
            EXPECT_TRUE(PRESReaderQueueVirtualReader_persistInstanceEntry(durable.reader, &instance, QEL_TRUE));
            /* Written again with the values it holds: still one row each. */
            EXPECT_TRUE(PRESReaderQueueVirtualReader_persistVirtualWriter(durable.reader, writer, QEL_TRUE));
            EXPECT_TRUE(PRESReaderQueueVirtualReader_persistInstanceEntry(durable.reader, &instance, QEL_TRUE));
            EXPECT_EQ("9\n", sql("SELECT last_sequence_number FROM " + durable.stateTable()));
            EXPECT_EQ("1\n", sql("SELECT COUNT(*) FROM " + instanceTable));
        }
        DurableReader restarted(c.dsn, 0, QEL_TRUE, 1, PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE);
        ASSERT_NE(nullptr, restarted.reader);
        MIGRtpsGuid guid = VirtualWriterFixture_guid(1, 0xF00Du);
        PRESReaderQueueVirtualWriter *one = PRESReaderQueueVirtualWriterList_findVirtualWriter(restarted.list, &guid);
        ASSERT_NE(nullptr, one) << "the writer's state is lost";
        EXPECT_EQ(9, REDASequenceNumber_toInt64(&one->durableVirtualSn));
        PRESReaderQueueVirtualReaderInstanceEntry probe = {{0xA1}, 16, {0, 0}};
        QELBool found = QEL_FALSE;
        ASSERT_TRUE(PRESReaderQueueVirtualReader_restoreInstanceEntry(restarted.reader, &probe, &found));
        EXPECT_TRUE(found) << "the instance's timestamp is lost";
        EXPECT_EQ(130, probe.sourceTimestamp.sec);
        EXPECT_EQ(6u, probe.sourceTimestamp.frac);
    }
}

/*
 * A writer forgotten by the list once its remote writers left (the autopurge of its virtual GUID) keeps its row. Met
 * again it is accepted, and its row starts afresh with it, as the list's memory does: one row, that grows on.
 */
TEST(VirtualReaderOdbc, AWriterForgottenAndMetAgainStartsItsRowAfresh)
{
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    const struct {
        const char *dsn;
        int32_t ackKind;
    } cases[] = {
        {OdbcTestDatabase::sqliteDsn, 0},
        {OdbcTestDatabase::sqliteDsn, PRES_READER_QUEUE_APPLICATION_EXPLICIT_ACKNOWLEDGMENT},
        {OdbcTestDatabase::postgresDsn, 0},
        {OdbcTestDatabase::postgresDsn, PRES_READER_QUEUE_APPLICATION_EXPLICIT_ACKNOWLEDGMENT},
    };
    for (const auto &c : cases) {
        const bool postgres = strcmp(c.dsn, OdbcTestDatabase::postgresDsn) == 0;
        SCOPED_TRACE(std::string(postgres ? "PostgreSQL" : "SQLite") + ", ack kind " + std::to_string(c.ackKind));
        if (postgres) {
            ASSERT_TRUE(database.postgresAvailable()) << database.postgresProblem();
            database.resetPostgres();
        } else {
            database.resetSqlite(c.dsn);
        }
        DurableReader durable(c.dsn, c.ackKind, QEL_FALSE);
        ASSERT_NE(nullptr, durable.reader);
        const std::string query = "SELECT COUNT(*), MAX(last_sequence_number) FROM " + durable.stateTable();
        const auto stored = [&]() { return postgres ? database.psql(query) : database.sqlite(c.dsn, query); };
        /* The writer's state reaches sn; with application acknowledgment, by acknowledging 1 to sn. */
        const auto reach = [&](PRESReaderQueueVirtualWriter *writer, int64_t sn) {
            if (c.ackKind > 0) {
                REDASequenceNumber from = VirtualWriterFixture_sn(1);
                REDASequenceNumber to = VirtualWriterFixture_sn(sn);
                QELBool changed = QEL_FALSE;
                return PRESReaderQueueVirtualWriter_acknowledgeVirtualSamples(writer, &changed, durable.reader, &from,
                                                                              &to, nullptr, nullptr);
            }
            writer->durableVirtualSn = VirtualWriterFixture_sn(sn);
            return PRESReaderQueueVirtualReader_persistVirtualWriter(durable.reader, writer, QEL_TRUE);
        };
        PRESReaderQueueVirtualWriter *writer = durable.writer(1);
        ASSERT_NE(nullptr, writer);
        ASSERT_TRUE(reach(writer, 5));
        EXPECT_EQ("1|5\n", stored());
        PRESReaderQueueVirtualWriterList_purgeVirtualWriter(durable.list, writer);
        const MIGRtpsGuid guid = VirtualWriterFixture_guid(1, 0xF00Du);
        ASSERT_EQ(nullptr, PRESReaderQueueVirtualWriterList_findVirtualWriter(durable.list, &guid));

        PRESReaderQueueVirtualWriter *again = durable.writer(1);
        ASSERT_NE(nullptr, again) << "the writer is refused for good";
        EXPECT_EQ("1|0\n", stored());
        ASSERT_TRUE(reach(again, 2));
        EXPECT_EQ("1|2\n", stored());
    }
}

/*
 * The state table gone: every sample a reader commits and every writer it meets asks for a row that cannot be
 * written. The failure is told once, not for every sample, until the state can be stored again; a failure after that
 * is told again.
 */
TEST(VirtualReaderOdbc, AStateThatCannotBeStoredIsToldOnceUntilItCanBeAgain)
{
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    database.resetSqlite(OdbcTestDatabase::sqliteDsn);
    DurableReader durable(OdbcTestDatabase::sqliteDsn, 0, QEL_FALSE);
    ASSERT_NE(nullptr, durable.reader);
    PRESReaderQueueVirtualWriter *writer = durable.writer(1);
    ASSERT_NE(nullptr, writer);
    const std::string table = durable.stateTable();
    const auto times = [](const std::string &text, const std::string &part) {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++count;
        }
        return count;
    };
    using WarningLog = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false, QEL_LOG_VERBOSITY_WARNING>;
    WarningLog log;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first failure" : "failing again after a stored update");
        EXPECT_EQ("", database.sqlite(OdbcTestDatabase::sqliteDsn, "DROP TABLE " + table));
        for (uint32_t id = 2; id <= 6; ++id) {
            EXPECT_EQ(nullptr, durable.writer(id + 10 * (uint32_t)round)) << "a writer whose row was not written";
        }
        for (int sample = 1; sample <= 10; ++sample) {
            writer->durableVirtualSn = VirtualWriterFixture_sn(sample);
            EXPECT_FALSE(PRESReaderQueueVirtualReader_persistVirtualWriter(durable.reader, writer, QEL_TRUE));
        }
        const std::string told = log.take();
        EXPECT_EQ(1u, times(told, "ODBC error: ")) << told;
        EXPECT_EQ(1u, times(told, "error persisting")) << told;
        /* The table back: the next update stores the state. */
        EXPECT_EQ("", database.sqlite(OdbcTestDatabase::sqliteDsn,
                                      "CREATE TABLE " + table +
                                          " (virtual_guid BINARY(16), instance_key_hash BINARY(16), "
                                          "last_sequence_number BIGINT, sequence_number_intervals VARBINARY(16), "
                                          "PRIMARY KEY(virtual_guid, instance_key_hash))"));
        writer->durableVirtualSn = VirtualWriterFixture_sn(20);
        EXPECT_TRUE(PRESReaderQueueVirtualReader_persistVirtualWriter(durable.reader, writer, QEL_TRUE))
            << log.output();
        EXPECT_EQ("20\n", database.sqlite(OdbcTestDatabase::sqliteDsn, "SELECT last_sequence_number FROM " + table));
        log.clear();
    }
}

/* The server ends the reader's session: its state is not written from then on, and that is told once. */
TEST(VirtualReaderOdbc, AStateWhoseSessionTheServerEndedIsToldOnce)
{
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    ASSERT_TRUE(database.postgresAvailable()) << database.postgresProblem();
    database.resetPostgres();
    DurableReader durable(OdbcTestDatabase::postgresDsn, 0, QEL_FALSE, 1,
                          PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE);
    ASSERT_NE(nullptr, durable.reader);
    PRESReaderQueueVirtualWriter *writer = durable.writer(1);
    ASSERT_NE(nullptr, writer);
    database.psql("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND "
                  "backend_type = 'client backend'");
    using WarningLog = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false, QEL_LOG_VERBOSITY_WARNING>;
    WarningLog log;
    for (uint32_t id = 2; id <= 6; ++id) {
        EXPECT_EQ(nullptr, durable.writer(id)) << "a writer whose row was not written";
    }
    for (int sample = 1; sample <= 10; ++sample) {
        writer->durableVirtualSn = VirtualWriterFixture_sn(sample);
        EXPECT_FALSE(PRESReaderQueueVirtualReader_persistVirtualWriter(durable.reader, writer, QEL_TRUE));
        PRESReaderQueueVirtualReaderInstanceEntry instance = {{0xA1}, 16, {100 + sample, 0}};
        EXPECT_FALSE(PRESReaderQueueVirtualReader_persistInstanceEntry(durable.reader, &instance, QEL_TRUE));
    }
    const std::string told = log.take();
    const auto times = [&](const std::string &part) {
        size_t count = 0;
        for (size_t at = told.find(part); at != std::string::npos; at = told.find(part, at + 1)) {
            ++count;
        }
        return count;
    };
    EXPECT_EQ(1u, times("ODBC error: ")) << told;
    EXPECT_EQ(1u, times("error persisting")) << told;
}

class VirtualReaderOdbcNoInstance : public ::testing::TestWithParam<const char *> {};

/*
 * The highest timestamp of an empty instance table is no timestamp: the maximum of no row is SQL NULL, which a
 * driver refuses to fetch into a column bound without an indicator.
 */
TEST_P(VirtualReaderOdbcNoInstance, HasNoHighestTimestamp)
{
    const char *dsn = GetParam();
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    if (strcmp(dsn, OdbcTestDatabase::postgresDsn) == 0) {
        ASSERT_TRUE(database.postgresAvailable()) << database.postgresProblem();
        database.resetPostgres();
    } else {
        database.resetSqlite(dsn);
    }
    DurableReader durable(dsn, 0, QEL_TRUE, 1, PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE);
    ASSERT_NE(nullptr, durable.reader);
    PRESReaderQueueVirtualReaderInstanceEntry highest = {{0}, 0, {7, 7}};
    QELBool found = QEL_TRUE;
    ASSERT_TRUE(PRESReaderQueueVirtualReader_restoreInstanceEntry(durable.reader, &highest, &found));
    EXPECT_FALSE(found);
    EXPECT_EQ(7, highest.sourceTimestamp.sec);
    PRESReaderQueueVirtualReaderInstanceEntry one = {{0xA1}, 16, {100, 5}};
    ASSERT_TRUE(PRESReaderQueueVirtualReader_persistInstanceEntry(durable.reader, &one, QEL_FALSE));
    ASSERT_TRUE(PRESReaderQueueVirtualReader_restoreInstanceEntry(durable.reader, &highest, &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(100, highest.sourceTimestamp.sec);
    EXPECT_EQ(5u, highest.sourceTimestamp.frac);
}

INSTANTIATE_TEST_SUITE_P(Databases, VirtualReaderOdbcNoInstance,
                         ::testing::Values(OdbcTestDatabase::sqliteDsn, OdbcTestDatabase::postgresDsn));
