#ifndef QEL_CDR_TYPECODE_H
#define QEL_CDR_TYPECODE_H

#include <stdint.h>

#include "cdr/Stream.h"
#include "cdr/TypeCodeRecord.h"

struct REDAFastBufferPool;

/*
 * TypeCode accessors that take either form: the plain record or the
 * serialized buffer (header word with bit 31, 16-bit body length, body).
 * Every read of a serialized TypeCode stays inside its own serialized length,
 * and a nested TypeCode is handed out only when it lies inside its parent.
 * Accessors return 1/0 with out-parameters, or a pointer that is null on
 * failure. Nothing here logs except the copy and the receive operations.
 */

/* How deep TypeCodes may nest before the recursive operations give up. */
#define QEL_CDR_TYPECODE_MAX_DEPTH 100

/* The static TypeCode of kind 0: the base reported for structures; never freed. */
extern QELCdrTypeCode QELCdrTypeCode_g_null;

QELBool QELCdrTypeCode_isSerialized(const QELCdrTypeCode *typeCode);
QELBool QELCdrTypeCode_isPrimitiveKind(uint32_t kind);

/* Stream helpers on a serialized TypeCode. */
int32_t QELCdrTypeCode_initializeStream(const QELCdrTypeCode *typeCode, QELCdrStream *stream);
const char *QELCdrTypeCode_skipString(QELCdrStream *stream);
QELBool QELCdrTypeCode_skipTypeCode(QELCdrStream *stream);
QELBool QELCdrTypeCode_goToMember(QELCdrStream *stream, uint32_t i);
QELBool QELCdrTypeCode_goToMemberRepresentation(QELCdrStream *stream, uint32_t i, uint32_t j);

/* Accessors. */
QELBool QELCdrTypeCode_getKind(const QELCdrTypeCode *typeCode, DDS_TCKind *kind);
QELBool QELCdrTypeCode_getKindWithFlags(const QELCdrTypeCode *typeCode, uint32_t *kind, QELBool maskToKind);
QELBool QELCdrTypeCode_hasMemberIndex(const QELCdrTypeCode *typeCode, QELBool *hasIndex);
const char *QELCdrTypeCode_getName(const QELCdrTypeCode *typeCode);
QELBool QELCdrTypeCode_getMemberCount(const QELCdrTypeCode *typeCode, uint32_t *count);
QELCdrTypeCodeMember *QELCdrTypeCode_getMember(const QELCdrTypeCode *typeCode, uint32_t i);
const char *QELCdrTypeCode_getMemberName(const QELCdrTypeCode *typeCode, uint32_t i);
QELCdrTypeCode *QELCdrTypeCode_getMemberType(const QELCdrTypeCode *typeCode, uint32_t i);
QELBool QELCdrTypeCode_getMemberLabelCount(const QELCdrTypeCode *typeCode, uint32_t i, uint32_t *count);
QELBool QELCdrTypeCode_getMemberLabel(const QELCdrTypeCode *typeCode, uint32_t i, uint32_t j, int32_t *label);
QELBool QELCdrTypeCode_getMemberOrdinal(const QELCdrTypeCode *typeCode, uint32_t i, int32_t *ordinal);
QELBool QELCdrTypeCode_getMemberFlags(const QELCdrTypeCode *typeCode, uint32_t i, uint8_t *flags);
QELBool QELCdrTypeCode_isMemberKey(const QELCdrTypeCode *typeCode, uint32_t i, QELBool *isKey);
QELBool QELCdrTypeCode_isMemberRequired(const QELCdrTypeCode *typeCode, uint32_t i, QELBool *isRequired);
QELBool QELCdrTypeCode_isMemberPointer(const QELCdrTypeCode *typeCode, uint32_t i, QELBool *isPointer);
QELBool QELCdrTypeCode_isMemberBitfield(const QELCdrTypeCode *typeCode, uint32_t i, QELBool *isBitfield);
QELBool QELCdrTypeCode_getMemberBits(const QELCdrTypeCode *typeCode, uint32_t i, int16_t *bits);
QELBool QELCdrTypeCode_getMemberVisibility(const QELCdrTypeCode *typeCode, uint32_t i, int16_t *visibility);
QELCdrTypeCode *QELCdrTypeCode_getDiscriminatorType(const QELCdrTypeCode *typeCode);
QELBool QELCdrTypeCode_getLength(const QELCdrTypeCode *typeCode, uint32_t *length);
QELBool QELCdrTypeCode_getDimensionCount(const QELCdrTypeCode *typeCode, uint32_t *count);
QELBool QELCdrTypeCode_getDimension(const QELCdrTypeCode *typeCode, uint32_t i, uint32_t *dimension);
QELCdrTypeCode *QELCdrTypeCode_getContentType(const QELCdrTypeCode *typeCode);
QELBool QELCdrTypeCode_isAliasPointer(const QELCdrTypeCode *typeCode, QELBool *isPointer);
QELBool QELCdrTypeCode_getDefaultIndex(const QELCdrTypeCode *typeCode, int32_t *index);
QELBool QELCdrTypeCode_getMemberRepresentationCount(const QELCdrTypeCode *typeCode, uint32_t i, uint16_t *count);
QELBool QELCdrTypeCode_isMemberRepresentationPointer(const QELCdrTypeCode *typeCode, uint32_t i, uint32_t j,
                                                     QELBool *isPointer);
