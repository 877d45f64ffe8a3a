/* Small helpers shared by the library and application objects. */

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "dds/qos/SaveContext.h"
#include "dds/xml/ApplicationObjects.h"
#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/Helper.h"
#include "dds/xml/Participant.h"
#include "dds/xml/Topic.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

void DDS_XMLObject_printWarning(const char *format, ...)
{
    if (!DDS_XMLLog_isWarningEnabled()) {
        return;
    }
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    QELLog_debugPrint("%s", line);
}

QELBool DDS_XMLObject_parseCount(DDS_UnsignedLong *value, const char *text, DDS_UnsignedLong absentValue,
                                 QELXMLContext *context)
{
    if (text == nullptr) {
        *value = absentValue;
        return QEL_TRUE;
    }
    int32_t errorBefore = context->error;
    context->error = 0;
    DDS_XMLHelper_str_to_unsigned_int(value, text, context);
    QELBool ok = (context->error == 0);
    context->error |= errorBefore;
    return ok;
}

DDS_Boolean DDS_XMLObject_initializeCounted(DDS_XMLObject *self, DDS_XMLExtensionClass *extensionClass,
                                            DDS_XMLObject *parent, const char *name, DDS_UnsignedLong *count,
                                            const char *countText, QELXMLContext *context)
{
    if (!DDS_XMLObject_initialize(self, extensionClass, parent, name, nullptr)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_XMLObject_parseCount(count, countText, 1, context)) {
        QELXMLObject_finalize(self);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_XMLObject *DDS_XMLObject_findChildNamed(DDS_XMLObject *self, const char *name)
{
    for (DDS_XMLObject *child = QELXMLObject_getFirstChild(self); child != nullptr;
         child = QELXMLObject_getNextSibling(child)) {
        if (strcmp(QELXMLObject_getName(child), name) == 0) {
            return child;
        }
    }
    return nullptr;
}

void DDS_XMLObject_saveAttribute(QELXMLSaveContext *context, const char *name, const char *value)
{
    DDS_XMLHelper_save_printf(context, " %s=\"", name);
    const char *run = value;
    for (const char *p = value; *p != '\0'; ++p) {
        const char *entity = nullptr;
        switch (*p) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = "&quot;"; break;
        case '\'': entity = "&apos;"; break;
        /* A reader turns these into blanks unless they come as references. */
        case '\t':
            entity = "&#9;";
            break;
        case '\n':
            entity = "&#10;";
            break;
        case '\r':
            entity = "&#13;";
            break;
        default: break;
        }
        if (entity != nullptr) {
            DDS_XMLHelper_save_printf(context, "%.*s%s", (int)(p - run), run, entity);
            run = p + 1;
        }
    }
    DDS_XMLHelper_save_printf(context, "%s\"", run);
}

const char *DDS_XMLEndpoint_resolveTopic(const char **topicName, DDS_XMLParticipant *participant,
                                         const char *topicRef, QELXMLContext *context)
{
    if (participant == nullptr) {
        return "parent XMLParticipant";
    }
    DDS_XMLTopic *topic = DDS_XMLParticipant_get_xml_topic(participant, topicRef);
    if (topic == nullptr) {
        return "referred XMLTopic";
    }
    *topicName = DDS_XMLTopic_get_topic_name(topic);
    if (context != nullptr) {
        context->userData = (void *)*topicName;
    }
    return DDS_XML_ENDPOINT_TOPIC_RESOLVED;
}

DDS_XMLObject *DDS_XMLObject_finishCreate(DDS_XMLObject *self, DDS_Boolean initialized, const char *description,
                                          const char *method)
{
    if (!initialized) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_INIT_FAILURE_s, description);
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

QELBool DDS_XMLObject_logAllocationFailure(size_t size)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)size);
    return QEL_FALSE;
}
