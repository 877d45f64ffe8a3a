/* The entity kinds a QoS element can hold: their records, operations and policy places. */

#include <string.h>

#include "dds/xml_qos/XMLQosInternal.h"

#define DDS_XML_QOS_PLACE(TYPE, ID, MEMBER) \
    {(ID), (uint32_t)offsetof(TYPE, MEMBER), (uint32_t)sizeof(((TYPE *)nullptr)->MEMBER)}

/* Default fills that report a result, and those that report nothing. */
template <typename Q>
static DDS_Boolean DDS_XMLQosKind_fill(DDS_ReturnCode_t (*fill)(Q *), Q *qos)
{
    return fill(qos) == DDS_RETCODE_OK;
}

template <typename Q>
static DDS_Boolean DDS_XMLQosKind_fill(void (*fill)(Q *), Q *qos)
{
    fill(qos);
    return DDS_BOOLEAN_TRUE;
}

/* Adapters from the typed record operations to the engine's untyped ones. */
#define DDS_XML_QOS_KIND_ADAPTERS(PREFIX, TYPE)                                                          \
    static DDS_Boolean PREFIX##_initialize(void *qos) { return TYPE##_initialize((TYPE *)qos) == DDS_RETCODE_OK; } \
    static DDS_Boolean PREFIX##_getDefault(void *qos) { return DDS_XMLQosKind_fill(TYPE##_get_defaultI, (TYPE *)qos); } \
    static void PREFIX##_finalize(void *qos) { (void)TYPE##_finalize((TYPE *)qos); }                     \
    static DDS_Boolean PREFIX##_copy(void *out, const void *in)                                          \
    {                                                                                                    \
        return TYPE##_copy((TYPE *)out, (const TYPE *)in) == DDS_RETCODE_OK;                             \
    }

#define DDS_XML_QOS_KIND_OPS(TAG, PREFIX, TYPE) \
    {TAG, sizeof(TYPE), PREFIX##_initialize, PREFIX##_getDefault, PREFIX##_finalize, PREFIX##_copy}

DDS_XML_QOS_KIND_ADAPTERS(DDS_XMLQosKind_topic, DDS_TopicQos)
DDS_XML_QOS_KIND_ADAPTERS(DDS_XMLQosKind_writer, DDS_DataWriterQos)
DDS_XML_QOS_KIND_ADAPTERS(DDS_XMLQosKind_reader, DDS_DataReaderQos)
DDS_XML_QOS_KIND_ADAPTERS(DDS_XMLQosKind_publisher, DDS_PublisherQos)
DDS_XML_QOS_KIND_ADAPTERS(DDS_XMLQosKind_subscriber, DDS_SubscriberQos)
DDS_XML_QOS_KIND_ADAPTERS(DDS_XMLQosKind_participant, DDS_DomainParticipantQos)
DDS_XML_QOS_KIND_ADAPTERS(DDS_XMLQosKind_factory, DDS_DomainParticipantFactoryQos)

static const DDS_XMLQosKindOps DDS_XML_QOS_KINDS[DDS_XML_QOS_KIND_COUNT] = {
    DDS_XML_QOS_KIND_OPS("participant_qos", DDS_XMLQosKind_participant, DDS_DomainParticipantQos),
    DDS_XML_QOS_KIND_OPS("topic_qos", DDS_XMLQosKind_topic, DDS_TopicQos),
    DDS_XML_QOS_KIND_OPS("publisher_qos", DDS_XMLQosKind_publisher, DDS_PublisherQos),
    DDS_XML_QOS_KIND_OPS("subscriber_qos", DDS_XMLQosKind_subscriber, DDS_SubscriberQos),
    DDS_XML_QOS_KIND_OPS("datawriter_qos", DDS_XMLQosKind_writer, DDS_DataWriterQos),
    DDS_XML_QOS_KIND_OPS("datareader_qos", DDS_XMLQosKind_reader, DDS_DataReaderQos),
    DDS_XML_QOS_KIND_OPS("participant_factory_qos", DDS_XMLQosKind_factory, DDS_DomainParticipantFactoryQos),
};

const DDS_XMLQosKindOps *DDS_XMLQos_kindOps(int32_t kind)
{
    if (kind < 0 || kind >= DDS_XML_QOS_KIND_COUNT) {
        return nullptr;
    }
    return &DDS_XML_QOS_KINDS[kind];
}

const char *DDS_XMLQos_kindName(int32_t kind)
{
    const DDS_XMLQosKindOps *ops = DDS_XMLQos_kindOps(kind);
    return ops != nullptr ? ops->tag : "unknown";
}

size_t DDS_XMLQos_kindQosSize(int32_t kind)
{
    const DDS_XMLQosKindOps *ops = DDS_XMLQos_kindOps(kind);
    return ops != nullptr ? ops->size : 0;
}

/* Policy places, one table per kind, in record order. */
static const DDS_XMLQosPolicyPlace DDS_XML_QOS_TOPIC_PLACES[] = {
    DDS_XML_QOS_PLACE(DDS_TopicQos, 18, topic_data),
    DDS_XML_QOS_PLACE(DDS_TopicQos, 2, durability),
    DDS_XML_QOS_PLACE(DDS_TopicQos, 22, durability_service),
    DDS_XML_QOS_PLACE(DDS_TopicQos, 4, deadline),
    DDS_XML_QOS_PLACE(DDS_TopicQos, 5, latency_budget),
    DDS_XML_QOS_PLACE(DDS_TopicQos, 8, liveliness),
    DDS_XML_QOS_PLACE(DDS_TopicQos, 11, reliability),
    DDS_XML_QOS_PLACE(DDS_TopicQos, 12, destination_order),
    DDS_XML_QOS_PLACE(DDS_TopicQos, 13, history),
    DDS_XML_QOS_PLACE(DDS_TopicQos, 14, resource_limits),
    DDS_XML_QOS_PLACE(DDS_TopicQos, 20, transport_priority),
    DDS_XML_QOS_PLACE(DDS_TopicQos, 21, lifespan),
    DDS_XML_QOS_PLACE(DDS_TopicQos, 6, ownership),
    DDS_XML_QOS_PLACE(DDS_TopicQos, 23, representation),
};

static const DDS_XMLQosPolicyPlace DDS_XML_QOS_WRITER_PLACES[] = {
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 2, durability),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 22, durability_service),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 4, deadline),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 5, latency_budget),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 8, liveliness),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 11, reliability),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 12, destination_order),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 13, history),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 14, resource_limits),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 20, transport_priority),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 21, lifespan),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 1, user_data),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 6, ownership),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 7, ownership_strength),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 16, writer_data_lifecycle),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 23, representation),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 25, data_tags),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 1004, writer_resource_limits),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 1006, protocol),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 1015, transport_selection),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 1016, unicast),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 1030, encapsulation),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 1021, publish_mode),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 1020, property),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 1025, service),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 1026, batch),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 1028, multi_channel),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 1035, availability),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 1023, publication_name),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 1038, topic_query_dispatch),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 1039, transfer_mode),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, 1019, type_support),
};

