#include <gtest/gtest.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/BuiltinTopicDataPlugin.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/MockTrustSuiteProbe.h"
#include "dds/domain/TrustForwarders.h"
#include "dds/domain/TrustPluginsI.h"
#include "dds/domain/TrustPluginsLogI.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/String.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DataHolder.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/GenericMessage.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "pres/common/SecurityPlugin.h"
#include "pres/participant/Participant.h"
#include "pres/participant/RemoteParticipant.h"
#include "reda/FastBufferPool.h"
#include "support/TestDomain.h"

namespace {

const char kPrefix[] = "com.qel.serv.secure";

/* A participant QoS naming the test suite library under the usual prefix, plus the test's own properties. */
class TrustPluginsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        part = DDS_DomainParticipantTrustPlugins{};
        ASSERT_EQ(DDS_DomainParticipantQos_initialize(&qos), DDS_RETCODE_OK);
        add("com.qel.serv.load_plugin", kPrefix);
        add(std::string(kPrefix) + ".library", QEL_TRUST_MOCK_SUITE_PATH);
        add(std::string(kPrefix) + ".create_function", "QELTest_MockTrustSuite_create");
        ASSERT_NE(probe.calls, nullptr);
    }
    void TearDown() override
    {
        DDS_DomainParticipantTrustPlugins_finalize(&part);
        DDS_DomainParticipantQos_finalize(&qos);
    }
    void add(const std::string &name, const std::string &value)
    {
        ASSERT_EQ(
            DDS_PropertyQosPolicyHelper_assert_property(&qos.property, name.c_str(), value.c_str(), DDS_BOOLEAN_FALSE),
            DDS_RETCODE_OK);
    }
    void remove(const std::string &name) { DDS_PropertyQosPolicyHelper_remove_property(&qos.property, name.c_str()); }
    /* A suite option, named under the prefix as the suite's own property. */
    void option(const std::string &name, const std::string &value = "1")
    {
        add(std::string(kPrefix) + ".mock." + name, value);
    }
    std::string calls() { return part.suite != nullptr ? probe.calls(part.suite) : std::string(); }

    DDS_DomainParticipantQos qos = {};
    DDS_DomainParticipantTrustPlugins part = {};
    MockSuiteProbe probe;
};

TEST_F(TrustPluginsTest, TheSuiteGetsItsOwnPropertiesWithoutThePrefixAndTheStandardOnesWhole)
{
    add(std::string(kPrefix) + ".cryptography.max_receiver_specific_macs", "4");
    add("dds.sec.auth.identity_ca", "file:ca.pem");
    add("dds.participant.unrelated", "x");
    DdsLogCapture log;
    ASSERT_EQ(DDS_DomainParticipantTrustPlugins_initialize(&part, &qos), DDS_RETCODE_OK) << log.output();
    ASSERT_NE(part.suite, nullptr);
    const std::string created = probe.created(part.suite);
    EXPECT_NE(created.find("cryptography.max_receiver_specific_macs=4;"), std::string::npos) << created;
    EXPECT_NE(created.find("dds.sec.auth.identity_ca=file:ca.pem;"), std::string::npos) << created;
    EXPECT_NE(created.find("library="), std::string::npos) << created;
    EXPECT_EQ(created.find("unrelated"), std::string::npos) << created;
    EXPECT_EQ(created.find(std::string(kPrefix) + ".cryptography"), std::string::npos) << created;
    EXPECT_EQ(calls(), "");
}

