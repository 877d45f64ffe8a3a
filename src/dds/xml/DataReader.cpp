/* <data_reader>: the topic it reads and its optional content filter. */

#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/xml/ApplicationObjects.h"
#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/DataReader.h"
#include "dds/xml/Subscriber.h"
#include "xml/Helper.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

#define DDS_XML_DEFAULT_FILTER_NAME "filtered"

struct DDS_XMLFilterKindName {
    const char *name;
    DDS_Long kind;
};

static const DDS_XMLFilterKindName DDS_XML_FILTER_KINDS[] = {
    {"builtin.sql", DDS_XML_FILTER_KIND_SQL},
    {"builtin.stringMatch", DDS_XML_FILTER_KIND_STRING_MATCH},
};

static const char *DDS_XMLDataReader_initializeFilter(DDS_XMLEndpoint *endpoint)
{
    DDS_XMLDataReader *self = static_cast<DDS_XMLDataReader *>(endpoint);
    if (!DDS_StringSeq_initialize(&self->filterParameters)) {
        return "Initialize parameter sequence";
    }
    self->filterKind = DDS_XML_FILTER_KIND_NONE;
    return nullptr;
}

static void DDS_XMLDataReader_finalizeFilter(DDS_XMLEndpoint *endpoint)
{
    DDS_XMLDataReader *self = static_cast<DDS_XMLDataReader *>(endpoint);
    DDS_String_free(self->filteredTopicName);
    self->filteredTopicName = nullptr;
    DDS_String_free(self->filterExpression);
    self->filterExpression = nullptr;
    if (self->filterParameters.magic == DDS_SEQUENCE_MAGIC_NUMBER) {
        DDS_StringSeq_finalize(&self->filterParameters);
    }
}

static const DDS_XMLEndpointKind DDS_XML_READER_KIND = {
    "data_reader",
    "XML Reader object",
    "DDS_XMLDataReader_initialize",
    "Duplicate XMLTopic name string",
    "DDS_XMLDataReader_get_parent_xml_participant",
    "%s:Bad \"%s\" XML DataReader's parent\n",
    DDS_XMLObject_isSubscriber,
    DDS_XMLSubscriber_getParentXmlParticipant,
    DDS_XMLDataReader_initializeFilter,
    DDS_XMLDataReader_finalizeFilter,
};

DDS_XMLParticipant *DDS_XMLDataReader_get_parent_xml_participant(DDS_XMLDataReader *self)
{
    return DDS_XMLEndpoint_getParentXmlParticipant(&DDS_XML_READER_KIND, self);
}

const char *DDS_XMLDataReader_get_xml_topic_name(DDS_XMLDataReader *self)
{
    return DDS_XMLEndpoint_getXmlTopicName(self, __func__);
}

DDS_Boolean DDS_XMLDataReader_initialize(DDS_XMLDataReader *self, DDS_XMLExtensionClass *extensionClass,
                                         DDS_XMLObject *parent, const char *name, const char *multiplicity,
                                         const char *topicRef, QELXMLContext *context)
{
    return DDS_XMLEndpoint_initialize(&DDS_XML_READER_KIND, self, extensionClass, parent, name, multiplicity,
                                      topicRef, context);
}

DDS_XMLObject *DDS_XMLDataReader_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                     const char **attributes, QELXMLContext *context)
{
    DDS_XMLDataReader *self = nullptr;
    if (!DDS_XMLObject_allocate(&self, struct DDS_XMLDataReader)) {
        return nullptr;
    }
    return DDS_XMLEndpoint_create(&DDS_XML_READER_KIND, self, extensionClass, parent, attributes, context, __func__);
}

void DDS_XMLDataReader_on_start_tag(DDS_XMLObject *object, const char *tag, const char **attributes,
                                    QELXMLContext *context)
{
    if (strcmp(tag, "filter") != 0) {
        return;
    }
    DDS_XMLDataReader *self = (DDS_XMLDataReader *)object;
    /* The filtered topic is named after the topic reference. */
    const char *filterName = QELXMLHelper_getAttributeValue(attributes, "name");
    if (filterName == nullptr) {
        filterName = DDS_XML_DEFAULT_FILTER_NAME;
    }
    const char *topicRef = self->topicRef != nullptr ? self->topicRef : "";
    size_t length = strlen(topicRef) + 2 + strlen(filterName);
    char *filteredTopicName = DDS_String_alloc(length);
    if (filteredTopicName == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "FilteredTopicName string allocation");
        context->error = 1;
        return;
    }
    snprintf(filteredTopicName, length + 1, "%s::%s", topicRef, filterName);
    DDS_String_free(self->filteredTopicName);
    self->filteredTopicName = filteredTopicName;

    const char *kind = QELXMLHelper_getAttributeValue(attributes, "kind");
    if (kind == nullptr) {
        return;
    }
    for (const DDS_XMLFilterKindName &row : DDS_XML_FILTER_KINDS) {
        if (strcmp(kind, row.name) == 0) {
            self->filterKind = row.kind;
            return;
        }
    }
    self->filterKind = DDS_XML_FILTER_KIND_OTHER;
    context->error = 1;
}

void DDS_XMLDataReader_on_end_tag(DDS_XMLObject *object, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_XMLDataReader *self = (DDS_XMLDataReader *)object;
    if (strcmp(tag, "expression") == 0) {
        if (DDS_String_replace(&self->filterExpression, text) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "copy filter expression");
            context->error = 1;
            return;
        }
        if (text[0] == '\0') {
            self->filterKind = DDS_XML_FILTER_KIND_NONE;
        }
    } else if (strcmp(tag, "param") == 0) {
        DDS_Long length = DDS_StringSeq_get_length(&self->filterParameters);
        if (!DDS_StringSeq_ensure_length(&self->filterParameters, length + 1, length + 1)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "Ensure length of parameter sequence");
            context->error = 1;
            return;
        }
        char *copy = DDS_String_dup(text);
        if (copy == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "Duplicate parameter value");
            DDS_StringSeq_set_length(&self->filterParameters, length);
            context->error = 1;
            return;
        }
        *DDS_StringSeq_get_reference(&self->filterParameters, length) = copy;
    } else {
        DDS_XMLEndpoint_onEndTag(&DDS_XML_READER_KIND, tag, context);
    }
}

void DDS_XMLDataReader_delete(DDS_XMLObject *object)
{
    DDS_XMLEndpoint_delete(&DDS_XML_READER_KIND, (DDS_XMLDataReader *)object);
}
