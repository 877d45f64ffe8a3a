#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "cdr/StreamTestSupport.h"
#include "disc/BuiltinDataHolder.h"

namespace {

using Bytes = std::vector<unsigned char>;

/* A little-endian stream over a heap copy of exactly the given octets, so a read past them is caught. */
struct ExactStream {
    explicit ExactStream(const Bytes &input) : bytes(new unsigned char[input.size() + 1])
    {
        memcpy(bytes.get(), input.data(), input.size());
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, (char *)bytes.get(), (int32_t)input.size());
    }
    int32_t offset() const { return (int32_t)(stream.currentPosition - stream.bufferStart); }
    std::unique_ptr<unsigned char[]> bytes;
    QELCdrStream stream;
};

/* A caller's 8-aligned buffer of exactly size octets, with a linear manager over it. */
struct CallerBuffer {
    explicit CallerBuffer(uint32_t octets) : words((octets + 7u) / 8u), size(octets)
    {
        manager = {(int32_t)octets, (char *)words.data(), (char *)words.data(), 0};
    }
    char *start() { return (char *)words.data(); }
    const char *end() { return start() + size; }
    bool holds(const void *p) { return (const char *)p >= start() && (const char *)p < end(); }
    std::vector<uint64_t> words;
    uint32_t size;
    REDABufferManager manager;
};

struct Received {
    Received()
    {
        holder.class_id = nullptr;
        DDS_PropertySeq_initialize(&holder.properties);
        DDS_BinaryPropertySeq_initialize(&holder.binary_properties);
    }
    ~Received()
    {
        /* Whatever was loaned lives in the caller's buffer. */
        if (!DDS_PropertySeq_has_ownership(&holder.properties))
            DDS_PropertySeq_unloan(&holder.properties);
        if (!DDS_BinaryPropertySeq_has_ownership(&holder.binary_properties))
            DDS_BinaryPropertySeq_unloan(&holder.binary_properties);
        DDS_PropertySeq_finalize(&holder.properties);
        DDS_BinaryPropertySeq_finalize(&holder.binary_properties);
    }
    DDS_DataHolder_t holder;
};

void word(Bytes &out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((unsigned char)(value >> (8 * i)));
}

void text(Bytes &out, const std::string &s)
{
    word(out, (uint32_t)s.size() + 1u);
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
    while (out.size() % 4u != 0u)
        out.push_back(0);
}

/* class_id "id", properties {"n1","v1"}, {"name2",""}, binary property "b" = 01 02 03. */
Bytes sampleHolder()
{
    Bytes out;
    text(out, "id");
    word(out, 2);
    text(out, "n1");
    text(out, "v1");
    text(out, "name2");
    text(out, "");
    word(out, 1);
    text(out, "b");
    word(out, 3);
    out.insert(out.end(), {1, 2, 3});
    return out;
}

