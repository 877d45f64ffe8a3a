#ifndef QEL_DDS_QOS_PARTICIPANTRESOURCEPOLICIES_H
#define QEL_DDS_QOS_PARTICIPANTRESOURCEPOLICIES_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/ParticipantCoreQos.h"
#include "dds/qos/PsServiceProperty.h"
#include "dds/qos/SaveContext.h"
#include "dds/qos/ThreadSettings.h"

/*
 * Participant-level resources: the event thread and its event pool, the
 * internal database and its clean-up thread, the shared exclusive area and
 * the user-object storage reserved with each kind of entity.
 */

struct DDS_EventQosPolicy {
    DDS_ThreadSettings_t thread;
    DDS_Long initial_count;
    DDS_Long max_count; /* -1: unlimited */
};

#define DDS_EVENT_QOS_POLICY_INITIALIZER {DDS_THREAD_SETTINGS_DEFAULT, 256, -1}

struct DDS_DatabaseQosPolicy {
    DDS_ThreadSettings_t thread;
    DDS_Duration_t shutdown_timeout;
    DDS_Duration_t cleanup_period;
    DDS_Duration_t shutdown_cleanup_period;
    DDS_Long initial_records;
    DDS_Long max_skiplist_level;
    DDS_Long table_allocation_block_size;
    DDS_Long max_weak_references; /* -1: unlimited */
    DDS_Long initial_weak_references;
};

#define DDS_DATABASE_QOS_POLICY_INITIALIZER \
    {DDS_THREAD_SETTINGS_DEFAULT, {15, 0u}, {61, 0u}, {1, 0u}, 1024, 7, 48, -1, 2049}

struct DDS_ExclusiveAreaQosPolicy {
    DDS_Boolean use_shared_exclusive_area;
    DDS_Long level; /* never written to XML */
};

#define DDS_EXCLUSIVE_AREA_QOS_POLICY_INITIALIZER {DDS_BOOLEAN_FALSE, -1}

struct DDS_UserObjectSettings_t {
    DDS_Long size;      /* bytes */
    DDS_Long alignment; /* bytes, a power of two up to 1024 */
};

#define DDS_USER_OBJECT_SETTINGS_DEFAULT {0, 8}

struct DDS_UserObjectQosPolicy {
    DDS_UserObjectSettings_t participant_user_object;
    DDS_UserObjectSettings_t topic_user_object;
    DDS_UserObjectSettings_t content_filtered_topic_user_object;
    DDS_UserObjectSettings_t publisher_user_object;
    DDS_UserObjectSettings_t data_writer_user_object;
    DDS_UserObjectSettings_t subscriber_user_object;
    DDS_UserObjectSettings_t data_reader_user_object;
    DDS_UserObjectSettings_t read_condition_user_object;
    DDS_UserObjectSettings_t query_condition_user_object;
    DDS_UserObjectSettings_t index_condition_user_object;
    DDS_UserObjectSettings_t flow_controller_user_object;
};

#define DDS_USER_OBJECT_QOS_POLICY_DEFAULT                                                                   \
    {DDS_USER_OBJECT_SETTINGS_DEFAULT, DDS_USER_OBJECT_SETTINGS_DEFAULT, DDS_USER_OBJECT_SETTINGS_DEFAULT,   \
     DDS_USER_OBJECT_SETTINGS_DEFAULT, DDS_USER_OBJECT_SETTINGS_DEFAULT, DDS_USER_OBJECT_SETTINGS_DEFAULT,   \
     DDS_USER_OBJECT_SETTINGS_DEFAULT, DDS_USER_OBJECT_SETTINGS_DEFAULT, DDS_USER_OBJECT_SETTINGS_DEFAULT,   \
     DDS_USER_OBJECT_SETTINGS_DEFAULT, DDS_USER_OBJECT_SETTINGS_DEFAULT}

