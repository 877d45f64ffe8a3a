#ifndef QEL_DDS_TYPECODE_TYPECODEMEMBERSETI_H
#define QEL_DDS_TYPECODE_TYPECODEMEMBERSETI_H

#include "dds/typecode/TypeCode.h"

/* Makes the set answer for tc; false when its tables cannot be had. */
bool DDS_TypeCodeMemberSet_sync(DDS_TypeCodeMemberSet *self, const DDS_TypeCode *tc);
bool DDS_TypeCodeMemberSet_hasName(const DDS_TypeCodeMemberSet *self, const char *name);
bool DDS_TypeCodeMemberSet_hasId(const DDS_TypeCodeMemberSet *self, DDS_Long id);
/* Takes in the member just appended to tc. */
void DDS_TypeCodeMemberSet_added(DDS_TypeCodeMemberSet *self, const DDS_TypeCode *tc);

#endif
