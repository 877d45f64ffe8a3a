#include <gtest/gtest.h>

#include "CdrLogCapture.h"
#include "StreamTestSupport.h"
#include "TypeCodeBuilder.h"
#include "cdr/TypeCode.h"
#include "reda/FastBufferPool.h"

TEST(CdrTypeCodeSerializedForm, PrimitiveInBothByteOrders)
{
    struct Case {
        uint8_t little;
        const char *bytes;
    } cases[] = {{1, "02 00 00 80 00 00"}, {0, "80 00 00 02 00 00"}};
    for (const Case &c : cases) {
        EXPECT_EQ(tcSerialize(tcPrimitive(DDS_TK_LONG), c.little), hexBytes(c.bytes));
        SerializedTypeCode tc(hexBytes(c.bytes));
        DDS_TCKind kind = 0;
        ASSERT_TRUE(QELCdrTypeCode_isSerialized(tc.get()));
        ASSERT_TRUE(QELCdrTypeCode_getKind(tc.get(), &kind));
        EXPECT_EQ(kind, DDS_TK_LONG);
        EXPECT_EQ(QELCdrTypeCode_getStreamLength(tc.get()), 6);
    }
    EXPECT_EQ(QELCdrTypeCode_getStreamLength(tcPrimitive(DDS_TK_LONG)), -1);
}

/* struct S { long x; } laid out by hand: names, member length and member TypeCode at their alignments. */
TEST(CdrTypeCodeSerializedForm, StructureLayoutAndAccessors)
{
    QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT, "S");
    tcAddMember(s, "x", tcPrimitive(DDS_TK_LONG));
    const char *little = "0A 00 00 80 24 00 00 00 02 00 00 00 53 00 00 00 01 00 00 00 14 00 00 00 02 00 00 00 78 00 "
                         "00 00 FF FF 00 00 02 00 00 80 00 00";
    const char *big = "80 00 00 0A 00 24 00 00 00 00 00 02 53 00 00 00 00 00 00 01 00 14 00 00 00 00 00 02 78 00 "
                      "00 00 FF FF 00 00 80 00 00 02 00 00";
    EXPECT_EQ(tcSerialize(s, 1), hexBytes(little));
    EXPECT_EQ(tcSerialize(s, 0), hexBytes(big));
    for (const char *bytes : {little, big}) {
        SerializedTypeCode tc(hexBytes(bytes));
        EXPECT_TRUE(QELCdrTypeCode_checkSerialized(tc.get()));
        EXPECT_STREQ(QELCdrTypeCode_getName(tc.get()), "S");
        uint32_t count = 0;
        ASSERT_TRUE(QELCdrTypeCode_getMemberCount(tc.get(), &count));
        EXPECT_EQ(count, 1u);
        EXPECT_STREQ(QELCdrTypeCode_getMemberName(tc.get(), 0), "x");
        DDS_TCKind kind = 0;
        ASSERT_TRUE(QELCdrTypeCode_getKind(QELCdrTypeCode_getMemberType(tc.get(), 0), &kind));
        EXPECT_EQ(kind, DDS_TK_LONG);
        uint8_t flags = 0;
        ASSERT_TRUE(QELCdrTypeCode_getMemberFlags(tc.get(), 0, &flags));
        EXPECT_EQ(flags, QEL_CDR_TYPECODE_MEMBER_REQUIRED);
        EXPECT_EQ(QELCdrTypeCode_getMemberType(tc.get(), 1), nullptr);
        EXPECT_EQ(QELCdrTypeCode_getMember(tc.get(), 0), nullptr);
        EXPECT_EQ(QELCdrTypeCode_getConcreteBaseType(tc.get()), &QELCdrTypeCode_g_null);
        int16_t visibility = 0;
        ASSERT_TRUE(QELCdrTypeCode_getMemberVisibility(tc.get(), 0, &visibility));
        EXPECT_EQ(visibility, 1);
    }
    int64_t length = QELCdrTypeCode_getContentStreamLength(6, s);
    EXPECT_EQ(length, 0x24);
    EXPECT_EQ(QELCdrTypeCode_getMemberStreamLength(22, s, 0), 0x14);
    QELCdrTypeCode_delete(s);
}

