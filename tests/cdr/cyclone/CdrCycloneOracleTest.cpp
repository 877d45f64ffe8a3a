/*
 * Cyclone DDS's serializer as an outside oracle for the CDR stream's
 * values: seeded random structures of primitives, strings, primitive
 * sequences and arrays are described to Cyclone by op codes built at run
 * time, written by both serializers in both byte orders and both encoding
 * versions, compared byte for byte, and Cyclone's bytes read back through
 * the stream's readers.
 *
 * The stream's sequence and array operations keep the version 1 layout
 * (8-byte elements aligned to 8) whatever the encoding; the interpreter
 * applies the version 2 rules itself (8-byte elements aligned to 4, a
 * length header before sequences and arrays of strings). Version 2 runs
 * therefore hold no sequences or arrays of 8-byte elements or of strings.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dds/dds.h"
#include "dds/ddsc/dds_opcodes.h"
#include "dds/ddsi/ddsi_cdrstream.h"

#include "cdr/CdrModelEncoder.h"
#include "cdr/Sequence.h"
#include "cdr/Stream.h"
#include "cdr/String.h"

namespace {

enum CycloneMemberKind {
    kCycloneOctet,
    kCycloneChar,
    kCycloneBoolean,
    kCycloneShort,
    kCycloneLong,
    kCycloneFloat,
    kCycloneLongLong,
    kCycloneDouble,
    kCycloneString,
    kCycloneSequence,
    kCycloneArray,
    kCycloneEnum,
    kCycloneStringSequence,
    kCycloneStringArray,
    kCycloneBooleanSequence,
    kCycloneMemberKinds
};

const uint32_t kCyclonePrimitiveSize[] = {1, 1, 1, 2, 4, 4, 8, 8};

struct CycloneMember {
    int kind = kCycloneOctet;
    uint32_t elementSize = 1; /* of a sequence's or array's elements */
    uint32_t count = 0;
    std::vector<unsigned char> memory; /* the value, or the elements */
    std::string text;
    std::vector<std::string> texts; /* of a string sequence or array */
    std::vector<const char *> pointers;
    size_t offset = 0; /* in the sample */
};

QELCdrPrimitiveKind cycloneElementKind(uint32_t size)
{
    return size == 1   ? QEL_CDR_PRIMITIVE_OCTET
           : size == 2 ? QEL_CDR_PRIMITIVE_UNSIGNED_SHORT
           : size == 4 ? QEL_CDR_PRIMITIVE_UNSIGNED_LONG
                       : QEL_CDR_PRIMITIVE_UNSIGNED_LONG_LONG;
}

uint32_t cycloneSubtype(uint32_t size)
{
    return size == 1   ? DDS_OP_SUBTYPE_1BY
           : size == 2 ? DDS_OP_SUBTYPE_2BY
           : size == 4 ? DDS_OP_SUBTYPE_4BY
                       : DDS_OP_SUBTYPE_8BY;
}

void cycloneFill(CdrModelRandom &random, int kind, std::vector<unsigned char> *memory, size_t bytes)
{
    memory->resize(bytes);
    if (kind == kCycloneFloat) {
        float value = (float)(int32_t)random.next() / 512.0f;
        memcpy(memory->data(), &value, 4);
    } else if (kind == kCycloneDouble) {
        double value = (double)(int64_t)random.next64() / 7.0;
        memcpy(memory->data(), &value, 8);
    } else if (kind == kCycloneBoolean) {
        (*memory)[0] = (unsigned char)random.below(2);
    } else {
        for (unsigned char &b : *memory)
            b = (unsigned char)random.next();
    }
}

