#include <stdlib.h>

#include "disc/BuiltinPluginTableI.h"
#include "disc/DISCLog.h"
#include "disc/ParticipantData.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PARTICIPANT);

namespace {

void putBack(REDAFastBufferPool *pool, void *buffer)
{
    if (buffer != nullptr && pool != nullptr) {
        REDAFastBufferPool_returnBuffer(pool, buffer);
    }
}

} // namespace

int32_t DISCBuiltin_limitPropertyI(const PRESTypePluginEndpointInfo *endpointInfo, const char *name)
{
    const char *text = PRESTypePlugin_getPropertyValue(&endpointInfo->property, name);
    if (text == nullptr) {
        return 0;
    }
    const long long value = strtoll(text, nullptr, 10);
    return value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : (int32_t)value);
}

void DISCBuiltin_freeSampleI(void *sample)
{
    QELOsapiHeap_freeStructure(sample);
}

void *DISCBuiltinTopicParticipantDataPlugin_createSample(void)
{
    DISCBuiltinTopicParticipantData *sample = nullptr;
    QELOsapiHeap_allocateStructure(&sample, DISCBuiltinTopicParticipantData);
    return sample;
}

void DISCBuiltinTopicParticipantDataPlugin_onEndpointDetached(PRESTypePluginEndpointData endpointData)
{
    DISCBuiltinTopicParticipantDataPluginEndpointData *self =
        (DISCBuiltinTopicParticipantDataPluginEndpointData *)endpointData;
    if (self == nullptr) {
        return;
    }
    if (self->pools != nullptr) {
        DISCBuiltinTopicParticipantDataPool_finalizePools(self->pools);
        QELOsapiHeap_freeStructure(self->pools);
    }
    if (self->defaultEndpointData != nullptr) {
        PRESTypePluginDefaultEndpointData_delete(self->defaultEndpointData);
    }
    QELOsapiHeap_freeStructure(self);
}

PRESTypePluginEndpointData DISCBuiltinTopicParticipantDataPlugin_onEndpointAttached(
    PRESTypePluginParticipantData participantData, const PRESTypePluginEndpointInfo *endpointInfo, QELBool, void *)
{
    DISCBuiltinTopicParticipantDataPluginEndpointData *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, DISCBuiltinTopicParticipantDataPluginEndpointData) == nullptr) {
        return nullptr;
    }
    self->defaultEndpointData = PRESTypePluginDefaultEndpointData_newWithSampleFunctions(
        (PRESTypePluginDefaultParticipantData *)participantData, endpointInfo,
        DISCBuiltinTopicParticipantDataPlugin_createSample, DISCBuiltin_freeSampleI, nullptr, nullptr);
    if (self->defaultEndpointData == nullptr ||
        QELOsapiHeap_allocateStructure(&self->pools, DISCBuiltinTopicParticipantDataPool) == nullptr) {
        DISCBuiltinTopicParticipantDataPlugin_onEndpointDetached(self);
        return nullptr;
    }
    DISCBuiltinTopicParticipantDataPool *pools = self->pools;
    pools->propertyListMaxLength = DISCBuiltin_limitPropertyI(endpointInfo, "DiscBuiltinPropertyListMaxLength");
    pools->propertyStringMaxLength = DISCBuiltin_limitPropertyI(endpointInfo, "DiscBuiltinPropertyStringMaxLength");
    pools->userDataMaxLength = DISCBuiltin_limitPropertyI(endpointInfo, "DiscBuiltinUserDataMaxLength");
    pools->transportInfoListMaxLength = DISCBuiltin_limitPropertyI(endpointInfo, "DiscTransportInfoListMaxLength");
    pools->identityTokenLength = (uint32_t)DISCBuiltin_limitPropertyI(endpointInfo, "DiscIdentityTokenLength");
    pools->permissionsTokenLength = (uint32_t)DISCBuiltin_limitPropertyI(endpointInfo, "DiscPermissionsTokenLength");
    if (pools->propertyListMaxLength > 0) {
        pools->propertyListSerializedMaximum = (int32_t)DISCBuiltin_getPropertyQosPolicyMaxSize(
            0, (uint32_t)pools->propertyListMaxLength, (uint32_t)pools->propertyStringMaxLength);
    }
    const REDAFastBufferPoolGrowthProperty growth = {endpointInfo->initialSampleCount, endpointInfo->maxSampleCount,
                                                     -1};
    if (endpointInfo->maxSampleCount != 0 && !DISCBuiltinTopicParticipantDataPool_initializePools(pools, &growth)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_FAILURE_s, "init buffer pools");
        DISCBuiltinTopicParticipantDataPlugin_onEndpointDetached(self);
        return nullptr;
    }
    if (endpointInfo->endpointKind == 2 &&
        !PRESTypePluginDefaultEndpointData_createWriterPool(
            self->defaultEndpointData, endpointInfo, DISCBuiltinTopicParticipantDataPlugin_getSerializedSampleMaxSize,
            self, nullptr, nullptr)) {
        DISCBuiltinTopicParticipantDataPlugin_onEndpointDetached(self);
        return nullptr;
    }
    return self;
}

