#ifndef QEL_TESTS_DDS_TYPECODE_HANDBUILTTYPES_H
#define QEL_TESTS_DDS_TYPECODE_HANDBUILTTYPES_H

#include <deque>
#include <initializer_list>
#include <memory>
#include <string.h>
#include <string>
#include <vector>

#include "cdr/TypeCode.h"
#include "cdr/TypeCodeRecord.h"

/*
 * Plain TypeCode records laid out by hand, the way the factory lays them
 * out, so that the size and property walks can be tested on exact shapes
 * (including ones no creation operation makes). The records are static in
 * the TypeCode sense (not factory-owned) and live as long as the builder.
 */
class HandBuiltTypes {
public:
    struct Member {
        const char *name;
        DDS_TypeCode *type;
        uint8_t flags = QEL_CDR_TYPECODE_MEMBER_REQUIRED;
        int32_t id = -1; /* -1: the member's index */
        std::vector<int32_t> labels = {};
        uint8_t isPointer = 0;
    };

    DDS_TypeCode *primitive(DDS_TCKind kind) { return record(kind); }

    DDS_TypeCode *string(uint32_t bound, bool wide = false)
    {
        DDS_TypeCode *tc = record(wide ? DDS_TK_WSTRING : DDS_TK_STRING);
        tc->length = bound;
        return tc;
    }

    DDS_TypeCode *raw(uint32_t bound, bool keyed = false)
    {
        DDS_TypeCode *tc = record(keyed ? DDS_TK_RAW_KEYED : DDS_TK_RAW);
        tc->length = bound;
        return tc;
    }

    DDS_TypeCode *sequence(DDS_TypeCode *element, uint32_t bound)
    {
        DDS_TypeCode *tc = record(DDS_TK_SEQUENCE);
        tc->contentType = element;
        tc->length = bound;
        return tc;
    }

    DDS_TypeCode *array(DDS_TypeCode *element, std::initializer_list<uint32_t> dimensions)
    {
        DDS_TypeCode *tc = record(DDS_TK_ARRAY);
        tc->contentType = element;
        tc->dimensionCount = (uint32_t)dimensions.size();
        if (dimensions.size() == 1) {
            tc->length = *dimensions.begin();
        } else {
            dimensionArrays_.emplace_back(dimensions);
            tc->dimensions = dimensionArrays_.back().data();
        }
        return tc;
    }

    DDS_TypeCode *alias(const char *name, DDS_TypeCode *original, bool isPointer = false)
    {
        DDS_TypeCode *tc = record(DDS_TK_ALIAS);
        tc->name = text(name);
        tc->contentType = original;
        tc->isPointer = isPointer ? 1 : 0;
        return tc;
    }

    /* extensibility: 0 final, 1 extensible, 2 mutable. */
    DDS_TypeCode *structure(const char *name, int extensibility, std::initializer_list<Member> members,
                            DDS_TCKind kind = DDS_TK_STRUCT, DDS_TypeCode *base = nullptr)
    {
        DDS_TypeCode *tc = record(kind);
        setExtensibility(tc, extensibility);
        tc->name = text(name);
        tc->contentType = base;
        fillMembers(tc, members, false);
        return tc;
    }

    DDS_TypeCode *value(const char *name, int extensibility, DDS_TypeCode *base, std::initializer_list<Member> members)
    {
        return structure(name, extensibility, members, DDS_TK_VALUE, base != nullptr ? base : &QELCdrTypeCode_g_null);
    }

    DDS_TypeCode *unionType(const char *name, int extensibility, DDS_TypeCode *discriminator, int32_t defaultIndex,
                            std::initializer_list<Member> members)
    {
        DDS_TypeCode *tc = record(DDS_TK_UNION);
        setExtensibility(tc, extensibility);
        tc->name = text(name);
        tc->contentType = discriminator;
        tc->defaultIndex = defaultIndex;
        fillMembers(tc, members, true);
        return tc;
    }

