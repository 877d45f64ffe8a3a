#ifndef QEL_TYPEOBJECT_TYPEOBJECTTOTYPECODE_H
#define QEL_TYPEOBJECT_TYPEOBJECTTOTYPECODE_H

#include "cdr/TypeCodeRecord.h"
#include "typeobject/TypeObject.h"

/*
 * A plain TypeCode tree rebuilt from a TypeObject: constructed types become
 * new records owned by the tree, primitives refer to shared static records.
 * Free the tree with QELCdrTypeCode_delete. Bit sets, maps and annotations
 * have no TypeCode and fail the conversion.
 */

/* On success *typeCode is the new tree; on failure null, nothing left allocated. */
QELBool QELCdrTypeObject_convertToTypeCode(const QELCdrTypeObject *typeObject, QELCdrTypeCode **typeCode);

/* Fills typeCode (in its initial state) from the element of typeId, looked up from the root library. */
QELBool QELCdrTypeObjectTypeLibrary_convertElementToTypeCode(const QELCdrTypeObjectTypeLibrary *library,
                                                             QELCdrTypeCode *typeCode,
                                                             const QELCdrTypeObjectTypeId *typeId);

/*
 * "M::N::T" of typeId into buffer (capacity characters plus the terminator);
 * null when not found, or (logged) when a name does not fit.
 */
char *QELCdrTypeObjectTypeLibrary_getFullyQualifiedTypeName(const QELCdrTypeObjectTypeLibrary *library, char *buffer,
                                                            uint32_t capacity, const QELCdrTypeObjectTypeId *typeId);

/* The shared static TypeCode of a primitive type id kind (0 to 13); false for any other kind. */
QELBool QELCdrTypeObject_getPrimitiveTypeCode(QELCdrTypeCode **typeCode, QELCdrTypeObjectTypeKind kind);

/* Final or mutable type flag into the TypeCode's kind word; extensible sets nothing. */
void QELCdrTypeObject_setExtensibility(QELCdrTypeObjectTypeFlag flag, QELCdrTypeCode *typeCode);

#endif
