/*
 * What a peer puts in a DATA's inline QoS or a DATA_BATCH's sample
 * information, read by the keyed reader queue: any bytes at all. The first
 * octet chooses the reader (inline QoS, batch sample information, skipping a
 * parameter list, the key hash of a batch's last sample) and the stream's byte
 * order; the rest is the input (for a batch's last key hash: its second octet
 * splits it into the sample information and the payload). Every read must stay
 * inside the input, which the sanitizers watch.
 */

#include <stdint.h>
#include <string.h>

#include <vector>

#include "FuzzSupport.h"
#include "pres/readerqueue/Collator.h"
#include "reda/FastBufferPool.h"

namespace {

const uint32_t kSignature[4] = {1, 2, 3, 4};

/* A key type whose payloads all hash to the empty key: payload hashing is the type plug-in's, not under test. */
QELBool CollatorStoreFuzzer_deserialize(PRESTypePluginEndpointData, void **, QELBool *dropSample, QELCdrStream *,
                                        QELBool, QELBool, void *)
{
    *dropSample = QEL_TRUE;
    return QEL_TRUE;
}

QELBool CollatorStoreFuzzer_toKeyHash(PRESTypePluginEndpointData, QELCdrStream *, MIGRtpsKeyHash *keyHash, QELBool,
                                      void *)
{
    keyHash->length = 16;
    return QEL_TRUE;
}

void *CollatorStoreFuzzer_createSample(PRESTypePluginEndpointData)
{
    return new char[16]();
}

QELBool CollatorStoreFuzzer_destroySample(PRESTypePluginEndpointData, void *sample)
{
    delete[] static_cast<char *>(sample);
    return QEL_TRUE;
}

int32_t CollatorStoreFuzzer_keyKind(void)
{
    return 1;
}

PRESCstReaderCollator *CollatorStoreFuzzer_collator()
{
    static PRESTypePlugin plugin;
    memset(&plugin, 0, sizeof(plugin));
    plugin.get_key_kind = CollatorStoreFuzzer_keyKind;
    plugin.create_sample = CollatorStoreFuzzer_createSample;
    plugin.destroy_sample = CollatorStoreFuzzer_destroySample;
    plugin.deserialize = CollatorStoreFuzzer_deserialize;
    plugin.deserialize_key = CollatorStoreFuzzer_deserialize;
    plugin.serialized_sample_to_keyhash = CollatorStoreFuzzer_toKeyHash;
    PRESCstReaderCollatorProperty property;
    PRESCstReaderCollatorProperty_initialize(&property);
    property.dataRepresentationMask =
        PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR | PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR2;
    property.instanceHashBuckets = 4;
    static int reader = 0;
    PRESCstReaderCollator *collator =
        PRESCstReaderCollator_new(&property, &reader, &plugin, nullptr, nullptr, nullptr, &reader);
    if (collator == nullptr) {
        __builtin_trap();
    }
    collator->contentFilterSignature = kSignature;
    return collator;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool quiet = (FuzzSupport_quietLogs(), true);
    (void)quiet;
    static PRESCstReaderCollator *collator = CollatorStoreFuzzer_collator();
    if (size < 1) {
        return 0;
    }
    const uint8_t mode = data[0];
    /* An exact-size copy: anything read past it is caught. */
    std::vector<unsigned char> input(data + 1, data + size);
    unsigned char *bytes = input.empty() ? nullptr : input.data();
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(bytes), (int32_t)input.size());
    QELCdrStream_setEndianness(&stream, (mode & 0x80) != 0 ? 1 : 0);