QELBool QELCdrTypeCode_isMemberRepresentationBitfield(const QELCdrTypeCode *typeCode, uint32_t i, uint32_t j,
                                                      QELBool *isBitfield);
QELBool QELCdrTypeCode_getMemberRepresentationBits(const QELCdrTypeCode *typeCode, uint32_t i, uint32_t j,
                                                   int16_t *bits);
QELCdrTypeCode *QELCdrTypeCode_getMemberRepresentationType(const QELCdrTypeCode *typeCode, uint32_t i, uint32_t j);
QELBool QELCdrTypeCode_getMemberId(const QELCdrTypeCode *typeCode, uint32_t i, uint32_t j, int32_t *id);
QELCdrTypeCode *QELCdrTypeCode_getConcreteBaseType(const QELCdrTypeCode *typeCode);
QELBool QELCdrTypeCode_getTypeModifier(const QELCdrTypeCode *typeCode, int16_t *modifier);
/* 6 + the stored body length of a serialized TypeCode; -1 for a plain one. */
int32_t QELCdrTypeCode_getStreamLength(const QELCdrTypeCode *typeCode);
QELBool QELCdrTypeCode_getExtensibilityKind(const QELCdrTypeCode *typeCode, int32_t *kind);

/* Plain member fields. */
QELBool QELCdrTypeCodeMember_getLabelCount(const QELCdrTypeCodeMember *member, uint32_t *count);
QELBool QELCdrTypeCodeMember_getLabel(const QELCdrTypeCodeMember *member, uint32_t j, int32_t *label);
QELBool QELCdrTypeCodeMember_getOrdinal(const QELCdrTypeCodeMember *member, int32_t *ordinal);
QELBool QELCdrTypeCodeMember_isPointer(const QELCdrTypeCodeMember *member, QELBool *isPointer);
QELBool QELCdrTypeCodeMember_isBitfield(const QELCdrTypeCodeMember *member, QELBool *isBitfield);
QELBool QELCdrTypeCodeMember_getBits(const QELCdrTypeCodeMember *member, int16_t *bits);
QELBool QELCdrTypeCodeMember_getVisibility(const QELCdrTypeCodeMember *member, int16_t *visibility);
QELBool QELCdrTypeCodeMember_getFlags(const QELCdrTypeCodeMember *member, uint8_t *flags);
QELBool QELCdrTypeCodeMember_getRepresentationId(const QELCdrTypeCodeMember *member, uint32_t j, int32_t *id);
QELBool QELCdrTypeCodeMember_isKeyFlag(uint8_t flags);
QELBool QELCdrTypeCodeMember_isRequiredFlag(uint8_t flags);

/*
 * Writing, copying and receiving the serialized form. The whole TypeCode is
 * written in the stream's byte order; a serialized TypeCode held in the other
 * order is converted field by field. The writer sets zero padding while it
 * writes, so no stale byte of the buffer leaves with it.
 */
