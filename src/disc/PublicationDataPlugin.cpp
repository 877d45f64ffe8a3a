#include <mutex>

#include "disc/BuiltinEndpointPluginI.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_ENDPOINT);

namespace {

DISCBuiltinTopicPublicationDataPluginEndpointData *publicationPluginOf(PRESTypePluginEndpointData endpointData)
{
    return (DISCBuiltinTopicPublicationDataPluginEndpointData *)endpointData;
}

QELBool writePublicationKey(void *, const void *value, QELCdrStream *stream, QELBool, QELCdrEncapsulationId, QELBool,
                            void *)
{
    return DISCBuiltinEndpoint_putI(stream, value, DISCBuiltin_serializeGuid, MIG_RTPS_PID_ENDPOINT_GUID, nullptr);
}

void fillPublicationTable(PRESTypePlugin *plugin)
{
    plugin->on_endpoint_attached = DISCBuiltinTopicPublicationDataPlugin_onEndpointAttached;
    plugin->on_endpoint_detached = DISCBuiltinTopicPublicationDataPlugin_onEndpointDetached;
    plugin->copy_sample = DISCBuiltinTopicPublicationDataPlugin_copySample;
    plugin->instance_to_keyhash = DISCBuiltinTopicPublicationDataPlugin_instanceToKeyHash;
    plugin->serialized_sample_to_keyhash = DISCBuiltinTopicPublicationDataPlugin_serializedSampleToKeyHash;
    plugin->serialize = DISCBuiltinTopicPublicationDataPlugin_serialize;
    plugin->deserialize = DISCBuiltinTopicPublicationDataPlugin_deserialize;
    plugin->get_sample = DISCBuiltinTopicPublicationDataPool_getSample;
    plugin->return_sample = DISCBuiltinTopicPublicationDataPool_returnSample;
    plugin->get_serialized_sample_max_size = DISCBuiltinTopicPublicationDataPlugin_getSerializedSampleMaxSize;
    plugin->get_serialized_key_max_size = DISCBuiltinTopicParticipantDataPlugin_getSerializedKeyMaxSize;
    plugin->serialize_key = DISCBuiltinTopicPublicationDataPlugin_serializeKey;
    plugin->deserialize_key = DISCBuiltinTopicPublicationDataPlugin_deserializeKey;
    plugin->endpointTypeName = "DISCBuiltinTopicPublication";
}

} // namespace

PRESTypePluginEndpointData DISCBuiltinTopicPublicationDataPlugin_onEndpointAttached(
    PRESTypePluginParticipantData participantData, const PRESTypePluginEndpointInfo *endpointInfo, QELBool, void *)
{
    return DISCBuiltinEndpoint_onAttachedI<DISCBuiltinTopicPublicationDataPluginEndpointData>(participantData,
                                                                                              endpointInfo);
}

void DISCBuiltinTopicPublicationDataPlugin_onEndpointDetached(PRESTypePluginEndpointData endpointData)
{
    DISCBuiltinEndpoint_detachI(publicationPluginOf(endpointData),
                                &DISCBuiltinTopicPublicationDataPool::publicationNamePool);
}

void *DISCBuiltinTopicPublicationDataPlugin_createSample(void)
{
    DISCBuiltinTopicPublicationData *sample = nullptr;
    return QELOsapiHeap_allocateStructure(&sample, DISCBuiltinTopicPublicationData);
}

void *DISCBuiltinTopicPublicationDataPool_getSample(PRESTypePluginEndpointData endpointData, void **handle)
{
    DISCBuiltinTopicPublicationData *sample =
        DISCBuiltinEndpoint_takeSampleI<DISCBuiltinTopicPublicationDataPluginEndpointData>(endpointData, handle);
    if (sample == nullptr) {
        return nullptr;
    }
    sample->parameters->reliability.kind = PRES_RELIABILITY_BEST_EFFORT;
    return sample;
}

void DISCBuiltinTopicPublicationDataPool_returnSample(PRESTypePluginEndpointData endpointData, void *sample,
                                                      void *handle)
{
    DISCBuiltinEndpoint_giveSampleBackI<DISCBuiltinTopicPublicationDataPluginEndpointData>(endpointData, sample,
                                                                                           handle);
}

