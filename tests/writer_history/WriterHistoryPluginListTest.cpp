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
