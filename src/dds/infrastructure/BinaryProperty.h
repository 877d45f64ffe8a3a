#ifndef QEL_DDS_INFRASTRUCTURE_BINARYPROPERTY_H
#define QEL_DDS_INFRASTRUCTURE_BINARYPROPERTY_H

#include "dds/infrastructure/Sequence.h"

/*
 * Element types set up through the allocation settings. Only
 * member_storage is read: with 1 every string member gets a fresh empty
 * string and every sequence member is an owning, empty sequence; with 0 the
 * members get no storage of their own (a held string is cut to empty, a
 * sequence's length is set to 0).
 */

struct DDS_BinaryProperty_t {
    char *name;
    DDS_OctetSeq value;
};

DDS_SEQUENCE_DECLARE(DDS_BinaryPropertySeq, DDS_BinaryProperty_t);

DDS_Boolean DDS_BinaryProperty_t_initialize_w_params(DDS_BinaryProperty_t *self,
                                                     const DDS_ElementAllocationParams_t *settings);
DDS_Boolean DDS_BinaryProperty_t_initialize_ex(DDS_BinaryProperty_t *self, DDS_Boolean pointerMembers,
                                               DDS_Boolean memberStorage);

typedef char *DDS_GenericMessageClassId;

DDS_Boolean DDS_GenericMessageClassId_initialize_ex(DDS_GenericMessageClassId *self, DDS_Boolean pointerMembers,
                                                    DDS_Boolean memberStorage);

/* A string member by the member_storage rule; 0 when a fresh string cannot be had. */
DDS_Boolean DDS_String_initialize_memberI(char **member, const DDS_ElementAllocationParams_t *settings);

#endif
