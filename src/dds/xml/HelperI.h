#ifndef QEL_DDS_XML_HELPERI_H
#define QEL_DDS_XML_HELPERI_H

#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/Helper.h"

/*
 * The argument checks every converter starts with: a NULL context is only
 * reported; a NULL value or text also fails the parse.
 */
QELBool DDS_XMLHelper_checkConverterArguments(const void *value, const char *str, QELXMLContext *context);

/* A parse is running while the context refers to a live expat handle. */
inline QELBool DDS_XMLContext_isParsing(const QELXMLContext *context)
{
    return context->expatParser != nullptr && *context->expatParser != nullptr;
}

/*
 * Reports a conversion failure at the current line (when parsing) and fails
 * the parse. A macro, so that the line names the converter.
 */
#define DDS_XMLHelper_reportParseError(context, message)                                                        \
    do {                                                                                                        \
        if (DDS_XMLContext_isParsing(context)) {                                                                \
            QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML, QEL_LOG_LEVEL_ERROR, DDS_LOG_XML_PARSE_ERROR_ds, \
                       QELXMLContext_getCurrentLineNumber(context), message);                                   \
        } else {                                                                                                \
            QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML, QEL_LOG_LEVEL_ERROR, DDS_LOG_XML_PARSE_ERROR_s,  \
                       message);                                                                                \
        }                                                                                                       \
        (context)->error = 1;                                                                                   \
    } while (0)

/* One symbolic name, its value, and whether it is also accepted after "DDS_". */
struct DDS_XMLHelperSymbol {
    const char *name;
    int64_t value;
    QELBool prefixed;
};

/* Looks the text up in a table, ignoring case. */
QELBool DDS_XMLHelper_findSymbol(int64_t *value, const char *str, const DDS_XMLHelperSymbol *table, size_t count);

#endif
