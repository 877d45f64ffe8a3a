#include <stddef.h>
#include <string.h>

#include "pres/psservice/PsQosTable.h"
#include "pres/psservice/PsServiceContentFilter.h"
#include "pres/psservice/PsServiceEndpointChangeI.h"
#include "pres/psservice/PsServiceLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/* Discovery reads the parameters one pointer past the record's start, for writers and readers alike. */
static_assert(offsetof(PRESPsRemoteWriterProperty, parameters) == sizeof(void *),
              "a writer's announced parameters follow its attribute word at a pointer's distance");
static_assert(offsetof(PRESPsRemoteReaderProperty, parameters) == sizeof(void *),
              "a reader's announced parameters follow its attribute words at a pointer's distance");
static_assert(offsetof(PRESPsServiceEndpointAnnouncement, description) == 0,
              "the listener reads the description at the announcement's start");

namespace {

/* The endpoint's own unicast locators, or none: then its participant's default ones are meant. */
void describeUnicast(int32_t *unset, PRESLocatorQosPolicy *announced, const PRESLocatorQosPolicy &own)
{
    *unset = own.count > 0 ? 0 : 1;
    *announced = own;
}

/*
 * The endpoint's security as the copy to its property gave it; the codec leaves out what says it is not announced.
 * The description's leading word carries the attribute bits too: discovery takes an endpoint whose discovery is
 * protected to the secure announcers by them.
 */
template <typename Parameters, typename Property>
void describeSecurity(Parameters *p, const Property &property)
{
    p->security_info.bitmask = property.securityAttributes.securityAttributes;
    p->security_info.pluginBitmask = property.securityAttributes.pluginSecurityAttributes;
    p->vendor_security_attributes = property.securityInfoMask;
}

template <typename Parameters, typename Property>
void describeVersion(Parameters *p, const Property &property)
{
    /* A property made from defaults leaves the version words zero: the announcement keeps its own then. */
    if (property.vendorId != 0) {
        p->protocol_version = property.protocolVersion;
        p->vendor_id = property.vendorId;
        p->product_version = property.productVersion;
    }
}

void describeWriter(PRESPsServiceEndpointAnnouncement *a)
{
    PRESPsRemoteWriterProperty &d = a->description.publication;
    memset(&d, 0, sizeof(d));
    DISCBuiltinTopicPublicationData sample = {{}, {}, &d.parameters};
    DISCBuiltinTopicPublicationData_initializeDefaults(&sample);
    DISCBuiltinTopicPublicationParameterData &p = d.parameters;
    const PRESPsWriterQos &q = a->writer.qos;
    describeUnicast(&p.unicast_locators_unset, &p.unicast_locators, q.unicastLocators);
    p.topic_name = a->topicName;
    p.type_name = a->typeName;
    p.publisher_entity_id = a->groupObjectId;
    p.presentation = a->presentation;
    p.reliability = q.reliability;
    p.ownership_strength = q.ownership_strength;
    p.liveliness = q.liveliness;
    p.durability = q.durability;
    p.durability_service = q.durability_service;
    p.ownership = q.ownership;
    p.destination_order = q.destination_order;
    p.deadline = q.deadline;
    p.latency_budget = q.latency_budget;
    p.lifespan = q.lifespan;
    p.user_data = q.user_data;
    p.group_data = a->groupData;
    p.topic_data = a->topicData;
    p.partition = a->partition;
    p.property = q.property;
    p.data_tags = q.data_tags;
    p.representation = q.representation;
    p.virtual_guid = q.virtual_guid;
    p.service_kind = q.service;
    p.disable_positive_acks = q.disable_positive_acks;
    p.publication_name = q.publication_name;
    p.type_object = a->typeObject;
    p.type_object_root_id = a->typeObjectKey;
    /* A writer that answers TopicQueries has one more channel: readers make their TopicQuery sessions on it. */
    if (q.topic_query_dispatch.enable != 0) {
        p.vendor_option.flag = 1;
        p.vendor_option.value = 1;
    }
    /*
     * The writer's own participant asserts it from this description, not from the announcement a peer decodes: it
     * must count the channels as a peer does, the TopicQuery channel among them, or that participant's readers get
     * no TopicQuery session with the writer and their TopicQueries no answer.
     */
    d.channelCount = (p.locator_filter.count > 0 ? p.locator_filter.count : 1) + (int32_t)p.vendor_option.value;
    describeSecurity(&p, a->writer);
    d.leading = (int32_t)a->writer.securityAttributes.securityAttributes;
    describeVersion(&p, a->writer);
}

void describeReader(PRESPsServiceEndpointAnnouncement *a)
{
    PRESPsRemoteReaderProperty &d = a->description.subscription;
    memset(&d, 0, sizeof(d));
    DISCBuiltinTopicSubscriptionData sample = {{}, {}, &d.parameters};
    DISCBuiltinTopicSubscriptionData_initializeDefaults(&sample);
    DISCBuiltinTopicSubscriptionParameterData &p = d.parameters;
    const PRESPsReaderQos &q = a->reader.qos;
    describeUnicast(&p.unicast_locators_unset, &p.unicast_locators, q.unicastLocators);
    /* The announcement has room for fewer multicast locators than a reader may be given: the first ones go. */
    p.multicast_locators.count = 0;
    for (int32_t i = 0; i < q.multicastLocators.count && i < DISC_BUILTIN_MULTICAST_LOCATOR_MAX; ++i) {
        p.multicast_locators.locator[p.multicast_locators.count++] = q.multicastLocators.locator[i];
    }
    p.topic_name = a->topicName;
    p.type_name = a->typeName;
    p.subscriber_entity_id = a->groupObjectId;
    p.presentation = a->presentation;
    p.expects_inline_qos = q.expects_inline_qos;
    p.durability = q.durability;
    p.reliability = q.reliability;
    p.time_based_filter = q.time_based_filter;
    p.liveliness = q.liveliness;
    p.ownership = q.ownership;
    p.destination_order = q.destination_order;
    p.deadline = q.deadline;
    p.latency_budget = q.latency_budget;
    p.user_data = q.user_data;
    p.group_data = a->groupData;
    p.topic_data = a->topicData;
    p.partition = a->partition;
    if (a->contentFilterProperty != nullptr) {
        p.content_filter_property = *a->contentFilterProperty;
    }
    p.property = q.property;
    p.data_tags = q.data_tags;
    p.representation = q.representation;
    p.virtual_guid = q.virtual_guid;
    p.service_kind = q.service;
    p.disable_positive_acks = q.disable_positive_acks;
    p.subscription_name = q.subscription_name;
    p.type_consistency = q.type_consistency;
    p.type_object = a->typeObject;
    p.type_object_root_id = a->typeObjectKey;
    describeSecurity(&p, a->reader);
    d.leading[0] = (int32_t)a->reader.securityAttributes.securityAttributes;
    describeVersion(&p, a->reader);
}

} // namespace

