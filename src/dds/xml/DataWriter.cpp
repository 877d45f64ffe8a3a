/* <data_writer>: the topic it writes, whose name its QoS element resolves for. */

#include "dds/xml/ApplicationObjects.h"
#include "dds/xml/DataWriter.h"
#include "dds/xml/Publisher.h"
#include "osapi/Heap.h"

static const DDS_XMLEndpointKind DDS_XML_WRITER_KIND = {
    "data_writer",
    "XML Writer object",
    "DDS_XMLDataWriter_initialize",
    "Duplicate XMLTopic name",
    "DDS_XMLDataWriter_get_parent_xml_participant",
    "%s:Bad \"%s\" XMLDataWriter's parent\n",
    DDS_XMLObject_isPublisher,
    DDS_XMLPublisher_getParentXmlParticipant,
    nullptr,
    nullptr,
};

DDS_XMLParticipant *DDS_XMLDataWriter_get_parent_xml_participant(DDS_XMLDataWriter *self)
{
    return DDS_XMLEndpoint_getParentXmlParticipant(&DDS_XML_WRITER_KIND, self);
}

const char *DDS_XMLDataWriter_get_xml_topic_name(DDS_XMLDataWriter *self)
{
    return DDS_XMLEndpoint_getXmlTopicName(self, __func__);
}

DDS_Boolean DDS_XMLDataWriter_initialize(DDS_XMLDataWriter *self, DDS_XMLExtensionClass *extensionClass,
                                         DDS_XMLObject *parent, const char *name, const char *multiplicity,
                                         const char *topicRef, QELXMLContext *context)
{
    return DDS_XMLEndpoint_initialize(&DDS_XML_WRITER_KIND, self, extensionClass, parent, name, multiplicity,
                                      topicRef, context);
}

DDS_XMLObject *DDS_XMLDataWriter_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                     const char **attributes, QELXMLContext *context)
{
    DDS_XMLDataWriter *self = nullptr;
    if (!DDS_XMLObject_allocate(&self, struct DDS_XMLDataWriter)) {
        return nullptr;
    }
    return DDS_XMLEndpoint_create(&DDS_XML_WRITER_KIND, self, extensionClass, parent, attributes, context, __func__);
}

void DDS_XMLDataWriter_on_end_tag(DDS_XMLObject *object, const char *tag, const char *text, QELXMLContext *context)
{
    (void)object;
    (void)text;
    DDS_XMLEndpoint_onEndTag(&DDS_XML_WRITER_KIND, tag, context);
}

void DDS_XMLDataWriter_delete(DDS_XMLObject *object)
{
    DDS_XMLEndpoint_delete(&DDS_XML_WRITER_KIND, (DDS_XMLDataWriter *)object);
}
