#include <string.h>

#include "commend/Commend.h"
#include "commend/SrWriterServiceRepairSampleI.h"
#include "mig/Rtps.h"

namespace {

/* One bitmap, one result word, the kept word and one signature. */
const uint16_t kOneSignatureLength = 28;
const uint32_t kFirstFilterPassed = 0x80000000u;
/* Where the parameter starts, counted back from the end of its head. */
const int32_t kHeadSize = 16;
const int32_t kSentinelSize = 4;

/*
 * The parameter lies wholly inside the inline QoS the sample sends: its
 * head ends at trailingParameterEnd and its signature fits before the end.
 */
bool hasFilterParameter(const MIGGeneratorSample *sample)
{
    const int32_t end = sample->trailingParameterEnd;
    return sample->inlineQos.pointer != nullptr && end >= kHeadSize &&
           end <= sample->inlineQos.length - (COMMEND_SR_FILTER_INFO_PARAMETER_SIZE - kHeadSize);
}

/*
 * The sample's own parameter list, the one piece that ends with the sentinel.
 * The writer's fixed parameters and the optional ones only ride in front of
 * it: with the flag set and no list of its own, the DATA would carry them
 * unterminated, and the reader drops such a repair every time it comes.
 */
int32_t ownInlineQosLength(const MIGGeneratorSample *sample)
{
    return sample->inlineQos.pointer != nullptr ? sample->inlineQos.length : 0;
}

} // namespace

void COMMENDSrWriterServiceRepairLoan_take(COMMENDSrWriterServiceRepairLoan *self, MIGGeneratorSample *sample)
{
    self->sample = sample;
    self->inlineQosLength = sample->inlineQos.length;
    self->flags = sample->flags;
    self->savedAt = -1;
    self->serializedHere = 0;
}

void COMMENDSrWriterServiceRepairLoan_applyFilterInformation(COMMENDSrWriterServiceRepairLoan *self,
                                                             const uint32_t filterFlags[2],
                                                             const int32_t readerParameters[4])
{
    MIGGeneratorSample *sample = self->sample;
    const bool withoutFilterInformation = (filterFlags[1] & 1u) != 0;
    const bool filteredOut = !withoutFilterInformation && (filterFlags[0] & 1u) != 0;
    if (!filteredOut && hasFilterParameter(sample)) {
        const int32_t start = sample->trailingParameterEnd - kHeadSize;
        unsigned char *at = (unsigned char *)sample->inlineQos.pointer + start;
        /* Another send of this sample (a job, a later repair) finds the parameter as it was. */
        if (self->savedAt < 0) {
            memcpy(self->saved, at, sizeof(self->saved));
            self->savedAt = start;
        }
        const QELBool little = (sample->flags & MIG_RTPS_FLAG_E) != 0;
        if (withoutFilterInformation) {
            /* The sentinel's length field is 1, as every inline QoS of this writer ends. */
            MIGRtps_write16(at, MIG_RTPS_PID_SENTINEL, little);
            MIGRtps_write16(at + 2, 1, little);
            sample->inlineQos.length -= COMMEND_SR_FILTER_INFO_PARAMETER_SIZE;
        } else {
            MIGRtps_write16(at, MIG_RTPS_PID_CONTENT_FILTER_INFO, little);
            MIGRtps_write16(at + 2, kOneSignatureLength, little);
            MIGRtps_write32(at + 4, 1, little);
            MIGRtps_write32(at + 8, kFirstFilterPassed, little);
            for (int32_t i = 0; i < 4; ++i) {
                MIGRtps_write32(at + kHeadSize + 4 * i, (uint32_t)readerParameters[i], little);
            }
        }
    }
    if (ownInlineQosLength(sample) > kSentinelSize) {
        sample->flags |= MIG_RTPS_DATA_FLAG_Q;
    } else {
        sample->flags &= (uint8_t)~MIG_RTPS_DATA_FLAG_Q;
    }
}

void COMMENDSrWriterServiceRepairLoan_restore(COMMENDSrWriterServiceRepairLoan *self)
{
    MIGGeneratorSample *sample = self->sample;
    if (self->savedAt >= 0) {
        memcpy(sample->inlineQos.pointer + self->savedAt, self->saved, sizeof(self->saved));
        self->savedAt = -1;
    }
    sample->inlineQos.length = self->inlineQosLength;
    sample->flags = self->flags;
}

bool COMMENDSrWriterService_isDirectedToAnotherReader(const MIGGeneratorSample *sample, const MIGRtpsGuid *reader)
{
    const MIGRtpsGuid *to = &sample->relatedGuid;
    const bool directed =
        to->prefix.hostId != 0 || to->prefix.appId != 0 || to->prefix.instanceId != 0 || to->objectId != 0;
    return directed && (to->prefix.hostId != reader->prefix.hostId || to->prefix.appId != reader->prefix.appId ||
                        to->prefix.instanceId != reader->prefix.instanceId || to->objectId != reader->objectId);
}