TEST(CdrTypeCodeSerializedForm, KeyStaysKeyAndOptionalBecomesRequired)
{
    QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "K");
    tcAddMember(s, "k", tcPrimitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_KEY | QEL_CDR_TYPECODE_MEMBER_REQUIRED);
    tcAddMember(s, "o", tcPrimitive(DDS_TK_SHORT), 0);
    SerializedTypeCode tc(tcSerialize(s, 1));
    uint8_t flags = 9;
    ASSERT_TRUE(QELCdrTypeCode_getMemberFlags(tc.get(), 0, &flags));
    EXPECT_EQ(flags, QEL_CDR_TYPECODE_MEMBER_KEY);
    ASSERT_TRUE(QELCdrTypeCode_getMemberFlags(tc.get(), 1, &flags));
    EXPECT_EQ(flags, QEL_CDR_TYPECODE_MEMBER_REQUIRED);
    int32_t extensibility = -1;
    ASSERT_TRUE(QELCdrTypeCode_getExtensibilityKind(tc.get(), &extensibility));
    EXPECT_EQ(extensibility, QEL_CDR_EXTENSIBILITY_MUTABLE);
    QELCdrTypeCode_delete(s);
}

TEST(CdrTypeCodeSerializedForm, MemberIdsAreImpliedByPosition)
{
    QELCdrTypeCode *u = tcNew(DDS_TK_UNION, "U");
    u->contentType = tcPrimitive(DDS_TK_LONG);
    tcSetLabels(tcAddMember(u, "a", tcPrimitive(DDS_TK_LONG), 0, 7), {1});
    SerializedTypeCode su(tcSerialize(u, 1));
    int32_t id = 0;
    ASSERT_TRUE(QELCdrTypeCode_getMemberId(su.get(), 0, 0, &id));
    EXPECT_EQ(id, 1);
    ASSERT_TRUE(QELCdrTypeCode_getMemberId(u, 0, 0, &id));
    EXPECT_EQ(id, 7);

    QELCdrTypeCode *base = tcNew(DDS_TK_VALUE, "B");
    base->contentType = &QELCdrTypeCode_g_null;
    for (const char *n : {"p", "q", "r"}) tcAddMember(base, n, tcPrimitive(DDS_TK_LONG));
    QELCdrTypeCode *derived = tcNew(DDS_TK_VALUE, "D");
    derived->contentType = base;
    tcAddMember(derived, "s", tcPrimitive(DDS_TK_LONG));
    for (uint8_t little : {1, 0}) {
        SerializedTypeCode sv(tcSerialize(derived, little));
        ASSERT_TRUE(QELCdrTypeCode_getMemberId(sv.get(), 0, 0, &id));
        EXPECT_EQ(id, 3);
    }
    QELCdrTypeCode_delete(u);
    QELCdrTypeCode_delete(derived);
}

TEST(CdrTypeCodeSerializedForm, MaximumSmallerThanTheTypeCodeFailsAfterTheHeader)
{
    QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT, "S");
    tcAddMember(s, "x", tcPrimitive(DDS_TK_LONG));
    TestStream t(64);
    uint32_t maximum = 41;
    EXPECT_FALSE(QELCdrTypeCode_serialize(nullptr, s, &t.stream, 0, 0, 0, &maximum));
    EXPECT_EQ(t.offset(), 4);
    EXPECT_FALSE(QELCdrTypeCode_serialize(nullptr, s, &t.stream, 0, 0, 0, nullptr));
    TestStream full(64);
    maximum = 42;
    EXPECT_TRUE(QELCdrTypeCode_serialize(nullptr, s, &full.stream, 0, 0, 0, &maximum));
    QELCdrTypeCode_delete(s);
}

