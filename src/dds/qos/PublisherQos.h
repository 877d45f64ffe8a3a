#ifndef QEL_DDS_QOS_PUBLISHERQOS_H
#define QEL_DDS_QOS_PUBLISHERQOS_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/AsynchronousPublisher.h"
#include "dds/qos/EntityFactoryPolicy.h"
#include "dds/qos/EntityQosParticipant.h"
#include "dds/qos/EntityQosPolicies.h"
#include "dds/qos/ParticipantResourcePolicies.h"
#include "dds/qos/SaveContext.h"
#include "osapi/Types.h"

/* The QoS of a publisher: presentation, partitions, group data and its asynchronous sending threads. */
struct DDS_PublisherQos {
    DDS_PresentationQosPolicy presentation;
    DDS_PartitionQosPolicy partition;
    DDS_GroupDataQosPolicy group_data;
    DDS_EntityFactoryQosPolicy entity_factory;
    DDS_AsynchronousPublisherQosPolicy asynchronous_publisher;
    DDS_ExclusiveAreaQosPolicy exclusive_area;
    DDS_Boolean builtin; /* set only for the builtin publishers; never in XML */
    DDS_EntityNameQosPolicy publisher_name;
};

#define DDS_PublisherQos_INITIALIZER                                                                       \
    {DDS_PRESENTATION_QOS_POLICY_DEFAULT,                                                                  \
     DDS_PARTITION_QOS_POLICY_DEFAULT,                                                                     \
     DDS_GROUP_DATA_QOS_POLICY_DEFAULT,                                                                    \
     DDS_ENTITY_FACTORY_QOS_POLICY_DEFAULT,                                                                \
     {DDS_BOOLEAN_FALSE, DDS_THREAD_SETTINGS_DEFAULT, DDS_BOOLEAN_FALSE, DDS_THREAD_SETTINGS_DEFAULT,      \
      DDS_SEMAPHORE_BLOCKING_KIND, DDS_BOOLEAN_FALSE, DDS_THREAD_SETTINGS_DEFAULT},                        \
     DDS_EXCLUSIVE_AREA_QOS_POLICY_INITIALIZER,                                                            \
     DDS_BOOLEAN_FALSE,                                                                                    \
     DDS_ENTITY_NAME_QOS_POLICY_DEFAULT}

/* The presentation layer's publisher QoS, reduced to the fields the conversions below fill. */
struct PRESPsWriterGroupProperty {
    const char *name; /* the caller's name pointer, stored first */
    DDS_Long builtinMarker;
    PRESPresentationQosPolicy presentation;
    DDS_Long autoenableCreatedEntities;
    PRESSequenceOctet groupData;
    PRESPartitionQosPolicy partition;
    PRESAsynchronousPublisherQosPolicy asynchronousPublisher;
    PRESEntityNameQosPolicy publisherName;
    DDS_Long sharedExclusiveArea; /* the group's endpoints share its exclusive area */
};

/* Passed by address to a creation or set-default operation, it stands for the defaults at that moment. */
extern const DDS_PublisherQos DDS_PUBLISHER_QOS_DEFAULT;

DDS_ReturnCode_t DDS_PublisherQos_initialize(DDS_PublisherQos *self);
/* Sets every member to its default in place; the record must own no memory. */
void DDS_PublisherQos_get_defaultI(DDS_PublisherQos *self);
DDS_ReturnCode_t DDS_PublisherQos_finalize(DDS_PublisherQos *self);
DDS_ReturnCode_t DDS_PublisherQos_copy(DDS_PublisherQos *out, const DDS_PublisherQos *in);
/* The copy into a record as its initialize leaves it (unchanged holds those bytes): DDS_EntityQos_copy_steps_overI. */
DDS_ReturnCode_t DDS_PublisherQos_copy_overI(DDS_PublisherQos *out, const DDS_PublisherQos *in,
                                             const DDS_PublisherQos *unchanged);
DDS_Boolean DDS_PublisherQos_equals(const DDS_PublisherQos *left, const DDS_PublisherQos *right);
QELBool DDS_PublisherQos_is_consistentI(const DDS_PublisherQos *self, DDS_DomainParticipant *participant);
/* 0, or the failing step's code after "ERROR: Failed to set %s\n"; a builtin publisher gets marker 1. */
DDS_ReturnCode_t DDS_PublisherQos_to_presentation_qos(const DDS_PublisherQos *self, DDS_Long builtinMarker,
                                                      PRESPsWriterGroupProperty *core, const char *name);
DDS_ReturnCode_t DDS_PublisherQos_from_presentation_qos(DDS_PublisherQos *self, const PRESPsWriterGroupProperty *core);
/* Lends group_data's buffer, grown to groupDataMaximum, and allocates the name strings (255 characters). */
DDS_ReturnCode_t DDS_PublisherQos_setup_presentation_qosI(DDS_PublisherQos *self, PRESPsWriterGroupProperty *core,
                                                          DDS_Long groupDataMaximum);
DDS_ReturnCode_t DDS_PublisherQos_cleanup_presentation_qosI(PRESPsWriterGroupProperty *core);
void DDS_PublisherQos_save(const DDS_PublisherQos *self, const DDS_PublisherQos *base, QELXMLSaveContext *context);

#endif