    DDS_TypeCode *enumeration(const char *name, std::initializer_list<const char *> names)
    {
        DDS_TypeCode *tc = record(DDS_TK_ENUM);
        tc->name = text(name);
        memberArrays_.emplace_back(names.size());
        std::vector<DDS_TypeCode_Member> &array = memberArrays_.back();
        int32_t ordinal = 0;
        for (const char *enumerator : names) {
            DDS_TypeCode_Member &m = array[ordinal];
            memset(static_cast<void *>(&m), 0, sizeof(m));
            m.name = text(enumerator);
            m.id = 0x7FFFFFFF;
            m.bits = -1;
            m.ordinal = ordinal++;
            m.flags = QEL_CDR_TYPECODE_MEMBER_REQUIRED;
            QELCdrTypeCodeAnnotations_initialize(&m.annotations);
        }
        tc->memberCount = (uint32_t)array.size();
        tc->members = array.empty() ? nullptr : array.data();
        return tc;
    }

private:
    DDS_TypeCode *record(DDS_TCKind kind)
    {
        records_.emplace_back();
        DDS_TypeCode *tc = &records_.back();
        memset(static_cast<void *>(tc), 0, sizeof(*tc));
        tc->kind = (uint32_t)kind;
        tc->defaultIndex = -1;
        QELCdrTypeCodeAnnotations_initialize(&tc->annotations);
        return tc;
    }

    static void setExtensibility(DDS_TypeCode *tc, int extensibility)
    {
        if (extensibility == 0) {
            tc->kind |= QEL_CDR_TYPECODE_FLAG_FINAL;
        } else if (extensibility == 2) {
            tc->kind |= QEL_CDR_TYPECODE_FLAG_MUTABLE;
        }
    }

    char *text(const char *value)
    {
        texts_.emplace_back(value != nullptr ? value : "");
        return &texts_.back()[0];
    }

    void fillMembers(DDS_TypeCode *tc, std::initializer_list<Member> members, bool isUnion)
    {
        memberArrays_.emplace_back(members.size());
        std::vector<DDS_TypeCode_Member> &array = memberArrays_.back();
        int32_t i = 0;
        for (const Member &source : members) {
            DDS_TypeCode_Member &m = array[i];
            memset(static_cast<void *>(&m), 0, sizeof(m));
            m.name = text(source.name);
            m.id = isUnion ? i + 1 : (source.id >= 0 ? source.id : i);
            m.isPointer = source.isPointer;
            m.bits = -1;
            m.type = source.type;
            m.flags = source.flags;
            m.visibility = 1;
            m.representationCount = 1;
            if (isUnion) {
                m.labelCount = (uint32_t)source.labels.size();
                if (source.labels.size() == 1) {
                    m.label = source.labels[0];
                } else if (!source.labels.empty()) {
                    labelArrays_.push_back(source.labels);
                    m.labels = labelArrays_.back().data();
                }
            }
            QELCdrTypeCodeAnnotations_initialize(&m.annotations);
            ++i;
        }
        tc->memberCount = (uint32_t)array.size();
        tc->members = array.empty() ? nullptr : array.data();
    }

    std::deque<DDS_TypeCode> records_;
    std::deque<std::vector<DDS_TypeCode_Member>> memberArrays_;
    std::deque<std::vector<uint32_t>> dimensionArrays_;
    std::deque<std::vector<int32_t>> labelArrays_;
    std::deque<std::string> texts_;
};

/* The TypeCode in serialized form, in the chosen byte order; empty when it cannot be written. */
inline std::vector<unsigned char> serializeTypeCode(const DDS_TypeCode *tc, uint8_t little)
{
    std::vector<unsigned char> buffer(70000, 0);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, (char *)buffer.data(), (int32_t)buffer.size());
    QELCdrStream_setEndianness(&stream, little);
    uint32_t maximum = 0xFFFFFFFFu;
    bool ok = QELCdrTypeCode_serialize(nullptr, tc, &stream, 0, 0, 0, &maximum) != 0;
    buffer.resize(ok ? (size_t)(stream.currentPosition - stream.bufferStart) : 0);
    return buffer;
}

/* Serialized bytes held 8-aligned and viewed as a TypeCode. */
class SerializedTypeCode {
public:
    explicit SerializedTypeCode(const std::vector<unsigned char> &bytes) : storage_(bytes.size() / 8 + 2, 0)
    {
        memcpy(storage_.data(), bytes.data(), bytes.size());
    }
    DDS_TypeCode *get() { return reinterpret_cast<DDS_TypeCode *>(storage_.data()); }

private:
    std::vector<uint64_t> storage_;
};

#endif