TEST_F(TrustPluginsTest, LoadingFailuresSayWhatIsMissing)
{
    const struct {
        const char *name;
        const char *setName; /* after the prefix; null: removed */
        const char *value;
        const char *message;
    } cases[] = {
        {"address given as text", ".create_function_ptr", "0x1234",
         "ERROR: Failed to get security plugin create function pointer from property\n"},
        {"address of zero", ".create_function_ptr", "0", "security plugin create function pointer from property"},
        {"no library", ".library", nullptr,
         "!get security plugin library from property. Check that your security plugin prefix begins with "
         "com.qel.serv.\n"},
        {"library that cannot be loaded", ".library", "/nonexistent/libnothing.so", "!failed to load library\n"},
        {"no create function", ".create_function", nullptr, "!get security plugin create function from property\n"},
        {"unknown create function", ".create_function", "NoSuchFunction",
         "!get pointer to security plugin create function\n"},
        {"create function without a suite", ".mock.refuse_create", "1", "!create security plugin\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const std::string name = std::string(kPrefix) + c.setName;
        if (c.value == nullptr) {
            remove(name);
        } else {
            add(name, c.value);
        }
        DdsLogCapture log;
        EXPECT_EQ(DDS_DomainParticipantTrustPlugins_initialize(&part, &qos), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains(c.message)) << log.output();
        EXPECT_EQ(part.suite, nullptr);
    }
}

/*
 * Every missing mandatory operation is named, every plug-in missing one is
 * invalid, and the suite with it; the optional operations are never required.
 */
TEST_F(TrustPluginsTest, MissingMandatoryOperationsAreAllNamed)
{
    const struct {
        const char *omit;
        std::vector<std::string> lines; /* null: passes */
    } cases[] = {
        {"begin_handshake_reply,check_create_topic",
         {"function pointer begin_handshake_reply is set to NULL\n", "invalid authentication plugin\n",
          "function pointer check_create_topic is set to NULL\n", "invalid access control plugin\n",
          "invalid security plugin\n"}},
        {"get_topic_sec_attributes",
         {"function pointer get_topic_sec_attributes is set to NULL\n", "invalid access control plugin\n"}},
        {"delete_function,log",
         {"function pointer TrustPluginSuite delete_function is set to NULL\n", "function pointer log is set to NULL\n",
          "invalid logging plugin\n"}},
        {"get_transformed_outgoing_serialized_sample_size",
         {"function pointer get_transformed_outgoing_serialized_sample_size is set to NULL\n",
          "invalid interceptor plugin\n"}},
        /* The nine optional operations are absent unless asked for: without them the suite passes. */
        {"", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.omit);
        TearDown();
        SetUp();
        option("omit", c.omit);
        DdsLogCapture log;
        const DDS_ReturnCode_t result = DDS_DomainParticipantTrustPlugins_initialize(&part, &qos);
        const std::string output = log.take();
        size_t position = 0;
        for (const std::string &line : c.lines) {
            const size_t found = output.find(line, position);
            EXPECT_NE(found, std::string::npos) << line << " in order in\n" << output;
            position = found == std::string::npos ? position : found;
        }
        EXPECT_EQ(result, c.lines.empty() ? DDS_RETCODE_OK : DDS_RETCODE_ERROR) << output;
        EXPECT_EQ(output.find("is set to NULL") == std::string::npos, c.lines.empty()) << output;
        if (c.lines.empty()) {
            EXPECT_EQ(part.suite->authentication.set_remote_participant_info, nullptr);
            EXPECT_EQ(part.suite->interceptor.get_rtps_message_overhead, nullptr);
        } else {
            /* The suite stays for finalize, which deletes it. */
            ASSERT_NE(part.suite, nullptr);
            if (strstr(c.omit, "delete_function") != nullptr) {
                /* A suite that cannot delete itself: finalize leaves it, the test does not. */
                probe.destroy(part.suite);
                part.suite = nullptr;
            }
        }
    }
}

TEST_F(TrustPluginsTest, FinalizeOfAZeroedPartDoesNothing)
{
    DDS_DomainParticipantTrustPlugins zeroed = {};
    DDS_DomainParticipantTrustPlugins_finalize(&zeroed);
    DDS_DomainParticipantTrustPlugins_finalize(nullptr);
    DDS_DomainParticipantTrustPlugins copy = {};
    EXPECT_EQ(memcmp(&zeroed, &copy, sizeof(copy)), 0);
}

/* The participant state of a loaded suite, with what it hands out. */
class TrustParticipantStateTest : public TrustPluginsTest {
protected:
    DDS_Boolean obtain()
    {
        security = PRESSecurityPluginInterface{};
        tokens = DDS_TrustLocalParticipantTokens{};
        overheads = DDS_TrustLocalParticipantOverheads{};
        DdsLogCapture capture;
        if (DDS_DomainParticipantTrustPlugins_initialize(&part, &qos) != DDS_RETCODE_OK) {
            log = capture.take();
            return DDS_BOOLEAN_FALSE;
        }
        guid.prefix.hostId = 0x01020304u;
        guid.prefix.appId = 0x05060708u;
        guid.prefix.instanceId = 0x090A0B0Cu;
        guid.objectId = 0x000001C1u;
        const DDS_Boolean result = DDS_DomainParticipantTrustPlugins_getLocalParticipantSecurityState(
            &part, &security, &tokens, &overheads, &guid, 7, &qos);
        log = capture.take();
        return result;
    }
    PRESSecurityPluginInterface security = {};
    DDS_TrustLocalParticipantTokens tokens = {};
    DDS_TrustLocalParticipantOverheads overheads = {};
    MIGRtpsGuid guid = {};
    std::string log;
};

TEST_F(TrustParticipantStateTest, TheSuiteIsAskedInOrderAndItsAnswersKept)
{
    option("rtps_protected");
    add("dds.participant.trust_plugins.is_non_secure_participant_discovery_mutable", "YES");
    ASSERT_TRUE(obtain()) << log;
    EXPECT_EQ(calls(), "validate_local_identity,get_identity_token,validate_local_permissions,"
                       "get_participant_sec_attributes,check_create_participant,get_permissions_credential_token,"
                       "get_permissions_token,register_local_participant,return_participant_sec_attributes");
    EXPECT_NE(security.localIdentityHandle, nullptr);
    EXPECT_NE(security.localPermissionsHandle, nullptr);
    EXPECT_NE(security.localCryptoHandle, nullptr);
    EXPECT_EQ(security.accessProtected, 1u);
    EXPECT_EQ(security.allowUnauthenticatedParticipants, 0u);
    EXPECT_EQ(security.nonSecureDiscoveryMutable, 1u);
    EXPECT_EQ(security.participantSecurityAttributesMask, 0x80000001u);
    EXPECT_EQ(security.pluginParticipantAttributes, 0x5u);
    EXPECT_STREQ(tokens.identity_token.class_id, "mock.identity");
    EXPECT_STREQ(tokens.permissions_token.class_id, "mock.permissions");
    EXPECT_STREQ(part.permissions_credential_token.class_id, "mock.permissions_credential");
    EXPECT_EQ(guid.prefix.appId, 0x05060708u);
    EXPECT_EQ(overheads.submessage, 56);
    EXPECT_EQ(overheads.rtps_message, 80);
    EXPECT_NE(part.participant_pool, nullptr);
    EXPECT_NE(part.publication_pool, nullptr);
    EXPECT_NE(part.subscription_pool, nullptr);
    /* What the suite handed out goes back to it: the tokens here, the credential at finalize. */
    DDS_SecurityException ex = {};
    EXPECT_TRUE(
        part.suite->authentication.return_identity_token(&part.suite->authentication, &tokens.identity_token, &ex));
    EXPECT_TRUE(part.suite->access_control.return_permissions_token(&part.suite->access_control,
                                                                    &tokens.permissions_token, &ex));
    EXPECT_EQ(probe.outstanding(part.suite), 1);
}

/* A failing step undoes, in reverse, exactly what came before it. */
TEST_F(TrustParticipantStateTest, AFailingStepReleasesWhatWasObtainedInReverse)
{
    const std::string identityUndo = "return_identity_handle";
    const std::string tokenUndo = "return_identity_token," + identityUndo;
    const std::string handlesUndo = "return_identity_token,return_permissions_handle," + identityUndo;
    const struct {
        const char *name;
        const char *fail;
        const char *zeroKeyWord;
        bool incompatible;
        const char *message;
        std::string undo; /* the calls after the failing one */
    } cases[] = {
        {"identity", "validate_local_identity", nullptr, false, "!mock refused\n", ""},
        {"adjusted key", nullptr, "1", false,
         "!security function validate_local_identity is prohibited from outputting an adjusted_participant_key "
         "with all zeros between bytes 0-3, 4-7, or 8-11\n",
         identityUndo},
        {"identity token", "get_identity_token", nullptr, false, "!mock refused\n", identityUndo},
        {"permissions", "validate_local_permissions", nullptr, false, "!mock refused\n", tokenUndo},
        {"attributes", "get_participant_sec_attributes", nullptr, false, "!mock refused\n", handlesUndo},
        {"incompatible", nullptr, nullptr, true,
         "!security function is_rtps_protected = TRUE is incompatible with allow_unauthenticated_participants = "
         "TRUE\n",
         "return_participant_sec_attributes," + handlesUndo},
        {"creation check", "check_create_participant", nullptr, false, "!mock refused\n",
         "return_participant_sec_attributes," + handlesUndo},
        {"permissions token", "get_permissions_token", nullptr, false, "!mock refused\n",
         "return_participant_sec_attributes," + handlesUndo},
        {"crypto registration", "register_local_participant", nullptr, false, "!mock refused\n",
         "return_participant_sec_attributes,return_permissions_token," + handlesUndo},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.fail != nullptr) {
            option("fail", c.fail);
        }
        if (c.zeroKeyWord != nullptr) {
            option("zero_key_word", c.zeroKeyWord);
        }
        if (c.incompatible) {
            option("rtps_protected");
            option("allow_unauthenticated");
        }
        EXPECT_FALSE(obtain());
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        const std::string all = calls();
        const std::string failing = c.fail != nullptr          ? c.fail
                                    : c.zeroKeyWord != nullptr ? "validate_local_identity"
                                                               : "get_participant_sec_attributes";
        const size_t at = all.find(failing);
        ASSERT_NE(at, std::string::npos) << all;
        const size_t after = all.find(',', at);
        EXPECT_EQ(after == std::string::npos ? std::string() : all.substr(after + 1), c.undo) << all;
        EXPECT_EQ(security.localIdentityHandle, nullptr);
        EXPECT_EQ(part.participant_pool, nullptr);
    }
}

