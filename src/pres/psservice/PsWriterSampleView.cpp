#include <string.h>

#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsWriterI.h"
#include "pres/psservice/PsWriterSampleView.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

QELBool PRESPsService_createSampleViewPool(PRESPsService *self)
{
    if (self->sampleViewPool != nullptr) {
        return QEL_TRUE;
    }
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth.initial = 16;
    property.multiThreadedAccess = QEL_TRUE;
    self->sampleViewPool = REDAFastBufferPool_new((int32_t)sizeof(PRESPsWriterSampleView),
                                                  (int32_t)alignof(PRESPsWriterSampleView), &property);
    if (self->sampleViewPool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "sample view pool");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void PRESPsService_deleteSampleViewPool(PRESPsService *self)
{
    if (self->sampleViewPool != nullptr) {
        REDAFastBufferPool_delete(self->sampleViewPool);
        self->sampleViewPool = nullptr;
    }
}

void PRESPsWriterSampleView_refresh(PRESPsWriterSampleView *view)
{
    const HUVA_WriterHistory_Sample *s = view->historySample;
    MIGGeneratorSample &g = view->sample;
    for (int32_t i = 0; i < view->encapsulationCount; ++i) {
        view->serializedData[i].tag = s->serializedData[i].encapsulationId;
        view->serializedData[i].length = s->serializedData[i].length;
        view->serializedData[i].pointer = s->serializedData[i].buffer;
    }
    g.data.length = 0;
    g.data.pointer = nullptr;
    if (s->serializedData != nullptr && view->encapsulationCount > 0) {
        const int32_t index = s->serializedDataIndex >= 0 && s->serializedDataIndex < view->encapsulationCount
                                  ? s->serializedDataIndex
                                  : 0;
        g.data.length = s->serializedData[index].length;
        g.data.pointer = s->serializedData[index].buffer;
    }
    g.flags &= (uint8_t) ~(MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K);
    /* A payload still to be serialized counts as present: the writer asks for it by encapsulation. */
    const bool payload = (g.data.length > 0 && g.data.pointer != nullptr) ||
                         ((s->flags & HUVA_WRITER_HISTORY_SAMPLE_FLAG_WRITE) != 0 && g.serializedData != nullptr);
    if (payload) {
        g.flags |=
            (s->flags & HUVA_WRITER_HISTORY_SAMPLE_FLAG_KEY_PAYLOAD) ? MIG_RTPS_DATA_FLAG_K : MIG_RTPS_DATA_FLAG_D;
    }
}

PRESPsWriterSampleView *PRESPsWriterSampleView_lend(PRESPsService *service, PRESPsWriter *writer,
                                                    HUVA_WriterHistory_Sample *s)
{
    if (service->sampleViewPool == nullptr) {
        return nullptr;
    }
    PRESPsWriterSampleView *view = (PRESPsWriterSampleView *)REDAFastBufferPool_getBuffer(service->sampleViewPool, -1);
    if (view == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_BUFFER_FOR_s, "sample view");
        return nullptr;
    }
    PRESPsWriterSampleView_fill(view, writer, s);
    return view;
}

void PRESPsWriterSampleView_fill(PRESPsWriterSampleView *view, PRESPsWriter *writer, HUVA_WriterHistory_Sample *s)
{
    memset((void *)view, 0, sizeof(*view));
    view->historySample = s;
    const int32_t count = s->serializedData == nullptr ? 0 : writer->enabled.encapsulationCount;
    view->encapsulationCount =
        count < PRES_PS_WRITER_SAMPLE_VIEW_ENCAPSULATIONS ? count : PRES_PS_WRITER_SAMPLE_VIEW_ENCAPSULATIONS;
    uint8_t flags = 0;
    if (s->flags & HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN) {
        flags |= MIG_RTPS_FLAG_E;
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
    REDABuffer *extra = writer->write.immutableInlineQos.length >= 1 ? &writer->write.immutableInlineQos : nullptr;
    const REDABuffer none = {0, nullptr};
    MIGGeneratorSample_set(&view->sample, &s->sn, PRESPsWriter_getSecondSnI(s), nullptr, s->batchLastSnOffset, &keyHash,
                           &s->sourceTimestamp, &s->directedReaderGuid, flags, 0, &none, &inlineQos, extra, nullptr,
                           nullptr, view->encapsulationCount > 0 ? view->serializedData : nullptr);
    view->sample.inlineQosCapacity =
        s->inlineQosPool != nullptr ? REDAFastBufferPool_getBufferSize((REDAFastBufferPool *)s->inlineQosPool) : 0;
    view->sample.trailingParameterEnd = s->trailingParameterEnd;
    view->sample.batchSampleCount = s->batchSampleCount;
    if (s->batchSampleInfoData != nullptr) {
        view->sample.sampleInfo = *s->batchSampleInfoData;
        view->sample.sampleInfoList = s->batchSampleInfoData;
    }
    for (int32_t i = 0; i < view->encapsulationCount; ++i) {
        if (s->serializedData[i].buffer != nullptr) {
            view->storedPayloads |= 1u << i;
        }
    }
    PRESPsWriterSampleView_refresh(view);
}

void PRESPsWriterSampleView_finishHandOver(PRESPsWriterSampleView *view)
{
    HUVA_WriterHistory_Sample *s = view->historySample;
    s->inlineQosLength = view->sample.inlineQos.length;
    if (view->sample.flags & MIG_RTPS_DATA_FLAG_Q) {
        s->flags |= HUVA_WRITER_HISTORY_SAMPLE_FLAG_INLINE_QOS;
    } else {
        s->flags &= (uint8_t)~HUVA_WRITER_HISTORY_SAMPLE_FLAG_INLINE_QOS;
    }
    s->trailingParameterEnd = view->sample.trailingParameterEnd;
}

void PRESPsWriterSampleView_return(PRESPsService *service, PRESPsWriterSampleView *view)
{
    if (view != nullptr && service->sampleViewPool != nullptr) {
        REDAFastBufferPool_returnBuffer(service->sampleViewPool, view);
    }
}