QELBool QELCdrTypeCode_serialize(void *context, const QELCdrTypeCode *typeCode, QELCdrStream *stream, int32_t a,
                                 int32_t b, int32_t c, const uint32_t *maximum);
QELBool QELCdrTypeCode_serializeMember(void *context, const QELCdrTypeCode *typeCode, QELCdrStream *stream, uint32_t i,
                                       int32_t a, int32_t b, int32_t c, const uint32_t *maximum);
QELBool QELCdrTypeCode_serializeMemberRepresentation(void *context, const QELCdrTypeCode *typeCode,
                                                     QELCdrStream *stream, uint32_t i, uint32_t j, int32_t a, int32_t b,
                                                     int32_t c, const uint32_t *maximum);
/* Bytes the body, member i or representation j of member i take when written from offset (padding included); -1 when unreadable. */
int64_t QELCdrTypeCode_getContentStreamLength(uint32_t offset, const QELCdrTypeCode *typeCode);
int64_t QELCdrTypeCode_getMemberStreamLength(uint32_t offset, const QELCdrTypeCode *typeCode, uint32_t i);
int64_t QELCdrTypeCode_getMemberRepresentationStreamLength(uint32_t offset, const QELCdrTypeCode *typeCode, uint32_t i,
                                                           uint32_t j);
QELBool QELCdrTypeCode_copy_stream(QELCdrTypeCode *destination, const QELCdrTypeCode *source);
QELBool QELCdrTypeCode_deserializeTypeCode(void *context, QELCdrTypeCode **typeCode, QELCdrStream *stream,
                                           REDAFastBufferPool *pool, int32_t a, int32_t b, void *parameter);
/* Marks a caller buffer of capacity bytes (7 to 65535) to receive a serialized TypeCode. */
QELBool QELCdrTypeCode_initializeSerializedBuffer(void *buffer, uint32_t capacity);
/* Allocates and marks one; a capacity above 65535 is refused, never wrapped. Free with QELOsapiHeap_freeArray. */
char *QELCdrTypeCode_newSerializedBuffer(uint32_t capacity);
/* Checks a whole serialized TypeCode: every nested TypeCode inside its parent, nesting bounded. */
QELBool QELCdrTypeCode_checkSerialized(const QELCdrTypeCode *typeCode);

/* Comparison, keys, defaults and release. */
QELBool QELCdrTypeCode_equals(const QELCdrTypeCode *a, const QELCdrTypeCode *b, QELBool *equal);
QELBool QELCdrTypeCode_equalsMemberRepresentation(const QELCdrTypeCode *a, const QELCdrTypeCode *b, uint32_t i,
                                                  uint32_t j, QELBool *equal);
QELBool QELCdrTypeCode_hasKeyMembers(const QELCdrTypeCode *typeCode, QELBool *hasKey);
QELBool QELCdrTypeCode_getUnionDefaultDiscriminator(const QELCdrTypeCode *unionType, QELCdrTypeCode **memberType,
                                                    int32_t *discriminator, int32_t *memberId);
QELBool QELCdrTypeCode_isPlainCdrCompatible(const QELCdrTypeCode *typeCode, QELBool *compatible);
QELBool QELCdrTypeCode_serializeDefaultSample(const QELCdrTypeCode *typeCode, QELBool parameterList,
                                              uint32_t *sizeCounter, QELCdrStream *stream);
QELBool QELCdrTypeCode_serializePrimitiveDefault(const QELCdrTypeCode *typeCode, uint32_t *sizeCounter,
                                                 QELCdrStream *stream);
QELBool QELCdrTypeCode_serializeDiscriminatorValue(DDS_TCKind kind, uint32_t *sizeCounter, QELCdrStream *stream,
                                                   int32_t value);
QELBool QELCdrTypeCode_requiresExtendedMemberHeader(DDS_TCKind memberTypeKind, int32_t memberId);
void QELCdrTypeCode_delete(QELCdrTypeCode *typeCode);

/*
 * A string, wide string or sequence bounded at 0x7FFFFFFF or more anywhere in
 * the type (with keyOnly: in its key). Plain TypeCodes only.
 */
