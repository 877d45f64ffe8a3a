#include <gtest/gtest.h>

#include <string>

#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/EntityHooks.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/GroupTestFixture.h"
#include "dds/domain/Topic.h"
#include "dds/domain/TopicAccessControl.h"
#include "dds/infrastructure/String.h"
#include "dds/sqlfilter/FactoryTypes.h"

namespace {

int32_t participantTopicsKeyKind()
{
    return 1;
}

void participantTopicsFinalize(void *, void *userObject, REDAWorker *)
{
    DDS_Topic_finalizeI(static_cast<DDS_Topic *>(userObject));
}

/* The group fixture with topic records in the presentation topics and one registered type, "Described". */
class ParticipantTopicsTest : public GroupTestFixture {
protected:
    void SetUp() override
    {
        GroupTestFixture::SetUp();
        PRESParticipant_removeTables(participant, worker);
        PRESParticipant_destroyCursorSlots(participant, worker);
        participant->property.qos.topicUserObject.size = (int32_t)sizeof(DDS_Topic) + 16 + 8;
        participant->property.qos.topicUserObject.alignment = 8;
        participant->property.qos.contentFilteredTopicUserObject.size =
            (int32_t)sizeof(DDS_ContentFilteredTopic) + 16 + 8;
        participant->property.qos.contentFilteredTopicUserObject.alignment = 8;
        ASSERT_TRUE(PRESParticipant_createTables(participant, worker));
        participant->topicFinalizeHook.onFinalize = participantTopicsFinalize;
        type = types.structure("Described", {{"x", &DDS_g_tc_long}});
        memset(&plugin, 0, sizeof(plugin));
        plugin.typeCode = type;
        plugin.get_key_kind = participantTopicsKeyKind;
        int32_t status = 0;
        ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &plugin, "Described", nullptr, worker));
        ASSERT_EQ(DDS_DomainParticipant_register_type(dds, "Described", &plugin, nullptr), DDS_RETCODE_OK);
    }
    void TearDown() override
    {
        DDS_TopicSeq topics = DDS_SEQUENCE_INITIALIZER;
        memset(&hostFactory->participantListener, 0, sizeof(hostFactory->participantListener));
        if (DDS_DomainParticipant_get_topics(dds, &topics) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_TopicSeq_get_length(&topics); ++i) {
                EXPECT_EQ(DDS_DomainParticipant_delete_topic(dds, DDS_TopicSeq_get(&topics, i)), DDS_RETCODE_OK);
            }
        }
        DDS_TopicSeq_finalize(&topics);
        DDS_DomainParticipant_finalizeI(worker, dds);
        GroupTestFixture::TearDown();
    }
    DDS_Topic *topic(const char *name)
    {
        return DDS_DomainParticipant_create_topic(dds, name, "Described", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    }

    FactoryTypes types;
    DDS_TypeCode *type = nullptr;
    PRESTypePlugin plugin;
};

TEST_F(ParticipantTopicsTest, NamesAreBoundedAndBuiltinNamesReserved)
{
    const std::string longest(255, 'n');
    const std::string tooLong(256, 'n');
    const struct {
        std::string name;
        const char *typeName;
        bool created;
        const char *logged;
    } cases[] = {
        {longest, "Described", true, nullptr},
        {tooLong, "Described", false, "ERROR: Bad parameter: topic_name"},
        {"Story", tooLong.c_str(), false, "ERROR: Bad parameter: type_name"},
        {"DCPSParticipant", "Described", false, "reserved topic name: DCPSParticipant"},
        {"dcpsparticipant", "Described", true, nullptr},
        {"Untyped", "Unknown", false, "!type registered"},
    };
    for (const auto &c : cases) {
        DdsLogCapture log;
        DDS_Topic *made =
            DDS_DomainParticipant_create_topic(dds, c.name.c_str(), c.typeName, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        EXPECT_EQ(made != nullptr, c.created) << c.name.substr(0, 20);
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.contains(c.logged)) << log.output();
        }
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(dds, made), DDS_RETCODE_OK);
    }
    EXPECT_EQ(DDS_DomainParticipant_create_topic(dds, "Story", "Described", nullptr, nullptr, 0), nullptr);
}

/*
 * Registering a type takes the participant's table area: a listener callback that may not take it is refused
 * before anything is registered, and the same registration goes through outside the callback.
 */
