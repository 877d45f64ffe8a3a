#include <string.h>

#include "cdr/KeyHash.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorI.h"
#include "pres/readerqueue/CollatorInlineQosI.h"
#include "pres/readerqueue/ReaderQueueLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

const QELCdrEncapsulationId PRES_CST_READER_COLLATOR_ENCAPSULATION_XCDR2_BE = 6;

void PRESCstReaderCollator_fromWireKeyHash(PRESCstReaderCollatorKeyHash *out, const MIGRtpsKeyHash &in)
{
    memset(out->value, 0, sizeof(out->value));
    out->length = in.length > 16 ? 16 : in.length;
    memcpy(out->value, in.value, out->length);
}

QELBool PRESCstReaderCollator_acceptsXcdr2(const PRESCstReaderCollator *self)
{
    return (self->property.dataRepresentationMask & PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR2) != 0;
}

} // namespace

QELBool PRESCstReaderCollator_serializedKeyOrSampleToKeyHash(PRESCstReaderCollatorKeyHash *keyHash, QELBool isKey,
                                                             PRESCstReaderCollator *self, int32_t *reason,
                                                             QELBool hasEncapsulationHeader, int32_t encapsulationId,
                                                             QELBool encoded, int32_t decodeBufferSize)
{
    QELCdrStream saved = self->stream;
    PRESTypePlugin *plugin = self->typePlugin;
    QELBool ok = QEL_FALSE;
    unsigned char *decodeBuffer = nullptr;
    if (encoded && !isKey) {
        /* The hash is of the plain sample: read it from the decoded octets, then leave the stream as it was. */
        QELCdrStream decoded;
        int32_t ignored = 0;
        if (!PRESCstReaderCollator_decodePayload(self, reason != nullptr ? reason : &ignored, decodeBufferSize,
                                                 &decoded, &decodeBuffer)) {
            return QEL_FALSE;
        }
        self->stream = decoded;
    }
    struct DecodeBufferReturn {
        PRESCstReaderCollator *collator;
        unsigned char *buffer;
        ~DecodeBufferReturn() { PRESCstReaderCollator_returnDecodeBuffer(collator, buffer); }
    } returnAtEnd{self, decodeBuffer};
    const unsigned char *payload = reinterpret_cast<const unsigned char *>(self->stream.currentPosition);
    if (encapsulationId == -1) {
        if (plugin->dynamicDataOption != 0 && hasEncapsulationHeader && QELCdrStream_getRemainder(&self->stream) >= 2 &&
            payload[0] == 0xC0 && (payload[1] == 0x00 || payload[1] == 0x01)) {
            encapsulationId = PRESCstReaderCollator_acceptsXcdr2(self) ? PRES_CST_READER_COLLATOR_ENCAPSULATION_XCDR2_BE
                                                                       : QEL_CDR_ENCAPSULATION_ID_CDR_BE;
        } else if (!isKey) {
            MIGRtpsKeyHash wire;
            memset(&wire, 0, sizeof(wire));
            ok = plugin->serialized_sample_to_keyhash != nullptr &&
                 plugin->serialized_sample_to_keyhash(self->typePluginEndpointData, &self->stream, &wire,
                                                      hasEncapsulationHeader, nullptr);
            if (!ok) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "serialized sample to keyhash");
            } else {
                PRESCstReaderCollator_fromWireKeyHash(keyHash, wire);
            }
            self->stream = saved;
            return ok;
        }
    }
    /*
     * A payload without a header of its own is read in the byte order of the
     * header that covers it (a batch's), already on the stream; the identifier
     * only picks the representation the key hash is computed for.
     */
    void *keySample = self->keySample;
    QELBool dropped = QEL_FALSE;
    PRESTypePluginDeserializeFunction deserialize = isKey ? plugin->deserialize_key : plugin->deserialize;
    if (deserialize == nullptr || !deserialize(self->typePluginEndpointData, &keySample, &dropped, &self->stream,
                                               hasEncapsulationHeader, QEL_TRUE, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_DESERIALIZE_sss, isKey ? "key" : "sample", self->property.topicName,
                self->property.typeName);
    } else if (dropped) {
        memset(keyHash->value, 0, sizeof(keyHash->value));
        keyHash->length = 0;
        ok = QEL_TRUE;
    } else {
        if (encapsulationId == -1) {
            encapsulationId = self->stream.encapsulationId;
        }
        MIGRtpsKeyHash wire;
        memset(&wire, 0, sizeof(wire));
        ok = plugin->instance_to_keyhash != nullptr &&
             plugin->instance_to_keyhash(self->typePluginEndpointData, &wire, keySample,
                                         (QELCdrEncapsulationId)encapsulationId);
        if (!ok) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "instance to keyhash");
        } else {
            PRESCstReaderCollator_fromWireKeyHash(keyHash, wire);
        }
    }
    self->stream = saved;
    return ok;
}