TEST_F(TrustParticipantStateTest, OverheadsComeFromPropertiesGettersOrTheBase)
{
    const char *submessage = "dds.participant.trust_plugins.metadata_protection.max_overhead";
    const struct {
        const char *name;
        const char *value;
        const char *macs;
        const char *getters;
        DDS_Long submessageOverhead; /* -1: the state fails */
        DDS_Long rtpsOverhead;
        const char *message;
    } cases[] = {
        {"rounded up", "1001", nullptr, nullptr, 1004, 80, nullptr},
        {"negative falls back", "-5", "3", nullptr, 56 + 60, 80 + 60, nullptr},
        {"not a number falls back", "many", nullptr, nullptr, 56, 80, nullptr},
        {"too large", "1000001", nullptr, nullptr, -1, 0, "!overhead exceeds 1000000 bytes\n"},
        {"macs", nullptr, "100", nullptr, 2056, 2080, nullptr},
        {"too many macs", nullptr, "50001", nullptr, -1, 0, "!receiver specific macs overhead exceeds 1000000 bytes\n"},
        {"getters, whatever the base", nullptr, "100", "10,130", 132, 12, nullptr},
        {"a getter's huge answer", nullptr, nullptr, "4294967295,1", -1, 0, "!overhead exceeds 1000000 bytes\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        option("rtps_protected");
        if (c.value != nullptr) {
            add(submessage, c.value);
        }
        if (c.macs != nullptr) {
            add(std::string(kPrefix) + ".cryptography.max_receiver_specific_macs", c.macs);
        }
        if (c.getters != nullptr) {
            option("overheads", c.getters);
        }
        const DDS_Boolean obtained = obtain();
        EXPECT_EQ(obtained, c.submessageOverhead >= 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE) << log;
        if (obtained) {
            EXPECT_EQ(overheads.submessage, c.submessageOverhead);
            EXPECT_EQ(overheads.rtps_message, c.rtpsOverhead);
            DDS_SecurityException ex = {};
            part.suite->authentication.return_identity_token(&part.suite->authentication, &tokens.identity_token, &ex);
            part.suite->access_control.return_permissions_token(&part.suite->access_control, &tokens.permissions_token,
                                                                &ex);
        } else {
            EXPECT_NE(log.find(c.message), std::string::npos) << log;
            EXPECT_NE(calls().find("unregister_participant"), std::string::npos) << calls();
        }
    }
}

/* Endpoint states under a loaded suite: which questions reach access control, under which names. */
class TrustEndpointStateTest : public TrustPluginsTest {
protected:
    bool load()
    {
        DdsLogCapture capture;
        const bool loaded = DDS_DomainParticipantTrustPlugins_initialize(&part, &qos) == DDS_RETCODE_OK;
        log = capture.take();
        return loaded;
    }
    PRESSecurityPluginInterface security = {};
    std::string log;
};

TEST_F(TrustEndpointStateTest, BuiltinReaderKindsAreNeverAsked)
{
    ASSERT_TRUE(load()) << log;
    for (DDS_UnsignedLong kind : {0x3Cu, 0x3Du, 0x3Eu, 0x3Fu}) {
        PRESEndpointSecurityAttributes attributes = {};
        EXPECT_TRUE(DDS_DomainParticipantTrustPlugins_getLocalDataReaderSecurityState(
            &part, &attributes, &security, 0, "Square", nullptr, nullptr, 0x00000100u | kind));
        EXPECT_EQ(attributes.securityAttributes, 0x80000000u);
        EXPECT_EQ(attributes.properties, nullptr);
    }
    EXPECT_EQ(calls(), "");
    /* Without a suite every endpoint is unprotected and nobody is asked. */
    DDS_DomainParticipantTrustPlugins none = {};
    PRESEndpointSecurityAttributes attributes = {};
    attributes.securityAttributes = 7;
    EXPECT_TRUE(DDS_DomainParticipantTrustPlugins_getLocalDataWriterSecurityState(&none, &attributes, &security, 0,
                                                                                  "Square", nullptr, nullptr));
    EXPECT_EQ(attributes.securityAttributes, 0u);
}

TEST_F(TrustEndpointStateTest, InternalNamesAreMappedAndProtectionDecidesTheCreationCheck)
{
    const struct {
        const char *name;
        bool writeProtected;
        bool refuse;
        bool payloadProtected;
        bool result;
        const char *expectedCalls;
        const char *message;
    } cases[] = {
        {"DISCParticipant", false, false, false, true,
         "get_topic_sec_attributes(DCPSParticipantMessage),get_datawriter_sec_attributes(DCPSParticipantMessage)",
         nullptr},
        {"Square", true, false, false, true,
         "get_topic_sec_attributes(Square),check_create_datawriter,get_datawriter_sec_attributes(Square)", nullptr},
        {"Square", true, true, false, false, "get_topic_sec_attributes(Square),check_create_datawriter",
         "!mock refused\n"},
        {"PRESServiceRequest", false, false, true, false,
         "get_topic_sec_attributes(DDSServiceRequest),get_datawriter_sec_attributes(DDSServiceRequest),"
         "return_datawriter_sec_attributes",
         "!security function inconsistent service request endpoint attributes\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.writeProtected) {
            option("write_protected");
        }
        if (c.refuse) {
            option("fail", "check_create_datawriter");
        }
        if (c.payloadProtected) {
            option("payload_protected");
        }
        ASSERT_TRUE(load()) << log;
        PRESEndpointSecurityAttributes attributes = {};
        DdsLogCapture capture;
        EXPECT_EQ(DDS_DomainParticipantTrustPlugins_getLocalDataWriterSecurityState(&part, &attributes, &security, 3,
                                                                                    c.name, nullptr, nullptr),
                  c.result ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
        EXPECT_EQ(calls(), c.expectedCalls);
        if (c.result) {
            EXPECT_EQ(attributes.securityAttributes, c.writeProtected ? 0x80000002u : 0x80000000u);
            DDS_EndpointTrustAttributes_finalizeSecAttributes(&attributes);
        } else {
            EXPECT_TRUE(capture.contains(c.message)) << capture.output();
            EXPECT_EQ(attributes.properties, nullptr);
        }
    }
}

TEST_F(TrustEndpointStateTest, AHandshakeMessageWithTwoTokensGivesBothBackAndFails)
{
    ASSERT_TRUE(load()) << log;
    DDS_ParticipantGenericMessage message;
    memset(&message, 0, sizeof(message));
    DDS_DataHolder_t tokens[2] = {};
    ASSERT_TRUE(DDS_DataHolderSeq_initialize(&message.message_data));
    ASSERT_TRUE(DDS_DataHolderSeq_loan_contiguous(&message.message_data, tokens, 2, 2));
    DdsLogCapture capture;
    EXPECT_FALSE(DDS_DomainParticipantTrustPlugins_returnHandshakeMessage(&part, &message));
    EXPECT_TRUE(capture.contains("Internal Error: The ParticipantGenericMessage containing a handshake message somehow "
                                 "has more than one DataHolder.\n"))
        << capture.output();
    EXPECT_EQ(calls(), "return_handshake_message_token,return_handshake_message_token");
    DDS_DataHolderSeq_set_length(&message.message_data, 1);
    EXPECT_TRUE(DDS_DomainParticipantTrustPlugins_returnHandshakeMessage(&part, &message));
    DDS_DataHolderSeq_unloan(&message.message_data);
}

/* Participant creation refuses a suite that fails its checks or its local security state. */
TEST_F(TrustPluginsTest, ParticipantCreationLoadsAndChecksTheSuite)
{
    const struct {
        const char *name;
        const char *omit;
        const char *fail;
        std::vector<std::string> lines;
    } cases[] = {
        {"incomplete suite",
         "begin_handshake_reply,check_create_topic",
         nullptr,
         {"function pointer begin_handshake_reply is set to NULL\n", "invalid authentication plugin\n",
          "function pointer check_create_topic is set to NULL\n", "invalid access control plugin\n",
          "invalid security plugin\n", "!create builtin trust plugins support\n"}},
        {"refused permissions",
         "",
         "validate_local_permissions",
         {"!mock refused\n", "!get local participant security state\n"}},
    };
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    /* The factory's logger is running before the capture starts, so the capture stays in place. */
    ASSERT_NE(DDS_DomainParticipantFactory_get_workerI(factory), nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos), DDS_RETCODE_OK);
        add("com.qel.serv.load_plugin", kPrefix);
        add(std::string(kPrefix) + ".library", QEL_TRUST_MOCK_SUITE_PATH);
        add(std::string(kPrefix) + ".create_function", "QELTest_MockTrustSuite_create");
        qos.transport_builtin.mask = 1;
        qos.discovery_config.builtin_discovery_plugins = 0;
        add("dds.transport.UDPv4.builtin.parent.allow_interfaces", "lo");
        option("omit", c.omit);
        if (c.fail != nullptr) {
            option("fail", c.fail);
        }
        DdsLogCapture log;
        EXPECT_EQ(DDS_DomainParticipantFactory_create_participant(factory, TestDomain_for("TrustPluginsRefused"), &qos,
                                                                  nullptr, 0),
                  nullptr);
        const std::string output = log.take();
        size_t position = 0;
        for (const std::string &line : c.lines) {
            const size_t found = output.find(line, position);
            EXPECT_NE(found, std::string::npos) << line << " in order in\n" << output;
            position = found == std::string::npos ? position : found;
        }
        EXPECT_EQ(output.find("local participant security state") == std::string::npos, c.fail == nullptr) << output;
    }
}

