#include "dds/sqlfilter/SqlFilterLayout.h"

/*
 * The kinds a filter sample can hold. Their deserialize, free and initialize
 * operations belong to the plug-in deserialization path, which the system
 * does not select; until that path installs them the rows stay empty and
 * only tell known kinds from unknown ones.
 */
DDS_Boolean DDS_SqlTypeSupport_getKindOperations(DDS_TCKind kind, DDS_SqlTypeSupport_KindOperations *operations)
{
    if (operations == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    switch (kind) {
    case DDS_TK_SHORT:
    case DDS_TK_LONG:
    case DDS_TK_USHORT:
    case DDS_TK_ULONG:
    case DDS_TK_FLOAT:
    case DDS_TK_DOUBLE:
    case DDS_TK_BOOLEAN:
    case DDS_TK_CHAR:
    case DDS_TK_OCTET:
    case DDS_TK_STRUCT:
    case DDS_TK_UNION:
    case DDS_TK_ENUM:
    case DDS_TK_STRING:
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY:
    case DDS_TK_ALIAS:
    case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG:
    case DDS_TK_LONGDOUBLE:
    case DDS_TK_WCHAR:
    case DDS_TK_WSTRING:
    case DDS_TK_VALUE:
    case DDS_TK_SPARSE:
        *operations = DDS_SqlTypeSupport_KindOperations{};
        return DDS_BOOLEAN_TRUE;
    default:
        return DDS_BOOLEAN_FALSE;
    }
}
