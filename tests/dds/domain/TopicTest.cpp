#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/ParticipantTestFixture.h"
#include "dds/domain/Topic.h"
#include "dds/sqlfilter/FactoryTypes.h"

namespace {

int32_t topicTestKeyKind()
{
    return 1;
}

void topicTestFinalize(void *, void *userObject, REDAWorker *)
{
    DDS_Topic_finalizeI(static_cast<DDS_Topic *>(userObject));
}

DDS_Boolean g_participantEnabled = DDS_BOOLEAN_FALSE;
DDS_Boolean topicTestParticipantEnabled(DDS_Entity *)
{
    return g_participantEnabled;
}

class TopicTest : public DomainParticipantFixture {
protected:
    void SetUp() override
    {
        DomainParticipantFixture::SetUp();
        /*
         * Room for the topic record and 16 bytes of the application's behind
         * it, as creation sizes it; the tables are made again to hold it.
         */
        PRESParticipant_removeTables(participant, worker);
        PRESParticipant_destroyCursorSlots(participant, worker);
        participant->property.qos.topicUserObject.size = (int32_t)sizeof(DDS_Topic) + 16 + 8;
        participant->property.qos.topicUserObject.alignment = 8;
        ASSERT_TRUE(PRESParticipant_createTables(participant, worker));
        dds->userObjectQos.topic_user_object.size = 16;
        dds->userObjectQos.topic_user_object.alignment = 8;
        participant->topicFinalizeHook.onFinalize = topicTestFinalize;
        participant->property.qos.autoenableCreatedEntities = QEL_TRUE;
        dds->concurrency.recordEA = participant->recordEA;
        dds->entity.is_enabled = topicTestParticipantEnabled;
        g_participantEnabled = DDS_BOOLEAN_FALSE;

        type = types.structure("Described", {{"x", &DDS_g_tc_long}});
        memset(&plugin, 0, sizeof(plugin));
        plugin.typeCode = type;
        plugin.get_key_kind = topicTestKeyKind;
        int32_t status = 0;
        ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &plugin, "Described", nullptr, worker));
        ASSERT_EQ(DDS_DomainParticipant_register_type(dds, "Described", &plugin, nullptr), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_TopicQos_initialize(&qos), DDS_RETCODE_OK);
    }
    void TearDown() override
    {
        DDS_TopicQos_finalize(&qos);
        DDS_DomainParticipant_finalizeI(worker, dds);
        DomainParticipantFixture::TearDown();
    }

    FactoryTypes types;
    DDS_TypeCode *type = nullptr;
    PRESTypePlugin plugin;
    DDS_TopicQos qos;
};

TEST_F(TopicTest, CreationFillsAListedDisabledTopicOverItsPresentationTopic)
{
    DDS_Boolean enableNow = DDS_BOOLEAN_TRUE;
    DDS_Topic *topic =
        DDS_Topic_createI(&enableNow, dds, "Story", "Described", &qos, DDS_BOOLEAN_TRUE, nullptr, 0, 0, nullptr);
    ASSERT_NE(topic, nullptr);
    EXPECT_TRUE(DDS_Topic_is_listedI(topic));
    EXPECT_EQ(topic->as_entity, &topic->entity);
    EXPECT_EQ(DDS_Topic_narrow(topic->as_topicdescription), topic);
    EXPECT_STREQ(DDS_TopicDescription_get_name(topic->as_topicdescription), "Story");
    /* The participant is not enabled: the caller must not enable the topic. */
    EXPECT_FALSE(enableNow);
    EXPECT_FALSE(DDS_Entity_is_enabledI(topic->as_entity));

    /* Kind 0 with the vendor flag: a vendor-specific topic. */
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(topic->as_entity);
    EXPECT_EQ(handle.value[15], 0x4A);
    EXPECT_EQ(handle.length, 16);
    EXPECT_EQ(DDS_Entity_get_entity_kind(topic->as_entity), DDS_ENTITY_KIND_TOPIC);
    EXPECT_TRUE(DDS_Entity_is_vendor_specific(topic->as_entity));
    EXPECT_FALSE(DDS_Entity_is_user(topic->as_entity));

    /* The application's storage follows the record at its alignment. */
    const uintptr_t userObject = reinterpret_cast<uintptr_t>(DDS_Entity_get_user_objectI(topic->as_entity));
    EXPECT_EQ(userObject % 8, 0u);
    EXPECT_GE(userObject, reinterpret_cast<uintptr_t>(topic) + sizeof(DDS_Topic));
    EXPECT_LT(userObject, reinterpret_cast<uintptr_t>(topic) + sizeof(DDS_Topic) + 8);
    EXPECT_EQ(topic->description.user_object, DDS_Entity_get_user_objectI(topic->as_entity));

    EXPECT_EQ(DDS_Topic_destroyI(topic), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Topic_destroyI(nullptr), DDS_RETCODE_OK);
}

