#ifndef QEL_CDR_TYPECODEI_H
#define QEL_CDR_TYPECODEI_H

#include "cdr/TypeCode.h"

/* What one member of a serialized TypeCode holds, read in one pass over its body. */
struct QELCdrTypeCodeMemberView {
    const char *name;
    uint8_t isPointer;
    int16_t bits;
    uint8_t flags;
    int16_t visibility;
    uint32_t labelCount;
    char *labels; /* first label in the buffer, in the data's byte order */
    int32_t ordinal;
    QELCdrTypeCode *type;
    uint16_t representationCount;
};

/* One representation of a sparse member. */
struct QELCdrTypeCodeRepresentationView {
    int32_t id;
    uint8_t isPointer;
    int16_t bits;
    QELCdrTypeCode *type;
};

/* Reads the header word of the TypeCode at the position (aligned 4) in the data's order. */
QELBool QELCdrTypeCode_readHeader(QELCdrStream *stream, uint32_t *word, uint16_t *length);
/* The nested TypeCode at the position (aligned 4) when it lies in the window and is marked; skips it. */
QELCdrTypeCode *QELCdrTypeCode_readNested(QELCdrStream *stream);
/* Kind of a serialized TypeCode whose stream was just initialized, leaving the position after the length. */
QELBool QELCdrTypeCode_readKindWord(QELCdrStream *stream, uint32_t *word);
/* Parses member i of a serialized TypeCode; owner kind is the TypeCode's kind. */
QELBool QELCdrTypeCode_readMember(const QELCdrTypeCode *typeCode, uint32_t i, QELCdrTypeCodeMemberView *view);
QELBool QELCdrTypeCode_readMemberRepresentation(const QELCdrTypeCode *typeCode, uint32_t i, uint32_t j,
                                                QELCdrTypeCodeRepresentationView *view);
/* Moves past name, default index, discriminator, modifier and base to the member count; gives the count. */
QELBool QELCdrTypeCode_goToMemberCount(QELCdrStream *stream, uint32_t kind, uint32_t *count);

inline QELBool QELCdrTypeCode_hasMembers(uint32_t kind)
{
    return (kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_ENUM || kind == DDS_TK_VALUE ||
            kind == DDS_TK_SPARSE)
               ? QEL_TRUE
               : QEL_FALSE;
}

#endif
