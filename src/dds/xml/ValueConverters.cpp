/* Boolean, integer and representation-identifier converters of element texts. */

#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/HelperI.h"

#define DDS_XML_COUNT_OF(array) (sizeof(array) / sizeof((array)[0]))

static const DDS_XMLHelperSymbol DDS_XML_BOOLEAN_SYMBOLS[] = {
    {"true", 1, QEL_FALSE},          {"yes", 1, QEL_FALSE},          {"1", 1, QEL_FALSE},
    {"DDS_BOOLEAN_TRUE", 1, QEL_FALSE}, {"BOOLEAN_TRUE", 1, QEL_FALSE}, {"false", 0, QEL_FALSE},
    {"no", 0, QEL_FALSE},            {"0", 0, QEL_FALSE},            {"DDS_BOOLEAN_FALSE", 0, QEL_FALSE},
    {"BOOLEAN_FALSE", 0, QEL_FALSE},
};

static const DDS_XMLHelperSymbol DDS_XML_SIGNED_SYMBOLS[] = {
    {"LENGTH_UNLIMITED", -1, QEL_TRUE},
    {"LENGTH_AUTO", -2, QEL_TRUE},
    {"AUTO_COUNT", -2, QEL_TRUE},
    {"AUTO_MAX_TOTAL_INSTANCES", 0, QEL_TRUE},
    {"DURATION_INFINITE_SEC", 2147483647, QEL_TRUE},
    {"DURATION_AUTO_SEC", -1, QEL_TRUE},
    {"DURATION_ZERO_SEC", 0, QEL_TRUE},
    {"THREAD_PRIORITY_DEFAULT", 0, QEL_TRUE},
    {"THREAD_PRIORITY_HIGH", 3, QEL_TRUE},
    {"MAX_PRIORITY", 3, QEL_FALSE},
    {"THREAD_PRIORITY_ABOVE_NORMAL", 2, QEL_TRUE},
    {"THREAD_PRIORITY_NORMAL", 0, QEL_TRUE},
    {"NORM_PRIORITY", 0, QEL_FALSE},
    {"THREAD_PRIORITY_BELOW_NORMAL", -2, QEL_TRUE},
    {"THREAD_PRIORITY_LOW", -3, QEL_TRUE},
    {"MIN_PRIORITY", -3, QEL_FALSE},
    {"THREAD_STACK_SIZE_DEFAULT", -1, QEL_TRUE},
};

static const DDS_XMLHelperSymbol DDS_XML_UNSIGNED_SYMBOLS[] = {
    {"DURATION_INFINITE_NSEC", 2147483647, QEL_TRUE},
    {"DURATION_AUTO_NSEC", 0, QEL_TRUE},
    {"DURATION_ZERO_NSEC", 0, QEL_TRUE},
    {"RTPS_AUTO_ID", 0, QEL_TRUE},
};

/* The identifiers of the XTypes standard, with -1 for automatic selection. */
static const DDS_XMLHelperSymbol DDS_XML_REPRESENTATION_SYMBOLS[] = {
    {"XCDR_DATA_REPRESENTATION", 0, QEL_TRUE},
    {"XML_DATA_REPRESENTATION", 1, QEL_TRUE},
    {"XCDR2_DATA_REPRESENTATION", 2, QEL_TRUE},
    {"AUTO_DATA_REPRESENTATION", -1, QEL_TRUE},
};

void DDS_XMLHelper_str_to_boolean(DDS_Boolean *value, const char *str, QELXMLContext *context)
{
    if (!DDS_XMLHelper_checkConverterArguments(value, str, context)) {
        return;
    }
    int64_t symbol = 0;
    if (!DDS_XMLHelper_findSymbol(&symbol, str, DDS_XML_BOOLEAN_SYMBOLS, DDS_XML_COUNT_OF(DDS_XML_BOOLEAN_SYMBOLS))) {
        DDS_XMLHelper_reportParseError(context, "boolean expected");
        return;
    }
    *value = symbol ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_XMLHelper_str_to_int(DDS_Long *value, const char *str, QELXMLContext *context)
{
    if (!DDS_XMLHelper_checkConverterArguments(value, str, context)) {
        return;
    }
    int64_t number = 0;
    if (DDS_XMLHelper_findSymbol(&number, str, DDS_XML_SIGNED_SYMBOLS, DDS_XML_COUNT_OF(DDS_XML_SIGNED_SYMBOLS))) {
        *value = (DDS_Long)number;
        return;
    }
    QELBool hasDigits = DDS_XMLHelper_readSigned(&number, str);
    if (number > INT32_MAX) {
        number = INT32_MAX;
    } else if (number < INT32_MIN) {
        number = INT32_MIN;
    }
    /* The number read is stored even without digits (then 0), as callers expect. */
    *value = (DDS_Long)number;
    if (!hasDigits) {
        DDS_XMLHelper_reportParseError(context, "integer expected");
    }
}

void DDS_XMLHelper_str_to_unsigned_int(DDS_UnsignedLong *value, const char *str, QELXMLContext *context)
{
    if (!DDS_XMLHelper_checkConverterArguments(value, str, context)) {
        return;
    }
    int64_t symbol = 0;
    if (DDS_XMLHelper_findSymbol(&symbol, str, DDS_XML_UNSIGNED_SYMBOLS, DDS_XML_COUNT_OF(DDS_XML_UNSIGNED_SYMBOLS))) {
        *value = (DDS_UnsignedLong)symbol;
        return;
    }
    uint32_t number = 0;
    if (!DDS_XMLHelper_readUnsigned32(&number, str)) {
        DDS_XMLHelper_reportParseError(context, "integer expected");
        return;
    }
    *value = number;
}

void DDS_XMLHelper_strToShort(DDS_Short *value, const char *str, QELXMLContext *context)
{
    /* Checked like the others: a NULL here would otherwise be dereferenced. */
    if (!DDS_XMLHelper_checkConverterArguments(value, str, context)) {
        return;
    }
    int64_t number = 0;
    if (DDS_XMLHelper_findSymbol(&number, str, DDS_XML_REPRESENTATION_SYMBOLS,
                                 DDS_XML_COUNT_OF(DDS_XML_REPRESENTATION_SYMBOLS))) {
        *value = (DDS_Short)number;
        return;
    }
    if (!DDS_XMLHelper_readSigned(&number, str)) {
        DDS_XMLHelper_reportParseError(context, "short expected. Found non-integer.");
        return;
    }
    if (number < INT16_MIN || number > INT16_MAX) {
        DDS_XMLHelper_reportParseError(context, "short expected. Found long.");
        return;
    }
    *value = (DDS_Short)number;
}
