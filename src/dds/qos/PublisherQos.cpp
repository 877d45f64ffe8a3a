#include "dds/qos/PublisherQos.h"

#include "dds/qos/EntityQosCommon.h"
#include "dds/qos/EntityQosOwnedMembers.h"

const DDS_PublisherQos DDS_PUBLISHER_QOS_DEFAULT = DDS_PublisherQos_INITIALIZER;

/* A publisher's QoS: lifecycle, copy, rules and XML form. */

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_PUBLICATION);

static const DDS_PublisherQos DDS_PublisherQos_g_initializer = DDS_PublisherQos_INITIALIZER;

/* The members that own memory, in the order they are prepared and released. */
static const DDS_EntityQosOwnedMember DDS_PublisherQos_g_ownedMembers[] = {
    DDS_ENTITY_QOS_OWNED(DDS_PublisherQos, group_data, DDS_GroupDataQosPolicy_initialize,
                         DDS_GroupDataQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED_VALUE(DDS_PublisherQos, partition, name,
                               DDS_StringSeq_initialize, DDS_PartitionQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED(DDS_PublisherQos, asynchronous_publisher, DDS_AsynchronousPublisherQosPolicy_get_default,
                         DDS_AsynchronousPublisherQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED(DDS_PublisherQos, publisher_name, DDS_EntityNameQosPolicy_initialize,
                         DDS_EntityNameQosPolicy_finalize),
};

DDS_ReturnCode_t DDS_PublisherQos_initialize(DDS_PublisherQos *self)
{
    return DDS_EntityQos_initialize_membersI(
        __func__, DDS_SUBMODULE_MASK_PUBLICATION, self, &DDS_PublisherQos_g_initializer, sizeof(DDS_PublisherQos),
        DDS_PublisherQos_g_ownedMembers, DDS_QOS_COUNT_OF(DDS_PublisherQos_g_ownedMembers));
}

void DDS_PublisherQos_get_defaultI(DDS_PublisherQos *self)
{
    DDS_PresentationQosPolicy_get_default(&self->presentation);
    DDS_Sequence_initializeI(&self->partition.name);
    DDS_TopicDataQosPolicy_get_default(&self->group_data);
    self->entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    DDS_AsynchronousPublisherQosPolicy_get_default(&self->asynchronous_publisher);
    DDS_ExclusiveAreaQosPolicy_initialize(&self->exclusive_area);
    self->builtin = DDS_BOOLEAN_FALSE;
    DDS_EntityNameQosPolicy_initialize(&self->publisher_name);
}

DDS_ReturnCode_t DDS_PublisherQos_finalize(DDS_PublisherQos *self)
{
    return DDS_EntityQos_finalize_membersI(__func__, DDS_SUBMODULE_MASK_PUBLICATION, self,
                                           DDS_PublisherQos_g_ownedMembers,
                                           DDS_QOS_COUNT_OF(DDS_PublisherQos_g_ownedMembers));
}

const DDS_EntityQosOwnedMember *DDS_PublisherQos_get_owned_membersI(size_t *count)
{
    *count = DDS_QOS_COUNT_OF(DDS_PublisherQos_g_ownedMembers);
    return DDS_PublisherQos_g_ownedMembers;
}

#define DDS_PUBLISHER_THREAD(FIELD, LABEL)                                                                             \
    DDS_ENTITY_QOS_DEEP(DDS_PublisherQos, asynchronous_publisher.FIELD, DDS_ThreadSettings_t,                          \
                        DDS_ThreadSettings_t_copy, LABEL)

/* The plain fields of the asynchronous publisher first, then its three thread settings. */
static const DDS_EntityQosCopyStep DDS_PublisherQos_g_copySteps[] = {
    DDS_ENTITY_QOS_PLAIN(DDS_PublisherQos, presentation, presentation),
    DDS_ENTITY_QOS_PLAIN(DDS_PublisherQos, entity_factory, entity_factory),
    DDS_ENTITY_QOS_PLAIN(DDS_PublisherQos, asynchronous_publisher.disable_asynchronous_write,
                         asynchronous_publisher.disable_asynchronous_write),
    DDS_ENTITY_QOS_PLAIN(DDS_PublisherQos, asynchronous_publisher.disable_asynchronous_batch,
                         asynchronous_publisher.disable_asynchronous_batch),
    DDS_ENTITY_QOS_PLAIN(DDS_PublisherQos, asynchronous_publisher.asynchronous_batch_blocking_kind,
                         asynchronous_publisher.disable_topic_query_publication),
    DDS_PUBLISHER_THREAD(asynchronous_batch_thread, "asynchronous_batch_thread"),
    DDS_PUBLISHER_THREAD(thread, "thread"),
    DDS_PUBLISHER_THREAD(topic_query_publication_thread, "topic_query_publication_thread"),
    DDS_ENTITY_QOS_PLAIN(DDS_PublisherQos, exclusive_area, builtin),
    DDS_ENTITY_QOS_DEEP(DDS_PublisherQos, partition, DDS_PartitionQosPolicy, DDS_PartitionQosPolicy_copy, "partition"),
    DDS_ENTITY_QOS_DEEP(DDS_PublisherQos, group_data, DDS_GroupDataQosPolicy, DDS_GroupDataQosPolicy_copy,
                        "group_data"),
    DDS_ENTITY_QOS_DEEP(DDS_PublisherQos, publisher_name, DDS_EntityNameQosPolicy, DDS_EntityNameQosPolicy_copy,
                        "publisher_name"),
};

DDS_ReturnCode_t DDS_PublisherQos_copy(DDS_PublisherQos *out, const DDS_PublisherQos *in)
{
    return DDS_EntityQos_copy_stepsI(__func__, DDS_SUBMODULE_MASK_PUBLICATION, out, in, DDS_PublisherQos_g_copySteps,
                                     DDS_QOS_COUNT_OF(DDS_PublisherQos_g_copySteps));
}

DDS_ReturnCode_t DDS_PublisherQos_copy_overI(DDS_PublisherQos *out, const DDS_PublisherQos *in,
                                             const DDS_PublisherQos *unchanged)
{
    /* Logs as the whole copy does. */
    return DDS_EntityQos_copy_steps_overI("DDS_PublisherQos_copy", DDS_SUBMODULE_MASK_PUBLICATION, out, in, unchanged,
                                          DDS_PublisherQos_g_copySteps, DDS_QOS_COUNT_OF(DDS_PublisherQos_g_copySteps));
}

QELBool DDS_PublisherQos_is_consistentI(const DDS_PublisherQos *self, DDS_DomainParticipant *participant)
{
    if (!DDS_EntityQos_group_is_consistentI(
            __func__, DDS_SUBMODULE_MASK_PUBLICATION, &self->group_data.value,
            &DDS_ParticipantServices::DDS_DomainParticipant_get_publisher_group_data_max_lengthI,
            "DDS_DomainParticipantQos.resource_limits.publisher_group_data_max_length", &self->partition,
            &self->presentation, participant)) {
        return QEL_FALSE;
    }
    /* An unknown thread rotation or blocking kind would pass as well: the group's conversion refuses it. */
    if (!DDS_AsynchronousPublisherQosPolicy_is_consistentI(&self->asynchronous_publisher)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "asynchronous_publisher");
        return QEL_FALSE;
    }
    if (self->presentation.access_scope == DDS_HIGHEST_OFFERED_PRESENTATION_QOS) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICIES_ss, "presentation.access_scope", "HIGHEST_OFFERED");
        return QEL_FALSE;
    }
    if (!DDS_EntityNameQosPolicy_is_consistentI(&self->publisher_name)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "publisher_name");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

#define DDS_PUBLISHER_SAVED(MEMBER, T, EQUALS, SAVE) DDS_ENTITY_QOS_SAVED(DDS_PublisherQos, MEMBER, T, EQUALS, SAVE)
#define DDS_PUBLISHER_COMPARED(MEMBER, T, EQUALS) DDS_ENTITY_QOS_COMPARED(DDS_PublisherQos, MEMBER, T, EQUALS)

/* The elements in order, then the members that are only compared. */
static const DDS_EntityQosSavedMember DDS_PublisherQos_g_savedMembers[] = {
    DDS_PUBLISHER_SAVED(presentation, DDS_PresentationQosPolicy, DDS_PresentationQosPolicy_equals,
                        DDS_PresentationQosPolicy_save),
    DDS_PUBLISHER_SAVED(partition, DDS_PartitionQosPolicy, DDS_PartitionQosPolicy_equals, DDS_PartitionQosPolicy_save),
    DDS_PUBLISHER_SAVED(group_data, DDS_GroupDataQosPolicy, DDS_TopicDataQosPolicy_equals,
                        DDS_GroupDataQosPolicy_save),
    DDS_PUBLISHER_SAVED(entity_factory, DDS_EntityFactoryQosPolicy, DDS_EntityFactoryQosPolicy_equals,
                        DDS_EntityFactoryQosPolicy_save),
    DDS_PUBLISHER_SAVED(asynchronous_publisher, DDS_AsynchronousPublisherQosPolicy,
                        DDS_AsynchronousPublisherQosPolicy_equals, DDS_AsynchronousPublisherQosPolicy_save),
    DDS_PUBLISHER_SAVED(exclusive_area, DDS_ExclusiveAreaQosPolicy, DDS_ExclusiveAreaQosPolicy_equals,
                        DDS_ExclusiveAreaQosPolicy_save),
    DDS_PUBLISHER_COMPARED(builtin, DDS_Boolean, DDS_EntityQos_boolean_equalsI),
    DDS_PUBLISHER_COMPARED(publisher_name, DDS_EntityNameQosPolicy, DDS_EntityNameQosPolicy_equals),
};

void DDS_PublisherQos_save(const DDS_PublisherQos *self, const DDS_PublisherQos *base, QELXMLSaveContext *context)
{
    DDS_EntityQos_save_membersI(self, base, DDS_PublisherQos_g_savedMembers,
                                DDS_QOS_COUNT_OF(DDS_PublisherQos_g_savedMembers), context);
}

DDS_Boolean DDS_PublisherQos_equals(const DDS_PublisherQos *left, const DDS_PublisherQos *right)
{
    return DDS_EntityQos_equals_membersI(left, right, DDS_PublisherQos_g_savedMembers,
                                         DDS_QOS_COUNT_OF(DDS_PublisherQos_g_savedMembers));
}
