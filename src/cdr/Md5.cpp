#include "cdr/Md5.h"

#include "osapi/Md5.h"

#include <string.h>

namespace {

void encodeLittleEndian(unsigned char *out, const uint32_t *in, int count)
{
    for (int i = 0; i < count; ++i) {
        out[4 * i] = (unsigned char)in[i];
        out[4 * i + 1] = (unsigned char)(in[i] >> 8);
        out[4 * i + 2] = (unsigned char)(in[i] >> 16);
        out[4 * i + 3] = (unsigned char)(in[i] >> 24);
    }
}

} // namespace

void QELCdrMD5_init(QELCdrMD5Context *context)
{
    context->bitCount[0] = 0;
    context->bitCount[1] = 0;
    context->state[0] = 0x67452301u;
    context->state[1] = 0xEFCDAB89u;
    context->state[2] = 0x98BADCFEu;
    context->state[3] = 0x10325476u;
}

void QELCdrMD5_transform(QELCdrMD5Context *context, const unsigned char block[64])
{
    QELOsapiMd5_processBlock(context->state, block);
}

void QELCdrMD5_update(QELCdrMD5Context *context, const void *data, int32_t length)
{
    if (length <= 0) {
        return;
    }
    const unsigned char *input = (const unsigned char *)data;
    uint32_t used = (context->bitCount[0] >> 3) & 0x3Fu;
    uint32_t bits = (uint32_t)length << 3;
    context->bitCount[0] += bits;
    if (context->bitCount[0] < bits) {
        context->bitCount[1] += 1;
    }
    context->bitCount[1] += (uint32_t)length >> 29;

    uint32_t room = 64u - used;
    uint32_t count = (uint32_t)length;
    uint32_t i = 0;
    if (count >= room) {
        memcpy(context->buffer + used, input, room);
        QELCdrMD5_transform(context, context->buffer);
        for (i = room; i + 63 < count; i += 64) {
            QELCdrMD5_transform(context, input + i);
        }
        used = 0;
    }
    memcpy(context->buffer + used, input + i, count - i);
}

void QELCdrMD5_final(QELCdrMD5Context *context, unsigned char digest[16])
{
    static const unsigned char kPadding[64] = {0x80};
    unsigned char bits[8];
    encodeLittleEndian(bits, context->bitCount, 2);
    uint32_t used = (context->bitCount[0] >> 3) & 0x3Fu;
    uint32_t padding = used < 56 ? 56 - used : 120 - used;
    QELCdrMD5_update(context, kPadding, (int32_t)padding);
    QELCdrMD5_update(context, bits, 8);
    encodeLittleEndian(digest, context->state, 4);
    memset(context, 0, sizeof(*context));
}

void QELCdrMD5_digest(unsigned char digest[16], const void *data, int32_t length)
{
    QELCdrMD5Context context;
    QELCdrMD5_init(&context);
    QELCdrMD5_update(&context, data, length);
    QELCdrMD5_final(&context, digest);
}

void QELCdrStream_computeMD5(const QELCdrStream *stream, unsigned char digest[16])
{
    QELCdrMD5_digest(digest, stream->bufferStart, (int32_t)(stream->currentPosition - stream->bufferStart));
}

void MIGRtpsKeyHash_computeMd5(MIGRtpsKeyHash *keyHash, const void *data, int32_t length)
{
    QELCdrMD5_digest(keyHash->value, data, length);
    keyHash->length = MIG_RTPS_KEY_HASH_MAX_LENGTH;
    keyHash->kind |= MIG_RTPS_KEY_HASH_KIND_MD5;
}

void QELCdrStream_computeKeyHash(const QELCdrStream *keyStream, uint32_t maximumKeySize, QELBool forceMd5,
                                 MIGRtpsKeyHash *keyHash)
{
    int32_t length = (int32_t)(keyStream->currentPosition - keyStream->bufferStart);
    if (maximumKeySize <= MIG_RTPS_KEY_HASH_MAX_LENGTH && !forceMd5 && length <= MIG_RTPS_KEY_HASH_MAX_LENGTH) {
        memset(keyHash->value, 0, sizeof(keyHash->value));
        if (length > 0) {
            memcpy(keyHash->value, keyStream->bufferStart, (size_t)length);
        }
    } else {
        QELCdrStream_computeMD5(keyStream, keyHash->value);
    }
    keyHash->length = MIG_RTPS_KEY_HASH_MAX_LENGTH;
}
