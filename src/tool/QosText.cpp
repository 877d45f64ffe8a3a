#include <stdio.h>
#include <string.h>

#include "dds/infrastructure/String.h"
#include "tool/QosText.h"

DDS_Boolean writeXmlTag(const char *tag, QELXMLSaveContext *context, int closing)
{
    const char *format = closing ? "</%s>\n" : "<%s>\n";
    size_t length = strlen(tag) + (closing ? 4u : 3u);
    if (context->file != nullptr) {
        fprintf(context->file, format, tag);
    } else if (context->buffer != nullptr) {
        if ((uint64_t)context->count + length > context->size) {
            return DDS_BOOLEAN_FALSE;
        }
        /* The buffer has one character beyond its size, so the terminator always fits. */
        snprintf(context->buffer + context->count, length + 1, format, tag);
    }
    if ((uint64_t)context->count + length >= QEL_XML_SAVE_CONTEXT_COUNT_OVERFLOW) {
        context->count = QEL_XML_SAVE_CONTEXT_COUNT_OVERFLOW;
        context->error = 1;
        return DDS_BOOLEAN_FALSE;
    }
    context->count += (uint32_t)length;
    return DDS_BOOLEAN_TRUE;
}

/* One pass: the kind's tags around the policies; false when any write failed. */
static DDS_Boolean QosTool_writeQosPass(const char *tag, QosToolSaveFunction save, const void *qos,
                                        QELXMLSaveContext *context)
{
    context->level = 1;
    if (!writeXmlTag(tag, context, 0)) {
        return DDS_BOOLEAN_FALSE;
    }
    save(qos, context);
    if (context->error) {
        return DDS_BOOLEAN_FALSE;
    }
    return writeXmlTag(tag, context, 1);
}

char *QosTool_writeQosText(const char *tag, QosToolSaveFunction save, const void *qos)
{
    QELXMLSaveContext context = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    if (!QosTool_writeQosPass(tag, save, qos, &context)) {
        printf("The processing of arguments failed! \n");
        return nullptr;
    }
    uint32_t counted = context.count;
    char *text = DDS_String_alloc(counted);
    if (text == nullptr) {
        printf("Buffer allocation for XML output failed! \n");
        return nullptr;
    }
    context.buffer = text;
    context.size = counted;
    context.count = 0;
    /* Both passes write the same structure, so the text fills the buffer exactly. */
    if (!QosTool_writeQosPass(tag, save, qos, &context) || context.count != counted) {
        printf("The processing of arguments failed! \n");
        DDS_String_free(text);
        return nullptr;
    }
    /*
     * Not every value comes from a profile: the participant's system
     * properties hold the program's path and the user's and host's names,
     * which may be in another encoding or hold control characters. The
     * text is read back as XML, which cannot carry those bytes.
     */
    QosTool_replaceNonXmlCharacters(text);
    return text;
}
