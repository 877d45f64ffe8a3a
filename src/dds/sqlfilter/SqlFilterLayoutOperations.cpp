#include "dds/sqlfilter/SqlFilterLayoutPluginPathI.h"

/*
 * The per-kind rows of the plug-in deserialization path. The system does
 * not select that path; a kind without a row cannot be held by a filter
 * sample.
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
    case DDS_TK_ENUM:
    case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG:
    case DDS_TK_LONGDOUBLE:
    case DDS_TK_WCHAR:
        *operations = {DDS_SqlTypeSupport_deserialize_Primitive, nullptr, DDS_SqlTypeSupport_initialize_Primitive};
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_STRING:
        *operations = {DDS_SqlTypeSupport_deserialize_String, nullptr, DDS_SqlTypeSupport_initialize_String};
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_WSTRING:
        *operations = {DDS_SqlTypeSupport_deserialize_Wstring, nullptr, DDS_SqlTypeSupport_initialize_Wstring};
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_SEQUENCE:
        *operations = {DDS_SqlTypeSupport_deserialize_Sequence, DDS_SqlTypeSupport_free_Sequence,
                       DDS_SqlTypeSupport_initialize_Sequence};
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_ARRAY:
        *operations = {DDS_SqlTypeSupport_deserialize_Array, nullptr, DDS_SqlTypeSupport_initialize_Array};
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_ALIAS:
        *operations = {DDS_SqlTypeSupport_deserialize_Alias, nullptr, DDS_SqlTypeSupport_initialize_Alias};
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_UNION:
        *operations = {DDS_SqlTypeSupport_deserialize_Union, nullptr, DDS_SqlTypeSupport_initialize_Union};
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE:
        *operations = {DDS_SqlTypeSupport_deserialize_Struct, nullptr, DDS_SqlTypeSupport_initialize_Struct};
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_SPARSE:
        *operations = {DDS_SqlTypeSupport_deserialize_Sparse, nullptr, DDS_SqlTypeSupport_initialize_Struct};
        return DDS_BOOLEAN_TRUE;
    default:
        return DDS_BOOLEAN_FALSE;
    }
}
