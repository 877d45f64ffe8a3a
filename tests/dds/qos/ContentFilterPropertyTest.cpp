#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "dds/qos/ContentFilterProperty.h"
#include "dds/qos/PolicyLogCapture.h"

namespace {

/* A core property whose parameters are "a", "bc" and "". */
struct ContentFilterPropertyTest : ::testing::Test {
    char topic[8] = "cft";
    char related[8] = "topic";
    char filterClass[8] = "DDSSQL";
    char expression[16] = "x > %0";
    char parameters[6] = {'a', 0, 'b', 'c', 0, 0};
    PRESContentFilterProperty core = {0, 0, nullptr, topic, related, filterClass, expression, parameters, 3};
    DDS_ContentFilterProperty property;
    void SetUp() override
    {
        memset(&property, 0, sizeof(property));
        DDS_StringSeq_initialize(&property.expression_parameters);
    }
    void TearDown() override { DDS_ContentFilterProperty_finalize(&property); }
    /* 4 + 6 + 7 + 7 string bytes and 6 parameter bytes */
    static constexpr DDS_Long kPackedLength = 30;
};

} // namespace

TEST_F(ContentFilterPropertyTest, CallerBuffersReceiveThePartsAndParameters)
{
    char strings[4][16];
    char parameterBuffer[8];
    property.content_filter_topic_name = strings[0];
    property.related_topic_name = strings[1];
    property.filter_class_name = strings[2];
    property.filter_expression = strings[3];
    ASSERT_EQ(DDS_RETCODE_OK, DDS_ContentFilterProperty_from_presentation_qos_policy(&property, &core, parameterBuffer,
                                                                                    sizeof(parameterBuffer), 16));
    EXPECT_STREQ("x > %0", strings[3]);
    ASSERT_EQ(3, DDS_StringSeq_get_length(&property.expression_parameters));
    EXPECT_EQ(parameterBuffer, DDS_StringSeq_get(&property.expression_parameters, 0));
    EXPECT_STREQ("bc", DDS_StringSeq_get(&property.expression_parameters, 1));
    EXPECT_STREQ("", DDS_StringSeq_get(&property.expression_parameters, 2));

    core.parameterCount = 0;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_ContentFilterProperty_from_presentation_qos_policy(&property, &core, nullptr, 0, 16));
    EXPECT_EQ(0, DDS_StringSeq_get_length(&property.expression_parameters));
}

TEST_F(ContentFilterPropertyTest, CallerBuffersThatAreMissingOrTooSmallAreRefused)
{
    char strings[4][16];
    char parameterBuffer[5];
    property.content_filter_topic_name = strings[0];
    property.related_topic_name = strings[1];
    PolicyLogCapture log;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_ContentFilterProperty_from_presentation_qos_policy(&property, &core, parameterBuffer,
                                                                                       sizeof(parameterBuffer), 16));
    EXPECT_TRUE(log.contains("!NULL filter class name"));
    EXPECT_STREQ("topic", strings[1]);
    property.filter_class_name = strings[2];
    property.filter_expression = strings[3];
    EXPECT_EQ(DDS_RETCODE_OUT_OF_RESOURCES, DDS_ContentFilterProperty_from_presentation_qos_policy(
                                                &property, &core, parameterBuffer, sizeof(parameterBuffer), 16));
    EXPECT_EQ(DDS_RETCODE_OUT_OF_RESOURCES,
              DDS_ContentFilterProperty_from_presentation_qos_policy(&property, &core, parameterBuffer, 8, 6));
    EXPECT_TRUE(log.contains("ERROR: Out of resources for content filter property"));
    core.parameters = nullptr;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_ContentFilterProperty_from_presentation_qos_policy(&property, &core, parameterBuffer,
                                                                                       sizeof(parameterBuffer), 16));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: src->parameters"));
}

TEST_F(ContentFilterPropertyTest, OneLoanedBufferHoldsEverythingWhenItFitsExactly)
{
    for (DDS_Long length : {kPackedLength - 1, kPackedLength}) {
        std::string buffer((size_t)kPackedLength + 8, '#');
        property.content_filter_topic_name = &buffer[0];
        PolicyLogCapture log;
        DDS_ReturnCode_t result =
            DDS_ContentFilterProperty_from_presentation_qos_policy_w_loansI(&property, &core, length);
        if (length < kPackedLength) {
            EXPECT_EQ(DDS_RETCODE_ERROR, result);
            EXPECT_TRUE(log.contains("ERROR: Out of resources for content filter property"));
            continue;
        }
        ASSERT_EQ(DDS_RETCODE_OK, result);
        EXPECT_EQ('#', buffer[kPackedLength]);
        EXPECT_STREQ("DDSSQL", property.filter_class_name);
        EXPECT_EQ(&buffer[0] + 4, property.related_topic_name);
        EXPECT_STREQ("bc", DDS_StringSeq_get(&property.expression_parameters, 1));
        DDS_ContentFilterProperty_finalize(&property);
    }
}
