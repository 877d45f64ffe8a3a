#include "pres/common/FilterSampleInfo.h"

#include <string.h>

#include "pres/common/Common.h"

void PRESFilterSampleInfo_initialize(PRESFilterSampleInfo *self)
{
    memset(self, 0, sizeof(*self));
    self->relatedSampleSn.high = -1;
    self->relatedSampleSn.low = 0xFFFFFFFFu;
}

void PRESCommon_fillSampleOriginRecord(PRESFilterSampleInfo *self, const uint32_t writerGuid[4],
                                       const REDASequenceNumber *sn, const uint32_t relatedSourceGuid[4],
                                       const uint32_t relatedReaderGuid[4], int32_t priority)
{
    PRESCommon_guidToNetworkOrder(self->relatedSampleWriterGuid, writerGuid);
    self->relatedSampleSn = *sn;
    PRESCommon_guidToNetworkOrder(self->relatedSourceGuid, relatedSourceGuid);
    PRESCommon_guidToNetworkOrder(self->relatedReaderGuid, relatedReaderGuid);
    self->priority = priority;
}
