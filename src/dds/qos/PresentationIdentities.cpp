#include "dds/qos/PresentationIdentities.h"

#include <string.h>

#include "dds/qos/DataPolicies.h"
#include "dds/qos/TransportEncapsulation.h"
#include "log/CommonMessages.h"
#include "pres/common/PRESLog.h"
#include "pres/common/Sequence.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_COMMON);

static_assert(offsetof(DDS_OctetSeq, length) == offsetof(DDS_StringSeq, length) &&
                  offsetof(DDS_OctetSeq, discontiguous_buffer) == offsetof(DDS_StringSeq, discontiguous_buffer),
              "every DDS sequence shares one layout");

int PRESProductVersion_compare(const PRESProductVersion *left, const PRESProductVersion *right)
{
    const int8_t l[4] = {(int8_t)left->major, (int8_t)left->minor, (int8_t)left->release, (int8_t)left->revision};
    const int8_t r[4] = {(int8_t)right->major, (int8_t)right->minor, (int8_t)right->release, (int8_t)right->revision};
    for (int i = 0; i < 4; ++i) {
        if (l[i] != r[i]) {
            return (int)l[i] - (int)r[i];
        }
    }
    return 0;
}

QELBool PRESSampleIdentity_isUnknown(const PRESSampleIdentity *self)
{
    const bool zero = PRESCommon_isGuidZero((const uint32_t *)&self->writerGuid);
    return zero && self->high == -1 && self->low == 0xFFFFFFFFu ? QEL_TRUE : QEL_FALSE;
}

void *PRESDDSSequence_get(const PRESDDSSequence *self, DDS_Long index, DDS_Long elementSize)
{
    if (index < 0 || (DDS_UnsignedLong)index >= self->length) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ASSERT_FAILURE_s, "index out of bounds");
        return nullptr;
    }
    if (self->discontiguous_buffer != nullptr) {
        return self->discontiguous_buffer[index];
    }
    if (self->contiguous_buffer == nullptr) {
        return nullptr;
    }
    return (char *)self->contiguous_buffer + (size_t)index * (size_t)elementSize;
}

int PRESOctetSeq_compare(const PRESSequenceOctet *left, const PRESSequenceOctet *right)
{
    if (left->length != right->length) {
        return left->length > right->length ? 1 : -1;
    }
    if (left->length <= 0) {
        return 0;
    }
    const int order = memcmp(left->buffer, right->buffer, (size_t)left->length);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

QELBool PRESOctetSeq_copyIntoBuffer(PRESSequenceOctet *destination, const PRESSequenceOctet *source)
{
    if (source->length < 0 || source->length > destination->maximum ||
        (source->length > 0 && (destination->buffer == nullptr || source->buffer == nullptr))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INSUFFICIENT_SPACE_dd, (int)destination->maximum, (int)source->length);
        return QEL_FALSE;
    }
    if (source->length > 0) {
        memcpy(destination->buffer, source->buffer, (size_t)source->length);
    }
    destination->length = source->length;
    return QEL_TRUE;
}

void PRESTransportEncapsulationProperty_clear(PRESTransportEncapsulationProperty *self)
{
    memset(self, 0, sizeof(*self));
}
