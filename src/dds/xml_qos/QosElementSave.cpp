/* Writing QoS elements and profiles back as XML, each element with only what differs from what it inherits. */

#include <string.h>

#include "dds/qos/SaveContext.h"
#include "dds/xml/ApplicationObjects.h"
#include "dds/xml_qos/XMLQosI.h"
#include "dds/xml_qos/XMLQosProfile.h"
#include "osapi/Heap.h"

typedef void (*DDS_XMLQosSaveFunction)(const void *self, const void *base, QELXMLSaveContext *context);

#define DDS_XML_QOS_SAVE_ADAPTER(NAME, TYPE)                                         \
    static void NAME(const void *self, const void *base, QELXMLSaveContext *context) \
    {                                                                                \
        TYPE##_save((const TYPE *)self, (const TYPE *)base, context);                \
    }

DDS_XML_QOS_SAVE_ADAPTER(DDS_XMLQosSave_participant, DDS_DomainParticipantQos)
DDS_XML_QOS_SAVE_ADAPTER(DDS_XMLQosSave_topic, DDS_TopicQos)
DDS_XML_QOS_SAVE_ADAPTER(DDS_XMLQosSave_publisher, DDS_PublisherQos)
DDS_XML_QOS_SAVE_ADAPTER(DDS_XMLQosSave_subscriber, DDS_SubscriberQos)
DDS_XML_QOS_SAVE_ADAPTER(DDS_XMLQosSave_writer, DDS_DataWriterQos)
DDS_XML_QOS_SAVE_ADAPTER(DDS_XMLQosSave_reader, DDS_DataReaderQos)

/* By kind; the participant factory kind writes nothing inside its element. */
static const DDS_XMLQosSaveFunction DDS_XML_QOS_SAVES[DDS_XML_QOS_KIND_COUNT] = {
    DDS_XMLQosSave_participant,
    DDS_XMLQosSave_topic,
    DDS_XMLQosSave_publisher,
    DDS_XMLQosSave_subscriber,
    DDS_XMLQosSave_writer,
    DDS_XMLQosSave_reader,
    nullptr,
};

static DDS_Boolean DDS_XMLQos_isGeneratedName(const char *name)
{
    return name == nullptr || strncmp(name, "default", 7) == 0 || strncmp(name, "anonymous", 9) == 0;
}

/* The element's QoS against what it inherits (or the library defaults), only what differs. */
static void DDS_XMLQos_saveValue(DDS_XMLQos *self, DDS_XMLQos *inherited, QELXMLSaveContext *context)
{
    DDS_XMLQosSaveFunction save = DDS_XML_QOS_SAVES[self->qosKind];
    const DDS_XMLQosKindOps *ops = DDS_XMLQos_kindOps(self->qosKind);
    if (save == nullptr || ops == nullptr) {
        return;
    }
    DDS_Boolean endpoint = self->qosKind == DDS_XML_DATAWRITER_QOS || self->qosKind == DDS_XML_DATAREADER_QOS;
    const DDS_XMLQosValue *own = DDS_XMLQos_value(self);
    const DDS_XMLQosValue *base =
        inherited != nullptr ? (const DDS_XMLQosValue *)(const void *)DDS_XMLQos_sourceBytes(inherited) : nullptr;
    if (own == nullptr || (inherited != nullptr && base == nullptr)) {
        context->error = 1;
        return;
    }
    if (inherited != nullptr && (!endpoint || inherited->qosKind == self->qosKind)) {
        save(own, base, context);
        return;
    }
    if (inherited != nullptr && inherited->qosKind != DDS_XML_TOPIC_QOS) {
        save(own, nullptr, context); /* a base of another kind: every policy is written */
        return;
    }
    DDS_XMLQosValue *scratch = nullptr;
    if (QELOsapiHeap_allocateStructure(&scratch, union DDS_XMLQosValue) == nullptr) {
        context->error = 1;
        return;
    }
    if (ops->initialize(scratch)) {
        if (inherited != nullptr) {
            DDS_XMLQos_copyFromTopicQos(self->qosKind, scratch, &base->topic);
        } else {
            (void)ops->getDefault(scratch);
        }
        save(own, scratch, context);
        ops->finalize(scratch);
    } else {
        context->error = 1;
    }
    QELOsapiHeap_freeStructure(scratch);
}

void DDS_XMLQos_save(DDS_XMLObject *object, QELXMLSaveContext *context)
{
    DDS_XMLQos *self = DDS_XMLQos_narrow(object);
    if (self == nullptr || context == nullptr || context->error || object->included) {
        return;
    }
    const char *tag = QELXMLObject_getTagName(object);
    const char *name = QELXMLObject_getName(object);
    DDS_XMLQos *inherited = DDS_XMLQos_getInheritedQos(self, nullptr);
    const char *baseName = inherited != nullptr ? DDS_XMLHelper_get_base_name(object) : nullptr;

    QELXMLSaveContext_indent(context);
    DDS_XMLHelper_save_printf(context, "<%s", tag);
    if (!DDS_XMLQos_isGeneratedName(name)) {
        DDS_XMLObject_saveAttribute(context, "name", name);
    }
    if (baseName != nullptr) {
        DDS_XMLObject_saveAttribute(context, "base_name", baseName);
    }
    DDS_XMLHelper_save_printf(context, ">\n");
    context->level += 1;
    DDS_XMLQos_saveValue(self, inherited, context);
    context->level -= 1;
    QELXMLSaveContext_indent(context);
    DDS_XMLHelper_save_printf(context, "</%s>\n", tag);
}

void DDS_XMLQosProfile_save(DDS_XMLObject *object, QELXMLSaveContext *context)
{
    if (object == nullptr || context == nullptr || context->error || object->included) {
        return;
    }
    const char *baseName = DDS_XMLHelper_get_base_name(object);
    QELXMLSaveContext_indent(context);
    DDS_XMLHelper_save_printf(context, "<qos_profile");
    DDS_XMLObject_saveAttribute(context, "name", QELXMLObject_getName(object));
    if (baseName != nullptr) {
        DDS_XMLObject_saveAttribute(context, "base_name", baseName);
    }
    DDS_XMLHelper_save_printf(context, ">\n");
    DDS_XMLObject_save_children(object, context);
    QELXMLSaveContext_indent(context);
    DDS_XMLHelper_save_printf(context, "</qos_profile>\n");
}
