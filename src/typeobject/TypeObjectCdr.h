#ifndef QEL_TYPEOBJECT_TYPEOBJECTCDR_H
#define QEL_TYPEOBJECT_TYPEOBJECTCDR_H

#include "cdr/Stream.h"
#include "typeobject/TypeObject.h"

/*
 * The serialized form of TypeObject records: final records are plain CDR,
 * mutable records parameter lists (extended member headers on a stream whose
 * parameter-list state is clear), version 1 layout. None of these logs.
 *
 * serialize writes the encapsulation header when asked (a mutable record maps
 * a plain identifier to its parameter-list counterpart) and the sample when
 * asked. deserialize reads into a sample whose strings and sequences already
 * have room (the inline form). getSerializedSampleSize gives the bytes a
 * writer may need from currentAlignment: 1 for an invalid identifier, else an
 * upper bound that counts a list end for every base level.
 */
/*
 * Declared below by record type, for instance QELCdrTypeObjectType_serialize,
 * QELCdrTypeObjectType_deserialize, QELCdrTypeObjectType_getSerializedSampleSize,
 * QELCdrTypeObjectTypeLibraryElementKind_deserialize and
 * QELCdrTypeObjectTypeKind_deserialize.
 */
#define QEL_CDR_TYPE_OBJECT_DECLARE_SERIALIZE(T)                                                          \
    QELBool T##_serialize(void *endpointData, const T *sample, QELCdrStream *stream,                      \
                          QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,         \
                          QELBool serializeSample, void *endpointPluginParam);
#define QEL_CDR_TYPE_OBJECT_DECLARE_DESERIALIZE(T)                                                        \
    QELBool T##_deserialize(void *endpointData, T *sample, QELCdrStream *stream,                          \
                            QELBool deserializeEncapsulation, QELBool deserializeSample,                  \
                            void *endpointPluginParam);
#define QEL_CDR_TYPE_OBJECT_DECLARE_SIZE(T)                                                               \
    uint32_t T##_getSerializedSampleSize(void *endpointData, QELBool includeEncapsulation,                \
                                         QELCdrEncapsulationId encapsulationId, uint32_t currentAlignment, \
                                         const T *sample);
#define QEL_CDR_TYPE_OBJECT_DECLARE_CDR(T)                                                                \
    QEL_CDR_TYPE_OBJECT_DECLARE_SERIALIZE(T)                                                              \
    QEL_CDR_TYPE_OBJECT_DECLARE_DESERIALIZE(T)                                                            \
    QEL_CDR_TYPE_OBJECT_DECLARE_SIZE(T)

QEL_CDR_TYPE_OBJECT_DECLARE_CDR(QELCdrTypeObjectAnnotationMemberValue)
QEL_CDR_TYPE_OBJECT_DECLARE_CDR(QELCdrTypeObjectAnnotationUsageMember)
QEL_CDR_TYPE_OBJECT_DECLARE_CDR(QELCdrTypeObjectAnnotationUsage)
QEL_CDR_TYPE_OBJECT_DECLARE_CDR(QELCdrTypeObjectType)
QEL_CDR_TYPE_OBJECT_DECLARE_CDR(QELCdrTypeObjectMember)
QEL_CDR_TYPE_OBJECT_DECLARE_CDR(QELCdrTypeObjectStructureType)
QEL_CDR_TYPE_OBJECT_DECLARE_CDR(QELCdrTypeObjectUnionMember)
QEL_CDR_TYPE_OBJECT_DECLARE_CDR(QELCdrTypeObjectUnionType)
QEL_CDR_TYPE_OBJECT_DECLARE_CDR(QELCdrTypeObjectAnnotationMember)
QEL_CDR_TYPE_OBJECT_DECLARE_CDR(QELCdrTypeObjectAnnotationType)
QEL_CDR_TYPE_OBJECT_DECLARE_CDR(QELCdrTypeObjectAliasType)
QEL_CDR_TYPE_OBJECT_DECLARE_CDR(QELCdrTypeObjectArrayType)
QEL_CDR_TYPE_OBJECT_DECLARE_CDR(QELCdrTypeObjectMapType)
QEL_CDR_TYPE_OBJECT_DECLARE_CDR(QELCdrTypeObjectSequenceType)
QEL_CDR_TYPE_OBJECT_DECLARE_CDR(QELCdrTypeObjectBitSetType)
QEL_CDR_TYPE_OBJECT_DECLARE_CDR(QELCdrTypeObjectEnumerationType)
QEL_CDR_TYPE_OBJECT_DECLARE_CDR(QELCdrTypeObjectEnumeratedConstant)
QEL_CDR_TYPE_OBJECT_DECLARE_CDR(QELCdrTypeObjectLong)
QEL_CDR_TYPE_OBJECT_DECLARE_CDR(QELCdrTypeObjectTypeLibraryElement)
QEL_CDR_TYPE_OBJECT_DECLARE_CDR(QELCdrTypeObjectTypeLibrary)
QEL_CDR_TYPE_OBJECT_DECLARE_CDR(QELCdrTypeObject)

QEL_CDR_TYPE_OBJECT_DECLARE_SERIALIZE(QELCdrTypeObjectTypeId)
QEL_CDR_TYPE_OBJECT_DECLARE_DESERIALIZE(QELCdrTypeObjectTypeId)
QEL_CDR_TYPE_OBJECT_DECLARE_SERIALIZE(QELCdrTypeObjectMemberProperty)
QEL_CDR_TYPE_OBJECT_DECLARE_DESERIALIZE(QELCdrTypeObjectMemberProperty)
QEL_CDR_TYPE_OBJECT_DECLARE_SERIALIZE(QELCdrTypeObjectCollectionType)
QEL_CDR_TYPE_OBJECT_DECLARE_DESERIALIZE(QELCdrTypeObjectCollectionType)
QEL_CDR_TYPE_OBJECT_DECLARE_DESERIALIZE(QELCdrTypeObjectTypeProperty)
/* The 16-bit kind of a library element: fails unless it is 14 to 24. */
QEL_CDR_TYPE_OBJECT_DECLARE_DESERIALIZE(QELCdrTypeObjectTypeLibraryElementKind)
/* A 16-bit kind read as it stands (the primitive arm of a type id). */
QEL_CDR_TYPE_OBJECT_DECLARE_DESERIALIZE(QELCdrTypeObjectTypeKind)

/* The string type and the bit share the code of the sequence type and the enumerated constant. */
#define QELCdrTypeObjectStringType_serialize QELCdrTypeObjectSequenceType_serialize
#define QELCdrTypeObjectStringType_deserialize QELCdrTypeObjectSequenceType_deserialize
#define QELCdrTypeObjectStringType_getSerializedSampleSize QELCdrTypeObjectSequenceType_getSerializedSampleSize

#endif
