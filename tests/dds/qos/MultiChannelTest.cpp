#include <gtest/gtest.h>

#include <string>

#include "dds/infrastructure/String.h"
#include "dds/qos/MultiChannel.h"
#include "dds/qos/ParticipantGlueStandIns.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/SaveContextTestSupport.h"
#include "dds/qos/StringSeqTestSupport.h"

namespace {

struct MultiChannelTest : ::testing::Test {
    DDS_MultiChannelQosPolicy policy = DDS_MULTI_CHANNEL_QOS_POLICY_DEFAULT;
    StandInParticipant participant;
    void TearDown() override { DDS_MultiChannelQosPolicy_finalize(&policy); }
    DDS_ChannelSettings_t *addChannel(const char *expression, DDS_Long priority)
    {
        DDS_Long n = DDS_ChannelSettingsSeq_get_length(&policy.channels);
        EXPECT_TRUE(DDS_ChannelSettingsSeq_ensure_length(&policy.channels, n + 1, n + 1));
        DDS_ChannelSettings_t *channel = DDS_ChannelSettingsSeq_get_reference(&policy.channels, n);
        channel->filter_expression = expression == nullptr ? nullptr : DDS_String_dup(expression);
        channel->priority = priority;
        return channel;
    }
    std::string save(const DDS_MultiChannelQosPolicy *base)
    {
        SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_MultiChannelQosPolicy_save(&policy, base, c); });
        EXPECT_TRUE(saved.consistent);
        return saved.text;
    }
};

} // namespace

TEST_F(MultiChannelTest, DefaultHasNoChannelsAndTheStringMatchFilter)
{
    EXPECT_EQ(DDS_STRINGMATCHFILTER_NAME, policy.filter_name);
    EXPECT_TRUE(DDS_MultiChannelQosPolicy_is_consistentI(&policy, participant.handle()));
    EXPECT_EQ("<multi_channel>\n"
              "    <channels>\n"
              "    </channels>\n"
              "    <filter_name>DDSSTRINGMATCH</filter_name>\n"
              "</multi_channel>\n",
              save(nullptr));
    EXPECT_EQ("", save(&policy));
}

TEST_F(MultiChannelTest, SaveWritesPrioritiesByNameOrNumber)
{
    DDS_ChannelSettings_t *first = addChannel("x > 1", -1);
    ASSERT_TRUE(DDS_TransportMulticastSettingsSeq_ensure_length(&first->multicast_settings, 1, 1));
    DDS_TransportMulticastSettings_t *setting = DDS_TransportMulticastSettingsSeq_get_reference(&first->multicast_settings, 0);
    setting->receive_address = DDS_String_dup("239.255.0.2");
    addChannel(nullptr, 0);
    addChannel("", 5);
    std::string text = save(nullptr);
    EXPECT_EQ("<multi_channel>\n"
              "    <channels>\n"
              "        <element>\n"
              "            <multicast_settings>\n"
              "                <element>\n"
              "                    <transports>\n"
              "                    </transports>\n"
              "                    <receive_address>239.255.0.2</receive_address>\n"
              "                    <receive_port>0</receive_port>\n"
              "                </element>\n"
              "            </multicast_settings>\n"
              "            <filter_expression>x &gt; 1</filter_expression>\n"
              "            <priority>PUBLICATION_PRIORITY_AUTOMATIC</priority>\n"
              "        </element>\n"
              "        <element>\n"
              "            <multicast_settings>\n"
              "            </multicast_settings>\n"
              "            <priority>PUBLICATION_PRIORITY_UNDEFINED</priority>\n"
              "        </element>\n"
              "        <element>\n"
              "            <multicast_settings>\n"
              "            </multicast_settings>\n"
              "            <filter_expression></filter_expression>\n"
              "            <priority>5</priority>\n"
              "        </element>\n"
              "    </channels>\n"
              "    <filter_name>DDSSTRINGMATCH</filter_name>\n"
              "</multi_channel>\n",
              text);
}