TEST_F(TopicTest, UnregisteredTypeAndOtherDescriptionsAreRefused)
{
    DdsLogCapture log;
    EXPECT_EQ(DDS_Topic_createI(nullptr, dds, "Story", "Unknown", &qos, DDS_BOOLEAN_FALSE, nullptr, 0, 0, nullptr),
              nullptr);
    EXPECT_TRUE(log.contains("!type registered"));

    DDS_TopicDescription filtered;
    memset(&filtered, 0, sizeof(filtered));
    filtered.kind = DDS_TOPIC_DESCRIPTION_KIND_CONTENT_FILTERED_TOPIC;
    log.clear();
    EXPECT_EQ(DDS_Topic_narrow(&filtered), nullptr);
    EXPECT_FALSE(log.contains("Bad parameter"));
    EXPECT_EQ(DDS_Topic_narrow(nullptr), nullptr);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: self"));
}

TEST_F(TopicTest, EnablingNeedsAnEnabledParticipantAndHappensOnce)
{
    DDS_Boolean enableNow = DDS_BOOLEAN_FALSE;
    DDS_Topic *topic =
        DDS_Topic_createI(nullptr, dds, "Story", "Described", &qos, DDS_BOOLEAN_FALSE, nullptr, 0, 0, nullptr);
    ASSERT_NE(topic, nullptr);
    EXPECT_EQ(DDS_Entity_get_instance_handle(topic->as_entity).value[15], 0x0A);
    {
        DdsLogCapture log;
        EXPECT_EQ(DDS_Entity_enable(topic->as_entity), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_TRUE(log.contains("ERROR: parent participant is not enabled"));
    }
    g_participantEnabled = DDS_BOOLEAN_TRUE;
    DDS_Topic *second =
        DDS_Topic_createI(&enableNow, dds, "Second", "Described", &qos, DDS_BOOLEAN_FALSE, nullptr, 0, 0, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(enableNow);

    EXPECT_EQ(DDS_Entity_enable(topic->as_entity), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_Entity_is_enabledI(topic->as_entity));
    EXPECT_EQ(DDS_Entity_enable(topic->as_entity), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Entity_get_status_changes(topic->as_entity), 0u);

    EXPECT_EQ(DDS_Topic_destroyI(second), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Topic_destroyI(topic), DDS_RETCODE_OK);
}

void onInconsistent(void *, DDS_Topic *, const DDS_InconsistentTopicStatus *) {}

TEST_F(TopicTest, QosReadsBackWhatCreationGaveAndTheListenerIsCopied)
{
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.depth = 7;
    const DDS_TopicListener listener = {&qos, onInconsistent};
    DDS_Topic *topic = DDS_Topic_createI(nullptr, dds, "Story", "Described", &qos, DDS_BOOLEAN_FALSE, &listener,
                                         DDS_INCONSISTENT_TOPIC_STATUS, 0, nullptr);
    ASSERT_NE(topic, nullptr);
    DDS_TopicQos read;
    ASSERT_EQ(DDS_TopicQos_initialize(&read), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Topic_get_qosI(topic, &read, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_EQ(read.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(read.history.depth, 7);
    DDS_TopicQos_finalize(&read);

    DDS_TopicListener copy = {};
    EXPECT_EQ(DDS_Topic_get_listenerXI(topic, &copy), DDS_RETCODE_OK);
    EXPECT_EQ(copy.listener_data, &qos);
    EXPECT_EQ(copy.on_inconsistent_topic, onInconsistent);
    {
        DdsLogCapture log;
        EXPECT_EQ(DDS_Topic_get_listenerXI(topic, nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("Bad parameter: listener"));
    }
    EXPECT_EQ(DDS_Topic_destroyI(topic), DDS_RETCODE_OK);
}

} // namespace