void PRESPsService_describeAnnouncedEndpointI(bool writer, PRESPsServiceEndpointAnnouncement *announcement)
{
    if (writer) {
        describeWriter(announcement);
    } else {
        describeReader(announcement);
    }
}

bool PRESPsService_fillEnabledEndpointAnnouncementI(PRESPsService *self, bool writer, const PRESPsServiceEndpointRO *ro,
                                                    const PRESPsEndpointHead *head, uint32_t groupObjectId,
                                                    const PRESSequenceOctet *groupData,
                                                    PRESPsServiceEndpointAnnouncement *announcement, REDAWorker *worker)
{
    if (!PRESPsService_fillAnnouncedEndpointI(self, writer, ro, head, groupObjectId, announcement, worker)) {
        return false;
    }
    if (groupData != nullptr) {
        announcement->groupData = *groupData;
    }
    announcement->partition.maximum = PRES_PS_SERVICE_ANNOUNCED_PARTITION_SIZE;
    announcement->partition.length = 0;
    announcement->partition.buffer = announcement->partitionBuffer;
    announcement->partitionBuffer[0] = '\0';
    if (PRESPsQosTable_holdsPartition(&head->partition) &&
        !PRESPsQosTable_copyPartitionString(self, &announcement->partition, &head->partition, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "copy partition");
        return false;
    }
    if (!writer) {
        const PRESPsReader *reader = (const PRESPsReader *)head;
        announcement->propertyChangeEpoch = reader->propertyChangeEpoch;
        /* A reader associated with a content-filtered topic before it was enabled announces that filter now. */
        const PRESPsReaderContentFilter *filter = (const PRESPsReaderContentFilter *)reader->contentFilterPolicy;
        announcement->contentFilterProperty = filter != nullptr ? &filter->property : nullptr;
    }
    PRESPsService_describeAnnouncedEndpointI(writer, announcement);
    return true;
}
