#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATA2MEMBERI_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATA2MEMBERI_H

#include "dds/dynamicdata/DynamicData2Member.h"

/* Helpers the member plug-ins share. */

/* The object's laid-out TypeCode with aliases resolved, or null without a type. */
DDS_TypeCode *DDS_DynamicData2_getLaidOutType(const DDS_DynamicData2 *self);
/* The TypeCode with aliases resolved (itself when it is no alias); null for a null or broken TypeCode. */
DDS_TypeCode *DDS_DynamicData2_resolveAlias(const DDS_TypeCode *tc);
/* The kind with aliases resolved; 0 for a null or broken TypeCode. */
DDS_TCKind DDS_DynamicData2_kindNoAlias(const DDS_TypeCode *tc);
/* The name of a TypeCode for messages, or the fallback. */
const char *DDS_DynamicData2_typeName(const DDS_TypeCode *tc, const char *fallback);
/* Locates the member an info describes through the object's plug-in. */
DDS_ReturnCode_t DDS_DynamicData2_locateInfoMember(DDS_DynamicData2 *self, const DDS_DynamicData2MemberInfo *info,
                                                   const int32_t *selector, DDS_DynamicData2MemberLocation *location,
                                                   DDS_Boolean create);
/*
 * Whether a value of the type holds references into the sample's memory (texts, sequences, optional members); a
 * null or broken TypeCode counts as holding them.
 */
bool DDS_DynamicData2_typeHoldsReferences(const DDS_TypeCode *tc);
/* Whether the value is one of the enumerators of the enumeration (aliases resolved); false without one. */
bool DDS_DynamicData2_isEnumerator(const DDS_TypeCode *enumeration, DDS_Long value);
/*
 * PRECONDITION_NOT_MET, logged under the operation's name, for an object that keeps a received sample's serialized
 * form in place of its values (flag 0x40): its bytes are no laid-out members. OK otherwise.
 */
DDS_ReturnCode_t DDS_DynamicData2_refuseSerializedForm(const DDS_DynamicData2 *self, const char *operation);
/* The no-type answer of every slot. */
DDS_ReturnCode_t DDS_DynamicData2_noTypeResult(const char *operation);

#endif
