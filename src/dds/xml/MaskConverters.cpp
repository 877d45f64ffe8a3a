/* '|'-separated masks: thread settings kinds and data representations. */

#include <string.h>

#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/HelperI.h"
#include "dds/xml/MaskTokens.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

/* Longest kind text, terminator excluded. */
#define DDS_XML_THREAD_KIND_MAX_LENGTH 2047
/* Longest representation mask text, terminator excluded. */
#define DDS_XML_REPRESENTATION_MASK_MAX_LENGTH 63

static const DDS_XMLMaskName DDS_XML_THREAD_KIND_NAMES[] = {
    {"MASK_DEFAULT", 0x0, DDS_BOOLEAN_FALSE},
    {"DDS_THREAD_SETTINGS_KIND_MASK_DEFAULT", 0x0, DDS_BOOLEAN_FALSE},
    {"THREAD_SETTINGS_KIND_MASK_DEFAULT", 0x0, DDS_BOOLEAN_FALSE},
    {"FLOATING_POINT", 0x1, DDS_BOOLEAN_FALSE},
    {"DDS_THREAD_SETTINGS_FLOATING_POINT", 0x1, DDS_BOOLEAN_FALSE},
    {"THREAD_SETTINGS_FLOATING_POINT", 0x1, DDS_BOOLEAN_FALSE},
    {"STDIO", 0x2, DDS_BOOLEAN_FALSE},
    {"DDS_THREAD_SETTINGS_STDIO", 0x2, DDS_BOOLEAN_FALSE},
    {"THREAD_SETTINGS_STDIO", 0x2, DDS_BOOLEAN_FALSE},
    {"REALTIME_PRIORITY", 0x8, DDS_BOOLEAN_FALSE},
    {"DDS_THREAD_SETTINGS_REALTIME_PRIORITY", 0x8, DDS_BOOLEAN_FALSE},
    {"THREAD_SETTINGS_REALTIME_PRIORITY", 0x8, DDS_BOOLEAN_FALSE},
    {"PRIORITY_ENFORCE", 0x10, DDS_BOOLEAN_FALSE},
    {"DDS_THREAD_SETTINGS_PRIORITY_ENFORCE", 0x10, DDS_BOOLEAN_FALSE},
    {"THREAD_SETTINGS_PRIORITY_ENFORCE", 0x10, DDS_BOOLEAN_FALSE},
};

static const DDS_XMLMaskName DDS_XML_REPRESENTATION_MASK_NAMES[] = {
    {"xcdr", DDS_XCDR_DATA_REPRESENTATION_MASK, DDS_BOOLEAN_FALSE},
    {"xml", DDS_XML_DATA_REPRESENTATION_MASK, DDS_BOOLEAN_FALSE},
    {"xcdr2", DDS_XCDR2_DATA_REPRESENTATION_MASK, DDS_BOOLEAN_FALSE},
};

/* Each name as written. */
static const char *const DDS_XML_MASK_AS_WRITTEN[] = {""};

/* A blank text is the empty mask; any token that is not a name fails the whole text. */
static const DDS_XMLMaskTokenRules DDS_XML_THREAD_KIND_RULES = {
    DDS_XML_MASK_COUNTED(DDS_XML_THREAD_KIND_NAMES), DDS_XML_MASK_COUNTED(DDS_XML_MASK_AS_WRITTEN),
    DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, nullptr};

/* An empty or blank text is one empty token, which is no name. */
static const DDS_XMLMaskTokenRules DDS_XML_REPRESENTATION_MASK_RULES = {
    DDS_XML_MASK_COUNTED(DDS_XML_REPRESENTATION_MASK_NAMES), DDS_XML_MASK_COUNTED(DDS_XML_MASK_AS_WRITTEN),
    DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, nullptr};

void DDS_XMLHelper_str_to_thread_settings_kind_mask(DDS_UnsignedLong *value, const char *str,
                                                    QELXMLContext *context)
{
    if (!DDS_XMLHelper_checkConverterArguments(value, str, context)) {
        return;
    }
    size_t length = strlen(str);
    if (length > DDS_XML_THREAD_KIND_MAX_LENGTH) {
        if (DDS_XMLContext_isParsing(context)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_XML_INTERNAL_PARSE_ERROR_ds,
                    DDS_XMLContext_get_current_line_number(context), "thread settings kind too long");
        } else {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_XML_INTERNAL_ERROR_s, "thread settings kind too long");
        }
        /* A text that cannot be read is a failure of the document, like any other bad value. */
        context->error = 1;
        return;
    }
    char text[DDS_XML_THREAD_KIND_MAX_LENGTH + 1];
    memcpy(text, str, length + 1);
    DDS_UnsignedLong mask = 0;
    if (!DDS_XMLMask_parse(&DDS_XML_THREAD_KIND_RULES, nullptr, text, &mask)) {
        DDS_XMLHelper_reportParseError(context, "thread mask expected");
        return;
    }
    *value = mask;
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
    DDS_UnsignedLong mask = 0;
    if (!DDS_XMLMask_parse(&DDS_XML_REPRESENTATION_MASK_RULES, nullptr, text, &mask)) {
        return 0;
    }
    return mask;
}
