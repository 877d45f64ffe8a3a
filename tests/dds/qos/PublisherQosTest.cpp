#include <gtest/gtest.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/EntityQosParticipantStandIns.h"
#include "dds/qos/EntityQosTestSupport.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SaveContextTestSupport.h"

namespace {

SavedText savePublisher(const DDS_PublisherQos *qos, const DDS_PublisherQos *base)
{
    return saveAllWays([&](QELXMLSaveContext *context) { DDS_PublisherQos_save(qos, base, context); });
}

TEST(PublisherQos, DefaultOnAFreshRecord)
{
    DDS_PublisherQos qos;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PublisherQos_initialize(&qos));
    DDS_PublisherQos_get_defaultI(&qos);
    EXPECT_TRUE(qos.entity_factory.autoenable_created_entities);
    EXPECT_EQ(-1, qos.asynchronous_publisher.thread.stack_size);
    EXPECT_EQ(-1, qos.asynchronous_publisher.asynchronous_batch_thread.stack_size);
    EXPECT_EQ(-1, qos.asynchronous_publisher.topic_query_publication_thread.stack_size);
    EXPECT_FALSE(qos.exclusive_area.use_shared_exclusive_area);
    EXPECT_EQ(-1, qos.exclusive_area.level);
    DDS_PublisherQos_finalize(&qos);
}

TEST(PublisherQos, DefaultSavedAgainstDefaultsWritesNothing)
{
    DDS_PublisherQos qos = DDS_PublisherQos_INITIALIZER;
    DDS_PublisherQos base = DDS_PublisherQos_INITIALIZER;
    DDS_PublisherQos_get_defaultI(&qos);
    DDS_PublisherQos_get_defaultI(&base);
    SavedText nothing = savePublisher(&qos, &base);
    EXPECT_TRUE(nothing.consistent);
    EXPECT_EQ("", nothing.text);

    SavedText all = savePublisher(&qos, nullptr);
    EXPECT_TRUE(all.consistent);
    EXPECT_EQ((std::vector<std::string>{"presentation", "partition", "group_data", "entity_factory",
                                        "asynchronous_publisher", "exclusive_area"}),
              topLevelElements(all.text));
    EXPECT_TRUE(isWellFormedXml("publisher_qos", all.text)) << all.text;

    qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    qos.publisher_name.name = DDS_String_dup("not written");
    EXPECT_EQ((std::vector<std::string>{"entity_factory"}), topLevelElements(savePublisher(&qos, &base).text));
    DDS_PublisherQos_finalize(&qos);
    DDS_PublisherQos_finalize(&base);
}

TEST(PublisherQos, CopyIsDeep)
{
    DDS_PublisherQos source = DDS_PublisherQos_INITIALIZER;
    DDS_PublisherQos_get_defaultI(&source);
    ASSERT_TRUE(DDS_LongSeq_ensure_length(&source.asynchronous_publisher.thread.cpu_list, 2, 2));
    *DDS_LongSeq_get_reference(&source.asynchronous_publisher.thread.cpu_list, 1) = 3;
    source.asynchronous_publisher.disable_topic_query_publication = DDS_BOOLEAN_TRUE;
    source.publisher_name.role_name = DDS_String_dup("role");
    source.builtin = DDS_BOOLEAN_TRUE;

    DDS_PublisherQos copy = DDS_PublisherQos_INITIALIZER;
    DDS_PublisherQos_get_defaultI(&copy);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PublisherQos_copy(&copy, &source));
    EXPECT_TRUE(DDS_PublisherQos_equals(&copy, &source));
    DDS_PublisherQos_finalize(&source);
    EXPECT_EQ(3, DDS_LongSeq_get(&copy.asynchronous_publisher.thread.cpu_list, 1));
    EXPECT_TRUE(copy.asynchronous_publisher.disable_topic_query_publication);
    EXPECT_STREQ("role", copy.publisher_name.role_name);
    EXPECT_TRUE(copy.builtin);
    DDS_PublisherQos_finalize(&copy);
}

TEST(PublisherQos, HighestOfferedAccessScopeIsRefused)
{
    EntityQosStandInLimits limits;
    DDS_PublisherQos qos = DDS_PublisherQos_INITIALIZER;
    DDS_PublisherQos_get_defaultI(&qos);
    EXPECT_TRUE(DDS_PublisherQos_is_consistentI(&qos, limits.handle()));
    qos.presentation.access_scope = DDS_HIGHEST_OFFERED_PRESENTATION_QOS;
    PolicyLogCapture log;
    EXPECT_FALSE(DDS_PublisherQos_is_consistentI(&qos, limits.handle()));
    EXPECT_EQ("inconsistent QoS policies: presentation.access_scope and HIGHEST_OFFERED",
              firstLineOf(log.text(), "DDS_PublisherQos_is_consistentI"));
    DDS_PublisherQos_finalize(&qos);
}

/* What the group's conversion refuses is refused first, so that a default cannot hold it. */
TEST(PublisherQos, UnknownThreadRotationsAndBlockingKindsAreRefused)
{
    struct Row {
        void (*change)(DDS_AsynchronousPublisherQosPolicy *policy);
        const char *line; /* null: consistent */
    };
    const Row rows[] = {
        {[](DDS_AsynchronousPublisherQosPolicy *p) { p->thread.cpu_rotation = DDS_THREAD_SETTINGS_CPU_RR_ROTATION; },
         nullptr},
        {[](DDS_AsynchronousPublisherQosPolicy *p) { p->asynchronous_batch_blocking_kind = DDS_SPIN_BLOCKING_KIND; },
         nullptr},
        {[](DDS_AsynchronousPublisherQosPolicy *p) { p->thread.cpu_rotation = (DDS_ThreadSettingsCpuRotationKind)2; },
         "inconsistent QoS policy: thread.cpu_rotation"},
        {[](DDS_AsynchronousPublisherQosPolicy *p) {
             p->asynchronous_batch_thread.cpu_rotation = (DDS_ThreadSettingsCpuRotationKind)-1;
         },
         "inconsistent QoS policy: asynchronous_batch_thread.cpu_rotation"},
        {[](DDS_AsynchronousPublisherQosPolicy *p) {
             p->topic_query_publication_thread.cpu_rotation = (DDS_ThreadSettingsCpuRotationKind)9;
         },
         "inconsistent QoS policy: topic_query_publication_thread.cpu_rotation"},
        {[](DDS_AsynchronousPublisherQosPolicy *p) {
             p->disable_asynchronous_batch = DDS_BOOLEAN_TRUE;
             p->asynchronous_batch_blocking_kind = (DDS_ThreadBlockingKind)2;
         },
         "inconsistent QoS policy: asynchronous_batch_blocking_kind"},
    };
    EntityQosStandInLimits limits;
    for (const Row &row : rows) {
        DDS_PublisherQos qos = DDS_PublisherQos_INITIALIZER;
        DDS_PublisherQos_get_defaultI(&qos);
        row.change(&qos.asynchronous_publisher);
        PolicyLogCapture log;
        EXPECT_EQ(row.line == nullptr, (bool)DDS_PublisherQos_is_consistentI(&qos, limits.handle())) << log.text();
        if (row.line != nullptr) {
            EXPECT_TRUE(log.contains(row.line)) << log.text();
            EXPECT_EQ("inconsistent QoS policy: asynchronous_publisher",
                      firstLineOf(log.text(), "DDS_PublisherQos_is_consistentI"));
        }
        DDS_PublisherQos_finalize(&qos);
    }
}

} // namespace
