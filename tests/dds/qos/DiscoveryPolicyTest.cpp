#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "dds/qos/Discovery.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/SaveContextTestSupport.h"
#include "dds/qos/StringSeqTestSupport.h"

namespace discovery_policy_test {

namespace {

/* Runs in a fresh directory with the peers variable removed; restores both afterwards. */
struct DiscoveryPolicyTest : ::testing::Test {
    DDS_DiscoveryQosPolicy policy = DDS_DISCOVERY_QOS_POLICY_INITIALIZER;
    DDS_DiscoveryQosPolicy other = DDS_DISCOVERY_QOS_POLICY_INITIALIZER;
    std::string previousDirectory;
    std::string directory;
    std::string savedVariable;
    bool hadVariable = false;

    void SetUp() override
    {
        char cwd[4096];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
        previousDirectory = cwd;
        char pattern[] = "/tmp/discovery-peers-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        directory = pattern;
        ASSERT_EQ(0, chdir(directory.c_str()));
        const char *variable = getenv(DDS_DISCOVERY_PEERS_NAME);
        hadVariable = variable != nullptr;
        savedVariable = hadVariable ? variable : "";
        unsetenv(DDS_DISCOVERY_PEERS_NAME);
    }
    void TearDown() override
    {
        DDS_DiscoveryQosPolicy_finalize(&policy);
        DDS_DiscoveryQosPolicy_finalize(&other);
        unlink((directory + "/" DDS_DISCOVERY_PEERS_NAME).c_str());
        EXPECT_EQ(0, chdir(previousDirectory.c_str()));
        rmdir(directory.c_str());
        if (hadVariable) {
            setenv(DDS_DISCOVERY_PEERS_NAME, savedVariable.c_str(), 1);
        } else {
            unsetenv(DDS_DISCOVERY_PEERS_NAME);
        }
    }
    void writePeersFile(const char *content)
    {
        FILE *file = fopen(DDS_DISCOVERY_PEERS_NAME, "w");
        ASSERT_NE(nullptr, file);
        fputs(content, file);
        fclose(file);
    }
    std::string save(const QELXMLSaveContext &prototype = QEL_XML_SAVE_CONTEXT_INITIALIZER)
    {
        SavedText saved = saveAllWays([&](QELXMLSaveContext *c) {
            c->extraInitialPeers = prototype.extraInitialPeers;
            DDS_DiscoveryQosPolicy_save(&policy, &other, c);
        });
        EXPECT_TRUE(saved.consistent);
        return saved.text;
    }
};

struct ConsistencyRow {
    std::initializer_list<const char *> transports;
    std::initializer_list<const char *> addresses;
    const char *message; /* null: consistent */
};

} // namespace

TEST_F(DiscoveryPolicyTest, WithoutFileOrVariableTheBuiltinPeersAreUsed)
{
    PolicyLogCapture log;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DiscoveryQosPolicy_get_default(&policy));
    ASSERT_EQ(3, DDS_StringSeq_get_length(&policy.initial_peers));
    EXPECT_STREQ("builtin.udpv4://239.255.0.1", DDS_StringSeq_get(&policy.initial_peers, 0));
    EXPECT_STREQ("builtin.udpv4://127.0.0.1", DDS_StringSeq_get(&policy.initial_peers, 1));
    EXPECT_STREQ("builtin.shmem://", DDS_StringSeq_get(&policy.initial_peers, 2));
    ASSERT_EQ(1, DDS_StringSeq_get_length(&policy.multicast_receive_addresses));
    EXPECT_STREQ("builtin.udpv4://239.255.0.1", DDS_StringSeq_get(&policy.multicast_receive_addresses, 0));
    EXPECT_TRUE(policy.accept_unknown_peers);
    EXPECT_TRUE(policy.enable_endpoint_discovery);
    EXPECT_TRUE(log.contains("no environment variable or file HUVA_DISCOVERY_PEERS\n"));
    EXPECT_TRUE(log.contains("value of: initial_peers=\"builtin.udpv4://239.255.0.1,builtin.udpv4://127.0.0.1,"
                             "builtin.shmem://\"\n"));
    EXPECT_TRUE(log.contains("value of: multicast_receive_addresses=\"builtin.udpv4://239.255.0.1\"\n"));
}

TEST_F(DiscoveryPolicyTest, TheVariableGivesThePeersAndAnEmptyValueGivesNone)
{
    setenv(DDS_DISCOVERY_PEERS_NAME, "udpv4://10.0.0.2,239.1.2.3", 1);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DiscoveryQosPolicy_get_default(&policy));
    ASSERT_EQ(2, DDS_StringSeq_get_length(&policy.initial_peers));
    EXPECT_STREQ("udpv4://10.0.0.2", DDS_StringSeq_get(&policy.initial_peers, 0));
    ASSERT_EQ(1, DDS_StringSeq_get_length(&policy.multicast_receive_addresses));
    EXPECT_STREQ("239.1.2.3", DDS_StringSeq_get(&policy.multicast_receive_addresses, 0));

    setenv(DDS_DISCOVERY_PEERS_NAME, "", 1);
    DDS_DiscoveryQosPolicy_finalize(&policy);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DiscoveryQosPolicy_get_default(&policy));
    EXPECT_EQ(0, DDS_StringSeq_get_length(&policy.initial_peers));
    EXPECT_EQ(0, DDS_StringSeq_get_length(&policy.multicast_receive_addresses));
}

