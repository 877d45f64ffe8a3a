#ifndef QEL_PRES_PARTICIPANT_FILTERSAMPLEINFO_H
#define QEL_PRES_PARTICIPANT_FILTERSAMPLEINFO_H

#include <stdint.h>

#include "reda/SequenceNumber.h"

/*
 * What a content filter of the publication service sees besides the sample,
 * and the filter records a writer hands to its history driver. The filters
 * themselves (compiled expressions) belong to the layers above; these records
 * sit here so that both sides include one definition.
 */

struct QELCdrStream;

/* The meta data handed to every filter evaluation; GUIDs in network order. */
struct PRESFilterSampleInfo {
    unsigned char relatedSampleWriterGuid[16];
    REDASequenceNumber relatedSampleSn;
    unsigned char relatedSourceGuid[16];
    unsigned char relatedReaderGuid[16];
    int32_t priority;
};

/* Zero GUIDs, the unknown sequence number (-1, 0xFFFFFFFF), priority 0. */
void PRESFilterSampleInfo_initialize(PRESFilterSampleInfo *self);

/* Fills the record: each GUID, given as four host-order words, in network order. */
void PRESCommon_fillSampleOriginRecord(PRESFilterSampleInfo *self, const uint32_t writerGuid[4],
                                       const REDASequenceNumber *sn, const uint32_t relatedSourceGuid[4],
                                       const uint32_t relatedReaderGuid[4], int32_t priority);

/* Non-zero when the sample passes; sample is null when only the meta data is known. */
typedef int32_t (*PRESWriterFilterEvaluateFunction)(void *context, void *secondContext, void *compiledFilter,
                                                    const void *sample, const PRESFilterSampleInfo *info);
/* Non-zero when the sample passes; the stream stands at the sample's data, in the payload's byte order. */
typedef int32_t (*PRESWriterFilterEvaluateSerializedFunction)(void *context, void *secondContext, void *compiledFilter,
                                                              QELCdrStream *stream, const PRESFilterSampleInfo *info);

/* The content filter of a remote reader or of a topic query, as a writer's history evaluates it. */
struct PRESWriterReaderFilter {
    void *context;
    void *compiledFilter;
    PRESWriterFilterEvaluateFunction evaluate;
    PRESWriterFilterEvaluateSerializedFunction evaluateSerialized;
    void *secondContext;
    int32_t serializedSupport; /* non-zero: evaluateSerialized may be used */
};

#endif
