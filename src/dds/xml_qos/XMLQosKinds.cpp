/* The entity kinds a QoS element can hold: their records, operations and policy places. */

#include <string.h>

#include "dds/qos/QosPolicyId.h"
#include "dds/xml_qos/XMLQosI.h"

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
#define DDS_XML_QOS_KIND_ADAPTERS(PREFIX, TYPE)                                                             \
    static DDS_Boolean PREFIX##_initialize(void *qos)                                                       \
    {                                                                                                       \
        return TYPE##_initialize((TYPE *)qos) == DDS_RETCODE_OK;                                            \
    }                                                                                                       \
    static DDS_Boolean PREFIX##_getDefault(void *qos)                                                       \
    {                                                                                                       \
        return DDS_XMLQosKind_fill(TYPE##_get_defaultI, (TYPE *)qos);                                       \
    }                                                                                                       \
    static void PREFIX##_finalize(void *qos)                                                                \
    {                                                                                                       \
        (void)TYPE##_finalize((TYPE *)qos);                                                                 \
    }                                                                                                       \
    static DDS_Boolean PREFIX##_copy(void *out, const void *in)                                             \
    {                                                                                                       \
        return TYPE##_copy((TYPE *)out, (const TYPE *)in) == DDS_RETCODE_OK;                                \
    }                                                                                                       \
    static DDS_Boolean PREFIX##_copyOver(void *out, const void *in, const void *unchanged)                  \
    {                                                                                                       \
        return TYPE##_copy_overI((TYPE *)out, (const TYPE *)in, (const TYPE *)unchanged) == DDS_RETCODE_OK; \
    }                                                                                                       \
    static DDS_Boolean PREFIX##_equals(const void *left, const void *right)                                 \
    {                                                                                                       \
        return TYPE##_equals((const TYPE *)left, (const TYPE *)right);                                      \
    }

#define DDS_XML_QOS_KIND_OPS(TAG, PREFIX, TYPE)                                                        \
    {                                                                                                  \
        TAG, sizeof(TYPE), PREFIX##_initialize, PREFIX##_getDefault, PREFIX##_finalize, PREFIX##_copy, \
            PREFIX##_copyOver, PREFIX##_equals                                                         \
    }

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
    DDS_XML_QOS_PLACE(DDS_TopicQos, DDS_TOPICDATA_QOS_POLICY_ID, topic_data),
    DDS_XML_QOS_PLACE(DDS_TopicQos, DDS_DURABILITY_QOS_POLICY_ID, durability),
    DDS_XML_QOS_PLACE(DDS_TopicQos, DDS_DURABILITYSERVICE_QOS_POLICY_ID, durability_service),
    DDS_XML_QOS_PLACE(DDS_TopicQos, DDS_DEADLINE_QOS_POLICY_ID, deadline),
    DDS_XML_QOS_PLACE(DDS_TopicQos, DDS_LATENCYBUDGET_QOS_POLICY_ID, latency_budget),
    DDS_XML_QOS_PLACE(DDS_TopicQos, DDS_LIVELINESS_QOS_POLICY_ID, liveliness),
    DDS_XML_QOS_PLACE(DDS_TopicQos, DDS_RELIABILITY_QOS_POLICY_ID, reliability),
    DDS_XML_QOS_PLACE(DDS_TopicQos, DDS_DESTINATIONORDER_QOS_POLICY_ID, destination_order),
    DDS_XML_QOS_PLACE(DDS_TopicQos, DDS_HISTORY_QOS_POLICY_ID, history),
    DDS_XML_QOS_PLACE(DDS_TopicQos, DDS_RESOURCELIMITS_QOS_POLICY_ID, resource_limits),
    DDS_XML_QOS_PLACE(DDS_TopicQos, DDS_TRANSPORTPRIORITY_QOS_POLICY_ID, transport_priority),
    DDS_XML_QOS_PLACE(DDS_TopicQos, DDS_LIFESPAN_QOS_POLICY_ID, lifespan),
    DDS_XML_QOS_PLACE(DDS_TopicQos, DDS_OWNERSHIP_QOS_POLICY_ID, ownership),
    DDS_XML_QOS_PLACE(DDS_TopicQos, DDS_DATA_REPRESENTATION_QOS_POLICY_ID, representation),
};

