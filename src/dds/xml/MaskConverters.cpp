/* '|'-separated masks: thread settings kinds and data representations. */

#include <string.h>

#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/HelperInternal.h"
#include "xml/Helper.h"

#define DDS_XML_COUNT_OF(array) (sizeof(array) / sizeof((array)[0]))

/* Longest kind text, terminator excluded. */
#define DDS_XML_THREAD_KIND_MAX_LENGTH 2047
/* Longest representation mask text, terminator excluded. */
#define DDS_XML_REPRESENTATION_MASK_MAX_LENGTH 63

static const DDS_XMLHelperSymbol DDS_XML_THREAD_KIND_SYMBOLS[] = {
    {"MASK_DEFAULT", 0x0, QEL_FALSE},
    {"DDS_THREAD_SETTINGS_KIND_MASK_DEFAULT", 0x0, QEL_FALSE},
    {"THREAD_SETTINGS_KIND_MASK_DEFAULT", 0x0, QEL_FALSE},
    {"FLOATING_POINT", 0x1, QEL_FALSE},
    {"DDS_THREAD_SETTINGS_FLOATING_POINT", 0x1, QEL_FALSE},
    {"THREAD_SETTINGS_FLOATING_POINT", 0x1, QEL_FALSE},
    {"STDIO", 0x2, QEL_FALSE},
    {"DDS_THREAD_SETTINGS_STDIO", 0x2, QEL_FALSE},
    {"THREAD_SETTINGS_STDIO", 0x2, QEL_FALSE},
    {"REALTIME_PRIORITY", 0x8, QEL_FALSE},
    {"DDS_THREAD_SETTINGS_REALTIME_PRIORITY", 0x8, QEL_FALSE},
    {"THREAD_SETTINGS_REALTIME_PRIORITY", 0x8, QEL_FALSE},
    {"PRIORITY_ENFORCE", 0x10, QEL_FALSE},
    {"DDS_THREAD_SETTINGS_PRIORITY_ENFORCE", 0x10, QEL_FALSE},
    {"THREAD_SETTINGS_PRIORITY_ENFORCE", 0x10, QEL_FALSE},
};

static const DDS_XMLHelperSymbol DDS_XML_REPRESENTATION_MASK_SYMBOLS[] = {
    {"xcdr", DDS_XCDR_DATA_REPRESENTATION_MASK, QEL_FALSE},
    {"xml", DDS_XML_DATA_REPRESENTATION_MASK, QEL_FALSE},
    {"xcdr2", DDS_XCDR2_DATA_REPRESENTATION_MASK, QEL_FALSE},
};

/*
 * ORs the trimmed '|'-separated tokens of a writable text through a table.
 * False at the first token that is not in it (an empty token included).
 */
static QELBool DDS_XMLHelper_orTokens(int64_t *mask, char *text, const DDS_XMLHelperSymbol *table, size_t count)
{
    int64_t result = 0;
    char *token = text;
    while (token != nullptr) {
        char *rest = DDS_XMLHelper_next_bar_token(token);
        int64_t bits = 0;
        if (!DDS_XMLHelper_findSymbol(&bits, QELXMLHelper_trimWhitespace(token), table, count)) {
            return QEL_FALSE;
        }
        result |= bits;
        token = rest;
    }
    *mask = result;
    return QEL_TRUE;
}

void DDS_XMLHelper_str_to_thread_settings_kind_mask(DDS_UnsignedLong *value, const char *str,
                                                    QELXMLContext *context)
{
    if (!DDS_XMLHelper_checkConverterArguments(value, str, context)) {
        return;
    }
    size_t length = strlen(str);
    if (length > DDS_XML_THREAD_KIND_MAX_LENGTH) {
        if (DDS_XMLContext_isParsing(context)) {
            DDS_XMLLog_error(DDS_LOG_XML_INTERNAL_PARSE_ERROR_ds, DDS_XMLContext_get_current_line_number(context),
                             "thread settings kind too long");
        } else {
            DDS_XMLLog_error(DDS_LOG_XML_INTERNAL_ERROR_s, "thread settings kind too long");
        }
        /* A text that cannot be read is a failure of the document, like any other bad value. */
        context->error = 1;
        return;
    }
    char text[DDS_XML_THREAD_KIND_MAX_LENGTH + 1];
    memcpy(text, str, length + 1);
    QELXMLHelper_trimWhitespace(text);
    if (text[0] == '\0') {
        *value = 0;
        return;
    }
    int64_t mask = 0;
    if (!DDS_XMLHelper_orTokens(&mask, text, DDS_XML_THREAD_KIND_SYMBOLS, DDS_XML_COUNT_OF(DDS_XML_THREAD_KIND_SYMBOLS))) {
        DDS_XMLHelper_reportParseError(context, "thread mask expected");
        return;
    }
    *value = (DDS_UnsignedLong)mask;
}

DDS_UnsignedLong DDS_XMLParser_is_valid_representation_mask(const char *str)
{
    if (str == nullptr) {
        return 0;
    }
    size_t length = strlen(str);
    if (length > DDS_XML_REPRESENTATION_MASK_MAX_LENGTH) {
        return 0;
    }
    char text[DDS_XML_REPRESENTATION_MASK_MAX_LENGTH + 1];
    memcpy(text, str, length + 1);
    int64_t mask = 0;
    if (!DDS_XMLHelper_orTokens(&mask, text, DDS_XML_REPRESENTATION_MASK_SYMBOLS,
                                DDS_XML_COUNT_OF(DDS_XML_REPRESENTATION_MASK_SYMBOLS))) {
        return 0;
    }
    return (DDS_UnsignedLong)mask;
}