TEST_F(MultiChannelTest, ConsistencyAgainstTheParticipantLimits)
{
    struct Row {
        const char *filterName;
        std::string expression;
        DDS_Long channelLimit;
        const char *message; /* null: consistent */
    };
    const std::string name255(255, 'n');
    const std::string name256(256, 'n');
    const Row rows[] = {
        {name255.c_str(), "abcd", 1, nullptr},
        {name256.c_str(), "abcd", 1, "!filter name too long"},
        {nullptr, "abcd", 1, "!filter name NULL"},
        {"DDSSQL", "abcd", 0, "!too many locators"},
        {"DDSSQL", "abcde", 1, "!filter expression too long"},
    };
    participant.channelFilterExpressionMaxLength = 4;
    DDS_ChannelSettings_t *channel = addChannel("", 0);
    for (const Row &row : rows) {
        DDS_MultiChannelQosPolicy_free_filter_nameI(&policy.filter_name);
        policy.filter_name = row.filterName == nullptr ? nullptr : DDS_String_dup(row.filterName);
        DDS_String_replace(&channel->filter_expression, row.expression.c_str());
        participant.channelSeqMaxLength = row.channelLimit;
        PolicyLogCapture log;
        EXPECT_EQ(row.message == nullptr, (bool)DDS_MultiChannelQosPolicy_is_consistentI(&policy, participant.handle()));
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message)) << log.text();
        }
    }
    DDS_String_free(channel->filter_expression);
    channel->filter_expression = nullptr;
    PolicyLogCapture log;
    EXPECT_FALSE(DDS_MultiChannelQosPolicy_is_consistentI(&policy, participant.handle()));
    EXPECT_TRUE(log.contains("!bad structure"));
    EXPECT_FALSE(DDS_MultiChannelQosPolicy_is_consistentI(&policy, nullptr));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: self"));
}

TEST_F(MultiChannelTest, CopyMakesHeapNamesAndEqualityIgnoresAMissingName)
{
    policy.filter_name = DDS_SQLFILTER_NAME;
    addChannel("a = 1", 3);
    DDS_MultiChannelQosPolicy copy = DDS_MULTI_CHANNEL_QOS_POLICY_DEFAULT;
    ASSERT_EQ(&copy, DDS_MultiChannelQosPolicy_copy(&copy, &policy));
    EXPECT_NE(DDS_SQLFILTER_NAME, copy.filter_name);
    EXPECT_STREQ("DDSSQL", copy.filter_name);
    EXPECT_TRUE(DDS_MultiChannelQosPolicy_equals(&copy, &policy));
    DDS_MultiChannelQosPolicy_free_filter_nameI(&copy.filter_name);
    EXPECT_EQ(nullptr, copy.filter_name);
    EXPECT_TRUE(DDS_MultiChannelQosPolicy_equals(&copy, &policy));
    DDS_ChannelSettingsSeq_get_reference(&copy.channels, 0)->priority = 4;
    EXPECT_FALSE(DDS_MultiChannelQosPolicy_equals(&copy, &policy));
    DDS_MultiChannelQosPolicy_det_default(&copy);
    EXPECT_EQ(0, DDS_ChannelSettingsSeq_get_length(&copy.channels));
    EXPECT_EQ(DDS_STRINGMATCHFILTER_NAME, copy.filter_name);
    DDS_MultiChannelQosPolicy_finalize(&copy);
    DDS_MultiChannelQosPolicy_finalize(&policy);
    EXPECT_EQ(DDS_SQLFILTER_NAME, policy.filter_name);
}

