#ifndef QEL_XCDR_TYPECODEQUERIES_H
#define QEL_XCDR_TYPECODEQUERIES_H

#include <stdint.h>

#include "cdr/TypeCodeRecord.h"
#include "osapi/Types.h"

/* What program generation asks of a plain TypeCode. */

DDS_TypeCode *QELXCdrTypeCode_resolveAlias(DDS_TypeCode *type);
/* With keepPointers, stops at an alias whose pointer flag is set. */
DDS_TypeCode *QELXCdrTypeCode_resolveAliasKeepPointer(DDS_TypeCode *type, QELBool keepPointers);
/* Product of the dimensions; 1 for none, 0 when it does not fit 32 bits. */
uint32_t QELXCdrTypeCode_getArrayElementCount(const DDS_TypeCode *arrayType);
/* 0 final, 1 appendable, 2 mutable. */
int32_t QELXCdrTypeCode_getExtensibility(const DDS_TypeCode *type);
QELBool QELXCdrTypeCode_hasKey(const DDS_TypeCode *type);
QELBool QELXCdrTypeCode_isOptionalMember(const DDS_TypeCode *type, uint32_t i);
uint32_t QELXCdrTypeCode_getOptionalMemberCount(const DDS_TypeCode *type);
uint32_t QELXCdrTypeCode_getLabelCount(const DDS_TypeCode *unionType, QELBool includeDefault);
/*
 * With a default member: the first unused value (from 0 up, or the first
 * unused enumerator). Otherwise, or when every enumerator is used: the
 * smallest label; false when no member has one.
 */
QELBool QELXCdrTypeCode_getDefaultDiscriminator(const DDS_TypeCode *unionType, int32_t *value);
/* Wire alignment of the first primitive datum; -1 when the type has none. */
QELBool QELXCdrTypeCode_getInitialAlignment(const DDS_TypeCode *type, int32_t *alignment, QELBool xcdr2);
QELBool QELXCdrTypeCodeMember_hasNonZeroDefault(const DDS_TypeCode_Member *member);
/*
 * Wire size of count consecutive samples of a plain structure laid out from
 * wire offset start without any padding, c being its XCDR1 initial alignment;
 * false when some member needs padding, swapping or checking (the type is
 * then not a block of bytes). The memory offsets of a binding that gives
 * them must agree with the wire layout.
 */
QELBool QELXCdrTypeCode_getFlatSize(const DDS_TypeCode *type, uint32_t start, uint32_t c, uint32_t count, QELBool xcdr2,
                                    uint64_t *size);
/*
 * A structure or value type that is a block of bytes for every start
 * alignment: the unit (its initial alignment for the version) and the byte
 * size of count samples.
 */
QELBool QELXCdrTypeCode_getPrimitiveRun(const DDS_TypeCode *type, uint32_t count, QELBool xcdr2, uint32_t *unit,
                                        uint64_t *size);
/* The kind word's kind, without flags. */
inline uint32_t QELXCdrTypeCode_kind(const DDS_TypeCode *type)
{
    return type != nullptr ? (type->kind & QEL_CDR_TYPECODE_KIND_MASK) : 0u;
}

#endif