std::vector<CycloneMember> cycloneMakeMembers(CdrModelRandom &random, bool version2)
{
    std::vector<CycloneMember> members(1 + random.below(10));
    for (CycloneMember &m : members) {
        m.kind = (int)random.below(kCycloneMemberKinds);
        if (version2 && (m.kind == kCycloneStringSequence || m.kind == kCycloneStringArray))
            m.kind = kCycloneString;
        if (m.kind < kCycloneString) {
            cycloneFill(random, m.kind, &m.memory, kCyclonePrimitiveSize[m.kind]);
        } else if (m.kind == kCycloneString) {
            uint32_t length = random.below(10);
            for (uint32_t i = 0; i < length; ++i)
                m.text += (char)(1 + random.below(255));
        } else if (m.kind == kCycloneSequence || m.kind == kCycloneArray) {
            m.elementSize = 1u << random.below(version2 ? 3 : 4);
            m.count = random.below(6) + (m.kind == kCycloneArray ? 1 : 0);
            cycloneFill(random, kCycloneOctet, &m.memory, (size_t)m.count * m.elementSize);
        } else if (m.kind == kCycloneEnum) {
            uint32_t value = random.below(1000);
            m.memory.resize(4);
            memcpy(m.memory.data(), &value, 4);
        } else if (m.kind == kCycloneBooleanSequence) {
            m.count = random.below(6);
            for (uint32_t i = 0; i < m.count; ++i)
                m.memory.push_back((unsigned char)random.below(2));
        } else {
            m.count = random.below(4) + (m.kind == kCycloneStringArray ? 1 : 0);
            for (uint32_t i = 0; i < m.count; ++i) {
                std::string text;
                uint32_t length = random.below(7);
                for (uint32_t c = 0; c < length; ++c)
                    text += (char)(1 + random.below(255));
                m.texts.push_back(text);
            }
            for (const std::string &text : m.texts)
                m.pointers.push_back(text.c_str());
        }
    }
    return members;
}

size_t cycloneRoundUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

/* The C layout of the sample and the ops that describe it. */
struct CycloneType {
    std::vector<uint32_t> ops;
    std::vector<uint64_t> sample; /* 8-byte aligned storage */
};

