#include "dds/qos/EntityQosSave.h"

#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/EntityQosCommon.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SubscriberQos.h"
#include "dds/qos/TopicQos.h"

/* What the save needs of each kind of QoS record. */
struct DDS_EntityQosKindOperations {
    size_t size;
    DDS_EntityQosMemberFunction initialize;
    DDS_EntityQosMemberFunction getDefault;
    DDS_EntityQosMemberFunction finalize;
    void (*copyFromTopic)(void *qos, const DDS_TopicQos *topic); /* writers and readers only */
    DDS_EntityQosSaveFunction save;
};

template <typename Q, void (*COPY)(Q *, const DDS_TopicQos *)>
void DDS_EntityQos_copyFromTopicAdapter(void *qos, const DDS_TopicQos *topic)
{
    COPY(static_cast<Q *>(qos), topic);
}

#define DDS_ENTITY_QOS_KIND_ROW(Q, COPY_FROM_TOPIC)                                                              \
    {sizeof(Q), &DDS_EntityQos_memberAdapter<Q##_initialize>, &DDS_EntityQos_memberAdapter<Q##_get_defaultI>,   \
     &DDS_EntityQos_memberAdapter<Q##_finalize>, COPY_FROM_TOPIC, &DDS_EntityQos_saveAdapter<Q, Q##_save>}
#define DDS_ENTITY_QOS_ENDPOINT_KIND_ROW(Q) \
    DDS_ENTITY_QOS_KIND_ROW(Q, (&DDS_EntityQos_copyFromTopicAdapter<Q, Q##_copy_from_topic_qosI>))

/* Indexed by DDS_EntityQosKind. */
static const DDS_EntityQosKindOperations DDS_EntityQos_g_kinds[] = {
    DDS_ENTITY_QOS_KIND_ROW(DDS_DomainParticipantQos, nullptr),
    DDS_ENTITY_QOS_KIND_ROW(DDS_TopicQos, nullptr),
    DDS_ENTITY_QOS_KIND_ROW(DDS_PublisherQos, nullptr),
    DDS_ENTITY_QOS_KIND_ROW(DDS_SubscriberQos, nullptr),
    DDS_ENTITY_QOS_ENDPOINT_KIND_ROW(DDS_DataWriterQos),
    DDS_ENTITY_QOS_ENDPOINT_KIND_ROW(DDS_DataReaderQos),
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
