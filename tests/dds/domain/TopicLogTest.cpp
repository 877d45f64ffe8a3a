#include <gtest/gtest.h>

#include <set>

#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/PluginGlueLogI.h"
#include "dds/domain/TopicLogI.h"

namespace {

/* One module, several registers: a code may name one record only across all of them. */
TEST(TopicLog, CodesAreUniqueAcrossTheModulesRegisters)
{
    std::set<uint32_t> seen;
    size_t count = 0;
#define DDS_TOPIC_LOG_TEST_CODE(NAME, CODE, FORMAT) \
    seen.insert(CODE);                              \
    ++count;
    DDS_TOPIC_LOG_LIST(DDS_TOPIC_LOG_TEST_CODE)
    DDS_BUILTIN_LOG_LIST(DDS_TOPIC_LOG_TEST_CODE)
    DDS_PARTICIPANT_LOG_LIST(DDS_TOPIC_LOG_TEST_CODE)
    DDS_PLUGIN_GLUE_LOG_LIST(DDS_TOPIC_LOG_TEST_CODE)
#undef DDS_TOPIC_LOG_TEST_CODE
    EXPECT_EQ(seen.size(), count);
}

} // namespace
