#ifndef QEL_DDS_QOS_SUBSCRIBERQOS_H
#define QEL_DDS_QOS_SUBSCRIBERQOS_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/EntityFactoryPolicy.h"
#include "dds/qos/EntityQosParticipant.h"
#include "dds/qos/EntityQosPolicies.h"
#include "dds/qos/ParticipantResourcePolicies.h"
#include "dds/qos/SaveContext.h"
#include "osapi/Types.h"

/* The QoS of a subscriber: how its readers present data, its partitions and group data. */
struct DDS_SubscriberQos {
    DDS_PresentationQosPolicy presentation;
    DDS_PartitionQosPolicy partition;
    DDS_GroupDataQosPolicy group_data;
    DDS_EntityFactoryQosPolicy entity_factory;
    DDS_ExclusiveAreaQosPolicy exclusive_area;
    DDS_Boolean builtin; /* carried and copied; never in XML */
    DDS_EntityNameQosPolicy subscriber_name;
};

#define DDS_SubscriberQos_INITIALIZER                                                                      \
    {DDS_PRESENTATION_QOS_POLICY_DEFAULT, DDS_PARTITION_QOS_POLICY_DEFAULT, DDS_GROUP_DATA_QOS_POLICY_DEFAULT, \
     DDS_ENTITY_FACTORY_QOS_POLICY_DEFAULT, DDS_EXCLUSIVE_AREA_QOS_POLICY_INITIALIZER, DDS_BOOLEAN_FALSE,       \
     DDS_ENTITY_NAME_QOS_POLICY_DEFAULT}

/* The presentation layer's subscriber QoS, reduced to the fields the conversions below fill. */
struct PRESPsReaderGroupProperty {
    const char *name; /* the caller's name pointer, stored first */
    DDS_Long builtinMarker;
    PRESPresentationQosPolicy presentation;
    PRESSequenceOctet groupData;
    DDS_Long autoenableCreatedEntities;
    PRESPartitionQosPolicy partition;
    PRESEntityNameQosPolicy subscriberName;
    DDS_Long sharedExclusiveArea; /* the group's endpoints share its exclusive area */
};

/* Passed by address to a creation or set-default operation, it stands for the defaults at that moment. */
extern const DDS_SubscriberQos DDS_SUBSCRIBER_QOS_DEFAULT;

DDS_ReturnCode_t DDS_SubscriberQos_initialize(DDS_SubscriberQos *self);
/* Sets every member to its default in place; the record must own no memory. */
void DDS_SubscriberQos_get_defaultI(DDS_SubscriberQos *self);
DDS_ReturnCode_t DDS_SubscriberQos_finalize(DDS_SubscriberQos *self);
DDS_ReturnCode_t DDS_SubscriberQos_copy(DDS_SubscriberQos *out, const DDS_SubscriberQos *in);
/* The copy into a record as its initialize leaves it (unchanged holds those bytes): DDS_EntityQos_copy_steps_overI. */
DDS_ReturnCode_t DDS_SubscriberQos_copy_overI(DDS_SubscriberQos *out, const DDS_SubscriberQos *in,
                                              const DDS_SubscriberQos *unchanged);
DDS_Boolean DDS_SubscriberQos_equals(const DDS_SubscriberQos *left, const DDS_SubscriberQos *right);
QELBool DDS_SubscriberQos_is_consistentI(const DDS_SubscriberQos *self, DDS_DomainParticipant *participant);
/* 0, or the failing step's code after "ERROR: Failed to set %s\n"; the builtin flag is not consulted. */
DDS_ReturnCode_t DDS_SubscriberQos_to_presentation_qos(const DDS_SubscriberQos *self, DDS_Long builtinMarker,
                                                       PRESPsReaderGroupProperty *core, const char *name);
DDS_ReturnCode_t DDS_SubscriberQos_from_presentation_qos(DDS_SubscriberQos *self, const PRESPsReaderGroupProperty *core);
/* Lends group_data's buffer, grown to groupDataMaximum, and allocates the name strings (255 characters). */
DDS_ReturnCode_t DDS_SubscriberQos_setup_presentation_qosI(DDS_SubscriberQos *self, PRESPsReaderGroupProperty *core,
                                                           DDS_Long groupDataMaximum);
DDS_ReturnCode_t DDS_SubscriberQos_cleanup_presentation_qosI(PRESPsReaderGroupProperty *core);
void DDS_SubscriberQos_save(const DDS_SubscriberQos *self, const DDS_SubscriberQos *base, QELXMLSaveContext *context);

#endif
