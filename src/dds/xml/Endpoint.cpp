/* <data_writer> and <data_reader>: the topic they refer to and the participant above them. */

#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/xml/ApplicationObjects.h"
#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/Endpoint.h"
#include "dds/xml/Participant.h"
#include "xml/Helper.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

DDS_XMLParticipant *DDS_XMLEndpoint_getParentXmlParticipant(const DDS_XMLEndpointKind *kind, DDS_XMLEndpoint *self)
{
    if (self == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kind->parentFunction, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    DDS_XMLObject *parent = QELXMLObject_getParent(&self->base);
    if (parent == nullptr) {
        DDS_XMLObject_printWarning(kind->badParentFormat, kind->parentFunction, QELXMLObject_getName(&self->base));
        return nullptr;
    }
    if (kind->isGroup(parent)) {
        return kind->getGroupParticipant(parent);
    }
    return DDS_XMLParticipant_narrow(parent);
}

const char *DDS_XMLEndpoint_getXmlTopicName(DDS_XMLEndpoint *self, const char *method)
{
    if (self == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->topicRef;
}

static void DDS_XMLEndpoint_release(const DDS_XMLEndpointKind *kind, DDS_XMLEndpoint *self)
{
    DDS_String_free(self->topicRef);
    self->topicRef = nullptr;
    self->topicName = nullptr;
    if (kind->finalizeMore != nullptr) {
        kind->finalizeMore(self);
    }
}

DDS_Boolean DDS_XMLEndpoint_initialize(const DDS_XMLEndpointKind *kind, DDS_XMLEndpoint *self,
                                       DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                       const char *name, const char *multiplicity, const char *topicRef,
                                       QELXMLContext *context)
{
    if (!DDS_XMLObject_initializeCounted(&self->base, extensionClass, parent, name, &self->multiplicity,
                                         multiplicity, context)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (topicRef != nullptr) {
        self->topicRef = DDS_String_dup(topicRef);
        if (self->topicRef == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kind->initializeFunction, QEL_LOG_ANY_FAILURE_s, kind->topicCopyFailure);
            QELXMLObject_finalize(&self->base);
            return DDS_BOOLEAN_FALSE;
        }
    }
    const char *failed = (kind->initializeMore != nullptr) ? kind->initializeMore(self) : nullptr;
    if (failed != nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kind->initializeFunction, QEL_LOG_ANY_FAILURE_s, failed);
        DDS_XMLEndpoint_release(kind, self);
        QELXMLObject_finalize(&self->base);
        return DDS_BOOLEAN_FALSE;
    }
    const char *missing = DDS_XMLEndpoint_resolveTopic(
        &self->topicName, DDS_XMLEndpoint_getParentXmlParticipant(kind, self), self->topicRef, context);
    if (missing != DDS_XML_ENDPOINT_TOPIC_RESOLVED) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kind->initializeFunction, QEL_LOG_GET_FAILURE_s, missing);
        context->error = 1;
        DDS_XMLEndpoint_release(kind, self);
        QELXMLObject_finalize(&self->base);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_XMLObject *DDS_XMLEndpoint_create(const DDS_XMLEndpointKind *kind, DDS_XMLEndpoint *self,
                                      DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                      const char **attributes, QELXMLContext *context, const char *method)
{
    DDS_Boolean initialized = DDS_XMLEndpoint_initialize(kind, self, extensionClass, parent,
                                                         QELXMLHelper_getAttributeValue(attributes, "name"),
                                                         QELXMLHelper_getAttributeValue(attributes, "multiplicity"),
                                                         QELXMLHelper_getAttributeValue(attributes, "topic_ref"),
                                                         context);
    return DDS_XMLObject_finishCreate(&self->base, initialized, kind->description, method);
}

void DDS_XMLEndpoint_onEndTag(const DDS_XMLEndpointKind *kind, const char *tag, QELXMLContext *context)
{
    if (strcmp(tag, kind->tag) == 0) {
        context->userData = nullptr;
    }
}

void DDS_XMLEndpoint_delete(const DDS_XMLEndpointKind *kind, DDS_XMLEndpoint *self)
{
    DDS_XMLEndpoint_release(kind, self);
    QELXMLObject_finalize(&self->base);
    QELOsapiHeap_freeStructure(self);
}