TEST(CdrTypeCodeSerializedForm, CopyRefusesASmallerDestination)
{
    CdrLogCapture log;
    QELCdrTypeCode *seq = tcBounded(DDS_TK_SEQUENCE, 5, tcPrimitive(DDS_TK_OCTET));
    std::vector<unsigned char> bytes = tcSerialize(seq, 1);
    SerializedTypeCode source(bytes);
    char *small = QELCdrTypeCode_newSerializedBuffer(10);
    ASSERT_NE(small, nullptr);
    ASSERT_GT(bytes.size(), 10u);
    EXPECT_FALSE(QELCdrTypeCode_copy_stream((QELCdrTypeCode *)small, source.get()));
    EXPECT_TRUE(log.contains("dst type code size < src type code size\n"));
    char *large = QELCdrTypeCode_newSerializedBuffer(64);
    ASSERT_TRUE(QELCdrTypeCode_copy_stream((QELCdrTypeCode *)large, source.get()));
    uint32_t bound = 0;
    ASSERT_TRUE(QELCdrTypeCode_getLength((QELCdrTypeCode *)large, &bound));
    EXPECT_EQ(bound, 5u);
    EXPECT_FALSE(QELCdrTypeCode_copy_stream((QELCdrTypeCode *)large, seq));
    QELOsapiHeap_freeArray(small);
    QELOsapiHeap_freeArray(large);
    QELCdrTypeCode_delete(seq);
}

TEST(CdrTypeCodeSerializedForm, BufferCapacityAboveSixteenBitsIsRefusedNotWrapped)
{
    EXPECT_EQ(QELCdrTypeCode_newSerializedBuffer(65536 + 12), nullptr);
    EXPECT_EQ(QELCdrTypeCode_newSerializedBuffer(5), nullptr);
    char *buffer = QELCdrTypeCode_newSerializedBuffer(65535);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(QELCdrTypeCode_getStreamLength((QELCdrTypeCode *)buffer), 65535);
    QELOsapiHeap_freeArray(buffer);
}

/* A TypeCode held little-endian goes into a big-endian stream entirely big-endian. */
TEST(CdrTypeCodeSerializedForm, HeldTypeCodeIsWrittenInOneByteOrder)
{
    QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT, "S");
    tcAddMember(s, "x", tcPrimitive(DDS_TK_LONG));
    SerializedTypeCode held(tcSerialize(s, 1));
    EXPECT_EQ(tcSerialize(held.get(), 0), tcSerialize(s, 0));
    EXPECT_EQ(tcSerialize(held.get(), 1), tcSerialize(s, 1));
    /* Inside a plain record too. */
    QELCdrTypeCode *outer = tcBounded(DDS_TK_SEQUENCE, 3, held.get());
    QELCdrTypeCode *plainOuter = tcBounded(DDS_TK_SEQUENCE, 3, s);
    EXPECT_EQ(tcSerialize(outer, 0), tcSerialize(plainOuter, 0));
    outer->contentType = nullptr;
    plainOuter->contentType = nullptr;
    QELCdrTypeCode_delete(outer);
    QELCdrTypeCode_delete(plainOuter);
    QELCdrTypeCode_delete(s);
}

TEST(CdrTypeCodeSerializedForm, ReceiveKeepsTheTypeCodeInAPoolBuffer)
{
    CdrLogCapture log;
    QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT, "S");
    tcAddMember(s, "x", tcPrimitive(DDS_TK_LONG));
    std::vector<unsigned char> bytes = tcSerialize(s, 0);
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    REDAFastBufferPool *pool = REDAFastBufferPool_new(128, 8, &property);
    ASSERT_NE(pool, nullptr);
    TestStream r(bytes);
    QELCdrTypeCode *received = nullptr;
    ASSERT_TRUE(QELCdrTypeCode_deserializeTypeCode(nullptr, &received, &r.stream, pool, 0, 0, nullptr));
    EXPECT_EQ(r.offset(), 6);
    EXPECT_EQ(r.stream.byteSwap, 0);
    EXPECT_STREQ(QELCdrTypeCode_getMemberName(received, 0), "x");
    REDAFastBufferPool_returnBuffer(pool, received);

    REDAFastBufferPool *small = REDAFastBufferPool_new(16, 8, &property);
    TestStream r2(bytes);
    EXPECT_FALSE(QELCdrTypeCode_deserializeTypeCode(nullptr, &received, &r2.stream, small, 0, 0, nullptr));
    EXPECT_TRUE(log.contains("unmatched type code\n"));
    TestStream r3(bytes);
    EXPECT_FALSE(QELCdrTypeCode_deserializeTypeCode(nullptr, &received, &r3.stream, nullptr, 0, 0, nullptr));

    /* A member TypeCode whose length runs past its parent is refused before anyone reads it. */
    std::vector<unsigned char> broken = bytes;
    broken[broken.size() - 1] = 0x10;
    TestStream r4(broken);
    EXPECT_FALSE(QELCdrTypeCode_deserializeTypeCode(nullptr, &received, &r4.stream, pool, 0, 0, nullptr));
    /* A TypeCode longer than the bytes received is never copied. */
    std::vector<unsigned char> cut(bytes.begin(), bytes.end() - 4);
    TestStream r5(cut);
    EXPECT_FALSE(QELCdrTypeCode_deserializeTypeCode(nullptr, &received, &r5.stream, pool, 0, 0, nullptr));
    REDAFastBufferPool_delete(pool);
    REDAFastBufferPool_delete(small);
    QELCdrTypeCode_delete(s);
}