/* Event. */
void DDS_EventQosPolicy_initialize(DDS_EventQosPolicy *self);
void DDS_EventQosPolicy_get_default(DDS_EventQosPolicy *self);
void DDS_EventQosPolicy_finalize(DDS_EventQosPolicy *self);
DDS_EventQosPolicy *DDS_EventQosPolicy_copy(DDS_EventQosPolicy *self, const DDS_EventQosPolicy *src);
DDS_Boolean DDS_EventQosPolicy_is_consistentI(const DDS_EventQosPolicy *self);
DDS_Boolean DDS_EventQosPolicy_equals(const DDS_EventQosPolicy *left, const DDS_EventQosPolicy *right);
void DDS_EventQosPolicy_to_presentation_qos_policy(const DDS_EventQosPolicy *self, PRESParticipantQos *core);
void DDS_EventQosPolicy_from_presentation_qos_policy(DDS_EventQosPolicy *self, const PRESParticipantQos *core);
void DDS_EventQosPolicy_save(const DDS_EventQosPolicy *self, const DDS_EventQosPolicy *base,
                             QELXMLSaveContext *context);

/* Database. */
void DDS_DatabaseQosPolicy_initialize(DDS_DatabaseQosPolicy *self);
void DDS_DatabaseQosPolicy_get_default(DDS_DatabaseQosPolicy *self);
void DDS_DatabaseQosPolicy_finalize(DDS_DatabaseQosPolicy *self);
DDS_DatabaseQosPolicy *DDS_DatabaseQosPolicy_copy(DDS_DatabaseQosPolicy *self, const DDS_DatabaseQosPolicy *src);
DDS_Boolean DDS_DatabaseQosPolicy_is_consistentI(const DDS_DatabaseQosPolicy *self);
DDS_Boolean DDS_DatabaseQosPolicy_equals(const DDS_DatabaseQosPolicy *left, const DDS_DatabaseQosPolicy *right);
/* Only shutdown_cleanup_period travels. */
void DDS_DatabaseQosPolicy_to_presentation_qos_policy(const DDS_DatabaseQosPolicy *self, PRESParticipantQos *core);
void DDS_DatabaseQosPolicy_from_presentation_qos_policy(DDS_DatabaseQosPolicy *self, const PRESParticipantQos *core);
void DDS_DatabaseQosPolicy_save(const DDS_DatabaseQosPolicy *self, const DDS_DatabaseQosPolicy *base,
                                QELXMLSaveContext *context);

/* Exclusive area. */
DDS_ExclusiveAreaQosPolicy *DDS_ExclusiveAreaQosPolicy_initialize(DDS_ExclusiveAreaQosPolicy *self);
DDS_Boolean DDS_ExclusiveAreaQosPolicy_equals(const DDS_ExclusiveAreaQosPolicy *left,
                                              const DDS_ExclusiveAreaQosPolicy *right);
void DDS_ExclusiveAreaQosPolicy_save(const DDS_ExclusiveAreaQosPolicy *self, const DDS_ExclusiveAreaQosPolicy *base,
                                     QELXMLSaveContext *context);

/* User object. */
void DDS_UserObjectQosPolicy_get_default(DDS_UserObjectQosPolicy *self);
DDS_UserObjectSettings_t *DDS_UserObjectSettings_t_get_default(DDS_UserObjectSettings_t *self);
DDS_Boolean DDS_UserObjectSettings_is_consistentI(const DDS_UserObjectSettings_t *self);
DDS_Boolean DDS_UserObjectQosPolicy_is_consistentI(const DDS_UserObjectQosPolicy *self);
/* Bytes a condition needs with its user object. */
DDS_Long DDS_UserObjectSettings_get_storage_sizeI(const DDS_UserObjectSettings_t *self);
void DDS_UserObjectQosPolicy_to_service_property(const DDS_UserObjectQosPolicy *self, PRESPsServiceProperty *property);
void DDS_UserObjectQosPolicy_from_service_property(DDS_UserObjectQosPolicy *self,
                                                   const PRESPsServiceProperty *property);
void DDS_UserObjectQosPolicy_to_presentation_qos_policy(const DDS_UserObjectQosPolicy *self,
                                                        PRESParticipantQos *core);
void DDS_UserObjectQosPolicy_from_presentation_qos_policy(DDS_UserObjectQosPolicy *self,
                                                          const PRESParticipantQos *core);

#endif
