#include <stdint.h>

#include "cdr/TypeCode.h"

namespace {

/* A value of the minimum's kind differs from that kind's full range. */
bool narrower(const QELCdrTypeCodeAnnotationValue &minimum, const QELCdrTypeCodeAnnotationValue &maximum)
{
    switch (minimum.kind) {
    case DDS_TK_SHORT:
        return minimum.value.shortValue != INT16_MIN || maximum.value.shortValue != INT16_MAX;
    case DDS_TK_USHORT:
        return minimum.value.unsignedShortValue != 0 || maximum.value.unsignedShortValue != UINT16_MAX;
    case DDS_TK_LONG:
        return minimum.value.longValue != INT32_MIN || maximum.value.longValue != INT32_MAX;
    case DDS_TK_ULONG:
        return minimum.value.unsignedLongValue != 0 || maximum.value.unsignedLongValue != UINT32_MAX;
    /* The full float ranges are the documented 3.4e38 and 1.7e308 that members get by default. */
    case DDS_TK_FLOAT:
        return minimum.value.floatValue != -3.4e38f || maximum.value.floatValue != 3.4e38f;
    case DDS_TK_DOUBLE:
        return minimum.value.doubleValue != -1.7e308 || maximum.value.doubleValue != 1.7e308;
    case DDS_TK_OCTET:
        return minimum.value.octetValue != 0 || maximum.value.octetValue != UINT8_MAX;
    case DDS_TK_LONGLONG:
        return minimum.value.longLongValue != INT64_MIN || maximum.value.longLongValue != INT64_MAX;
    case DDS_TK_ULONGLONG:
        return minimum.value.unsignedLongLongValue != 0 || maximum.value.unsignedLongLongValue != UINT64_MAX;
    default:
        return false;
    }
}

bool restricted(const QELCdrTypeCode *tc, int depth)
{
    if (tc == nullptr || depth > QEL_CDR_TYPECODE_MAX_DEPTH || QELCdrTypeCode_isSerialized(tc))
        return false;
    uint32_t kind = tc->kind & QEL_CDR_TYPECODE_KIND_MASK;
    if (kind < DDS_TK_STRUCT || kind > DDS_TK_VALUE)
        return false;
    if (kind == DDS_TK_ALIAS) {
        return QELCdrTypeCodeAnnotations_hasRangeRestriction(&tc->annotations) ||
               restricted(tc->contentType, depth + 1);
    }
    if (kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY)
        return restricted(tc->contentType, depth + 1);
    if (kind == DDS_TK_VALUE && restricted(tc->contentType, depth + 1))
        return true;
    if (kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_VALUE) {
        for (uint32_t i = 0; i < tc->memberCount; ++i) {
            if (QELCdrTypeCodeAnnotations_hasRangeRestriction(&tc->members[i].annotations) ||
                restricted(tc->members[i].type, depth + 1)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

QELBool QELCdrTypeCodeAnnotations_hasRangeRestriction(const QELCdrTypeCodeAnnotations *annotations)
{
    return narrower(annotations->minimumValue, annotations->maximumValue) ? QEL_TRUE : QEL_FALSE;
}

QELBool QELCdrTypeCode_hasRangeRestrictions(const QELCdrTypeCode *typeCode)
{
    return restricted(typeCode, 0) ? QEL_TRUE : QEL_FALSE;
}
