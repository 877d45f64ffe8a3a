#include <string.h>

#include "cdr/TypeCode.h"
#include "dds/dynamicdata/DynamicData1ConversionI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

uint32_t DDS_DynamicData1_kindSize(DDS_TCKind kind)
{
    switch (kind) {
    case DDS_TK_BOOLEAN:
    case DDS_TK_CHAR:
    case DDS_TK_OCTET:
        return 1;
    case DDS_TK_SHORT:
    case DDS_TK_USHORT:
        return 2;
    case DDS_TK_LONG:
    case DDS_TK_ULONG:
    case DDS_TK_FLOAT:
    case DDS_TK_WCHAR:
    case DDS_TK_ENUM:
        return 4;
    case DDS_TK_DOUBLE:
    case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG:
        return 8;
    case DDS_TK_LONGDOUBLE:
        return 16;
    default:
        return 0;
    }
}

uint32_t DDS_DynamicData1_kindAlignment(DDS_TCKind kind)
{
    uint32_t size = DDS_DynamicData1_kindSize(kind);
    return size > 8 ? 8 : size;
}

DDS_Boolean DDS_DynamicData1_isRunKind(DDS_TCKind kind)
{
    return ((kind >= DDS_TK_SHORT && kind <= DDS_TK_OCTET) || (kind >= DDS_TK_LONGLONG && kind <= DDS_TK_WCHAR) ||
            kind == DDS_TK_ENUM)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DynamicData1_alignInput(QELCdrStream *stream, int32_t alignment)
{
    if (alignment <= 1)
        return DDS_BOOLEAN_TRUE;
    int64_t offset = (int64_t)(stream->currentPosition - stream->alignmentOrigin);
    int64_t aligned = (offset + alignment - 1) & ~(int64_t)(alignment - 1);
    if (aligned > offset && !QELCdrStream_checkSize(stream, aligned - offset))
        return DDS_BOOLEAN_FALSE;
    stream->currentPosition = stream->alignmentOrigin + aligned;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DynamicData1_readUnsignedLong(QELCdrStream *input, uint32_t *value)
{
    if (!DDS_DynamicData1_alignInput(input, 4) || !QELCdrStream_checkSize(input, 4))
        return DDS_BOOLEAN_FALSE;
    QELCdrStream_getBytes(input, value, 4);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DynamicData1_writeUnsignedLong(QELCdrStream *output, uint32_t value)
{
    if (!QELCdrStream_alignWithZeroPadding(output, 4, QEL_TRUE) || !QELCdrStream_checkSize(output, 4))
        return DDS_BOOLEAN_FALSE;
    QELCdrStream_putBytes(output, &value, 4);
    return DDS_BOOLEAN_TRUE;
}

const DDS_TypeCode *DDS_DynamicData1_resolveAlias(const DDS_TypeCode *type, DDS_TCError *ex)
{
    *ex = DDS_TC_ERROR_NONE;
    /* Bounded: a TypeCode cannot nest deeper than the CDR layer allows. */
    for (int depth = 0; type != nullptr && depth <= QEL_CDR_TYPECODE_MAX_DEPTH; ++depth) {
        DDS_TCKind kind = DDS_TypeCode_kind(type, ex);
        if (*ex != DDS_TC_ERROR_NONE)
            return nullptr;
        if (kind != DDS_TK_ALIAS)
            return type;
        type = DDS_TypeCode_content_type(type, ex);
        if (*ex != DDS_TC_ERROR_NONE)
            return nullptr;
    }
    if (*ex == DDS_TC_ERROR_NONE)
        *ex = DDS_TC_ERROR_BAD_TYPECODE;
    return nullptr;
}

DDS_Boolean DDS_DynamicData1_writeDefault(const DDS_TypeCode *type, uint32_t *sizeAccumulator, QELCdrStream *output)
{
    return QELCdrTypeCode_serializeDefaultSample(type, QEL_FALSE, sizeAccumulator,
                                                 sizeAccumulator != nullptr ? nullptr : output)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

namespace {

const char *valueKindName(DDS_TCKind kind)
{
    switch (kind) {
    case DDS_TK_SHORT:
        return "short";
    case DDS_TK_LONG:
    case DDS_TK_ENUM:
        return "long";
    case DDS_TK_USHORT:
        return "unsigned short";
    case DDS_TK_ULONG:
        return "unsigned long";
    case DDS_TK_BOOLEAN:
        return "boolean";
    case DDS_TK_CHAR:
        return "char";
    case DDS_TK_OCTET:
        return "octet";
    case DDS_TK_LONGLONG:
        return "long long";
    case DDS_TK_ULONGLONG:
        return "unsigned long long";
    case DDS_TK_WCHAR:
        return "wchar";
    default:
        return nullptr;
    }
}

int64_t widen(DDS_TCKind kind, uint64_t raw)
{
    switch (kind) {
    case DDS_TK_SHORT:
        return (int16_t)(uint16_t)raw;
    case DDS_TK_LONG:
    case DDS_TK_ENUM:
        return (int32_t)(uint32_t)raw;
    case DDS_TK_LONGLONG:
        return (int64_t)raw;
    case DDS_TK_USHORT:
        return (uint16_t)raw;
    case DDS_TK_ULONG:
        return (uint32_t)raw;
    case DDS_TK_WCHAR:
        return (uint16_t)raw; /* carried in 4 bytes, of which the low 16 bits count */
    case DDS_TK_BOOLEAN:
    case DDS_TK_CHAR:
    case DDS_TK_OCTET:
        return (uint8_t)raw;
    default:
        return (int64_t)raw;
    }
}

/* One value of n bytes in the stream's byte order, into the low bytes of a 64-bit word. */
DDS_Boolean readValue(QELCdrStream *input, uint32_t n, uint64_t *raw)
{
    if (!DDS_DynamicData1_alignInput(input, (int32_t)n) || !QELCdrStream_checkSize(input, n))
        return DDS_BOOLEAN_FALSE;
    switch (n) {
    case 1: {
        uint8_t v = 0;
        QELCdrStream_getBytes(input, &v, 1);
        *raw = v;
        break;
    }
    case 2: {
        uint16_t v = 0;
        QELCdrStream_getBytes(input, &v, 2);
        *raw = v;
        break;
    }
    case 4: {
        uint32_t v = 0;
        QELCdrStream_getBytes(input, &v, 4);
        *raw = v;
        break;
    }
    default: {
        uint64_t v = 0;
        QELCdrStream_getBytes(input, &v, 8);
        *raw = v;
        break;
    }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean writeValue(QELCdrStream *output, uint32_t n, uint64_t raw)
{
    uint8_t v1 = (uint8_t)raw;
    uint16_t v2 = (uint16_t)raw;
    uint32_t v4 = (uint32_t)raw;
    const void *value = n == 1 ? (const void *)&v1 : n == 2 ? (const void *)&v2 : n == 4 ? (const void *)&v4 : &raw;
    if (!QELCdrStream_alignWithZeroPadding(output, (int32_t)n, QEL_TRUE) || !QELCdrStream_checkSize(output, n))
        return DDS_BOOLEAN_FALSE;
    QELCdrStream_putBytes(output, value, n);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean moveValue(uint32_t *sizeAccumulator, int64_t *value, int32_t enumValidation, DDS_Boolean copy,
                      QELCdrStream *input, QELCdrStream *output, const DDS_DynamicDataTypePluginTypeInfo *typeInfo,
                      DDS_TCKind kind)
{
    const char *name = valueKindName(kind);
    if (name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, "unexpected value kind");
        return DDS_BOOLEAN_FALSE;
    }
    uint32_t size = DDS_DynamicData1_kindSize(kind);
    uint64_t raw = 0;
    if (!readValue(input, size, &raw)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_DESERIALIZATION_ERROR_s, name);
        return DDS_BOOLEAN_FALSE;
    }
    int64_t widened = widen(kind, raw);
    if (sizeAccumulator != nullptr) {
        *sizeAccumulator = DDS_DynamicData1_alignSize(*sizeAccumulator, size) + size;
        *value = widened;
        return DDS_BOOLEAN_TRUE;
    }
    if (kind == DDS_TK_ENUM && enumValidation != DDS_DYNAMIC_DATA1_ENUM_VALIDATION_NONE) {
        int32_t enumerator = (int32_t)widened;
        if (!DDS_DynamicDataTypePlugin_validate_enum(enumValidation, typeInfo, &enumerator)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, "invalid enumeration value");
            return DDS_BOOLEAN_FALSE;
        }
        widened = enumerator;
        raw = (uint32_t)enumerator;
    }
    if (copy && !writeValue(output, size, raw)) {
        DDSDynamicData1Plugin_reportSerialization(typeInfo, name);
        return DDS_BOOLEAN_FALSE;
    }
    *value = widened;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean moveEnumRun(uint32_t count, int32_t enumValidation, QELCdrStream *input, QELCdrStream *output,
                        const DDS_DynamicDataTypePluginTypeInfo *typeInfo)
{
    for (uint32_t i = 0; i < count; ++i) {
        int32_t enumerator = 0;
        QELCdrStream_getBytes(input, &enumerator, 4);
        if (!DDS_DynamicDataTypePlugin_validate_enum(enumValidation, typeInfo, &enumerator)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, "invalid enumeration value");
            return DDS_BOOLEAN_FALSE;
        }
        QELCdrStream_putBytes(output, &enumerator, 4);
    }
    return DDS_BOOLEAN_TRUE;
}

} // namespace

DDS_Boolean DDS_DynamicDataTypePlugin_process_primitive_cdr_value(uint32_t *sizeAccumulator, int64_t *value,
                                                                  uint32_t count, int32_t enumValidation,
                                                                  DDS_Boolean copy, QELCdrStream *input,
                                                                  QELCdrStream *output,
                                                                  const DDS_DynamicDataTypePluginTypeInfo *typeInfo)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_TCKind kind = DDS_TypeCode_get_kind_no_alias(typeInfo->currentType, &ex);
    if (ex != DDS_TC_ERROR_NONE) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, "error getting kind");
        return DDS_BOOLEAN_FALSE;
    }
    if (value != nullptr)
        return moveValue(sizeAccumulator, value, enumValidation, copy, input, output, typeInfo, kind);
    if (!DDS_DynamicData1_isRunKind(kind)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, "unexpected kind");
        return DDS_BOOLEAN_FALSE;
    }
    uint32_t size = DDS_DynamicData1_kindSize(kind);
    uint32_t alignment = DDS_DynamicData1_kindAlignment(kind);
    uint64_t total = (uint64_t)size * count;
    int32_t before = QELCdrStream_getRemainder(input);
    DDS_Boolean aligned = DDS_DynamicData1_alignInput(input, (int32_t)alignment);
    if (!aligned && before > 3) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_DESERIALIZATION_ERROR_s, "no space");
        return DDS_BOOLEAN_FALSE;
    }
    if (!aligned || QELCdrStream_getRemainder(input) <= 0) {
        /* Nothing of the run is there: it takes its default value. */
        if (!copy)
            return DDS_BOOLEAN_TRUE;
        const DDS_TypeCode *type = DDS_DynamicData1_resolveAlias(typeInfo->currentType, &ex);
        for (uint32_t i = 0; i < count; ++i) {
            if (type == nullptr || !DDS_DynamicData1_writeDefault(type, sizeAccumulator, output)) {
                DDSDynamicData1Plugin_reportText(typeInfo, "error initializing CDR stream");
                return DDS_BOOLEAN_FALSE;
            }
        }
        return DDS_BOOLEAN_TRUE;
    }
    /* A run that starts but would end past the input is corrupt: nothing beyond the input is read. */
    if (total > 0x7FFFFFFFu || !QELCdrStream_checkSize(input, (int64_t)total)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_DESERIALIZATION_ERROR_s, "no space");
        return DDS_BOOLEAN_FALSE;
    }
    if (sizeAccumulator != nullptr) {
        uint64_t grown = (uint64_t)DDS_DynamicData1_alignSize(*sizeAccumulator, alignment) + total;
        if (grown > 0xFFFFFFFFu) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_DESERIALIZATION_ERROR_s, "no space");
            return DDS_BOOLEAN_FALSE;
        }
        *sizeAccumulator = (uint32_t)grown;
    } else if (copy) {
        if (!QELCdrStream_alignWithZeroPadding(output, (int32_t)alignment, QEL_TRUE) ||
            !QELCdrStream_checkSize(output, (int64_t)total)) {
            DDSDynamicData1Plugin_reportSerialization(typeInfo, "insufficient space");
            return DDS_BOOLEAN_FALSE;
        }
        if (kind == DDS_TK_ENUM && enumValidation != DDS_DYNAMIC_DATA1_ENUM_VALIDATION_NONE) {
            char *start = input->currentPosition;
            DDS_Boolean ok = moveEnumRun(count, enumValidation, input, output, typeInfo);
            input->currentPosition = start;
            if (!ok)
                return DDS_BOOLEAN_FALSE;
        } else {
            memcpy(output->currentPosition, input->currentPosition, (size_t)total);
            output->currentPosition += total;
        }
    }
    input->currentPosition += total;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DynamicDataTypePlugin_validate_enum(int32_t mode, const DDS_DynamicDataTypePluginTypeInfo *typeInfo,
                                                    int32_t *value)
{
    if (mode == DDS_DYNAMIC_DATA1_ENUM_VALIDATION_NONE)
        return DDS_BOOLEAN_TRUE;
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    const DDS_TypeCode *enumType = DDS_DynamicData1_resolveAlias(typeInfo->currentType, &ex);
    DDS_Long index = enumType != nullptr ? DDS_TypeCode_find_member_by_label(enumType, *value, &ex) : -1;
    if (ex != DDS_TC_ERROR_NONE || enumType == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, "error finding enumerator value");
        return DDS_BOOLEAN_FALSE;
    }
    if (index >= 0)
        return DDS_BOOLEAN_TRUE;
    if (mode == DDS_DYNAMIC_DATA1_ENUM_VALIDATION_REJECT) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, "invalid enumerator value");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Long replacement = DDS_TypeCode_member_ordinal(enumType, 0, &ex);
    if (ex != DDS_TC_ERROR_NONE) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, "error getting enum ordinal");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TCError e1 = DDS_TC_ERROR_NONE, e2 = DDS_TC_ERROR_NONE, e3 = DDS_TC_ERROR_NONE;
    const char *top = DDS_TypeCode_name(typeInfo->topType, &e1);
    const char *enclosing = DDS_TypeCode_name(typeInfo->enclosingType, &e2);
    const char *name = DDS_TypeCode_name(enumType, &e3);
    if (e1 != DDS_TC_ERROR_NONE || e2 != DDS_TC_ERROR_NONE || e3 != DDS_TC_ERROR_NONE) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, "error getting typecode name");
    } else {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_DD1PLUGIN_LOG_UNKNOWN_ENUMERATOR_sssdd, top, enclosing, name, (int)*value,
                (int)replacement);
    }
    *value = replacement;
    return DDS_BOOLEAN_TRUE;
}
