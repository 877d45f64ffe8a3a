#include "dds/qos/EntityQosSave.h"

#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SubscriberQos.h"
#include "dds/qos/TopicQos.h"

/* What the save needs of each kind of QoS record. */
struct DDS_EntityQosKindOperations {
    size_t size;
    DDS_ReturnCode_t (*initialize)(void *qos);
    void (*getDefault)(void *qos);
    void (*finalize)(void *qos);
    void (*copyFromTopic)(void *qos, const DDS_TopicQos *topic); /* writers and readers only */
    void (*save)(const void *qos, const void *base, QELXMLSaveContext *context);
};

template <typename Q, DDS_ReturnCode_t (*INITIALIZE)(Q *)>
DDS_ReturnCode_t DDS_EntityQos_initializeAdapter(void *qos)
{
    return INITIALIZE(static_cast<Q *>(qos));
}

template <typename Q, DDS_ReturnCode_t (*GET_DEFAULT)(Q *)>
void DDS_EntityQos_getDefaultAdapter(void *qos)
{
    GET_DEFAULT(static_cast<Q *>(qos));
}

template <typename Q, void (*GET_DEFAULT)(Q *)>
void DDS_EntityQos_getDefaultInPlaceAdapter(void *qos)
{
    GET_DEFAULT(static_cast<Q *>(qos));
}

template <typename Q, DDS_ReturnCode_t (*FINALIZE)(Q *)>
void DDS_EntityQos_finalizeAdapter(void *qos)
{
    FINALIZE(static_cast<Q *>(qos));
}

template <typename Q, void (*COPY)(Q *, const DDS_TopicQos *)>
void DDS_EntityQos_copyFromTopicAdapter(void *qos, const DDS_TopicQos *topic)
{
    COPY(static_cast<Q *>(qos), topic);
}

template <typename Q, void (*SAVE)(const Q *, const Q *, QELXMLSaveContext *)>
void DDS_EntityQos_saveKindAdapter(const void *qos, const void *base, QELXMLSaveContext *context)
{
    SAVE(static_cast<const Q *>(qos), static_cast<const Q *>(base), context);
}

#define DDS_ENTITY_QOS_KIND_ROW(Q, GET_DEFAULT, COPY_FROM_TOPIC)                                                \
    {sizeof(Q), &DDS_EntityQos_initializeAdapter<Q, Q##_initialize>, GET_DEFAULT,                              \
     &DDS_EntityQos_finalizeAdapter<Q, Q##_finalize>, COPY_FROM_TOPIC, &DDS_EntityQos_saveKindAdapter<Q, Q##_save>}

/* Indexed by DDS_EntityQosKind. */
static const DDS_EntityQosKindOperations DDS_EntityQos_g_kinds[] = {
    DDS_ENTITY_QOS_KIND_ROW(DDS_DomainParticipantQos,
                            (&DDS_EntityQos_getDefaultAdapter<DDS_DomainParticipantQos,
                                                              DDS_DomainParticipantQos_get_defaultI>),
                            nullptr),
    DDS_ENTITY_QOS_KIND_ROW(DDS_TopicQos, (&DDS_EntityQos_getDefaultAdapter<DDS_TopicQos, DDS_TopicQos_get_defaultI>),
                            nullptr),
    DDS_ENTITY_QOS_KIND_ROW(DDS_PublisherQos,
                            (&DDS_EntityQos_getDefaultInPlaceAdapter<DDS_PublisherQos, DDS_PublisherQos_get_defaultI>),
                            nullptr),
    DDS_ENTITY_QOS_KIND_ROW(DDS_SubscriberQos,
                            (&DDS_EntityQos_getDefaultInPlaceAdapter<DDS_SubscriberQos, DDS_SubscriberQos_get_defaultI>),
                            nullptr),
    DDS_ENTITY_QOS_KIND_ROW(DDS_DataWriterQos,
                            (&DDS_EntityQos_getDefaultAdapter<DDS_DataWriterQos, DDS_DataWriterQos_get_defaultI>),
                            (&DDS_EntityQos_copyFromTopicAdapter<DDS_DataWriterQos,
                                                                 DDS_DataWriterQos_copy_from_topic_qosI>)),
    DDS_ENTITY_QOS_KIND_ROW(DDS_DataReaderQos,
                            (&DDS_EntityQos_getDefaultAdapter<DDS_DataReaderQos, DDS_DataReaderQos_get_defaultI>),
                            (&DDS_EntityQos_copyFromTopicAdapter<DDS_DataReaderQos,
                                                                 DDS_DataReaderQos_copy_from_topic_qosI>)),
};

/* Room for the largest record a temporary base may be. */
union DDS_EntityQosAnyRecord {
    DDS_DomainParticipantQos participant;
    DDS_TopicQos topic;
    DDS_PublisherQos publisher;
    DDS_SubscriberQos subscriber;
    DDS_DataWriterQos writer;
    DDS_DataReaderQos reader;
};

static const DDS_EntityQosKindOperations *DDS_EntityQos_kindOperations(DDS_Long kind)
{
    if (kind < 0 || kind >= (DDS_Long)(sizeof(DDS_EntityQos_g_kinds) / sizeof(DDS_EntityQos_g_kinds[0])) ||
        DDS_EntityQos_g_kinds[kind].save == nullptr) {
        return nullptr;
    }
    return &DDS_EntityQos_g_kinds[kind];
}

void DDS_EntityQos_save_against_inheritedI(DDS_Long kind, const void *qos, DDS_Long inheritedKind,
                                           const void *inheritedQos, QELXMLSaveContext *context)
{
    const DDS_EntityQosKindOperations *operations = DDS_EntityQos_kindOperations(kind);
    if (operations == nullptr || qos == nullptr || context == nullptr || context->error) {
        return;
    }
    if (inheritedQos == nullptr) {
        inheritedKind = DDS_ENTITY_QOS_KIND_NONE;
    }
    if (inheritedKind == kind) {
        operations->save(qos, inheritedQos, context);
        return;
    }
    const bool endpoint = operations->copyFromTopic != nullptr;
    const bool fromTopic = endpoint && inheritedKind == DDS_ENTITY_QOS_KIND_TOPIC;
    if (endpoint && !fromTopic && inheritedKind != DDS_ENTITY_QOS_KIND_NONE) {
        /* An endpoint inheriting from an unrelated kind has nothing to compare with. */
        operations->save(qos, nullptr, context);
        return;
    }
    DDS_EntityQosAnyRecord base;
    operations->initialize(&base);
    if (fromTopic) {
        operations->copyFromTopic(&base, static_cast<const DDS_TopicQos *>(inheritedQos));
    } else {
        operations->getDefault(&base);
    }
    operations->save(qos, &base, context);
    operations->finalize(&base);
}
