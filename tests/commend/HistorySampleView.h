#ifndef QEL_TESTS_COMMEND_HISTORYSAMPLEVIEW_H
#define QEL_TESTS_COMMEND_HISTORYSAMPLEVIEW_H

#include <string.h>

#include "mig/Generator.h"
#include "writer_history/WriterHistorySample.h"

/*
 * A writer-history sample as the reliable writer sees it, for the tests that
 * join a history to the writer service in place of the publication writer:
 * the first member is what the writer is handed, the second the history's
 * sample it stands for (its loan is given back through it).
 */
struct HistorySampleView {
    MIGGeneratorSample sample;
    HUVA_WriterHistory_Sample *historySample;
};

/* The generator's view of a history sample: same numbers, payload, inline QoS and byte order. */
inline void HistorySampleView_set(HistorySampleView *view, HUVA_WriterHistory_Sample *s)
{
    memset(view, 0, sizeof(*view));
    view->historySample = s;
    uint8_t flags = 0;
    if (s->flags & HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN) {
        flags |= MIG_RTPS_FLAG_E;
    }
    REDABuffer payload = {0, nullptr};
    if (s->serializedData != nullptr) {
        const int32_t index = s->serializedDataIndex >= 0 ? s->serializedDataIndex : 0;
        payload.length = s->serializedData[index].length;
        payload.pointer = s->serializedData[index].buffer;
    }
    if (payload.length > 0 && payload.pointer != nullptr) {
        flags |= (s->flags & HUVA_WRITER_HISTORY_SAMPLE_FLAG_KEY_PAYLOAD) ? MIG_RTPS_DATA_FLAG_K : MIG_RTPS_DATA_FLAG_D;
    }
    REDABuffer inlineQos = {0, nullptr};
    if ((s->flags & HUVA_WRITER_HISTORY_SAMPLE_FLAG_INLINE_QOS) && s->inlineQosLength > 0) {
        flags |= MIG_RTPS_DATA_FLAG_Q;
        inlineQos.length = s->inlineQosLength;
        inlineQos.pointer = s->inlineQos;
    }
    MIGRtpsKeyHash keyHash;
    memset(&keyHash, 0, sizeof(keyHash));
    memcpy(keyHash.value, s->keyHash.value, sizeof(s->keyHash.value));
    keyHash.length = (uint8_t)s->keyHash.length;
    MIGGeneratorSample_set(&view->sample, &s->sn, &s->sn, nullptr, 0, &keyHash, &s->sourceTimestamp, nullptr, flags, 0,
                           &payload, &inlineQos, nullptr, nullptr, nullptr, nullptr);
}

#endif