    PRESCstReaderCollatorRemoteWriterQueue queue;
    memset(&queue, 0, sizeof(queue));
    queue.virtualGuid.objectId = 0x102;
    queue.lifespan.sec = 0x7FFFFFFF;
    queue.sendsXcdr2 = (mode & 0x40) != 0;
    int32_t reason = 0;
    PRESCstReaderCollatorEntry *entry =
        PRESCstReaderCollator_getCollatorEntry(collator, &reason, QEL_TRUE, QEL_FALSE, QEL_FALSE, QEL_FALSE, QEL_FALSE);
    if (entry == nullptr) {
        __builtin_trap();
    }
    switch (mode & 3) {
    case 0: {
        PRESCstReaderCollatorReceivedData received;
        memset(&received, 0, sizeof(received));
        received.stream = &stream;
        received.submessageFlags = PRES_CST_READER_COLLATOR_DATA_FLAG_INLINE_QOS | ((mode >> 2) & 0xC);
        received.inlineQosLength = (mode & 0x20) != 0 ? (int32_t)input.size() : (int32_t)input.size() / 2;
        (void)PRESCstReaderCollator_storeInlineQos(collator, &queue, entry, &reason, &received, nullptr, QEL_FALSE);
        break;
    }
    case 1: {
        collator->batchSampleInfoStream = stream;
        collator->stream = stream;
        PRESCstReaderCollatorBatch batch;
        memset(&batch, 0, sizeof(batch));
        batch.firstSn.low = 1;
        batch.serializedDataRemaining = 4096;
        PRESCstReaderCollatorSample samples[2];
        PRESCstReaderCollatorKeyHash keys[2];
        PRESCstReaderCollatorKeyHash secondary[2];
        memset(samples, 0, sizeof(samples));
        memset(keys, 0, sizeof(keys));
        memset(secondary, 0, sizeof(secondary));
        for (int i = 0; i < 64; ++i) {
            int32_t length = 0;
            int32_t change = 0;
            int cur = i & 1;
            int prev = cur ^ 1;
            memset(&samples[cur], 0, sizeof(samples[cur]));
            if (!PRESCstReaderCollator_storeBatchSampleInfo(
                    collator, entry, &samples[cur], &length, &keys[cur], &secondary[cur], &change, &batch, QEL_FALSE,
                    &queue, i > 0 ? &samples[prev] : nullptr, i > 0 ? &keys[prev] : nullptr,
                    i > 0 ? &secondary[prev] : nullptr)) {
                break;
            }
            if (length < 0 || batch.serializedDataRemaining < 0) {
                __builtin_trap();
            }
        }
        break;
    }
    case 3: {
        /* Separate exact-size copies: a read past either one is caught. */
        const size_t rest = input.empty() ? 0 : input.size() - 1;
        const size_t split = rest == 0 ? 0 : input[0] % (rest + 1);
        std::vector<unsigned char> info(input.begin() + (rest == 0 ? 0 : 1),
                                        input.begin() + (rest == 0 ? 0 : 1) + (ptrdiff_t)split);
        std::vector<unsigned char> payload(input.begin() + (rest == 0 ? 0 : 1) + (ptrdiff_t)split, input.end());
        QELCdrStream_setBuffer(&collator->batchSampleInfoStream,
                               info.empty() ? nullptr : reinterpret_cast<char *>(info.data()), (int32_t)info.size());
        QELCdrStream_setEndianness(&collator->batchSampleInfoStream, (mode & 0x80) != 0 ? 1 : 0);
        QELCdrStream_setBuffer(&collator->stream, payload.empty() ? nullptr : reinterpret_cast<char *>(payload.data()),
                               (int32_t)payload.size());
        PRESCstReaderCollatorReceivedData received;
        memset(&received, 0, sizeof(received));
        received.isBatch = QEL_TRUE;
        PRESCstReaderCollatorKeyHash keyHash;
        if (!PRESCstReaderCollator_getLastInstanceKeyHash(collator, &keyHash, &queue, &received, nullptr, QEL_FALSE) &&
            (keyHash.length != 16 || keyHash.value[0] != 0)) {
            __builtin_trap();
        }
        if (collator->stream.currentPosition != collator->stream.bufferStart ||
            collator->batchSampleInfoStream.currentPosition != collator->batchSampleInfoStream.bufferStart) {
            __builtin_trap();
        }
        break;
    }
    default:
        if (PRESCstReaderCollator_skipInlineParameters(&stream) && QELCdrStream_getRemainder(&stream) < 0) {
            __builtin_trap();
        }
        break;
    }
    REDAFastBufferPool_returnBuffer(collator->entryPool, entry);
    return 0;
}
