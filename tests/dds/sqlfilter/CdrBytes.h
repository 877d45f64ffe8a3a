#ifndef QEL_TESTS_DDS_SQLFILTER_CDRBYTES_H
#define QEL_TESTS_DDS_SQLFILTER_CDRBYTES_H

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "cdr/Stream.h"

/*
 * Hand-written little-endian first-encoding CDR, as a remote writer would
 * send it: the encapsulation header, then values aligned from its end.
 * Optional members carry a member header (16-bit id, 16-bit length).
 */
class CdrBytes {
public:
    CdrBytes() : bytes_{0, 1, 0, 0} {}

    CdrBytes &octet(uint8_t value) { return raw(&value, 1, 1); }
    CdrBytes &int16(int16_t value) { return raw(&value, 2, 2); }
    CdrBytes &int32(int32_t value) { return raw(&value, 4, 4); }
    CdrBytes &int64(int64_t value) { return raw(&value, 8, 8); }
    CdrBytes &float32(float value) { return raw(&value, 4, 4); }
    CdrBytes &float64(double value) { return raw(&value, 8, 8); }
    CdrBytes &text(const std::string &value)
    {
        int32((int32_t)value.size() + 1);
        return raw(value.c_str(), value.size() + 1, 1);
    }
    /* A present optional long, or an absent one (length 0). */
    CdrBytes &optionalInt32(uint16_t id, const int32_t *value)
    {
        align(4);
        uint16_t header[2] = {id, (uint16_t)(value != nullptr ? 4 : 0)};
        raw(header, 4, 4);
        return value != nullptr ? int32(*value) : *this;
    }

    /* A stream positioned after the encapsulation header, as the filter receives it. */
    QELCdrStream stream() { return streamOver(bytes_); }
    /* Any bytes that start with an encapsulation header, read the same way. */
    static QELCdrStream streamOver(std::vector<char> &bytes)
    {
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, bytes.data(), (int32_t)bytes.size());
        QELCdrStream_readEncapsulationHeader(&stream);
        return stream;
    }
    size_t size() const { return bytes_.size(); }

private:
    void align(size_t alignment)
    {
        while ((bytes_.size() - 4) % alignment != 0) {
            bytes_.push_back(0);
        }
    }
    CdrBytes &raw(const void *value, size_t size, size_t alignment)
    {
        align(alignment);
        const char *p = static_cast<const char *>(value);
        bytes_.insert(bytes_.end(), p, p + size);
        return *this;
    }

    std::vector<char> bytes_;
};

/*
 * A mutable type's sample in the first encoding, little-endian (header
 * 00 03): each member behind a 16-bit id and 16-bit length, the list closed
 * by its end marker.
 */
class ParameterListBytes {
public:
    ParameterListBytes() : bytes_{0, 3, 0, 0} {}

    ParameterListBytes &int32(int32_t value) { return raw(&value, 4, 4); }
    ParameterListBytes &float64(double value) { return raw(&value, 8, 8); }
    ParameterListBytes &text(const char *value)
    {
        int32((int32_t)strlen(value) + 1);
        return raw(value, strlen(value) + 1, 1);
    }
    /* A member header whose length is filled in by end(). */
    ParameterListBytes &member(uint16_t id)
    {
        align(4);
        uint16_t header[2] = {id, 0};
        raw(header, 4, 4);
        open_ = bytes_.size();
        return *this;
    }
    ParameterListBytes &end()
    {
        align(4);
        uint16_t length = (uint16_t)(bytes_.size() - open_);
        memcpy(&bytes_[open_ - 2], &length, 2);
        return *this;
    }
    ParameterListBytes &listEnd()
    {
        align(4);
        uint16_t header[2] = {0x3F02, 0};
        return raw(header, 4, 4);
    }
    QELCdrStream stream() { return CdrBytes::streamOver(bytes_); }

private:
    void align(size_t alignment)
    {
        while ((bytes_.size() - 4) % alignment != 0) {
            bytes_.push_back(0);
        }
    }
    ParameterListBytes &raw(const void *value, size_t size, size_t alignment)
    {
        align(alignment);
        const char *p = static_cast<const char *>(value);
        bytes_.insert(bytes_.end(), p, p + size);
        return *this;
    }

    std::vector<char> bytes_;
    size_t open_ = 0;
};

#endif