TEST(DISCBuiltinDataHolderCarve, PointersAreCarvedFromTheStreamIntoTheCallersBufferThenFilled)
{
    const Bytes wire = sampleHolder();
    ExactStream measure(wire);
    uint32_t size = 0;
    ASSERT_TRUE(DISCBuiltin_getDataHolderDeserializedSize(&size, &measure.stream));
    CallerBuffer buffer(size);
    memset(buffer.start(), 0xA5, size);

    ExactStream in(wire);
    Received received;
    DDS_DataHolder_t &h = received.holder;
    ASSERT_TRUE(
        DISCBuiltin_initializeDataHolderDeserializationBufferPointersFromStream(&h, &in.stream, &buffer.manager));
    EXPECT_EQ(in.offset(), (int32_t)wire.size());
    EXPECT_EQ(h.class_id, buffer.start() + 4);
    ASSERT_EQ(DDS_PropertySeq_get_maximum(&h.properties), 2);
    ASSERT_EQ(DDS_PropertySeq_get_length(&h.properties), 2);
    DDS_Property_t *first = DDS_PropertySeq_get_reference(&h.properties, 0);
    DDS_Property_t *second = DDS_PropertySeq_get_reference(&h.properties, 1);
    EXPECT_EQ(((char *)first - buffer.start()) % 8, 0);
    /* Names and values follow the entries in stream order, each with room for its zero. */
    const char *expected = (const char *)(second + 1);
    for (const char *p : {first->name, first->value, second->name, second->value}) {
        EXPECT_EQ(p, expected);
        expected += p == second->value ? 1 : (p == second->name ? 6 : 3);
    }
    ASSERT_EQ(DDS_BinaryPropertySeq_get_length(&h.binary_properties), 1);
    DDS_BinaryProperty_t *binary = DDS_BinaryPropertySeq_get_reference(&h.binary_properties, 0);
    EXPECT_EQ(((char *)binary - buffer.start()) % 8, 0);
    EXPECT_TRUE(buffer.holds(binary->name));
    EXPECT_EQ(DDS_OctetSeq_get_maximum(&binary->value), 3);
    EXPECT_TRUE(buffer.holds(DDS_OctetSeq_get_contiguous_bufferI(&binary->value)));
    EXPECT_LE((uint32_t)(buffer.manager.currentPosition - buffer.start()), size);

    in.stream.currentPosition = in.stream.bufferStart;
    ASSERT_TRUE(DISCBuiltin_deserializeDataHolderNoAlloc(&h, &in.stream, buffer.end()));
    EXPECT_EQ(in.offset(), (int32_t)wire.size());
    EXPECT_STREQ(h.class_id, "id");
    EXPECT_STREQ(first->name, "n1");
    EXPECT_STREQ(first->value, "v1");
    EXPECT_STREQ(second->name, "name2");
    EXPECT_STREQ(second->value, "");
    EXPECT_TRUE(first->propagate && second->propagate);
    EXPECT_STREQ(binary->name, "b");
    ASSERT_EQ(DDS_OctetSeq_get_length(&binary->value), 3);
    EXPECT_EQ(memcmp(DDS_OctetSeq_get_contiguous_bufferI(&binary->value), "\1\2\3", 3), 0);
}

