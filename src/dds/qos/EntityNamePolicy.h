#ifndef QEL_DDS_QOS_ENTITYNAMEPOLICY_H
#define QEL_DDS_QOS_ENTITYNAMEPOLICY_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/SaveContext.h"
#include "osapi/Types.h"

/* A name and a role name given to an entity; both owned, both may be null. */
struct DDS_EntityNameQosPolicy {
    char *name;
    char *role_name;
};

#define DDS_ENTITY_NAME_QOS_POLICY_DEFAULT {nullptr, nullptr}

/* Names and role names stay below this many characters. */
#define DDS_ENTITY_NAME_MAX_LENGTH 256

/* The core entity-name record; set up by this policy its strings are buffers of 256 characters. */
struct PRESEntityNameQosPolicy {
    char *name;
    char *role_name;
};

/* The presentation participant's property (ParticipantProperty.h): its core QoS holds the participant's names. */
struct PRESParticipantProperty;

DDS_EntityNameQosPolicy *DDS_EntityNameQosPolicy_initialize(DDS_EntityNameQosPolicy *self);
void DDS_EntityNameQosPolicy_finalize(DDS_EntityNameQosPolicy *self);
/* Null when a string could not be copied. */
DDS_EntityNameQosPolicy *DDS_EntityNameQosPolicy_copy(DDS_EntityNameQosPolicy *out, const DDS_EntityNameQosPolicy *in);
DDS_Boolean DDS_EntityNameQosPolicy_equals(const DDS_EntityNameQosPolicy *left, const DDS_EntityNameQosPolicy *right);
QELBool DDS_EntityNameQosPolicy_is_consistentI(const DDS_EntityNameQosPolicy *self);
void DDS_EntityNameQosPolicy_save(const char *elementName, const DDS_EntityNameQosPolicy *self,
                                  const DDS_EntityNameQosPolicy *base, QELXMLSaveContext *context);

int DDS_EntityNameQosPolicy_setup_presentation_policyI(DDS_EntityNameQosPolicy *self, PRESEntityNameQosPolicy *core,
                                                       DDS_Long length);
int DDS_EntityNameQosPolicy_cleanup_presentation_policyI(PRESEntityNameQosPolicy *core);
int DDS_EntityNameQosPolicy_to_presentation_qos_policy(const DDS_EntityNameQosPolicy *self,
                                                       PRESEntityNameQosPolicy *core);
/* False (logged) when a name could not be copied. */
DDS_Boolean DDS_EntityNameQosPolicy_from_presentation_qos_policy(DDS_EntityNameQosPolicy *self,
                                                                 const PRESEntityNameQosPolicy *core);
/* False (logged) when a name could not be copied. */
DDS_Boolean DDS_EntityNameQosPolicy_from_participant_property(DDS_EntityNameQosPolicy *self,
                                                              const PRESParticipantProperty *property);

/* Name, then role name: both present compare up to 256 characters; else only presence is ordered. */
int PRESEntityNameQosPolicy_compare(const PRESEntityNameQosPolicy *left, const PRESEntityNameQosPolicy *right);
/*
 * A null source string frees the destination's buffer; else it is copied into
 * the destination's 256-character buffer, which must exist and hold it.
 */
QELBool PRESEntityNameQosPolicy_copy(PRESEntityNameQosPolicy *destination, const PRESEntityNameQosPolicy *source);

#endif
