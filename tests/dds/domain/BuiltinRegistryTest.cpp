#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "dds/domain/Builtin.h"
#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/InstanceHandle.h"
#include "dds/infrastructure/String.h"

namespace {

struct TopicNameCase {
    const char *name;
    bool reserved;
    DDS_Long kind;
    const char *typeName;
};

const TopicNameCase kTopicNames[] = {
    {"DCPSParticipant", true, 63, "DDS_ParticipantBuiltinTopicData"},
    {"DCPSPublication", true, 63, "DDS_PublicationBuiltinTopicData"},
    {"DCPSSubscription", true, 63, "DDS_SubscriptionBuiltinTopicData"},
    {"DCPSTopic", true, 63, "DDS_TopicBuiltinTopicData"},
    {"DDSServiceRequest", true, 63, "DDS_ServiceRequest"},
    {"PRESServiceRequest", false, 138, "DDS_ServiceRequest"},
    {"PRESServiceRequestSecure", false, 138, "DDS_ServiceRequest"},
    {"DCPSParticipantStatelessMessage", true, 138, "ParticipantGenericMessage"},
    {"DCPSParticipantVolatileMessageSecure", true, 138, "ParticipantGenericMessage"},
    {"DDSServiceRequestSecure", false, 63, nullptr},
    {"dcpstopic", false, 63, nullptr},
    {"DCPSTopic ", false, 63, nullptr},
    {"MyTopic", false, 63, nullptr},
};

TEST(BuiltinRegistry, TopicTableAnswersByExactName)
{
    for (const TopicNameCase &c : kTopicNames) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.reserved, DDS_Builtin_is_builtin_topic_nameI(c.name) == DDS_BOOLEAN_TRUE);
        EXPECT_EQ(c.kind, DDS_Builtin_get_topic_object_kindI(c.name));
        const char *typeName = DDS_Builtin_get_type_name_for_topicI(c.name);
        if (c.typeName == nullptr) {
            EXPECT_EQ(nullptr, typeName);
        } else {
            ASSERT_NE(nullptr, typeName);
            EXPECT_STREQ(c.typeName, typeName);
        }
    }
}

/* A distinct fake address per slot, to see which member an operation reaches. */
template <typename T>
T *fake(uintptr_t n)
{
    return reinterpret_cast<T *>(0x1000 + 16 * n);
}

TEST(BuiltinRegistry, SetTopicStoresInTheSlotOfItsName)
{
    DDS_Builtin builtin;
    memset(&builtin, 0xAB, sizeof(builtin));
    DDS_Builtin_initializeI(&builtin);
    DDS_Builtin zero;
    memset(&zero, 0, sizeof(zero));
    EXPECT_EQ(0, memcmp(&zero, &builtin, sizeof(builtin)));

    const struct {
        const char *name;
        DDS_Topic *DDS_Builtin::*slot;
    } slots[] = {
        {"DCPSParticipant", &DDS_Builtin::participant_topic},
        {"DCPSPublication", &DDS_Builtin::publication_topic},
        {"DCPSSubscription", &DDS_Builtin::subscription_topic},
        {"DCPSTopic", &DDS_Builtin::topic_topic},
        {"PRESServiceRequest", &DDS_Builtin::internal_service_request_topic},
        {"PRESServiceRequestSecure", &DDS_Builtin::internal_secure_service_request_topic},
        {"DDSServiceRequest", &DDS_Builtin::service_request_topic},
        {"DCPSParticipantStatelessMessage", &DDS_Builtin::participant_stateless_message_topic},
        {"DCPSParticipantVolatileMessageSecure", &DDS_Builtin::participant_volatile_message_secure_topic},
    };
    uintptr_t n = 1;
    for (const auto &s : slots) {
        DDS_Builtin_set_topicI(&builtin, fake<DDS_Topic>(n), s.name);
        EXPECT_EQ(fake<DDS_Topic>(n), builtin.*(s.slot)) << s.name;
        ++n;
    }
    DDS_Builtin before = builtin;
    DDS_Builtin_set_topicI(&builtin, fake<DDS_Topic>(99), "DDSServiceRequestSecure");
    EXPECT_EQ(0, memcmp(&before, &builtin, sizeof(builtin)));
}

