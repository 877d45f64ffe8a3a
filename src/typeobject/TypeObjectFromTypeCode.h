#ifndef QEL_TYPEOBJECT_TYPEOBJECTFROMTYPECODE_H
#define QEL_TYPEOBJECT_TYPEOBJECTFROMTYPECODE_H

#include "cdr/TypeCodeRecord.h"
#include "typeobject/TypeObject.h"

/*
 * The heap form of a TypeObject built from a TypeCode: one element per
 * constructed type, modules for the scopes of the names. Constructs a
 * TypeObject cannot describe (bit fields, sparse value types, kinds above 23)
 * are refused with warnings and supported set to 0; anything else that fails
 * is an error.
 */

/* t may be null (a TypeObject is then allocated); null on failure, with nothing left behind. */
QELCdrTypeObject *QELCdrTypeObject_createFromTypeCode(QELCdrTypeObject *typeObject, const QELCdrTypeCode *typeCode);

/* The type header of the element for typeCode (made when its name is not in its scope yet) or of a primitive record. */
const QELCdrTypeObjectType *QELCdrTypeObject_assertTypeFromTypeCode(QELCdrTypeObject *typeObject, QELBool *supported,
                                                                    const QELCdrTypeCode *typeCode, char *scratch,
                                                                    uint32_t scratchLength);

/* The module of that name in library, appended when there is none. */
QELCdrTypeObjectModule *QELCdrTypeObject_assertModule(QELCdrTypeObjectTypeLibrary *library, const char *name);

#endif
