#include <gtest/gtest.h>

#include <set>
#include <string>

#include "writer_history/WriterHistoryLog.h"

TEST(WriterHistoryLog, CodesAreUniqueAndOfTheModule)
{
    const uint32_t codes[] = {
#define WRITERHISTORY_TEST_CODE(NAME, CODE, FORMAT) CODE,
        WRITERHISTORY_LOG_MESSAGES(WRITERHISTORY_TEST_CODE)
#undef WRITERHISTORY_TEST_CODE
    };
    std::set<uint32_t> seen;
    for (uint32_t code : codes) {
        EXPECT_GE(code, 0x2160000u);
        EXPECT_LE(code, 0x2160FFFu);
        EXPECT_TRUE(seen.insert(code).second) << std::hex << code;
    }
}

TEST(WriterHistoryLog, ModuleMasksAreRegisteredUnderItsId)
{
    EXPECT_EQ(&WriterHistoryLog_g_masks, QELLog_getModuleMasks(0x216u));
}