/* Participants of a domain of their own on the loopback interface, without discovery, with the suite kept for reading. */
class TrustParticipantTest : public TrustPluginsTest {
protected:
    void SetUp() override
    {
        TrustPluginsTest::SetUp();
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        ASSERT_NE(DDS_DomainParticipantFactory_get_workerI(factory), nullptr);
        ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos), DDS_RETCODE_OK);
        add("com.qel.serv.load_plugin", kPrefix);
        add(std::string(kPrefix) + ".library", QEL_TRUST_MOCK_SUITE_PATH);
        add(std::string(kPrefix) + ".create_function", "QELTest_MockTrustSuite_create");
        qos.transport_builtin.mask = 1;
        qos.discovery_config.builtin_discovery_plugins = 0;
        add("dds.transport.UDPv4.builtin.parent.allow_interfaces", "lo");
        option("keep");
        ASSERT_NE(probe.last, nullptr);
    }
    void TearDown() override
    {
        if (kept != nullptr) {
            probe.destroy(kept);
        }
        TrustPluginsTest::TearDown();
    }
    /* The calls of the suite made last, which the test deletes. */
    std::string keptCalls()
    {
        kept = probe.last();
        return kept != nullptr ? probe.calls(kept) : std::string();
    }
    /* Whether the names appear in this order in the list of calls. */
    static bool inOrder(const std::string &calls, const std::vector<std::string> &names)
    {
        size_t position = 0;
        for (const std::string &name : names) {
            position = ("," + calls + ",").find("," + name + ",", position);
            if (position == std::string::npos) {
                return false;
            }
        }
        return true;
    }

    DDS_DomainParticipantFactory *factory = nullptr;
    TrustPluginSuite *kept = nullptr;
};