static const DDS_XMLQosPolicyPlace DDS_XML_QOS_READER_PLACES[] = {
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 2, durability),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 4, deadline),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 5, latency_budget),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 8, liveliness),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 11, reliability),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 12, destination_order),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 13, history),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 14, resource_limits),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 1, user_data),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 6, ownership),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 9, time_based_filter),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 17, reader_data_lifecycle),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 23, representation),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 24, type_consistency),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 25, data_tags),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 1003, reader_resource_limits),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 1005, protocol),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 1015, transport_selection),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 1016, unicast),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 1017, multicast),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 1030, encapsulation),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 1020, property),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 1025, service),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 1035, availability),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 1023, subscription_name),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 20, transport_priority),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, 1019, type_support),
};

static const DDS_XMLQosPolicyPlace DDS_XML_QOS_PUBLISHER_PLACES[] = {
    DDS_XML_QOS_PLACE(DDS_PublisherQos, 3, presentation),
    DDS_XML_QOS_PLACE(DDS_PublisherQos, 10, partition),
    DDS_XML_QOS_PLACE(DDS_PublisherQos, 19, group_data),
    DDS_XML_QOS_PLACE(DDS_PublisherQos, 15, entity_factory),
    DDS_XML_QOS_PLACE(DDS_PublisherQos, 1022, asynchronous_publisher),
    DDS_XML_QOS_PLACE(DDS_PublisherQos, 1012, exclusive_area),
    DDS_XML_QOS_PLACE(DDS_PublisherQos, 1023, publisher_name),
};

static const DDS_XMLQosPolicyPlace DDS_XML_QOS_SUBSCRIBER_PLACES[] = {
    DDS_XML_QOS_PLACE(DDS_SubscriberQos, 3, presentation),
    DDS_XML_QOS_PLACE(DDS_SubscriberQos, 10, partition),
    DDS_XML_QOS_PLACE(DDS_SubscriberQos, 19, group_data),
    DDS_XML_QOS_PLACE(DDS_SubscriberQos, 15, entity_factory),
    DDS_XML_QOS_PLACE(DDS_SubscriberQos, 1012, exclusive_area),
    DDS_XML_QOS_PLACE(DDS_SubscriberQos, 1023, subscriber_name),
};

static const DDS_XMLQosPolicyPlace DDS_XML_QOS_PARTICIPANT_PLACES[] = {
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, 1, user_data),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, 15, entity_factory),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, 1000, wire_protocol),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, 1018, transport_builtin),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, 1016, default_unicast),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, 1001, discovery),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, 1007, resource_limits),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, 1008, event),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, 1010, receiver_pool),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, 1009, database),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, 1011, discovery_config),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, 1012, exclusive_area),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, 1020, property),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, 1023, participant_name),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, 1036, multicast_mapping),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, 1025, service),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, 1034, protocol),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, 1019, type_support),
};

