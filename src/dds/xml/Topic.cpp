/* <topic>: the registered type it uses; its name travels to the QoS elements inside it. */

#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/xml/ApplicationObjects.h"
#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/Topic.h"
#include "xml/Helper.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

DDS_XMLTopic *DDS_XMLTopic_narrow(DDS_XMLObject *object)
{
    if (object == nullptr) {
        return nullptr;
    }
    if (strcmp(QELXMLObject_getTagName(object), "topic") != 0) {
        DDS_XMLObject_printWarning("%s:Element \"%s\" is not a XML Topic object\n", "DDS_XMLTopic_narrow",
                                   QELXMLObject_getName(object));
        return nullptr;
    }
    return (DDS_XMLTopic *)object;
}

const char *DDS_XMLTopic_get_topic_name(DDS_XMLTopic *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->registeredName != nullptr ? self->registeredName : QELXMLObject_getName(&self->base);
}

static void DDS_XMLTopic_releaseStrings(DDS_XMLTopic *self)
{
    DDS_String_free(self->registerTypeRef);
    self->registerTypeRef = nullptr;
    DDS_String_free(self->registeredName);
    self->registeredName = nullptr;
}

DDS_Boolean DDS_XMLTopic_initialize(DDS_XMLTopic *self, DDS_XMLExtensionClass *extensionClass,
                                    DDS_XMLObject *parent, const char *name, const char *registerTypeRef,
                                    QELXMLContext *context)
{
    if (!DDS_XMLObject_initialize(&self->base, extensionClass, parent, name, nullptr)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (registerTypeRef != nullptr) {
        self->registerTypeRef = DDS_String_dup(registerTypeRef);
        if (self->registerTypeRef == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "XML RegisterType name string duplication");
            QELXMLObject_finalize(&self->base);
            return DDS_BOOLEAN_FALSE;
        }
    }
    if (context != nullptr) {
        context->userData = (void *)DDS_XMLTopic_get_topic_name(self);
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_XMLObject *DDS_XMLTopic_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                const char **attributes, QELXMLContext *context)
{
    DDS_XMLTopic *self = nullptr;
    if (!DDS_XMLObject_allocate(&self, struct DDS_XMLTopic)) {
        return nullptr;
    }
    DDS_Boolean initialized = DDS_XMLTopic_initialize(self, extensionClass, parent,
                                                      QELXMLHelper_getAttributeValue(attributes, "name"),
                                                      QELXMLHelper_getAttributeValue(attributes, "register_type_ref"),
                                                      context);
    return DDS_XMLObject_finishCreate(&self->base, initialized, "XML Topic object", __func__);
}

void DDS_XMLTopic_on_end_tag(DDS_XMLObject *object, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_XMLTopic *self = (DDS_XMLTopic *)object;
    if (strcmp(tag, "registered_name") == 0) {
        if (DDS_String_replace(&self->registeredName, text) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "registered name duplication");
            context->error = 1;
            return;
        }
        context->userData = (void *)DDS_XMLTopic_get_topic_name(self);
    } else if (strcmp(tag, "topic") == 0) {
        context->userData = nullptr;
    }
}

void DDS_XMLTopic_delete(DDS_XMLObject *object)
{
    DDS_XMLTopic *self = (DDS_XMLTopic *)object;
    DDS_XMLTopic_releaseStrings(self);
    QELXMLObject_finalize(&self->base);
    QELOsapiHeap_freeStructure(self);
}
