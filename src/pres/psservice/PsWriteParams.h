#ifndef QEL_PRES_PSSERVICE_PSWRITEPARAMS_H
#define QEL_PRES_PSSERVICE_PSWRITEPARAMS_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "osapi/NtpTime.h"
#include "reda/InlineList.h"
#include "reda/SequenceNumber.h"
#include "writer_history/WriterHistoryPlugin.h"

/* An application cookie stored with a sample. */
struct PRESPsWriteCookie {
    int32_t word;
    int32_t length;
    void *value;
};

/* What the caller of a write adds to the sample; every pointer may be null. */
struct PRESPsWriteParams {
    const QELNtpTime *sourceTimestamp; /* null: the service's timestamp clock */
    PRESPsWriteCookie *cookie;
    const HUVA_WriterHistory_InstanceHandle *handle;
    uint32_t flags; /* to the history and the filter sample information */
    uint32_t word;
    HUVA_WriterHistory_SampleIdentity writtenIdentity;       /* out */
    HUVA_WriterHistory_SampleIdentity relatedSampleIdentity; /* used when its GUID is not zero */
    uint32_t historyWord;
    /* Related reader, source, related source and TopicQuery GUIDs. */
    MIGRtpsGuid guids[4];
    const REDAInlineList *destinations; /* a directed write's locator list */
    uint32_t words[2];
};

#endif