CycloneType cycloneDescribe(std::vector<CycloneMember> &members)
{
    CycloneType type;
    size_t cursor = 0;
    for (CycloneMember &m : members) {
        size_t size, alignment;
        if (m.kind < kCycloneString) {
            size = alignment = kCyclonePrimitiveSize[m.kind];
        } else if (m.kind == kCycloneString) {
            size = alignment = sizeof(char *);
        } else if (m.kind == kCycloneSequence || m.kind == kCycloneStringSequence ||
                   m.kind == kCycloneBooleanSequence) {
            size = sizeof(dds_sequence_t);
            alignment = alignof(dds_sequence_t);
        } else if (m.kind == kCycloneEnum) {
            size = alignment = 4;
        } else if (m.kind == kCycloneStringArray) {
            size = m.count * sizeof(char *);
            alignment = sizeof(char *);
        } else {
            size = (size_t)m.count * m.elementSize;
            alignment = m.elementSize;
        }
        m.offset = cycloneRoundUp(cursor, alignment);
        cursor = m.offset + size;
    }
    type.sample.assign(cycloneRoundUp(cursor, 8) / 8 + 1, 0);
    char *base = (char *)type.sample.data();
    for (CycloneMember &m : members) {
        uint32_t offset = (uint32_t)m.offset;
        switch (m.kind) {
        case kCycloneOctet:
        case kCycloneChar:
            type.ops.insert(type.ops.end(), {DDS_OP_ADR | DDS_OP_TYPE_1BY, offset});
            break;
        case kCycloneBoolean:
            type.ops.insert(type.ops.end(), {DDS_OP_ADR | DDS_OP_TYPE_BLN, offset});
            break;
        case kCycloneShort:
            type.ops.insert(type.ops.end(), {DDS_OP_ADR | DDS_OP_TYPE_2BY | DDS_OP_FLAG_SGN, offset});
            break;
        case kCycloneLong:
            type.ops.insert(type.ops.end(), {DDS_OP_ADR | DDS_OP_TYPE_4BY | DDS_OP_FLAG_SGN, offset});
            break;
        case kCycloneFloat:
            type.ops.insert(type.ops.end(), {DDS_OP_ADR | DDS_OP_TYPE_4BY | DDS_OP_FLAG_FP, offset});
            break;
        case kCycloneLongLong:
            type.ops.insert(type.ops.end(), {DDS_OP_ADR | DDS_OP_TYPE_8BY | DDS_OP_FLAG_SGN, offset});
            break;
        case kCycloneDouble:
            type.ops.insert(type.ops.end(), {DDS_OP_ADR | DDS_OP_TYPE_8BY | DDS_OP_FLAG_FP, offset});
            break;
        case kCycloneString:
            type.ops.insert(type.ops.end(), {DDS_OP_ADR | DDS_OP_TYPE_STR, offset});
            break;
        case kCycloneSequence:
            type.ops.insert(type.ops.end(), {DDS_OP_ADR | DDS_OP_TYPE_SEQ | cycloneSubtype(m.elementSize), offset});
            break;
        case kCycloneArray:
            type.ops.insert(type.ops.end(),
                            {DDS_OP_ADR | DDS_OP_TYPE_ARR | cycloneSubtype(m.elementSize), offset, m.count});
            break;
        case kCycloneEnum:
            /* Stored in 4 bytes, values up to 999. */
            type.ops.insert(type.ops.end(), {DDS_OP_ADR | DDS_OP_TYPE_ENU | (2u << DDS_OP_FLAG_SZ_SHIFT), offset, 999});
            break;
        case kCycloneStringSequence:
            type.ops.insert(type.ops.end(), {DDS_OP_ADR | DDS_OP_TYPE_SEQ | DDS_OP_SUBTYPE_STR, offset});
            break;
        case kCycloneStringArray:
            type.ops.insert(type.ops.end(), {DDS_OP_ADR | DDS_OP_TYPE_ARR | DDS_OP_SUBTYPE_STR, offset, m.count});
            break;
        case kCycloneBooleanSequence:
            type.ops.insert(type.ops.end(), {DDS_OP_ADR | DDS_OP_TYPE_SEQ | DDS_OP_SUBTYPE_BLN, offset});
            break;
        }
        if (m.kind == kCycloneStringArray) {
            if (!m.pointers.empty())
                memcpy(base + m.offset, m.pointers.data(), m.pointers.size() * sizeof(char *));
        } else if (m.kind == kCycloneStringSequence || m.kind == kCycloneBooleanSequence) {
            dds_sequence_t sequence;
            memset(&sequence, 0, sizeof(sequence));
            sequence._maximum = m.count;
            sequence._length = m.count;
            sequence._buffer = m.kind == kCycloneStringSequence ? (uint8_t *)m.pointers.data() : m.memory.data();
            sequence._release = false;
            memcpy(base + m.offset, &sequence, sizeof(sequence));
        } else if (m.kind < kCycloneString || m.kind == kCycloneArray || m.kind == kCycloneEnum) {
            if (!m.memory.empty())
                memcpy(base + m.offset, m.memory.data(), m.memory.size());
        } else if (m.kind == kCycloneString) {
            const char *text = m.text.c_str();
            memcpy(base + m.offset, &text, sizeof(text));
        } else {
            dds_sequence_t sequence;
            memset(&sequence, 0, sizeof(sequence));
            sequence._maximum = m.count;
            sequence._length = m.count;
            sequence._buffer = m.memory.data();
            sequence._release = false;
            memcpy(base + m.offset, &sequence, sizeof(sequence));
        }
    }
    type.ops.push_back(DDS_OP_RTS);
    return type;
}

std::vector<unsigned char> cycloneWrite(const CycloneType &type, bool version2, bool little)
{
    dds_ostream_t os;
    dds_ostream_init(&os, 0, version2 ? CDR_ENC_VERSION_2 : CDR_ENC_VERSION_1);
    dds_stream_write_with_byte_order(&os, (const char *)type.sample.data(), type.ops.data(),
                                     little ? DDSRT_BOSEL_LE : DDSRT_BOSEL_BE);
    std::vector<unsigned char> bytes(os.m_buffer, os.m_buffer + os.m_index);
    dds_ostream_fini(&os);
    return bytes;
}

void cycloneSetUp(QELCdrStream *s, CdrExactWindow &w, bool version2, bool little)
{
    QELCdrStream_init(s);
    QELCdrStream_setBuffer(s, (char *)w.start, (int32_t)w.size);
    s->zeroPadding = QEL_TRUE;
    QELCdrStream_setByteOrderFromEncapsulation(
        s, version2 ? (little ? QEL_CDR_ENCAPSULATION_ID_CDR2_LE : QEL_CDR_ENCAPSULATION_ID_CDR2_BE)
                    : (little ? QEL_CDR_ENCAPSULATION_ID_CDR_LE : QEL_CDR_ENCAPSULATION_ID_CDR_BE));
}

