#include <string.h>

#include "writer_history/WriterHistoryOdbc.h"

QELBool WriterHistoryOdbcPlugin_isSampleNonReclaimable(const WriterHistoryOdbc *history,
                                                       const WriterHistoryOdbcSample *sample, QELBool protocolOnly)
{
    if (!history->inMemoryState) {
        if (protocolOnly) {
            return sample->sampleState < 4 ? QEL_TRUE : QEL_FALSE;
        }
        return sample->sampleState >= 4 && sample->isAppAck && sample->isDurAck ? QEL_FALSE : QEL_TRUE;
    }
    return WriterHistoryOdbcPlugin_isSnNonReclaimable(history, &sample->parent.sn);
}

QELBool WriterHistoryOdbcPlugin_isSnNonReclaimable(const WriterHistoryOdbc *history, const REDASequenceNumber *sn)
{
    const QELBool pastReclaimMark =
        REDASequenceNumber_compare(sn, &history->firstNonReclaimableSn) >= 0 ? QEL_TRUE : QEL_FALSE;
    const QELBool pastKeepMark =
        REDASequenceNumber_compare(sn, &history->firstKeepDurationSn) >= 0 ? QEL_TRUE : QEL_FALSE;
    if (!history->keepDurationEnabled) {
        return pastReclaimMark;
    }
    if (!history->keepDurationWithAck) {
        return pastKeepMark;
    }
    return pastReclaimMark || pastKeepMark ? QEL_TRUE : QEL_FALSE;
}

QELBool WriterHistoryOdbcPlugin_isSampleChanged(const WriterHistoryOdbcSample *sample)
{
    if (sample->parent.flags != sample->oldFlags || sample->signatureOffset != sample->oldSignatureOffset ||
        sample->bitmap != sample->oldBitmap) {
        return QEL_TRUE;
    }
    const char *parameters = sample->parent.inlineQos;
    const int32_t length = sample->parent.inlineQosLength;
    if (sample->oldProtocolParameters == nullptr) {
        return parameters != nullptr ? QEL_TRUE : QEL_FALSE;
    }
    if (sample->oldProtocolParametersLength == 0) {
        return length != 0 ? QEL_TRUE : QEL_FALSE;
    }
    if (parameters == nullptr || length == 0 || length != sample->oldProtocolParametersLength) {
        return QEL_TRUE;
    }
    return memcmp(parameters, sample->oldProtocolParameters, (size_t)length) != 0 ? QEL_TRUE : QEL_FALSE;
}