TEST_F(ParticipantTopicsTest, TypeRegistrationIsRefusedInsideACallbackThatForbidsIt)
{
    int listenerEntity = 0;
    ASSERT_TRUE(DDS_DomainParticipant_set_callback_infoI(dds, &listenerEntity, participant->tableEA,
                                                         DDS_DATA_AVAILABLE_STATUS, DDS_BOOLEAN_TRUE, worker));
    {
        DdsLogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_register_type(dds, "Another", &plugin, nullptr), DDS_RETCODE_ILLEGAL_OPERATION);
        EXPECT_TRUE(log.contains("INTERNAL ERROR: illegal operation\n")) << log.output();
    }
    DDS_DomainParticipant_clear_callback_infoI(dds, worker);
    EXPECT_FALSE(DDS_DomainParticipant_is_type_registeredI(dds, "Another"));
    EXPECT_EQ(DDS_Topic_createI(nullptr, dds, "Refused", "Another", &DDS_TOPIC_QOS_DEFAULT, DDS_BOOLEAN_FALSE, nullptr,
                                0, 0, nullptr),
              nullptr);

    EXPECT_EQ(DDS_DomainParticipant_register_type(dds, "Another", &plugin, nullptr), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DomainParticipant_is_type_registeredI(dds, "Another"));
}

TEST_F(ParticipantTopicsTest, ListingShowsUserTopicsOnly)
{
    ASSERT_NE(topic("One"), nullptr);
    ASSERT_NE(topic("Two"), nullptr);
    /* A vendor-specific topic (kind 0x4A) is a topic of the participant but not the application's. */
    DDS_Topic *vendor = DDS_Topic_createI(nullptr, dds, "Vendor", "Described", &DDS_TOPIC_QOS_DEFAULT, DDS_BOOLEAN_TRUE,
                                          nullptr, 0, 0, nullptr);
    ASSERT_NE(vendor, nullptr);

    DDS_TopicSeq owned = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_DomainParticipant_get_topics(dds, &owned), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_TopicSeq_get_length(&owned), 2);
    DDS_TopicSeq_finalize(&owned);

    DDS_Topic *buffer[1] = {nullptr};
    DDS_TopicSeq loaned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_TopicSeq_loan_contiguous(&loaned, buffer, 0, 1));
    EXPECT_EQ(DDS_DomainParticipant_get_topics(dds, &loaned), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_EQ(DDS_TopicSeq_get_length(&loaned), 1);
    DDS_TopicSeq_unloan(&loaned);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(dds, vendor), DDS_RETCODE_OK);
}

/* A before-delete hook that vetoes with its code. */
void *vetoDeletion(void *, void *, DDS_ReturnCode_t *result, void *data)
{
    *result = *static_cast<DDS_ReturnCode_t *>(data);
    return nullptr;
}

TEST_F(ParticipantTopicsTest, DeletionChecksOwnershipAndHooks)
{
    DDS_Topic *story = topic("Story");
    ASSERT_NE(story, nullptr);
    DDS_DomainParticipant other = *dds;
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(&other, story), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(dds, nullptr), DDS_RETCODE_OK);

    DDS_ReturnCode_t veto = DDS_RETCODE_IMMUTABLE_POLICY;
    hostFactory->participantListener.slots[DDS_ENTITY_LISTENER_SLOT_BEFORE_DELETE_TOPIC] = (void *)vetoDeletion;
    hostFactory->participantListener.listenerData = &veto;
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(dds, story), DDS_RETCODE_IMMUTABLE_POLICY);
    veto = DDS_RETCODE_OK;
    {
        DdsLogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(dds, story), DDS_RETCODE_OK);
        EXPECT_TRUE(log.contains("deleted topic: topic=Story, type=Described"));
    }
}