/* The maximum a string sequence or array is written and read with: its longest string and terminator. */
uint32_t cycloneLongest(const CycloneMember &m)
{
    uint32_t maximum = 1;
    for (const std::string &text : m.texts)
        maximum = std::max(maximum, (uint32_t)text.size() + 1);
    return maximum;
}

QELBool cycloneOursWrite(QELCdrStream *s, const CycloneMember &m)
{
    const unsigned char *p = m.memory.data();
    switch (m.kind) {
    case kCycloneOctet:
        return QELCdrStream_serializeOctet(s, p[0]);
    case kCycloneChar:
        return QELCdrStream_serializeChar(s, (char)p[0]);
    case kCycloneBoolean:
        return QELCdrStream_serializeBoolean(s, p[0]);
    case kCycloneShort: {
        int16_t v;
        memcpy(&v, p, 2);
        return QELCdrStream_serializeShort(s, v);
    }
    case kCycloneLong: {
        int32_t v;
        memcpy(&v, p, 4);
        return QELCdrStream_serializeLong(s, v);
    }
    case kCycloneFloat: {
        float v;
        memcpy(&v, p, 4);
        return QELCdrStream_serializeFloat(s, v);
    }
    case kCycloneLongLong: {
        int64_t v;
        memcpy(&v, p, 8);
        return QELCdrStream_serializeSignedLongLong(s, v);
    }
    case kCycloneDouble: {
        double v;
        memcpy(&v, p, 8);
        return QELCdrStream_serializeDouble(s, v);
    }
    case kCycloneString:
        return QELCdrStream_serializeString(s, m.text.c_str(), (uint32_t)m.text.size() + 1);
    case kCycloneSequence:
        return QELCdrStream_serializePrimitiveSequence(s, p, m.count, m.count, cycloneElementKind(m.elementSize));
    case kCycloneArray:
        return QELCdrStream_serializePrimitiveArray(s, p, m.count, cycloneElementKind(m.elementSize));
    case kCycloneEnum: {
        int32_t v;
        memcpy(&v, p, 4);
        return QELCdrStream_serializeEnum(s, v);
    }
    case kCycloneBooleanSequence:
        return QELCdrStream_serializePrimitiveSequence(s, p, m.count, m.count, QEL_CDR_PRIMITIVE_BOOLEAN);
    case kCycloneStringSequence:
    case kCycloneStringArray: {
        std::vector<void *> strings;
        for (const char *text : m.pointers)
            strings.push_back((void *)text);
        return m.kind == kCycloneStringSequence
                   ? QELCdrStream_serializeStringSequence(s, strings.data(), m.count, m.count, cycloneLongest(m), 0)
                   : QELCdrStream_serializeStringArray(s, strings.data(), m.count, cycloneLongest(m), 0);
    }
    }
    return QEL_FALSE;
}

