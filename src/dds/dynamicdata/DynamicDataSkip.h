#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATASKIP_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATASKIP_H

#include <stdint.h>

#include "cdr/Stream.h"
#include "dds/dynamicdata/DynamicDataBuffer.h"
#include "dds/dynamicdata/DynamicDataSearch.h"

struct DDS_DynamicData;

/*
 * The first-generation walker's cursor: a CDR stream over one section of a
 * sample's buffer, paired with a member search over the type being walked.
 * Passing over stored values and the sparse-section walks only move the CDR
 * stream's position.
 */
struct DDS_DynamicDataStream {
    QELCdrStream stream;
    DDS_DynamicDataSearch search;
    DDS_DynamicData *data;
    DDS_DynamicDataBuffer *buffer;
    /* The object's member position cache. */
    DDS_Long storedMemberCount; /* -1 when unknown */
    uint32_t countedSectionLength;
    DDS_Long cachedPositionCount;
    DDS_Long *positions; /* member start offsets from the section start; none without a cache */
    DDS_Boolean view;    /* the stream is a view of a nested member */
    uint16_t memberIndex;
    uint16_t memberLength;     /* for a sparse entry, the entry's length */
    uint32_t positionCapacity; /* entries the positions array holds */
};

/* Reads a union discriminator of the given type (aliases followed) at the current position. */
DDS_Boolean DDS_DynamicDataUtility_deserialize_discriminator(DDS_DynamicDataStream *self,
                                                             const DDS_TypeCode *discriminatorType, DDS_Long *value);
/* Moves past one stored value of the type; false (logged unless at the stream's very end) when it cannot. */
DDS_Boolean DDS_DynamicDataUtility_skip_compact_type(DDS_DynamicDataStream *self, const DDS_TypeCode *type);
/* Bytes one stored value of the type takes at the current position, 0 when it cannot be passed; position kept. */
uint32_t DDS_DynamicDataUtility_get_compact_value_size(DDS_DynamicDataStream *self, const DDS_TypeCode *type);
/* How many members (or elements) of the value, from the first, are stored from the current position on. */
uint32_t DDS_DynamicDataUtility_count_compact_members(DDS_DynamicDataStream *self, const DDS_TypeCode *type);
/* Element skipper for the CDR layer's skips: userData the walker's stream, parameter the element TypeCode. */
QELBool DDS_DynamicDataUtility_skip_compact_element(void *userData, QELCdrStream *stream, int32_t a, int32_t b,
                                                    void *parameter);

/*
 * Free entries of a sparse section. Each keeps the stream position except
 * the free space search, which leaves the stream at the found entry's header.
 */
/* From the current position (an entry's data of length L): L plus length + 4 of every directly following free entry. */
uint16_t DDS_DynamicDataStream_sparse_free_run_length(DDS_DynamicDataStream *self, uint16_t length);
DDS_Boolean DDS_DynamicDataStream_find_sparse_free_space(DDS_DynamicDataStream *self, uint16_t needed);
/* A free entry {0xFFFF, R - 4} at offset bytes after the current position when R >= 4. */
DDS_Boolean DDS_DynamicDataStream_split_sparse_remainder(DDS_DynamicDataStream *self, uint32_t offset,
                                                         uint32_t remainder);
/* The entry whose header ends at the current position becomes free, keeping its length. */
DDS_Boolean DDS_DynamicDataStream_mark_sparse_entry_free(DDS_DynamicDataStream *self);

#endif