TEST(BuiltinRegistry, SubscriberSlotFollowsTheGroupKind)
{
    DDS_Builtin builtin;
    DDS_Builtin_initializeI(&builtin);
    DDS_Builtin_set_subscriberI(&builtin, 62, fake<DDS_Subscriber>(1));
    EXPECT_EQ(fake<DDS_Subscriber>(1), builtin.builtin_subscriber);
    EXPECT_EQ(nullptr, builtin.meta_subscriber);
    DDS_Builtin_set_subscriberI(&builtin, 137, fake<DDS_Subscriber>(2));
    EXPECT_EQ(fake<DDS_Subscriber>(2), builtin.meta_subscriber);
    DDS_Builtin_set_subscriberI(&builtin, 136, fake<DDS_Subscriber>(3));
    EXPECT_EQ(fake<DDS_Subscriber>(3), builtin.builtin_subscriber);
    EXPECT_EQ(fake<DDS_Subscriber>(2), DDS_Builtin_get_subscriberI(&builtin, 137));
    EXPECT_EQ(fake<DDS_Subscriber>(3), DDS_Builtin_get_subscriberI(&builtin, 62));
    EXPECT_EQ(fake<DDS_Subscriber>(3), DDS_Builtin_get_subscriberI(&builtin, 0));
}

TEST(BuiltinRegistry, LookupsServeThePublicNames)
{
    DDS_Builtin builtin;
    DDS_Builtin_initializeI(&builtin);
    DDS_DataReader *DDS_Builtin::*readers[] = {
        &DDS_Builtin::participant_reader,
        &DDS_Builtin::publication_reader,
        &DDS_Builtin::subscription_reader,
        &DDS_Builtin::topic_reader,
        &DDS_Builtin::service_request_reader,
        &DDS_Builtin::secure_service_request_reader,
        &DDS_Builtin::service_request_user_reader,
        &DDS_Builtin::participant_stateless_message_reader,
        &DDS_Builtin::participant_volatile_message_secure_reader,
    };
    uintptr_t n = 1;
    for (auto slot : readers) {
        builtin.*slot = fake<DDS_DataReader>(n++);
    }
    DDS_DataWriter *DDS_Builtin::*writers[] = {
        &DDS_Builtin::service_request_writer,
        &DDS_Builtin::secure_service_request_writer,
        &DDS_Builtin::participant_stateless_message_writer,
        &DDS_Builtin::participant_volatile_message_secure_writer,
    };
    for (auto slot : writers) {
        builtin.*slot = fake<DDS_DataWriter>(n++);
    }

    const struct {
        const char *name;
        DDS_DataReader *expected;
    } readerCases[] = {
        {"DCPSParticipant", builtin.participant_reader},
        {"DCPSPublication", builtin.publication_reader},
        {"DCPSSubscription", builtin.subscription_reader},
        {"DCPSTopic", builtin.topic_reader},
        {"DDSServiceRequest", builtin.service_request_user_reader},
        {"DCPSParticipantStatelessMessage", builtin.participant_stateless_message_reader},
        {"DCPSParticipantVolatileMessageSecure", builtin.participant_volatile_message_secure_reader},
        {"PRESServiceRequest", nullptr},
        {"PRESServiceRequestSecure", nullptr},
        {"dcpstopic", nullptr},
    };
    for (const auto &c : readerCases) {
        EXPECT_EQ(c.expected, DDS_Builtin_lookup_datareaderI(&builtin, c.name)) << c.name;
    }

    const struct {
        const char *name;
        DDS_Boolean secure;
        DDS_DataWriter *expected;
    } writerCases[] = {
        {"DDSServiceRequest", 0, builtin.service_request_writer},
        {"DDSServiceRequest", 1, builtin.secure_service_request_writer},
        {"DCPSParticipantStatelessMessage", 0, builtin.participant_stateless_message_writer},
        {"DCPSParticipantVolatileMessageSecure", 1, builtin.participant_volatile_message_secure_writer},
        {"PRESServiceRequest", 0, nullptr},
        {"DCPSParticipant", 0, nullptr},
        {"DCPSPublication", 0, nullptr},
        {"DCPSSubscription", 0, nullptr},
        {"DCPSTopic", 0, nullptr},
    };
    for (const auto &c : writerCases) {
        EXPECT_EQ(c.expected, DDS_Builtin_lookup_datawriterI(&builtin, c.name, c.secure)) << c.name;
    }

    /* The participant answers from its own record. */
    DDS_DomainParticipant participant;
    memset(&participant, 0, sizeof(participant));
    participant.builtin = builtin;
    EXPECT_EQ(&participant.builtin, DDS_DomainParticipant_get_builtin_recordI(&participant));
    EXPECT_EQ(builtin.service_request_user_reader,
              DDS_DomainParticipant_lookup_builtin_datareaderI(&participant, "DDSServiceRequest"));
    EXPECT_EQ(builtin.secure_service_request_writer,
              DDS_DomainParticipant_lookup_builtin_datawriterI(&participant, "DDSServiceRequest", 1));
}

