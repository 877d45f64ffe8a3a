#include <stdio.h>
#include <string.h>

#include "dds/typecode/TypeCodeLog.h"
#include "dds/typecode/TypeCodeXmlSymbols.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

namespace {

/* Longest "not found" line with the identifier in it; longer ones drop the name. */
const size_t MESSAGE_BUFFER_SIZE = 255;

void report(const char *format, const char *identifier, const char *shortText)
{
    char message[MESSAGE_BUFFER_SIZE];
    int written = snprintf(message, sizeof(message), format, identifier);
    const char *text = written >= 0 && (size_t)written < sizeof(message) ? message : shortText;
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_XMLConst_lookup_value", QEL_LOG_ANY_s, text);
}

} // namespace

int DDS_XMLConst_lookup_value(DDS_XMLObject *from, const char *identifier, DDS_ExpressionValue *value,
                              int32_t reportFlag)
{
    DDS_XMLObject *found = nullptr;
    if (from != nullptr && identifier != nullptr) {
        found = DDS_XMLObject_lookup(from, identifier);
    }
    /*
     * Only a const element holds a value: any other element of that name (a
     * struct, a module) is not a constant, and its record is never read as one.
     */
    const char *tag = found != nullptr && found->extensionClass != nullptr ? QELXMLObject_getTagName(found) : nullptr;
    if (tag == nullptr || strcmp(tag, DDS_XML_CONST_TAG) != 0) {
        if (reportFlag) {
            report("constant '%s' not found", identifier != nullptr ? identifier : "", "constant not found");
        }
        return DDS_EXPRESSION_RESULT_NOT_DEFINED;
    }
    const DDS_XMLConst *constant = (const DDS_XMLConst *)found;
    if (!constant->is_evaluated) {
        if (reportFlag) {
            report("unresolved constant '%s' value", identifier, "unresolved constant value");
        }
        return DDS_EXPRESSION_RESULT_NOT_DEFINED;
    }
    *value = constant->value;
    return DDS_EXPRESSION_RESULT_OK;
}
