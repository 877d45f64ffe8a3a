#include "dds/qos/DataWriterQos.h"

#include "dds/qos/EntityQosCommon.h"
#include "dds/qos/EntityQosOwnedMembers.h"
#include "dds/qos/TopicQos.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_PUBLICATION);

/*
 * Initialisation, defaults, release and deep copy of a writer's QoS. The
 * static initializer already leaves every sequence empty and owning, so a
 * record from it can be finalized, copied or defaulted at once.
 */

static const DDS_DataWriterQos DDS_DataWriterQos_g_initializer = DDS_DataWriterQos_INITIALIZER;

/* The members that own memory, in the order they are prepared and released. */
static const DDS_EntityQosOwnedMember DDS_DataWriterQos_g_ownedMembers[] = {
    DDS_ENTITY_QOS_OWNED(DDS_DataWriterQos, user_data, DDS_UserDataQosPolicy_initialize,
                         DDS_UserDataQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED_VALUE(DDS_DataWriterQos, transport_selection, enabled_transports, DDS_StringSeq_initialize,
                               DDS_TransportSelectionQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED_VALUE(DDS_DataWriterQos, unicast, value, DDS_TransportUnicastSettingsSeq_initialize,
                               DDS_TransportUnicastQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED_VALUE(DDS_DataWriterQos, encapsulation, value,
                               DDS_TransportEncapsulationSettingsSeq_initialize,
                               DDS_TransportEncapsulationQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED(DDS_DataWriterQos, publish_mode, DDS_PublishModeQosPolicy_initialize,
                         DDS_PublishModeQosPolicy_finalize),
    DDS_ENTITY_QOS_FINALIZED(DDS_DataWriterQos, data_tags, DDS_DataTags_finalize),
    DDS_ENTITY_QOS_OWNED(DDS_DataWriterQos, property, DDS_PropertyQosPolicy_initialize, DDS_PropertyQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED(DDS_DataWriterQos, availability, DDS_AvailabilityQosPolicy_initialize,
                         DDS_AvailabilityQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED(DDS_DataWriterQos, multi_channel, DDS_MultiChannelQosPolicy_initialize,
                         DDS_MultiChannelQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED(DDS_DataWriterQos, publication_name, DDS_EntityNameQosPolicy_initialize,
                         DDS_EntityNameQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED(DDS_DataWriterQos, representation, DDS_DataRepresentationQosPolicy_initialize,
                         DDS_DataRepresentationQosPolicy_finalize),
};

DDS_ReturnCode_t DDS_DataWriterQos_initialize(DDS_DataWriterQos *self)
{
    return DDS_EntityQos_initialize_membersI(
        __func__, DDS_SUBMODULE_MASK_PUBLICATION, self, &DDS_DataWriterQos_g_initializer, sizeof(DDS_DataWriterQos),
        DDS_DataWriterQos_g_ownedMembers, DDS_QOS_COUNT_OF(DDS_DataWriterQos_g_ownedMembers));
}

DDS_ReturnCode_t DDS_DataWriterQos_finalize(DDS_DataWriterQos *self)
{
    return DDS_EntityQos_finalize_membersI(__func__, DDS_SUBMODULE_MASK_PUBLICATION, self,
                                           DDS_DataWriterQos_g_ownedMembers,
                                           DDS_QOS_COUNT_OF(DDS_DataWriterQos_g_ownedMembers));
}

const DDS_EntityQosOwnedMember *DDS_DataWriterQos_get_owned_membersI(size_t *count)
{
    *count = DDS_QOS_COUNT_OF(DDS_DataWriterQos_g_ownedMembers);
    return DDS_DataWriterQos_g_ownedMembers;
}

DDS_ReturnCode_t DDS_DataWriterQos_get_defaultI(DDS_DataWriterQos *self)
{
    const DDS_ReturnCode_t result = DDS_EntityQos_reset_membersI(
        __func__, DDS_SUBMODULE_MASK_PUBLICATION, self, &DDS_DataWriterQos_g_initializer, sizeof(DDS_DataWriterQos),
        DDS_DataWriterQos_g_ownedMembers, DDS_QOS_COUNT_OF(DDS_DataWriterQos_g_ownedMembers));
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    DDS_MultiChannelQosPolicy_det_default(&self->multi_channel);
    DDS_PublishModeQosPolicy_get_default(&self->publish_mode);
    if (!DDS_DataRepresentationQosPolicy_set_auto_onlyI(&self->representation)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "writer default data representation");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

/* Copy order: the plain blocks first, then the owning members interleaved with the remaining plain ones. */
static const DDS_EntityQosCopyStep DDS_DataWriterQos_g_copySteps[] = {
    DDS_ENTITY_QOS_PLAIN(DDS_DataWriterQos, durability, durability_service),
    DDS_ENTITY_QOS_PLAIN(DDS_DataWriterQos, deadline, lifespan),
    DDS_ENTITY_QOS_PLAIN(DDS_DataWriterQos, ownership, writer_data_lifecycle),
    DDS_ENTITY_QOS_PLAIN(DDS_DataWriterQos, writer_resource_limits, writer_resource_limits),
    DDS_ENTITY_QOS_PLAIN(DDS_DataWriterQos, protocol, protocol),
    DDS_ENTITY_QOS_DEEP(DDS_DataWriterQos, user_data, DDS_UserDataQosPolicy, DDS_UserDataQosPolicy_copy, "user_data"),
    DDS_ENTITY_QOS_DEEP(DDS_DataWriterQos, transport_selection, DDS_TransportSelectionQosPolicy,
                        DDS_TransportSelectionQosPolicy_copy, "transport_selection"),
    DDS_ENTITY_QOS_DEEP(DDS_DataWriterQos, unicast, DDS_TransportUnicastQosPolicy, DDS_TransportUnicastQosPolicy_copy,
                        "unicast"),
    DDS_ENTITY_QOS_DEEP(DDS_DataWriterQos, encapsulation, DDS_TransportEncapsulationQosPolicy,
                        DDS_TransportEncapsulationQosPolicy_copy, "encapsulation"),
    DDS_ENTITY_QOS_DEEP(DDS_DataWriterQos, publish_mode, DDS_PublishModeQosPolicy, DDS_PublishModeQosPolicy_copy,
                        "publish_mode"),
    DDS_ENTITY_QOS_DEEP(DDS_DataWriterQos, property, DDS_PropertyQosPolicy, DDS_PropertyQosPolicy_copy, "property"),
    DDS_ENTITY_QOS_DEEP(DDS_DataWriterQos, data_tags, DDS_DataTags, DDS_DataTags_copy, "data tags"),
    DDS_ENTITY_QOS_PLAIN(DDS_DataWriterQos, type_support, type_support),
    DDS_ENTITY_QOS_PLAIN(DDS_DataWriterQos, service, batch),
    DDS_ENTITY_QOS_DEEP(DDS_DataWriterQos, multi_channel, DDS_MultiChannelQosPolicy, DDS_MultiChannelQosPolicy_copy,
                        "multi_channel"),
    DDS_ENTITY_QOS_DEEP(DDS_DataWriterQos, availability, DDS_AvailabilityQosPolicy, DDS_AvailabilityQosPolicy_copy,
                        "availability"),
    DDS_ENTITY_QOS_DEEP(DDS_DataWriterQos, publication_name, DDS_EntityNameQosPolicy, DDS_EntityNameQosPolicy_copy,
                        "publication_name"),
    DDS_ENTITY_QOS_DEEP(DDS_DataWriterQos, topic_query_dispatch, DDS_TopicQueryDispatchQosPolicy,
                        DDS_TopicQueryDispatchQosPolicy_copy, "topic_query_dispatch"),
    DDS_ENTITY_QOS_DEEP(DDS_DataWriterQos, representation, DDS_DataRepresentationQosPolicy,
                        DDS_DataRepresentationQosPolicy_copy, "representation"),
    DDS_ENTITY_QOS_PLAIN(DDS_DataWriterQos, transfer_mode, transfer_mode),
};

DDS_ReturnCode_t DDS_DataWriterQos_copy(DDS_DataWriterQos *out, const DDS_DataWriterQos *in)
{
    return DDS_EntityQos_copy_stepsI(__func__, DDS_SUBMODULE_MASK_PUBLICATION, out, in, DDS_DataWriterQos_g_copySteps,
                                     DDS_QOS_COUNT_OF(DDS_DataWriterQos_g_copySteps));
}

DDS_ReturnCode_t DDS_DataWriterQos_copy_overI(DDS_DataWriterQos *out, const DDS_DataWriterQos *in,
                                              const DDS_DataWriterQos *unchanged)
{
    /* Logs as the whole copy does. */
    return DDS_EntityQos_copy_steps_overI("DDS_DataWriterQos_copy", DDS_SUBMODULE_MASK_PUBLICATION, out, in, unchanged,
                                          DDS_DataWriterQos_g_copySteps,
                                          DDS_QOS_COUNT_OF(DDS_DataWriterQos_g_copySteps));
}

#define DDS_WRITER_FROM_TOPIC(MEMBER) DDS_ENTITY_QOS_TAKEN(DDS_TopicQos, DDS_DataWriterQos, MEMBER)

/* The topic-level policies a writer takes as they are. */
static const DDS_EntityQosTakenMember DDS_DataWriterQos_g_topicMembers[] = {
    DDS_WRITER_FROM_TOPIC(durability),         DDS_WRITER_FROM_TOPIC(durability_service),
    DDS_WRITER_FROM_TOPIC(deadline),           DDS_WRITER_FROM_TOPIC(latency_budget),
    DDS_WRITER_FROM_TOPIC(liveliness),         DDS_WRITER_FROM_TOPIC(reliability),
    DDS_WRITER_FROM_TOPIC(destination_order),  DDS_WRITER_FROM_TOPIC(history),
    DDS_WRITER_FROM_TOPIC(resource_limits),    DDS_WRITER_FROM_TOPIC(transport_priority),
    DDS_WRITER_FROM_TOPIC(lifespan),           DDS_WRITER_FROM_TOPIC(ownership),
};

void DDS_DataWriterQos_copy_from_topic_qosI(DDS_DataWriterQos *self, const DDS_TopicQos *topicQos)
{
    DDS_EntityQos_take_membersI(self, topicQos, DDS_DataWriterQos_g_topicMembers,
                                DDS_QOS_COUNT_OF(DDS_DataWriterQos_g_topicMembers));
    if (DDS_DataRepresentationQosPolicy_copy(&self->representation, &topicQos->representation) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "representation");
    }
    /* A writer offers one representation: the topic's first. */
    if (DDS_DataRepresentationIdSeq_get_length(&self->representation.value) >= 2) {
        DDS_DataRepresentationIdSeq_set_length(&self->representation.value, 1);
    }
}
