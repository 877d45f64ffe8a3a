#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATASTREAM_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATASTREAM_H

#include <stdint.h>

#include "dds/dynamicdata/DynamicDataSparse.h"

struct DDS_DynamicData;
struct DDS_DynamicDataCache;

/*
 * The first-generation member walk over a sample's stored form: going to a
 * member, stepping into a nested one and back, measuring, copying out to and
 * in from ordinary CDR streams, and writing defaults.
 */

/* What a nested walk changes, to come back out of it. */
struct DDS_DynamicDataStreamState {
    int32_t bufferLength;
    char *bufferStart;
    char *alignmentOrigin;
    char *savedAlignmentOrigin;
    DDS_Boolean view;
    uint16_t memberLength;
    uint16_t memberIndex;
    DDS_Long storedMemberCount;
    uint32_t countedSectionLength;
    DDS_DynamicDataSearchState search;
};

/*
 * A walker over the buffer's stored sample: its stream covers the sample
 * from its start up to the end of the buffer's current section, in the byte
 * order of the buffer's encapsulation id, with a member search over type.
 * The cache (may be null) lends its positions array; what the walk learns is
 * written back with DDS_DynamicDataStream_store_cache.
 */
void DDS_DynamicDataStream_initialize(DDS_DynamicDataStream *self, DDS_DynamicDataBuffer *buffer, DDS_TypeCode *type,
                                      DDS_DynamicDataCache *cache);
/* A walker over an object's sample, buffer, type and position cache; its stream tagged with the buffer's id. */
void DDS_DynamicDataStream_initialize_over(DDS_DynamicDataStream *self, DDS_DynamicData *data);
void DDS_DynamicDataStream_store_cache(const DDS_DynamicDataStream *self, DDS_DynamicDataCache *cache);
/* Points the stream at the buffer again after its storage moved or grew, keeping the position's offset. */
void DDS_DynamicDataStream_refresh(DDS_DynamicDataStream *self);

/* Member navigation; false on a short stream or a member that is not stored. */
DDS_Boolean DDS_DynamicDataStream_first_member(DDS_DynamicDataStream *self);
DDS_Boolean DDS_DynamicDataStream_next_member(DDS_DynamicDataStream *self);
DDS_Boolean DDS_DynamicDataStream_skip_to_next_member(DDS_DynamicDataStream *self);
DDS_Boolean DDS_DynamicDataStream_goto_member(DDS_DynamicDataStream *self, const char *name, DDS_Long id);
/* The stream becomes a view of the current member and the search moves into its type; leave restores both. */
DDS_Boolean DDS_DynamicDataStream_enter_member(DDS_DynamicDataStream *self, DDS_DynamicDataStreamState *state);
void DDS_DynamicDataStream_leave_member(DDS_DynamicDataStream *self, const DDS_DynamicDataStreamState *state);
DDS_Boolean DDS_DynamicDataStream_align_to_member(DDS_DynamicDataStream *self);
/* Stored bytes of the current member (the entry's length for a sparse entry); 0 when it cannot be passed. */
uint32_t DDS_DynamicDataStream_get_member_length(DDS_DynamicDataStream *self);
DDS_Long DDS_DynamicDataStream_get_stored_member_count(DDS_DynamicDataStream *self);
/* True when the stored section can be taken as a ready serialization. */
DDS_Boolean DDS_DynamicDataStream_is_plain_layout(DDS_DynamicDataStream *self);
DDS_Boolean DDS_DynamicDataUtility_serialize_discriminator(DDS_DynamicDataStream *self,
                                                           const DDS_TypeCode *discriminatorType, DDS_Long value);

/* Sizes: size is the running offset (also the alignment phase) the current member's size is added to. */
DDS_Boolean DDS_DynamicDataStream_get_size_member(DDS_DynamicDataStream *self, uint32_t *size, DDS_Boolean withHeaders);
/* currentAlignment -1: the stored sample's own phase. 0 on failure. */
uint32_t DDS_DynamicDataStream_get_serialized_size_with_align(DDS_DynamicDataStream *self,
                                                              DDS_Boolean withEncapsulation, DDS_Long currentAlignment,
                                                              DDS_Boolean withHeaders);

/* Copies of the current member between the stored form and an ordinary CDR stream. */
DDS_Boolean DDS_DynamicDataStream_reserialize_from_member(QELCdrStream *output, DDS_DynamicDataStream *self,
                                                          DDS_Boolean keyOnly);
DDS_Boolean DDS_DynamicDataStream_reserialize_to_member(DDS_DynamicDataStream *self, QELCdrStream *input,
                                                        DDS_Boolean keyOnly);

/* Defaults: of the current member's type; of count members (-1 all) of the current value from the first. */
DDS_Boolean DDS_DynamicDataStream_zero_member(QELCdrStream *output, DDS_DynamicDataStream *self);
DDS_Boolean DDS_DynamicDataStream_zero_members(QELCdrStream *output, DDS_DynamicDataStream *self, DDS_Long count);
/* The default value of a type written at the output's position. */
DDS_Boolean DDS_DynamicDataUtility_zero_type(QELCdrStream *output, const DDS_TypeCode *type);

/* Stores defaults of the members from the stored count up to memberIndex - 1: 0 OK, 1 ERROR, 5 no room. */
DDS_ReturnCode_t DDS_DynamicDataStream_append_default_members_upto(DDS_DynamicDataStream *self, DDS_Long memberIndex);
DDS_Boolean DDS_DynamicDataStream_append_default_members(DDS_DynamicDataStream *self);
/*
 * Makes the stored member (by name or id) ready to take the value walked by
 * value (null: only aligns to it, creating it with its default when absent):
 * 0 OK, 1 ERROR, 5 OUT_OF_RESOURCES, 12 ILLEGAL_OPERATION.
 */
DDS_ReturnCode_t DDS_DynamicDataStream_assert_complex_member(DDS_DynamicDataStream *self, const char *name, DDS_Long id,
                                                             DDS_DynamicDataStream *value);

/* Default entries of a sparse section. */
DDS_Boolean DDS_DynamicDataStream_sparse_section_zero_upto(DDS_Long firstMemberIndex, DDS_DynamicDataStream *self,
                                                           DDS_Long lastMemberIndex);
DDS_Boolean DDS_DynamicDataStream_assert_default_sparse_member(DDS_DynamicDataStream *self);
/* Default entries for every key member (keyOnly) or required member that has none. */
DDS_Boolean DDS_DynamicDataStream_assert_default_sparse_members(DDS_DynamicDataStream *self, DDS_Boolean keyOnly);

#endif