static const DDS_XMLQosPolicyPlace DDS_XML_QOS_FACTORY_PLACES[] = {
    DDS_XML_QOS_PLACE(DDS_DomainParticipantFactoryQos, 15, entity_factory),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantFactoryQos, 1037, logging),
};

struct DDS_XMLQosPlaceTable {
    const DDS_XMLQosPolicyPlace *places;
    size_t count;
};

#define DDS_XML_QOS_PLACES(ARRAY) {ARRAY, sizeof(ARRAY) / sizeof(ARRAY[0])}

static const DDS_XMLQosPlaceTable DDS_XML_QOS_PLACE_TABLES[DDS_XML_QOS_KIND_COUNT] = {
    DDS_XML_QOS_PLACES(DDS_XML_QOS_PARTICIPANT_PLACES),
    DDS_XML_QOS_PLACES(DDS_XML_QOS_TOPIC_PLACES),
    DDS_XML_QOS_PLACES(DDS_XML_QOS_PUBLISHER_PLACES),
    DDS_XML_QOS_PLACES(DDS_XML_QOS_SUBSCRIBER_PLACES),
    DDS_XML_QOS_PLACES(DDS_XML_QOS_WRITER_PLACES),
    DDS_XML_QOS_PLACES(DDS_XML_QOS_READER_PLACES),
    DDS_XML_QOS_PLACES(DDS_XML_QOS_FACTORY_PLACES),
};

const DDS_XMLQosPolicyPlace *DDS_XMLQos_policyPlace(int32_t kind, int32_t policyId)
{
    if (kind < 0 || kind >= DDS_XML_QOS_KIND_COUNT) {
        return nullptr;
    }
    const DDS_XMLQosPlaceTable *table = &DDS_XML_QOS_PLACE_TABLES[kind];
    for (size_t i = 0; i < table->count; ++i) {
        if (table->places[i].policyId == policyId) {
            return &table->places[i];
        }
    }
    return nullptr;
}

const DDS_XMLQosPolicyPlace *DDS_XMLQos_policyAt(int32_t kind, uint32_t position)
{
    if (kind < 0 || kind >= DDS_XML_QOS_KIND_COUNT) {
        return nullptr;
    }
    const DDS_XMLQosPlaceTable *table = &DDS_XML_QOS_PLACE_TABLES[kind];
    for (size_t i = 0; i < table->count; ++i) {
        const DDS_XMLQosPolicyPlace *place = &table->places[i];
        if (position >= place->offset && position - place->offset < place->size) {
            return place;
        }
    }
    return nullptr;
}

void DDS_XMLQos_copyFromTopicQos(int32_t kind, void *qos, const DDS_TopicQos *topicQos)
{
    if (kind == DDS_XML_DATAWRITER_QOS) {
        DDS_DataWriterQos_copy_from_topic_qosI((DDS_DataWriterQos *)qos, topicQos);
    }
    if (kind == DDS_XML_DATAREADER_QOS) {
        DDS_DataReaderQos_copy_from_topic_qosI((DDS_DataReaderQos *)qos, topicQos);
    }
}

/* Filled on first use, never changed afterwards; the tree's lookups answer with them. */
struct DDS_XMLQosLibraryDefaults {
    DDS_XMLQosValue values[DDS_XML_QOS_KIND_COUNT];
    DDS_Boolean filled[DDS_XML_QOS_KIND_COUNT];

    DDS_XMLQosLibraryDefaults()
    {
        memset(this, 0, sizeof(*this));
        for (int32_t kind = 0; kind < DDS_XML_QOS_KIND_COUNT; ++kind) {
            const DDS_XMLQosKindOps *ops = &DDS_XML_QOS_KINDS[kind];
            if (ops->size != 0 && ops->initialize(&values[kind])) {
                (void)ops->getDefault(&values[kind]);
                filled[kind] = DDS_BOOLEAN_TRUE;
            }
        }
    }

    ~DDS_XMLQosLibraryDefaults()
    {
        for (int32_t kind = 0; kind < DDS_XML_QOS_KIND_COUNT; ++kind) {
            if (filled[kind]) {
                DDS_XML_QOS_KINDS[kind].finalize(&values[kind]);
            }
        }
    }
};

const void *DDS_XMLQos_libraryDefaultQos(int32_t kind)
{
    static const DDS_XMLQosLibraryDefaults defaults;
    if (kind < 0 || kind >= DDS_XML_QOS_KIND_COUNT || !defaults.filled[kind]) {
        return nullptr;
    }
    return &defaults.values[kind];
}
