#ifndef QEL_DDS_QOS_PARTICIPANTGLUE_H
#define QEL_DDS_QOS_PARTICIPANTGLUE_H

#include "dds/infrastructure/ServiceTable.h"
#include "dds/infrastructure/Types.h"
#include "osapi/Types.h"

/*
 * What the QoS checks and conversions ask of a domain participant and of its
 * presentation participant. Those layers lie above the policies and are not
 * part of every program (the QoS tool has no participant), so they reach the
 * policies through service tables the participant and presentation layers
 * register when they start. Until then every entry is null, and a check or
 * conversion that needs one treats the participant as absent.
 */
struct DDS_DomainParticipant;
struct DDS_DomainParticipantQos;
struct DDS_TopicDescription;
struct DDS_RtpsWellKnownPorts_t;
struct QELNetioConfigurator;
struct PRESParticipant;
struct PRESFlowController;
struct REDAWorker;
struct DDS_TypeCode;

/* A registered type as the filter compilers see it. */
struct DDS_TypeSupportRegistration {
    DDS_TypeCode *typeCode;
    const char *typeClassName;
};

/* A registered content-filter type: its operations, flag word and data. */
typedef DDS_Long (*PRESContentFilterCompileFunction)(void *handle, void *filterData, const char *expression,
                                                      const char *const *parameters, DDS_Long parameterCount,
                                                      DDS_TypeCode *typeCode, const char *typeClassName,
                                                      void *previousCompileData, DDS_Long *errorCode,
                                                      void **compiledFilter);
typedef DDS_Boolean (*PRESContentFilterEvaluateFunction)(void *filterData, void *compiledFilter, const void *sample,
                                                         const void *metaData);
typedef DDS_Boolean (*PRESContentFilterEvaluateSerializedFunction)(void *filterData, void *compiledFilter,
                                                                   const void *stream, const void *metaData);
typedef void *(*PRESContentFilterInfoFunction)(void *handle, void *filterData, void *compiledFilter);
typedef void (*PRESContentFilterFinalizeFunction)(void *filterData, void *compiledFilter);

/*
 * Thirteen words: eleven operation words (0 compile, 2 evaluate, 4 evaluate
 * on serialized data, 5 info, 6 finalize; the others are kept unread), the
 * filter flag and the filter object.
 */
struct PRESContentFilterType {
    PRESContentFilterCompileFunction compile;
    void *operation1;
    PRESContentFilterEvaluateFunction evaluate;
    void *operation3;
    PRESContentFilterEvaluateSerializedFunction evaluateOnSerialized;
    PRESContentFilterInfoFunction info;
    PRESContentFilterFinalizeFunction finalize;
    void *operations7To10[4];
    DDS_Long flags;
    void *filterData;
};

