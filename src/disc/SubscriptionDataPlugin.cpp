#include <mutex>

#include "disc/BuiltinEndpointPluginI.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_ENDPOINT);

namespace {

DISCBuiltinTopicSubscriptionDataPluginEndpointData *subscriptionPluginOf(PRESTypePluginEndpointData endpointData)
{
    return (DISCBuiltinTopicSubscriptionDataPluginEndpointData *)endpointData;
}

void fillSubscriptionTable(PRESTypePlugin *plugin)
{
    plugin->on_endpoint_attached = DISCBuiltinTopicSubscriptionDataPlugin_onEndpointAttached;
    plugin->on_endpoint_detached = DISCBuiltinTopicSubscriptionDataPlugin_onEndpointDetached;
    plugin->copy_sample = DISCBuiltinTopicSubscriptionDataPlugin_copySample;
    plugin->instance_to_keyhash = DISCBuiltinTopicPublicationDataPlugin_instanceToKeyHash;
    plugin->serialized_sample_to_keyhash = DISCBuiltinTopicPublicationDataPlugin_serializedSampleToKeyHash;
    plugin->serialize = DISCBuiltinTopicSubscriptionDataPlugin_serialize;
    plugin->deserialize = DISCBuiltinTopicSubscriptionDataPlugin_deserialize;
    plugin->get_sample = DISCBuiltinTopicSubscriptionDataPool_getSample;
    plugin->return_sample = DISCBuiltinTopicSubscriptionDataPool_returnSample;
    plugin->get_serialized_sample_max_size = DISCBuiltinTopicSubscriptionDataPlugin_getSerializedSampleMaxSize;
    plugin->get_serialized_key_max_size = DISCBuiltinTopicParticipantDataPlugin_getSerializedKeyMaxSize;
    plugin->serialize_key = DISCBuiltinTopicPublicationDataPlugin_serializeKey;
    plugin->deserialize_key = DISCBuiltinTopicSubscriptionDataPlugin_deserializeKey;
    plugin->endpointTypeName = "DISCBuiltinTopicSubscription";
}

} // namespace

PRESTypePluginEndpointData DISCBuiltinTopicSubscriptionDataPlugin_onEndpointAttached(
    PRESTypePluginParticipantData participantData, const PRESTypePluginEndpointInfo *endpointInfo, QELBool, void *)
{
    return DISCBuiltinEndpoint_onAttachedI<DISCBuiltinTopicSubscriptionDataPluginEndpointData>(participantData,
                                                                                               endpointInfo);
}

void DISCBuiltinTopicSubscriptionDataPlugin_onEndpointDetached(PRESTypePluginEndpointData endpointData)
{
    DISCBuiltinEndpoint_detachI(subscriptionPluginOf(endpointData),
                                &DISCBuiltinTopicSubscriptionDataPool::subscriptionNamePool);
}

void *DISCBuiltinTopicSubscriptionDataPlugin_createSample(void)
{
    DISCBuiltinTopicSubscriptionData *sample = nullptr;
    return QELOsapiHeap_allocateStructure(&sample, DISCBuiltinTopicSubscriptionData);
}

void *DISCBuiltinTopicSubscriptionDataPool_getSample(PRESTypePluginEndpointData endpointData, void **handle)
{
    DISCBuiltinTopicSubscriptionData *sample =
        DISCBuiltinEndpoint_takeSampleI<DISCBuiltinTopicSubscriptionDataPluginEndpointData>(endpointData, handle);
    if (sample == nullptr) {
        return nullptr;
    }
    sample->parameters->vendor_flag = 0;
    sample->parameters->type_consistency = {1, 1, 1, 0, 0, 0, 0};
    return sample;
}

void DISCBuiltinTopicSubscriptionDataPool_returnSample(PRESTypePluginEndpointData endpointData, void *sample,
                                                       void *handle)
{
    DISCBuiltinEndpoint_giveSampleBackI<DISCBuiltinTopicSubscriptionDataPluginEndpointData>(endpointData, sample,
                                                                                            handle);
}

