/* Shared pieces of the value converters: error report, line number, tokens, attributes. */

#include <string.h>

#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/HelperI.h"
#include "xml/Helper.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

int DDS_XMLContext_get_current_line_number(QELXMLContext *context)
{
    if (context == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "context");
        return 0;
    }
    if (!DDS_XMLContext_isParsing(context)) {
        return 0;
    }
    return QELXMLContext_getCurrentLineNumber(context);
}

static char *DDS_XMLHelper_nextToken(char *str, char separator)
{
    if (str == nullptr) {
        return nullptr;
    }
    char *found = strchr(str, separator);
    if (found == nullptr) {
        return nullptr;
    }
    *found = '\0';
    return found + 1;
}

char *DDS_XMLHelper_next_comma_token(char *str)
{
    return DDS_XMLHelper_nextToken(str, ',');
}

char *DDS_XMLHelper_next_bar_token(char *str)
{
    return DDS_XMLHelper_nextToken(str, '|');
}

const char *DDS_XMLHelper_get_attribute_value(const char **attributes, const char *name)
{
    if (attributes == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "attr_list");
        return nullptr;
    }
    if (name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "name");
        return nullptr;
    }
    return QELXMLHelper_getAttributeValue(attributes, name);
}