/* The participant layer's services (the entity QoS checks read its resource limits). */
#define DDS_PARTICIPANT_SERVICES(FUNCTION, DATA)                                                                      \
    FUNCTION(DDS_Long, DDS_DomainParticipant_get_channel_seq_max_lengthI, (DDS_DomainParticipant * participant))      \
    FUNCTION(DDS_Long, DDS_DomainParticipant_get_channel_filter_expression_max_lengthI,                               \
             (DDS_DomainParticipant * participant))                                                                   \
    FUNCTION(DDS_Long, DDS_DomainParticipant_get_max_announced_locator_list_sizeI,                                    \
             (DDS_DomainParticipant * participant))                                                                   \
    FUNCTION(DDS_Long, DDS_DomainParticipant_get_rtps_overheadI, (DDS_DomainParticipant * participant))               \
    FUNCTION(PRESParticipant *, DDS_DomainParticipant_get_presentation_participantI,                                  \
             (DDS_DomainParticipant * participant))                                                                   \
    FUNCTION(REDAWorker *, DDS_DomainParticipant_get_worker_per_threadI, (DDS_DomainParticipant * participant))       \
    FUNCTION(DDS_Long, DDS_DomainParticipant_get_writer_user_data_max_lengthI, (DDS_DomainParticipant * participant)) \
    FUNCTION(DDS_Long, DDS_DomainParticipant_get_reader_user_data_max_lengthI, (DDS_DomainParticipant * participant)) \
    FUNCTION(DDS_Long, DDS_DomainParticipant_get_topic_data_max_lengthI, (DDS_DomainParticipant * participant))       \
    FUNCTION(DDS_Long, DDS_DomainParticipant_get_publisher_group_data_max_lengthI,                                    \
             (DDS_DomainParticipant * participant))                                                                   \
    FUNCTION(DDS_Long, DDS_DomainParticipant_get_subscriber_group_data_max_lengthI,                                   \
             (DDS_DomainParticipant * participant))                                                                   \
    FUNCTION(DDS_Long, DDS_DomainParticipant_get_writer_property_list_max_lengthI,                                    \
             (DDS_DomainParticipant * participant))                                                                   \
    FUNCTION(DDS_Long, DDS_DomainParticipant_get_writer_property_string_max_lengthI,                                  \
             (DDS_DomainParticipant * participant))                                                                   \
    FUNCTION(DDS_Long, DDS_DomainParticipant_get_reader_property_list_max_lengthI,                                    \
             (DDS_DomainParticipant * participant))                                                                   \
    FUNCTION(DDS_Long, DDS_DomainParticipant_get_reader_property_string_max_lengthI,                                  \
             (DDS_DomainParticipant * participant))                                                                   \
    FUNCTION(DDS_Long, DDS_DomainParticipant_get_writer_data_tag_list_max_lengthI,                                    \
             (DDS_DomainParticipant * participant))                                                                   \
    FUNCTION(DDS_Long, DDS_DomainParticipant_get_writer_data_tag_string_max_lengthI,                                  \
             (DDS_DomainParticipant * participant))                                                                   \
    FUNCTION(DDS_Long, DDS_DomainParticipant_get_reader_data_tag_list_max_lengthI,                                    \
             (DDS_DomainParticipant * participant))                                                                   \
    FUNCTION(DDS_Long, DDS_DomainParticipant_get_reader_data_tag_string_max_lengthI,                                  \
             (DDS_DomainParticipant * participant))                                                                   \
    FUNCTION(DDS_Long, DDS_DomainParticipant_get_max_endpoint_groupsI, (DDS_DomainParticipant * participant))         \
    FUNCTION(DDS_Long, DDS_DomainParticipant_get_max_endpoint_group_cumulative_charactersI,                           \
             (DDS_DomainParticipant * participant))                                                                   \
    FUNCTION(DDS_Long, DDS_DomainParticipant_get_max_partitionsI, (DDS_DomainParticipant * participant))              \
    FUNCTION(DDS_Long, DDS_DomainParticipant_get_max_partition_cumulative_charactersI,                                \
             (DDS_DomainParticipant * participant))                                                                   \
    FUNCTION(DDS_Boolean, DDS_DomainParticipant_is_flat_data_topic,                                                   \
             (DDS_DomainParticipant * participant, const DDS_TopicDescription *topic))                                \
    /* True with the type's allowed-representation mask in *mask; false when it cannot be computed. */                \
    FUNCTION(DDS_Boolean, DDS_DomainParticipant_get_topic_allowed_data_representation,                                \
             (DDS_DomainParticipant * participant, const DDS_TopicDescription *topic, DDS_UnsignedLong *mask))        \
    FUNCTION(DDS_Long, DDS_DomainParticipant_get_service_idI, (DDS_DomainParticipant * participant))                  \
    /* Settles the participant index before locators are derived from it. */                                          \
    FUNCTION(void, DDS_DomainParticipant_before_get_participant_indexI, (DDS_DomainParticipant * participant))        \
    FUNCTION(DDS_Long, DDS_DomainParticipant_get_participant_indexI, (DDS_DomainParticipant * participant))           \
    FUNCTION(DDS_Long, DDS_DomainParticipant_get_domain_id, (DDS_DomainParticipant * participant))                    \
    FUNCTION(const DDS_RtpsWellKnownPorts_t *, DDS_DomainParticipant_get_rtps_well_known_portsI,                      \
             (DDS_DomainParticipant * participant))                                                                   \
    FUNCTION(QELNetioConfigurator *, DDS_DomainParticipant_get_netio_configuratorI,                                   \
             (DDS_DomainParticipant * participant, REDAWorker * worker))                                              \
    /* 0, or the code of the failure to copy the participant's QoS into qos. */                                       \
    FUNCTION(DDS_ReturnCode_t, DDS_DomainParticipant_get_qos,                                                         \
             (DDS_DomainParticipant * participant, DDS_DomainParticipantQos * qos))

DDS_SERVICE_TABLE_DECLARE(DDS_ParticipantServices, DDS_PARTICIPANT_SERVICES)

/* The presentation participant's services. */
#define PRES_PARTICIPANT_SERVICES(FUNCTION, DATA)                                                           \
    FUNCTION(PRESFlowController *, PRESParticipant_lookupFlowController,                                    \
             (PRESParticipant * participant, DDS_Long * failReason, const char *name, REDAWorker *worker))  \
    FUNCTION(DDS_Boolean, PRESParticipant_lookupContentFilterType,                                          \
             (PRESParticipant * participant, const char *name, PRESContentFilterType *type, void *reserved, \
              DDS_Long flags, REDAWorker *worker))

DDS_SERVICE_TABLE_DECLARE(PRESParticipantServices, PRES_PARTICIPANT_SERVICES)

#endif