QELBool DISCBuiltinTopicPublicationDataPlugin_copySample(PRESTypePluginEndpointData endpointData, void *destination,
                                                         const void *source)
{
    DISCBuiltinTopicPublicationData *to = (DISCBuiltinTopicPublicationData *)destination;
    const DISCBuiltinTopicPublicationData *from = (const DISCBuiltinTopicPublicationData *)source;
    if (to->parameters == nullptr || from->parameters == nullptr) {
        return QEL_FALSE;
    }
    DISCBuiltinTopicPublicationDataPluginEndpointData *plugin = publicationPluginOf(endpointData);
    REDAFastBufferPool *namePool = DISCBuiltinEndpoint_namePoolOfI(plugin);
    DISCBuiltinTopicPublicationParameterData *p = to->parameters;
    const DISCBuiltinTopicPublicationParameterData *q = from->parameters;
    if (!DISCBuiltinEndpoint_copyCommonI(to, from, &p->publication_name, &q->publication_name, namePool)) {
        return QEL_FALSE;
    }
    p->publisher_entity_id = q->publisher_entity_id;
    p->expects_ack = q->expects_ack;
    p->send_queue_size = q->send_queue_size;
    p->ownership_strength = q->ownership_strength;
    p->persistence = q->persistence;
    p->durability_service = q->durability_service;
    p->lifespan = q->lifespan;
    p->type_max_size_serialized = q->type_max_size_serialized;
    p->group_virtual_guid = q->group_virtual_guid;
    return PRESLocatorFilterQosPolicy_copy(&p->locator_filter, &q->locator_filter, nullptr);
}

QELBool DISCBuiltinTopicPublicationDataPlugin_serialize(PRESTypePluginEndpointData endpointData, const void *sample,
                                                        QELCdrStream *stream, QELBool serializeEncapsulation,
                                                        QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                                        void *endpointPluginQos)
{
    return DISCBuiltin_writeListI(endpointData, sample, stream, serializeEncapsulation, encapsulationId,
                                  serializeSample, endpointPluginQos,
                                  DISCBuiltinTopicPublicationDataPlugin_serializeParameters);
}

QELBool DISCBuiltinTopicPublicationDataPlugin_serializeKey(PRESTypePluginEndpointData endpointData, const void *key,
                                                           QELCdrStream *stream, QELBool serializeEncapsulation,
                                                           QELCdrEncapsulationId encapsulationId,
                                                           QELBool serializeSample, void *endpointPluginQos)
{
    return DISCBuiltin_writeListI(endpointData, key, stream, serializeEncapsulation, encapsulationId, serializeSample,
                                  endpointPluginQos, writePublicationKey);
}

QELBool DISCBuiltinTopicPublicationDataPlugin_deserialize(PRESTypePluginEndpointData endpointData, void **sample,
                                                          QELBool *, QELCdrStream *stream,
                                                          QELBool deserializeEncapsulation, QELBool deserializeSample,
                                                          void *endpointPluginQos)
{
    return DISCBuiltinEndpoint_deserializeI<DISCBuiltinTopicPublicationDataPluginEndpointData>(
        endpointData, sample, stream, deserializeEncapsulation, deserializeSample, endpointPluginQos);
}

QELBool DISCBuiltinTopicPublicationDataPlugin_deserializeKey(PRESTypePluginEndpointData endpointData, void **sample,
                                                             QELBool *, QELCdrStream *stream,
                                                             QELBool deserializeEncapsulation,
                                                             QELBool deserializeSample, void *endpointPluginQos)
{
    return DISCBuiltinEndpoint_deserializeKeyI<DISCBuiltinTopicPublicationDataPluginEndpointData>(
        endpointData, sample, stream, deserializeEncapsulation, deserializeSample, endpointPluginQos);
}

QELBool DISCBuiltinTopicPublicationDataPlugin_instanceToKeyHash(PRESTypePluginEndpointData, MIGRtpsKeyHash *keyHash,
                                                                const void *instance, QELCdrEncapsulationId)
{
    DISCBuiltin_guidToKeyHashI(&((const DISCBuiltinTopicPublicationData *)instance)->key, keyHash);
    return QEL_TRUE;
}

QELBool DISCBuiltinTopicPublicationDataPlugin_serializedSampleToKeyHash(PRESTypePluginEndpointData,
                                                                        QELCdrStream *stream, MIGRtpsKeyHash *keyHash,
                                                                        QELBool, void *)
{
    return DISCBuiltin_serializedGuidToKeyHashI(stream, keyHash, MIG_RTPS_PID_ENDPOINT_GUID);
}

