#ifndef QEL_DDS_QOS_TRANSPORTMULTICASTMAPPING_H
#define QEL_DDS_QOS_TRANSPORTMULTICASTMAPPING_H

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/Transport.h"

/*
 * How a participant chooses the multicast address of a DataReader from its
 * topic name: candidate addresses per topic expression, picked by a user
 * function from a shared library or by a hash of the topic name.
 */

struct DDS_TransportMulticastMappingFunction_t {
    char *dll;           /* shared library name, or null */
    char *function_name; /* exported function, or null */
};

struct DDS_TransportMulticastMapping_t {
    char *addresses;        /* "a,b,[first,last]", or null */
    char *topic_expression; /* comma-separated topic patterns, or null */
    DDS_TransportMulticastMappingFunction_t mapping_function;
};

DDS_SEQUENCE_DECLARE(DDS_TransportMulticastMappingSeq, DDS_TransportMulticastMapping_t);

struct DDS_TransportMulticastMappingQosPolicy {
    DDS_TransportMulticastMappingSeq value;
};

#define DDS_TRANSPORT_MULTICAST_MAPPING_QOS_POLICY_DEFAULT {DDS_SEQUENCE_INITIALIZER}

/* The user's mapping function: topic name and candidate count in, candidate index out. */
typedef DDS_Long (*DDS_TransportMulticastMappingFunctionPtr)(const char *topicName, DDS_UnsignedLong count);

DDS_Boolean DDS_TransportMulticastMapping_t_initialize(DDS_TransportMulticastMapping_t *self);
void DDS_TransportMulticastMapping_t_finalize(DDS_TransportMulticastMapping_t *self);
DDS_Boolean DDS_TransportMulticastMapping_t_copy(DDS_TransportMulticastMapping_t *self,
                                                 const DDS_TransportMulticastMapping_t *from);

void DDS_TransportMulticastMappingQosPolicy_finalize(DDS_TransportMulticastMappingQosPolicy *self);
DDS_TransportMulticastMappingQosPolicy *DDS_TransportMulticastMappingQosPolicy_copy(
    DDS_TransportMulticastMappingQosPolicy *dst, const DDS_TransportMulticastMappingQosPolicy *src);
/* The same mappings in the same order, their four texts compared by content. */
DDS_Boolean DDS_TransportMulticastMappingQosPolicy_equals(const DDS_TransportMulticastMappingQosPolicy *left,
                                                          const DDS_TransportMulticastMappingQosPolicy *right);
/*
 * Every mapping needs a countable, non-empty address list. Libraries named
 * in the policy are never loaded here: a check must not run user code.
 */
DDS_Boolean DDS_TransportMulticastMappingQosPolicy_is_consistentI(const DDS_TransportMulticastMappingQosPolicy *self);
/* Sets setting->receive_address to the candidate chosen for the topic; ERROR when none can be chosen. */
DDS_ReturnCode_t DDS_TransportMulticastMappingQosPolicy_to_TransportMulticastSettings(
    const DDS_TransportMulticastMappingQosPolicy *self, const char *topicName,
    DDS_TransportMulticastSettings_t *setting);

#endif
