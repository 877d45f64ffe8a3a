#ifndef QEL_DDS_QOS_DATAPOLICIES_H
#define QEL_DDS_QOS_DATAPOLICIES_H

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/SaveContext.h"

struct DDS_Cookie_t;

/* User, topic and group data: octets an application attaches to its entities. */
struct DDS_UserDataQosPolicy {
    DDS_OctetSeq value;
};

struct DDS_TopicDataQosPolicy {
    DDS_OctetSeq value;
};

struct DDS_GroupDataQosPolicy {
    DDS_OctetSeq value;
};

/* The partition names of a publisher or subscriber. */
struct DDS_PartitionQosPolicy {
    DDS_StringSeq name;
};

#define DDS_USER_DATA_QOS_POLICY_DEFAULT {DDS_SEQUENCE_INITIALIZER}
#define DDS_TOPIC_DATA_QOS_POLICY_DEFAULT {DDS_SEQUENCE_INITIALIZER}
#define DDS_GROUP_DATA_QOS_POLICY_DEFAULT {DDS_SEQUENCE_INITIALIZER}
#define DDS_PARTITION_QOS_POLICY_DEFAULT {DDS_SEQUENCE_INITIALIZER}

/* The core octet sequence; it may be a view of a DDS sequence's own buffer. */
struct PRESSequenceOctet {
    DDS_Long maximum;
    DDS_Long length;
    DDS_Octet *buffer;
};

/* The core partition: every name joined with "," into one character buffer. */
struct PRESPartitionQosPolicy {
    DDS_Long maximum; /* size of buffer */
    DDS_Long length;  /* characters in use, or -1 */
    char *buffer;
};

void DDS_UserDataQosPolicy_initialize(DDS_UserDataQosPolicy *self);
void DDS_TopicDataQosPolicy_initialize(DDS_TopicDataQosPolicy *self);
void DDS_GroupDataQosPolicy_initialize(DDS_GroupDataQosPolicy *self);
void DDS_UserDataQosPolicy_finalize(DDS_UserDataQosPolicy *self);
void DDS_TopicDataQosPolicy_finalize(DDS_TopicDataQosPolicy *self);
void DDS_GroupDataQosPolicy_finalize(DDS_GroupDataQosPolicy *self);
DDS_UserDataQosPolicy *DDS_UserDataQosPolicy_copy(DDS_UserDataQosPolicy *self, const DDS_UserDataQosPolicy *source);
DDS_TopicDataQosPolicy *DDS_TopicDataQosPolicy_copy(DDS_TopicDataQosPolicy *self,
                                                    const DDS_TopicDataQosPolicy *source);
DDS_GroupDataQosPolicy *DDS_GroupDataQosPolicy_copy(DDS_GroupDataQosPolicy *self,
                                                    const DDS_GroupDataQosPolicy *source);

/*
 * These serve all three data policies: each has an overload per policy
 * record, so a caller passes its own policy without a cast.
 */
int DDS_TopicDataQosPolicy_get_default(DDS_TopicDataQosPolicy *self);
int DDS_TopicDataQosPolicy_get_default(DDS_UserDataQosPolicy *self);
int DDS_TopicDataQosPolicy_get_default(DDS_GroupDataQosPolicy *self);
DDS_Boolean DDS_TopicDataQosPolicy_equals(const DDS_TopicDataQosPolicy *left, const DDS_TopicDataQosPolicy *right);
DDS_Boolean DDS_TopicDataQosPolicy_equals(const DDS_UserDataQosPolicy *left, const DDS_UserDataQosPolicy *right);
DDS_Boolean DDS_TopicDataQosPolicy_equals(const DDS_GroupDataQosPolicy *left, const DDS_GroupDataQosPolicy *right);
void DDS_GroupDataQosPolicy_to_presentation_qos_policy(const DDS_GroupDataQosPolicy *self, PRESSequenceOctet *core);
void DDS_GroupDataQosPolicy_to_presentation_qos_policy(const DDS_UserDataQosPolicy *self, PRESSequenceOctet *core);
void DDS_GroupDataQosPolicy_to_presentation_qos_policy(const DDS_TopicDataQosPolicy *self, PRESSequenceOctet *core);
/* A write's cookie goes to the presentation layer the same way, as a view of its octets. */
void DDS_GroupDataQosPolicy_to_presentation_qos_policy(const DDS_Cookie_t *self, PRESSequenceOctet *core);
int DDS_GroupDataQosPolicy_from_presentation_qos_policy(DDS_GroupDataQosPolicy *self, const PRESSequenceOctet *core);
int DDS_GroupDataQosPolicy_from_presentation_qos_policy(DDS_UserDataQosPolicy *self, const PRESSequenceOctet *core);
int DDS_GroupDataQosPolicy_from_presentation_qos_policy(DDS_TopicDataQosPolicy *self, const PRESSequenceOctet *core);
int DDS_OctetSeq_from_presentation_sequenceI(DDS_OctetSeq *self, const PRESSequenceOctet *core);