TEST_F(DiscoveryPolicyTest, TheFileInTheWorkingDirectoryComesBeforeTheVariable)
{
    setenv(DDS_DISCOVERY_PEERS_NAME, "udpv4://10.0.0.2", 1);
    writePeersFile("; discovery peers\n4@udpv4://10.0.0.9  shmem://\n");
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DiscoveryQosPolicy_get_default(&policy));
    ASSERT_EQ(2, DDS_StringSeq_get_length(&policy.initial_peers));
    EXPECT_STREQ("4@udpv4://10.0.0.9", DDS_StringSeq_get(&policy.initial_peers, 0));
    EXPECT_STREQ("shmem://", DDS_StringSeq_get(&policy.initial_peers, 1));
}

/*
 * A peer list longer than the 4095 characters kept is cut there: the peer the cut falls in would name another host
 * (192.168.1.1 for 192.168.1.100), so it is left out, whether the list comes from the variable or from the file.
 */
TEST_F(DiscoveryPolicyTest, APeerCutByTheLengthLimitIsLeftOut)
{
    std::string list;
    while (list.size() + 17 < 4076 - 30) {
        list += "udpv4://10.0.0.2,";
    }
    list += "udpv4://" + std::string(4076 - list.size() - 9, 'h') + ",";
    ASSERT_EQ(4076u, list.size());
    const std::string kept = list.substr(0, list.size() - 1);
    list += "udpv4://192.168.1.100,udpv4://10.0.0.5";
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file" : "variable");
        if (fromFile) {
            unsetenv(DDS_DISCOVERY_PEERS_NAME);
            writePeersFile(list.c_str());
        } else {
            setenv(DDS_DISCOVERY_PEERS_NAME, list.c_str(), 1);
        }
        DDS_DiscoveryQosPolicy_finalize(&policy);
        PolicyLogCapture log;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DiscoveryQosPolicy_get_default(&policy));
        const DDS_Long length = DDS_StringSeq_get_length(&policy.initial_peers);
        ASSERT_GT(length, 0);
        std::string joined;
        for (DDS_Long i = 0; i < length; ++i) {
            joined += std::string(i > 0 ? "," : "") + DDS_StringSeq_get(&policy.initial_peers, i);
        }
        /* Compared whole, not printed: the list is 4 KB long. */
        EXPECT_TRUE(kept == joined) << "last peer kept: " << DDS_StringSeq_get(&policy.initial_peers, length - 1);
        EXPECT_TRUE(log.contains("its last element \"udpv4://192.168.1.1\" may be cut and is left out\n"))
            << log.text();
    }
}

TEST_F(DiscoveryPolicyTest, ConsistencyRulesInOrder)
{
    static const ConsistencyRow rows[] = {
        {{"udpv4"}, {"239.255.0.1", "239.255.0.2", "239.255.0.3", "239.255.0.4"}, nullptr},
        {{"udpv4", nullptr}, {""}, "enabled_transports (null string)"},
        {{"udpv4", ""}, {nullptr}, "enabled_transports (empty string)"},
        {{}, {"a", nullptr}, "multicast_receive_addresses (null string)"},
        {{}, {"", "a", "b", "c", "d"}, "multicast_receive_addresses (empty string)"},
        {{}, {"a", "b", "c", "d", "e"}, "multicast_receive_addresses length"},
    };
    for (const ConsistencyRow &row : rows) {
        DDS_DiscoveryQosPolicy_finalize(&policy);
        ASSERT_TRUE(setStrings(&policy.enabled_transports, row.transports));
        ASSERT_TRUE(setStrings(&policy.multicast_receive_addresses, row.addresses));
        PolicyLogCapture log;
        EXPECT_EQ(row.message == nullptr, (bool)DDS_DiscoveryQosPolicy_is_consistentI(&policy));
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(std::string("inconsistent QoS policy: ") + row.message + "\n")) << log.text();
        }
    }
}