static const DDS_XMLQosPolicyPlace DDS_XML_QOS_WRITER_PLACES[] = {
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_DURABILITY_QOS_POLICY_ID, durability),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_DURABILITYSERVICE_QOS_POLICY_ID, durability_service),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_DEADLINE_QOS_POLICY_ID, deadline),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_LATENCYBUDGET_QOS_POLICY_ID, latency_budget),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_LIVELINESS_QOS_POLICY_ID, liveliness),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_RELIABILITY_QOS_POLICY_ID, reliability),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_DESTINATIONORDER_QOS_POLICY_ID, destination_order),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_HISTORY_QOS_POLICY_ID, history),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_RESOURCELIMITS_QOS_POLICY_ID, resource_limits),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_TRANSPORTPRIORITY_QOS_POLICY_ID, transport_priority),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_LIFESPAN_QOS_POLICY_ID, lifespan),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_USERDATA_QOS_POLICY_ID, user_data),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_OWNERSHIP_QOS_POLICY_ID, ownership),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_OWNERSHIPSTRENGTH_QOS_POLICY_ID, ownership_strength),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_WRITERDATALIFECYCLE_QOS_POLICY_ID, writer_data_lifecycle),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_DATA_REPRESENTATION_QOS_POLICY_ID, representation),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_DATATAG_QOS_POLICY_ID, data_tags),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_DATAWRITERRESOURCELIMITS_QOS_POLICY_ID, writer_resource_limits),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_DATAWRITERPROTOCOL_QOS_POLICY_ID, protocol),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_TRANSPORTSELECTION_QOS_POLICY_ID, transport_selection),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_TRANSPORTUNICAST_QOS_POLICY_ID, unicast),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_TRANSPORTENCAPSULATION_QOS_POLICY_ID, encapsulation),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_PUBLISHMODE_QOS_POLICY_ID, publish_mode),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_PROPERTY_QOS_POLICY_ID, property),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_SERVICE_QOS_POLICY_ID, service),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_BATCH_QOS_POLICY_ID, batch),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_MULTICHANNEL_QOS_POLICY_ID, multi_channel),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_AVAILABILITY_QOS_POLICY_ID, availability),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_ENTITYNAME_QOS_POLICY_ID, publication_name),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_TOPICQUERYDISPATCH_QOS_POLICY_ID, topic_query_dispatch),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_TRANSFERMODE_QOS_POLICY_ID, transfer_mode),
    DDS_XML_QOS_PLACE(DDS_DataWriterQos, DDS_TYPESUPPORT_QOS_POLICY_ID, type_support),
};

