#include <string.h>

#include "mig/Rtps.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/ReaderQueueLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

/* Batch sample-info flags the walk reads. */
const uint8_t PRES_CST_READER_COLLATOR_BATCH_INFO_TIMESTAMP = 0x01;
const uint8_t PRES_CST_READER_COLLATOR_BATCH_INFO_INLINE_QOS = 0x02;
const uint8_t PRES_CST_READER_COLLATOR_BATCH_INFO_OFFSET = 0x04;
const uint8_t PRES_CST_READER_COLLATOR_BATCH_INFO_NO_PAYLOAD = 0x10;

void PRESCstReaderCollatorLastKey_clear(PRESCstReaderCollatorKeyHash *keyHash)
{
    memset(keyHash, 0, sizeof(*keyHash));
    keyHash->length = 16;
}

/*
 * Walks a DATA_BATCH: the collator's stream stands at the batch payload (one
 * encapsulation header, then every sample's data without a header of its
 * own), its batch-info stream at the samples' information. Every read stays
 * inside the sample information or the payload: both come from a peer. The
 * caller restores both streams.
 */
QELBool PRESCstReaderCollatorLastKey_walkBatch(PRESCstReaderCollator *self, PRESCstReaderCollatorKeyHash *keyHash,
                                               const PRESCstReaderCollatorRemoteWriterQueue *remoteWriterQueue,
                                               QELBool encoded)
{
    if (!QELCdrStream_readEncapsulationHeader(&self->stream)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_DESERIALIZE_sss, "encapsulation header", self->property.topicName,
                self->property.typeName);
        return QEL_FALSE;
    }
    const QELCdrStream payload = self->stream;
    int32_t payloadOffset = 0;
    const int32_t payloadLength = QELCdrStream_getRemainder(&payload);
    QELCdrStream *infos = &self->batchSampleInfoStream;
    const QELBool littleEndian = infos->streamEndianness == 1;
    while (QELCdrStream_getRemainder(infos) > 0) {
        const int32_t remaining = QELCdrStream_getRemainder(infos);
        const unsigned char *info = reinterpret_cast<const unsigned char *>(infos->currentPosition);
        if (remaining < 8) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "deserialize batch sample info");
            return QEL_FALSE;
        }
        const uint8_t flags = info[1];
        const int32_t inlineQosStart = 4 + MIGRtps_read16(info + 2, littleEndian);
        const uint32_t length = MIGRtps_read32(info + 4, littleEndian);
        /* The gap before the inline QoS holds the length, and the timestamp and offset when flagged. */
        const int32_t fields = 8 + ((flags & PRES_CST_READER_COLLATOR_BATCH_INFO_TIMESTAMP) != 0 ? 8 : 0) +
                               ((flags & PRES_CST_READER_COLLATOR_BATCH_INFO_OFFSET) != 0 ? 4 : 0);
        if (inlineQosStart > remaining || fields > inlineQosStart) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "deserialize batch sample info");
            return QEL_FALSE;
        }
        QELCdrStream inlineQos;
        QELCdrStream_init(&inlineQos);
        QELCdrStream_setBuffer(&inlineQos, infos->currentPosition + inlineQosStart, remaining - inlineQosStart);
        QELCdrStream_setEndianness(&inlineQos, infos->streamEndianness);
        if (length > (uint32_t)(payloadLength - payloadOffset)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "deserialize batch sample data");
            return QEL_FALSE;
        }
        if ((flags & PRES_CST_READER_COLLATOR_BATCH_INFO_NO_PAYLOAD) == 0) {
            /* The sample's data alone, aligned from its own start, in the batch's byte order. */
            self->stream = payload;
            self->stream.bufferStart = payload.currentPosition + payloadOffset;
            self->stream.alignmentOrigin = self->stream.bufferStart;
            self->stream.currentPosition = self->stream.bufferStart;
            self->stream.bufferLength = (int32_t)length;
            PRESCstReaderCollatorReceivedData sample;
            memset(&sample, 0, sizeof(sample));
            sample.stream = &inlineQos;
            sample.inlineQosLength = remaining - inlineQosStart;
            sample.submessageFlags = flags;
            sample.isBatch = QEL_TRUE;
            PRESCstReaderCollatorKeyHash found;
            if (!PRESCstReaderCollator_getKeyHash(&found, nullptr, self, remoteWriterQueue, &sample, encoded, flags,
                                                  QEL_TRUE, 0)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "get key hash");
                return QEL_FALSE;
            }
            *keyHash = found;
        }
        int32_t inlineQosLength = 0;
        if ((flags & PRES_CST_READER_COLLATOR_BATCH_INFO_INLINE_QOS) != 0) {
            if (!PRESCstReaderCollator_skipInlineParameters(&inlineQos)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "skip inline parameters");
                return QEL_FALSE;
            }
            inlineQosLength = QELCdrStream_getCurrentPositionOffset(&inlineQos);
        }
        QELCdrStream_incrementCurrentPosition(infos, inlineQosStart + inlineQosLength);
        payloadOffset += (int32_t)length;
    }
    return QEL_TRUE;
}

} // namespace

QELBool PRESCstReaderCollator_getLastInstanceKeyHash(PRESCstReaderCollator *self, PRESCstReaderCollatorKeyHash *keyHash,
                                                     const PRESCstReaderCollatorRemoteWriterQueue *remoteWriterQueue,
                                                     const PRESCstReaderCollatorReceivedData *data,
                                                     const PRESCstReaderCollatorLocalData *local, QELBool encoded)
{
    PRESCstReaderCollatorLastKey_clear(keyHash);
    if (local != nullptr) {
        if (local->sample == nullptr) {
            *keyHash = local->keyHash;
            return QEL_TRUE;
        }
        if (!PRESCstReaderCollator_getKeyHash(keyHash, local, self, remoteWriterQueue, nullptr, encoded, 0, QEL_FALSE,
                                              0)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "get key hash for local data");
            PRESCstReaderCollatorLastKey_clear(keyHash);
            return QEL_FALSE;
        }
        return QEL_TRUE;
    }
    QELBool ok;
    if (!data->isBatch) {
        ok = PRESCstReaderCollator_getKeyHash(keyHash, nullptr, self, remoteWriterQueue, data, encoded,
                                              data->submessageFlags, QEL_FALSE, 0);
        if (!ok) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "get key hash");
        }
    } else {
        const QELCdrStream payload = self->stream;
        const QELCdrStream infos = self->batchSampleInfoStream;
        ok = PRESCstReaderCollatorLastKey_walkBatch(self, keyHash, remoteWriterQueue, encoded);
        self->stream = payload;
        self->batchSampleInfoStream = infos;
    }
    if (!ok) {
        PRESCstReaderCollatorLastKey_clear(keyHash);
    }
    return ok;
}
