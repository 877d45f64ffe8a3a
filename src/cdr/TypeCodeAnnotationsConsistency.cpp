#include <string.h>

#include "cdr/TypeCode.h"

QELBool QELCdrTypeCodeAnnotations_isConsistent(const QELCdrTypeCodeAnnotations *record, QELBool checkZeroDefault)
{
    const QELCdrTypeCodeAnnotationValue &defaultValue = record->defaultValue;
    const QELCdrTypeCodeAnnotationValue &minimum = record->minimumValue;
    const QELCdrTypeCodeAnnotationValue &maximum = record->maximumValue;
    uint32_t kind = defaultValue.kind != 0 ? defaultValue.kind : minimum.kind != 0 ? minimum.kind : maximum.kind;
    if (kind == DDS_TK_NULL || kind == DDS_TK_BOOLEAN || kind == DDS_TK_ENUM || kind == DDS_TK_STRING ||
        kind == DDS_TK_WSTRING) {
        return QEL_TRUE;
    }
    /* Values of different kinds never compare, so a missing value fails no test. */
    if (QELCdrTypeCodeAnnotationValue_isGreater(&minimum, &defaultValue) ||
        QELCdrTypeCodeAnnotationValue_isGreater(&defaultValue, &maximum) ||
        QELCdrTypeCodeAnnotationValue_isGreater(&minimum, &maximum)) {
        return QEL_FALSE;
    }
    if (checkZeroDefault && defaultValue.kind == 0 && (minimum.kind != 0 || maximum.kind != 0)) {
        QELCdrTypeCodeAnnotationValue zero;
        memset(&zero, 0, sizeof(zero));
        zero.kind = kind;
        if (QELCdrTypeCodeAnnotationValue_isGreater(&minimum, &zero) ||
            QELCdrTypeCodeAnnotationValue_isGreater(&zero, &maximum)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}