TEST_F(ParticipantTopicsTest, ContentFilteredTopicArgumentsAreCheckedFirst)
{
    DDS_Topic *story = topic("Story");
    ASSERT_NE(story, nullptr);
    DDS_StringSeq hundred = DDS_SEQUENCE_INITIALIZER;
    DDS_StringSeq hundredOne = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&hundred, 100, 100));
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&hundredOne, 101, 101));
    DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
    const std::string longest(255, 'c');
    const std::string tooLong(256, 'c');
    DDS_DomainParticipant other = *dds;
    DDS_Topic foreign = *story;
    foreign.entity.participant = &other;
    const struct {
        const char *name;
        DDS_Topic *related;
        const char *expression;
        DDS_StringSeq *parameters;
        const char *filter;
        const char *refusal; /* null: the arguments pass */
    } cases[] = {
        {"F", story, "x > 1", &hundred, "Mine", nullptr},
        {"F", story, "x > 1", &hundredOne, "Mine", "filter_parameters length not in range [0,100]"},
        {"F", story, "", &none, "DDSSQL", "filter_expression empty"},
        {"F", story, "", &none, "DDSSTRINGMATCH", "filter_expression empty"},
        {"F", story, "", &none, "Mine", nullptr},
        {longest.c_str(), story, "x > 1", &none, "Mine", nullptr},
        {tooLong.c_str(), story, "x > 1", &none, "Mine", "name"},
        {"F", nullptr, "x > 1", &none, "Mine", "related_topic"},
        {"F", story, "x > 1", nullptr, "Mine", "filter_parameters"},
        {"F", &foreign, "x > 1", &none, "Mine", "not in same participant"},
    };
    for (const auto &c : cases) {
        DdsLogCapture log;
        DDS_ContentFilteredTopic *filtered = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
            dds, c.name, c.related, c.expression, c.parameters, c.filter);
        /* No filter "Mine" is registered: arguments that pass fail at creation instead. */
        EXPECT_EQ(filtered, nullptr);
        if (c.refusal != nullptr) {
            EXPECT_TRUE(log.contains(std::string("ERROR: Bad parameter: ") + c.refusal)) << log.output();
        } else {
            EXPECT_FALSE(log.contains("Bad parameter")) << c.refusal << log.output();
            EXPECT_TRUE(log.contains("!create content filtered topic")) << log.output();
        }
    }
    DDS_StringSeq_finalize(&hundred);
    DDS_StringSeq_finalize(&hundredOne);
}

} // namespace

namespace {

TEST_F(ParticipantTopicsTest, TopicsAreFoundByKey)
{
    DDS_Topic *story = topic("Story");
    ASSERT_NE(story, nullptr);
    const PRESTopic *presentation = static_cast<const PRESTopic *>(story->description.presentation_topic);
    const DDS_BuiltinTopicKey_t key = {{presentation->prefix.hostId, presentation->prefix.appId,
                                        presentation->prefix.instanceId, presentation->objectId}};
    EXPECT_EQ(DDS_DomainParticipant_lookup_entity(dds, &key), &story->entity);
    EXPECT_EQ(DDS_DomainParticipant_lookup_entity(dds, nullptr), nullptr);
}

} // namespace