TEST(CdrTypeCodeSerializedForm, NestingDepthIsBounded)
{
    /* 150 sequences deep, built by hand as bytes: every level is header, length, bound. */
    const int depth = 150;
    std::vector<unsigned char> bytes;
    for (int level = 0; level < depth; ++level) {
        unsigned char header[] = {14, 0, 0, 0x80, 0, 0, 0, 0, 1, 0, 0, 0};
        bytes.insert(bytes.end(), header, header + 12);
    }
    unsigned char leaf[] = {2, 0, 0, 0x80, 0, 0};
    bytes.insert(bytes.end(), leaf, leaf + 6);
    for (int level = 0; level < depth; ++level) {
        uint16_t length = (uint16_t)(bytes.size() - (size_t)level * 12 - 6);
        memcpy(&bytes[(size_t)level * 12 + 4], &length, 2);
    }
    SerializedTypeCode tc(bytes);
    EXPECT_FALSE(QELCdrTypeCode_checkSerialized(tc.get()));
    QELBool equal = 1;
    EXPECT_FALSE(QELCdrTypeCode_equals(tc.get(), tc.get(), &equal));
    /* 20 deep is fine. */
    std::vector<unsigned char> shallow(bytes.begin() + (depth - 20) * 12, bytes.end());
    SerializedTypeCode ok(shallow);
    EXPECT_TRUE(QELCdrTypeCode_checkSerialized(ok.get()));
}

TEST(CdrTypeCodeSerializedForm, NamesWithoutTerminatorAreRefusedAndMissingNamesReadBackEmpty)
{
    QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT, "S");
    tcAddMember(s, "x", tcPrimitive(DDS_TK_LONG));
    std::vector<unsigned char> bytes = tcSerialize(s, 1);
    /* The type's name "S" sits at 12, the member's "x" at 28, each followed by its terminator. */
    for (size_t terminator : {13u, 29u}) {
        std::vector<unsigned char> broken = bytes;
        broken[terminator] = 'T';
        SerializedTypeCode tc(broken);
        EXPECT_FALSE(QELCdrTypeCode_checkSerialized(tc.get())) << terminator;
    }
    /* A type without a name is written so that it reads back, and checks, as the empty name. */
    QELCdrTypeCode *anonymous = tcNew(DDS_TK_STRUCT);
    tcAddMember(anonymous, "x", tcPrimitive(DDS_TK_LONG));
    bool ok = false;
    SerializedTypeCode tc(tcSerialize(anonymous, 1, &ok));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(QELCdrTypeCode_checkSerialized(tc.get()));
    ASSERT_NE(nullptr, QELCdrTypeCode_getName(tc.get()));
    EXPECT_STREQ("", QELCdrTypeCode_getName(tc.get()));
    QELBool equal = 0;
    ASSERT_TRUE(QELCdrTypeCode_equals(tc.get(), anonymous, &equal));
    EXPECT_TRUE(equal);
    QELCdrTypeCode_delete(s);
    QELCdrTypeCode_delete(anonymous);
}