static const DDS_XMLQosPolicyPlace DDS_XML_QOS_READER_PLACES[] = {
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_DURABILITY_QOS_POLICY_ID, durability),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_DEADLINE_QOS_POLICY_ID, deadline),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_LATENCYBUDGET_QOS_POLICY_ID, latency_budget),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_LIVELINESS_QOS_POLICY_ID, liveliness),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_RELIABILITY_QOS_POLICY_ID, reliability),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_DESTINATIONORDER_QOS_POLICY_ID, destination_order),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_HISTORY_QOS_POLICY_ID, history),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_RESOURCELIMITS_QOS_POLICY_ID, resource_limits),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_USERDATA_QOS_POLICY_ID, user_data),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_OWNERSHIP_QOS_POLICY_ID, ownership),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_TIMEBASEDFILTER_QOS_POLICY_ID, time_based_filter),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_READERDATALIFECYCLE_QOS_POLICY_ID, reader_data_lifecycle),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_DATA_REPRESENTATION_QOS_POLICY_ID, representation),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID, type_consistency),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_DATATAG_QOS_POLICY_ID, data_tags),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_DATAREADERRESOURCELIMITS_QOS_POLICY_ID, reader_resource_limits),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_DATAREADERPROTOCOL_QOS_POLICY_ID, protocol),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_TRANSPORTSELECTION_QOS_POLICY_ID, transport_selection),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_TRANSPORTUNICAST_QOS_POLICY_ID, unicast),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_TRANSPORTMULTICAST_QOS_POLICY_ID, multicast),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_TRANSPORTENCAPSULATION_QOS_POLICY_ID, encapsulation),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_PROPERTY_QOS_POLICY_ID, property),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_SERVICE_QOS_POLICY_ID, service),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_AVAILABILITY_QOS_POLICY_ID, availability),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_ENTITYNAME_QOS_POLICY_ID, subscription_name),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_TRANSPORTPRIORITY_QOS_POLICY_ID, transport_priority),
    DDS_XML_QOS_PLACE(DDS_DataReaderQos, DDS_TYPESUPPORT_QOS_POLICY_ID, type_support),
};

static const DDS_XMLQosPolicyPlace DDS_XML_QOS_PUBLISHER_PLACES[] = {
    DDS_XML_QOS_PLACE(DDS_PublisherQos, DDS_PRESENTATION_QOS_POLICY_ID, presentation),
    DDS_XML_QOS_PLACE(DDS_PublisherQos, DDS_PARTITION_QOS_POLICY_ID, partition),
    DDS_XML_QOS_PLACE(DDS_PublisherQos, DDS_GROUPDATA_QOS_POLICY_ID, group_data),
    DDS_XML_QOS_PLACE(DDS_PublisherQos, DDS_ENTITYFACTORY_QOS_POLICY_ID, entity_factory),
    DDS_XML_QOS_PLACE(DDS_PublisherQos, DDS_ASYNCHRONOUSPUBLISHER_QOS_POLICY_ID, asynchronous_publisher),
    DDS_XML_QOS_PLACE(DDS_PublisherQos, DDS_EXCLUSIVEAREA_QOS_POLICY_ID, exclusive_area),
    DDS_XML_QOS_PLACE(DDS_PublisherQos, DDS_ENTITYNAME_QOS_POLICY_ID, publisher_name),
};

static const DDS_XMLQosPolicyPlace DDS_XML_QOS_SUBSCRIBER_PLACES[] = {
    DDS_XML_QOS_PLACE(DDS_SubscriberQos, DDS_PRESENTATION_QOS_POLICY_ID, presentation),
    DDS_XML_QOS_PLACE(DDS_SubscriberQos, DDS_PARTITION_QOS_POLICY_ID, partition),
    DDS_XML_QOS_PLACE(DDS_SubscriberQos, DDS_GROUPDATA_QOS_POLICY_ID, group_data),
    DDS_XML_QOS_PLACE(DDS_SubscriberQos, DDS_ENTITYFACTORY_QOS_POLICY_ID, entity_factory),
    DDS_XML_QOS_PLACE(DDS_SubscriberQos, DDS_EXCLUSIVEAREA_QOS_POLICY_ID, exclusive_area),
    DDS_XML_QOS_PLACE(DDS_SubscriberQos, DDS_ENTITYNAME_QOS_POLICY_ID, subscriber_name),
};

