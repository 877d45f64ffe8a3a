/* The QoS of one kind that a profile gives for a topic name. */

#include <string.h>

#include "dds/xml_qos/XMLQosI.h"
#include "dds/xml_qos/XMLQosLog.h"
#include "dds/xml_qos/XMLQosProfile.h"
#include "reda/String.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

/*
 * An element a lookup made answers exactly its own question (kind and topic
 * name) again and nothing else: taken as a pattern or as an unfiltered
 * fallback it would make one lookup's answer depend on earlier lookups.
 */
static DDS_Boolean DDS_XMLQosProfile_isCachedAnswer(const DDS_XMLQos *element, const char *topicName)
{
    if (topicName == nullptr) {
        return element->topicFilter == nullptr;
    }
    return element->topicFilter != nullptr && strcmp(element->topicFilter, topicName) == 0;
}

static DDS_XMLQos *DDS_XMLQosProfile_scanChildren(DDS_XMLQosProfile *self, int32_t kind, const char *topicName)
{
    DDS_XMLQos *remembered = nullptr;
    for (DDS_XMLObject *child = QELXMLObject_getFirstChild(&self->base); child != nullptr;
         child = QELXMLObject_getNextSibling(child)) {
        DDS_XMLQos *element = DDS_XMLQos_narrow(child);
        if (element == nullptr || element->qosKind != kind) {
            continue;
        }
        const char *filter = element->topicFilter;
        if (element->lookupCache) {
            if (DDS_XMLQosProfile_isCachedAnswer(element, topicName)) {
                return element;
            }
            continue;
        }
        if (topicName != nullptr) {
            if (filter != nullptr && REDAString_fnmatch(filter, topicName, 0) == 0) {
                return element;
            }
            if (filter == nullptr && remembered == nullptr) {
                remembered = element;
            }
        } else {
            if (filter == nullptr) {
                return element;
            }
            if (strcmp(filter, "*") == 0 && remembered == nullptr) {
                remembered = element;
            }
        }
    }
    return remembered;
}

static const void *DDS_XMLQosProfile_lookup(DDS_XMLQosProfile *self, int32_t kind, const char *topicName,
                                            DDS_Boolean *isDefault, int32_t *flags, const char *method)
{
    if (self == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    DDS_XMLQos *found = DDS_XMLQosProfile_scanChildren(self, kind, topicName);
    if (found == nullptr && REDAInlineList_getSize(&self->baseList) != 0) {
        found = DDS_XMLQosProfile_get_generic_dds_qos_filtered(self, DDS_XMLQos_kindName(kind), topicName);
    }
    if (found != nullptr) {
        if (isDefault != nullptr) {
            *isDefault = DDS_BOOLEAN_FALSE;
        }
        if (flags != nullptr) {
            flags[0] = found->entityFactorySet;
            flags[1] = found->loggingSet;
        }
        return DDS_XMLQos_value(found);
    }
    if (isDefault != nullptr) {
        *isDefault = DDS_BOOLEAN_TRUE;
    }
    return DDS_XMLQos_libraryDefaultQos(kind);
}

#define DDS_XML_QOS_PROFILE_LOOKUP(NAME, TYPE, KIND)                                                       \
    const TYPE *NAME(DDS_XMLQosProfile *self, DDS_Boolean *isDefault, const char *topicName)               \
    {                                                                                                      \
        return (const TYPE *)DDS_XMLQosProfile_lookup(self, (KIND), topicName, isDefault, nullptr, #NAME); \
    }

DDS_XML_QOS_PROFILE_LOOKUP(DDS_XMLQosProfile_get_participant_dds_qos_filtered, DDS_DomainParticipantQos,
                           DDS_XML_PARTICIPANT_QOS)
DDS_XML_QOS_PROFILE_LOOKUP(DDS_XMLQosProfile_get_topic_dds_qos_filtered, DDS_TopicQos, DDS_XML_TOPIC_QOS)
DDS_XML_QOS_PROFILE_LOOKUP(DDS_XMLQosProfile_get_publisher_dds_qos_filtered, DDS_PublisherQos, DDS_XML_PUBLISHER_QOS)
DDS_XML_QOS_PROFILE_LOOKUP(DDS_XMLQosProfile_get_subscriber_dds_qos_filtered, DDS_SubscriberQos, DDS_XML_SUBSCRIBER_QOS)
DDS_XML_QOS_PROFILE_LOOKUP(DDS_XMLQosProfile_get_datawriter_dds_qos_filtered, DDS_DataWriterQos, DDS_XML_DATAWRITER_QOS)
DDS_XML_QOS_PROFILE_LOOKUP(DDS_XMLQosProfile_get_datareader_dds_qos_filtered, DDS_DataReaderQos, DDS_XML_DATAREADER_QOS)

const DDS_DomainParticipantFactoryQos *
DDS_XMLQosProfile_get_participant_factory_dds_qos_filtered(DDS_XMLQosProfile *self, int32_t *flags,
                                                           DDS_Boolean *isDefault, const char *topicName)
{
    return (const DDS_DomainParticipantFactoryQos *)DDS_XMLQosProfile_lookup(
        self, DDS_XML_PARTICIPANT_FACTORY_QOS, topicName, isDefault, flags,
        "DDS_XMLQosProfile_get_participant_factory_dds_qos_filtered");
}

const DDS_DomainParticipantQos *DDS_XMLQosProfile_get_participant_dds_qos(DDS_XMLQosProfile *self,
                                                                          DDS_Boolean *isDefault)
{
    return DDS_XMLQosProfile_get_participant_dds_qos_filtered(self, isDefault, nullptr);
}

const DDS_DomainParticipantFactoryQos *
DDS_XMLQosProfile_get_participant_factory_dds_qos(DDS_XMLQosProfile *self, int32_t *flags, DDS_Boolean *isDefault)
{
    return DDS_XMLQosProfile_get_participant_factory_dds_qos_filtered(self, flags, isDefault, nullptr);
}

const DDS_PublisherQos *DDS_XMLQosProfile_get_publisher_dds_qos(DDS_XMLQosProfile *self, DDS_Boolean *isDefault)
{
    return DDS_XMLQosProfile_get_publisher_dds_qos_filtered(self, isDefault, nullptr);
}

const DDS_SubscriberQos *DDS_XMLQosProfile_get_subscriber_dds_qos(DDS_XMLQosProfile *self, DDS_Boolean *isDefault)
{
    return DDS_XMLQosProfile_get_subscriber_dds_qos_filtered(self, isDefault, nullptr);
}
