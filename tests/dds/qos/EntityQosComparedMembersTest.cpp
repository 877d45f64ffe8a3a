#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "dds/infrastructure/String.h"
#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SaveContextTestSupport.h"
#include "dds/qos/SubscriberQos.h"
#include "dds/qos/TopicQos.h"

/*
 * The members of an entity QoS that have no element: a difference in any of
 * them makes two records unequal, yet saving one against the other writes
 * nothing.
 */

namespace {

int g_pluginData;

template <typename QOS>
struct ComparedMember {
    const char *name;
    std::function<void(QOS *)> change;
};

template <typename QOS>
struct EntityOps {
    DDS_ReturnCode_t (*initialize)(QOS *);
    DDS_ReturnCode_t (*finalize)(QOS *);
    DDS_Boolean (*equals)(const QOS *, const QOS *);
    void (*save)(const QOS *, const QOS *, QELXMLSaveContext *);
};

template <typename QOS>
void expectComparedOnly(const EntityOps<QOS> &ops, const std::vector<ComparedMember<QOS>> &members)
{
    EXPECT_TRUE(ops.equals(nullptr, nullptr));
    for (const ComparedMember<QOS> &member : members) {
        QOS base;
        QOS changed;
        ASSERT_EQ(DDS_RETCODE_OK, ops.initialize(&base));
        ASSERT_EQ(DDS_RETCODE_OK, ops.initialize(&changed));
        EXPECT_TRUE(ops.equals(&base, &changed)) << member.name;
        EXPECT_FALSE(ops.equals(&base, nullptr)) << member.name;
        member.change(&changed);
        EXPECT_FALSE(ops.equals(&base, &changed)) << member.name;
        EXPECT_FALSE(ops.equals(&changed, &base)) << member.name;
        SavedText saved = saveAllWays([&](QELXMLSaveContext *context) { ops.save(&changed, &base, context); });
        EXPECT_TRUE(saved.consistent) << member.name;
        EXPECT_EQ("", saved.text) << member.name;
        ops.finalize(&changed);
        ops.finalize(&base);
    }
}

void nameEntity(DDS_EntityNameQosPolicy *policy)
{
    policy->name = DDS_String_dup("named");
}

TEST(EntityQosComparedMembers, Topic)
{
    expectComparedOnly<DDS_TopicQos>(
        {DDS_TopicQos_initialize, DDS_TopicQos_finalize, DDS_TopicQos_equals, DDS_TopicQos_save},
        {{"builtin", [](DDS_TopicQos *q) { q->builtin = DDS_BOOLEAN_TRUE; }}});
}

TEST(EntityQosComparedMembers, PublisherAndSubscriber)
{
    expectComparedOnly<DDS_PublisherQos>(
        {DDS_PublisherQos_initialize, DDS_PublisherQos_finalize, DDS_PublisherQos_equals, DDS_PublisherQos_save},
        {{"builtin", [](DDS_PublisherQos *q) { q->builtin = DDS_BOOLEAN_TRUE; }},
         {"publisher_name", [](DDS_PublisherQos *q) { nameEntity(&q->publisher_name); }}});
    expectComparedOnly<DDS_SubscriberQos>(
        {DDS_SubscriberQos_initialize, DDS_SubscriberQos_finalize, DDS_SubscriberQos_equals, DDS_SubscriberQos_save},
        {{"builtin", [](DDS_SubscriberQos *q) { q->builtin = DDS_BOOLEAN_TRUE; }},
         {"subscriber_name", [](DDS_SubscriberQos *q) { nameEntity(&q->subscriber_name); }}});
}

TEST(EntityQosComparedMembers, WriterAndReader)
{
    expectComparedOnly<DDS_DataWriterQos>(
        {DDS_DataWriterQos_initialize, DDS_DataWriterQos_finalize, DDS_DataWriterQos_equals, DDS_DataWriterQos_save},
        {{"service", [](DDS_DataWriterQos *q) { q->service.kind = DDS_ROUTING_SERVICE_QOS; }},
         {"publication_name", [](DDS_DataWriterQos *q) { nameEntity(&q->publication_name); }},
         {"type_support.plugin_data", [](DDS_DataWriterQos *q) { q->type_support.plugin_data = &g_pluginData; }},
         {"type_support.cdr_padding_kind",
          [](DDS_DataWriterQos *q) { q->type_support.cdr_padding_kind = DDS_NOT_SET_CDR_PADDING; }}});
    expectComparedOnly<DDS_DataReaderQos>(
        {DDS_DataReaderQos_initialize, DDS_DataReaderQos_finalize, DDS_DataReaderQos_equals, DDS_DataReaderQos_save},
        {{"type_consistency", [](DDS_DataReaderQos *q) { q->type_consistency.kind = DDS_DISALLOW_TYPE_COERCION; }},
         {"service", [](DDS_DataReaderQos *q) { q->service.kind = DDS_ROUTING_SERVICE_QOS; }},
         {"subscription_name", [](DDS_DataReaderQos *q) { nameEntity(&q->subscription_name); }},
         {"type_support.plugin_data", [](DDS_DataReaderQos *q) { q->type_support.plugin_data = &g_pluginData; }}});
}

TEST(EntityQosComparedMembers, Participant)
{
    expectComparedOnly<DDS_DomainParticipantQos>(
        {DDS_DomainParticipantQos_initialize, DDS_DomainParticipantQos_finalize, DDS_DomainParticipantQos_equals,
         DDS_DomainParticipantQos_save},
        {{"exclusive_area.level", [](DDS_DomainParticipantQos *q) { q->exclusive_area.level = 7; }},
         {"service", [](DDS_DomainParticipantQos *q) { q->service.kind = DDS_ROUTING_SERVICE_QOS; }},
         {"protocol", [](DDS_DomainParticipantQos *q) { q->protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE; }},
         {"type_support.plugin_data",
          [](DDS_DomainParticipantQos *q) { q->type_support.plugin_data = &g_pluginData; }}});
}

} // namespace
