/*
 * A durable DataWriter over the database history whose database fails while the process lives: its server sessions
 * ended by the server, or no database there when the writer is made. A write whose sample was not stored returns an
 * error, the history tells its failure once rather than for every write, and nothing crashes, hangs or leaks.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "support/ModuleLogCapture.h"
#include "support/OdbcTestDatabase.h"
#include "support/TestDomain.h"
#include "writer_history/WriterHistoryLog.h"

namespace odbc_history_live_failure_test {
namespace {

const char *const kType = "DDS::KeyedOctets";
/* At the levels a user sees by default, and warnings. */
using HistoryLogCapture =
    ModuleLogCapture<&WriterHistoryLog_g_masks, WriterHistoryLog_setMasks, false, QEL_LOG_VERBOSITY_WARNING>;

/* A participant with a topic and a publisher, and a durable writer over the database history of the DSN. */
struct OdbcLiveWriter {
    DDS_DomainParticipantFactory *factory = nullptr;
    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *topic = nullptr;
    DDS_Publisher *publisher = nullptr;
    DDS_DataWriter *writer = nullptr;
    MatchedCounts matched;
};

::testing::AssertionResult OdbcLiveWriter_make(OdbcLiveWriter &w, const char *dsn, const char *volume)
{
    w.factory = DDS_DomainParticipantFactory_get_instance();
    w.participant = LoopbackParticipant_create(w.factory, TestDomain_for("OdbcHistoryLiveFailure"), {});
    if (w.participant == nullptr) {
        return ::testing::AssertionFailure() << "no participant";
    }
    if (DDS_KeyedOctetsTypeSupport_register_type(w.participant, kType) != DDS_RETCODE_OK) {
        return ::testing::AssertionFailure() << "no type";
    }
    w.topic = DDS_DomainParticipant_create_topic(w.participant, "OdbcHistoryLiveFailure", kType, &DDS_TOPIC_QOS_DEFAULT,
                                                 nullptr, 0);
    w.publisher = DDS_DomainParticipant_create_publisher(w.participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    if (w.topic == nullptr || w.publisher == nullptr) {
        return ::testing::AssertionFailure() << "no topic or publisher";
    }
    w.writer = KeyedOctets_makeReliableWriter(w.publisher, w.topic, &w.matched, [&](DDS_DataWriterQos &q) {
        q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        const std::pair<const char *, const char *> properties[] = {
            {"dds.data_writer.history.plugin_name", "dds.data_writer.history.odbc_plugin.builtin"},
            {"dds.data_writer.history.odbc_plugin.builtin.dsn", dsn},
            {"dds.data_writer.history.odbc_plugin.builtin.checkpoint_volume", volume},
        };
        for (const auto &property : properties) {
            DDS_PropertyQosPolicyHelper_add_property(&q.property, property.first, property.second, DDS_BOOLEAN_FALSE);
        }
    });
    return ::testing::AssertionSuccess();
}

void OdbcLiveWriter_delete(OdbcLiveWriter &w)
{
    if (w.participant != nullptr) {
        LoopbackParticipant_deleteWith(w.factory, w.participant, w.publisher, nullptr, w.topic);
    }
}

size_t timesIn(const std::string &text, const std::string &part)
{
    size_t times = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++times;
    }
    return times;
}

TEST(OdbcHistoryLiveFailure, WritesAfterTheServerEndedTheSessionFailAndTheHistoryTellsItOnce)
{
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    ASSERT_TRUE(database.postgresAvailable()) << database.postgresProblem();
    for (const char *volume : {"1", "4"}) {
        SCOPED_TRACE(std::string("checkpoint volume ") + volume);
        database.resetPostgres();
        OdbcLiveWriter w;
        ASSERT_TRUE(OdbcLiveWriter_make(w, OdbcTestDatabase::postgresDsn, volume));
        ASSERT_NE(nullptr, w.writer);
        for (uint32_t n = 1; n <= 3; ++n) {
            EXPECT_EQ(DDS_RETCODE_OK, KeyedOctets_write(w.writer, "k", n));
        }
        database.psql("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE pid <> pg_backend_pid() "
                      "AND backend_type = 'client backend'");
        HistoryLogCapture log;
        log.collectAgain();
        std::string results;
        const int writes = 40;
        int ok = 0;
        for (int n = 0; n < writes; ++n) {
            const DDS_ReturnCode_t result = KeyedOctets_write(w.writer, "k", 10 + n);
            results += std::to_string(result) + " ";
            ok += result == DDS_RETCODE_OK ? 1 : 0;
        }
        /* Committed every fourth write, up to three writes may go before the loss shows. */
        EXPECT_LE(ok, atoi(volume) - 1) << results;
        const std::string told = log.take();
        EXPECT_NE(std::string::npos, told.find("!insert sample")) << told;
        EXPECT_EQ(1u, timesIn(told, "!insert sample - ODBC")) << told;
        /* The history's refusals after the failure, at every write's calls, are told once. */
        EXPECT_GE(1u, timesIn(told, "not allowed due to previous error")) << told;
        OdbcLiveWriter_delete(w);
    }
}

TEST(OdbcHistoryLiveFailure, AWriterOverADatabaseThatIsNotThereIsNotMade)
{
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    ASSERT_TRUE(database.postgresAvailable()) << database.postgresProblem();
    const std::string sqliteFolder = database.sqliteFile(OdbcTestDatabase::sqliteOtherDsn);
    const struct {
        const char *name;
        const char *dsn;
        std::string before;
    } cases[] = {
        {"a DSN the configuration does not know", "QelOdbcNoSuchDsn", ""},
        {"a SQLite file that is a folder", OdbcTestDatabase::sqliteOtherDsn, "mkdir -p '" + sqliteFolder + "'"},
        {"a PostgreSQL server stopped", OdbcTestDatabase::postgresDsn, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.before.empty()) {
            ASSERT_EQ(0, system((c.before + " >/dev/null 2>&1").c_str()));
        }
        if (strcmp(c.dsn, OdbcTestDatabase::postgresDsn) == 0) {
            ASSERT_TRUE(database.postgresControl("stop -m fast"));
        }
        HistoryLogCapture log;
        OdbcLiveWriter w;
        ASSERT_TRUE(OdbcLiveWriter_make(w, c.dsn, "1"));
        EXPECT_EQ(nullptr, w.writer);
        EXPECT_NE(std::string::npos, log.output().find("!create database connection")) << log.output();
        OdbcLiveWriter_delete(w);
    }
    rmdir(sqliteFolder.c_str());
    ASSERT_TRUE(database.postgresControl("restart")) << "the server did not start again";
    /* With the server back, a writer is made over it again. */
    database.resetPostgres();
    OdbcLiveWriter w;
    ASSERT_TRUE(OdbcLiveWriter_make(w, OdbcTestDatabase::postgresDsn, "1"));
    EXPECT_NE(nullptr, w.writer);
    if (w.writer != nullptr) {
        EXPECT_EQ(DDS_RETCODE_OK, KeyedOctets_write(w.writer, "k", 1));
    }
    OdbcLiveWriter_delete(w);
}

} // namespace
} // namespace odbc_history_live_failure_test
