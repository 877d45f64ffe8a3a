#include <vector>

#include "disc/DISCLog.h"
#include "disc/ParticipantData.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PARTICIPANT);

namespace {

/* The largest list measured: far above what any participant's limits allow. */
const uint32_t kParticipantListMeasureLimit = 16u * 1024u * 1024u;

bool writeParticipantList(char *buffer, uint32_t capacity, const DISCBuiltinTopicParticipantData *sample,
                          void *endpointData, bool littleEndian, uint32_t *written)
{
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, buffer, (int32_t)capacity);
    QELCdrStream_setEndianness(&stream, littleEndian ? 1 : 0);
    stream.zeroPadding = 1;
    const QELBool ok = DISCBuiltin_serializeParameterList(
        &stream, sample, DISCBuiltinTopicParticipantDataPlugin_serializeParameters, QEL_FALSE,
        littleEndian ? QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE : QEL_CDR_ENCAPSULATION_ID_PL_CDR_BE, QEL_TRUE, endpointData,
        nullptr);
    *written = (uint32_t)QELCdrStream_getCurrentPositionOffset(&stream);
    return ok != QEL_FALSE;
}

} // namespace

uint32_t DISCBuiltinTopicParticipantDataPlugin_getSerializedSampleSize(const DISCBuiltinTopicParticipantData *sample,
                                                                       void *endpointData)
{
    /* Measured by writing: the size is exactly what the writer's conditions emit, in either order alike. */
    for (uint32_t capacity = 1024u; capacity <= kParticipantListMeasureLimit; capacity *= 2u) {
        std::vector<char> scratch(capacity);
        uint32_t written = 0;
        if (writeParticipantList(scratch.data(), capacity, sample, endpointData, true, &written)) {
            return written + 4u;
        }
    }
    return 0;
}

QELBool DISCBuiltinTopicParticipantDataPlugin_serializeToCdrBufferBigEndian(
    char *buffer, uint32_t *length, const MIGRtpsGuid *guid, DISCBuiltinTopicParticipantParameterData *parameters,
    QELBool littleEndian)
{
    const DISCBuiltinTopicParticipantData sample = {*guid, nullptr, nullptr, parameters};
    DISCBuiltinTopicParticipantDataPool pools;
    memset(&pools, 0, sizeof(pools));
    pools.propertyListSerializedMaximum = 0x7FFFFFFF;
    DISCBuiltinTopicParticipantDataPluginEndpointData endpointData = {nullptr, &pools};
    if (buffer == nullptr) {
        *length = DISCBuiltinTopicParticipantDataPlugin_getSerializedSampleSize(&sample, &endpointData);
        if (*length == 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_GET_FAILURE_s,
                    "serialized sample size of BuiltinTopicParticipantData");
            return QEL_FALSE;
        }
        return QEL_TRUE;
    }
    uint32_t written = 0;
    const bool ok = writeParticipantList(buffer, *length, &sample, &endpointData, littleEndian == 1, &written);
    *length = written;
    return ok ? QEL_TRUE : QEL_FALSE;
}
