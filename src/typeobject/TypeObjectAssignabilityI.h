#ifndef QEL_TYPEOBJECT_TYPEOBJECTASSIGNABILITYI_H
#define QEL_TYPEOBJECT_TYPEOBJECTASSIGNABILITYI_H

#include "typeobject/TypeObjectAssignability.h"

/* Room for a fully qualified name in messages: 255 characters and the terminator. */
#define QEL_CDR_TYPE_OBJECT_MESSAGE_NAME_SIZE 256

/* "M::N::T" of the type for messages, or its plain name when the library does not hold it or it does not fit. */
const char *QELCdrTypeObject_messageName(const QELCdrTypeObject *typeObject, const QELCdrTypeObjectType *type,
                                         char *buffer);

inline const char *QELCdrTypeObject_nameOf(const char *name)
{
    return name != nullptr ? name : "";
}

/* The element of a resolved type id (aliases followed); null element for a primitive. False (logged) when unknown. */
QELBool QELCdrTypeObject_resolveForComparison(const QELCdrTypeObject *typeObject, const QELCdrTypeObjectTypeId *typeId,
                                              QELCdrTypeObjectTypeId *resolved,
                                              QELCdrTypeObjectTypeLibraryElement **element, const char *method);

#endif
