#include <string.h>

#include "cdr/KeyHash.h"
#include "mig/Rtps.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorInlineQosI.h"
#include "pres/readerqueue/ReaderQueueLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

QELBool PRESCstReaderCollatorKey_acceptsXcdr2(const PRESCstReaderCollator *self)
{
    return (self->property.dataRepresentationMask & PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR2) != 0;
}

/* The registered state of a key hash's instance, or null after the warning. */
PRESCstReaderCollatorInstanceEntry *PRESCstReaderCollatorKey_instance(PRESCstReaderCollator *self,
                                                                      const PRESCstReaderCollatorKeyHash *keyHash)
{
    PRESCstReaderCollatorKeyedEntry *keyedEntry = PRESCstReaderCollator_findKeyedEntry(self, keyHash);
    if (keyedEntry == nullptr || keyedEntry->instanceEntry == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_TEXT_s, "instance not found");
        return nullptr;
    }
    return keyedEntry->instanceEntry;
}

} // namespace

QELBool PRESCstReaderCollator_getKeyHash(PRESCstReaderCollatorKeyHash *keyHash,
                                         const PRESCstReaderCollatorLocalData *local, PRESCstReaderCollator *self,
                                         const PRESCstReaderCollatorRemoteWriterQueue *remoteWriterQueue,
                                         const PRESCstReaderCollatorReceivedData *data, QELBool encoded,
                                         int32_t submessageFlags, QELBool batch, int32_t decodeBufferSize)
{
    const QELBool xcdr2 = PRESCstReaderCollatorKey_acceptsXcdr2(self);
    if (local != nullptr) {
        const int32_t kind = local->keyHash.kind;
        const bool matches = xcdr2 ? (kind == PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR2 ||
                                      kind == PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR2_MD5)
                                   : kind != PRES_CST_READER_COLLATOR_KEY_HASH_KIND_NONE;
        if (matches) {
            *keyHash = local->keyHash;
            return QEL_TRUE;
        }
        MIGRtpsKeyHash wire;
        memset(&wire, 0, sizeof(wire));
        if (local->sample == nullptr || self->typePlugin->instance_to_keyhash == nullptr ||
            !self->typePlugin->instance_to_keyhash(self->typePluginEndpointData, &wire, local->sample,
                                                   xcdr2 ? (QELCdrEncapsulationId)6
                                                         : QEL_CDR_ENCAPSULATION_ID_CDR_BE)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "instance to keyhash for localData");
            return QEL_FALSE;
        }
        memset(keyHash, 0, sizeof(*keyHash));
        keyHash->length = wire.length > 16 ? 16 : wire.length;
        memcpy(keyHash->value, wire.value, keyHash->length);
        keyHash->kind = PRESCstReaderCollator_keyHashKind(self, xcdr2);
        return QEL_TRUE;
    }
    const QELBool writerXcdr2 = remoteWriterQueue != nullptr && remoteWriterQueue->sendsXcdr2;
    const QELBool secondaryInUse = self->secondaryInstanceList != nullptr && !writerXcdr2;
    if (data != nullptr && data->stream != nullptr &&
        (submessageFlags & PRES_CST_READER_COLLATOR_DATA_FLAG_INLINE_QOS) != 0) {
        /* Only the key hash is wanted: read the list into a scratch entry. */
        PRESCstReaderCollatorEntry scratch;
        memset(&scratch, 0, sizeof(scratch));
        PRESCstReaderCollatorReceivedData received = *data;
        PRESCstReaderCollatorKeyHash primary;
        PRESCstReaderCollatorKeyHash secondary;
        memset(&primary, 0, sizeof(primary));
        memset(&secondary, 0, sizeof(secondary));
        PRESCstReaderCollatorParameterContext c;
        memset(&c, 0, sizeof(c));
        c.collator = self;
        c.entry = &scratch;
        c.sample = &scratch.firstSample; /* per-sample parameters only, nothing of the collator changes */
        c.data = &received;
        c.keyHash = &primary;
        c.secondaryKeyHash = &secondary;
        c.remoteWriterQueue = const_cast<PRESCstReaderCollatorRemoteWriterQueue *>(remoteWriterQueue);
        c.littleEndian = data->stream->streamEndianness == 1;
        int32_t length = data->inlineQosLength < 0 ? 0 : data->inlineQosLength;
        if (length > data->stream->bufferLength) {
            length = data->stream->bufferLength;
        }
        PRESCstReaderCollatorParameterResult result = PRESCstReaderCollator_readParameters(
            c, reinterpret_cast<const unsigned char *>(data->stream->bufferStart), length);
        if (result != PRES_CST_READER_COLLATOR_PARAMETERS_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "deserilize inline parameters: keyhash");
            return QEL_FALSE;
        }
        if (c.primaryKnown) {
            *keyHash = primary;
            return QEL_TRUE;
        }
        if (c.secondaryKnown) {
            memset(keyHash, 0, sizeof(*keyHash));
            secondary.kind = self->property.forceMd5KeyHash ? PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR_MD5
                                                            : PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR;
            PRESCstReaderCollatorKeyedEntry *keyedEntry = PRESCstReaderCollator_findKeyedEntry(self, &secondary);
            if (keyedEntry != nullptr) {
                memcpy(keyHash->value, keyedEntry->keyHash.value, sizeof(keyHash->value));
                keyHash->length = keyedEntry->keyHash.length;
                keyHash->kind = PRESCstReaderCollator_keyHashKind(self, QEL_TRUE);
            }
            return QEL_TRUE;
        }
    }
    const int32_t dataFlag = batch ? 0x08 : PRES_CST_READER_COLLATOR_DATA_FLAG_DATA;
    const int32_t keyFlag = batch ? 0x20 : PRES_CST_READER_COLLATOR_DATA_FLAG_KEY;
    if ((submessageFlags & (dataFlag | keyFlag)) == 0) {
        memset(keyHash, 0, sizeof(*keyHash));
        keyHash->length = 16;
        return QEL_TRUE;
    }
    int32_t reason = 0;
    /* A batch sample's data has no encapsulation header of its own: the batch's covers it. */
    if (!PRESCstReaderCollator_serializedKeyOrSampleToKeyHash(keyHash, (submessageFlags & dataFlag) == 0, self, &reason,
                                                              batch ? QEL_FALSE : QEL_TRUE, secondaryInUse ? 6 : -1,
                                                              encoded, decodeBufferSize)) {
        return QEL_FALSE;
    }
    keyHash->kind = PRESCstReaderCollator_keyHashKind(self, secondaryInUse ? QEL_TRUE : xcdr2 && writerXcdr2);
    return QEL_TRUE;
}

