#include <gtest/gtest.h>

#include <vector>

#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/qos/DataRepresentation.h"
#include "dds/qos/LogCaptureTestSupport.h"
#include "dds/qos/SaveContextTestSupport.h"

namespace {

struct DataRepresentationPolicyTest : ::testing::Test {
    DDS_DataRepresentationQosPolicy policy = DDS_DATA_REPRESENTATION_QOS_POLICY_DEFAULT;
    void TearDown() override { DDS_DataRepresentationQosPolicy_finalize(&policy); }

    void setIds(std::vector<DDS_DataRepresentationId_t> values)
    {
        ASSERT_TRUE(DDS_DataRepresentationIdSeq_set_length(&policy.value, (DDS_Long)values.size()));
        for (size_t i = 0; i < values.size(); i++) {
            *DDS_DataRepresentationIdSeq_get_reference(&policy.value, (DDS_Long)i) = values[i];
        }
    }
};

} // namespace

TEST_F(DataRepresentationPolicyTest, ToCoreResolvesAutoAndRefusedIdsByTheMask)
{
    const struct {
        std::vector<DDS_DataRepresentationId_t> ids;
        DDS_UnsignedLong mask;
        DDS_DataRepresentationId_t first;
    } rows[] = {
        {{DDS_AUTO_DATA_REPRESENTATION}, 4u, DDS_XCDR2_DATA_REPRESENTATION},
        {{DDS_AUTO_DATA_REPRESENTATION}, 5u, DDS_XCDR_DATA_REPRESENTATION},
        {{DDS_XCDR2_DATA_REPRESENTATION}, 1u, DDS_XCDR_DATA_REPRESENTATION},
        {{DDS_XCDR2_DATA_REPRESENTATION}, 5u, DDS_XCDR2_DATA_REPRESENTATION},
        {{(DDS_DataRepresentationId_t)7}, 4u, DDS_XCDR2_DATA_REPRESENTATION},
    };
    for (const auto &row : rows) {
        setIds(row.ids);
        PRESDataRepresentationQosPolicy core = {};
        ASSERT_EQ(0, DDS_DataRepresentationQosPolicy_to_presentation_qos(&policy, &core, row.mask));
        EXPECT_EQ(1, core.length);
        EXPECT_EQ(row.first, core.value[0]);
    }

    setIds({0, 2, 0, 2});
    PRESDataRepresentationQosPolicy core = {};
    EXPECT_EQ(0, DDS_DataRepresentationQosPolicy_to_presentation_qos(&policy, &core, 5u));
    setIds({0, 2, 0, 2, 0});
    LogCapture log;
    EXPECT_EQ(1, DDS_DataRepresentationQosPolicy_to_presentation_qos(&policy, &core, 5u));
    EXPECT_NE(std::string::npos, log.take().find("Maximum number of data representations currently supported are 4"));
}

TEST_F(DataRepresentationPolicyTest, FromCoreCopiesIdsAndRefusesOverlongLists)
{
    const PRESDataRepresentationQosPolicy core = {4, 2, {2, -1, 0, 0}};
    ASSERT_EQ(0, DDS_DataRepresentationQosPolicy_from_presentation_qos(&policy, &core));
    EXPECT_TRUE(DDS_DataRepresentationQosPolicy_contains(&policy, DDS_AUTO_DATA_REPRESENTATION));
    EXPECT_FALSE(DDS_DataRepresentationQosPolicy_contains(&policy, DDS_XCDR_DATA_REPRESENTATION));

    LogCapture log;
    const PRESDataRepresentationQosPolicy overlong = {9, 9, {0, 0, 0, 0}};
    EXPECT_EQ(1, DDS_DataRepresentationQosPolicy_from_presentation_qos(&policy, &overlong));
    EXPECT_NE(std::string::npos, log.take().find("could not allocate members for the sequence"));
}

TEST_F(DataRepresentationPolicyTest, Consistency)
{
    LogCapture log;
    EXPECT_TRUE(DDS_DataRepresentationQosPolicy_is_consistentI(&policy, nullptr, 5u));
    setIds({DDS_XML_DATA_REPRESENTATION});
    EXPECT_FALSE(DDS_DataRepresentationQosPolicy_is_consistentI(&policy, nullptr, 7u));
    EXPECT_EQ("DDS_DataRepresentationQosPolicy_is_consistentI:The XML data representation is currently not supported.\n",
              log.take());
    setIds({DDS_XCDR2_DATA_REPRESENTATION});
    const char *names[] = {"Square", "ShapeType"};
    const DDS_TopicDescription topic = {DDS_TOPIC_DESCRIPTION_KIND_TOPIC, names, nullptr, nullptr, 0, "@DynamicData"};
    EXPECT_TRUE(DDS_DataRepresentationQosPolicy_is_consistentI(&policy, &topic, 1u));
    EXPECT_EQ("", log.take());
}

