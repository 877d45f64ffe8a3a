#ifndef QEL_DDS_DYNAMICDATA_TYPECODESUPPORT2I_H
#define QEL_DDS_DYNAMICDATA_TYPECODESUPPORT2I_H

#include "dds/dynamicdata/TypeCodeSupport2.h"

/* Frees the TypeCode's own access record (never a shared one) and empties the slot. */
void DDS_TypeCodeSupport2_freeAccessInfo(DDS_TypeCode *tc);
/* Frees the TypeCode's dynamic-data plug-in and its data and empties the slot. */
void DDS_TypeCodeSupport2_freeTypePlugin(DDS_TypeCode *tc);

#endif
