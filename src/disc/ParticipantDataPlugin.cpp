#include "cdr/ParameterList.h"
#include "disc/BuiltinPluginTableI.h"
#include "disc/DISCLog.h"
#include "disc/ParticipantData.h"
#include "mig/RtpsParameter.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PARTICIPANT);

namespace {

DISCBuiltinTopicParticipantDataPool *poolsOf(PRESTypePluginEndpointData endpointData)
{
    return endpointData == nullptr ? nullptr
                                   : ((DISCBuiltinTopicParticipantDataPluginEndpointData *)endpointData)->pools;
}

/* Octets of a parameter header and its value at offset a. */
uint32_t withHeader(uint32_t *offset, uint32_t valueSize)
{
    const uint32_t start = *offset;
    *offset += DISCBuiltin_getParameterHeaderAlignedSize(*offset);
    *offset += valueSize;
    return *offset - start;
}

uint32_t startOffset(QELBool includeEncapsulation, uint32_t currentAlignment)
{
    return includeEncapsulation ? ((currentAlignment + 1u) & ~1u) + 4u : currentAlignment;
}

} // namespace

QELBool DISCBuiltin_readListI(PRESTypePluginEndpointData endpointData, void **sample, QELCdrStream *stream,
                              QELBool deserializeEncapsulation, QELBool deserializeSample, void *endpointPluginQos,
                              DISCBuiltinSetDefaults setDefaults, DISCBuiltinParameterReader reader)
{
    if (deserializeEncapsulation && !DISCBuiltin_deserializeListEncapsulation(stream)) {
        return QEL_FALSE;
    }
    if (!deserializeSample) {
        return QEL_TRUE;
    }
    return DISCBuiltin_deserializeParameterList(*sample, stream, setDefaults, reader, QEL_FALSE, QEL_TRUE, endpointData,
                                                endpointPluginQos);
}