/*
 * A secure participant: the presentation participant holds the forwarder
 * table, the handles, the attributes and both tokens; the suite learns the
 * participant and the permissions; the channel exists. Deletion gives back
 * every token and handle before the suite goes.
 */
TEST_F(TrustParticipantTest, ASecureParticipantHoldsItsStateAndGivesItAllBack)
{
    DDS_DomainParticipant *participant =
        DDS_DomainParticipantFactory_create_participant(factory, TestDomain_for("TrustPlugins"), &qos, nullptr, 0);
    ASSERT_NE(participant, nullptr);
    TrustPluginSuite *suite = DDS_DomainParticipant_getTrustPlugins(participant)->suite;
    ASSERT_NE(suite, nullptr);
    PRESParticipant *pres = participant->presentation.presentationParticipant;
    EXPECT_TRUE(PRESParticipant_isSecurityEnabled(pres));
    PRESSecurityPluginInterface security = {};
    PRESParticipant_getSecurityPlugins(pres, &security);
    EXPECT_EQ(security.plugin, DDS_DomainParticipantTrustPlugins_getForwarderTable());
    EXPECT_NE(security.localIdentityHandle, nullptr);
    EXPECT_NE(security.localPermissionsHandle, nullptr);
    EXPECT_NE(security.localCryptoHandle, nullptr);
    EXPECT_EQ(security.pluginParticipantAttributes, 0x5u);
    EXPECT_STREQ(PRESParticipant_getIdentityToken(pres)->class_id, "mock.identity");
    EXPECT_STREQ(PRESParticipant_getPermissionsToken(pres)->class_id, "mock.permissions");
    EXPECT_NE(participant->trustPluginsChannel.channel, nullptr);
    /* Endpoint key material goes through the same table. */
    const PRESSecurityPlugin *table = DDS_DomainParticipantTrustPlugins_getForwarderTable();
    ASSERT_NE(pres->cryptoPlugin, nullptr);
    EXPECT_EQ(pres->cryptoPlugin->unregisterRemoteDataReader, table->unregisterDataReader);
    EXPECT_EQ(pres->cryptoPlugin->setRemoteDataWriterTokens, table->setRemoteDataWriterInterceptorState);
    EXPECT_EQ(pres->cryptoPlugin->setRemoteDataReaderTokens, table->setRemoteDataReaderInterceptorState);
    EXPECT_EQ(pres->cryptoPlugin->createLocalEndpointTokens, table->assertLocalEndpointInterceptorState);
    EXPECT_TRUE(inOrder(probe.calls(suite), {"validate_local_identity", "register_local_participant",
                                             "set_domain_participant", "set_permissions_credential_and_token"}))
        << probe.calls(suite);
    EXPECT_EQ(probe.outstanding(suite), 3); /* identity, permissions, permissions credential */

    ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    const std::string calls = keptCalls();
    ASSERT_EQ(kept, suite);
    EXPECT_TRUE(inOrder(calls, {"logging.delete_function", "return_permissions_token", "return_identity_token",
                                "unregister_participant", "return_permissions_handle", "return_identity_handle",
                                "return_permissions_credential_token", "delete_function"}))
        << calls;
    EXPECT_EQ(probe.outstanding(suite), 0);
}