QELBool DISCBuiltinTopicSubscriptionDataPlugin_copySample(PRESTypePluginEndpointData endpointData, void *destination,
                                                          const void *source)
{
    DISCBuiltinTopicSubscriptionData *to = (DISCBuiltinTopicSubscriptionData *)destination;
    const DISCBuiltinTopicSubscriptionData *from = (const DISCBuiltinTopicSubscriptionData *)source;
    if (to->parameters == nullptr || from->parameters == nullptr) {
        return QEL_FALSE;
    }
    DISCBuiltinTopicSubscriptionDataPluginEndpointData *plugin = subscriptionPluginOf(endpointData);
    REDAFastBufferPool *namePool = DISCBuiltinEndpoint_namePoolOfI(plugin);
    DISCBuiltinTopicSubscriptionParameterData *p = to->parameters;
    const DISCBuiltinTopicSubscriptionParameterData *q = from->parameters;
    if (q->multicast_locators.count < 0 || q->multicast_locators.count > DISC_BUILTIN_MULTICAST_LOCATOR_MAX ||
        !DISCBuiltinEndpoint_copyCommonI(to, from, &p->subscription_name, &q->subscription_name, namePool)) {
        return QEL_FALSE;
    }
    p->multicast_locators.count = q->multicast_locators.count;
    memcpy(p->multicast_locators.locator, q->multicast_locators.locator,
           (size_t)q->multicast_locators.count * sizeof(QELNetioLocator));
    p->subscriber_entity_id = q->subscriber_entity_id;
    p->receive_queue_size = q->receive_queue_size;
    p->time_based_filter = q->time_based_filter;
    p->expects_inline_qos = q->expects_inline_qos;
    p->vendor_flag = q->vendor_flag;
    p->vendor_number64 = q->vendor_number64;
    if (q->content_filter_property.totalLength == 0 || q->content_filter_property.buffer == nullptr) {
        char *buffer = p->content_filter_property.buffer;
        const int32_t capacity = p->content_filter_property.capacity;
        memset(&p->content_filter_property, 0, sizeof(p->content_filter_property));
        p->content_filter_property.buffer = buffer;
        p->content_filter_property.capacity = capacity;
        return QEL_TRUE;
    }
    return DISCBuiltin_copyContentFilterProperty(&p->content_filter_property, &q->content_filter_property);
}

QELBool DISCBuiltinTopicSubscriptionDataPlugin_serialize(PRESTypePluginEndpointData endpointData, const void *sample,
                                                         QELCdrStream *stream, QELBool serializeEncapsulation,
                                                         QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                                         void *endpointPluginQos)
{
    return DISCBuiltin_writeListI(endpointData, sample, stream, serializeEncapsulation, encapsulationId,
                                  serializeSample, endpointPluginQos,
                                  DISCBuiltinTopicSubscriptionDataPlugin_serializeParameters);
}

QELBool DISCBuiltinTopicSubscriptionDataPlugin_deserialize(PRESTypePluginEndpointData endpointData, void **sample,
                                                           QELBool *, QELCdrStream *stream,
                                                           QELBool deserializeEncapsulation, QELBool deserializeSample,
                                                           void *endpointPluginQos)
{
    return DISCBuiltinEndpoint_deserializeI<DISCBuiltinTopicSubscriptionDataPluginEndpointData>(
        endpointData, sample, stream, deserializeEncapsulation, deserializeSample, endpointPluginQos);
}

QELBool DISCBuiltinTopicSubscriptionDataPlugin_deserializeKey(PRESTypePluginEndpointData endpointData, void **sample,
                                                              QELBool *, QELCdrStream *stream,
                                                              QELBool deserializeEncapsulation,
                                                              QELBool deserializeSample, void *endpointPluginQos)
{
    return DISCBuiltinEndpoint_deserializeKeyI<DISCBuiltinTopicSubscriptionDataPluginEndpointData>(
        endpointData, sample, stream, deserializeEncapsulation, deserializeSample, endpointPluginQos);
}

