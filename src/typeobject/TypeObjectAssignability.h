#ifndef QEL_TYPEOBJECT_TYPEOBJECTASSIGNABILITY_H
#define QEL_TYPEOBJECT_TYPEOBJECTASSIGNABILITY_H

#include "typeobject/TypeObject.h"

/* Options of type assignability, filled by the caller (type matching). */
struct QELCdrTypeObjectAssignabilityProperty {
    int32_t ignore_member_names;
    int32_t ignore_enum_literal_names;
    int32_t ignore_sequence_bounds; /* also map bounds */
    int32_t ignore_string_bounds;
    int32_t prevent_type_widening;
    int32_t appendable_types_delimited; /* extensible types count as delimited */
};

/*
 * The type a type id names, aliases followed to their end: a primitive id
 * resolves to itself with no element. False (logged) when an id is not in the
 * library or an alias chain does not end within a bounded number of steps.
 */
QELBool QELCdrTypeObject_find_type_resolving_alias(const QELCdrTypeObject *typeObject,
                                                   const QELCdrTypeObjectTypeId *typeId,
                                                   QELCdrTypeObjectTypeId *resolvedTypeId,
                                                   QELCdrTypeObjectTypeLibraryElement **element);

/* Whether data of the element's type carries its own length (element null: a primitive, delimited). */
QELBool QELCdrTypeObjectTypeLibraryElement_isDelimited(const QELCdrTypeObject *typeObject,
                                                       const QELCdrTypeObjectTypeLibraryElement *element,
                                                       QELBool appendableTypesDelimited);

/* Number of base structures; -1 (logged) when a base is missing or not a structure. */
int32_t QELCdrTypeObjectStructureType_getBaseClassCount(const QELCdrTypeObject *typeObject,
                                                        const QELCdrTypeObjectStructureType *structure);

#endif
