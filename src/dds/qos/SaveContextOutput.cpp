/* Formatted output, indentation and tags of the XML save context. */
#include "dds/qos/SaveContext.h"

#include "osapi/Utility.h"

int DDS_XMLHelper_save_vprintf(QELXMLSaveContext *context, const char *format, va_list args)
{
    const uint32_t room = QEL_XML_SAVE_CONTEXT_COUNT_OVERFLOW - context->count;
    int n;

    if (context->file != nullptr) {
        n = vfprintf(context->file, format, args);
    } else {
        if (context->count == QEL_XML_SAVE_CONTEXT_COUNT_OVERFLOW) {
            return 0;
        }
        n = -1;
        if (context->buffer != nullptr && context->count + 1u < context->size) {
            va_list attempt;
            va_copy(attempt, args);
            n = QELOsapiUtility_vsnprintf(context->buffer + context->count,
                                          (size_t)(context->size - context->count), format, attempt);
            va_end(attempt);
            if (n >= 0) {
                context->count += (uint32_t)n;
                return n;
            }
        }
        /* Not kept in the buffer: only counted from now on. */
        n = QELOsapiUtility_vsnprintf(nullptr, 0, format, args);
    }

    if (n < 0) {
        context->error = 1;
        return n;
    }
    if ((uint32_t)n > room) {
        context->count = QEL_XML_SAVE_CONTEXT_COUNT_OVERFLOW;
        context->error = 1;
        return n;
    }
    context->count += (uint32_t)n;
    return n;
}

int DDS_XMLHelper_save_printf(QELXMLSaveContext *context, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = DDS_XMLHelper_save_vprintf(context, format, args);
    va_end(args);
    return n;
}

void QELXMLSaveContext_indent(QELXMLSaveContext *context)
{
    if (context->level > 0) {
        /* The width never overflows an int: levels stay far below 2^29. */
        DDS_XMLHelper_save_printf(context, "%*c", context->level * 4, ' ');
    }
}

void DDS_XMLHelper_save_tag(const char *name, uint32_t flags, QELXMLSaveContext *context)
{
    if (flags & DDS_XML_TAG_LEVEL_DOWN) {
        context->level--;
    }
    if (flags & DDS_XML_TAG_INDENT) {
        QELXMLSaveContext_indent(context);
    }
    DDS_XMLHelper_save_printf(context, "<%s%s>%s", (flags & DDS_XML_TAG_CLOSE) ? "/" : "", name,
                              (flags & DDS_XML_TAG_NEWLINE) ? "\n" : "");
    if (flags & DDS_XML_TAG_LEVEL_UP) {
        context->level++;
    }
}