static const DDS_XMLQosPolicyPlace DDS_XML_QOS_PARTICIPANT_PLACES[] = {
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, DDS_USERDATA_QOS_POLICY_ID, user_data),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, DDS_ENTITYFACTORY_QOS_POLICY_ID, entity_factory),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, DDS_WIREPROTOCOL_QOS_POLICY_ID, wire_protocol),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, DDS_TRANSPORTBUILTIN_QOS_POLICY_ID, transport_builtin),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, DDS_TRANSPORTUNICAST_QOS_POLICY_ID, default_unicast),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, DDS_DISCOVERY_QOS_POLICY_ID, discovery),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, DDS_DOMAINPARTICIPANTRESOURCELIMITS_QOS_POLICY_ID, resource_limits),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, DDS_EVENT_QOS_POLICY_ID, event),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, DDS_RECEIVERPOOL_QOS_POLICY_ID, receiver_pool),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, DDS_DATABASE_QOS_POLICY_ID, database),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, DDS_DISCOVERYCONFIG_QOS_POLICY_ID, discovery_config),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, DDS_EXCLUSIVEAREA_QOS_POLICY_ID, exclusive_area),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, DDS_PROPERTY_QOS_POLICY_ID, property),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, DDS_ENTITYNAME_QOS_POLICY_ID, participant_name),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, DDS_TRANSPORTMULTICASTMAPPING_QOS_POLICY_ID, multicast_mapping),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, DDS_SERVICE_QOS_POLICY_ID, service),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, DDS_DOMAINPARTICIPANTPROTOCOL_QOS_POLICY_ID, protocol),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantQos, DDS_TYPESUPPORT_QOS_POLICY_ID, type_support),
};

