#ifndef QEL_DDS_SQLFILTER_SQLFILTERTYPESUPPORTI_H
#define QEL_DDS_SQLFILTER_SQLFILTERTYPESUPPORTI_H

#include "dds/sqlfilter/SqlFilterProgram.h"

struct QELCdrStream;

/*
 * The per-filter object that turns a serialized sample into the filter
 * sample the program reads: the plug-in tree, the deserialization buffer
 * and, once set up, what the deserialization needs of the filter-sample
 * TypeCode (which it then owns).
 */
DDS_Boolean DDS_SqlTypeSupport_initialize(DDS_SqlTypePlugin *self, DDS_SqlTypeSupportGlobalUnionMap *unionMap,
                                          DDS_SqlTypeSupport_DynamicType *root, int32_t minimumBufferSize,
                                          DDS_Boolean trimToSize, DDS_TypeCode *filterSampleTypeCode);
/* Releases what initialization built; safe on a partly initialized or finalized record. */
void DDS_SqlTypeSupport_finalize(DDS_SqlTypePlugin *self);
DDS_Boolean DDS_SqlTypeSupport_initialize_sample(DDS_SqlTypePlugin *self);
DDS_Boolean DDS_SqlTypeSupport_deserialize(DDS_SqlTypePlugin *self, QELCdrStream *stream, void **sample);

#endif
