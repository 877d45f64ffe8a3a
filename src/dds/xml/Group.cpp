/* <publisher> and <subscriber>: groups of the participant with their multiplicity. */

#include <string.h>

#include "dds/xml/ApplicationObjects.h"
#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/Participant.h"
#include "dds/xml/Publisher.h"
#include "dds/xml/Subscriber.h"
#include "xml/Helper.h"

/* What tells the two groups apart: their tag and their messages. */
struct DDS_XMLGroupKind {
    const char *tag;
    const char *description;       /* of a failed create */
    const char *parentFunction;    /* the operation named by the missing-parent warning */
    const char *badParentFormat;   /* the missing-parent warning: operation, object name */
};

enum { DDS_XML_GROUP_PUBLISHER, DDS_XML_GROUP_SUBSCRIBER };

static const DDS_XMLGroupKind DDS_XML_GROUP_KINDS[] = {
    {"publisher", "XML Publisher object", "DDS_XMLPublisher_getParentXmlParticipant",
     "%s:Bad \"%s\" XMLPublisher's parent\n"},
    {"subscriber", "XML Subscriber object", "DDS_XMLSubscriber_getParentXmlParticipant",
     "%s:Bad \"%s\" XMLSubscriber's parent is NULL\n"},
};

static DDS_Boolean DDS_XMLGroup_initialize(DDS_XMLGroup *self, DDS_XMLExtensionClass *extensionClass,
                                           DDS_XMLObject *parent, const char *name, const char *multiplicity,
                                           QELXMLContext *context)
{
    return DDS_XMLObject_initializeCounted(&self->base, extensionClass, parent, name, &self->multiplicity,
                                           multiplicity, context);
}

/* Initializes a freshly allocated group from its attributes; frees it when that fails (logged under method). */
static DDS_XMLObject *DDS_XMLGroup_create(const DDS_XMLGroupKind &kind, DDS_XMLGroup *self,
                                          DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                          const char **attributes, QELXMLContext *context, const char *method)
{
    DDS_Boolean initialized =
        DDS_XMLGroup_initialize(self, extensionClass, parent, QELXMLHelper_getAttributeValue(attributes, "name"),
                                QELXMLHelper_getAttributeValue(attributes, "multiplicity"), context);
    return DDS_XMLObject_finishCreate(&self->base, initialized, kind.description, method);
}

static DDS_Boolean DDS_XMLGroup_is(const DDS_XMLGroupKind &kind, DDS_XMLObject *object)
{
    return object != nullptr && strcmp(QELXMLObject_getTagName(object), kind.tag) == 0;
}

static DDS_XMLParticipant *DDS_XMLGroup_getParentXmlParticipant(const DDS_XMLGroupKind &kind, DDS_XMLObject *self)
{
    DDS_XMLObject *parent = QELXMLObject_getParent(self);
    if (parent == nullptr) {
        DDS_XMLObject_printWarning(kind.badParentFormat, kind.parentFunction, QELXMLObject_getName(self));
        return nullptr;
    }
    return DDS_XMLParticipant_narrow(parent);
}

DDS_Boolean DDS_XMLPublisher_initialize(DDS_XMLPublisher *self, DDS_XMLExtensionClass *extensionClass,
                                        DDS_XMLObject *parent, const char *name, const char *multiplicity,
                                        QELXMLContext *context)
{
    return DDS_XMLGroup_initialize(self, extensionClass, parent, name, multiplicity, context);
}

DDS_Boolean DDS_XMLSubscriber_initialize(DDS_XMLSubscriber *self, DDS_XMLExtensionClass *extensionClass,
                                         DDS_XMLObject *parent, const char *name, const char *multiplicity,
                                         QELXMLContext *context)
{
    return DDS_XMLGroup_initialize(self, extensionClass, parent, name, multiplicity, context);
}

DDS_XMLObject *DDS_XMLPublisher_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                    const char **attributes, QELXMLContext *context)
{
    DDS_XMLPublisher *self = nullptr;
    if (!DDS_XMLObject_allocate(&self, struct DDS_XMLPublisher)) {
        return nullptr;
    }
    return DDS_XMLGroup_create(DDS_XML_GROUP_KINDS[DDS_XML_GROUP_PUBLISHER], self, extensionClass, parent,
                               attributes, context, __func__);
}

DDS_XMLObject *DDS_XMLSubscriber_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                     const char **attributes, QELXMLContext *context)
{
    DDS_XMLSubscriber *self = nullptr;
    if (!DDS_XMLObject_allocate(&self, struct DDS_XMLSubscriber)) {
        return nullptr;
    }
    return DDS_XMLGroup_create(DDS_XML_GROUP_KINDS[DDS_XML_GROUP_SUBSCRIBER], self, extensionClass, parent,
                               attributes, context, __func__);
}

DDS_Boolean DDS_XMLObject_isPublisher(DDS_XMLObject *object)
{
    return DDS_XMLGroup_is(DDS_XML_GROUP_KINDS[DDS_XML_GROUP_PUBLISHER], object);
}

DDS_Boolean DDS_XMLObject_isSubscriber(DDS_XMLObject *object)
{
    return DDS_XMLGroup_is(DDS_XML_GROUP_KINDS[DDS_XML_GROUP_SUBSCRIBER], object);
}

DDS_XMLParticipant *DDS_XMLPublisher_getParentXmlParticipant(DDS_XMLObject *self)
{
    return DDS_XMLGroup_getParentXmlParticipant(DDS_XML_GROUP_KINDS[DDS_XML_GROUP_PUBLISHER], self);
}

DDS_XMLParticipant *DDS_XMLSubscriber_getParentXmlParticipant(DDS_XMLObject *self)
{
    return DDS_XMLGroup_getParentXmlParticipant(DDS_XML_GROUP_KINDS[DDS_XML_GROUP_SUBSCRIBER], self);
}
