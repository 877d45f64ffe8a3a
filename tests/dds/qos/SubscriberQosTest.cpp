#include <gtest/gtest.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/EntityQosParticipantStandIns.h"
#include "dds/qos/EntityQosTestSupport.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/SaveContextTestSupport.h"
#include "dds/qos/SubscriberQos.h"

namespace {

SavedText saveSubscriber(const DDS_SubscriberQos *qos, const DDS_SubscriberQos *base)
{
    return saveAllWays([&](QELXMLSaveContext *context) { DDS_SubscriberQos_save(qos, base, context); });
}

void addPartition(DDS_PartitionQosPolicy *partition, const char *name)
{
    DDS_Long length = DDS_StringSeq_get_length(&partition->name);
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&partition->name, length + 1, length + 1));
    *DDS_StringSeq_get_reference(&partition->name, length) = DDS_String_dup(name);
}

TEST(SubscriberQos, DefaultSaveAndBase)
{
    DDS_SubscriberQos qos;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_SubscriberQos_initialize(&qos));
    DDS_SubscriberQos_get_defaultI(&qos);
    EXPECT_TRUE(qos.entity_factory.autoenable_created_entities);
    EXPECT_FALSE(qos.exclusive_area.use_shared_exclusive_area);
    EXPECT_EQ(-1, qos.exclusive_area.level);

    SavedText saved = saveSubscriber(&qos, nullptr);
    EXPECT_TRUE(saved.consistent);
    EXPECT_EQ((std::vector<std::string>{"presentation", "partition", "group_data", "entity_factory", "exclusive_area"}),
              topLevelElements(saved.text));
    EXPECT_TRUE(isWellFormedXml("subscriber_qos", saved.text)) << saved.text;

    DDS_SubscriberQos base = DDS_SubscriberQos_INITIALIZER;
    DDS_SubscriberQos_get_defaultI(&base);
    EXPECT_EQ("", saveSubscriber(&qos, &base).text);
    qos.builtin = DDS_BOOLEAN_TRUE;
    EXPECT_EQ("", saveSubscriber(&qos, &base).text);
    addPartition(&qos.partition, "p1");
    EXPECT_EQ((std::vector<std::string>{"partition"}), topLevelElements(saveSubscriber(&qos, &base).text));
    DDS_SubscriberQos_finalize(&qos);
    DDS_SubscriberQos_finalize(&base);
}

TEST(SubscriberQos, CopyIsDeep)
{
    DDS_SubscriberQos source = DDS_SubscriberQos_INITIALIZER;
    addPartition(&source.partition, "a*");
    source.subscriber_name.name = DDS_String_dup("sub");
    source.presentation.access_scope = DDS_GROUP_PRESENTATION_QOS;
    source.builtin = DDS_BOOLEAN_TRUE;
    DDS_SubscriberQos copy = DDS_SubscriberQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_SubscriberQos_copy(&copy, &source));
    EXPECT_TRUE(DDS_SubscriberQos_equals(&copy, &source));
    DDS_SubscriberQos_finalize(&source);
    EXPECT_STREQ("a*", DDS_StringSeq_get(&copy.partition.name, 0));
    EXPECT_STREQ("sub", copy.subscriber_name.name);
    EXPECT_TRUE(copy.builtin);
    DDS_SubscriberQos_finalize(&copy);
}

TEST(SubscriberQos, ConsistencyRules)
{
    EntityQosStandInLimits limits;
    DDS_SubscriberQos qos = DDS_SubscriberQos_INITIALIZER;
    qos.presentation.access_scope = DDS_HIGHEST_OFFERED_PRESENTATION_QOS;
    EXPECT_TRUE(DDS_SubscriberQos_is_consistentI(&qos, limits.handle()));

    limits.subscriberGroupDataMaxLength = 1;
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&qos.group_data.value, 2, 2));
    {
        PolicyLogCapture log;
        EXPECT_FALSE(DDS_SubscriberQos_is_consistentI(&qos, limits.handle()));
        EXPECT_EQ("inconsistent QoS policies: group_data.value.length and "
                  "DDS_DomainParticipantQos.resource_limits.subscriber_group_data_max_length",
                  firstLineOf(log.text(), "DDS_SubscriberQos_is_consistentI"));
    }
    limits.subscriberGroupDataMaxLength = 256;
    limits.maxPartitions = 1;
    addPartition(&qos.partition, "a");
    addPartition(&qos.partition, "b");
    {
        PolicyLogCapture log;
        EXPECT_FALSE(DDS_SubscriberQos_is_consistentI(&qos, limits.handle()));
        EXPECT_EQ("inconsistent QoS policy: partition", firstLineOf(log.text(), "DDS_SubscriberQos_is_consistentI"));
    }
    DDS_SubscriberQos_finalize(&qos);
}

} // namespace