TEST_F(DiscoveryPolicyTest, CopyIsDeepAndEqualityComparesEveryMember)
{
    DDS_DiscoveryQosPolicy *source = new DDS_DiscoveryQosPolicy;
    DDS_DiscoveryQosPolicy_initialize(source);
    ASSERT_TRUE(setStrings(&source->enabled_transports, {"udpv4", "shmem"}));
    ASSERT_TRUE(setStrings(&source->initial_peers, {"1@udpv4://10.0.0.1"}));
    ASSERT_TRUE(setStrings(&source->multicast_receive_addresses, {"239.0.0.1"}));
    source->metatraffic_transport_priority = 9;
    source->enable_endpoint_discovery = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(&policy, DDS_DiscoveryQosPolicy_copy(&policy, source));
    EXPECT_TRUE(DDS_DiscoveryQosPolicy_equals(&policy, source));
    DDS_DiscoveryQosPolicy_finalize(source);
    delete source;
    EXPECT_STREQ("shmem", DDS_StringSeq_get(&policy.enabled_transports, 1));
    EXPECT_EQ(9, policy.metatraffic_transport_priority);

    ASSERT_EQ(&other, DDS_DiscoveryQosPolicy_copy(&other, &policy));
    other.accept_unknown_peers = DDS_BOOLEAN_FALSE;
    EXPECT_FALSE(DDS_DiscoveryQosPolicy_equals(&policy, &other));
    other.accept_unknown_peers = DDS_BOOLEAN_TRUE;
    ASSERT_TRUE(setStrings(&other.initial_peers, {"1@udpv4://10.0.0.2"}));
    EXPECT_FALSE(DDS_DiscoveryQosPolicy_equals(&policy, &other));
    EXPECT_TRUE(DDS_DiscoveryQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_DiscoveryQosPolicy_equals(&policy, nullptr));

    PolicyLogCapture log;
    EXPECT_EQ(nullptr, DDS_DiscoveryQosPolicy_copy(&other, nullptr));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: from"));
}

TEST_F(DiscoveryPolicyTest, SaveWritesEveryChildAndTheExtraPeersAfterTheOwn)
{
    ASSERT_TRUE(setStrings(&policy.initial_peers, {"udpv4://10.0.0.1"}));
    ASSERT_TRUE(setStrings(&policy.multicast_receive_addresses, {"239.255.0.1"}));
    ASSERT_EQ(&other, DDS_DiscoveryQosPolicy_copy(&other, &policy));
    const std::string expectedStart = "<discovery>\n"
                                      "    <enabled_transports>\n"
                                      "    </enabled_transports>\n"
                                      "    <initial_peers>\n"
                                      "        <element>udpv4://10.0.0.1</element>\n";
    const std::string expectedEnd = "    </initial_peers>\n"
                                    "    <multicast_receive_addresses>\n"
                                    "        <element>239.255.0.1</element>\n"
                                    "    </multicast_receive_addresses>\n"
                                    "    <metatraffic_transport_priority>0</metatraffic_transport_priority>\n"
                                    "    <accept_unknown_peers>true</accept_unknown_peers>\n"
                                    "    <enable_endpoint_discovery>true</enable_endpoint_discovery>\n"
                                    "</discovery>\n";
    EXPECT_EQ(expectedStart + expectedEnd, save());

    DDS_StringSeq extra = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(setStrings(&extra, {"shmem://", "2@udpv4://10.0.0.3"}));
    QELXMLSaveContext prototype = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    prototype.extraInitialPeers = &extra;
    EXPECT_EQ(expectedStart +
                  "        <element>shmem://</element>\n"
                  "        <element>2@udpv4://10.0.0.3</element>\n" +
                  expectedEnd,
              save(prototype));
    DDS_StringSeq_finalize(&extra);
}

TEST_F(DiscoveryPolicyTest, DiscoveryPropertiesReceiveAliasesPriorityAndFlag)
{
    ASSERT_TRUE(setStrings(&policy.enabled_transports, {"udpv4", "shmem"}));
    policy.metatraffic_transport_priority = 12;
    policy.accept_unknown_peers = DDS_BOOLEAN_FALSE;
    DISCSimpleParticipantDiscoveryPluginProperty spdp = {};
    spdp.acceptUnknownPeers = 1;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DiscoveryQosPolicy_to_spdp_property(&policy, &spdp));
    EXPECT_EQ(0, spdp.acceptUnknownPeers);
    EXPECT_EQ(12, spdp.selfAnnouncer.transportPriority);
    EXPECT_EQ(12, spdp.participantStateWriter.transportPriority);
    EXPECT_STREQ("udpv4,shmem", spdp.selfAnnouncer.aliasList);
    EXPECT_STREQ("udpv4,shmem", spdp.participantStateWriter.aliasList);
    EXPECT_STREQ("udpv4,shmem", spdp.participantProxyReader.aliasList);

    DISCSimpleEndpointDiscoveryPluginProperty sedp = {};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DiscoveryQosPolicy_to_sedp_property(&policy, &sedp));
    EXPECT_STREQ("udpv4,shmem", sedp.subscriptionWriter.aliasList);
    EXPECT_EQ(12, sedp.subscriptionReader.transportPriority);

    /* Aliases that overflow the list leave the priorities unset. */
    const std::string longAlias(200, 'u');
    ASSERT_TRUE(setStrings(&policy.enabled_transports, {longAlias.c_str()}));
    DISCSimpleEndpointDiscoveryPluginProperty failed = {};
    PolicyLogCapture log;
    EXPECT_NE(DDS_RETCODE_OK, DDS_DiscoveryQosPolicy_to_sedp_property(&policy, &failed));
    EXPECT_EQ(0, failed.publicationWriter.transportPriority);
    EXPECT_TRUE(log.contains("!determine enabled transport plugins\n"));
}

} // namespace discovery_policy_test