/*
 * A remote participant's record keeps its own copy of the identity token the peer announced, taken as a token from
 * the security channel: what a re-authentication hands the suite is that copy, whole, after discovery has let go of
 * the announcement.
 */
TEST_F(TrustParticipantTest, ARemoteParticipantRecordKeepsACopyOfTheAnnouncedIdentityToken)
{
    DDS_DomainParticipant *participant =
        DDS_DomainParticipantFactory_create_participant(factory, TestDomain_for("TrustPlugins"), &qos, nullptr, 0);
    ASSERT_NE(participant, nullptr);
    PRESParticipant *pres = participant->presentation.presentationParticipant;
    ASSERT_NE(pres->securityChannel, nullptr);

    PRESRemoteParticipantProperty announced;
    PRESRemoteParticipantProperty_initialize(&announced);
    DDS_DataHolder_t &token = announced.identityToken;
    token.class_id = DDS_String_dup("DDS:Auth:PKI-DH:1.0");
    ASSERT_TRUE(DDS_PropertySeq_ensure_length(&token.properties, 1, 1));
    DDS_Property_t *entry = DDS_PropertySeq_get_reference(&token.properties, 0);
    entry->name = DDS_String_dup("dds.cert.sn");
    entry->value = DDS_String_dup("1234");
    PRESRemoteParticipantRO ro;
    memset(&ro, 0, sizeof(ro));
    PRESParticipant_copyImmutableRemoteParticipantPropertyToRo(pres, &ro, &announced);
    ASSERT_NE(ro.identityTokenSample, nullptr);

    PRESRemoteParticipantProperty shared;
    PRESRemoteParticipantProperty_initialize(&shared);
    EXPECT_TRUE(PRESParticipant_copyRoToImmutableRemoteParticipantProperty(pres, &shared, &ro, QEL_TRUE));
    EXPECT_NE(shared.identityToken.class_id, token.class_id);
    EXPECT_STREQ(shared.identityToken.class_id, "DDS:Auth:PKI-DH:1.0");
    ASSERT_EQ(DDS_PropertySeq_get_length(&shared.identityToken.properties), 1);
    EXPECT_STREQ(DDS_PropertySeq_get_reference(&shared.identityToken.properties, 0)->value, "1234");
    EXPECT_EQ(DDS_BinaryPropertySeq_get_length(&shared.identityToken.binary_properties), 0);
    PRESParticipant_finalizeRemoteParticipantRO(pres, &ro);
    EXPECT_EQ(ro.identityTokenSample, nullptr);

    DDS_DataHolder_t_finalize_ex(&token);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    keptCalls();
}

