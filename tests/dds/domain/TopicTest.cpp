#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include "advlog/AdvLoggerI.h"
#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/ContentFilter.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/ParticipantTestFixture.h"
#include "dds/domain/Topic.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/String.h"
#include "dds/sqlfilter/FactoryTypes.h"
#include "osapi/Heap.h"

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
        participant->property.qos.contentFilteredTopicUserObject.size =
            (int32_t)sizeof(DDS_ContentFilteredTopic) + 16 + 8;
        participant->property.qos.contentFilteredTopicUserObject.alignment = 8;
        ASSERT_TRUE(PRESParticipant_createTables(participant, worker));
        dds->userObjectQos.topic_user_object.size = 16;
        dds->userObjectQos.topic_user_object.alignment = 8;
        dds->userObjectQos.content_filtered_topic_user_object.size = 16;
        dds->userObjectQos.content_filtered_topic_user_object.alignment = 8;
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
        /* A filter in use cannot be unregistered; its entry outlives the tables it was kept in. */
        if (filterEntry != nullptr) {
            QELOsapiHeap_freeStructure(static_cast<DDS_ContentFilterInternal *>(filterEntry));
        }
    }

    FactoryTypes types;
    DDS_TypeCode *type = nullptr;
    PRESTypePlugin plugin;
    DDS_TopicQos qos;
    void *filterEntry = nullptr;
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

struct InconsistentCall {
    int calls;
    DDS_Topic *topic;
    DDS_InconsistentTopicStatus status;
    DDS_Boolean enablingLegal;
};
InconsistentCall g_inconsistent;

void onInconsistent(void *, DDS_Topic *, const DDS_InconsistentTopicStatus *) {}

void recordInconsistent(void *, DDS_Topic *topic, const DDS_InconsistentTopicStatus *status)
{
    ++g_inconsistent.calls;
    g_inconsistent.topic = topic;
    g_inconsistent.status = *status;
    /* The mark refuses work on the participant's own area, such as enabling, from inside the callback. */
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(topic->as_entity);
    g_inconsistent.enablingLegal = DDS_DomainParticipant_is_operation_legalI(
        participant, nullptr, DDS_BOOLEAN_TRUE, nullptr, DDS_Entity_get_workerI(topic->as_entity));
}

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

TEST_F(TopicTest, TopicNameContextNamesTheDescription)
{
    DDS_Topic *topic =
        DDS_Topic_createI(nullptr, dds, "Story", "Described", &qos, DDS_BOOLEAN_FALSE, nullptr, 0, 0, nullptr);
    ASSERT_NE(topic, nullptr);
    /* The process factory runs the logger; its worker keeps the contexts. */
    REDAWorker *processWorker = DDS_DomainParticipantFactory_get_workerI(DDS_DomainParticipantFactory_get_instance());
    ASSERT_NE(processWorker, nullptr);
    ADVLOGLoggerDeviceMgr *mgr = ADVLOGLogger_getWorkerDeviceMgr(processWorker, QEL_TRUE);
    ASSERT_NE(mgr, nullptr);
    char text[ADVLOG_CONTEXT_TEXT_SIZE];
    DDS_TopicDescription_enter_contextI(topic->as_topicdescription, processWorker);
    ADVLOGContextStack_format(&mgr->contextStack, text, sizeof(text));
    EXPECT_STREQ(text, "T=Story");
    DDS_TopicDescription_leave_contextI(processWorker);
    ADVLOGContextStack_format(&mgr->contextStack, text, sizeof(text));
    EXPECT_STREQ(text, "");
    EXPECT_EQ(DDS_Topic_destroyI(topic), DDS_RETCODE_OK);
}

void *topicTestNewCallbackInfo(void *, REDAWorker *)
{
    DDS_DomainParticipantGlobalsCallbackInfo *info = nullptr;
    QELOsapiHeap_allocateStructure(&info, DDS_DomainParticipantGlobalsCallbackInfo);
    return info;
}

void topicTestDeleteCallbackInfo(void *info, void *, REDAWorker *)
{
    QELOsapiHeap_freeStructure(static_cast<DDS_DomainParticipantGlobalsCallbackInfo *>(info));
}

TEST_F(TopicTest, InconsistentTopicReachesTheTopicsListenerMarkedAsItsCallback)
{
    globals.callbackInfoPerWorker.store(REDAWorkerFactory_createObjectPerWorker(
        factory, nullptr, topicTestNewCallbackInfo, nullptr, topicTestDeleteCallbackInfo, nullptr));
    const DDS_TopicListener listener = {nullptr, recordInconsistent};
    DDS_Topic *topic = DDS_Topic_createI(nullptr, dds, "Story", "Described", &qos, DDS_BOOLEAN_FALSE, &listener,
                                         DDS_INCONSISTENT_TOPIC_STATUS, 0, nullptr);
    ASSERT_NE(topic, nullptr);
    PRESTopic *presentation = static_cast<PRESTopic *>(topic->description.presentation_topic);
    const PRESInconsistentTopicStatus status = {3, 1};
    g_inconsistent = InconsistentCall{};
    DDS_TopicListener_forwardOnInconsistentTopicI(nullptr, presentation, &status, worker);
    EXPECT_EQ(g_inconsistent.calls, 1);
    EXPECT_EQ(g_inconsistent.topic, topic);
    EXPECT_EQ(g_inconsistent.status.total_count, 3);
    EXPECT_EQ(g_inconsistent.status.total_count_change, 1);
    EXPECT_FALSE(g_inconsistent.enablingLegal);
    /* Unmarked afterwards. */
    EXPECT_TRUE(DDS_DomainParticipant_is_operation_legalI(dds, nullptr, DDS_BOOLEAN_TRUE, nullptr, worker));

    /* A listener without the callback is not called (the mask checks do not cover every path). */
    topic->listener.on_inconsistent_topic = nullptr;
    DDS_TopicListener_forwardOnInconsistentTopicI(nullptr, presentation, &status, worker);
    EXPECT_EQ(g_inconsistent.calls, 1);

    EXPECT_EQ(DDS_Topic_destroyI(topic), DDS_RETCODE_OK);
    REDAWorkerFactory_destroyObjectPerWorker(factory, globals.callbackInfoPerWorker.load(), worker);
    globals.callbackInfoPerWorker.store(nullptr);
}

