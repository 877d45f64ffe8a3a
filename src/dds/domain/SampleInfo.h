#ifndef QEL_DDS_DOMAIN_SAMPLEINFO_H
#define QEL_DDS_DOMAIN_SAMPLEINFO_H

#include "dds/domain/InstanceHandle.h"
#include "dds/infrastructure/Sequence.h"
#include "pres/readerqueue/ReaderQueueSampleInfo.h"

/*
 * What read and take tell about one sample. The reader queue's records are
 * lent as they are, so the leading members repeat the queue record's layout
 * under the application's names and the rest is the queue record's own.
 */
struct DDS_SampleInfo {
    DDS_Long sample_state;
    DDS_Long view_state;
    DDS_Long instance_state;
    DDS_Time_t source_timestamp;
    DDS_InstanceHandle_t instance_handle;
    DDS_InstanceHandle_t publication_handle;
    DDS_Long disposed_generation_count;
    DDS_Long no_writers_generation_count;
    DDS_Long sample_rank;
    DDS_Long generation_rank;
    DDS_Long absolute_generation_rank;
    DDS_Boolean valid_data;
    DDS_Time_t reception_timestamp;
    REDASequenceNumber publication_sequence_number;
    REDASequenceNumber reception_sequence_number;
    MIGRtpsGuid virtual_writer_guid;
    REDASequenceNumber virtual_sequence_number;
    MIGRtpsGuid original_virtual_writer_guid;
    REDASequenceNumber original_virtual_sequence_number;
    MIGRtpsGuid related_original_virtual_writer_guid;
    REDASequenceNumber related_original_virtual_sequence_number;
    DDS_UnsignedLong flag;
    MIGRtpsGuid source_guid;
    MIGRtpsGuid related_source_guid;
    MIGRtpsGuid related_subscription_guid;
    MIGRtpsGuid topic_query_guid;
    struct {
        unsigned char value[16];
        uint32_t flags;
    } sample_hash;
    PRESSampleSignature *sample_signature;
    DDS_UnsignedShort encapsulation_id;
    DDS_UnsignedLong related_epoch[2];
    void *sample;
    void *user_area[3];
};

#define DDS_SAMPLE_INFO_SAME_OFFSET(DDS_FIELD, QUEUE_FIELD) \
    (offsetof(DDS_SampleInfo, DDS_FIELD) == offsetof(PRESReaderQueueSampleInfo, QUEUE_FIELD))
static_assert(sizeof(DDS_SampleInfo) == sizeof(PRESReaderQueueSampleInfo), "a queue sample info is lent as it is");
static_assert(DDS_SAMPLE_INFO_SAME_OFFSET(instance_handle, instanceHandle) &&
                  DDS_SAMPLE_INFO_SAME_OFFSET(valid_data, validData) &&
                  DDS_SAMPLE_INFO_SAME_OFFSET(publication_sequence_number, publicationSequenceNumber) &&
                  DDS_SAMPLE_INFO_SAME_OFFSET(flag, statusFlags) && DDS_SAMPLE_INFO_SAME_OFFSET(sample, sample),
              "a queue sample info is lent as it is");

DDS_SEQUENCE_DECLARE(DDS_SampleInfoSeq, DDS_SampleInfo);

#endif
