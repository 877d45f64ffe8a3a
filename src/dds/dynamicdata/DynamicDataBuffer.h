#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATABUFFER_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATABUFFER_H

#include <stdint.h>

#include "dds/dynamicdata/DynamicData2Settings.h"
#include "dds/typecode/TypeCode.h"

struct QELCdrStream;

/* Section formats. */
#define DDS_DYNAMIC_DATA_BUFFER_FORMAT_NONE 0
#define DDS_DYNAMIC_DATA_BUFFER_FORMAT_PARAMETER_LIST 1
#define DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN 2

struct DDS_DynamicDataBufferSection {
    int32_t format;
    uint32_t endOffset; /* bytes from the sample start to the section's end */
    int32_t lowestId;   /* parameter list */
    int32_t highestId;  /* parameter list; plain: stored members the walker counted */
};

/*
 * A first-generation sample in serialized form: owned or lent storage, the
 * sample starting at an origin offset (0..7) that keeps the alignment phase
 * it had in its stream, and at most two sections (the second a parameter
 * list starting at the first's end rounded up to 4).
 */
struct DDS_DynamicDataBuffer {
    unsigned char *storage;
    uint32_t capacity;
    int32_t originOffset;
    DDS_Boolean owned;
    DDS_Boolean holdsSample;
    int32_t encapsulationId;
    int32_t currentSection; /* 1 or 2 */
    DDS_DynamicDataBufferSection sections[2];
    DDS_DynamicDataTypeProperty typeProperty;
    int32_t trailingWord;
};

void DDS_DynamicDataBuffer_initialize(DDS_DynamicDataBuffer *self, const DDS_DynamicDataProperty *property);
void DDS_DynamicDataBuffer_set_format_default(DDS_DynamicDataBuffer *self, const DDS_TypeCode *type);
void DDS_DynamicDataBuffer_reset(DDS_DynamicDataBuffer *self);
void DDS_DynamicDataBuffer_reset_encapsulation(DDS_DynamicDataBuffer *self, int32_t encapsulationId);
void DDS_DynamicDataBuffer_set_origin(DDS_DynamicDataBuffer *self, int32_t offset);
void DDS_DynamicDataBuffer_set_length(DDS_DynamicDataBuffer *self, uint32_t length);
/* False, nothing copied, when the storage cannot hold the bytes at the origin. */
DDS_Boolean DDS_DynamicDataBuffer_load(DDS_DynamicDataBuffer *self, const void *bytes, uint32_t length, int32_t origin,
                                       int32_t format, int32_t encapsulationId);
/* False, nothing copied, when the destination's storage cannot hold the source's sample. */
DDS_Boolean DDS_DynamicDataBuffer_copy(DDS_DynamicDataBuffer *self, const DDS_DynamicDataBuffer *source);
DDS_Boolean DDS_DynamicDataBuffer_set_storage(DDS_DynamicDataBuffer *self, void *storage, uint32_t capacity,
                                              DDS_Boolean owned, DDS_Boolean holdsSample);
void DDS_DynamicDataBuffer_drop_lent_storage(DDS_DynamicDataBuffer *self);
DDS_Boolean DDS_DynamicDataBuffer_resize(DDS_DynamicDataBuffer *self, uint32_t capacity);
DDS_Boolean DDS_DynamicDataBuffer_ensure_capacity(DDS_DynamicDataBuffer *self, uint32_t bytes);
DDS_Boolean DDS_DynamicDataBuffer_ensure_extra(DDS_DynamicDataBuffer *self, uint32_t extra);
DDS_Boolean DDS_DynamicDataBuffer_prepare_receive(DDS_DynamicDataBuffer *self, int32_t alignmentOffset, uint32_t size);
DDS_Boolean DDS_DynamicDataBuffer_make_owned(DDS_DynamicDataBuffer *self);
void DDS_DynamicDataBuffer_free_storage(DDS_DynamicDataBuffer *self);
int32_t DDS_DynamicDataBuffer_begin_parameter_section(DDS_DynamicDataBuffer *self, int32_t memberId);
void DDS_DynamicDataBuffer_stream_section(DDS_DynamicDataBuffer *self, int32_t section, QELCdrStream *stream);
int32_t DDS_DynamicDataBuffer_stream_parameter_section(DDS_DynamicDataBuffer *self, QELCdrStream *stream);
int32_t DDS_DynamicDataBuffer_stream_plain_section(DDS_DynamicDataBuffer *self, QELCdrStream *stream);

#endif
