#ifndef QEL_DDS_QOS_DOMAINPARTICIPANTFACTORYQOS_H
#define QEL_DDS_QOS_DOMAINPARTICIPANTFACTORYQOS_H

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/EntityFactoryPolicy.h"
#include "osapi/Types.h"

/*
 * The participant factory's own QoS: automatic enabling, the per-thread
 * object limit, where profiles are loaded from and how the middleware logs.
 */

/* How many objects one thread may keep; fixed once the process globals exist. */
struct DDS_SystemResourceLimitsQosPolicy {
    DDS_Long max_objects_per_thread;
};

#define DDS_SYSTEM_RESOURCE_LIMITS_QOS_POLICY_DEFAULT {1024}

/* Where the QoS provider loads its profiles from; every list is owned. */
struct DDS_ProfileQosPolicy {
    DDS_StringSeq xml_string_list;
    DDS_StringSeq url_list;
    DDS_Boolean skip_working_directory_files;
    DDS_Boolean skip_environment_list;
    DDS_Boolean skip_resource_file;
    DDS_StringSeq dtd_string_list;
    DDS_Boolean ignore_default_profile;
};

#define DDS_PROFILE_QOS_POLICY_DEFAULT                                                                          \
    {DDS_SEQUENCE_INITIALIZER, DDS_SEQUENCE_INITIALIZER, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, \
     DDS_SEQUENCE_INITIALIZER, DDS_BOOLEAN_FALSE}

/* The logger's configuration: verbosity of a category, print format and output files. */
struct DDS_LoggingQosPolicy {
    DDS_Long verbosity;
    DDS_Long category;
    DDS_Long print_format;
    char *output_file;        /* owned, or null */
    char *output_file_suffix; /* owned, or null */
    DDS_Long max_bytes_per_file;
    DDS_Long max_files;
};

#define DDS_LOGGING_QOS_POLICY_DEFAULT {1, 5, 0x412, nullptr, nullptr, -1, -1}

struct DDS_DomainParticipantFactoryQos {
    DDS_EntityFactoryQosPolicy entity_factory;
    DDS_SystemResourceLimitsQosPolicy resource_limits;
    DDS_ProfileQosPolicy profile;
    DDS_LoggingQosPolicy logging;
};

#define DDS_DomainParticipantFactoryQos_INITIALIZER                                                  \
    {DDS_ENTITY_FACTORY_QOS_POLICY_DEFAULT, DDS_SYSTEM_RESOURCE_LIMITS_QOS_POLICY_DEFAULT, DDS_PROFILE_QOS_POLICY_DEFAULT, \
     DDS_LOGGING_QOS_POLICY_DEFAULT}

void DDS_DomainParticipantFactoryQos_get_defaultI(DDS_DomainParticipantFactoryQos *qos);
DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_initialize(DDS_DomainParticipantFactoryQos *self);
DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_finalize(DDS_DomainParticipantFactoryQos *self);
DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_copy(DDS_DomainParticipantFactoryQos *out,
                                                      const DDS_DomainParticipantFactoryQos *in);
/* The copy into a record as its initialize leaves it (unchanged holds those bytes): DDS_EntityQos_copy_steps_overI. */
DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_copy_overI(DDS_DomainParticipantFactoryQos *out,
                                                            const DDS_DomainParticipantFactoryQos *in,
                                                            const DDS_DomainParticipantFactoryQos *unchanged);
/* Every field equal, the lists element by element. */
DDS_Boolean DDS_DomainParticipantFactoryQos_equals(const DDS_DomainParticipantFactoryQos *left,
                                                   const DDS_DomainParticipantFactoryQos *right);
QELBool DDS_DomainParticipantFactoryQos_is_consistentI(const DDS_DomainParticipantFactoryQos *qos);
/*
 * Whether newQos may replace currentQos: inUse is the factory's in-use
 * marker (null when unused); fixedLimit the per-thread object limit the
 * process globals already hold.
 */
QELBool DDS_DomainParticipantFactoryQos_check_immutableI(const DDS_DomainParticipantFactoryQos *currentQos,
                                                         const DDS_DomainParticipantFactoryQos *newQos,
                                                         const void *inUse, DDS_Long fixedLimit);

void DDS_SystemResourceLimitsQosPolicy_get_default(DDS_SystemResourceLimitsQosPolicy *policy);
QELBool DDS_SystemResourceLimitsQosPolicy_is_consistentI(const DDS_SystemResourceLimitsQosPolicy *policy);

void DDS_ProfileQosPolicy_initialize(DDS_ProfileQosPolicy *policy);
void DDS_ProfileQosPolicy_finalize(DDS_ProfileQosPolicy *policy);
DDS_ProfileQosPolicy *DDS_ProfileQosPolicy_copy(DDS_ProfileQosPolicy *self, const DDS_ProfileQosPolicy *from);

void DDS_LoggingQosPolicy_get_default(DDS_LoggingQosPolicy *policy);
void DDS_LoggingQosPolicy_finalize(DDS_LoggingQosPolicy *self);
DDS_LoggingQosPolicy *DDS_LoggingQosPolicy_copy(DDS_LoggingQosPolicy *self, const DDS_LoggingQosPolicy *from);
DDS_Boolean DDS_LoggingQosPolicy_is_consistent(const DDS_LoggingQosPolicy *policy);
DDS_Boolean DDS_LoggingQosPolicy_equals(const DDS_LoggingQosPolicy *left, const DDS_LoggingQosPolicy *right);

#endif