uint32_t DISCBuiltinTopicSubscriptionDataPlugin_getParametersMaxSizeI(uint32_t currentAlignment,
                                                                      const DISCBuiltinTopicSubscriptionDataPool *pools)
{
    const DISCBuiltinTopicSubscriptionDataPool none = {};
    const DISCBuiltinTopicSubscriptionDataPool &l = pools != nullptr ? *pools : none;
    uint32_t offset = currentAlignment;
    auto add = [&offset](uint32_t size) { DISCBuiltinEndpoint_addParameterSizeI(&offset, size, false); };
    add(16); /* key */
    for (int i = 0; i < PRES_LOCATOR_LIST_MAX + DISC_BUILTIN_MULTICAST_LOCATOR_MAX; ++i) {
        add(24);
    }
    add(4 + DISC_BUILTIN_ENTITY_NAME_MAX); /* topic name */
    add(4 + DISC_BUILTIN_ENTITY_NAME_MAX); /* type name */
    add(12);                               /* reliability */
    add(4);                                /* acknowledgment kind */
    if (l.contentFilterPropertyMaxLength > 0) {
        add(DISCBuiltin_getContentFilterPropertyMaxSize(0, (uint32_t)l.contentFilterPropertyMaxLength));
    }
    add(4);  /* receive queue size */
    add(8);  /* time based filter */
    add(12); /* liveliness */
    add(4);  /* durability */
    add(1);  /* direct communication */
    add(4);  /* ownership */
    add(6);  /* presentation */
    add(4);  /* presentation scope */
    add(4);  /* destination order */
    add(8);  /* deadline */
    add(8);  /* latency budget */
    add(4 + 2 * PRES_DATA_REPRESENTATION_MAX);
    DISCBuiltinEndpoint_addOctetsSizeI(&offset, l.userDataMaxLength);
    DISCBuiltinEndpoint_addOctetsSizeI(&offset, l.groupDataMaxLength);
    DISCBuiltinEndpoint_addOctetsSizeI(&offset, l.topicDataMaxLength);
    add(DISCBuiltin_getPartitionQosPolicyMaxSize(0, l.maxPartitions > 0 ? (uint32_t)l.maxPartitions : 0u,
                                                 l.partitionMaxLength > 0 ? (uint32_t)l.partitionMaxLength : 0u));
    add(4); /* subscriber entity id */
    if (l.propertyListMaxLength > 0) {
        add((uint32_t)l.propertyListSerializedMaximum);
    }
    if (l.dataTagListMaxLength > 0) {
        add((uint32_t)l.dataTagListSerializedMaximum);
    }
    add(16); /* virtual GUID */
    add(4);  /* service kind */
    add(2);  /* protocol version */
    add(2);  /* vendor id */
    add(4);  /* product version */
    add(1);  /* disable positive acks */
    /* Every locator again with its encapsulations. */
    for (int i = 0; i < PRES_LOCATOR_LIST_MAX + DISC_BUILTIN_MULTICAST_LOCATOR_MAX; ++i) {
        add(44);
    }
    add(1); /* vendor flag */
    offset += DISCBuiltin_getEntityNameQosPolicyMaxSize(offset);
    add(8); /* type consistency */
    add(8); /* vendor number */
    add(4); /* vendor security attributes */
    add(8); /* security info */
    if (l.typeCodeMaxLength > 0) {
        add((uint32_t)l.typeCodeMaxLength);
    }
    DISCBuiltinEndpoint_addTypeObjectSizeI(&offset, l.typeObjectMaxSerializedLength, l.typeObjectCompressionThreshold);
    return offset - currentAlignment;
}

uint32_t DISCBuiltinTopicSubscriptionDataPlugin_getSerializedSampleMaxSize(PRESTypePluginEndpointData endpointData,
                                                                           QELBool includeEncapsulation,
                                                                           QELCdrEncapsulationId,
                                                                           uint32_t currentAlignment)
{
    return DISCBuiltinEndpoint_getSerializedSampleMaxSizeI<DISCBuiltinTopicSubscriptionDataPluginEndpointData>(
        endpointData, includeEncapsulation, currentAlignment);
}

PRESTypePlugin *DISCBuiltinTopicSubscriptionDataPlugin_get(void)
{
    static std::mutex lock;
    static PRESTypePlugin *table = nullptr;
    return DISCBuiltin_getPluginTableI(&table, &lock, fillSubscriptionTable);
}