namespace {

TEST_F(MultiChannelTest, EqualityTellsEveryDifferenceApart)
{
    struct Row {
        const char *what;
        void (*change)(DDS_MultiChannelQosPolicy *);
    };
    static const Row rows[] = {
        {"filter name",
         [](DDS_MultiChannelQosPolicy *p) {
             DDS_MultiChannelQosPolicy_free_filter_nameI(&p->filter_name);
             p->filter_name = DDS_String_dup("OTHER");
         }},
        {"channel count", [](DDS_MultiChannelQosPolicy *p) { DDS_ChannelSettingsSeq_set_length(&p->channels, 1); }},
        {"expression",
         [](DDS_MultiChannelQosPolicy *p) {
             DDS_String_replace(&DDS_ChannelSettingsSeq_get_reference(&p->channels, 0)->filter_expression, "a = 2");
         }},
        {"missing expression",
         [](DDS_MultiChannelQosPolicy *p) {
             DDS_ChannelSettings_t *c = DDS_ChannelSettingsSeq_get_reference(&p->channels, 0);
             DDS_String_free(c->filter_expression);
             c->filter_expression = nullptr;
         }},
        {"multicast address",
         [](DDS_MultiChannelQosPolicy *p) {
             DDS_ChannelSettings_t *c = DDS_ChannelSettingsSeq_get_reference(&p->channels, 1);
             ASSERT_TRUE(DDS_TransportMulticastSettingsSeq_ensure_length(&c->multicast_settings, 1, 1));
             DDS_TransportMulticastSettingsSeq_get_reference(&c->multicast_settings, 0)->receive_address =
                 DDS_String_dup("239.255.0.2");
         }},
    };
    policy.filter_name = DDS_SQLFILTER_NAME;
    addChannel("a = 1", 3);
    addChannel("b = 1", 4);
    for (const Row &row : rows) {
        DDS_MultiChannelQosPolicy other = DDS_MULTI_CHANNEL_QOS_POLICY_DEFAULT;
        ASSERT_EQ(&other, DDS_MultiChannelQosPolicy_copy(&other, &policy));
        EXPECT_TRUE(DDS_MultiChannelQosPolicy_equals(&other, &policy)) << row.what;
        row.change(&other);
        EXPECT_FALSE(DDS_MultiChannelQosPolicy_equals(&other, &policy)) << row.what;
        EXPECT_FALSE(DDS_MultiChannelQosPolicy_equals(&policy, &other)) << row.what;
        DDS_MultiChannelQosPolicy_finalize(&other);
    }
}

TEST_F(MultiChannelTest, CopyOverHeldChannelsLeavesExactlyTheSource)
{
    addChannel("x > 1", 1);
    addChannel(nullptr, 2);
    addChannel("a much longer expression than before", 3);
    DDS_MultiChannelQosPolicy held = DDS_MULTI_CHANNEL_QOS_POLICY_DEFAULT;
    ASSERT_TRUE(DDS_ChannelSettingsSeq_ensure_length(&held.channels, 3, 3));
    const char *before[] = {"a longer expression", "y = 2", "z"};
    for (DDS_Long i = 0; i < 3; ++i) {
        DDS_ChannelSettingsSeq_get_reference(&held.channels, i)->filter_expression = DDS_String_dup(before[i]);
    }
    ASSERT_EQ(&held, DDS_MultiChannelQosPolicy_copy(&held, &policy));
    EXPECT_TRUE(DDS_MultiChannelQosPolicy_equals(&held, &policy));
    EXPECT_STREQ("x > 1", DDS_ChannelSettingsSeq_get_reference(&held.channels, 0)->filter_expression);
    EXPECT_EQ(nullptr, DDS_ChannelSettingsSeq_get_reference(&held.channels, 1)->filter_expression);
    EXPECT_STREQ("a much longer expression than before",
                 DDS_ChannelSettingsSeq_get_reference(&held.channels, 2)->filter_expression);
    EXPECT_EQ(2, DDS_ChannelSettingsSeq_get_reference(&held.channels, 1)->priority);
    DDS_MultiChannelQosPolicy_finalize(&held);
}

} // namespace
