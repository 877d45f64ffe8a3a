#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATA2MEMBER_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATA2MEMBER_H

#include "dds/dynamicdata/DynamicData2.h"
#include "dds/dynamicdata/DynamicData2SequenceMember.h"

/*
 * The member plug-ins of DDS_DynamicData2 and the common value access they
 * end in. Member ids: structures and value types number their flattened
 * members from 1 (base members first), arrays and sequences use index + 1,
 * unions a label that selects the member.
 */

/* Fill the table with one plug-in's operations for the kind given; never fail. */
void DDS_DynamicData2StructPlugin_initialize(DDS_DynamicData2Plugin *plugin, DDS_TCKind kind);
void DDS_DynamicData2UnionPlugin_initialize(DDS_DynamicData2Plugin *plugin, DDS_TCKind kind);
void DDS_DynamicData2SequencePlugin_initialize(DDS_DynamicData2Plugin *plugin, DDS_TCKind kind);
void DDS_DynamicData2ArrayPlugin_initialize(DDS_DynamicData2Plugin *plugin, DDS_TCKind kind);
void DDS_DynamicData2NoTypePlugin_initialize(DDS_DynamicData2Plugin *plugin, DDS_TCKind kind);

/* Structure and value type. */
DDS_ReturnCode_t DDS_DynamicData2StructPlugin_findMemberInType(DDS_DynamicData2 *self, DDS_DynamicData2MemberInfo *info,
                                                               const char *name, DDS_Long id);
DDS_ReturnCode_t DDS_DynamicData2StructPlugin_getMemberInfo(DDS_DynamicData2 *self, DDS_DynamicData2MemberInfo *info,
                                                            const char *name, DDS_Long id, const uint32_t *index);
DDS_ReturnCode_t DDS_DynamicData2StructPlugin_isMemberKey(DDS_DynamicData2 *self, DDS_Boolean *isKey, const char *name,
                                                          DDS_Long id);
DDS_ReturnCode_t DDS_DynamicData2StructPlugin_getMemberTypeI(DDS_TypeCode **type, const DDS_TypeCode *tc,
                                                             const DDS_DynamicData2MemberInfo *info);

/* Union. */
DDS_Long DDS_DynamicData2UnionPlugin_findMemberIndex(const DDS_TypeCode *tc, const char *name, DDS_Long id);
DDS_ReturnCode_t DDS_DynamicData2UnionPlugin_findMemberInType(DDS_DynamicData2 *self, DDS_DynamicData2MemberInfo *info,
                                                              const char *name, DDS_Long id);
DDS_ReturnCode_t DDS_DynamicData2UnionPlugin_getMemberInfo(DDS_DynamicData2 *self, DDS_DynamicData2MemberInfo *info,
                                                           const char *name, DDS_Long id, const uint32_t *index);

/* Sequence and array. */
DDS_ReturnCode_t DDS_DynamicData2SequencePlugin_findMemberInType(DDS_DynamicData2 *self,
                                                                 DDS_DynamicData2MemberInfo *info, const char *name,
                                                                 DDS_Long id);
DDS_ReturnCode_t DDS_DynamicData2SequencePlugin_getMemberInfo(DDS_DynamicData2 *self, DDS_DynamicData2MemberInfo *info,
                                                              const char *name, DDS_Long id, const uint32_t *index);
DDS_ReturnCode_t DDS_DynamicData2SequencePlugin_locateMember(const int32_t *selector, DDS_DynamicData2 *self,
                                                             DDS_DynamicData2MemberLocation *location,
                                                             DDS_DynamicData2MemberValue *value, DDS_Boolean create);
DDS_ReturnCode_t DDS_DynamicData2ArrayPlugin_findMemberInType(DDS_DynamicData2 *self, DDS_DynamicData2MemberInfo *info,
                                                              const char *name, DDS_Long id);
DDS_ReturnCode_t DDS_DynamicData2ArrayPlugin_getMemberInfo(DDS_DynamicData2 *self, DDS_DynamicData2MemberInfo *info,
                                                           const char *name, DDS_Long id, const uint32_t *index);

/* Element count and element kind of a sequence or array member; a sequence is located without creating it. */
DDS_ReturnCode_t DDS_DynamicData2_getMemberElementInfo(DDS_DynamicData2 *self, DDS_DynamicData2MemberInfo *info);

/* Common value access behind the getPrimitive and setPrimitive slots. */
DDS_ReturnCode_t DDS_DynamicData2_getPrimitiveCommon(const int32_t *selector, DDS_DynamicData2 *self,
                                                     DDS_DynamicData2MemberValue *value, DDS_TCKind requestedKind,
                                                     DDS_Boolean missingReadsZero, DDS_Boolean loan,
                                                     const char *operation);
DDS_ReturnCode_t DDS_DynamicData2_setPrimitiveCommon(const int32_t *selector, DDS_DynamicData2 *self,
                                                     DDS_DynamicData2MemberValue *value, const char *operation);
/*
 * The checks of the common set that need no member: the object's form, the value's size, its bound, elements held
 * by reference. OK, or the set's result; a plug-in that changes the object before the common set runs them first.
 */
DDS_ReturnCode_t DDS_DynamicData2_checkValueToSet(const DDS_DynamicData2 *self,
                                                  const DDS_DynamicData2MemberValue *value, const char *operation);
DDS_ReturnCode_t DDS_DynamicData2_locateMemberCommon(DDS_DynamicData2 *self, DDS_DynamicData2MemberLocation *location,
                                                     DDS_DynamicData2MemberValue *value, void *memberAddress,
                                                     DDS_Boolean byReference, DDS_Boolean create);
DDS_ReturnCode_t DDS_DynamicData2_getMemberLength(const void *memberValue, DDS_DynamicData2MemberValue *value);
DDS_ReturnCode_t DDS_DynamicData2_ensureOutputMemberSize(DDS_DynamicData2MemberValue *value);
DDS_Boolean DDS_DynamicData2_ensureMemberSize(DDS_DynamicData2MemberLocation *location, DDS_DynamicData2 *self,
                                              DDS_DynamicData2MemberValue *value);
DDS_Boolean DDS_DynamicData2_zeroMember(DDS_DynamicData2MemberValue *value);

#endif
