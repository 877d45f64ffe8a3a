/* printf formats of type kinds and the printing of one typed value. */
#include "dds/qos/SaveContext.h"

namespace {

struct KindFormat {
    DDS_UnsignedLong kind;
    const char *format;
};

const KindFormat KIND_FORMATS[] = {
    {DDS_XML_KIND_SHORT, "%d"},     {DDS_XML_KIND_LONG, "%d"},      {DDS_XML_KIND_USHORT, "%u"},
    {DDS_XML_KIND_ULONG, "%u"},     {DDS_XML_KIND_FLOAT, "%f"},     {DDS_XML_KIND_DOUBLE, "%lf"},
    {DDS_XML_KIND_BOOLEAN, "%d"},   {DDS_XML_KIND_CHAR, "%c"},      {DDS_XML_KIND_OCTET, "%d"},
    {DDS_XML_KIND_ENUM, "%d"},      {DDS_XML_KIND_STRING, "%s"},    {DDS_XML_KIND_LONGLONG, "%lld"},
    {DDS_XML_KIND_ULONGLONG, "%llu"}, {DDS_XML_KIND_WCHAR, "%u"},   {DDS_XML_KIND_WSTRING, "%s"},
};

} // namespace

const char *DDS_XMLHelper_get_print_format_for_kind(DDS_UnsignedLong kind)
{
    for (const KindFormat &row : KIND_FORMATS) {
        if (row.kind == kind) {
            return row.format;
        }
    }
    return nullptr;
}

void DDS_XMLHelper_save_value_of_kind(QELXMLSaveContext *context, const char *format,
                                      const DDS_XMLHelperKindValue *value)
{
    switch (value->kind) {
    case DDS_XML_KIND_SHORT:
        DDS_XMLHelper_save_printf(context, format, (int)value->value.short_value);
        break;
    case DDS_XML_KIND_LONG:
    case DDS_XML_KIND_ENUM:
        DDS_XMLHelper_save_printf(context, format, (int)value->value.long_value);
        break;
    case DDS_XML_KIND_STRING:
        DDS_XMLHelper_save_printf(context, format, value->value.string_value);
        break;
    case DDS_XML_KIND_WSTRING:
        /* Printed through the same format as a narrow text, as the type printer expects. */
        DDS_XMLHelper_save_printf(context, format, (const char *)value->value.wstring_value);
        break;
    case DDS_XML_KIND_USHORT:
        DDS_XMLHelper_save_printf(context, format, (unsigned)value->value.ushort_value);
        break;
    case DDS_XML_KIND_WCHAR:
        DDS_XMLHelper_save_printf(context, format, (unsigned)(uint16_t)value->value.wchar_value);
        break;
    case DDS_XML_KIND_ULONG:
        DDS_XMLHelper_save_printf(context, format, (unsigned)value->value.ulong_value);
        break;
    case DDS_XML_KIND_FLOAT:
        DDS_XMLHelper_save_printf(context, format, (double)value->value.float_value);
        break;
    case DDS_XML_KIND_DOUBLE:
        DDS_XMLHelper_save_printf(context, format, value->value.double_value);
        break;
    case DDS_XML_KIND_BOOLEAN:
        DDS_XMLHelper_save_printf(context, format, (unsigned)value->value.boolean_value);
        break;
    case DDS_XML_KIND_OCTET:
        DDS_XMLHelper_save_printf(context, format, (unsigned)value->value.octet_value);
        break;
    case DDS_XML_KIND_CHAR:
        DDS_XMLHelper_save_printf(context, format, (int)(signed char)value->value.char_value);
        break;
    case DDS_XML_KIND_LONGLONG:
        DDS_XMLHelper_save_printf(context, format, (long long)value->value.longlong_value);
        break;
    case DDS_XML_KIND_ULONGLONG:
        DDS_XMLHelper_save_printf(context, format, (unsigned long long)value->value.ulonglong_value);
        break;
    default:
        break;
    }
}
