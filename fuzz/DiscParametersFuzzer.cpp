/*
 * The discovery parameters: GUIDs read from received bytes, and every value
 * written back as a parameter into a buffer whose size, start, byte order and
 * header form the input picks. Each round takes a control byte (value kind,
 * extended header, byte order), a room byte, then the value's bytes, read as a
 * GUID with the discovery reader (and as a sequence number). A parameter that
 * does not fit leaves the position at its header; one that fits carries its
 * id, a length that covers the value and zero padding, and its GUID reads back
 * equal.
 */

#include <stdint.h>
#include <string.h>

#include <vector>

#include "FuzzSupport.h"
#include "cdr/ParameterList.h"
#include "disc/BuiltinParameter.h"

namespace {

struct Kind {
    DISCBuiltinValueSerializer serializer;
    uint32_t octets; /* the value's length once written, before padding */
};

const Kind KINDS[] = {{DISCBuiltin_serializeGuid, 16},
                      {DISCBuiltin_serializeGuidWords, 16},
                      {DISCBuiltin_serializeUnsignedLong, 4},
                      {DISCBuiltin_serializeSequenceNumber, 8},
                      {DISCBuiltin_serializeOriginalWriterInfo, 24}};

uint32_t readWord(const char *at, bool littleEndian)
{
    const unsigned char *b = reinterpret_cast<const unsigned char *>(at);
    return littleEndian ? (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24
                        : (uint32_t)b[3] | (uint32_t)b[2] << 8 | (uint32_t)b[1] << 16 | (uint32_t)b[0] << 24;
}

uint16_t readShort(const char *at, bool littleEndian)
{
    const unsigned char *b = reinterpret_cast<const unsigned char *>(at);
    return littleEndian ? (uint16_t)(b[0] | b[1] << 8) : (uint16_t)(b[1] | b[0] << 8);
}

void writeBack(uint8_t control, uint8_t room, const DISCBuiltinOriginalWriterInfo &info)
{
    const Kind &kind = KINDS[(control & 7) % (sizeof(KINDS) / sizeof(KINDS[0]))];
    const bool extended = (control & 8) != 0;
    const bool littleEndian = (control & 16) != 0;
    const int32_t start = 4 * ((control >> 5) & 3); /* parameters before it in the list */
    const void *value = &info;
    if (kind.serializer == DISCBuiltin_serializeUnsignedLong) {
        value = &info.guid.objectId;
    } else if (kind.serializer == DISCBuiltin_serializeSequenceNumber) {
        value = &info.sn;
    }
    /* An exact-size block: a write past the room is caught. */
    std::vector<char> buffer((size_t)start + room % 48);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, buffer.empty() ? nullptr : buffer.data(), (int32_t)buffer.size());
    QELCdrStream_setEndianness(&stream, littleEndian ? 1 : 0);
    if (start > 0 && !QELCdrStream_setCurrentPositionOffset(&stream, start)) {
        return;
    }
    const uint32_t id = 0x5A;
    const QELBool written = extended ? DISCBuiltin_serializeExtendedParameter(&stream, value, kind.serializer, id,
                                                                              QEL_FALSE, 3, QEL_TRUE, nullptr, nullptr)
                                     : DISCBuiltin_serializeParameter(&stream, value, kind.serializer, (uint16_t)id,
                                                                      QEL_FALSE, 3, QEL_TRUE, nullptr, nullptr);
    const int32_t end = QELCdrStream_getCurrentPositionOffset(&stream);
    if (!written) {
        if (end != start) {
            __builtin_trap();
        }
        return;
    }
    const char *header = buffer.data() + start;
    const int32_t headerSize = extended ? 12 : 4;
    const uint32_t length = extended ? readWord(header + 8, littleEndian) : readShort(header + 2, littleEndian);
    const uint32_t writtenId = extended ? readWord(header + 4, littleEndian) : readShort(header, littleEndian);
    if (writtenId != id || (extended && readShort(header, littleEndian) != QEL_CDR_PID_EXTENDED) ||
        length < kind.octets || length > kind.octets + 7 || end != start + headerSize + (int32_t)length ||
        (end % 4) != 0) {
        __builtin_trap();
    }
    for (int32_t i = start + headerSize + (int32_t)kind.octets; i < end; ++i) {
        if (buffer[(size_t)i] != 0) {
            __builtin_trap(); /* padding leaves the process: zeros */
        }
    }
    if (kind.serializer == DISCBuiltin_serializeGuid || kind.serializer == DISCBuiltin_serializeOriginalWriterInfo) {
        QELCdrStream in;
        QELCdrStream_init(&in);
        QELCdrStream_setBuffer(&in, buffer.data() + start + headerSize, (int32_t)length);
        MIGRtpsGuid back;
        if (!DISCBuiltin_deserializeGuid(nullptr, &back, &in, QEL_FALSE, QEL_TRUE, nullptr) ||
            memcmp(&back, &info.guid, sizeof(back)) != 0) {
            __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool quiet = (FuzzSupport_quietLogs(), true);
    (void)quiet;
    /* An exact-size copy: the reader may not look past what was received. */
    std::vector<char> bytes(data, data + size);
    size_t at = 0;
    for (int round = 0; round < 64 && at + 2 <= size; ++round) {
        const uint8_t control = data[at];
        const uint8_t room = data[at + 1];
        at += 2;
        const size_t taken = size - at < 24 ? size - at : 24;
        QELCdrStream in;
        QELCdrStream_init(&in);
        QELCdrStream_setBuffer(&in, taken > 0 ? bytes.data() + at : nullptr, (int32_t)taken);
        QELCdrStream_setEndianness(&in, (control & 16) ? 1 : 0);
        DISCBuiltinOriginalWriterInfo info;
        memset(&info, 0, sizeof(info));
        const QELBool read = DISCBuiltin_deserializeGuid(nullptr, &info.guid, &in, QEL_FALSE, QEL_TRUE, nullptr);
        if (read != (taken >= 16 ? QEL_TRUE : QEL_FALSE) ||
            QELCdrStream_getCurrentPositionOffset(&in) != (read ? 16 : 0)) {
            __builtin_trap();
        }
        if (read && taken >= 24) {
            info.sn.high = (int32_t)readWord(bytes.data() + at + 16, true);
            info.sn.low = readWord(bytes.data() + at + 20, true);
        }
        writeBack(control, room, info);
        at += taken;
    }
    return 0;
}