int DDS_UserDataQosPolicy_setup_presentation_policyI(DDS_UserDataQosPolicy *self, PRESSequenceOctet *core,
                                                     DDS_Long maximum);
int DDS_TopicDataQosPolicy_setup_presentation_policyI(DDS_TopicDataQosPolicy *self, PRESSequenceOctet *core,
                                                      DDS_Long maximum);
int DDS_GroupDataQosPolicy_setup_presentation_policyI(DDS_GroupDataQosPolicy *self, PRESSequenceOctet *core,
                                                      DDS_Long maximum);

void DDS_UserDataQosPolicy_save(const DDS_UserDataQosPolicy *self, const DDS_UserDataQosPolicy *base,
                                QELXMLSaveContext *context);
void DDS_TopicDataQosPolicy_save(const DDS_TopicDataQosPolicy *self, const DDS_TopicDataQosPolicy *base,
                                 QELXMLSaveContext *context);
void DDS_GroupDataQosPolicy_save(const DDS_GroupDataQosPolicy *self, const DDS_GroupDataQosPolicy *base,
                                 QELXMLSaveContext *context);

void DDS_PartitionQosPolicy_finalize(DDS_PartitionQosPolicy *self);
DDS_PartitionQosPolicy *DDS_PartitionQosPolicy_copy(DDS_PartitionQosPolicy *self, const DDS_PartitionQosPolicy *from);
DDS_Boolean DDS_PartitionQosPolicy_equals(const DDS_PartitionQosPolicy *left, const DDS_PartitionQosPolicy *right);
DDS_Boolean DDS_PartitionQosPolicy_is_consistent(const DDS_PartitionQosPolicy *self, DDS_Long maximumCount,
                                                 DDS_Long maximumCumulativeCharacters);
DDS_ReturnCode_t DDS_PartitionQosPolicy_to_presentation_policy(const DDS_PartitionQosPolicy *self,
                                                               PRESPartitionQosPolicy *core);
DDS_Boolean DDS_PartitionQosPolicy_from_presentation_policy(DDS_PartitionQosPolicy *self,
                                                            const PRESPartitionQosPolicy *core);
/* Without allocation: the names are cut in place from characterArea, which the sequence borrows. */
int DDS_PartitionQosPolicy_from_presentation_qos_policy(DDS_PartitionQosPolicy *self,
                                                        const PRESPartitionQosPolicy *core, char **elementBuffer,
                                                        DDS_Long length, DDS_Long maximum, char *characterArea);
void DDS_PartitionQosPolicy_save(const DDS_PartitionQosPolicy *self, const DDS_PartitionQosPolicy *base,
                                 QELXMLSaveContext *context);

DDS_Boolean DDS_DataRepresentationIdSeq_equals(const DDS_DataRepresentationIdSeq *left,
                                               const DDS_DataRepresentationIdSeq *right);

/* Length (the longer is greater), then the bytes in order: -1, 0, 1. */
int PRESOctetSeq_compare(const PRESSequenceOctet *left, const PRESSequenceOctet *right);
/*
 * The source's bytes into the destination's own buffer. The source may come
 * from a remote peer: without room (maximum) for them nothing is written and
 * the copy fails.
 */
QELBool PRESOctetSeq_copyIntoBuffer(PRESSequenceOctet *destination, const PRESSequenceOctet *source);

#endif