namespace {

/* A suite whose only answers are the topic attributes and the creation check a test sets. */
struct TopicSecurity {
    static TopicSecurity *&current()
    {
        static TopicSecurity *answering = nullptr;
        return answering;
    }
    static DDS_Boolean getTopicAttributes(DDS_TrustAccessControlPlugin *, DDS_TrustHandle permissions,
                                          const char *topicName, DDS_TopicTrustAttributes *attributes,
                                          DDS_SecurityException *)
    {
        TopicSecurity *self = current();
        self->askedName = topicName;
        self->askedPermissions = permissions;
        *attributes = self->attributes;
        return self->answers ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    static DDS_Boolean checkCreateTopic(DDS_TrustAccessControlPlugin *, DDS_TrustHandle, DDS_Long,
                                        const char *topicName, const DDS_TopicQos *, DDS_SecurityException *)
    {
        TopicSecurity *self = current();
        self->checkedName = topicName;
        return self->allows ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    DDS_TopicTrustAttributes attributes{};
    bool answers = true;
    bool allows = false;
    std::string askedName;
    std::string checkedName;
    DDS_TrustHandle askedPermissions = nullptr;
};

TEST_F(ParticipantTopicsTest, SecurityDecidesTopicCreationByTheTopicsProtection)
{
    TrustPluginSuite suite;
    memset(&suite, 0, sizeof(suite));
    suite.access_control.get_topic_sec_attributes = TopicSecurity::getTopicAttributes;
    suite.access_control.check_create_topic = TopicSecurity::checkCreateTopic;
    PRESSecurityPlugin table;
    memset(&table, 0, sizeof(table));
    TopicSecurity security;
    TopicSecurity::current() = &security;
    DDS_TrustHandle permissions = &security;
    const struct {
        const char *name;
        bool secured;
        bool answers;
        DDS_Boolean readProtected;
        DDS_Boolean writeProtected;
        bool allows;
        const char *refusal; /* null: created */
    } cases[] = {
        {"Open", false, true, 1, 1, false, nullptr},
        {"ReadOnlyProtected", true, true, 1, 0, false, nullptr},
        {"WriteOnlyProtected", true, true, 0, 1, false, nullptr},
        {"Unprotected", true, true, 0, 0, false, nullptr},
        {"FullyProtected", true, true, 1, 1, false, "!security function check_create_topic\n"},
        {"FullyProtectedAllowed", true, true, 1, 1, true, nullptr},
        {"Unanswered", true, false, 0, 0, false, "ERROR: Failed to get topic security attributes\n"},
    };
    for (const auto &c : cases) {
        dds->trustPlugins.suite = c.secured ? &suite : nullptr;
        participant->security.plugin = c.secured ? &table : nullptr;
        participant->security.localPermissionsHandle = c.secured ? permissions : nullptr;
        security.answers = c.answers;
        security.allows = c.allows;
        security.attributes.is_read_protected = c.readProtected;
        security.attributes.is_write_protected = c.writeProtected;
        security.askedName.clear();
        security.checkedName.clear();
        security.askedPermissions = nullptr;
        DdsLogCapture log;
        DDS_Topic *created = topic(c.name);
        dds->trustPlugins.suite = nullptr;
        participant->security.plugin = nullptr;
        participant->security.localPermissionsHandle = nullptr;
        if (c.refusal == nullptr) {
            EXPECT_NE(created, nullptr) << c.name << log.output();
            EXPECT_FALSE(log.contains("SECURITY ERROR")) << c.name << log.output();
        } else {
            EXPECT_EQ(created, nullptr) << c.name;
            EXPECT_TRUE(log.contains(c.refusal)) << c.name << log.output();
            EXPECT_TRUE(log.contains("SECURITY ERROR: denied permissions\n")) << c.name << log.output();
        }
        EXPECT_EQ(security.askedName, c.secured ? c.name : "") << c.name;
        EXPECT_EQ(security.askedPermissions, c.secured ? permissions : nullptr) << c.name;
        /* Only a topic protected both ways reaches the creation check, under its own name. */
        const bool checked = c.secured && c.answers && c.readProtected && c.writeProtected;
        EXPECT_EQ(security.checkedName, checked ? c.name : "") << c.name;
        if (created != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_topic(dds, created), DDS_RETCODE_OK);
        }
    }
    TopicSecurity::current() = nullptr;
}

TEST(TopicAccessControl, InternalTopicNamesReachThePermissionsByTheirPublicNames)
{
    const struct {
        const char *given;
        const char *asked;
    } cases[] = {
        {"PRESServiceRequest", "DDSServiceRequest"},
        {"PRESServiceRequestSecure", "DDSServiceRequestSecure"},
        {"PRESInterParticipantTopic", "DCPSParticipantMessage"},
        {"DISCParticipant", "DCPSParticipantMessage"},
        {"DISCPublicationsSecure", "DCPSPublicationSecure"},
        {"DISCSubscriptionSecure", "DCPSSubscriptionSecure"},
        {"DISCParticipantSecure", "DCPSParticipantSecure"},
        {"DCPSParticipant", "DCPSParticipant"},
        {"Square", "Square"},
        {"discparticipant", "discparticipant"},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(DDS_DomainParticipantTrustPlugins_mapTopicName(c.given), c.asked) << c.given;
    }
    EXPECT_EQ(DDS_DomainParticipantTrustPlugins_mapTopicName(nullptr), nullptr);
    /* Without a suite every topic may be created. */
    PRESSecurityPluginInterface none;
    memset(&none, 0, sizeof(none));
    DDS_DomainParticipantTrustPlugins noSuite = {};
    EXPECT_TRUE(DDS_DomainParticipantTrustPlugins_checkCreateTopic(&noSuite, &none, 0, "Any", nullptr));
    EXPECT_TRUE(DDS_DomainParticipantTrustPlugins_checkCreateTopic(nullptr, nullptr, 0, "Any", nullptr));
}

} // namespace
