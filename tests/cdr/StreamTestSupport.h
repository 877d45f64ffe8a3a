#ifndef QEL_TESTS_CDR_STREAMTESTSUPPORT_H
#define QEL_TESTS_CDR_STREAMTESTSUPPORT_H

#include <string.h>

#include <string>
#include <vector>

#include "cdr/Stream.h"

/* A stream over a buffer it owns, pre-filled with a marker so that untouched padding is visible. */
struct TestStream {
    explicit TestStream(int32_t length, unsigned char fill = 0xEE, QELBool zeroPadding = QEL_TRUE)
        : bytes((size_t)length + 16, fill)
    {
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, (char *)bytes.data(), length);
        stream.zeroPadding = zeroPadding;
    }
    /* Over given bytes, for reading. */
    explicit TestStream(const std::vector<unsigned char> &input) : bytes(input)
    {
        bytes.resize(input.size() + 16, 0xEE);
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, (char *)bytes.data(), (int32_t)input.size());
    }
    void setBigEndian() { QELCdrStream_setEndianness(&stream, 0); }
    std::vector<unsigned char> written() const
    {
        return std::vector<unsigned char>(bytes.begin(), bytes.begin() + (stream.currentPosition - stream.bufferStart));
    }
    int32_t offset() const { return (int32_t)(stream.currentPosition - stream.bufferStart); }

    std::vector<unsigned char> bytes;
    QELCdrStream stream;
};

inline std::vector<unsigned char> hexBytes(const char *text)
{
    std::vector<unsigned char> out;
    std::string digits;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p != ' ') digits += *p;
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back((unsigned char)std::stoul(digits.substr(i, 2), nullptr, 16));
    }
    return out;
}

#endif
