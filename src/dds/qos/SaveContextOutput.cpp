/* Formatted output, indentation and tags of the XML save context. */
#include "dds/qos/SaveContext.h"

#include <string.h>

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
            n = QELOsapiUtility_vsnprintf(context->buffer + context->count, (size_t)(context->size - context->count),
                                          format, attempt);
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

/*
 * Writes text as DDS_XMLHelper_save_printf writes the same characters from
 * a format: tags and indentation are most of what a save writes, and
 * formatting each costs many times the copy.
 */
static int DDS_XMLHelper_save_text(QELXMLSaveContext *context, const char *text, size_t length)
{
    const uint32_t room = QEL_XML_SAVE_CONTEXT_COUNT_OVERFLOW - context->count;
    int n = (int)length;

    if (context->file != nullptr) {
        if (length != 0 && fwrite(text, 1, length, context->file) != length) {
            n = -1;
        }
    } else {
        if (context->count == QEL_XML_SAVE_CONTEXT_COUNT_OVERFLOW) {
            return 0;
        }
        if (context->buffer != nullptr && context->count + 1u < context->size) {
            char *at = context->buffer + context->count;
            size_t space = (size_t)(context->size - context->count);
            if (length < space) {
                memcpy(at, text, length);
                at[length] = '\0';
                context->count += (uint32_t)length;
                return n;
            }
            /* Cut short with its terminator, as a formatted write that does not fit is; counted from now on. */
            memcpy(at, text, space - 1);
            at[space - 1] = '\0';
        }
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

/* Indentation and tags up to this long are put together here; longer ones are formatted. */
#define DDS_XML_SAVE_TEXT_ROOM 256

void QELXMLSaveContext_indent(QELXMLSaveContext *context)
{
    if (context->level <= 0) {
        return;
    }
    static const char spaces[DDS_XML_SAVE_TEXT_ROOM + 1] =
        "                                                                "
        "                                                                "
        "                                                                "
        "                                                                ";
    /* The width never overflows an int: levels stay far below 2^29. */
    if (context->level <= DDS_XML_SAVE_TEXT_ROOM / 4) {
        DDS_XMLHelper_save_text(context, spaces, (size_t)context->level * 4);
        return;
    }
    DDS_XMLHelper_save_printf(context, "%*c", context->level * 4, ' ');
}

void DDS_XMLHelper_save_tag(const char *name, uint32_t flags, QELXMLSaveContext *context)
{
    if (flags & DDS_XML_TAG_LEVEL_DOWN) {
        context->level--;
    }
    if (flags & DDS_XML_TAG_INDENT) {
        QELXMLSaveContext_indent(context);
    }
    size_t nameLength = name != nullptr ? strlen(name) : DDS_XML_SAVE_TEXT_ROOM;
    if (nameLength + 4 <= DDS_XML_SAVE_TEXT_ROOM) {
        char tag[DDS_XML_SAVE_TEXT_ROOM];
        size_t length = 0;
        tag[length++] = '<';
        if (flags & DDS_XML_TAG_CLOSE) {
            tag[length++] = '/';
        }
        memcpy(tag + length, name, nameLength);
        length += nameLength;
        tag[length++] = '>';
        if (flags & DDS_XML_TAG_NEWLINE) {
            tag[length++] = '\n';
        }
        DDS_XMLHelper_save_text(context, tag, length);
    } else {
        DDS_XMLHelper_save_printf(context, "<%s%s>%s", (flags & DDS_XML_TAG_CLOSE) ? "/" : "", name,
                                  (flags & DDS_XML_TAG_NEWLINE) ? "\n" : "");
    }
    if (flags & DDS_XML_TAG_LEVEL_UP) {
        context->level++;
    }
}
