#include <gtest/gtest.h>

#include "pres/common/PRESLog.h"
#include "support/ModuleLogCapture.h"
#include "writer_history/DriverFixture.h"

namespace {

using PresCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;

struct ListUnderTest {
    PRESPsWriterHistoryPluginList list;
    ListUnderTest() { EXPECT_TRUE(PRESPsWriterHistoryPluginList_initialize(&list)); }
};

int32_t FailingInitialize(HUVA_WriterHistory_Plugin *, const HUVA_WriterHistory_AttributeSeq *, const void *)
{
    return 2;
}

int32_t FailingDestroy(HUVA_WriterHistory_Plugin *)
{
    return 2;
}

TEST(WriterHistoryPluginList, RegisteredPluginsAreFoundByName)
{
    ListUnderTest fixture;
    FakeStore memory, other;
    int32_t result = 0;
    ASSERT_TRUE(PRESPsWriterHistoryPluginList_registerPlugin(&fixture.list, &result, "a.memory", &memory.table, nullptr,
                                                             nullptr));
    EXPECT_EQ(result, PRES_WRITER_HISTORY_PLUGIN_LIST_RETCODE_OK);
    ASSERT_TRUE(PRESPsWriterHistoryPluginList_registerPlugin(&fixture.list, &result, "b.other", &other.table, nullptr,
                                                             nullptr));
    EXPECT_EQ(PRESPsWriterHistoryPluginList_findPlugin(&fixture.list, "a.memory"), &memory.table);
    EXPECT_EQ(PRESPsWriterHistoryPluginList_findPlugin(&fixture.list, "b.other"), &other.table);
    EXPECT_EQ(PRESPsWriterHistoryPluginList_findPlugin(&fixture.list, "c.unknown"), nullptr);
    EXPECT_TRUE(PRESPsWriterHistoryPluginList_delete(&fixture.list));
}

TEST(WriterHistoryPluginList, TheDatabaseStoreIsRegisteredWhenAWriterAsksForIt)
{
    struct Case {
        const char *name;
        const char *value;
        bool registered;
    };
    const Case cases[] = {
        {"dds.data_writer.history.plugin_name", "dds.data_writer.history.odbc_plugin.builtin", true},
        {"dds.data_writer.history.odbc_plugin.builtin.dsn", "somewhere", true},
        {"dds.data_writer.history.plugin_name", "dds.data_writer.history.memory_plugin", false},
    };
    for (const Case &c : cases) {
        ListUnderTest fixture;
        PRESProperty entry = {const_cast<char *>(c.name), const_cast<char *>(c.value), QEL_FALSE};
        PRESPropertyQosPolicy properties = {1, 1, &entry, 0, 0, nullptr};
        int32_t result = -1;
        ASSERT_TRUE(PRESPsWriterHistoryPluginList_registerBuiltinPlugins(&fixture.list, &result, &properties, nullptr))
            << c.name;
        EXPECT_EQ(result, PRES_WRITER_HISTORY_PLUGIN_LIST_RETCODE_OK);
        HUVA_WriterHistory_Plugin *odbc =
            PRESPsWriterHistoryPluginList_findPlugin(&fixture.list, "dds.data_writer.history.odbc_plugin.builtin");
        ASSERT_EQ(c.registered, odbc != nullptr) << c.name;
        if (odbc != nullptr) {
            EXPECT_EQ(HUVA_WRITER_HISTORY_CLASS_ID_ODBC, odbc->classId);
            EXPECT_NE(nullptr, odbc->create_history);
            EXPECT_NE(nullptr, odbc->register_instance);
        }
        EXPECT_TRUE(PRESPsWriterHistoryPluginList_delete(&fixture.list));
    }
}

struct DuplicateCase {
    const char *name;
    bool samePlugin;
    const char *message;
};

TEST(WriterHistoryPluginList, NamesAndTablesAreRegisteredOnce)
{
    const DuplicateCase cases[] = {
        {"a.memory", false, "A writer history plugin with the same name has already been registered\n"},
        {"b.again", true, "The writer history plugin object has already been registered\n"},
    };
    for (const DuplicateCase &c : cases) {
        ListUnderTest fixture;
        FakeStore first, second;
        int32_t result = 0;
        ASSERT_TRUE(PRESPsWriterHistoryPluginList_registerPlugin(&fixture.list, &result, "a.memory", &first.table,
                                                                 nullptr, nullptr));
        PresCapture capture;
        EXPECT_FALSE(PRESPsWriterHistoryPluginList_registerPlugin(
            &fixture.list, &result, c.name, c.samePlugin ? &first.table : &second.table, nullptr, nullptr));
        EXPECT_EQ(result, PRES_WRITER_HISTORY_PLUGIN_LIST_RETCODE_ALREADY_REGISTERED);
        EXPECT_TRUE(capture.contains(c.message)) << capture.output();
        EXPECT_EQ(PRESPsWriterHistoryPluginList_findPlugin(&fixture.list, "a.memory"), &first.table);
        EXPECT_TRUE(PRESPsWriterHistoryPluginList_delete(&fixture.list));
    }
}

TEST(WriterHistoryPluginList, FailedInitializationLeavesTheListUnchanged)
{
    ListUnderTest fixture;
    FakeStore store;
    store.table.initialize = FailingInitialize;
    int32_t result = 0;
    PresCapture capture;
    EXPECT_FALSE(PRESPsWriterHistoryPluginList_registerPlugin(&fixture.list, &result, "a.memory", &store.table, nullptr,
                                                              nullptr));
    EXPECT_EQ(result, PRES_WRITER_HISTORY_PLUGIN_LIST_RETCODE_ERROR);
    EXPECT_TRUE(capture.contains("!create writer history plugin\n"));
    EXPECT_EQ(PRESPsWriterHistoryPluginList_findPlugin(&fixture.list, "a.memory"), nullptr);
    EXPECT_TRUE(PRESPsWriterHistoryPluginList_delete(&fixture.list));
}

TEST(WriterHistoryPluginList, DeleteReportsAPluginThatFailedToGo)
{
    ListUnderTest fixture;
    FakeStore good, bad;
    bad.table.destroy = FailingDestroy;
    ASSERT_TRUE(
        PRESPsWriterHistoryPluginList_registerPlugin(&fixture.list, nullptr, "good", &good.table, nullptr, nullptr));
    ASSERT_TRUE(
        PRESPsWriterHistoryPluginList_registerPlugin(&fixture.list, nullptr, "bad", &bad.table, nullptr, nullptr));
    PresCapture capture;
    EXPECT_FALSE(PRESPsWriterHistoryPluginList_delete(&fixture.list));
    EXPECT_TRUE(capture.contains("deleted plugin\n"));
}

} // namespace