TEST(BuiltinTopicKey, InstanceHandleFormIsBigEndianWords)
{
    DDS_BuiltinTopicKey_t key = {{0x01020304u, 0xA0B0C0D0u, 0x0000FF00u, 0x000001C1u}};
    DDS_InstanceHandle_t handle;
    memset(&handle, 0xEE, sizeof(handle));
    DDS_BuiltinTopicKey_to_instance_handleI(&key, &handle);
    const DDS_Octet expected[16] = {0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0,
                                    0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x01, 0xC1};
    EXPECT_EQ(0, memcmp(expected, handle.value, 16));
    EXPECT_EQ(16, handle.length);

    DDS_BuiltinTopicKey_t back;
    DDS_BuiltinTopicKey_initializeI(&back);
    DDS_BuiltinTopicKey_from_instance_handleI(&back, &handle);
    EXPECT_TRUE(DDS_BuiltinTopicKey_equals(&key, &back));
    EXPECT_TRUE(DDS_BuiltinTopicKey_is_participant_keyI(&back));
    DDS_BuiltinTopicKey_set_entity_idI(&back, 0x000003C7u);
    EXPECT_FALSE(DDS_BuiltinTopicKey_is_participant_keyI(&back));
    EXPECT_FALSE(DDS_BuiltinTopicKey_equals(&key, &back));
    DDS_BuiltinTopicKey_assignI(&key, &back);
    EXPECT_TRUE(DDS_BuiltinTopicKey_equals(&key, &back));
}

TEST(BuiltinTopicKey, NullArgumentsAreReportedByName)
{
    DdsLogCapture log;
    DDS_BuiltinTopicKey_t key = {{1, 2, 3, 4}};
    EXPECT_FALSE(DDS_BuiltinTopicKey_equals(nullptr, &key));
    EXPECT_NE(std::string::npos, log.take().find("ERROR: Bad parameter: self"));
    EXPECT_FALSE(DDS_BuiltinTopicKey_equals(&key, nullptr));
    EXPECT_NE(std::string::npos, log.take().find("ERROR: Bad parameter: other"));
    DDS_BuiltinTopicKey_copy(nullptr, &key);
    EXPECT_NE(std::string::npos, log.take().find("ERROR: Bad parameter: dst"));
    DDS_BuiltinTopicKey_t untouched = {{9, 9, 9, 9}};
    DDS_BuiltinTopicKey_copy(&untouched, nullptr);
    EXPECT_NE(std::string::npos, log.take().find("ERROR: Bad parameter: src"));
    EXPECT_EQ(9u, untouched.value[0]);
    DDS_BuiltinTopicKey_copy(&untouched, &key);
    EXPECT_TRUE(DDS_BuiltinTopicKey_equals(&key, &untouched));
}

TEST(BuiltinEntityName, CopiesIntoBuffersUpTo255Characters)
{
    const struct {
        size_t nameLength;
        int result;
    } cases[] = {{0, 0}, {255, 0}, {256, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.nameLength);
        DDS_EntityNameQosPolicy dst = {DDS_String_alloc(255), DDS_String_alloc(255)};
        std::string name(c.nameLength, 'n');
        char role[] = "role";
        DDS_EntityNameQosPolicy src = {const_cast<char *>(name.c_str()), role};
        EXPECT_EQ(c.result, DDS_EntityNameQosPolicy_copy_into_buffersI(&dst, &src));
        if (c.result == 0) {
            EXPECT_EQ(name, dst.name);
            EXPECT_STREQ("role", dst.role_name);
        } else {
            EXPECT_STREQ("", dst.role_name);
        }
        DDS_String_free(dst.name);
        DDS_String_free(dst.role_name);
    }
}

TEST(BuiltinEntityName, NullSourceFreesAndMissingBufferFails)
{
    DDS_EntityNameQosPolicy dst = {DDS_String_alloc(255), DDS_String_alloc(255)};
    char role[] = "r";
    DDS_EntityNameQosPolicy src = {nullptr, role};
    EXPECT_EQ(0, DDS_EntityNameQosPolicy_copy_into_buffersI(&dst, &src));
    EXPECT_EQ(nullptr, dst.name);
    EXPECT_STREQ("r", dst.role_name);
    char name[] = "n";
    src.name = name;
    EXPECT_EQ(1, DDS_EntityNameQosPolicy_copy_into_buffersI(&dst, &src));
    DDS_String_free(dst.role_name);
}

TEST(BuiltinLog, CodesAreUnique)
{
    std::vector<uint32_t> codes;
#define DDS_BUILTIN_TEST_CODE(NAME, CODE, FORMAT) codes.push_back(CODE);
    DDS_BUILTIN_LOG_LIST(DDS_BUILTIN_TEST_CODE)
#undef DDS_BUILTIN_TEST_CODE
    for (size_t i = 0; i < codes.size(); ++i) {
        for (size_t j = i + 1; j < codes.size(); ++j) {
            EXPECT_NE(codes[i], codes[j]);
        }
    }
}

} // namespace