/* The protection overheads reach the presentation participant; the message one only when messages are protected. */
TEST_F(TrustParticipantTest, TheProtectionOverheadsReachThePresentationParticipant)
{
    struct Case {
        bool rtpsProtected;
        int32_t messageSet;
        int32_t message;
    };
    const Case cases[] = {{false, 0, 0}, {true, 1, 12}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rtpsProtected);
        option("overheads", "10,130");
        if (c.rtpsProtected) {
            option("rtps_protected");
        }
        DDS_DomainParticipant *participant =
            DDS_DomainParticipantFactory_create_participant(factory, TestDomain_for("TrustPlugins"), &qos, nullptr, 0);
        ASSERT_NE(participant, nullptr);
        const PRESParticipantProperty &property = participant->presentation.presentationParticipant->property;
        EXPECT_EQ(property.submessageProtectionOverheadSet, 1);
        EXPECT_EQ(property.submessageProtectionOverhead, 132); /* the larger getter, rounded up to 4 */
        EXPECT_EQ(property.messageProtectionOverheadSet, c.messageSet);
        EXPECT_EQ(property.messageProtectionOverhead, c.message);
        ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
        keptCalls();
        probe.destroy(kept);
        kept = nullptr;
    }
}

/* A refusal where the participant is handed to the suite ends creation, and nothing stays with the suite. */
TEST_F(TrustParticipantTest, ARefusalOfTheParticipantOrItsPermissionsUndoesCreation)
{
    const struct {
        const char *fail;
        const char *line;
    } cases[] = {
        {"set_domain_participant", "!mock refused\n"},
        {"set_permissions_credential_and_token", "!mock refused\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fail);
        remove(std::string(kPrefix) + ".mock.fail");
        option("fail", c.fail);
        DdsLogCapture log;
        EXPECT_EQ(
            DDS_DomainParticipantFactory_create_participant(factory, TestDomain_for("TrustPlugins"), &qos, nullptr, 0),
            nullptr);
        const std::string output = log.take();
        EXPECT_NE(output.find(c.line), std::string::npos) << output;
        const std::string calls = keptCalls();
        EXPECT_TRUE(inOrder(calls, {c.fail, "return_permissions_token", "return_identity_token",
                                    "unregister_participant", "return_identity_handle", "delete_function"}))
            << calls;
        EXPECT_EQ(calls.find("set_permissions_credential_and_token") != std::string::npos,
                  strcmp(c.fail, "set_domain_participant") != 0)
            << calls;
        EXPECT_EQ(probe.outstanding(kept), 0);
        probe.destroy(kept);
        kept = nullptr;
    }
}

/* The pools take their counts from the remote allocations and their limits from the resource limits. */
TEST(TrustPools, PoolsFollowTheResourceLimitsAndStopAtTheFirstFailure)
{
    DDS_DomainParticipantQos qos;
    ASSERT_EQ(DDS_DomainParticipantQos_initialize(&qos), DDS_RETCODE_OK);
    DDS_DomainParticipantResourceLimitsQosPolicy &limits = qos.resource_limits;
    limits.remote_reader_allocation = {4, 9, 1};
    limits.participant_user_data_max_length = 32;
    limits.contentfilter_property_max_length = 77;
    limits.writer_property_list_max_length = 5;
    DDS_DomainParticipantTrustPlugins part = {};
    ASSERT_TRUE(DDS_DomainParticipantTrustPlugins_initializePools(&part, &limits));
    ASSERT_NE(part.subscription_pool, nullptr);
    ASSERT_NE(part.subscription_pool->userDataPool, nullptr);
    EXPECT_EQ(part.subscription_pool->userDataPool->property.growth.initial, 4);
    EXPECT_EQ(part.subscription_pool->userDataPool->property.growth.maximal, 9);
    EXPECT_EQ(part.subscription_pool->userDataPool->property.growth.increment, -1);
    EXPECT_EQ(part.subscription_pool->contentFilterPropertyMaxLength, 77);
    EXPECT_EQ(part.participant_pool->userDataMaxLength, 32);
    EXPECT_EQ(part.publication_pool->propertyListMaxLength, 5);
    DDS_DomainParticipantTrustPlugins_finalize(&part);
    EXPECT_EQ(part.subscription_pool, nullptr);
    EXPECT_EQ(part.participant_pool, nullptr);

    /* More readers to start with than at most: that pool cannot be made; the earlier two stay for finalize. */
    limits.remote_reader_allocation = {4, 2, 1};
    DdsLogCapture log;
    EXPECT_FALSE(DDS_DomainParticipantTrustPlugins_initializePools(&part, &limits));
    EXPECT_TRUE(log.contains("!create subscription builtin topic data pool\n")) << log.output();
    EXPECT_TRUE(log.contains("!create remote datareader permissions checking pool\n")) << log.output();
    EXPECT_NE(part.participant_pool, nullptr);
    EXPECT_NE(part.publication_pool, nullptr);
    EXPECT_EQ(part.subscription_pool, nullptr);
    DDS_DomainParticipantTrustPlugins_finalize(&part);
    DDS_DomainParticipantQos_finalize(&qos);
}

TEST(TrustLog, CodesAreUnique)
{
    std::set<uint32_t> codes;
    size_t count = 0;
#define DDS_TRUST_TEST_CODE(NAME, CODE, FORMAT) \
    codes.insert(CODE);                         \
    ++count;
    DDS_TRUST_LOG_LIST(DDS_TRUST_TEST_CODE)
#undef DDS_TRUST_TEST_CODE
    EXPECT_EQ(codes.size(), count);
}

} // namespace

