#ifndef QEL_DDS_QOS_PARTICIPANTGLUE_H
#define QEL_DDS_QOS_PARTICIPANTGLUE_H

#include "dds/infrastructure/Types.h"
#include "osapi/Types.h"

/*
 * What the channel and publishing policies ask of a domain participant and
 * of its presentation participant. Those layers are not part of every
 * program that links the policies (the QoS tool has no participant), so the
 * services are weak references: where the participant layer is not linked
 * in they are null, and a check or conversion that needs them treats the
 * participant as absent.
 */
struct DDS_DomainParticipant;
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

struct PRESContentFilterType {
    PRESContentFilterCompileFunction compile;
    PRESContentFilterEvaluateFunction evaluate;
    PRESContentFilterEvaluateSerializedFunction evaluateOnSerialized;
    PRESContentFilterInfoFunction info;
    PRESContentFilterFinalizeFunction finalize;
    DDS_Long flags;
    void *filterData;
};

#define QEL_WEAK_SERVICE __attribute__((weak))

DDS_Long DDS_DomainParticipant_get_channel_seq_max_lengthI(DDS_DomainParticipant *participant) QEL_WEAK_SERVICE;
DDS_Long DDS_DomainParticipant_get_channel_filter_expression_max_lengthI(DDS_DomainParticipant *participant)
    QEL_WEAK_SERVICE;
DDS_Long DDS_DomainParticipant_get_max_announced_locator_list_sizeI(DDS_DomainParticipant *participant)
    QEL_WEAK_SERVICE;
DDS_Long DDS_DomainParticipant_get_rtps_overheadI(DDS_DomainParticipant *participant) QEL_WEAK_SERVICE;
PRESParticipant *DDS_DomainParticipant_get_presentation_participantI(DDS_DomainParticipant *participant)
    QEL_WEAK_SERVICE;
REDAWorker *DDS_DomainParticipant_get_worker_per_threadI(DDS_DomainParticipant *participant) QEL_WEAK_SERVICE;

PRESFlowController *PRESParticipant_lookupFlowController(PRESParticipant *participant, DDS_Long *failReason,
                                                         const char *name, REDAWorker *worker) QEL_WEAK_SERVICE;
DDS_Boolean PRESParticipant_lookupContentFilterType(PRESParticipant *participant, const char *name,
                                                    PRESContentFilterType *type, void *reserved, DDS_Long flags,
                                                    REDAWorker *worker) QEL_WEAK_SERVICE;

#endif