TEST(DISCBuiltinDataHolderCarve, HostileCountsAndLengthsAreRefusedInsideTheStreamAndTheBuffer)
{
    /* Counts whose entry arrays wrap 32 bits to a few octets. */
    const uint32_t wrapsProperties = (uint32_t)(0x100000000ull / sizeof(DDS_Property_t) + 1u);
    const uint32_t wrapsBinary = (uint32_t)(0x100000000ull / sizeof(DDS_BinaryProperty_t) + 1u);
    struct Case {
        const char *title;
        Bytes wire;
    } cases[] = {
        {"class_id length past the stream",
         [] {
             Bytes b;
             word(b, 0xFFFFFFF0u);
             b.push_back('a');
             return b;
         }()},
        {"property count past the buffer",
         [] {
             Bytes b;
             text(b, "c");
             word(b, 0x7FFFFFFFu);
             return b;
         }()},
        {"property count wrapping 32 bits",
         [&] {
             Bytes b;
             text(b, "c");
             word(b, wrapsProperties);
             return b;
         }()},
        {"binary count wrapping 32 bits",
         [&] {
             Bytes b;
             text(b, "c");
             word(b, 0);
             word(b, wrapsBinary);
             return b;
         }()},
        {"property count past the stream",
         [] {
             Bytes b;
             text(b, "c");
             word(b, 2);
             text(b, "n");
             return b;
         }()},
        {"name length past the stream",
         [] {
             Bytes b;
             text(b, "c");
             word(b, 1);
             word(b, 0x40000000u);
             b.push_back('n');
             return b;
         }()},
        {"binary value count past the stream",
         [] {
             Bytes b;
             text(b, "c");
             word(b, 0);
             word(b, 1);
             text(b, "b");
             word(b, 0x7FFFFFFFu);
             return b;
         }()},
        {"cut inside the count",
         [] {
             Bytes b;
             text(b, "c");
             b.push_back(1);
             return b;
         }()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        ExactStream in(c.wire);
        CallerBuffer buffer(64);
        Received received;
        EXPECT_FALSE(DISCBuiltin_initializeDataHolderDeserializationBufferPointersFromStream(
            &received.holder, &in.stream, &buffer.manager));
        EXPECT_LE(in.offset(), (int32_t)c.wire.size());
        EXPECT_LE(buffer.manager.currentPosition, buffer.end());
    }
}

TEST(DISCBuiltinDataHolderCarve, EntryReadersStayInsideTheRoomTheyWereGiven)
{
    /* Room carved for a shorter stream than the one read: the reader refuses, never writes past. */
    struct Case {
        const char *title;
        Bytes wire;
        uint32_t nameRoom;
        DDS_Long valueRoom;
        bool ok;
    } cases[] = {
        {"fits exactly",
         [] {
             Bytes b;
             text(b, "abc");
             word(b, 3);
             b.insert(b.end(), {7, 8, 9});
             return b;
         }(),
         4, 3, true},
        {"name longer than its room",
         [] {
             Bytes b;
             text(b, "abcdefg");
             word(b, 1);
             b.push_back(7);
             return b;
         }(),
         4, 3, false},
        {"value count beyond its carved maximum",
         [] {
             Bytes b;
             text(b, "abc");
             word(b, 5);
             b.insert(b.end(), {1, 2, 3, 4, 5});
             return b;
         }(),
         4, 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        std::unique_ptr<char[]> name(new char[c.nameRoom]);
        std::unique_ptr<DDS_Octet[]> octets(new DDS_Octet[(size_t)c.valueRoom]);
        DDS_BinaryProperty_t binary;
        binary.name = name.get();
        DDS_OctetSeq_initialize(&binary.value);
        ASSERT_TRUE(DDS_OctetSeq_loan_contiguous(&binary.value, octets.get(), 0, c.valueRoom));
        ExactStream in(c.wire);
        EXPECT_EQ(DISCBuiltin_deserializeBinaryProperty(&in.stream, &binary, name.get() + c.nameRoom) != 0, c.ok);
        if (c.ok) {
            EXPECT_STREQ(binary.name, "abc");
            EXPECT_EQ(DDS_OctetSeq_get_length(&binary.value), 3);
            EXPECT_EQ(in.offset(), (int32_t)c.wire.size());
        }
        DDS_OctetSeq_unloan(&binary.value);
    }

    /* A property's value is bounded by the same end as its name. */
    char room[8];
    DDS_Property_t property = {room, room + 4, DDS_BOOLEAN_FALSE};
    Bytes fits;
    text(fits, "ab");
    text(fits, "xyz");
    ExactStream good(fits);
    ASSERT_TRUE(DISCBuiltin_deserializeProperty(&good.stream, &property, room + sizeof room));
    EXPECT_STREQ(property.name, "ab");
    EXPECT_STREQ(property.value, "xyz");
    EXPECT_TRUE(property.propagate);
    Bytes tooLong;
    text(tooLong, "ab");
    text(tooLong, "wxyz");
    ExactStream bad(tooLong);
    EXPECT_FALSE(DISCBuiltin_deserializeProperty(&bad.stream, &property, room + sizeof room));
}

TEST(DISCBuiltinDataHolderCarve, TheContentReaderRefusesMoreEntriesThanWereCarved)
{
    Bytes oneProperty;
    text(oneProperty, "c");
    word(oneProperty, 1);
    text(oneProperty, "n");
    text(oneProperty, "v");
    word(oneProperty, 0);
    ExactStream carve(oneProperty);
    CallerBuffer buffer(64);
    Received received;
    ASSERT_TRUE(DISCBuiltin_initializeDataHolderDeserializationBufferPointersFromStream(&received.holder, &carve.stream,
                                                                                        &buffer.manager));
    Bytes twoProperties;
    text(twoProperties, "c");
    word(twoProperties, 2);
    text(twoProperties, "n");
    text(twoProperties, "v");
    text(twoProperties, "n");
    text(twoProperties, "v");
    word(twoProperties, 0);
    ExactStream in(twoProperties);
    EXPECT_FALSE(DISCBuiltin_deserializeDataHolderNoAlloc(&received.holder, &in.stream, buffer.end()));
    EXPECT_EQ(DDS_PropertySeq_get_length(&received.holder.properties), 1);
}

} // namespace
