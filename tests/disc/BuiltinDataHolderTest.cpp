#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "cdr/StreamTestSupport.h"
#include "disc/BuiltinDataHolder.h"
#include "disc/TestPool.h"

namespace {

using Bytes = std::vector<unsigned char>;

/* A holder over test-owned entries. */
struct Holder {
    Holder(const char *classId, std::vector<DDS_Property_t> entries) : properties(std::move(entries))
    {
        DDS_PropertySeq_initialize(&holder.properties);
        DDS_BinaryPropertySeq_initialize(&holder.binary_properties);
        holder.class_id = (char *)classId;
        if (!properties.empty()) {
            DDS_PropertySeq_loan_contiguous(&holder.properties, properties.data(), (DDS_Long)properties.size(),
                                            (DDS_Long)properties.size());
        }
    }
    ~Holder()
    {
        DDS_PropertySeq_unloan(&holder.properties);
        DDS_BinaryPropertySeq_finalize(&holder.binary_properties);
    }
    std::vector<DDS_Property_t> properties;
    DDS_DataHolder_t holder;
};

struct EmptyHolder {
    EmptyHolder()
    {
        holder.class_id = nullptr;
        DDS_PropertySeq_initialize(&holder.properties);
        DDS_BinaryPropertySeq_initialize(&holder.binary_properties);
    }
    ~EmptyHolder()
    {
        DDS_PropertySeq_finalize(&holder.properties);
        DDS_BinaryPropertySeq_finalize(&holder.binary_properties);
    }
    DDS_DataHolder_t holder;
};

TEST(DISCBuiltinDataHolder, AHolderWithClassIdOnlyIsSixteenOctets)
{
    Holder held("abc", {});
    TestStream out(64);
    ASSERT_TRUE(DISCBuiltin_serializeDataHolder(nullptr, &held.holder, &out.stream, QEL_FALSE, 3, QEL_TRUE, nullptr));
    EXPECT_EQ(out.written(), (Bytes{4, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(DISCBuiltin_getDataHolderSerializedSize(&held.holder), 16u);
}

TEST(DISCBuiltinDataHolder, OnlyPropagatedPropertiesGoOut)
{
    Holder held("c",
                {{(char *)"n1", (char *)"v1", DDS_BOOLEAN_FALSE}, {(char *)"n2", (char *)"v2", DDS_BOOLEAN_FALSE}});
    TestStream out(64);
    ASSERT_TRUE(DISCBuiltin_serializeDataHolder(nullptr, &held.holder, &out.stream, QEL_FALSE, 3, QEL_TRUE, nullptr));
    EXPECT_EQ(out.written(), (Bytes{2, 0, 0, 0, 'c', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(DISCBuiltinDataHolder, AReceivedHolderLivesInOneBufferFromThePoolOrTheHeap)
{
    const std::string longValue(600, 'v');
    struct Case {
        const char *title;
        std::string value;
        bool fromPool;
    } cases[] = {{"small: token pool", "v2", true}, {"large: heap", longValue, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        for (bool bigEndian : {false, true}) {
            Holder held("DDS:Auth:PKI-DH:1.0", {{(char *)"dds.cert", (char *)"v1", DDS_BOOLEAN_TRUE},
                                                {(char *)"dds.ca", (char *)c.value.c_str(), DDS_BOOLEAN_TRUE}});
            TestStream out(1024);
            if (bigEndian)
                out.setBigEndian();
            ASSERT_TRUE(
                DISCBuiltin_serializeDataHolder(nullptr, &held.holder, &out.stream, QEL_FALSE, 3, QEL_TRUE, nullptr));
            EXPECT_EQ((uint32_t)out.offset(), DISCBuiltin_getDataHolderSerializedSize(&held.holder));

            TestPool pool(512, 1);
            TestStream in(out.written());
            if (bigEndian)
                in.setBigEndian();
            EmptyHolder back;
            ASSERT_TRUE(DISCBuiltin_deserializeDataHolder(&back.holder, pool.pool, &in.stream));
            EXPECT_EQ(in.offset(), out.offset());
            EXPECT_STREQ(back.holder.class_id, "DDS:Auth:PKI-DH:1.0");
            ASSERT_EQ(DDS_PropertySeq_get_length(&back.holder.properties), 2);
            EXPECT_EQ(DDS_PropertySeq_get_maximum(&back.holder.properties), 2);
            const DDS_Property_t *second = DDS_PropertySeq_get_reference(&back.holder.properties, 1);
            EXPECT_STREQ(second->name, "dds.ca");
            EXPECT_EQ(std::string(second->value), c.value);
            EXPECT_TRUE(DDS_PropertySeq_get_reference(&back.holder.properties, 0)->propagate);
            const uint32_t kind = *(const uint32_t *)(back.holder.class_id - 4);
            EXPECT_EQ(kind, c.fromPool ? DISC_BUILTIN_DATA_HOLDER_FROM_POOL : DISC_BUILTIN_DATA_HOLDER_FROM_HEAP);
            ASSERT_TRUE(DISCBuiltin_deleteDataHolder(pool.pool, &back.holder));
            EXPECT_EQ(back.holder.class_id, nullptr);
            /* The pool's single buffer is back. */
            void *buffer = REDAFastBufferPool_getBuffer(pool.pool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
            EXPECT_NE(buffer, nullptr);
            REDAFastBufferPool_returnBuffer(pool.pool, buffer);
        }
    }
}

/* A peer may send an empty string as a bare zero length: each reads back as the empty text, in its own room. */
TEST(DISCBuiltinDataHolder, ZeroLengthStringsReadBackAsEmptyTexts)
{
    const Bytes empty = {0, 0, 0, 0};
    const Bytes one = {1, 0, 0, 0};
    Bytes wire;
    /* the class id; one property, its name and value; one binary property, its name and no octets */
    for (const Bytes *part : {&empty, &one, &empty, &empty, &one, &empty, &empty}) {
        wire.insert(wire.end(), part->begin(), part->end());
    }
    wire.push_back(0xEE); /* what follows the holder */
    TestPool pool(256, 1);
    TestStream in(wire);
    EmptyHolder back;
    ASSERT_TRUE(DISCBuiltin_deserializeDataHolder(&back.holder, pool.pool, &in.stream));
    EXPECT_EQ(in.offset(), (int32_t)wire.size() - 1);
    EXPECT_STREQ(back.holder.class_id, "");
    ASSERT_EQ(DDS_PropertySeq_get_length(&back.holder.properties), 1);
    const DDS_Property_t *property = DDS_PropertySeq_get_reference(&back.holder.properties, 0);
    EXPECT_STREQ(property->name, "");
    EXPECT_STREQ(property->value, "");
    EXPECT_NE(property->name, property->value);
    ASSERT_EQ(DDS_BinaryPropertySeq_get_length(&back.holder.binary_properties), 1);
    DDS_BinaryProperty_t *binary = DDS_BinaryPropertySeq_get_reference(&back.holder.binary_properties, 0);
    EXPECT_STREQ(binary->name, "");
    EXPECT_EQ(DDS_OctetSeq_get_length(&binary->value), 0);
    ASSERT_TRUE(DISCBuiltin_deleteDataHolder(pool.pool, &back.holder));
    EXPECT_EQ(availableBuffers(pool.pool, 2), 1);
}

TEST(DISCBuiltinDataHolder, BinaryPropertiesRoundTripAndATruncatedHolderLeavesNothing)
{
    EmptyHolder source;
    source.holder.class_id = (char *)"k";
    DDS_BinaryProperty_t binary[1];
    binary[0].name = (char *)"b";
    DDS_OctetSeq_initialize(&binary[0].value);
    DDS_Octet octets[5] = {1, 2, 3, 4, 5};
    DDS_OctetSeq_loan_contiguous(&binary[0].value, octets, 5, 5);
    DDS_BinaryPropertySeq_loan_contiguous(&source.holder.binary_properties, binary, 1, 1);
    TestStream out(128);
    ASSERT_TRUE(DISCBuiltin_serializeDataHolder(nullptr, &source.holder, &out.stream, QEL_FALSE, 3, QEL_TRUE, nullptr));
    EXPECT_EQ((uint32_t)out.offset(), DISCBuiltin_getDataHolderSerializedSize(&source.holder));

    TestStream in(out.written());
    EmptyHolder back;
    ASSERT_TRUE(DISCBuiltin_deserializeDataHolder(&back.holder, nullptr, &in.stream));
    ASSERT_EQ(DDS_BinaryPropertySeq_get_length(&back.holder.binary_properties), 1);
    DDS_BinaryProperty_t *read = DDS_BinaryPropertySeq_get_reference(&back.holder.binary_properties, 0);
    EXPECT_STREQ(read->name, "b");
    ASSERT_EQ(DDS_OctetSeq_get_length(&read->value), 5);
    EXPECT_EQ(memcmp(DDS_OctetSeq_get_contiguous_bufferI(&read->value), octets, 5), 0);
    ASSERT_TRUE(DISCBuiltin_deleteDataHolder(nullptr, &back.holder));

    /* Every cut of the holder fails and keeps nothing (the leak checker sees a kept buffer). */
    const Bytes whole = out.written();
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        TestStream truncated(Bytes(whole.begin(), whole.begin() + cut));
        EmptyHolder partial;
        EXPECT_FALSE(DISCBuiltin_deserializeDataHolder(&partial.holder, nullptr, &truncated.stream)) << cut;
        EXPECT_EQ(partial.holder.class_id, nullptr);
    }
    DDS_BinaryPropertySeq_unloan(&source.holder.binary_properties);
    DDS_OctetSeq_unloan(&binary[0].value);
}

/*
 * A string the peer sent without its closing zero measures like any other but does not read: the holder fails after
 * its buffer was taken and its sequences lent that buffer, and must come back empty with the buffer given back.
 */
TEST(DISCBuiltinDataHolder, AStringWithoutItsZeroFailsTheHolderAndGivesItsBufferBack)
{
    EmptyHolder source;
    source.holder.class_id = (char *)"ab";
    DDS_Property_t property[1] = {{(char *)"n", (char *)"v", DDS_BOOLEAN_TRUE}};
    DDS_PropertySeq_loan_contiguous(&source.holder.properties, property, 1, 1);
    DDS_BinaryProperty_t binary[1];
    binary[0].name = (char *)"b";
    DDS_OctetSeq_initialize(&binary[0].value);
    DDS_Octet octets[2] = {9, 9};
    DDS_OctetSeq_loan_contiguous(&binary[0].value, octets, 2, 2);
    DDS_BinaryPropertySeq_loan_contiguous(&source.holder.binary_properties, binary, 1, 1);
    TestStream out(128);
    ASSERT_TRUE(DISCBuiltin_serializeDataHolder(nullptr, &source.holder, &out.stream, QEL_FALSE, 3, QEL_TRUE, nullptr));
    const Bytes whole = out.written();
    DDS_PropertySeq_unloan(&source.holder.properties);
    DDS_BinaryPropertySeq_unloan(&source.holder.binary_properties);
    DDS_OctetSeq_unloan(&binary[0].value);

    const struct {
        const char *title;
        size_t zero; /* where the string's closing zero is */
    } cases[] = {{"class id", 6}, {"property name", 17}, {"property value", 25}, {"binary property name", 37}};
    for (const auto &c : cases) {
        for (int32_t poolSize : {256, 16}) { /* the holder fits the pool's buffer, or goes to the heap */
            SCOPED_TRACE(std::string(c.title) + (poolSize == 256 ? ", pool" : ", heap"));
            ASSERT_EQ(whole.at(c.zero), 0);
            Bytes bad = whole;
            bad[c.zero] = 'X';
            TestPool pool(poolSize, 1);
            TestStream in(bad);
            EmptyHolder back;
            EXPECT_FALSE(DISCBuiltin_deserializeDataHolder(&back.holder, pool.pool, &in.stream));
            EXPECT_EQ(back.holder.class_id, nullptr);
            EXPECT_TRUE(DDS_PropertySeq_has_ownership(&back.holder.properties));
            EXPECT_TRUE(DDS_BinaryPropertySeq_has_ownership(&back.holder.binary_properties));
            /* Deleting the failed holder again is harmless. */
            EXPECT_TRUE(DISCBuiltin_deleteDataHolder(pool.pool, &back.holder));
            EXPECT_EQ(availableBuffers(pool.pool, 2), 1);
        }
    }
}

} // namespace