QELBool DISCBuiltin_writeListI(PRESTypePluginEndpointData endpointData, const void *sample, QELCdrStream *stream,
                               QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                               QELBool serializeSample, void *endpointPluginQos, DISCBuiltinValueSerializer writer)
{
    if (serializeEncapsulation && !DISCBuiltin_serializeListEncapsulation(stream)) {
        return QEL_FALSE;
    }
    return !serializeSample || DISCBuiltin_serializeParameterList(stream, sample, writer, QEL_FALSE, encapsulationId,
                                                                  QEL_TRUE, endpointData, endpointPluginQos)
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool DISCBuiltin_serializeListEncapsulation(QELCdrStream *stream)
{
    if (!QELCdrStream_checkSize(stream, 4)) {
        return QEL_FALSE;
    }
    stream->currentPosition[0] = 0;
    stream->currentPosition[1] =
        stream->streamEndianness ? (char)QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE : (char)QEL_CDR_ENCAPSULATION_ID_PL_CDR_BE;
    stream->currentPosition[2] = 0;
    stream->currentPosition[3] = 0;
    stream->currentPosition += 4;
    return QEL_TRUE;
}

QELBool DISCBuiltin_deserializeListEncapsulation(QELCdrStream *stream)
{
    if (!QELCdrStream_checkSize(stream, 4)) {
        return QEL_FALSE;
    }
    const unsigned char *in = (const unsigned char *)stream->currentPosition;
    const uint16_t kind = (uint16_t)((in[0] << 8) | in[1]);
    if (kind != QEL_CDR_ENCAPSULATION_ID_PL_CDR_BE && kind != QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE) {
        return QEL_FALSE;
    }
    stream->currentPosition += 4;
    QELCdrStream_setByteOrderFromEncapsulation(stream, kind);
    return QEL_TRUE;
}

QELBool DISCBuiltinTopicParticipantDataPool_initializePools(DISCBuiltinTopicParticipantDataPool *self,
                                                            const REDAFastBufferPoolGrowthProperty *growth)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth = *growth;
    const int64_t propertyBytes =
        (int64_t)self->propertyListMaxLength * ((int64_t)sizeof(PRESProperty) + 2) + self->propertyStringMaxLength;
    const int64_t transportBytes = (int64_t)self->transportInfoListMaxLength * (int64_t)sizeof(PRESPair);
    struct Row {
        REDAFastBufferPool **pool;
        bool wanted;
        int64_t size;
        int32_t alignment;
        const char *name;
    } rows[] = {
        {&self->parameterDataPool, true, (int64_t)sizeof(DISCBuiltinTopicParticipantParameterData), 8,
         "participant parameter data pool"},
        {&self->userDataPool, self->userDataMaxLength > 0, self->userDataMaxLength, 1, "user data pool"},
        {&self->participantNamePool, true, DISC_BUILTIN_ENTITY_NAME_MAX, 1, "participant name pool"},
        {&self->propertyListPool, self->propertyListMaxLength > 0, propertyBytes, 8, "property list pool"},
        {&self->transportInfoListPool, self->transportInfoListMaxLength > 0, transportBytes, 4,
         "transport info list pool"},
        {&self->identityTokenPool, self->identityTokenLength != 0, 512, 8, "identity token pool"},
        {&self->permissionsTokenPool, self->permissionsTokenLength != 0, 512, 8, "permissions token pool"},
    };
    for (const Row &row : rows) {
        if (!row.wanted) {
            continue;
        }
        *row.pool =
            row.size > 0x7FFFFFFF ? nullptr : REDAFastBufferPool_new((int32_t)row.size, row.alignment, &property);
        if (*row.pool == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_CREATE_FAILURE_s, row.name);
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

void DISCBuiltinTopicParticipantDataPool_finalizePools(DISCBuiltinTopicParticipantDataPool *self)
{
    REDAFastBufferPool **pools[] = {
        &self->parameterDataPool,     &self->userDataPool,      &self->participantNamePool, &self->propertyListPool,
        &self->transportInfoListPool, &self->identityTokenPool, &self->permissionsTokenPool};
    for (REDAFastBufferPool **pool : pools) {
        if (*pool != nullptr) {
            REDAFastBufferPool_delete(*pool);
            *pool = nullptr;
        }
    }
}

QELBool DISCBuiltinTopicParticipantDataPlugin_serialize(PRESTypePluginEndpointData endpointData, const void *sample,
                                                        QELCdrStream *stream, QELBool serializeEncapsulation,
                                                        QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                                        void *endpointPluginQos)
{
    return DISCBuiltin_writeListI(endpointData, sample, stream, serializeEncapsulation, encapsulationId,
                                  serializeSample, endpointPluginQos,
                                  DISCBuiltinTopicParticipantDataPlugin_serializeParameters);
}

QELBool DISCBuiltinTopicParticipantDataPlugin_serializeKey(PRESTypePluginEndpointData endpointData, const void *sample,
                                                           QELCdrStream *stream, QELBool serializeEncapsulation,
                                                           QELCdrEncapsulationId encapsulationId,
                                                           QELBool serializeSample, void *endpointPluginQos)
{
    return DISCBuiltin_writeListI(endpointData, sample, stream, serializeEncapsulation, encapsulationId,
                                  serializeSample, endpointPluginQos,
                                  DISCBuiltinTopicParticipantDataPlugin_serializeKeyParameters);
}

QELBool DISCBuiltinTopicParticipantDataPlugin_deserialize(PRESTypePluginEndpointData endpointData, void **sample,
                                                          QELBool *, QELCdrStream *stream,
                                                          QELBool deserializeEncapsulation, QELBool deserializeSample,
                                                          void *endpointPluginQos)
{
    return DISCBuiltin_readListI(endpointData, sample, stream, deserializeEncapsulation, deserializeSample,
                                 endpointPluginQos, DISCBuiltinTopicParticipantData_initializeDefaults,
                                 DISCBuiltinTopicParticipantDataPlugin_deserializeParameterValue);
}

QELBool DISCBuiltinTopicParticipantDataPlugin_deserializeKey(PRESTypePluginEndpointData endpointData, void **sample,
                                                             QELBool *, QELCdrStream *stream,
                                                             QELBool deserializeEncapsulation,
                                                             QELBool deserializeSample, void *endpointPluginQos)
{
    return DISCBuiltin_readListI(endpointData, sample, stream, deserializeEncapsulation, deserializeSample,
                                 endpointPluginQos, DISCBuiltinTopicParticipantData_initializeDefaults,
                                 DISCBuiltinTopicParticipantDataPlugin_deserializeKeyParameterValue);
}

void DISCBuiltin_guidToKeyHashI(const MIGRtpsGuid *guid, MIGRtpsKeyHash *keyHash)
{
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, (char *)keyHash->value, 16);
    DISCBuiltin_serializeGuid(nullptr, guid, &stream, QEL_FALSE, QEL_CDR_ENCAPSULATION_ID_PL_CDR_BE, QEL_TRUE, nullptr);
    keyHash->length = 16;
}

QELBool DISCBuiltin_serializedGuidToKeyHashI(QELCdrStream *stream, MIGRtpsKeyHash *keyHash, uint16_t guidParameterId)
{
    if (!QELCdrStream_checkSize(stream, 4)) {
        return QEL_FALSE;
    }
    const unsigned char *in = (const unsigned char *)stream->currentPosition;
    const uint16_t kind = (uint16_t)((in[0] << 8) | in[1]);
    if (kind == QEL_CDR_ENCAPSULATION_ID_PL_CDR_BE || kind == QEL_CDR_ENCAPSULATION_ID_PL_CDR2_BE) {
        QELCdrStream_setEndianness(stream, 0);
    } else if (kind == QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE || kind == QEL_CDR_ENCAPSULATION_ID_PL_CDR2_LE) {
        QELCdrStream_setEndianness(stream, 1);
    } else {
        return QEL_FALSE;
    }
    stream->currentPosition += 4;
    /* A peer may put the GUID after values long enough to need the extended header, or in one itself. */
    QELCdrStream value;
    MIGRtpsGuid guid;
    if (!DISCBuiltin_findParameter(stream, guidParameterId, QEL_FALSE, &value) ||
        !DISCBuiltin_deserializeGuid(nullptr, &guid, &value, QEL_FALSE, QEL_TRUE, nullptr)) {
        return QEL_FALSE;
    }
    DISCBuiltin_guidToKeyHashI(&guid, keyHash);
    return QEL_TRUE;
}

QELBool DISCBuiltinTopicParticipantDataPlugin_instanceToKeyHash(PRESTypePluginEndpointData, MIGRtpsKeyHash *keyHash,
                                                                const void *instance, QELCdrEncapsulationId)
{
    DISCBuiltin_guidToKeyHashI(&((const DISCBuiltinTopicParticipantData *)instance)->key, keyHash);
    return QEL_TRUE;
}

QELBool DISCBuiltinTopicParticipantDataPlugin_serializedSampleToKeyHash(PRESTypePluginEndpointData,
                                                                        QELCdrStream *stream, MIGRtpsKeyHash *keyHash,
                                                                        QELBool, void *)
{
    return DISCBuiltin_serializedGuidToKeyHashI(stream, keyHash, MIG_RTPS_PID_PARTICIPANT_GUID);
}

uint32_t DISCBuiltinTopicParticipantDataPlugin_getSerializedSampleMaxSize(PRESTypePluginEndpointData endpointData,
                                                                          QELBool includeEncapsulation,
                                                                          QELCdrEncapsulationId,
                                                                          uint32_t currentAlignment)
{
    const DISCBuiltinTopicParticipantDataPool *pools = poolsOf(endpointData);
    const uint32_t userData = pools != nullptr ? (uint32_t)pools->userDataMaxLength : 0u;
    const uint32_t propertyEntries = pools != nullptr ? (uint32_t)pools->propertyListMaxLength : 0u;
    const uint32_t propertyStrings = pools != nullptr ? (uint32_t)pools->propertyStringMaxLength : 0u;
    const uint32_t transports = pools != nullptr ? (uint32_t)pools->transportInfoListMaxLength : 0u;
    /* Everything the writer can emit, in its order, so that a maximal sample fits. */
    uint32_t offset = startOffset(includeEncapsulation, currentAlignment);
    withHeader(&offset, 16); /* GUID */
    withHeader(&offset, 4);  /* builtin endpoint set */
    withHeader(&offset, 4);  /* builtin endpoint qos */
    withHeader(&offset, 2);  /* protocol version */
    withHeader(&offset, 2);  /* vendor id */
    withHeader(&offset, 4);  /* product version */
    withHeader(&offset, DISCBuiltin_getPropertyQosPolicyMaxSize(0, propertyEntries, propertyStrings));
    for (int i = 0; i < 2 * PRES_LOCATOR_LIST_MAX + 2 * DISC_BUILTIN_MULTICAST_LOCATOR_MAX; ++i) {
        withHeader(&offset, 24);
    }
    for (int i = 0; i < DISC_BUILTIN_MANAGER_KEY_MAX; ++i) {
        withHeader(&offset, 4);
    }
    withHeader(&offset, 8); /* lease duration */
    /* User data past 16 bits of length goes with the extended header's 8 more octets. */
    withHeader(&offset, 4 + userData + ((((userData + 7u) & ~3u) > 0xFFFFu) ? 8u : 0u));
    withHeader(&offset, 4); /* plugin promiscuity */
    offset += DISCBuiltin_getEntityNameQosPolicyMaxSize(offset);
    withHeader(&offset, 4);                               /* vendor number */
    withHeader(&offset, 4);                               /* domain id */
    withHeader(&offset, 4);                               /* domain id, vendor id */
    withHeader(&offset, 4 + DISC_BUILTIN_DOMAIN_TAG_MAX); /* domain tag */
    withHeader(&offset, 4 + 8 * transports);
    withHeader(&offset, 8); /* vendor duration */
    withHeader(&offset, 4); /* vendor builtin endpoint set */
    withHeader(&offset, 8); /* security info */
    if (pools != nullptr && pools->identityTokenLength != 0) {
        withHeader(&offset, pools->identityTokenLength);
    }
    if (pools != nullptr && pools->permissionsTokenLength != 0) {
        withHeader(&offset, pools->permissionsTokenLength);
    }
    withHeader(&offset, 4); /* service kind */
    offset = (offset + 3u) & ~3u;
    offset += DISCBuiltin_getParameterHeaderAlignedSize(offset);
    return offset - currentAlignment;
}

uint32_t DISCBuiltinTopicParticipantDataPlugin_getSerializedKeyMaxSize(PRESTypePluginEndpointData,
                                                                       QELBool includeEncapsulation,
                                                                       QELCdrEncapsulationId, uint32_t currentAlignment)
{
    uint32_t offset = startOffset(includeEncapsulation, currentAlignment);
    withHeader(&offset, 16);
    offset += DISCBuiltin_getParameterHeaderAlignedSize(offset);
    return offset - currentAlignment;
}
