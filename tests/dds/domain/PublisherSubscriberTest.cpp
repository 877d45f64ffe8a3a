#include <gtest/gtest.h>

#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/EntityHooks.h"
#include "dds/domain/GroupTestFixture.h"

namespace {

/* One body for both group kinds: create, read back, enable, destroy. */
struct GroupKind {
    const char *name;
    void *(*create)(DDS_DomainParticipant *participant, DDS_Boolean vendor, DDS_Boolean *needEnable);
    DDS_Entity *(*entity)(void *record);
    DDS_ReturnCode_t (*destroy)(void *record);
    uint32_t userKind;
    uint32_t vendorKind;
    int32_t groupKind;
    size_t recordSize;
    /* The vendor-specific flag the group's QoS reads back with, into a QoS that starts from the defaults. */
    DDS_Boolean (*builtinOfQos)(void *record);
    DDS_ReturnCode_t (*deleteContained)(void *record);
    int beforeDeleteContainedSlot; /* the after-hook's slot follows it */
};

void *createPublisher(DDS_DomainParticipant *participant, DDS_Boolean vendor, DDS_Boolean *needEnable)
{
    return DDS_Publisher_createI(needEnable, participant, &DDS_PUBLISHER_QOS_DEFAULT, vendor, nullptr, 0, 0, nullptr);
}
void *createSubscriber(DDS_DomainParticipant *participant, DDS_Boolean vendor, DDS_Boolean *needEnable)
{
    return DDS_Subscriber_createI(needEnable, participant, &DDS_SUBSCRIBER_QOS_DEFAULT, vendor, nullptr, 0, 0, nullptr);
}

DDS_Boolean builtinOfPublisherQos(void *record)
{
    DDS_PublisherQos qos = DDS_PublisherQos_INITIALIZER;
    DDS_PublisherQos_initialize(&qos);
    EXPECT_EQ(DDS_Publisher_get_qos(static_cast<DDS_Publisher *>(record), &qos), DDS_RETCODE_OK);
    const DDS_Boolean builtin = qos.builtin;
    DDS_PublisherQos_finalize(&qos);
    return builtin;
}
DDS_Boolean builtinOfSubscriberQos(void *record)
{
    DDS_SubscriberQos qos = DDS_SubscriberQos_INITIALIZER;
    DDS_SubscriberQos_initialize(&qos);
    EXPECT_EQ(DDS_Subscriber_get_qos(static_cast<DDS_Subscriber *>(record), &qos), DDS_RETCODE_OK);
    const DDS_Boolean builtin = qos.builtin;
    DDS_SubscriberQos_finalize(&qos);
    return builtin;
}

const GroupKind kGroupKinds[] = {
    {"publisher", createPublisher, [](void *r) { return &static_cast<DDS_Publisher *>(r)->entity; },
     [](void *r) { return DDS_Publisher_destroyI(static_cast<DDS_Publisher *>(r)); }, 0x08u, 0x48u,
     PRES_PS_SERVICE_GROUP_KIND_WRITER, sizeof(DDS_Publisher), builtinOfPublisherQos,
     [](void *r) { return DDS_Publisher_delete_contained_entities(static_cast<DDS_Publisher *>(r)); },
     DDS_ENTITY_LISTENER_SLOT_BEFORE_PUBLISHER_DELETE_CONTAINED},
    {"subscriber", createSubscriber, [](void *r) { return &static_cast<DDS_Subscriber *>(r)->entity; },
     [](void *r) { return DDS_Subscriber_destroyI(static_cast<DDS_Subscriber *>(r)); }, 0x09u, 0x49u,
     PRES_PS_SERVICE_GROUP_KIND_READER, sizeof(DDS_Subscriber), builtinOfSubscriberQos,
     [](void *r) { return DDS_Subscriber_delete_contained_entities(static_cast<DDS_Subscriber *>(r)); },
     DDS_ENTITY_LISTENER_SLOT_BEFORE_SUBSCRIBER_DELETE_CONTAINED},
};

class GroupLifecycleTest : public GroupTestFixture, public ::testing::WithParamInterface<GroupKind> {};

TEST_P(GroupLifecycleTest, CreatedDisabledEnabledOnlyUnderAnEnabledParticipantAndReleasedOnce)
{
    const GroupKind &kind = GetParam();
    DDS_Boolean needEnable = DDS_BOOLEAN_TRUE;
    void *record = kind.create(dds, DDS_BOOLEAN_FALSE, &needEnable);
    ASSERT_NE(record, nullptr) << kind.name;
    DDS_Entity *entity = kind.entity(record);
    EXPECT_FALSE(needEnable) << "a disabled participant enables nothing";
    EXPECT_FALSE(DDS_Entity_is_enabledI(entity));
    EXPECT_EQ(PRESPsService_getGroupCount(service, kind.groupKind), 1);
    DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(entity);
    EXPECT_EQ(handle.value[15], kind.userKind);
    /* The application's bytes lie behind the record, at its alignment, and are not the record. */
    char *user = static_cast<char *>(DDS_Entity_get_user_objectI(entity));
    ASSERT_NE(user, nullptr);
    EXPECT_GE(user, static_cast<char *>(record) + kind.recordSize);
    EXPECT_LT(user, static_cast<char *>(record) + kind.recordSize + 8);
    memset(user, 0x5A, 16); /* the application writes its bytes; the record must survive that */
    EXPECT_EQ((uintptr_t)user % 8u, 0u);

    EXPECT_EQ(DDS_Entity_enable(entity), DDS_RETCODE_PRECONDITION_NOT_MET);
    enabled() = DDS_BOOLEAN_TRUE;
    EXPECT_EQ(DDS_Entity_enable(entity), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_Entity_is_enabledI(entity));
    EXPECT_EQ(DDS_Entity_enable(entity), DDS_RETCODE_OK) << "enabling twice is no error";

    EXPECT_EQ(kind.destroy(record), DDS_RETCODE_OK);
    EXPECT_EQ(PRESPsService_getGroupCount(service, kind.groupKind), 0);
    release();
    EXPECT_EQ(released, 1);
    EXPECT_EQ(lastReleasedUserObject, user);
    EXPECT_EQ(kind.destroy(nullptr), DDS_RETCODE_OK);
}

TEST_P(GroupLifecycleTest, VendorGroupsTakeTheirKindAndAreNotReportedToTheApplication)
{
    const GroupKind &kind = GetParam();
    enabled() = DDS_BOOLEAN_TRUE;
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    void *record = kind.create(dds, DDS_BOOLEAN_TRUE, &needEnable);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(needEnable) << "an enabled, auto-enabling participant asks for enabling";
    DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(kind.entity(record));
    EXPECT_EQ(handle.value[15], kind.vendorKind);
    EXPECT_EQ(kind.destroy(record), DDS_RETCODE_OK);
    release();
    EXPECT_EQ(released, 0) << "the release callback is for user entities only";
}

/* The group keeps no vendor-specific flag: its QoS reads back the one it was created with, either way. */
TEST_P(GroupLifecycleTest, QosReadsBackTheVendorSpecificFlagItWasCreatedWith)
{
    const GroupKind &kind = GetParam();
    for (const DDS_Boolean vendor : {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE}) {
        void *record = kind.create(dds, vendor, nullptr);
        ASSERT_NE(record, nullptr) << kind.name;
        EXPECT_EQ(kind.builtinOfQos(record), vendor) << kind.name << " created with " << (int)vendor;
        EXPECT_EQ(kind.destroy(record), DDS_RETCODE_OK);
        release();
    }
}

/*
 * The hooks around deleting a group's contents, written as applications write them: before(group, &result, data)
 * returning a cookie, after(group, result, cookie, data). What each was handed is kept; a missing result slot is
 * not written through.
 */
struct DocumentedContainedHooks {
    DDS_ReturnCode_t veto = DDS_RETCODE_OK;
    void *beforeGroup = nullptr;
    DDS_ReturnCode_t *beforeResult = nullptr;
    void *beforeData = nullptr;
    void *afterGroup = nullptr;
    DDS_ReturnCode_t afterResult = -1;
    void *afterCookie = nullptr;
    void *afterData = nullptr;
    int cookie = 0;
    static void *onBefore(void *group, DDS_ReturnCode_t *result, void *data)
    {
        DocumentedContainedHooks *self = static_cast<DocumentedContainedHooks *>(data);
        if (self == nullptr) {
            return nullptr;
        }
        self->beforeGroup = group;
        self->beforeResult = result;
        self->beforeData = data;
        if (result != nullptr) {
            *result = self->veto;
        }
        return &self->cookie;
    }
    static void onAfter(void *group, DDS_ReturnCode_t result, void *cookie, void *data)
    {
        DocumentedContainedHooks *self = static_cast<DocumentedContainedHooks *>(data);
        if (self == nullptr) {
            return;
        }
        self->afterGroup = group;
        self->afterResult = result;
        self->afterCookie = cookie;
        self->afterData = data;
    }
};

TEST_P(GroupLifecycleTest, DeletingContainedEntitiesHandsItsHooksTheGroupTheResultAndTheCookie)
{
    const GroupKind &kind = GetParam();
    void *record = kind.create(dds, DDS_BOOLEAN_FALSE, nullptr);
    ASSERT_NE(record, nullptr) << kind.name;
    const DDS_ReturnCode_t vetoes[] = {DDS_RETCODE_OK, DDS_RETCODE_PRECONDITION_NOT_MET};
    for (const DDS_ReturnCode_t veto : vetoes) {
        SCOPED_TRACE(std::string(kind.name) + " veto " + std::to_string(veto));
        DocumentedContainedHooks hooks;
        hooks.veto = veto;
        hostFactory->participantListener.slots[kind.beforeDeleteContainedSlot] =
            (void *)DocumentedContainedHooks::onBefore;
        hostFactory->participantListener.slots[kind.beforeDeleteContainedSlot + 1] =
            (void *)DocumentedContainedHooks::onAfter;
        hostFactory->participantListener.listenerData = &hooks;
        EXPECT_EQ(kind.deleteContained(record), veto);
        hostFactory->participantListener.slots[kind.beforeDeleteContainedSlot] = nullptr;
        hostFactory->participantListener.slots[kind.beforeDeleteContainedSlot + 1] = nullptr;
        hostFactory->participantListener.listenerData = nullptr;
        EXPECT_EQ(hooks.beforeGroup, record);
        EXPECT_NE(hooks.beforeResult, nullptr);
        EXPECT_EQ(hooks.beforeData, &hooks);
        EXPECT_EQ(hooks.afterGroup, record);
        EXPECT_EQ(hooks.afterResult, veto);
        EXPECT_EQ(hooks.afterCookie, &hooks.cookie);
        EXPECT_EQ(hooks.afterData, &hooks);
    }
    EXPECT_EQ(kind.destroy(record), DDS_RETCODE_OK);
}

INSTANTIATE_TEST_SUITE_P(Groups, GroupLifecycleTest, ::testing::ValuesIn(kGroupKinds),
                         [](const ::testing::TestParamInfo<GroupKind> &info) { return std::string(info.param.name); });

class PublisherTest : public GroupTestFixture {};

TEST_F(PublisherTest, KeepsTheDefaultsAndListenerItWasCreatedWith)
{
    dds->defaultDataWriterQos.history.depth = 7;
    DDS_PublisherListener listener;
    memset(&listener, 0, sizeof(listener));
    listener.as_datawriterlistener.listener_data = this;
    DDS_Publisher *publisher =
        DDS_Publisher_createI(nullptr, dds, &DDS_PUBLISHER_QOS_DEFAULT, DDS_BOOLEAN_FALSE, &listener, 0, 0, nullptr);
    ASSERT_NE(publisher, nullptr);
    dds->defaultDataWriterQos.history.depth = 9;

    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, &qos, "any topic"), DDS_RETCODE_OK);
    EXPECT_EQ(qos.history.depth, 7);
    DDS_DataWriterQos_finalize(&qos);
    EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, nullptr, "t"),
              DDS_RETCODE_BAD_PARAMETER);

    DDS_PublisherListener copy;
    EXPECT_EQ(DDS_Publisher_get_listenerXI(publisher, &copy), DDS_RETCODE_OK);
    EXPECT_EQ(copy.as_datawriterlistener.listener_data, this);
    EXPECT_EQ(DDS_Publisher_get_listenerXI(publisher, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_Publisher_get_participant(publisher), dds);
    EXPECT_EQ(DDS_Publisher_get_participant(nullptr), nullptr);
    EXPECT_EQ(DDS_Publisher_get_status_changesI(&publisher->entity), 0u);
    EXPECT_EQ(DDS_Publisher_destroyI(publisher), DDS_RETCODE_OK);
}

