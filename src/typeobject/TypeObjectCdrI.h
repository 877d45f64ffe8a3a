#ifndef QEL_TYPEOBJECT_TYPEOBJECTCDRI_H
#define QEL_TYPEOBJECT_TYPEOBJECTCDRI_H

#include "cdr/Stream.h"
#include "cdr/ParameterList.h"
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

enum QELCdrTypeObjectMemberResult { QEL_CDR_TYPE_OBJECT_MEMBER_RESULT_FAILED = 0, QEL_CDR_TYPE_OBJECT_MEMBER_RESULT_READ = 1, QEL_CDR_TYPE_OBJECT_MEMBER_RESULT_UNKNOWN = 2 };

/*
 * Reads members until the list end or the end of the window. Each member's
 * body is the window while the handler reads it; afterwards the position
 * moves to the body's end however much was read.
 */
/*
 * A member read twice would be laid out once and filled twice with different
 * data (a longer name into a shorter block): a member already read refuses
 * the list. No record has more than a few members of its own.
 */
#define QEL_CDR_TYPE_OBJECT_MAX_MEMBERS_READ 16

template <typename H>
inline QELBool QELCdrTypeObject_readList(QELCdrStream *s, H handle)
{
    uint32_t read[QEL_CDR_TYPE_OBJECT_MAX_MEMBERS_READ];
    int readCount = 0;
    while (QELCdrStream_getRemainder(s) > 0) {
        QELCdrStreamWindow window;
        uint32_t id = 0, length = 0;
        QELBool extended = QEL_FALSE, mustUnderstand = QEL_FALSE;
        char *origin = s->alignmentOrigin;
        if (!QELCdrStream_deserializeParameterHeader(s, &window, &id, &length, &extended, &mustUnderstand)) {
            return QEL_FALSE;
        }
        QELCdrTypeObjectMemberResult result = QEL_CDR_TYPE_OBJECT_MEMBER_RESULT_UNKNOWN;
        QELBool end = (!extended && id == QEL_CDR_PID_LIST_END) ? QEL_TRUE : QEL_FALSE;
        if (!end && (extended || id != QEL_CDR_PID_IGNORE)) {
            for (int i = 0; i < readCount; ++i) {
                if (read[i] == id) return QEL_FALSE;
            }
            result = handle(id);
            if (result == QEL_CDR_TYPE_OBJECT_MEMBER_RESULT_READ) {
                if (readCount == QEL_CDR_TYPE_OBJECT_MAX_MEMBERS_READ) return QEL_FALSE;
                read[readCount++] = id;
            }
        } else {
            result = QEL_CDR_TYPE_OBJECT_MEMBER_RESULT_READ;
        }
        QELCdrStream_restoreParameterBuffer(s, &window, length);
        s->alignmentOrigin = origin;
        if (end) return QEL_TRUE;
        if (result == QEL_CDR_TYPE_OBJECT_MEMBER_RESULT_FAILED || (result == QEL_CDR_TYPE_OBJECT_MEMBER_RESULT_UNKNOWN && mustUnderstand)) return QEL_FALSE;
    }
    return QEL_TRUE;
}


#endif