/* Reads a member back; false when it fails or differs. */
bool cycloneOursRead(QELCdrStream *s, const CycloneMember &m)
{
    unsigned char value[8] = {};
    QELBool ok = QEL_FALSE;
    switch (m.kind) {
    case kCycloneOctet:
        ok = QELCdrStream_deserializeOctet(s, value);
        break;
    case kCycloneChar:
        ok = QELCdrStream_deserializeChar(s, (char *)value);
        break;
    case kCycloneBoolean:
        ok = QELCdrStream_deserializeBoolean(s, value);
        break;
    case kCycloneShort:
        ok = QELCdrStream_deserializeShort(s, (int16_t *)(void *)value);
        break;
    case kCycloneLong:
        ok = QELCdrStream_deserializeLong(s, (int32_t *)(void *)value);
        break;
    case kCycloneFloat:
        ok = QELCdrStream_deserializeFloat(s, (float *)(void *)value);
        break;
    case kCycloneLongLong:
        ok = QELCdrStream_deserializeSignedLongLong(s, (int64_t *)(void *)value);
        break;
    case kCycloneDouble:
        ok = QELCdrStream_deserializeDouble(s, (double *)(void *)value);
        break;
    case kCycloneString: {
        std::vector<char> buffer(m.text.size() + 1);
        return QELCdrStream_deserializeString(s, buffer.data(), (uint32_t)buffer.size()) &&
               std::string(buffer.data()) == m.text;
    }
    case kCycloneSequence: {
        std::vector<unsigned char> elements(m.memory.size() + 1);
        uint32_t length = 0;
        return QELCdrStream_deserializePrimitiveSequence(s, elements.data(), &length, m.count,
                                                         cycloneElementKind(m.elementSize)) &&
               length == m.count && std::equal(m.memory.begin(), m.memory.end(), elements.begin());
    }
    case kCycloneArray: {
        std::vector<unsigned char> elements(m.memory.size());
        return QELCdrStream_deserializePrimitiveArray(s, elements.data(), m.count, cycloneElementKind(m.elementSize)) &&
               elements == m.memory;
    }
    case kCycloneEnum:
        ok = QELCdrStream_deserializeEnum(s, (int32_t *)(void *)value);
        break;
    case kCycloneBooleanSequence: {
        std::vector<unsigned char> elements(m.count + 1);
        uint32_t length = 0;
        return QELCdrStream_deserializePrimitiveSequence(s, elements.data(), &length, m.count,
                                                         QEL_CDR_PRIMITIVE_BOOLEAN) &&
               length == m.count && std::equal(m.memory.begin(), m.memory.end(), elements.begin());
    }
    case kCycloneStringSequence:
    case kCycloneStringArray: {
        std::vector<void *> strings(m.count + 1, nullptr);
        uint32_t length = m.count;
        bool same =
            m.kind == kCycloneStringSequence
                ? QELCdrStream_deserializeStringSequence(s, strings.data(), &length, m.count, cycloneLongest(m), 0,
                                                         QEL_TRUE)
                : QELCdrStream_deserializeStringArray(s, strings.data(), m.count, cycloneLongest(m), 0, QEL_TRUE);
        same = same && length == m.count;
        for (uint32_t i = 0; same && i < m.count; ++i)
            same = m.texts[i] == (const char *)strings[i];
        QELCdrType_finalizeStringArray(strings.data(), m.count, 0);
        return same;
    }
    }
    return ok && memcmp(value, m.memory.data(), m.memory.size()) == 0;
}

} // namespace

TEST(CdrCycloneOracle, RandomStructuresAreWrittenAsCycloneWritesThemAndReadBack)
{
    int compared = 0;
    for (uint32_t seed = 1; seed <= 600; ++seed) {
        CdrModelRandom random(seed);
        bool version2 = random.chance(50);
        bool little = random.chance(50);
        std::vector<CycloneMember> members = cycloneMakeMembers(random, version2);
        CycloneType type = cycloneDescribe(members);
        std::vector<unsigned char> expected = cycloneWrite(type, version2, little);
        SCOPED_TRACE(testing::Message() << "seed " << seed << " version2 " << version2 << " little " << little);

        CdrExactWindow out(nullptr, expected.size(), seed % 8);
        QELCdrStream s;
        cycloneSetUp(&s, out, version2, little);
        for (size_t i = 0; i < members.size(); ++i)
            ASSERT_TRUE(cycloneOursWrite(&s, members[i])) << "member " << i;
        EXPECT_EQ(QELCdrStream_getCurrentPositionOffset(&s), (int32_t)expected.size());
        ASSERT_EQ(std::vector<unsigned char>(out.start, out.start + out.size), expected);

        CdrExactWindow in(expected.data(), expected.size(), (seed + 1) % 8);
        QELCdrStream r;
        cycloneSetUp(&r, in, version2, little);
        r.zeroPadding = QEL_FALSE;
        for (size_t i = 0; i < members.size(); ++i)
            EXPECT_TRUE(cycloneOursRead(&r, members[i])) << "member " << i;
        EXPECT_EQ(QELCdrStream_getCurrentPositionOffset(&r), (int32_t)expected.size());
        ++compared;
    }
    EXPECT_EQ(compared, 600);
}
