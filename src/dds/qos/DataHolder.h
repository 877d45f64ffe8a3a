#ifndef QEL_DDS_QOS_DATAHOLDER_H
#define QEL_DDS_QOS_DATAHOLDER_H

#include "dds/infrastructure/BinaryProperty.h"
#include "dds/qos/Property.h"

/* Properties and data holders set up through the allocation settings. */

DDS_Boolean DDS_Property_t_initialize_w_params(DDS_Property_t *self, const DDS_ElementAllocationParams_t *settings);
DDS_Boolean DDS_Property_t_initialize_ex(DDS_Property_t *self, DDS_Boolean pointerMembers, DDS_Boolean memberStorage);

struct DDS_DataHolder_t {
    char *class_id;
    DDS_PropertySeq properties;
    DDS_BinaryPropertySeq binary_properties;
};

DDS_SEQUENCE_DECLARE(DDS_DataHolderSeq, DDS_DataHolder_t);

DDS_Boolean DDS_DataHolder_t_initialize_w_params(DDS_DataHolder_t *self, const DDS_ElementAllocationParams_t *settings);
DDS_Boolean DDS_DataHolder_t_initialize_ex(DDS_DataHolder_t *self, DDS_Boolean pointerMembers,
                                           DDS_Boolean memberStorage);
void DDS_DataHolder_t_finalize_ex(DDS_DataHolder_t *self);
void DDS_DataHolder_t_finalize_optional_members(DDS_DataHolder_t *self);
/* Members copied before a failure stay copied. */
DDS_Boolean DDS_DataHolder_t_copy(DDS_DataHolder_t *destination, const DDS_DataHolder_t *source);

#endif