/* A user publisher's QoS that names it vendor-specific reads back so, as a subscriber's does. */
TEST_F(PublisherTest, QosReadsBackTheVendorSpecificFlagOfTheQosItWasCreatedWith)
{
    DDS_PublisherQos qos = DDS_PublisherQos_INITIALIZER;
    DDS_PublisherQos_initialize(&qos);
    qos.builtin = DDS_BOOLEAN_TRUE;
    DDS_Publisher *publisher = DDS_Publisher_createI(nullptr, dds, &qos, DDS_BOOLEAN_FALSE, nullptr, 0, 0, nullptr);
    DDS_PublisherQos_finalize(&qos);
    ASSERT_NE(publisher, nullptr);
    EXPECT_TRUE(builtinOfPublisherQos(publisher));
    EXPECT_EQ(DDS_Publisher_destroyI(publisher), DDS_RETCODE_OK);
}

/*
 * A user group whose QoS names it vendor-specific, created as the participant creates the application's groups,
 * takes the vendor kind: its handle, its entity answers and its QoS agree, and the participant does not list it.
 */
TEST_F(PublisherTest, VendorSpecificQosGivesTheVendorKindToEitherGroup)
{
    struct Row {
        const char *name;
        void *(*create)(DDS_DomainParticipant *participant);
        DDS_Entity *(*entity)(void *record);
        DDS_ReturnCode_t (*destroy)(void *record);
        uint32_t expectedKind;
    };
    const Row rows[] = {
        {"publisher",
         [](DDS_DomainParticipant *participant) -> void * {
             DDS_PublisherQos qos = DDS_PublisherQos_INITIALIZER;
             DDS_PublisherQos_initialize(&qos);
             qos.builtin = DDS_BOOLEAN_TRUE;
             DDS_Publisher *made =
                 DDS_Publisher_createI(nullptr, participant, &qos, DDS_BOOLEAN_FALSE, nullptr, 0, 0, nullptr);
             DDS_PublisherQos_finalize(&qos);
             return made;
         },
         [](void *r) { return &static_cast<DDS_Publisher *>(r)->entity; },
         [](void *r) { return DDS_Publisher_destroyI(static_cast<DDS_Publisher *>(r)); }, 0x48u},
        {"subscriber",
         [](DDS_DomainParticipant *participant) -> void * {
             DDS_SubscriberQos qos = DDS_SubscriberQos_INITIALIZER;
             DDS_SubscriberQos_initialize(&qos);
             qos.builtin = DDS_BOOLEAN_TRUE;
             DDS_Subscriber *made =
                 DDS_Subscriber_createI(nullptr, participant, &qos, qos.builtin, nullptr, 0, 0, nullptr);
             DDS_SubscriberQos_finalize(&qos);
             return made;
         },
         [](void *r) { return &static_cast<DDS_Subscriber *>(r)->entity; },
         [](void *r) { return DDS_Subscriber_destroyI(static_cast<DDS_Subscriber *>(r)); }, 0x49u},
    };
    for (const Row &row : rows) {
        void *record = row.create(dds);
        ASSERT_NE(record, nullptr) << row.name;
        DDS_Entity *entity = row.entity(record);
        EXPECT_EQ(DDS_Entity_get_instance_handle(entity).value[15], row.expectedKind) << row.name;
        EXPECT_TRUE(DDS_Entity_is_vendor_specific(entity)) << row.name;
        EXPECT_FALSE(DDS_Entity_is_user(entity)) << row.name;
        EXPECT_EQ(row.destroy(record), DDS_RETCODE_OK) << row.name;
        release();
    }
    DDS_PublisherSeq publishers = DDS_SEQUENCE_INITIALIZER;
    void *publisher = rows[0].create(dds);
    ASSERT_NE(publisher, nullptr);
    EXPECT_EQ(DDS_DomainParticipant_get_publishers(dds, &publishers), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_PublisherSeq_get_length(&publishers), 0) << "a vendor-specific publisher is not the application's";
    DDS_PublisherSeq_finalize(&publishers);
    EXPECT_EQ(rows[0].destroy(publisher), DDS_RETCODE_OK);
    release();
}

