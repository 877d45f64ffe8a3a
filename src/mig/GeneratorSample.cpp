#include <string.h>

#include "mig/Generator.h"
#include "mig/MigLog.h"

QEL_LOG_SITE(MIGLog_g_masks, MIG_SUBMODULE_MASK_GENERATOR);

QELBool MIGGeneratorSample_set(MIGGeneratorSample *self, const REDASequenceNumber *writerSn,
                               const REDASequenceNumber *secondSn, const REDASequenceNumber *relatedSn,
                               int32_t batchOffsetToLastSn, const MIGRtpsKeyHash *keyHash,
                               const QELNtpTime *sourceTimestamp, const MIGRtpsGuid *relatedGuid, uint8_t flags,
                               uint16_t extraFlags, const REDABuffer *data, const REDABuffer *inlineQos,
                               REDABuffer *extraInlineQos, REDABuffer *optionalInlineQos,
                               const REDABuffer *sampleInfo, MIGGeneratorSerializedData *serializedData)
{
    if (data != nullptr && data->pointer == nullptr && data->length != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    const REDASequenceNumber unknown = MIG_RTPS_SEQUENCE_NUMBER_UNKNOWN;
    memset(self, 0, sizeof(*self));
    self->writerSn = writerSn != nullptr ? *writerSn : unknown;
    self->secondSn = secondSn != nullptr ? *secondSn : unknown;
    self->relatedSn = relatedSn != nullptr ? *relatedSn : unknown;
    self->batchOffsetToLastSn = batchOffsetToLastSn;
    if (keyHash != nullptr) {
        self->keyHash = *keyHash;
    } else {
        self->keyHash.length = MIG_RTPS_KEY_HASH_MAX_LENGTH;
    }
    if (sourceTimestamp != nullptr) {
        self->sourceTimestamp = *sourceTimestamp;
        self->flagWord |= MIG_GENERATOR_SAMPLE_HAS_SOURCE_TIMESTAMP;
    }
    if (relatedGuid != nullptr) {
        self->relatedGuid = *relatedGuid;
    }
    self->flags = flags;
    self->extraFlags = extraFlags;
    if (data != nullptr) {
        self->data = *data;
    }
    if (inlineQos != nullptr) {
        self->inlineQos = *inlineQos;
    }
    self->extraInlineQos = extraInlineQos;
    self->optionalInlineQos = optionalInlineQos;
    self->useOptionalInlineQos = QEL_FALSE;
    if (sampleInfo != nullptr) {
        self->sampleInfo = *sampleInfo;
    }
    self->sampleInfoList = &self->sampleInfo;
    self->serializedData = serializedData;
    return QEL_TRUE;
}
