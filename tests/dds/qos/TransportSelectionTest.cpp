#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/SaveContextTestSupport.h"
#include "dds/qos/StringSeqTestSupport.h"
#include "dds/qos/Transport.h"

namespace {

struct TransportSelectionTest : ::testing::Test {
    DDS_TransportSelectionQosPolicy policy = DDS_TRANSPORT_SELECTION_QOS_POLICY_DEFAULT;
    void TearDown() override { DDS_TransportSelectionQosPolicy_finalize(&policy); }
};

struct SelectionRow {
    std::initializer_list<const char *> aliases;
    bool consistent;
    const char *message;
};

} // namespace

TEST_F(TransportSelectionTest, SaveWritesTheListAndNothingAgainstAnEqualBase)
{
    SavedText empty = saveAllWays([&](QELXMLSaveContext *c) { DDS_TransportSelectionQosPolicy_save(&policy, nullptr, c); });
    EXPECT_TRUE(empty.consistent);
    EXPECT_EQ("<transport_selection>\n    <enabled_transports>\n    </enabled_transports>\n</transport_selection>\n",
              empty.text);
    setStrings(&policy.enabled_transports, {"udpv4", "shmem"});
    SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_TransportSelectionQosPolicy_save(&policy, nullptr, c); });
    EXPECT_EQ("<transport_selection>\n"
              "    <enabled_transports>\n"
              "        <element>udpv4</element>\n"
              "        <element>shmem</element>\n"
              "    </enabled_transports>\n"
              "</transport_selection>\n",
              saved.text);
    SavedText same = saveAllWays([&](QELXMLSaveContext *c) { DDS_TransportSelectionQosPolicy_save(&policy, &policy, c); });
    EXPECT_EQ("", same.text);
}

TEST_F(TransportSelectionTest, ConsistencyRejectsNullThenEmptyAliases)
{
    static const SelectionRow rows[] = {
        {{"a", "b"}, true, ""},
        {{"a", nullptr}, false, "inconsistent QoS policy: enabled_transports (null string)\n"},
        {{"", "b"}, false, "inconsistent QoS policy: enabled_transports (empty string)\n"},
    };
    for (const SelectionRow &row : rows) {
        setStrings(&policy.enabled_transports, row.aliases);
        PolicyLogCapture log;
        EXPECT_EQ(row.consistent, (bool)DDS_TransportSelectionQosPolicy_is_consistentI(&policy));
        EXPECT_TRUE(log.contains(row.message)) << log.text();
    }
}

TEST_F(TransportSelectionTest, CopyEqualsAndAliasList)
{
    setStrings(&policy.enabled_transports, {"udpv4", "shmem"});
    DDS_TransportSelectionQosPolicy copy = DDS_TRANSPORT_SELECTION_QOS_POLICY_DEFAULT;
    ASSERT_EQ(&copy, DDS_TransportSelectionQosPolicy_copy(&copy, &policy));
    EXPECT_TRUE(DDS_TransportSelectionQosPolicy_equals(&copy, &policy));
    char aliases[DDS_TRANSPORT_ALIAS_LIST_SIZE];
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TransportSelectionQosPolicy_to_presentation_qos_policy(&copy, aliases));
    EXPECT_STREQ("udpv4,shmem", aliases);
    DDS_TransportSelectionQosPolicy_finalize(&copy);
    EXPECT_FALSE(DDS_TransportSelectionQosPolicy_equals(&copy, &policy));
    PolicyLogCapture log;
    EXPECT_EQ(nullptr, DDS_TransportSelectionQosPolicy_copy(nullptr, &policy));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: self"));
}

TEST_F(TransportSelectionTest, AnAliasListBeyond127CharactersIsRefusedAndLeftEmpty)
{
    std::string long127(127, 'x');
    std::string long128(128, 'x');
    char aliases[DDS_TRANSPORT_ALIAS_LIST_SIZE];
    setStrings(&policy.enabled_transports, {long127.c_str()});
    EXPECT_EQ(DDS_RETCODE_OK, DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(aliases, &policy.enabled_transports));
    EXPECT_EQ(127u, strlen(aliases));
    setStrings(&policy.enabled_transports, {long128.c_str()});
    PolicyLogCapture log;
    EXPECT_NE(DDS_RETCODE_OK, DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(aliases, &policy.enabled_transports));
    EXPECT_STREQ("", aliases);
    EXPECT_TRUE(log.contains("exceeded internal alias list capacity of 128 characters; using \"\" ignoring the rest"));
}