/* Hooks around deleting a group's contents: what they saw, and a veto to give. */
struct ContainedHooks {
    DDS_ReturnCode_t veto = DDS_RETCODE_OK;
    int before = 0;
    int after = 0;
    DDS_ReturnCode_t afterResult = -1;
    static void *onBefore(void *, DDS_ReturnCode_t *result, void *data)
    {
        ContainedHooks *self = static_cast<ContainedHooks *>(data);
        ++self->before;
        *result = self->veto;
        return self;
    }
    static void onAfter(void *, DDS_ReturnCode_t result, void *, void *data)
    {
        ContainedHooks *self = static_cast<ContainedHooks *>(data);
        ++self->after;
        self->afterResult = result;
    }
};

TEST_F(PublisherTest, DeletingContainedEntitiesRunsBetweenHooksThatMayVetoAndIsRefusedInsideCallbacks)
{
    ContainedHooks hooks;
    hostFactory->participantListener.slots[DDS_ENTITY_LISTENER_SLOT_BEFORE_PUBLISHER_DELETE_CONTAINED] =
        (void *)ContainedHooks::onBefore;
    hostFactory->participantListener.slots[DDS_ENTITY_LISTENER_SLOT_AFTER_PUBLISHER_DELETE_CONTAINED] =
        (void *)ContainedHooks::onAfter;
    hostFactory->participantListener.listenerData = &hooks;
    DDS_Publisher *publisher =
        DDS_Publisher_createI(nullptr, dds, &DDS_PUBLISHER_QOS_DEFAULT, DDS_BOOLEAN_FALSE, nullptr, 0, 0, nullptr);
    ASSERT_NE(publisher, nullptr);

    EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher), DDS_RETCODE_OK);
    EXPECT_EQ(hooks.afterResult, DDS_RETCODE_OK);
    hooks.veto = DDS_RETCODE_PRECONDITION_NOT_MET;
    EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(hooks.afterResult, DDS_RETCODE_PRECONDITION_NOT_MET);

    /* Inside a callback that forbids everything: refused before the before-hook, the after-hook still told. */
    hooks.veto = DDS_RETCODE_OK;
    int listenerEntity = 0;
    ASSERT_TRUE(DDS_DomainParticipant_set_callback_infoI(dds, &listenerEntity, participant->tableEA,
                                                         DDS_DATA_AVAILABLE_STATUS, DDS_BOOLEAN_TRUE, worker));
    EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher), DDS_RETCODE_ILLEGAL_OPERATION);
    DDS_DomainParticipant_clear_callback_infoI(dds, worker);
    EXPECT_EQ(hooks.before, 2);
    EXPECT_EQ(hooks.after, 3);
    EXPECT_EQ(hooks.afterResult, DDS_RETCODE_ILLEGAL_OPERATION);
    EXPECT_EQ(DDS_Publisher_delete_contained_entities(nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_Publisher_destroyI(publisher), DDS_RETCODE_OK);
}

} // namespace