QELBool PRESCstReaderCollator_getKey(PRESCstReaderCollator *self, int32_t *reason, void *keySample,
                                     const PRESCstReaderCollatorKeyHash *keyHash)
{
    if (self->keyKind < PRES_CST_READER_COLLATOR_KEY_KIND_SERIALIZED) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    PRESCstReaderCollatorInstanceEntry *instance = PRESCstReaderCollatorKey_instance(self, keyHash);
    if (instance == nullptr) {
        *reason = PRES_CST_READER_COLLATOR_REASON_OUT_OF_RESOURCES;
        return QEL_FALSE;
    }
    if (instance->serializedKey == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_TEXT_s, "instance has no key");
        *reason = PRES_CST_READER_COLLATOR_REASON_LIMIT;
        return QEL_FALSE;
    }
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(instance->serializedKey),
                           (int32_t)instance->serializedKeyLength);
    PRESTypePlugin *plugin = self->typePlugin;
    if (plugin->deserialize_key_sample != nullptr) {
        if (!plugin->deserialize_key_sample(self->typePluginEndpointData, keySample, &stream, QEL_TRUE, QEL_TRUE,
                                            nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "deserializeKey");
            *reason = PRES_CST_READER_COLLATOR_REASON_LIMIT;
            return QEL_FALSE;
        }
        return QEL_TRUE;
    }
    QELBool dropped = QEL_FALSE;
    void *sample = keySample;
    if (plugin->deserialize_key == nullptr || !plugin->deserialize_key(self->typePluginEndpointData, &sample, &dropped,
                                                                       &stream, QEL_TRUE, QEL_TRUE, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_DESERIALIZE_sss, "key", self->property.topicName,
                self->property.typeName);
        *reason = PRES_CST_READER_COLLATOR_REASON_LIMIT;
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESCstReaderCollator_getKeyX(PRESCstReaderCollator *self, void *key,
                                      const PRESCstReaderCollatorKeyHash *keyHash)
{
    if (self->keyKind != PRES_CST_READER_COLLATOR_KEY_KIND_HASH) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    PRESCstReaderCollatorInstanceEntry *instance = PRESCstReaderCollatorKey_instance(self, keyHash);
    if (instance == nullptr) {
        return QEL_FALSE;
    }
    if (instance->serializedKey == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_TEXT_s, "instance has no key");
        return QEL_FALSE;
    }
    const unsigned char *value = instance->keyedEntry->keyHash.value;
    unsigned char *out = static_cast<unsigned char *>(key);
    for (int word = 0; word < 4; ++word) {
        for (int i = 0; i < 4; ++i) {
            out[4 * word + i] = value[4 * word + 3 - i];
        }
    }
    return QEL_TRUE;
}
