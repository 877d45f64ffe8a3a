#include "dds/qos/SubscriberQos.h"

#include "dds/qos/EntityQosCommon.h"
#include "dds/qos/EntityQosOwnedMembers.h"

const DDS_SubscriberQos DDS_SUBSCRIBER_QOS_DEFAULT = DDS_SubscriberQos_INITIALIZER;

/* A subscriber's QoS: lifecycle, copy, rules and XML form. */

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_SUBSCRIPTION);

static const DDS_SubscriberQos DDS_SubscriberQos_g_initializer = DDS_SubscriberQos_INITIALIZER;

/* The members that own memory, in the order they are prepared and released. */
static const DDS_EntityQosOwnedMember DDS_SubscriberQos_g_ownedMembers[] = {
    DDS_ENTITY_QOS_OWNED(DDS_SubscriberQos, group_data, DDS_GroupDataQosPolicy_initialize,
                         DDS_GroupDataQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED_VALUE(DDS_SubscriberQos, partition, name,
                               DDS_StringSeq_initialize, DDS_PartitionQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED(DDS_SubscriberQos, subscriber_name, DDS_EntityNameQosPolicy_initialize,
                         DDS_EntityNameQosPolicy_finalize),
};

DDS_ReturnCode_t DDS_SubscriberQos_initialize(DDS_SubscriberQos *self)
{
    return DDS_EntityQos_initialize_membersI(
        __func__, DDS_SUBMODULE_MASK_SUBSCRIPTION, self, &DDS_SubscriberQos_g_initializer, sizeof(DDS_SubscriberQos),
        DDS_SubscriberQos_g_ownedMembers, DDS_QOS_COUNT_OF(DDS_SubscriberQos_g_ownedMembers));
}

void DDS_SubscriberQos_get_defaultI(DDS_SubscriberQos *self)
{
    DDS_PresentationQosPolicy_get_default(&self->presentation);
    DDS_Sequence_initializeI(&self->partition.name);
    DDS_TopicDataQosPolicy_get_default(&self->group_data);
    self->entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    DDS_ExclusiveAreaQosPolicy_initialize(&self->exclusive_area);
    self->builtin = DDS_BOOLEAN_FALSE;
    DDS_EntityNameQosPolicy_initialize(&self->subscriber_name);
}

DDS_ReturnCode_t DDS_SubscriberQos_finalize(DDS_SubscriberQos *self)
{
    return DDS_EntityQos_finalize_membersI(__func__, DDS_SUBMODULE_MASK_SUBSCRIPTION, self,
                                           DDS_SubscriberQos_g_ownedMembers,
                                           DDS_QOS_COUNT_OF(DDS_SubscriberQos_g_ownedMembers));
}

const DDS_EntityQosOwnedMember *DDS_SubscriberQos_get_owned_membersI(size_t *count)
{
    *count = DDS_QOS_COUNT_OF(DDS_SubscriberQos_g_ownedMembers);
    return DDS_SubscriberQos_g_ownedMembers;
}

static const DDS_EntityQosCopyStep DDS_SubscriberQos_g_copySteps[] = {
    DDS_ENTITY_QOS_PLAIN(DDS_SubscriberQos, presentation, presentation),
    DDS_ENTITY_QOS_PLAIN(DDS_SubscriberQos, entity_factory, builtin),
    DDS_ENTITY_QOS_DEEP(DDS_SubscriberQos, partition, DDS_PartitionQosPolicy, DDS_PartitionQosPolicy_copy, "partition"),
    DDS_ENTITY_QOS_DEEP(DDS_SubscriberQos, group_data, DDS_GroupDataQosPolicy, DDS_GroupDataQosPolicy_copy,
                        "group_data"),
    DDS_ENTITY_QOS_DEEP(DDS_SubscriberQos, subscriber_name, DDS_EntityNameQosPolicy, DDS_EntityNameQosPolicy_copy,
                        "subscriber_name"),
};

DDS_ReturnCode_t DDS_SubscriberQos_copy(DDS_SubscriberQos *out, const DDS_SubscriberQos *in)
{
    return DDS_EntityQos_copy_stepsI(__func__, DDS_SUBMODULE_MASK_SUBSCRIPTION, out, in, DDS_SubscriberQos_g_copySteps,
                                     DDS_QOS_COUNT_OF(DDS_SubscriberQos_g_copySteps));
}

DDS_ReturnCode_t DDS_SubscriberQos_copy_overI(DDS_SubscriberQos *out, const DDS_SubscriberQos *in,
                                              const DDS_SubscriberQos *unchanged)
{
    /* Logs as the whole copy does. */
    return DDS_EntityQos_copy_steps_overI("DDS_SubscriberQos_copy", DDS_SUBMODULE_MASK_SUBSCRIPTION, out, in, unchanged,
                                          DDS_SubscriberQos_g_copySteps,
                                          DDS_QOS_COUNT_OF(DDS_SubscriberQos_g_copySteps));
}

QELBool DDS_SubscriberQos_is_consistentI(const DDS_SubscriberQos *self, DDS_DomainParticipant *participant)
{
    if (!DDS_EntityQos_group_is_consistentI(
            __func__, DDS_SUBMODULE_MASK_SUBSCRIPTION, &self->group_data.value,
            &DDS_ParticipantServices::DDS_DomainParticipant_get_subscriber_group_data_max_lengthI,
            "DDS_DomainParticipantQos.resource_limits.subscriber_group_data_max_length", &self->partition,
            &self->presentation, participant)) {
        return QEL_FALSE;
    }
    if (!DDS_EntityNameQosPolicy_is_consistentI(&self->subscriber_name)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "subscriber_name");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

#define DDS_SUBSCRIBER_SAVED(MEMBER, T, EQUALS, SAVE) DDS_ENTITY_QOS_SAVED(DDS_SubscriberQos, MEMBER, T, EQUALS, SAVE)
#define DDS_SUBSCRIBER_COMPARED(MEMBER, T, EQUALS) DDS_ENTITY_QOS_COMPARED(DDS_SubscriberQos, MEMBER, T, EQUALS)

/* The elements in order, then the members that are only compared. */
static const DDS_EntityQosSavedMember DDS_SubscriberQos_g_savedMembers[] = {
    DDS_SUBSCRIBER_SAVED(presentation, DDS_PresentationQosPolicy, DDS_PresentationQosPolicy_equals,
                         DDS_PresentationQosPolicy_save),
    DDS_SUBSCRIBER_SAVED(partition, DDS_PartitionQosPolicy, DDS_PartitionQosPolicy_equals,
                         DDS_PartitionQosPolicy_save),
    DDS_SUBSCRIBER_SAVED(group_data, DDS_GroupDataQosPolicy, DDS_TopicDataQosPolicy_equals,
                         DDS_GroupDataQosPolicy_save),
    DDS_SUBSCRIBER_SAVED(entity_factory, DDS_EntityFactoryQosPolicy, DDS_EntityFactoryQosPolicy_equals,
                         DDS_EntityFactoryQosPolicy_save),
    DDS_SUBSCRIBER_SAVED(exclusive_area, DDS_ExclusiveAreaQosPolicy, DDS_ExclusiveAreaQosPolicy_equals,
                         DDS_ExclusiveAreaQosPolicy_save),
    DDS_SUBSCRIBER_COMPARED(builtin, DDS_Boolean, DDS_EntityQos_boolean_equalsI),
    DDS_SUBSCRIBER_COMPARED(subscriber_name, DDS_EntityNameQosPolicy, DDS_EntityNameQosPolicy_equals),
};

void DDS_SubscriberQos_save(const DDS_SubscriberQos *self, const DDS_SubscriberQos *base, QELXMLSaveContext *context)
{
    DDS_EntityQos_save_membersI(self, base, DDS_SubscriberQos_g_savedMembers,
                                DDS_QOS_COUNT_OF(DDS_SubscriberQos_g_savedMembers), context);
}

DDS_Boolean DDS_SubscriberQos_equals(const DDS_SubscriberQos *left, const DDS_SubscriberQos *right)
{
    return DDS_EntityQos_equals_membersI(left, right, DDS_SubscriberQos_g_savedMembers,
                                         DDS_QOS_COUNT_OF(DDS_SubscriberQos_g_savedMembers));
}
