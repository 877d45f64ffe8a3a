#include "typeobject/TypeObjectCdrI.h"

uint32_t QELCdrTypeObjectTypeLibraryElement_getArmMemberId(QELCdrTypeObjectTypeLibraryElementKind kind)
{
    static const uint32_t ids[] = {5, 4, 1, 3, 7, 8, 6, 10, 9, 2, 100};
    if (kind < QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE || kind > QEL_CDR_TYPE_OBJECT_MODULE) return 0;
    return ids[kind - QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE];
}

QELCdrEncapsulationId QELCdrTypeObject_mapMutableEncapsulationId(QELCdrEncapsulationId id)
{
    switch (id) {
    case QEL_CDR_ENCAPSULATION_ID_CDR_BE: return QEL_CDR_ENCAPSULATION_ID_PL_CDR_BE;
    case QEL_CDR_ENCAPSULATION_ID_CDR_LE: return QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE;
    case QEL_CDR_ENCAPSULATION_ID_CDR2_BE: return QEL_CDR_ENCAPSULATION_ID_PL_CDR2_BE;
    case QEL_CDR_ENCAPSULATION_ID_CDR2_LE: return QEL_CDR_ENCAPSULATION_ID_PL_CDR2_LE;
    default: return id;
    }
}

QELBool QELCdrTypeObject_beginWriteEncapsulation(QELCdrStream *stream, QELCdrTypeObjectEncapsulationScope *scope,
                                                 QELBool serializeEncapsulation, QELCdrEncapsulationId id,
                                                 QELBool mutableRecord)
{
    scope->savedOrigin = stream->alignmentOrigin;
    scope->moved = QEL_FALSE;
    if (!serializeEncapsulation) return QEL_TRUE;
    if (!QELCdrEncapsulation_isValidId(id)) return QEL_FALSE;
    if (mutableRecord) id = QELCdrTypeObject_mapMutableEncapsulationId(id);
    if (!QELCdrStream_writeEncapsulationHeader(stream, id)) return QEL_FALSE;
    scope->moved = QEL_TRUE;
    return QEL_TRUE;
}

QELBool QELCdrTypeObject_beginReadEncapsulation(QELCdrStream *stream, QELCdrTypeObjectEncapsulationScope *scope,
                                                QELBool deserializeEncapsulation)
{
    scope->savedOrigin = stream->alignmentOrigin;
    scope->moved = QEL_FALSE;
    if (!deserializeEncapsulation) return QEL_TRUE;
    if (!QELCdrStream_checkSize(stream, QEL_CDR_ENCAPSULATION_HEADER_SIZE)) return QEL_FALSE;
    const unsigned char *bytes = (const unsigned char *)stream->currentPosition;
    uint16_t options = (uint16_t)((bytes[2] << 8) | bytes[3]);
    if (!QELCdrStream_readEncapsulationHeader(stream)) return QEL_FALSE;
    stream->encapsulationOptions = options;
    scope->moved = QEL_TRUE;
    return QEL_TRUE;
}

void QELCdrTypeObject_endEncapsulation(QELCdrStream *stream, const QELCdrTypeObjectEncapsulationScope *scope)
{
    if (scope->moved) stream->alignmentOrigin = scope->savedOrigin;
}