uint32_t DISCBuiltinTopicPublicationDataPlugin_getParametersMaxSizeI(uint32_t currentAlignment,
                                                                     const DISCBuiltinTopicPublicationDataPool *pools)
{
    const DISCBuiltinTopicPublicationDataPool none = {};
    const DISCBuiltinTopicPublicationDataPool &l = pools != nullptr ? *pools : none;
    uint32_t offset = currentAlignment;
    auto add = [&offset](uint32_t size) { DISCBuiltinEndpoint_addParameterSizeI(&offset, size, false); };
    add(16); /* key */
    for (int i = 0; i < PRES_LOCATOR_LIST_MAX; ++i) {
        add(24);
    }
    add(4 + DISC_BUILTIN_ENTITY_NAME_MAX); /* topic name */
    add(4 + DISC_BUILTIN_ENTITY_NAME_MAX); /* type name */
    add(12);                               /* reliability */
    add(4);                                /* acknowledgment kind */
    add(1);                                /* expects ack */
    add(4);                                /* send queue size */
    add(8);                                /* persistence */
    add(12);                               /* liveliness */
    add(4);                                /* durability */
    add(28);                               /* durability service */
    add(4);                                /* ownership */
    add(4);                                /* ownership strength */
    add(6);                                /* presentation */
    add(4);                                /* destination order */
    add(8);                                /* deadline */
    add(8);                                /* latency budget */
    add(8);                                /* lifespan */
    DISCBuiltinEndpoint_addOctetsSizeI(&offset, l.userDataMaxLength);
    add(4 + 2 * PRES_DATA_REPRESENTATION_MAX);
    DISCBuiltinEndpoint_addOctetsSizeI(&offset, l.groupDataMaxLength);
    DISCBuiltinEndpoint_addOctetsSizeI(&offset, l.topicDataMaxLength);
    add(DISCBuiltin_getPartitionQosPolicyMaxSize(0, l.maxPartitions > 0 ? (uint32_t)l.maxPartitions : 0u,
                                                 l.partitionMaxLength > 0 ? (uint32_t)l.partitionMaxLength : 0u));
    add(4); /* publisher entity id */
    if (l.propertyListMaxLength > 0) {
        add((uint32_t)l.propertyListSerializedMaximum);
    }
    if (l.dataTagListMaxLength > 0) {
        add((uint32_t)l.dataTagListSerializedMaximum);
    }
    if (l.locatorFilterSeqMaxLength > 0) {
        add(DISCBuiltin_getLocatorFilterQosPropertyMaxSize(
            0, (uint32_t)l.locatorFilterSeqMaxLength,
            (uint32_t)(l.locatorFilterExpMaxLength > 0 ? l.locatorFilterExpMaxLength : 0)));
    }
    add(4);  /* type max size serialized */
    add(16); /* virtual GUID */
    add(16); /* group virtual GUID */
    add(4);  /* service kind */
    add(2);  /* protocol version */
    add(2);  /* vendor id */
    add(4);  /* product version */
    add(1);  /* disable positive acks */
    offset += DISCBuiltin_getEntityNameQosPolicyMaxSize(offset);
    add(8); /* vendor option */
    add(4); /* vendor security attributes */
    add(8); /* security info */
    if (l.typeCodeMaxLength > 0) {
        add((uint32_t)l.typeCodeMaxLength);
    }
    DISCBuiltinEndpoint_addTypeObjectSizeI(&offset, l.typeObjectMaxSerializedLength, l.typeObjectCompressionThreshold);
    return offset - currentAlignment;
}

uint32_t DISCBuiltinTopicPublicationDataPlugin_getSerializedSampleMaxSize(PRESTypePluginEndpointData endpointData,
                                                                          QELBool includeEncapsulation,
                                                                          QELCdrEncapsulationId,
                                                                          uint32_t currentAlignment)
{
    return DISCBuiltinEndpoint_getSerializedSampleMaxSizeI<DISCBuiltinTopicPublicationDataPluginEndpointData>(
        endpointData, includeEncapsulation, currentAlignment);
}

PRESTypePlugin *DISCBuiltinTopicPublicationDataPlugin_get(void)
{
    static std::mutex lock;
    static PRESTypePlugin *table = nullptr;
    return DISCBuiltin_getPluginTableI(&table, &lock, fillPublicationTable);
}
