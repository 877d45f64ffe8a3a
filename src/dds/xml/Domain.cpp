/* <domain>: its id and the topics defined in it or in its base domains. */

#include <string.h>

#include "dds/xml/ApplicationObjects.h"
#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/Domain.h"
#include "dds/xml/Topic.h"
#include "xml/Helper.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

DDS_XMLDomain *DDS_XMLDomain_narrow(DDS_XMLObject *object)
{
    if (object == nullptr) {
        return nullptr;
    }
    if (strcmp(QELXMLObject_getTagName(object), "domain") != 0) {
        DDS_XMLObject_printWarning("%s:Element \"%s\" is not a XML Domain object\n", "DDS_XMLDomain_narrow",
                                   QELXMLObject_getName(object));
        return nullptr;
    }
    return (DDS_XMLDomain *)object;
}

DDS_Boolean DDS_XMLDomain_initialize(DDS_XMLDomain *self, DDS_XMLExtensionClass *extensionClass,
                                     DDS_XMLObject *parent, const char *name, const char *baseName,
                                     const char *domainId, QELXMLContext *context)
{
    if (!DDS_XMLObject_initialize(&self->base, extensionClass, parent, name, baseName)) {
        return DDS_BOOLEAN_FALSE;
    }
    self->domainId = 0;
    if (baseName != nullptr) {
        DDS_XMLDomain *base = DDS_XMLDomain_narrow(QELXMLObject_getBase(&self->base));
        if (base == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "Base");
            context->error = 1;
            QELXMLObject_finalize(&self->base);
            return DDS_BOOLEAN_FALSE;
        }
        self->domainId = base->domainId;
    }
    if (!DDS_XMLObject_parseCount(&self->domainId, domainId, self->domainId, context)) {
        QELXMLObject_finalize(&self->base);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_XMLObject *DDS_XMLDomain_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                 const char **attributes, QELXMLContext *context)
{
    DDS_XMLDomain *self = nullptr;
    if (!DDS_XMLObject_allocate(&self, struct DDS_XMLDomain)) {
        return nullptr;
    }
    DDS_Boolean initialized = DDS_XMLDomain_initialize(self, extensionClass, parent,
                                                       QELXMLHelper_getAttributeValue(attributes, "name"),
                                                       QELXMLHelper_getAttributeValue(attributes, "base_name"),
                                                       QELXMLHelper_getAttributeValue(attributes, "domain_id"),
                                                       context);
    return DDS_XMLObject_finishCreate(&self->base, initialized, "XML Domain object", __func__);
}

DDS_XMLTopic *DDS_XMLDomain_getXmlTopic(DDS_XMLDomain *self, const char *topicName)
{
    if (self == nullptr || topicName == nullptr) {
        return nullptr;
    }
    for (DDS_XMLObject *domain = &self->base; domain != nullptr; domain = QELXMLObject_getBase(domain)) {
        DDS_XMLObject *child = DDS_XMLObject_findChildNamed(domain, topicName);
        if (child != nullptr) {
            return DDS_XMLTopic_narrow(child);
        }
    }
    DDS_XMLObject_printWarning("%s:XML Topic \"%s\" not found in XML Domain \"%s\"\n", "DDS_XMLDomain_getXmlTopic",
                               topicName, QELXMLObject_getName(&self->base));
    return nullptr;
}
