/* <data_writer>: the topic it writes, whose name its QoS element resolves for. */

#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/xml/ApplicationObjects.h"
#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/DataWriter.h"
#include "dds/xml/Participant.h"
#include "dds/xml/Publisher.h"
#include "xml/Helper.h"

DDS_XMLParticipant *DDS_XMLDataWriter_get_parent_xml_participant(DDS_XMLDataWriter *self)
{
    if (self == nullptr) {
        DDS_XMLLog_badParameter("self");
        return nullptr;
    }
    DDS_XMLObject *parent = QELXMLObject_getParent(&self->base);
    if (parent == nullptr) {
        DDS_XMLObject_printWarning("%s:Bad \"%s\" XMLDataWriter's parent\n",
                                   "DDS_XMLDataWriter_get_parent_xml_participant", QELXMLObject_getName(&self->base));
        return nullptr;
    }
    if (DDS_XMLObject_isPublisher(parent)) {
        return DDS_XMLPublisher_getParentXmlParticipant(parent);
    }
    return DDS_XMLParticipant_narrow(parent);
}

const char *DDS_XMLDataWriter_get_xml_topic_name(DDS_XMLDataWriter *self)
{
    if (self == nullptr) {
        DDS_XMLLog_badParameter("self");
        return nullptr;
    }
    return self->topicRef;
}

static void DDS_XMLDataWriter_release(DDS_XMLDataWriter *self)
{
    DDS_String_free(self->topicRef);
    self->topicRef = nullptr;
    self->topicName = nullptr;
}

DDS_Boolean DDS_XMLDataWriter_initialize(DDS_XMLDataWriter *self, DDS_XMLExtensionClass *extensionClass,
                                         DDS_XMLObject *parent, const char *name, const char *multiplicity,
                                         const char *topicRef, QELXMLContext *context)
{
    if (!DDS_XMLObject_initialize(&self->base, extensionClass, parent, name, nullptr)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_XMLObject_parseCount(&self->multiplicity, multiplicity, 1, context)) {
        QELXMLObject_finalize(&self->base);
        return DDS_BOOLEAN_FALSE;
    }
    if (topicRef != nullptr) {
        self->topicRef = DDS_String_dup(topicRef);
        if (self->topicRef == nullptr) {
            DDS_XMLLog_error(QEL_LOG_ANY_FAILURE_s, "Duplicate XMLTopic name");
            QELXMLObject_finalize(&self->base);
            return DDS_BOOLEAN_FALSE;
        }
    }
    const char *missing = DDS_XMLEndpoint_resolveTopic(
        &self->topicName, DDS_XMLDataWriter_get_parent_xml_participant(self), self->topicRef, context);
    if (missing != DDS_XML_ENDPOINT_TOPIC_RESOLVED) {
        DDS_XMLLog_error(QEL_LOG_GET_FAILURE_s, missing);
        context->error = 1;
        DDS_XMLDataWriter_release(self);
        QELXMLObject_finalize(&self->base);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_XMLObject *DDS_XMLDataWriter_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                     const char **attributes, QELXMLContext *context)
{
    DDS_XMLDataWriter *self = nullptr;
    if (!DDS_XMLObject_allocate(&self, struct DDS_XMLDataWriter)) {
        return nullptr;
    }
    if (!DDS_XMLDataWriter_initialize(self, extensionClass, parent, QELXMLHelper_getAttributeValue(attributes, "name"),
                                      QELXMLHelper_getAttributeValue(attributes, "multiplicity"),
                                      QELXMLHelper_getAttributeValue(attributes, "topic_ref"), context)) {
        DDS_XMLLog_error(QEL_LOG_INIT_FAILURE_s, "XML Writer object");
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return &self->base;
}

void DDS_XMLDataWriter_on_end_tag(DDS_XMLObject *object, const char *tag, const char *text, QELXMLContext *context)
{
    (void)object;
    (void)text;
    if (strcmp(tag, "data_writer") == 0) {
        context->userData = nullptr;
    }
}

void DDS_XMLDataWriter_delete(DDS_XMLObject *object)
{
    DDS_XMLDataWriter *self = (DDS_XMLDataWriter *)object;
    DDS_XMLDataWriter_release(self);
    QELXMLObject_finalize(&self->base);
    QELOsapiHeap_freeStructure(self);
}
