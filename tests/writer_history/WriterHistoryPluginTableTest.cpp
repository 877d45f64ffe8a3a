#include <gtest/gtest.h>

#include <stddef.h>

#include "writer_history/PRESWriterHistoryDriver.h"
#include "writer_history/WriterHistoryPlugin.h"
#include "writer_history/WriterHistorySample.h"

/* The table is a class id followed by the operations in slot order; stores fill it by slot. */
TEST(WriterHistoryPluginTable, ClassIdThenFiftySevenOperations)
{
    EXPECT_EQ(offsetof(HUVA_WriterHistory_Plugin, create_history), sizeof(void *));
    EXPECT_EQ(sizeof(HUVA_WriterHistory_Plugin), sizeof(void *) * (1 + HUVA_WRITER_HISTORY_PLUGIN_OPERATION_COUNT));
    struct SlotCase {
        size_t offset;
        int slot;
    };
    static const SlotCase kSlots[] = {
        {offsetof(HUVA_WriterHistory_Plugin, add_sample), 3},
        {offsetof(HUVA_WriterHistory_Plugin, get_first_non_reclaimable_sn), 10},
        {offsetof(HUVA_WriterHistory_Plugin, register_instance), 22},
        {offsetof(HUVA_WriterHistory_Plugin, flush_batch), 33},
        {offsetof(HUVA_WriterHistory_Plugin, initialize), 34},
        {offsetof(HUVA_WriterHistory_Plugin, get_last_available_virtual_sn), 40},
        {offsetof(HUVA_WriterHistory_Plugin, purge_instance), 44},
        {offsetof(HUVA_WriterHistory_Plugin, setAutoPurgeInstanceOnUnregister), 52},
        {offsetof(HUVA_WriterHistory_Plugin, get_session_info), 55},
        {offsetof(HUVA_WriterHistory_Plugin, return_crypto_tokens), 57},
    };
    for (const SlotCase &c : kSlots) {
        EXPECT_EQ(c.offset, sizeof(void *) * (size_t)c.slot) << "slot " << c.slot;
    }
}

TEST(WriterHistoryPluginTable, CallbackRecordIsEighteenWords)
{
    EXPECT_EQ(sizeof(HUVA_WriterHistory_Callbacks), 18 * sizeof(void *));
    EXPECT_EQ(offsetof(HUVA_WriterHistory_Callbacks, initializeSample), 7 * sizeof(void *));
    EXPECT_EQ(offsetof(HUVA_WriterHistory_Callbacks, getMaxSerializedKeySize), 17 * sizeof(void *));
}

TEST(WriterHistoryPluginTable, SharedRecordsHaveTheirWireSizes)
{
    /* An instance handle is copied as five words plus its kind; the identities are 18 words. */
    EXPECT_EQ(sizeof(HUVA_WriterHistory_InstanceHandle), 24u);
    EXPECT_EQ(sizeof(HUVA_WriterHistory_RelatedIdentity), 18u * 4u);
    EXPECT_EQ(sizeof(HUVA_WriterHistory_VirtualWriterInfo), 24u);
}