namespace two_secure {

/*
 * This test's alone. Reserved by the first test that asks, not as the program starts: every process of the program
 * (a peer process of another test too) would hold it.
 */
DDS_Long TrustPluginsDiscovery_domain()
{
    return TestDomain_for("TrustPluginsDiscovery");
}

double now()
{
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/*
 * Two secure participants of one process find each other over loopback and
 * authenticate through the trust channel: the one with the greater GUID
 * begins the handshake, the other replies, both process it (the initiator's
 * answer is the final message, the replier's plain success), and each then
 * asks for the shared secret.
 */
TEST_F(TrustParticipantTest, TwoSecureParticipantsAuthenticateEachOther)
{
    DDS_DomainParticipantQos defaults = {};
    ASSERT_EQ(DDS_DomainParticipantQos_initialize(&defaults), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory, &defaults), DDS_RETCODE_OK);
    qos.discovery_config.builtin_discovery_plugins = defaults.discovery_config.builtin_discovery_plugins;
    DDS_DomainParticipantQos_finalize(&defaults);
    DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers, "builtin.udpv4://127.0.0.1", ',');
    DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
    remove(std::string(kPrefix) + ".mock.keep");
    DDS_DomainParticipant *participants[2] = {};
    TrustPluginSuite *suites[2] = {};
    for (int i = 0; i < 2; ++i) {
        participants[i] =
            DDS_DomainParticipantFactory_create_participant(factory, TrustPluginsDiscovery_domain(), &qos, nullptr, 0);
        ASSERT_NE(participants[i], nullptr);
        suites[i] = DDS_DomainParticipant_getTrustPlugins(participants[i])->suite;
    }
    const double deadline = now() + 15.0;
    std::string calls[2];
    bool done = false;
    while (!done && now() < deadline) {
        done = true;
        for (int i = 0; i < 2; ++i) {
            calls[i] = probe.calls(suites[i]);
            done = done && calls[i].find("get_shared_secret") != std::string::npos;
        }
        if (!done) {
            usleep(50000);
        }
    }
    const std::string all = calls[0] + "\n" + calls[1];
    EXPECT_TRUE(done) << all;
    const bool firstBegins = calls[0].find("begin_handshake_request") != std::string::npos;
    EXPECT_TRUE(inOrder(calls[firstBegins ? 0 : 1], {"validate_remote_identity", "begin_handshake_request",
                                                     "process_handshake", "get_shared_secret"}))
        << all;
    EXPECT_TRUE(inOrder(calls[firstBegins ? 1 : 0], {"validate_remote_identity", "begin_handshake_reply",
                                                     "process_handshake", "get_shared_secret"}))
        << all;
    EXPECT_TRUE(inOrder(calls[firstBegins ? 0 : 1], {"process_handshake", "process_handshake=5"})) << all;
    EXPECT_TRUE(inOrder(calls[firstBegins ? 1 : 0], {"process_handshake", "process_handshake=0"})) << all;
    EXPECT_EQ(all.find("process_handshake=1"), std::string::npos) << all;
    for (DDS_DomainParticipant *participant : participants) {
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    }
}

} // namespace two_secure
