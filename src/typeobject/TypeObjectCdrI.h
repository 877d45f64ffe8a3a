#ifndef QEL_TYPEOBJECT_TYPEOBJECTCDRI_H
#define QEL_TYPEOBJECT_TYPEOBJECTCDRI_H

#include "cdr/Stream.h"
#include "typeobject/TypeObject.h"

/* Member ids of the mutable records. */
#define QEL_CDR_TYPE_OBJECT_MEMBER_PROPERTY 0u
#define QEL_CDR_TYPE_OBJECT_MEMBER_ANNOTATION 1u
#define QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN 100u
#define QEL_CDR_TYPE_OBJECT_MEMBER_SECOND_OWN 101u
#define QEL_CDR_TYPE_OBJECT_MEMBER_THIRD_OWN 200u
#define QEL_CDR_TYPE_OBJECT_MEMBER_FOURTH_OWN 201u
#define QEL_CDR_TYPE_OBJECT_MEMBER_LIBRARY 0u
#define QEL_CDR_TYPE_OBJECT_MEMBER_THE_TYPE 1u
#define QEL_CDR_TYPE_OBJECT_MEMBER_ELEMENT_KIND 0u

/* The member that carries a library element's arm, by kind (14 to 24). */
uint32_t QELCdrTypeObjectTypeLibraryElement_getArmMemberId(QELCdrTypeObjectTypeLibraryElementKind kind);

/* The parameter-list counterpart of a plain identifier (0 to 2, 1 to 3, 6 to 10, 7 to 11). */
QELCdrEncapsulationId QELCdrTypeObject_mapMutableEncapsulationId(QELCdrEncapsulationId id);

/*
 * Encapsulation around a record's body: writes or reads the header when asked
 * and puts the alignment origin back when the record is done.
 */
struct QELCdrTypeObjectEncapsulationScope {
    char *savedOrigin;
    QELBool moved;
};
QELBool QELCdrTypeObject_beginWriteEncapsulation(QELCdrStream *stream, QELCdrTypeObjectEncapsulationScope *scope,
                                                 QELBool serializeEncapsulation, QELCdrEncapsulationId id,
                                                 QELBool mutableRecord);
QELBool QELCdrTypeObject_beginReadEncapsulation(QELCdrStream *stream, QELCdrTypeObjectEncapsulationScope *scope,
                                                QELBool deserializeEncapsulation);
void QELCdrTypeObject_endEncapsulation(QELCdrStream *stream, const QELCdrTypeObjectEncapsulationScope *scope);

#endif