TEST_F(DataRepresentationPolicyTest, AllowedTestPrintsItsReasonWhenItsLevelIsEnabled)
{
    const char *names[] = {"Square", "ShapeType"};
    const DDS_TopicDescription topic = {DDS_TOPIC_DESCRIPTION_KIND_TOPIC, names, nullptr, nullptr, 0, "ShapeType"};
    const uint32_t saved = DDSLog_g_masks.verbosityMask;
    DDSLog_g_masks.verbosityMask = QEL_LOG_VERBOSITY_WARNING;
    std::string printed;
    static std::string *sink = nullptr;
    sink = &printed;
    QELLog_setDebugPrintFunction([](const char *text) {
        *sink += text;
        return 0;
    });
    EXPECT_FALSE(DDS_DataRepresentationQosPolicy_is_representation_allowed(2, &topic, 1u, QEL_LOG_LEVEL_WARNING));
    EXPECT_FALSE(DDS_DataRepresentationQosPolicy_is_representation_allowed(5, nullptr, 7u, QEL_LOG_LEVEL_WARNING));
    EXPECT_FALSE(DDS_DataRepresentationQosPolicy_is_representation_allowed(1, nullptr, 5u, 0));
    EXPECT_TRUE(DDS_DataRepresentationQosPolicy_is_representation_allowed(-1, nullptr, 0u, QEL_LOG_LEVEL_WARNING));
    QELLog_setDebugPrintFunction(QELLog_getDefaultPrintFunction());
    DDSLog_g_masks.verbosityMask = saved;
    EXPECT_EQ("DDS_DataRepresentationQosPolicy_is_representation_allowed: This type does not allow xcdr2 data "
              "representation (topic: 'Square', type: 'ShapeType')\n"
              "DDS_DataRepresentationQosPolicy_is_representation_allowed: The data representation does not match "
              "xcdr, xcdr2, or auto\n",
              printed);
}

TEST_F(DataRepresentationPolicyTest, OneElementCopyEqualityAndSave)
{
    ASSERT_TRUE(DDS_DataRepresentationQosPolicy_set_auto_onlyI(&policy));
    SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_DataRepresentationQosPolicy_save(&policy, nullptr, c); });
    EXPECT_TRUE(saved.consistent);
    EXPECT_EQ("<representation>\n    <value>\n        <element>-1</element>\n    </value>\n</representation>\n",
              saved.text);

    DDS_DataRepresentationQosPolicy copy = DDS_DATA_REPRESENTATION_QOS_POLICY_DEFAULT;
    ASSERT_EQ(&copy, DDS_DataRepresentationQosPolicy_copy(&copy, &policy));
    EXPECT_TRUE(DDS_DataRepresentationQosPolicy_equals(&copy, &policy));
    EXPECT_EQ("", saveAllWays([&](QELXMLSaveContext *c) { DDS_DataRepresentationQosPolicy_save(&copy, &policy, c); }).text);
    ASSERT_TRUE(DDS_DataRepresentationQosPolicy_set_xcdr_onlyI(&copy));
    EXPECT_FALSE(DDS_DataRepresentationQosPolicy_equals(&copy, &policy));
    DDS_DataRepresentationQosPolicy_finalize(&copy);
    EXPECT_EQ(DDS_XCDR2_DATA_REPRESENTATION, DDS_DataRepresentationQosPolicy_get_auto_idI(4u));
    EXPECT_EQ(DDS_XCDR_DATA_REPRESENTATION, DDS_DataRepresentationQosPolicy_get_auto_idI(6u));
}

TEST(TopicQueryDispatchPolicy, ConsistencyAndSave)
{
    const struct {
        DDS_Boolean enable;
        DDS_Duration_t period;
        DDS_Long samples;
        DDS_Boolean batching;
        const char *message;
    } rows[] = {
        {1, {31536000, 0u}, -1, 0, nullptr},
        {1, DDS_DURATION_INFINITE, 1, 0, nullptr},
        {0, {31536001, 0u}, 1, 1, "inconsistent QoS policy: publication_period\n"},
        {1, {1, 0u}, 0, 0, "inconsistent QoS policy: samples_per_period\n"},
        {1, {1, 0u}, 1, 1,
         "inconsistent QoS policies: topic_query_dispatch and batch. Both policies currently not supported together\n"},
    };
    for (const auto &row : rows) {
        const DDS_TopicQueryDispatchQosPolicy policy = {row.enable, row.period, row.samples};
        LogCapture log;
        EXPECT_EQ(row.message == nullptr, DDS_TopicQueryDispatchQosPolicy_is_consistentI(&policy, row.batching) != 0);
        EXPECT_EQ(row.message ? std::string("DDS_TopicQueryDispatchQosPolicy_is_consistentI:") + row.message : "",
                  log.take());
    }
    const DDS_TopicQueryDispatchQosPolicy policy = {DDS_BOOLEAN_TRUE, {1, 0u}, -1};
    SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_TopicQueryDispatchQosPolicy_save(&policy, nullptr, c); });
    EXPECT_EQ("<topic_query_dispatch>\n    <enable>true</enable>\n    <publication_period>\n        <sec>1</sec>\n"
              "        <nanosec>0</nanosec>\n    </publication_period>\n"
              "    <samples_per_period>LENGTH_UNLIMITED</samples_per_period>\n</topic_query_dispatch>\n",
              saved.text);
    DDS_TopicQueryDispatchQosPolicy copy = {};
    ASSERT_EQ(&copy, DDS_TopicQueryDispatchQosPolicy_copy(&copy, &policy));
    EXPECT_TRUE(DDS_TopicQueryDispatchQosPolicy_equals(&copy, &policy));
    {
        LogCapture log;
        EXPECT_EQ(nullptr, DDS_TopicQueryDispatchQosPolicy_copy(&copy, nullptr));
        EXPECT_NE(std::string::npos, log.take().find("ERROR: Bad parameter: src\n"));
    }
    PRESTopicQueryDispatchQosPolicy core = {};
    EXPECT_EQ(0, DDS_TopicQueryDispatchQosPolicy_to_presentation_qos_policy(&policy, &core));
    EXPECT_EQ(1, core.enable);
    EXPECT_EQ(-1, core.samples_per_period);
}