DDS_StringSeq g_compiledParameters = DDS_SEQUENCE_INITIALIZER;
char g_compiledExpression[64];

DDS_ReturnCode_t recordingCompile(void *, void **compileData, const char *expression, const DDS_StringSeq *parameters,
                                  const DDS_TypeCode *, const char *, void *)
{
    *compileData = nullptr;
    snprintf(g_compiledExpression, sizeof(g_compiledExpression), "%s", expression);
    DDS_StringSeq_copy(&g_compiledParameters, parameters);
    return DDS_RETCODE_OK;
}

DDS_Boolean acceptAll(void *, void *, const void *, const DDS_FilterSampleInfo *)
{
    return DDS_BOOLEAN_TRUE;
}

TEST_F(TopicTest, ContentFilteredTopicDescribesItsRelatedTopicThroughItsFilter)
{
    g_participantEnabled = DDS_BOOLEAN_TRUE;
    DDS_Topic *related =
        DDS_Topic_createI(nullptr, dds, "Story", "Described", &qos, DDS_BOOLEAN_TRUE, nullptr, 0, 0, nullptr);
    ASSERT_NE(related, nullptr);
    /* A filter is compiled against the related topic's type, which it has once enabled. */
    ASSERT_EQ(DDS_Entity_enable(related->as_entity), DDS_RETCODE_OK);
    DDS_ContentFilter filter;
    memset(&filter, 0, sizeof(filter));
    filter.compile = recordingCompile;
    filter.evaluate = acceptAll;
    ASSERT_EQ(DDS_ContentFilter_register_filter(dds, "Recording", &filter, nullptr, nullptr, nullptr, 0),
              DDS_RETCODE_OK);

    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&parameters, 2, 2));
    *DDS_StringSeq_get_reference(&parameters, 0) = DDS_String_dup("'a'");
    *DDS_StringSeq_get_reference(&parameters, 1) = DDS_String_dup("7");
    DDS_ContentFilteredTopic *filtered =
        DDS_ContentFilteredTopic_createI(dds, "Filtered", related, "x > %1", &parameters, "Recording");
    ASSERT_NE(filtered, nullptr);
    EXPECT_STREQ(g_compiledExpression, "x > %1");
    ASSERT_EQ(DDS_StringSeq_get_length(&g_compiledParameters), 2);
    EXPECT_STREQ(*DDS_StringSeq_get_reference(&g_compiledParameters, 1), "7");

    EXPECT_EQ(DDS_ContentFilteredTopic_narrow(filtered->as_topicdescription), filtered);
    EXPECT_EQ(DDS_Topic_narrow(filtered->as_topicdescription), nullptr);
    EXPECT_EQ(DDS_ContentFilteredTopic_narrow(related->as_topicdescription), nullptr);
    EXPECT_EQ(DDS_ContentFilteredTopic_get_related_topic(filtered), related);
    EXPECT_STREQ(DDS_TopicDescription_get_name(filtered->as_topicdescription), "Filtered");
    EXPECT_STREQ(DDS_TopicDescription_get_type_name(filtered->as_topicdescription), "Described");
    EXPECT_TRUE(DDS_TopicDescription_is_content_filteredI(filtered->as_topicdescription));
    /* The related topic is vendor-specific, and so is the filtered one. */
    EXPECT_TRUE(filtered->vendor_specific);
    const uintptr_t userObject = reinterpret_cast<uintptr_t>(filtered->user_object);
    EXPECT_EQ(userObject % 8, 0u);
    EXPECT_GE(userObject, reinterpret_cast<uintptr_t>(filtered) + sizeof(DDS_ContentFilteredTopic));

    /* A NULL parameter refuses creation with the one message. */
    DDS_String_free(*DDS_StringSeq_get_reference(&parameters, 1));
    *DDS_StringSeq_get_reference(&parameters, 1) = nullptr;
    {
        DdsLogCapture log;
        EXPECT_EQ(DDS_ContentFilteredTopic_createI(dds, "Other", related, "x > %1", &parameters, "Recording"), nullptr);
        EXPECT_TRUE(log.contains("!create DDS_ContentFilteredTopic"));
        EXPECT_EQ(DDS_ContentFilteredTopic_get_related_topic(nullptr), nullptr);
        EXPECT_TRUE(log.contains("ERROR: Bad parameter: self"));
    }
    DDS_StringSeq_finalize(&parameters);
    DDS_StringSeq_finalize(&g_compiledParameters);
    PRESContentFilterType type;
    REDAWeakReference reference;
    ASSERT_TRUE(PRESParticipant_lookupContentFilterType(participant, "Recording", &type, &reference, 0, worker));
    filterEntry = type.filterData;
    /* The filtered topic goes with the participant's tables; the related topic is in use until then. */
}

} // namespace
