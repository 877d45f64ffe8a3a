#include <gtest/gtest.h>

#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/MultiChannel.h"
#include "dds/qos/ParticipantGlueStandIns.h"
#include "dds/qos/PolicyLogCapture.h"
#include "osapi/Heap.h"

namespace {

int registeredFilter;
int registeredInfo;

DDS_Long registeredCompile(void *, void *, const char *, const char *const *, DDS_Long count, DDS_TypeCode *,
                           const char *typeClassName, void *, DDS_Long *errorCode, void **compiledFilter)
{
    *errorCode = (count == 0 && strcmp(typeClassName, "Shape") == 0) ? 0 : 1;
    *compiledFilter = &registeredFilter;
    return 0;
}

void *registeredInfoFunction(void *, void *, void *)
{
    return &registeredInfo;
}

struct MultiChannelCompileTest : ::testing::Test {
    DDS_MultiChannelQosPolicy policy = DDS_MULTI_CHANNEL_QOS_POLICY_DEFAULT;
    PRESCompiledChannelFilters compiled;
    StandInParticipant participant;
    DDS_TypeSupportRegistration type = {nullptr, "Shape"};
    int topic = 0;
    void SetUp() override { memset(&compiled, 0, sizeof(compiled)); }
    void TearDown() override
    {
        QELOsapiHeap_freeArray(compiled.entries);
        DDS_MultiChannelQosPolicy_finalize(&policy);
    }
    void channels(std::initializer_list<const char *> expressions)
    {
        DDS_Long n = (DDS_Long)expressions.size();
        ASSERT_TRUE(DDS_ChannelSettingsSeq_ensure_length(&policy.channels, n, n));
        DDS_Long i = 0;
        for (const char *expression : expressions) {
            DDS_ChannelSettings_t *channel = DDS_ChannelSettingsSeq_get_reference(&policy.channels, i++);
            DDS_String_free(channel->filter_expression);
            channel->filter_expression = expression == nullptr ? nullptr : DDS_String_dup(expression);
        }
    }
    DDS_ReturnCode_t compile()
    {
        return DDS_MultiChannelQosPolicy_compile(participant.handle(), &topic, &type, &policy, &compiled, nullptr);
    }
};

} // namespace

TEST_F(MultiChannelCompileTest, StringMatchUsesTheSqlCompilerAndEmptyExpressionsTakeEverything)
{
    channels({"x > 1", ""});
    ASSERT_EQ(DDS_RETCODE_OK, compile());
    EXPECT_EQ(1, compiled.flags);
    EXPECT_EQ(2, compiled.length);
    EXPECT_NE(nullptr, compiled.evaluate);
    EXPECT_NE(nullptr, compiled.entries[0].compiledFilter);
    EXPECT_NE(nullptr, compiled.entries[0].filterInfo);
    EXPECT_EQ(0, compiled.entries[0].priorityFilter);
    EXPECT_EQ(1, compiled.entries[1].expressionEmpty);
    EXPECT_EQ(nullptr, compiled.entries[1].compiledFilter);
}

TEST_F(MultiChannelCompileTest, ThePriorityFilterMarksItsEntries)
{
    policy.filter_name = DDS_PRIFILTER_NAME;
    channels({"@priority > 3"});
    ASSERT_EQ(DDS_RETCODE_OK, compile());
    EXPECT_EQ(0, compiled.flags);
    EXPECT_EQ(1, compiled.entries[0].priorityFilter);
}

TEST_F(MultiChannelCompileTest, FailuresStopTheCompilation)
{
    PolicyLogCapture log;
    channels({"ok", nullptr});
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, compile());
    EXPECT_TRUE(log.contains("!missing filter_expression"));
    QELOsapiHeap_freeArray(compiled.entries);
    channels({"ok", "bad"});
    EXPECT_EQ(DDS_RETCODE_ERROR, compile());
    EXPECT_TRUE(log.contains("!compilation failure"));
    QELOsapiHeap_freeArray(compiled.entries);
    compiled.entries = nullptr;
    policy.filter_name = DDS_String_dup("custom");
    EXPECT_EQ(DDS_RETCODE_ERROR, compile());
    EXPECT_TRUE(log.contains("!specified locator filter not found custom"));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
              DDS_MultiChannelQosPolicy_compile(participant.handle(), nullptr, &type, &policy, &compiled, nullptr));
}

TEST_F(MultiChannelCompileTest, ARegisteredFilterTypeLendsItsOperations)
{
    PRESContentFilterType custom;
    memset(&custom, 0, sizeof(custom));
    custom.compile = registeredCompile;
    custom.info = registeredInfoFunction;
    custom.flags = 5;
    custom.filterData = &topic;
    participant.filterTypes["custom"] = custom;
    policy.filter_name = DDS_String_dup("custom");
    channels({"a = 1"});
    ASSERT_EQ(DDS_RETCODE_OK, compile());
    EXPECT_EQ(5, compiled.flags);
    EXPECT_EQ(&topic, compiled.filterData);
    EXPECT_EQ(&registeredFilter, compiled.entries[0].compiledFilter);
    EXPECT_EQ(&registeredInfo, compiled.entries[0].filterInfo);
}

TEST_F(MultiChannelCompileTest, NoChannelsClearsTheRecordButItsFlag)
{
    compiled.flags = 9;
    compiled.length = 3;
    ASSERT_EQ(DDS_RETCODE_OK, compile());
    EXPECT_EQ(9, compiled.flags);
    EXPECT_EQ(0, compiled.length);
    EXPECT_EQ(nullptr, compiled.entries);
}
