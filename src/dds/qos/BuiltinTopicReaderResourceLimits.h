#ifndef QEL_DDS_QOS_BUILTINTOPICREADERRESOURCELIMITS_H
#define QEL_DDS_QOS_BUILTINTOPICREADERRESOURCELIMITS_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/DiscoveryPluginProperty.h"
#include "dds/qos/SaveContext.h"

/* The sizing of one builtin discovery reader; -1 unlimited. Owns no memory. */
struct DDS_BuiltinTopicReaderResourceLimits_t {
    DDS_Long initial_samples;
    DDS_Long max_samples;
    DDS_Long initial_infos;
    DDS_Long max_infos;
    DDS_Long initial_outstanding_reads;
    DDS_Long max_outstanding_reads;
    DDS_Long max_samples_per_read;
    DDS_Boolean disable_fragmentation_support;
    DDS_Long max_fragmented_samples;
    DDS_Long initial_fragmented_samples;
    DDS_Long max_fragmented_samples_per_remote_writer;
    DDS_Long max_fragments_per_sample;
    DDS_Boolean dynamically_allocate_fragmented_samples;
};

#define DDS_BUILTIN_TOPIC_READER_RESOURCE_LIMITS_DEFAULT \
    {64, -1, 64, -1, 2, -1, 1024, DDS_BOOLEAN_FALSE, 1024, 4, 256, -1, DDS_BOOLEAN_TRUE}

DDS_Boolean DDS_BuiltinTopicReaderResourceLimits_is_consistent(const DDS_BuiltinTopicReaderResourceLimits_t *self);
/* With report set, a false result logs the first differing field, or "NULL parameter". */
DDS_Boolean DDS_BuiltinTopicReaderResourceLimits_is_equal(const DDS_BuiltinTopicReaderResourceLimits_t *left,
                                                          const DDS_BuiltinTopicReaderResourceLimits_t *right,
                                                          DDS_Boolean report);
void DDS_BuiltinTopicReaderResourceLimits_to_spdp_fragmentation_settings(
    const DDS_BuiltinTopicReaderResourceLimits_t *participantReader,
    DISCSimpleParticipantDiscoveryPluginProperty *property);
void DDS_BuiltinTopicReaderResourceLimits_to_sedp_fragmentation_settings(
    const DDS_BuiltinTopicReaderResourceLimits_t *publicationReader,
    const DDS_BuiltinTopicReaderResourceLimits_t *subscriptionReader,
    DISCSimpleEndpointDiscoveryPluginProperty *property);
/* Writes every field under name; the base is not used. */
void DDS_BuiltinTopicReaderResourceLimits_save(const char *name, const DDS_BuiltinTopicReaderResourceLimits_t *self,
                                               const DDS_BuiltinTopicReaderResourceLimits_t *base,
                                               QELXMLSaveContext *context);

#endif
