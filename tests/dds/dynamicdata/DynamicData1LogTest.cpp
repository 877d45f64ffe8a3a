#include <gtest/gtest.h>

#include "dds/dynamicdata/DynamicData1Log.h"
#include "dds/dynamicdata/DynamicData1PluginLog.h"

namespace {

TEST(DynamicData1LogRegister, CodesAreUniqueInTheirRangeAndMessagesStartWithoutABlank)
{
    const QELLogMessage records[] = {
#define DDS_DYNAMICDATA1_LOG_RECORD(NAME, CODE, FORMAT) {CODE, FORMAT},
        DDS_DYNAMICDATA1_LOG_MESSAGES(DDS_DYNAMICDATA1_LOG_RECORD)
            DDS_DYNAMICDATA1_PLUGIN_LOG_MESSAGES(DDS_DYNAMICDATA1_LOG_RECORD)
#undef DDS_DYNAMICDATA1_LOG_RECORD
    };
    const uint32_t second[] = {
#define DDS_DYNAMICDATA_LOG_CODE(NAME, CODE, FORMAT) CODE,
        DDS_DYNAMICDATA_LOG_MESSAGES(DDS_DYNAMICDATA_LOG_CODE)
#undef DDS_DYNAMICDATA_LOG_CODE
    };
    const size_t count = sizeof(records) / sizeof(records[0]);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_GE(records[i].code, 0x20f1800u);
        EXPECT_LE(records[i].code, 0x20f18ffu);
        EXPECT_NE(records[i].format[0], ' ') << records[i].format;
        for (size_t j = i + 1; j < count; ++j)
            EXPECT_NE(records[i].code, records[j].code);
        for (uint32_t code : second)
            EXPECT_NE(records[i].code, code);
    }
}

} // namespace
