#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATA1FRONTI_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATA1FRONTI_H

#include "dds/dynamicdata/DynamicDataFront.h"

/* The front's operations at the first-generation setting of the selector. */
DDS_Boolean DDS_DynamicData1_initialize_ex(DDS_DynamicData *self, const DDS_TypeCode *type,
                                           const DDS_DynamicDataProperty *property, DDS_Boolean cloneType);
void DDS_DynamicData1_finalize(DDS_DynamicData *self);
DDS_ReturnCode_t DDS_DynamicData1_copy(DDS_DynamicData *self, const DDS_DynamicData *source);
DDS_ReturnCode_t DDS_DynamicData1_clear_all_members(DDS_DynamicData *self);
DDS_TCKind DDS_DynamicData1_get_type_kind(const DDS_DynamicData *self);
DDS_UnsignedLong DDS_DynamicData1_get_member_count(DDS_DynamicData *self);
DDS_ReturnCode_t DDS_DynamicData1_unbind_complex_member(DDS_DynamicData *self, DDS_DynamicData *value);
DDS_ReturnCode_t DDS_DynamicData1_to_stream(DDS_DynamicData *self, QELCdrStream *stream);
DDS_ReturnCode_t DDS_DynamicData1_from_stream(DDS_DynamicData *self, QELCdrStream *stream);
DDS_ReturnCode_t DDS_DynamicData1_to_key_stream(DDS_DynamicData *self, QELCdrStream *stream);
DDS_ReturnCode_t DDS_DynamicData1_from_key_stream(DDS_DynamicData *self, QELCdrStream *stream);

#endif