void *DISCBuiltinTopicParticipantDataPlugin_getSample(PRESTypePluginEndpointData endpointData, void **handle)
{
    DISCBuiltinTopicParticipantDataPluginEndpointData *plugin =
        (DISCBuiltinTopicParticipantDataPluginEndpointData *)endpointData;
    DISCBuiltinTopicParticipantData *sample =
        (DISCBuiltinTopicParticipantData *)PRESTypePluginDefaultEndpointData_getSample(plugin->defaultEndpointData,
                                                                                       handle);
    if (sample == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_CREATE_FAILURE_s, "sample");
        return nullptr;
    }
    memset(sample, 0, sizeof(*sample));
    if (plugin->pools != nullptr && plugin->pools->parameterDataPool != nullptr) {
        sample->parameters = (DISCBuiltinTopicParticipantParameterData *)REDAFastBufferPool_getBuffer(
            plugin->pools->parameterDataPool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
    }
    if (sample->parameters == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_CREATE_FAILURE_s, "parameter");
        PRESTypePluginDefaultEndpointData_returnSample(plugin->defaultEndpointData, sample,
                                                       handle != nullptr ? *handle : nullptr);
        return nullptr;
    }
    /* A sample returned before it was ever read must not hand stale pointers back to the pools. */
    memset(sample->parameters, 0, sizeof(*sample->parameters));
    return sample;
}

void DISCBuiltinTopicParticipantDataPlugin_returnSample(PRESTypePluginEndpointData endpointData, void *sample,
                                                        void *handle)
{
    DISCBuiltinTopicParticipantDataPluginEndpointData *plugin =
        (DISCBuiltinTopicParticipantDataPluginEndpointData *)endpointData;
    DISCBuiltinTopicParticipantDataPool *pools = plugin->pools;
    DISCBuiltinTopicParticipantData *data = (DISCBuiltinTopicParticipantData *)sample;
    DISCBuiltinTopicParticipantParameterData *p = data->parameters;
    if (p != nullptr && pools != nullptr) {
        putBack(pools->transportInfoListPool, p->transport_info.buffer);
        p->transport_info = {0, 0, nullptr};
        putBack(pools->userDataPool, p->user_data.buffer);
        p->user_data = {0, 0, nullptr};
        putBack(pools->propertyListPool, p->property.entries);
        p->property = PRES_PROPERTY_QOS_POLICY_INITIALIZER;
        putBack(pools->participantNamePool, p->participant_name.name);
        putBack(pools->participantNamePool, p->participant_name.role_name);
        p->participant_name = {nullptr, nullptr};
        DISCBuiltin_deleteDataHolder(pools->identityTokenPool, &p->identity_token);
        DISCBuiltin_deleteDataHolder(pools->permissionsTokenPool, &p->permissions_token);
        p->domain_tag = nullptr;
        putBack(pools->parameterDataPool, p);
        data->parameters = nullptr;
    }
    PRESTypePluginDefaultEndpointData_returnSample(plugin->defaultEndpointData, sample, handle);
}
