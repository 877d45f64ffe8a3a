#ifndef QEL_TESTS_DDS_DYNAMICDATA_DYNAMICDATASTREAMTESTSUPPORT_H
#define QEL_TESTS_DDS_DYNAMICDATA_DYNAMICDATASTREAMTESTSUPPORT_H

#include <string.h>

#include <vector>

#include "../typecode/TypeCodeTestSupport.h"
#include "DynamicDataSkipTestSupport.h"
#include "dds/dynamicdata/DynamicDataFront.h"
#include "dds/dynamicdata/DynamicDataStream.h"

/*
 * A stored little-endian sample in owned storage: the plain (or, for a
 * sparse type, parameter) section holds the bytes; an optional second
 * section follows at the first's end rounded up to 4.
 */
class StoredSample {
public:
    StoredSample(DDS_TypeCode *type, const std::vector<unsigned char> &first, int32_t firstFormat,
                 const std::vector<unsigned char> *second = nullptr)
        : type_(type)
    {
        DDS_DynamicDataBuffer_initialize(&buffer, nullptr);
        uint32_t secondStart = (uint32_t)((first.size() + 3) & ~size_t(3));
        uint32_t total = second != nullptr ? secondStart + (uint32_t)second->size() : (uint32_t)first.size();
        DDS_DynamicDataBuffer_ensure_capacity(&buffer, total + 1);
        memset(buffer.storage, 0, buffer.capacity);
        if (!first.empty())
            memcpy(buffer.storage, first.data(), first.size());
        buffer.sections[0].format = firstFormat;
        buffer.sections[0].endOffset = (uint32_t)first.size();
        if (second != nullptr) {
            memcpy(buffer.storage + secondStart, second->data(), second->size());
            buffer.currentSection = 2;
            buffer.sections[1].format = DDS_DYNAMIC_DATA_BUFFER_FORMAT_PARAMETER_LIST;
            buffer.sections[1].endOffset = total;
        }
        memset(&cache, 0, sizeof cache);
        cache.memberCount = -1;
    }
    ~StoredSample()
    {
        DDS_DynamicDataBuffer_free_storage(&buffer);
        if (cache.positions != nullptr)
            QELOsapiHeap_freeArray(cache.positions);
    }
    StoredSample(const StoredSample &) = delete;
    StoredSample &operator=(const StoredSample &) = delete;

    void withPositionCache() { DDS_DynamicDataCache_ensure_length(&cache, type_); }
    DDS_DynamicDataStream walker()
    {
        DDS_DynamicDataStream w;
        DDS_DynamicDataStream_initialize(&w, &buffer, type_, &cache);
        return w;
    }
    std::vector<unsigned char> stored() const
    {
        uint32_t end = buffer.sections[buffer.currentSection == 2 ? 1 : 0].endOffset;
        return std::vector<unsigned char>(buffer.storage + buffer.originOffset,
                                          buffer.storage + buffer.originOffset + end);
    }

    DDS_DynamicDataBuffer buffer;
    DDS_DynamicDataCache cache;

private:
    DDS_TypeCode *type_;
};

/* An ordinary little-endian CDR stream over a byte vector. */
struct OutputBytes {
    explicit OutputBytes(size_t size, unsigned char fill = 0xEE) : bytes(size, fill)
    {
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(bytes.data()), (int32_t)bytes.size());
    }
    std::vector<unsigned char> written() const
    {
        return std::vector<unsigned char>(bytes.begin(), bytes.begin() + (stream.currentPosition - stream.bufferStart));
    }
    std::vector<unsigned char> bytes;
    QELCdrStream stream;
};

#endif
