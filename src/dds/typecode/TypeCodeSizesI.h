#ifndef QEL_DDS_TYPECODE_TYPECODESIZESI_H
#define QEL_DDS_TYPECODE_TYPECODESIZESI_H

#include <stdint.h>

#include "cdr/Stream.h"
#include "dds/typecode/TypeCodeSizes.h"

/*
 * Reads of the recursive walks, on either form of a TypeCode: each returns
 * 0 or the error a failed read gives (3 null TypeCode, 5 unreadable).
 */
#define DDS_TYPECODE_WALK_BAD_ARGUMENT 3
#define DDS_TYPECODE_WALK_BAD_TYPECODE 5
#define DDS_TYPECODE_WALK_OUT_OF_RANGE 7

/* How deep a walk follows nested types before it gives up on the type. */
#define DDS_TYPECODE_WALK_MAX_DEPTH 100

int32_t DDS_TypeCodeWalk_kind(const DDS_TypeCode *tc, DDS_TCKind *kind);
int32_t DDS_TypeCodeWalk_extensibility(const DDS_TypeCode *tc, int32_t *extensibility);
int32_t DDS_TypeCodeWalk_contentType(const DDS_TypeCode *tc, const DDS_TypeCode **content);
int32_t DDS_TypeCodeWalk_length(const DDS_TypeCode *tc, uint32_t *length);
/* Product of the dimensions, 1 without any; at most 0xFFFFFFFF. */
int32_t DDS_TypeCodeWalk_elementCount(const DDS_TypeCode *tc, uint64_t *count);
int32_t DDS_TypeCodeWalk_memberCount(const DDS_TypeCode *tc, uint32_t *count);
int32_t DDS_TypeCodeWalk_memberType(const DDS_TypeCode *tc, uint32_t i, const DDS_TypeCode **type);
/* Representations of member i: the stored count of a sparse member (at least 1), 1 for other kinds. */
int32_t DDS_TypeCodeWalk_representationCount(const DDS_TypeCode *tc, uint32_t i, uint32_t *count);
int32_t DDS_TypeCodeWalk_representationType(const DDS_TypeCode *tc, uint32_t i, uint32_t j, const DDS_TypeCode **type);
int32_t DDS_TypeCodeWalk_memberId(const DDS_TypeCode *tc, uint32_t i, int32_t *id);
int32_t DDS_TypeCodeWalk_isMemberKey(const DDS_TypeCode *tc, uint32_t i, bool *isKey);
/* Key or required bit; a union member is never required. */
int32_t DDS_TypeCodeWalk_isMemberRequired(const DDS_TypeCode *tc, uint32_t i, bool *isRequired);
/* The base of a struct, value or sparse type; null when there is none. */
int32_t DDS_TypeCodeWalk_concreteBase(const DDS_TypeCode *tc, const DDS_TypeCode **base);
int32_t DDS_TypeCodeWalk_discriminatorType(const DDS_TypeCode *tc, const DDS_TypeCode **type);
int32_t DDS_TypeCodeWalk_defaultIndex(const DDS_TypeCode *tc, int32_t *index);
int32_t DDS_TypeCodeWalk_hasKeyMembers(const DDS_TypeCode *tc, bool *hasKey);
/* Follows aliases to the first other type; the kind is that type's. */
int32_t DDS_TypeCodeWalk_resolveAlias(const DDS_TypeCode *tc, const DDS_TypeCode **resolved, DDS_TCKind *kind);

/* Kinds 1 to 20 but the constructed ones and strings: enum counts as primitive. */
bool DDS_TypeCodeWalk_isPrimitiveKind(DDS_TCKind kind);
/* CDR alignment and size of a primitive kind; false for other kinds. */
bool DDS_TypeCodeWalk_primitiveLayout(DDS_TCKind kind, uint32_t *alignment, uint32_t *size);

#endif