static const DDS_XMLQosPolicyPlace DDS_XML_QOS_FACTORY_PLACES[] = {
    DDS_XML_QOS_PLACE(DDS_DomainParticipantFactoryQos, DDS_ENTITYFACTORY_QOS_POLICY_ID, entity_factory),
    DDS_XML_QOS_PLACE(DDS_DomainParticipantFactoryQos, DDS_LOGGING_QOS_POLICY_ID, logging),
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

/* Each kind's first place of each policy, by the policy's slot: the handlers ask at nearly every tag. */
struct DDS_XMLQosPlaceSlots {
    int16_t rows[DDS_XML_QOS_KIND_COUNT][DDS_XML_QOS_POLICY_SLOT_COUNT]; /* -1: the kind has no such policy */
    DDS_XMLQosPlaceSlots()
    {
        for (int32_t kind = 0; kind < DDS_XML_QOS_KIND_COUNT; ++kind) {
            const DDS_XMLQosPlaceTable *table = &DDS_XML_QOS_PLACE_TABLES[kind];
            for (int16_t &row : rows[kind]) {
                row = -1;
            }
            for (size_t i = 0; i < table->count; ++i) {
                DDS_Long slot = DDS_QosPolicyId_to_indexI(table->places[i].policyId);
                if (slot >= 0 && slot < DDS_XML_QOS_POLICY_SLOT_COUNT && rows[kind][slot] < 0) {
                    rows[kind][slot] = (int16_t)i;
                }
            }
        }
    }
};

const DDS_XMLQosPolicyPlace *DDS_XMLQos_policyPlace(int32_t kind, int32_t policyId)
{
    if (kind < 0 || kind >= DDS_XML_QOS_KIND_COUNT) {
        return nullptr;
    }
    /*
     * Handlers ask for their policy at each of their child tags: the last
     * answer serves most questions without the slot search. Places are
     * constant, so a remembered one is never stale.
     */
    struct LastPlace {
        int32_t kind;
        int32_t policyId;
        const DDS_XMLQosPolicyPlace *place;
    };
    static thread_local LastPlace last = {-1, 0, nullptr};
    if (last.kind == kind && last.policyId == policyId) {
        return last.place;
    }
    const DDS_XMLQosPlaceTable *table = &DDS_XML_QOS_PLACE_TABLES[kind];
    DDS_Long slot = DDS_QosPolicyId_to_indexI(policyId);
    if (slot >= 0 && slot < DDS_XML_QOS_POLICY_SLOT_COUNT) {
        static const DDS_XMLQosPlaceSlots slots;
        int16_t row = slots.rows[kind][slot];
        last = {kind, policyId, row >= 0 ? &table->places[row] : nullptr};
        return last.place;
    }
    /* An id without a slot: no table row should have one, but a scan finds it if one does. */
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

/*
 * Each kind's record as its initialize leaves it, made once: initializing
 * allocates nothing (every list starts empty and owning), so a record is
 * initialized by copying these bytes.
 */
struct DDS_XMLQosInitializedRecords {
    DDS_XMLQosValue values[DDS_XML_QOS_KIND_COUNT];
    /*
     * The same records, except that every word a copy onto an initialized
     * record changes (a string the copy duplicates) holds its complement,
     * which no record holds: copyOver leaves alone only the members a copy
     * gives back unchanged.
     */
    DDS_XMLQosValue unchanged[DDS_XML_QOS_KIND_COUNT];
    DDS_Boolean made[DDS_XML_QOS_KIND_COUNT];
    DDS_Boolean compared[DDS_XML_QOS_KIND_COUNT];

    DDS_XMLQosInitializedRecords()
    {
        memset(this, 0, sizeof(*this));
        for (int32_t kind = 0; kind < DDS_XML_QOS_KIND_COUNT; ++kind) {
            const DDS_XMLQosKindOps *ops = &DDS_XML_QOS_KINDS[kind];
            made[kind] = ops->size != 0 && ops->initialize(&values[kind]);
            if (!made[kind] || ops->size % sizeof(uint64_t) != 0) {
                continue;
            }
            DDS_XMLQosValue *copy = (DDS_XMLQosValue *)(void *)&unchanged[kind];
            memcpy((void *)copy, &values[kind], ops->size);
            if (!ops->copy(copy, &values[kind])) {
                ops->finalize(copy);
                memset((void *)copy, 0, sizeof(*copy));
                continue;
            }
            uint64_t changed[sizeof(DDS_XMLQosValue) / sizeof(uint64_t)];
            memcpy(changed, copy, ops->size);
            ops->finalize(copy);
            const uint64_t *initialized = (const uint64_t *)(const void *)&values[kind];
            uint64_t *words = (uint64_t *)(void *)copy;
            for (size_t w = 0; w < ops->size / sizeof(uint64_t); ++w) {
                words[w] = changed[w] == initialized[w] ? initialized[w] : ~initialized[w];
            }
            compared[kind] = DDS_BOOLEAN_TRUE;
        }
    }
};

static const DDS_XMLQosInitializedRecords &DDS_XMLQos_initializedRecords()
{
    static const DDS_XMLQosInitializedRecords records;
    return records;
}

DDS_Boolean DDS_XMLQos_initializeRecord(int32_t kind, void *record)
{
    if (kind < 0 || kind >= DDS_XML_QOS_KIND_COUNT) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_XMLQosInitializedRecords &records = DDS_XMLQos_initializedRecords();
    if (!records.made[kind]) {
        return DDS_XML_QOS_KINDS[kind].initialize(record);
    }
    memcpy(record, &records.values[kind], DDS_XML_QOS_KINDS[kind].size);
    return DDS_BOOLEAN_TRUE;
}

const void *DDS_XMLQos_initializedRecord(int32_t kind)
{
    if (kind < 0 || kind >= DDS_XML_QOS_KIND_COUNT) {
        return nullptr;
    }
    const DDS_XMLQosInitializedRecords &records = DDS_XMLQos_initializedRecords();
    return records.made[kind] ? &records.values[kind] : nullptr;
}

const void *DDS_XMLQos_unchangedRecord(int32_t kind)
{
    if (kind < 0 || kind >= DDS_XML_QOS_KIND_COUNT) {
        return nullptr;
    }
    const DDS_XMLQosInitializedRecords &records = DDS_XMLQos_initializedRecords();
    return records.compared[kind] ? &records.unchanged[kind] : nullptr;
}
