#ifndef QEL_TYPEOBJECT_TYPEOBJECTTYPEID_H
#define QEL_TYPEOBJECT_TYPEOBJECTTYPEID_H

#include "cdr/TypeCodeRecord.h"
#include "typeobject/TypeObject.h"

/*
 * Names and ids of types built from TypeCodes. A constructed type's id is the
 * MD5 of its own big-endian serialization (with its fully qualified name in
 * it): digest bytes 8 to 15 read big-endian. Equal types get equal ids on
 * every machine and in every run. Each failure logs one error line.
 */

/* Name buffers hold at least this many characters. */
#define QEL_CDR_TYPE_OBJECT_NAME_BUFFER_SIZE 258

/* The id of a complete type element (kinds 14 to 23); scratch (may be null) is used when large enough. */
QELBool QELCdrTypeObjectTypeLibraryElement_getTypeId(QELCdrTypeObjectTypeLibraryElement *element, char *scratch,
                                                     uint32_t scratchLength);

/* The type header of a new element, last after its own fields: flag, id (hashed with the full name), short name. */
QELBool QELCdrTypeObject_fillType(QELCdrTypeObjectTypeLibraryElement *element, const QELCdrTypeCode *typeCode,
                                  char *scratch, uint32_t scratchLength);

/* The name of a TypeCode's type inside a TypeObject, into a buffer of QEL_CDR_TYPE_OBJECT_NAME_BUFFER_SIZE or more. */
QELBool QELCdrTypeObject_getNameFromTypeCode(char *buffer, const QELCdrTypeCode *typeCode, QELBool fullyQualified);

/* The static record of a primitive TypeCode kind (0 to 9, 17 to 20); false for every other kind. */
QELBool QELCdrTypeObject_getPrimitiveType(const QELCdrTypeObjectType **type, const QELCdrTypeCode *typeCode);

#endif
