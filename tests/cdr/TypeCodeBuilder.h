#ifndef QEL_TESTS_CDR_TYPECODEBUILDER_H
#define QEL_TESTS_CDR_TYPECODEBUILDER_H

#include <string.h>

#include <initializer_list>
#include <vector>

#include "cdr/TypeCode.h"
#include "osapi/Heap.h"

/* Plain TypeCodes built as the factory lays them out, freed with QELCdrTypeCode_delete. */
inline QELCdrTypeCode *tcPrimitive(DDS_TCKind kind)
{
    static QELCdrTypeCode records[24];
    static bool initialized = false;
    if (!initialized) {
        for (int k = 0; k < 24; ++k) {
            memset(&records[k], 0, sizeof(records[k]));
            records[k].kind = (uint32_t)k;
            records[k].defaultIndex = -1;
            records[k].annotations.allowedDataRepresentationMask = 5;
        }
        initialized = true;
    }
    return &records[kind];
}

inline char *tcString(const char *text)
{
    if (text == nullptr) return nullptr;
    char *copy = nullptr;
    QELOsapiHeap_allocateString(&copy, strlen(text));
    memcpy(copy, text, strlen(text) + 1);
    return copy;
}

inline QELCdrTypeCode *tcNew(uint32_t kindWord, const char *name = nullptr)
{
    QELCdrTypeCode *tc = nullptr;
    QELOsapiHeap_allocateStructure(&tc, DDS_TypeCode);
    tc->kind = kindWord;
    tc->defaultIndex = -1;
    tc->name = tcString(name);
    tc->annotations.allowedDataRepresentationMask = 5;
    tc->isFactoryOwned = 1;
    return tc;
}

inline QELCdrTypeCode *tcBounded(uint32_t kind, uint32_t bound, QELCdrTypeCode *content = nullptr)
{
    QELCdrTypeCode *tc = tcNew(kind);
    tc->length = bound;
    tc->contentType = content;
    return tc;
}

inline QELCdrTypeCode *tcArray(std::initializer_list<uint32_t> dimensions, QELCdrTypeCode *element)
{
    QELCdrTypeCode *tc = tcNew(DDS_TK_ARRAY);
    tc->contentType = element;
    tc->dimensionCount = (uint32_t)dimensions.size();
    if (dimensions.size() == 1) {
        tc->length = *dimensions.begin();
    } else {
        QELOsapiHeap_allocateArray(&tc->dimensions, dimensions.size(), uint32_t);
        size_t i = 0;
        for (uint32_t d : dimensions) tc->dimensions[i++] = d;
        tc->length = *dimensions.begin();
    }
    return tc;
}

inline QELCdrTypeCodeMember *tcAddMember(QELCdrTypeCode *tc, const char *name, QELCdrTypeCode *type,
                                         uint8_t flags = QEL_CDR_TYPECODE_MEMBER_REQUIRED, int32_t id = -1)
{
    uint32_t n = tc->memberCount;
    if (n == 0) {
        QELOsapiHeap_allocateArray(&tc->members, 1, DDS_TypeCode_Member);
    } else {
        QELOsapiHeap_reallocateArray(&tc->members, n + 1, DDS_TypeCode_Member);
    }
    QELCdrTypeCodeMember *m = &tc->members[n];
    memset(m, 0, sizeof(*m));
    m->name = tcString(name);
    m->id = id >= 0 ? id : (int32_t)n;
    m->bits = -1;
    m->type = type;
    m->flags = flags;
    m->visibility = 1;
    m->representationCount = 1;
    m->annotations.allowedDataRepresentationMask = 5;
    tc->memberCount = n + 1;
    return m;
}

inline void tcSetLabels(QELCdrTypeCodeMember *m, std::initializer_list<int32_t> labels)
{
    m->labelCount = (uint32_t)labels.size();
    if (labels.size() == 1) {
        m->label = *labels.begin();
    } else if (labels.size() > 1) {
        QELOsapiHeap_allocateArray(&m->labels, labels.size(), int32_t);
        size_t i = 0;
        for (int32_t l : labels) m->labels[i++] = l;
    }
}

/* Serializes a TypeCode in the given byte order into bytes. */
inline std::vector<unsigned char> tcSerialize(const QELCdrTypeCode *tc, uint8_t little, bool *ok = nullptr)
{
    std::vector<unsigned char> buffer(70000, 0xEE);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, (char *)buffer.data(), (int32_t)buffer.size());
    QELCdrStream_setEndianness(&stream, little);
    uint32_t maximum = 0xFFFFFFFFu;
    bool result = QELCdrTypeCode_serialize(nullptr, tc, &stream, 0, 0, 0, &maximum) != 0;
    if (ok != nullptr) *ok = result;
    buffer.resize(result ? (size_t)(stream.currentPosition - stream.bufferStart) : 0);
    return buffer;
}

/* Serialized bytes viewed as a TypeCode (kept 8-aligned). */
struct SerializedTypeCode {
    explicit SerializedTypeCode(const std::vector<unsigned char> &bytes) : storage((bytes.size() + 7) / 8 + 1, 0)
    {
        memcpy(storage.data(), bytes.data(), bytes.size());
    }
    QELCdrTypeCode *get() { return (QELCdrTypeCode *)storage.data(); }
    std::vector<uint64_t> storage;
};

#endif