QELBool QELCdrTypeCode_hasUnboundedMembers(const QELCdrTypeCode *typeCode, QELBool keyOnly);
/* Annotation values and records: strings and wide strings are owned. */
void QELCdrTypeCodeAnnotations_initialize(QELCdrTypeCodeAnnotations *record);
void QELCdrTypeCodeAnnotationValue_finalize(QELCdrTypeCodeAnnotationValue *value);
QELBool QELCdrTypeCodeAnnotationValue_copy(const QELCdrTypeCodeAnnotationValue *source,
                                           QELCdrTypeCodeAnnotationValue *destination);
QELBool QELCdrTypeCodeAnnotations_copy(QELCdrTypeCodeAnnotations *destination, const QELCdrTypeCodeAnnotations *source);
void QELCdrTypeCodeAnnotations_finalize(QELCdrTypeCodeAnnotations *record);
/* Same kind and a > b in that kind's order. */
QELBool QELCdrTypeCodeAnnotationValue_isGreater(const QELCdrTypeCodeAnnotationValue *a,
                                                const QELCdrTypeCodeAnnotationValue *b);
/* The records of a plain TypeCode or of its member i; null for a serialized TypeCode. */
QELCdrTypeCodeAnnotations *QELCdrTypeCode_getAnnotations(QELCdrTypeCode *typeCode);
QELCdrTypeCodeAnnotations *QELCdrTypeCode_getMemberAnnotations(QELCdrTypeCode *typeCode, uint32_t i);
/*
 * Annotation records filled from the kind: a member's from its type (full
 * ranges of the numeric kinds, the first enumerator, a copy of an aggregate's
 * own record; no default for an optional member), a TypeCode's own (enum
 * default, an alias's from its aliased type). The records are overwritten,
 * not finalized. A serialized destination is left as it is.
 */
QELBool QELCdrTypeCodeMember_initializeAnnotations(QELCdrTypeCodeMember *member);
QELBool QELCdrTypeCode_initializeAnnotations(QELCdrTypeCode *typeCode);
QELBool QELCdrTypeCode_copyAnnotations(QELCdrTypeCode *destination, const QELCdrTypeCode *source);
QELBool QELCdrTypeCode_copyMemberAnnotations(QELCdrTypeCode *destination, const QELCdrTypeCode *source, uint32_t i);
/* A value type with a base anywhere in the type (through members, elements and aliases). */
QELBool QELCdrTypeCodeUtils_type_uses_inheritance(const QELCdrTypeCode *typeCode, QELBool *uses);
/* A pointer member or pointer alias anywhere in the type. */
QELBool QELCdrTypeCodeUtils_type_has_external_members(const QELCdrTypeCode *typeCode, QELBool *has);
/*
 * Default inside [minimum, maximum] and minimum <= maximum, for the kinds that
 * order (not boolean, enumeration, strings); with checkZeroDefault, a record
 * without default but with a bound must also admit 0.
 */
QELBool QELCdrTypeCodeAnnotations_isConsistent(const QELCdrTypeCodeAnnotations *record, QELBool checkZeroDefault);
/*
 * Annotation records from the kinds: numeric members get their full range and
 * a default 0, enumerations their first enumerator, aliases and constructed
 * types a copy of the type's own record; optional members (not key, not
 * required, no labels) lose the default. A serialized TypeCode keeps none and
 * succeeds unchanged as a destination.
 */
QELBool QELCdrTypeCode_initializeAnnotations(QELCdrTypeCode *typeCode);
QELBool QELCdrTypeCodeMember_initializeAnnotations(QELCdrTypeCodeMember *member);
QELBool QELCdrTypeCode_copyAnnotations(QELCdrTypeCode *destination, const QELCdrTypeCode *source);
QELBool QELCdrTypeCode_copyMemberAnnotations(QELCdrTypeCode *destination, const QELCdrTypeCode *source, uint32_t i);
/* The minimum and maximum narrow their kind's full range (only the numeric kinds can). */
QELBool QELCdrTypeCodeAnnotations_hasRangeRestriction(const QELCdrTypeCodeAnnotations *annotations);
/* A member, base, element or alias anywhere in the type carries a range restriction. */
QELBool QELCdrTypeCode_hasRangeRestrictions(const QELCdrTypeCode *typeCode);

#endif
