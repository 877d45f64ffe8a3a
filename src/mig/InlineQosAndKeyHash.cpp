#include <stdio.h>

#include "mig/Rtps.h"
#include "reda/Buffer.h"

QELBool MIGRtpsInlineQos_skip(const unsigned char **cursor, QELBool bigEndian, int32_t length)
{
    const unsigned char *in = *cursor;
    int32_t offset = 0;
    while (length - offset >= 4) {
        uint16_t id = MIGRtps_read16(in + offset, !bigEndian);
        uint16_t parameterLength = MIGRtps_read16(in + offset + 2, !bigEndian);
        offset += 4;
        if (id == MIG_RTPS_PID_SENTINEL) {
            *cursor = in + offset;
            return QEL_TRUE;
        }
        if ((parameterLength & 3u) != 0 || parameterLength > length - offset) {
            return QEL_FALSE;
        }
        offset += parameterLength;
    }
    return QEL_FALSE;
}

char *MIGRtpsKeyHash_toString(const MIGRtpsKeyHash *keyHash, REDABuffer *buffer)
{
    uint32_t n = keyHash->length;
    if (n > MIG_RTPS_KEY_HASH_MAX_LENGTH || buffer->pointer == nullptr || buffer->length < (int32_t)(2 * n + 5)) {
        return nullptr;
    }
    int written = snprintf(buffer->pointer, (size_t)buffer->length, "(%02d)", (int)n);
    for (uint32_t i = 0; i < n; ++i) {
        written += snprintf(buffer->pointer + written, (size_t)(buffer->length - written), "%02hhx", keyHash->value[i]);
    }
    buffer->length = (int32_t)(2 * n + 5);
    return buffer->pointer;
}
