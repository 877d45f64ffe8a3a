/* Shared pieces of the value converters: error report, line number, tokens, attributes. */

#include <string.h>

#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/HelperInternal.h"
#include "xml/Helper.h"

int DDS_XMLContext_get_current_line_number(QELXMLContext *context)
{
    if (context == nullptr) {
        DDS_XMLLog_badParameter("context");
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
        DDS_XMLLog_badParameter("attr_list");
        return nullptr;
    }
    if (name == nullptr) {
        DDS_XMLLog_badParameter("name");
        return nullptr;
    }
    return QELXMLHelper_getAttributeValue(attributes, name);
}
