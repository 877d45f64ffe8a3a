#include <string.h>

#include "SqlFilterFixture.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/MultiChannel.h"
#include "dds/sqlfilter/SqlFilterServices.h"
#include "osapi/Heap.h"

namespace {

/* The channel filters of a multi-channel writer reach the filters through the registered table. */
class SqlFilterServices : public SqlFilterFixture {
protected:
    void SetUp() override
    {
        SqlFilterFixture::SetUp();
        DDS_SqlFilter_registerServices();
        memset(&compiled_, 0, sizeof(compiled_));
    }
    void TearDown() override
    {
        for (DDS_Long i = 0; i < compiled_.length; ++i) {
            if (compiled_.entries[i].compiledFilter != nullptr && compiled_.finalize != nullptr) {
                compiled_.finalize(compiled_.filterData, compiled_.entries[i].compiledFilter);
            }
        }
        if (compiled_.entries != nullptr) {
            QELOsapiHeap_freeArray(compiled_.entries);
        }
        DDS_MultiChannelQosPolicy_finalize(&policy_);
        SqlFilterFixture::TearDown();
    }
    DDS_ReturnCode_t compileChannels(char *filterName, std::initializer_list<const char *> expressions)
    {
        policy_.filter_name = filterName;
        DDS_Long n = (DDS_Long)expressions.size();
        EXPECT_TRUE(DDS_ChannelSettingsSeq_ensure_length(&policy_.channels, n, n));
        DDS_Long i = 0;
        for (const char *expression : expressions) {
            DDS_ChannelSettings_t *channel = DDS_ChannelSettingsSeq_get_reference(&policy_.channels, i++);
            channel->filter_expression = DDS_String_dup(expression);
        }
        DDS_TypeSupportRegistration registration = {topic_, "Topic"};
        int topic = 0;
        return DDS_MultiChannelQosPolicy_compile(nullptr, &topic, &registration, &policy_, &compiled_, nullptr);
    }

    DDS_MultiChannelQosPolicy policy_ = DDS_MULTI_CHANNEL_QOS_POLICY_DEFAULT;
    PRESCompiledChannelFilters compiled_;
};

TEST_F(SqlFilterServices, SqlChannelsCompileAndEvaluateThroughTheTable)
{
    ASSERT_EQ(compileChannels(DDS_SQLFILTER_NAME, {"a > 1", "k = 2"}), DDS_RETCODE_OK);
    ASSERT_NE(compiled_.entries[0].compiledFilter, nullptr);
    EXPECT_EQ(compiled_.entries[0].filterInfo, nullptr); /* not key-only */
    EXPECT_NE(compiled_.entries[1].filterInfo, nullptr); /* key-only */
    sample_.a = 2;
    EXPECT_TRUE(compiled_.evaluate(compiled_.filterData, compiled_.entries[0].compiledFilter, &sample_, &info_));
    sample_.a = 1;
    EXPECT_FALSE(compiled_.evaluate(compiled_.filterData, compiled_.entries[0].compiledFilter, &sample_, &info_));
    /* The template itself keeps its zero alignments: the compile wrote into a copy. */
    EXPECT_EQ(DDS_SQLFILTER_GENERATOR_QOS_DEFAULT.alignments[0], 0);
}

TEST_F(SqlFilterServices, PriorityChannelsEvaluateTheSamplePriority)
{
    ASSERT_EQ(compileChannels(DDS_PRIFILTER_NAME, {"@priority > 3"}), DDS_RETCODE_OK);
    info_.priority = 4;
    EXPECT_TRUE(compiled_.evaluate(compiled_.filterData, compiled_.entries[0].compiledFilter, nullptr, &info_));
    info_.priority = 3;
    EXPECT_FALSE(compiled_.evaluate(compiled_.filterData, compiled_.entries[0].compiledFilter, nullptr, &info_));
}

TEST_F(SqlFilterServices, FailedChannelCompileIsReported)
{
    SqlFilterLogCapture capture;
    EXPECT_EQ(compileChannels(DDS_SQLFILTER_NAME, {"a >"}), DDS_RETCODE_ERROR);
    EXPECT_TRUE(capture.contains("SQL compiler failed with error-code: -1 (Syntax error)")) << capture.output();
}

} // namespace
