/*
 * Received discovery announcements: the input is a serialized sample
 * (encapsulation header and parameter list) read through the participant,
 * publication and subscription type plug-ins of reader endpoints with small
 * limits, in either order, and through their key readers; the same bytes
 * after the first four also go through the security token reader. Whatever
 * the input, every pooled buffer comes back.
 */

#include <stdint.h>
#include <string.h>

#include <vector>

#include "FuzzSupport.h"
#include "disc/ParticipantData.h"
#include "disc/SubscriptionData.h"

namespace {

PRESTypePluginProperty kLimits[] = {
    {"DiscBuiltinPropertyListMaxLength", "3", QEL_FALSE}, {"DiscBuiltinPropertyStringMaxLength", "64", QEL_FALSE},
    {"DiscBuiltinUserDataMaxLength", "32", QEL_FALSE},    {"DiscTransportInfoListMaxLength", "2", QEL_FALSE},
    {"DiscIdentityTokenLength", "512", QEL_FALSE},        {"DiscPermissionsTokenLength", "512", QEL_FALSE},
};

PRESTypePluginProperty kEndpointLimits[] = {
    {"DiscBuiltinPropertyListMaxLength", "3", QEL_FALSE},
    {"DiscBuiltinPropertyStringMaxLength", "64", QEL_FALSE},
    {"DiscBuiltinUserDataMaxLength", "32", QEL_FALSE},
    {"DiscBuiltinTopicDataMaxLength", "16", QEL_FALSE},
    {"DiscBuiltinTopicGroupDataMaxLength", "16", QEL_FALSE},
    {"DiscBuiltinPartitionMaxLength", "32", QEL_FALSE},
    {"DiscBuiltinMaxPartitions", "3", QEL_FALSE},
    {"DiscBuiltinTypeCodeMaxLength", "256", QEL_FALSE},
    {"DiscBTOMSL", "1024", QEL_FALSE},
    {"DiscBTOMDL", "4096", QEL_FALSE},
    {"DiscBSTODAT", "1024", QEL_FALSE},
    {"DiscBDTODAT", "1024", QEL_FALSE},
    {"DiscBTOLST", "0", QEL_FALSE},
    {"DiscBuiltinDataTagListMaxLength", "2", QEL_FALSE},
    {"DiscBuiltinDataTagStringMaxLength", "32", QEL_FALSE},
    {"DiscBuiltinLocatorFilterSeqMaxLength", "2", QEL_FALSE},
    {"DiscBuiltinLocatorFilterExpMaxLength", "16", QEL_FALSE},
    {"DiscBuiltinCFTPropertyMaxLength", "128", QEL_FALSE},
};

PRESTypePluginEndpointInfo readerInfo(PRESTypePluginProperty *limits, int32_t count)
{
    PRESTypePluginEndpointInfo info;
    memset(&info, 0, sizeof(info));
    info.endpointKind = 1;
    info.guidLength = 16;
    info.reservedOne = 1;
    info.initialSampleCount = 1;
    info.maxSampleCount = 1;
    info.keyed = QEL_TRUE;
    info.initialInstanceCount = 1;
    info.maxInstanceCount = 1;
    info.maxSamplesPerBatch = -1;
    info.maxDataBytesPerBatch = -1;
    info.initialBatchCount = 1;
    info.maxBatchCount = -1;
    info.property.count = count;
    info.property.entries = limits;
    return info;
}

/* How many buffers a pool can still hand out, up to limit; they all go back. */
int available(REDAFastBufferPool *pool, int limit)
{
    if (pool == nullptr)
        return limit;
    std::vector<void *> taken;
    for (int i = 0; i < limit; ++i) {
        void *buffer = REDAFastBufferPool_getBuffer(pool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
        if (buffer == nullptr)
            break;
        taken.push_back(buffer);
    }
    for (void *buffer : taken)
        REDAFastBufferPool_returnBuffer(pool, buffer);
    return (int)taken.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport_quietLogs();
    static PRESTypePluginEndpointData endpointData = nullptr;
    static PRESTypePluginEndpointData publicationData = nullptr;
    static PRESTypePluginEndpointData subscriptionData = nullptr;
    if (endpointData == nullptr) {
        PRESTypePluginEndpointInfo info = readerInfo(kLimits, (int32_t)(sizeof(kLimits) / sizeof(kLimits[0])));
        endpointData = DISCBuiltinTopicParticipantDataPlugin_onEndpointAttached(nullptr, &info, QEL_TRUE, nullptr);
        PRESTypePluginEndpointInfo endpointInfo =
            readerInfo(kEndpointLimits, (int32_t)(sizeof(kEndpointLimits) / sizeof(kEndpointLimits[0])));
        publicationData =
            DISCBuiltinTopicPublicationDataPlugin_onEndpointAttached(nullptr, &endpointInfo, QEL_TRUE, nullptr);
        subscriptionData =
            DISCBuiltinTopicSubscriptionDataPlugin_onEndpointAttached(nullptr, &endpointInfo, QEL_TRUE, nullptr);
        if (endpointData == nullptr || publicationData == nullptr || subscriptionData == nullptr)
            __builtin_trap();
    }
    DISCBuiltinTopicParticipantDataPool *pools =
        ((DISCBuiltinTopicParticipantDataPluginEndpointData *)endpointData)->pools;
    std::vector<char> bytes(data, data + size);
    void *handle = nullptr;
    void *sample = DISCBuiltinTopicParticipantDataPlugin_getSample(endpointData, &handle);
    if (sample == nullptr)
        __builtin_trap();
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, bytes.data(), (int32_t)bytes.size());
    DISCBuiltinTopicParticipantDataPlugin_deserialize(endpointData, &sample, nullptr, &stream, QEL_TRUE, QEL_TRUE,
                                                      nullptr);
    MIGRtpsKeyHash hash;
    QELCdrStream_setBuffer(&stream, bytes.data(), (int32_t)bytes.size());
    DISCBuiltinTopicParticipantDataPlugin_serializedSampleToKeyHash(endpointData, &stream, &hash, QEL_TRUE, nullptr);
    DISCBuiltinTopicParticipantDataPlugin_returnSample(endpointData, sample, handle);

    for (bool publication : {true, false}) {
        PRESTypePluginEndpointData kind = publication ? publicationData : subscriptionData;
        void *endpointSample = publication ? DISCBuiltinTopicPublicationDataPool_getSample(kind, &handle)
                                           : DISCBuiltinTopicSubscriptionDataPool_getSample(kind, &handle);
        if (endpointSample == nullptr)
            __builtin_trap();
        for (bool key : {false, true}) {
            QELCdrStream_setBuffer(&stream, bytes.data(), (int32_t)bytes.size());
            if (publication) {
                (key ? DISCBuiltinTopicPublicationDataPlugin_deserializeKey
                     : DISCBuiltinTopicPublicationDataPlugin_deserialize)(kind, &endpointSample, nullptr, &stream,
                                                                          QEL_TRUE, QEL_TRUE, nullptr);
            } else {
                (key ? DISCBuiltinTopicSubscriptionDataPlugin_deserializeKey
                     : DISCBuiltinTopicSubscriptionDataPlugin_deserialize)(kind, &endpointSample, nullptr, &stream,
                                                                           QEL_TRUE, QEL_TRUE, nullptr);
            }
        }
        QELCdrStream_setBuffer(&stream, bytes.data(), (int32_t)bytes.size());
        DISCBuiltinTopicPublicationDataPlugin_serializedSampleToKeyHash(kind, &stream, &hash, QEL_TRUE, nullptr);
        if (publication)
            DISCBuiltinTopicPublicationDataPool_returnSample(kind, endpointSample, handle);
        else
            DISCBuiltinTopicSubscriptionDataPool_returnSample(kind, endpointSample, handle);
    }
    const DISCBuiltinTopicPublicationDataPool *publicationPools =
        ((DISCBuiltinTopicPublicationDataPluginEndpointData *)publicationData)->pools;
    const DISCBuiltinTopicSubscriptionDataPool *subscriptionPools =
        ((DISCBuiltinTopicSubscriptionDataPluginEndpointData *)subscriptionData)->pools;
    for (REDAFastBufferPool *pool : {publicationPools->parameterDataPool,  publicationPools->topicNamePool,
                                     publicationPools->typeNamePool,       publicationPools->userDataPool,
                                     publicationPools->groupDataPool,      publicationPools->topicDataPool,
                                     publicationPools->partitionPool,      publicationPools->typeCodePool,
                                     publicationPools->propertyListPool,   publicationPools->dataTagListPool,
                                     publicationPools->locatorFilterPool,  publicationPools->publicationNamePool,
                                     subscriptionPools->parameterDataPool, subscriptionPools->topicNamePool,
                                     subscriptionPools->typeNamePool,      subscriptionPools->userDataPool,
                                     subscriptionPools->groupDataPool,     subscriptionPools->topicDataPool,
                                     subscriptionPools->partitionPool,     subscriptionPools->contentFilterPropertyPool,
                                     subscriptionPools->typeCodePool,      subscriptionPools->propertyListPool,
                                     subscriptionPools->dataTagListPool,   subscriptionPools->subscriptionNamePool}) {
        if (available(pool, 2) < 1)
            __builtin_trap();
    }

    if (size > 4) {
        DDS_DataHolder_t holder;
        holder.class_id = nullptr;
        DDS_PropertySeq_initialize(&holder.properties);
        DDS_BinaryPropertySeq_initialize(&holder.binary_properties);
        QELCdrStream_setBuffer(&stream, bytes.data() + 4, (int32_t)bytes.size() - 4);
        QELCdrStream_setEndianness(&stream, (uint8_t)(data[1] & 1u));
        if (DISCBuiltin_deserializeDataHolder(&holder, pools->identityTokenPool, &stream) &&
            !DISCBuiltin_deleteDataHolder(pools->identityTokenPool, &holder)) {
            __builtin_trap();
        }
        DDS_PropertySeq_finalize(&holder.properties);
        DDS_BinaryPropertySeq_finalize(&holder.binary_properties);
    }
    for (REDAFastBufferPool *pool :
         {pools->parameterDataPool, pools->userDataPool, pools->propertyListPool, pools->participantNamePool,
          pools->transportInfoListPool, pools->identityTokenPool, pools->permissionsTokenPool}) {
        if (available(pool, 2) < 1)
            __builtin_trap();
    }
    return 0;
}
