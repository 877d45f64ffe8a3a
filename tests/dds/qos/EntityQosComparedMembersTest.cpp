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

/* One setting offering encapsulation id on the "udpv4" transport. */
void encapsulate(DDS_TransportEncapsulationQosPolicy *policy, DDS_EncapsulationId_t id)
{
    ASSERT_TRUE(DDS_TransportEncapsulationSettingsSeq_ensure_length(&policy->value, 1, 1));
    DDS_TransportEncapsulationSettings_t *setting =
        DDS_TransportEncapsulationSettingsSeq_get_reference(&policy->value, 0);
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&setting->transports, 1, 1));
    *DDS_StringSeq_get_reference(&setting->transports, 0) = DDS_String_dup("udpv4");
    ASSERT_TRUE(DDS_EncapsulationIdSeq_ensure_length(&setting->encapsulations, 1, 1));
    *DDS_EncapsulationIdSeq_get_reference(&setting->encapsulations, 0) = id;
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
          [](DDS_DataWriterQos *q) { q->type_support.cdr_padding_kind = DDS_NOT_SET_CDR_PADDING; }},
         {"encapsulation", [](DDS_DataWriterQos *q) { encapsulate(&q->encapsulation, 1); }}});
    expectComparedOnly<DDS_DataReaderQos>(
        {DDS_DataReaderQos_initialize, DDS_DataReaderQos_finalize, DDS_DataReaderQos_equals, DDS_DataReaderQos_save},
        {{"type_consistency", [](DDS_DataReaderQos *q) { q->type_consistency.kind = DDS_DISALLOW_TYPE_COERCION; }},
         {"service", [](DDS_DataReaderQos *q) { q->service.kind = DDS_ROUTING_SERVICE_QOS; }},
         {"subscription_name", [](DDS_DataReaderQos *q) { nameEntity(&q->subscription_name); }},
         {"type_support.plugin_data", [](DDS_DataReaderQos *q) { q->type_support.plugin_data = &g_pluginData; }},
         {"encapsulation", [](DDS_DataReaderQos *q) { encapsulate(&q->encapsulation, 1); }}});
}

TEST(EntityQosComparedMembers, Participant)
{
    expectComparedOnly<DDS_DomainParticipantQos>(
        {DDS_DomainParticipantQos_initialize, DDS_DomainParticipantQos_finalize, DDS_DomainParticipantQos_equals,
         DDS_DomainParticipantQos_save},
        {{"exclusive_area.level", [](DDS_DomainParticipantQos *q) { q->exclusive_area.level = 7; }},
         {"service", [](DDS_DomainParticipantQos *q) { q->service.kind = DDS_ROUTING_SERVICE_QOS; }},
         {"protocol", [](DDS_DomainParticipantQos *q) { q->protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE; }},
         {"type_support.plugin_data", [](DDS_DomainParticipantQos *q) { q->type_support.plugin_data = &g_pluginData; }},
         {"multicast_mapping", [](DDS_DomainParticipantQos *q) {
              ASSERT_TRUE(DDS_TransportMulticastMappingSeq_ensure_length(&q->multicast_mapping.value, 1, 1));
              DDS_TransportMulticastMappingSeq_get_reference(&q->multicast_mapping.value, 0)->addresses =
                  DDS_String_dup("239.255.0.1");
          }}});
}

} // namespace
