#include <gtest/gtest.h>

#include <string>

#include "pres/common/PropertyQosPolicy.h"
#include "pres/psservice/PsWriterFixture.h"
#include "support/OdbcTestDatabase.h"

namespace {

/*
 * A durable writer whose properties choose the database history, over a SQLite source: the history reads the
 * writer's properties under the plug-in's own name ("dds.data_writer.history.odbc_plugin.builtin.dsn" reaches it as
 * "dsn"), and the writer enables with its tables made.
 */
class PsServiceWriterOdbcEnableTest : public PsWriterFixture {
protected:
    static void databaseHistory(PRESPsWriterProperty &w)
    {
        static PRESProperty entries[2];
        static char strings[256];
        static PRESPropertyQosPolicy list;
        memset(&list, 0, sizeof(list));
        list.maximum = 2;
        list.entries = entries;
        list.stringArea = strings;
        list.stringCapacity = sizeof(strings);
        EXPECT_TRUE(PRESPropertyQosPolicy_addStringProperty(&list, "dds.data_writer.history.plugin_name",
                                                            "dds.data_writer.history.odbc_plugin.builtin"));
        EXPECT_TRUE(PRESPropertyQosPolicy_addStringProperty(&list, "dds.data_writer.history.odbc_plugin.builtin.dsn",
                                                            OdbcTestDatabase::sqliteDsn));
        w.qos.property = list;
        w.qos.durability.kind = 1; /* transient local */
        w.qos.history.kind = 1;    /* keep all */
    }
};

} // namespace

TEST_F(PsServiceWriterOdbcEnableTest, TheDatabaseHistoryReadsTheWritersPropertiesUnderItsPluginName)
{
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    database.resetSqlite(OdbcTestDatabase::sqliteDsn);
    PRESPsWriter *writer = enabledWriter(0x102, true, databaseHistory);
    ASSERT_NE(nullptr, writer);
    ASSERT_NE(nullptr, writer->historyDriver);
    EXPECT_EQ(2, writer->historyDriver->plugin->classId) << "the database history";
    EXPECT_EQ("1\n", database.sqlite(OdbcTestDatabase::sqliteDsn, "SELECT COUNT(*) FROM WH")) << "the writer's row";
}
