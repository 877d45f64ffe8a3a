#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "cdr/TypeCode.h"
#include "typeobject/TypeObjectLog.h"
#include "typeobject/TypeObjectTypeId.h"

QEL_LOG_SITE(QELCdrLog_g_masks, QEL_CDR_SUBMODULE_MASK_TYPEOBJECT);

namespace {

#define QEL_CDR_TYPE_OBJECT_EMPTY_ANNOTATIONS                                                                  \
    {                                                                                                          \
        {1, nullptr, nullptr, 0, 0, QEL_CDR_TYPE_OBJECT_SEQUENCE_MAGIC, 0, 0, {1, 0, 0}, {1, 0}, INT_MAX}      \
    }
#define QEL_CDR_TYPE_OBJECT_PRIMITIVE(KIND, NAME)                                                              \
    {{QEL_CDR_TYPE_OBJECT_IS_FINAL, {KIND, {KIND}}, const_cast<char *>(NAME)}, QEL_CDR_TYPE_OBJECT_EMPTY_ANNOTATIONS}

/* Indexed by TypeCode kind; kinds 10 to 16 have no record (their kind is 0 here and the lookup refuses them). */
QELCdrTypeObjectType g_primitiveTypes[21] = {
    QEL_CDR_TYPE_OBJECT_PRIMITIVE(QEL_CDR_TYPE_OBJECT_NO_TYPE, "Null"),
    QEL_CDR_TYPE_OBJECT_PRIMITIVE(QEL_CDR_TYPE_OBJECT_INT_16_TYPE, "Int16"),
    QEL_CDR_TYPE_OBJECT_PRIMITIVE(QEL_CDR_TYPE_OBJECT_INT_32_TYPE, "Int32"),
    QEL_CDR_TYPE_OBJECT_PRIMITIVE(QEL_CDR_TYPE_OBJECT_UINT_16_TYPE, "UInt16"),
    QEL_CDR_TYPE_OBJECT_PRIMITIVE(QEL_CDR_TYPE_OBJECT_UINT_32_TYPE, "UInt32"),
    QEL_CDR_TYPE_OBJECT_PRIMITIVE(QEL_CDR_TYPE_OBJECT_FLOAT_32_TYPE, "Float32"),
    QEL_CDR_TYPE_OBJECT_PRIMITIVE(QEL_CDR_TYPE_OBJECT_FLOAT_64_TYPE, "Float64"),
    QEL_CDR_TYPE_OBJECT_PRIMITIVE(QEL_CDR_TYPE_OBJECT_BOOLEAN_TYPE, "Boolean"),
    QEL_CDR_TYPE_OBJECT_PRIMITIVE(QEL_CDR_TYPE_OBJECT_CHAR_8_TYPE, "Char"),
    QEL_CDR_TYPE_OBJECT_PRIMITIVE(QEL_CDR_TYPE_OBJECT_BYTE_TYPE, "Byte"),
    {}, {}, {}, {}, {}, {}, {},
    QEL_CDR_TYPE_OBJECT_PRIMITIVE(QEL_CDR_TYPE_OBJECT_INT_64_TYPE, "Int64"),
    QEL_CDR_TYPE_OBJECT_PRIMITIVE(QEL_CDR_TYPE_OBJECT_UINT_64_TYPE, "UInt64"),
    QEL_CDR_TYPE_OBJECT_PRIMITIVE(QEL_CDR_TYPE_OBJECT_FLOAT_128_TYPE, "Float128"),
    QEL_CDR_TYPE_OBJECT_PRIMITIVE(QEL_CDR_TYPE_OBJECT_CHAR_32_TYPE, "Char32"),
};

/* Names of primitive element types inside generated names (Char8, not Char). */
const char *const g_primitiveNames[21] = {nullptr,   "Int16",  "Int32",    "UInt16", "UInt32", "Float32", "Float64",
                                          "Boolean", "Char8",  "Byte",     nullptr,  nullptr,  nullptr,   nullptr,
                                          nullptr,   nullptr,  nullptr,    "Int64",  "UInt64", "Float128", "Char32"};

#define QEL_CDR_TYPE_OBJECT_COLLECTION_NAME_MAX 256
#define QEL_CDR_TYPE_OBJECT_TYPECODE_NAME_MAX 257

QELBool tooLong()
{
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "QELCdrTypeObject_getNameFromTypeCode", QEL_LOG_ANY_FAILURE_s,
                  "TypeCode name is too long");
    return QEL_FALSE;
}

QELBool getFailure(const char *what)
{
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "QELCdrTypeObject_getNameFromTypeCode", QEL_LOG_GET_FAILURE_s, what);
    return QEL_FALSE;
}