QELBool PRESCstReaderCollator_getSampleKeyHashes(PRESCstReaderCollator *self, int32_t *reason, QELBool *primaryFound,
                                                 QELBool *secondaryFound, PRESCstReaderCollatorKeyHash *keyHash,
                                                 PRESCstReaderCollatorKeyHash *secondaryKeyHash,
                                                 const PRESCstReaderCollatorKeyHash *previousKeyHash,
                                                 const PRESCstReaderCollatorKeyHash *previousSecondaryKeyHash,
                                                 const PRESCstReaderCollatorRemoteWriterQueue *remoteWriterQueue,
                                                 QELBool secondaryInUse, QELBool xcdr2Accepted, QELBool batch,
                                                 QELBool keyOnly, QELBool encoded, int32_t decodeBufferSize)
{
    QELBool writerXcdr2 = remoteWriterQueue != nullptr && remoteWriterQueue->sendsXcdr2;
    int32_t encapsulation = secondaryInUse ? PRES_CST_READER_COLLATOR_ENCAPSULATION_XCDR2_BE : -1;
    /* A batch sample's data has no encapsulation header of its own: the batch's covers it. */
    const QELBool hasEncapsulationHeader = batch ? QEL_FALSE : QEL_TRUE;
    if (!PRESCstReaderCollator_serializedKeyOrSampleToKeyHash(keyHash, keyOnly, self, reason, hasEncapsulationHeader,
                                                              encapsulation, encoded, decodeBufferSize)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "serialized key/sample to keyhash");
        return QEL_FALSE;
    }
    keyHash->kind = PRESCstReaderCollator_keyHashKind(self, secondaryInUse ? QEL_TRUE : xcdr2Accepted && writerXcdr2);
    *primaryFound = QEL_TRUE;
    if (!secondaryInUse || *secondaryFound) {
        return QEL_TRUE;
    }
    if (batch && previousKeyHash != nullptr && previousSecondaryKeyHash != nullptr &&
        previousKeyHash->length == keyHash->length &&
        memcmp(previousKeyHash->value, keyHash->value, keyHash->length > 16 ? 16 : keyHash->length) == 0) {
        *secondaryKeyHash = *previousSecondaryKeyHash;
        *secondaryFound = QEL_TRUE;
        return QEL_TRUE;
    }
    PRESCstReaderCollatorKeyedEntry *keyedEntry = PRESCstReaderCollator_findKeyedEntry(self, keyHash);
    if (keyedEntry != nullptr && keyedEntry->secondaryKeyHash.length != 0) {
        memcpy(secondaryKeyHash->value, keyedEntry->secondaryKeyHash.value, 16);
        secondaryKeyHash->length = keyedEntry->secondaryKeyHash.length;
        secondaryKeyHash->kind = PRESCstReaderCollator_keyHashKind(self, QEL_FALSE);
        *secondaryFound = QEL_TRUE;
        return QEL_TRUE;
    }
    if (!PRESCstReaderCollator_serializedKeyOrSampleToKeyHash(
            secondaryKeyHash, keyOnly, self, reason, hasEncapsulationHeader,
            writerXcdr2 ? PRES_CST_READER_COLLATOR_ENCAPSULATION_XCDR2_BE : QEL_CDR_ENCAPSULATION_ID_CDR_BE, encoded,
            decodeBufferSize)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "serialized key to keyhash");
        return QEL_FALSE;
    }
    secondaryKeyHash->kind = PRESCstReaderCollator_keyHashKind(self, writerXcdr2);
    *secondaryFound = QEL_TRUE;
    if (keyedEntry != nullptr) {
        PRESCstReaderCollator_storeKeyHash(&keyedEntry->secondaryKeyHash, secondaryKeyHash);
        QELBool existed = QEL_FALSE;
        if (REDAHashedSkiplist_assertNodeEA(self->secondaryInstanceList, &existed, &keyedEntry->secondaryKeyHash, 0) ==
            nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_ASSERT_s, "secondary node");
        }
    }
    return QEL_TRUE;
}
