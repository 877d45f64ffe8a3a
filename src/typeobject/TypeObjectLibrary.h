#ifndef QEL_TYPEOBJECT_TYPEOBJECTLIBRARY_H
#define QEL_TYPEOBJECT_TYPEOBJECTLIBRARY_H

#include "typeobject/TypeObject.h"

/*
 * Reading a type library: tests on type ids and elements and the searches the
 * conversions and comparisons share. Linear scans, depth first over modules;
 * the first match in visiting order wins. Nothing is modified or logged.
 */
QELBool QELCdrTypeObjectTypeId_isPrimitive(const QELCdrTypeObjectTypeId *typeId);

/* The type header of a type element (kinds 14 to 23); null for a module or another kind. */
QELCdrTypeObjectType *QELCdrTypeObjectTypeLibraryElement_getType(const QELCdrTypeObjectTypeLibraryElement *element);

/* Sequences, strings and maps always; enumerations, unions, structures and annotations when mutable. */
QELBool QELCdrTypeObjectTypeLibraryElement_isDelimitedKind(const QELCdrTypeObjectTypeLibraryElement *element);

/* By type id, through every module. */
QELCdrTypeObjectTypeLibraryElement *QELCdrTypeObjectTypeLibrary_findElementByTypeId(
    const QELCdrTypeObjectTypeLibrary *library, const QELCdrTypeObjectTypeId *typeId);

/* By name, in this library only. */
QELCdrTypeObjectTypeLibraryElement *QELCdrTypeObjectTypeLibrary_findTypeByName(const QELCdrTypeObjectTypeLibrary *library,
                                                                               const char *name);

/*
 * By type id, appending the fully qualified name ("M::N::T") to the string in
 * buffer, which has room for capacity more characters and a terminator.
 * overflow (may be null) is set when a name did not fit; the search then fails.
 */
QELBool QELCdrTypeObjectTypeLibrary_findElement(const QELCdrTypeObjectTypeLibrary *library,
                                                const QELCdrTypeObjectTypeId *typeId, QELBool *overflow, char *buffer,
                                                uint32_t capacity);

QELBool QELCdrTypeObject_getFullyQualifiedName(const QELCdrTypeObject *typeObject, char *buffer, uint32_t capacity);

#endif