/* prefix, "_" and the element's fully qualified name, at most 256 characters. */
QELBool collectionName(char *buffer, const char *prefix, const QELCdrTypeCode *typeCode)
{
    const QELCdrTypeCode *content = QELCdrTypeCode_getContentType(typeCode);
    if (content == nullptr) return getFailure("TypeCode content");
    char element[QEL_CDR_TYPE_OBJECT_NAME_BUFFER_SIZE];
    if (!QELCdrTypeObject_getNameFromTypeCode(element, content, QEL_TRUE)) return getFailure("Name from TypeCode");
    size_t prefixLength = strlen(prefix), elementLength = strlen(element);
    if (prefixLength + 1 + elementLength > QEL_CDR_TYPE_OBJECT_COLLECTION_NAME_MAX) return tooLong();
    memcpy(buffer, prefix, prefixLength);
    buffer[prefixLength] = '_';
    memcpy(buffer + prefixLength + 1, element, elementLength + 1);
    return QEL_TRUE;
}

} // namespace

QELBool QELCdrTypeObject_getPrimitiveType(const QELCdrTypeObjectType **type, const QELCdrTypeCode *typeCode)
{
    DDS_TCKind kind = 0;
    if (typeCode == nullptr || !QELCdrTypeCode_getKind(typeCode, &kind)) return QEL_FALSE;
    if (!((kind >= DDS_TK_NULL && kind <= DDS_TK_OCTET) || (kind >= DDS_TK_LONGLONG && kind <= DDS_TK_WCHAR))) {
        return QEL_FALSE;
    }
    if (type != nullptr) *type = &g_primitiveTypes[kind];
    return QEL_TRUE;
}

QELBool QELCdrTypeObject_getNameFromTypeCode(char *buffer, const QELCdrTypeCode *typeCode, QELBool fullyQualified)
{
    DDS_TCKind kind = 0;
    if (buffer == nullptr || typeCode == nullptr || !QELCdrTypeCode_getKind(typeCode, &kind)) {
        return getFailure("TypeCode kind");
    }
    buffer[0] = '\0';
    uint32_t bound = 0;
    switch (kind) {
    case DDS_TK_SHORT: case DDS_TK_LONG: case DDS_TK_USHORT: case DDS_TK_ULONG: case DDS_TK_FLOAT:
    case DDS_TK_DOUBLE: case DDS_TK_BOOLEAN: case DDS_TK_CHAR: case DDS_TK_OCTET: case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG: case DDS_TK_LONGDOUBLE: case DDS_TK_WCHAR:
        strcpy(buffer, g_primitiveNames[kind]);
        return QEL_TRUE;
    case DDS_TK_STRING:
    case DDS_TK_WSTRING:
        if (!QELCdrTypeCode_getLength(typeCode, &bound)) return getFailure("TypeCode string maximum length");
        snprintf(buffer, QEL_CDR_TYPE_OBJECT_NAME_BUFFER_SIZE,
                 kind == DDS_TK_STRING ? "string_%u_character" : "string_%u_widecharacter", bound);
        return QEL_TRUE;
    case DDS_TK_SEQUENCE: {
        if (!QELCdrTypeCode_getLength(typeCode, &bound)) return getFailure("TypeCode sequence maximum length");
        char prefix[32];
        snprintf(prefix, sizeof(prefix), "sequence_%u", bound);
        return collectionName(buffer, prefix, typeCode);
    }
    case DDS_TK_ARRAY: {
        uint32_t count = 0;
        if (!QELCdrTypeCode_getDimensionCount(typeCode, &count)) return getFailure("TypeCode array dimension count");
        char prefix[QEL_CDR_TYPE_OBJECT_COLLECTION_NAME_MAX + 16] = "array";
        size_t used = strlen(prefix);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t dimension = 0;
            if (!QELCdrTypeCode_getDimension(typeCode, i, &dimension)) return getFailure("TypeCode array dimension");
            int written = snprintf(prefix + used, sizeof(prefix) - used, "_%u", dimension);
            if (written < 0 || used + (size_t)written > QEL_CDR_TYPE_OBJECT_COLLECTION_NAME_MAX) return tooLong();
            used += (size_t)written;
        }
        return collectionName(buffer, prefix, typeCode);
    }
    case DDS_TK_STRUCT:
    case DDS_TK_UNION:
    case DDS_TK_ENUM:
    case DDS_TK_ALIAS:
    case DDS_TK_VALUE: {
        const char *name = QELCdrTypeCode_getName(typeCode);
        if (name == nullptr) return getFailure("TypeCode name");
        if (strlen(name) > QEL_CDR_TYPE_OBJECT_TYPECODE_NAME_MAX) return tooLong();
        const char *shortName = strrchr(name, ':');
        strcpy(buffer, (fullyQualified || shortName == nullptr) ? name : shortName + 1);
        return QEL_TRUE;
    }
    default: return QEL_TRUE;
    }
}
