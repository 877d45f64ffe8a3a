#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "cdr/StreamTestSupport.h"
#include "disc/BuiltinVariableCodec.h"
#include "disc/DISCLog.h"
#include "disc/TestPool.h"
#include "support/ModuleLogCapture.h"

namespace {

using Bytes = std::vector<unsigned char>;
using VariableLogCapture = ModuleLogCapture<&DISCLog_g_masks, DISCLog_setMasks, false>;

/* A pool of a fixed number of buffers of one size, deleted with the fixture. */
TEST(DISCBuiltinVariableCodec, PartitionNamesGoOutAsStringsAndComeBackJoined)
{
    struct Case {
        const char *title;
        const char *names;
        Bytes expected;
    } cases[] = {
        {"A,BC", "A,BC", {2, 0, 0, 0, 2, 0, 0, 0, 'A', 0, 0, 0, 3, 0, 0, 0, 'B', 'C', 0}},
        {"leading comma", ",x", {2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'x', 0}},
        {"one name", "abc", {1, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 0}},
    };
    TestPool pool(64, 4);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        char held[64];
        strcpy(held, c.names);
        const PRESPartitionQosPolicy partition = {64, (DDS_Long)strlen(held), held};
        TestStream out(64);
        ASSERT_TRUE(
            DISCBuiltin_serializePartitionQosPolicy(nullptr, &partition, &out.stream, QEL_FALSE, 3, QEL_TRUE, nullptr));
        EXPECT_EQ(out.written(), c.expected);
        TestStream in(c.expected);
        PRESPartitionQosPolicy back = {};
        ASSERT_TRUE(
            DISCBuiltin_deserializePartitionQosPolicy(pool.pool, &back, &in.stream, QEL_FALSE, QEL_TRUE, nullptr));
        EXPECT_STREQ(back.buffer, c.names);
        EXPECT_EQ(back.length, (DDS_Long)strlen(c.names));
        REDAFastBufferPool_returnBuffer(pool.pool, back.buffer);
    }
}

TEST(DISCBuiltinVariableCodec, ReceivedPartitionsStayInsideTheirBuffer)
{
    struct Case {
        const char *title;
        Bytes input;
        bool ok;
        const char *held;
    } cases[] = {
        {"no names", {0, 0, 0, 0}, true, ""},
        {"a name of length 0 is malformed", {2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'x', 0}, false, nullptr},
        {"a name longer than the buffer",
         {1, 0, 0, 0, 9, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0},
         false,
         nullptr},
        {"names that fill the buffer exactly",
         {2, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 0, 4, 0, 0, 0, 'd', 'e', 'f', 0},
         true,
         "abc,def"},
        {"a count past the data", {3, 0, 0, 0, 2, 0, 0, 0, 'a', 0}, false, nullptr},
        /* Held joined, either would stand for other names than the peer's. */
        {"a name holding a comma", {1, 0, 0, 0, 4, 0, 0, 0, 'a', ',', 'b', 0}, false, nullptr},
        {"a name with a zero before its end",
         {2, 0, 0, 0, 4, 0, 0, 0, 'a', 0, 'b', 0, 2, 0, 0, 0, 'c', 0},
         false,
         nullptr},
        {"a name whose last octet is no zero", {1, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'}, true, "a"},
    };
    TestPool pool(8, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        TestStream in(c.input);
        PRESPartitionQosPolicy back = {};
        EXPECT_EQ(DISCBuiltin_deserializePartitionQosPolicy(pool.pool, &back, &in.stream, QEL_FALSE, QEL_TRUE, nullptr),
                  c.ok);
        ASSERT_NE(back.buffer, nullptr);
        EXPECT_LE(back.length, back.maximum);
        if (c.held != nullptr) {
            EXPECT_STREQ(back.buffer, c.held);
        }
        REDAFastBufferPool_returnBuffer(pool.pool, back.buffer);
    }
}

TEST(DISCBuiltinVariableCodec, OctetSequencesReadIntoPoolBuffersOfBoundedSize)
{
    TestPool pool(4, 1);
    VariableLogCapture log;
    DISCBuiltinValueDeserializer readers[] = {DISCBuiltin_deserializeUserDataQosPolicy,
                                              DISCBuiltin_deserializeGroupDataQosPolicy,
                                              DISCBuiltin_deserializeTopicDataQosPolicy};
    for (DISCBuiltinValueDeserializer read : readers) {
        TestStream fits(Bytes{3, 0, 0, 0, 7, 8, 9});
        PRESSequenceOctet data = {};
        ASSERT_TRUE(read(pool.pool, &data, &fits.stream, QEL_FALSE, QEL_TRUE, nullptr));
        EXPECT_EQ(data.length, 3);
        EXPECT_EQ(Bytes(data.buffer, data.buffer + 3), (Bytes{7, 8, 9}));
        /* The pool's only buffer is taken: the next read has none. */
        TestStream again(Bytes{1, 0, 0, 0, 1});
        PRESSequenceOctet second = {};
        EXPECT_FALSE(read(pool.pool, &second, &again.stream, QEL_FALSE, QEL_TRUE, nullptr));
        EXPECT_TRUE(log.contains("out of buffers"));
        REDAFastBufferPool_returnBuffer(pool.pool, data.buffer);

        TestStream tooLong(Bytes{9, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        data = {};
        EXPECT_FALSE(read(pool.pool, &data, &tooLong.stream, QEL_FALSE, QEL_TRUE, nullptr));
        EXPECT_TRUE(log.contains("unmatched max length in sequence: 8"));
        REDAFastBufferPool_returnBuffer(pool.pool, data.buffer);
        EXPECT_FALSE(read(nullptr, &data, &tooLong.stream, QEL_FALSE, QEL_TRUE, nullptr));
        EXPECT_TRUE(log.contains("unmatched max length in sequence: 0"));
    }
    const DDS_Octet octets[3] = {1, 2, 3};
    const PRESSequenceOctet held = {2, 3, (DDS_Octet *)octets};
    TestStream out(16);
    EXPECT_FALSE(
        DISCBuiltin_serializeOctetSequenceQosPolicy(nullptr, &held, &out.stream, QEL_FALSE, 3, QEL_TRUE, nullptr));
}

TEST(DISCBuiltinVariableCodec, EntityNamesHoldAtMost255Characters)
{
    TestPool pool(256, 2);
    for (size_t characters : {size_t(255), size_t(256)}) {
        SCOPED_TRACE(characters);
        const std::string name(characters, 'n');
        const PRESEntityNameQosPolicy policy = {(char *)name.c_str(), (char *)"role"};
        TestStream out(600);
        const bool fits = characters == 255;
        EXPECT_EQ(DISCBuiltin_serializeEntityNameQosPolicyName(nullptr, &policy, &out.stream, QEL_FALSE, 3, QEL_TRUE,
                                                               nullptr),
                  fits);
        if (fits) {
            TestStream in(out.written());
            PRESEntityNameQosPolicy back = {};
            ASSERT_TRUE(DISCBuiltin_deserializeEntityNameQosPolicyName(pool.pool, &back, &in.stream, QEL_FALSE,
                                                                       QEL_TRUE, nullptr));
            EXPECT_EQ(std::string(back.name), name);
            REDAFastBufferPool_returnBuffer(pool.pool, back.name);
        }
    }
    /*
     * A received name of 257 octets is read past and left absent, its buffer given back (the pool's two buffers are
     * there for the next two); one whose string does not end within the value fails; an absent one writes nothing.
     */
    Bytes tooLong = {1, 1, 0, 0};
    tooLong.insert(tooLong.end(), 257, 'x');
    tooLong.back() = 0;
    tooLong.insert(tooLong.end(), 3, 0);
    TestStream in(tooLong);
    PRESEntityNameQosPolicy back = {};
    EXPECT_TRUE(
        DISCBuiltin_deserializeEntityNameQosPolicyRole(pool.pool, &back, &in.stream, QEL_FALSE, QEL_TRUE, nullptr));
    EXPECT_EQ(back.role_name, nullptr);
    EXPECT_EQ(in.offset(), 4 + 257);
    for (size_t cut : {size_t(4 + 256), size_t(4 + 100)}) {
        Bytes broken(tooLong.begin(), tooLong.begin() + (long)cut);
        broken.back() = 'x';
        TestStream cutIn(broken);
        PRESEntityNameQosPolicy partial = {};
        EXPECT_FALSE(DISCBuiltin_deserializeEntityNameQosPolicyRole(pool.pool, &partial, &cutIn.stream, QEL_FALSE,
                                                                    QEL_TRUE, nullptr));
        if (partial.role_name != nullptr)
            REDAFastBufferPool_returnBuffer(pool.pool, partial.role_name);
    }
    const PRESEntityNameQosPolicy absent = {nullptr, nullptr};
    TestStream out(8);
    EXPECT_TRUE(
        DISCBuiltin_serializeEntityNameQosPolicyRole(nullptr, &absent, &out.stream, QEL_FALSE, 3, QEL_TRUE, nullptr));
    EXPECT_EQ(out.offset(), 0);
    EXPECT_EQ(DISCBuiltin_getEntityNameQosPolicyMaxSize(0), 4u + 4u + 520u);
}

PRESProperty kEntries[3] = {{(char *)"a", (char *)"1", QEL_FALSE},
                            {(char *)"bb", (char *)"22", QEL_TRUE},
                            {(char *)"c", (char *)"3", QEL_FALSE}};

TEST(DISCBuiltinVariableCodec, PropertiesSendPropagatedEntriesAndDataTagsAll)
{
    const PRESPropertyQosPolicy list = {3, 3, kEntries, 0, 0, nullptr};
    const uint32_t bound = DISCBuiltin_getPropertyQosPolicyMaxSize(0, 3, 100);
    TestStream properties(128);
    ASSERT_TRUE(
        DISCBuiltin_serializePropertyList((void *)&bound, &list, &properties.stream, QEL_FALSE, 3, QEL_TRUE, nullptr));
    EXPECT_EQ(properties.written(), (Bytes{1, 0, 0, 0, 3, 0, 0, 0, 'b', 'b', 0, 0, 3, 0, 0, 0, '2', '2', 0}));
    TestStream tags(128);
    ASSERT_TRUE(DISCBuiltin_serializeDataTags((void *)&bound, &list, &tags.stream, QEL_FALSE, 3, QEL_TRUE, nullptr));
    EXPECT_EQ(tags.written()[0], 3);

    /* The bound covers the whole value: a tight one fails, with the messages. */
    VariableLogCapture log;
    const uint32_t tight = 12;
    TestStream cut(128);
    EXPECT_FALSE(DISCBuiltin_serializeDataTags((void *)&tight, &list, &cut.stream, QEL_FALSE, 3, QEL_TRUE, nullptr));
    EXPECT_TRUE(log.contains("!property list serialization error"));
    /* Property limits of 3 entries and 100 string octets. */
    EXPECT_EQ(DISCBuiltin_getPropertyQosPolicyMaxSize(0, 3, 100), 152u);
}

Bytes propertyListOf(int entries)
{
    Bytes out = {(unsigned char)entries, 0, 0, 0};
    for (int i = 0; i < entries; ++i) {
        for (const char *text : {"nm", "val"}) {
            const size_t length = strlen(text) + 1;
            while (out.size() % 4 != 0) {
                out.push_back(0);
            }
            out.insert(out.end(), {(unsigned char)length, 0, 0, 0});
            out.insert(out.end(), text, text + length);
        }
    }
    return out;
}

TEST(DISCBuiltinVariableCodec, ReceivedListsAreCutToTheirLimits)
{
    const int32_t maximumEntries = 3;
    const int32_t stringCapacity = 100;
    TestPool pool((int32_t)(maximumEntries * sizeof(PRESProperty)) + stringCapacity, 1);
    struct Case {
        const char *title;
        int entries;
        int32_t strings;
        bool isProperty;
        uint32_t kept;
        const char *message;
    } cases[] = {
        {"five properties keep three", 5, stringCapacity, true, 3,
         "!enough resources to store all the properties for entity in topic T"},
        {"strings run out after one entry", 2, 8, false, 1,
         "!enough resources to store all the data tags for entity in topic T"},
        {"two fit", 2, stringCapacity, true, 2, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        VariableLogCapture log;
        TestStream in(propertyListOf(c.entries));
        PRESPropertyQosPolicy list = {};
        ASSERT_TRUE(DISCBuiltin_deserializePropertyQosPolicyI(&list, &in.stream, pool.pool, maximumEntries, c.strings,
                                                              c.isProperty, "T"));
        ASSERT_EQ(list.length, c.kept);
        for (uint32_t i = 0; i < list.length; ++i) {
            EXPECT_STREQ(list.entries[i].name, "nm");
            EXPECT_STREQ(list.entries[i].value, "val");
            EXPECT_EQ(list.entries[i].propagate, c.isProperty ? QEL_TRUE : QEL_FALSE);
        }
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.output();
        }
        REDAFastBufferPool_returnBuffer(pool.pool, list.entries);
    }
}

TEST(DISCBuiltinVariableCodec, AListWithoutAPoolIsDroppedAndTheSampleKept)
{
    VariableLogCapture log;
    TestStream in(propertyListOf(2));
    PRESPropertyQosPolicy list = {};
    ASSERT_TRUE(DISCBuiltin_deserializePropertyList(&in.stream, &list, nullptr, 3, 100, nullptr));
    EXPECT_EQ(list.length, 0u);
    EXPECT_TRUE(log.contains("Did not receive the property list because domain participant's resource limit: "
                             "participant/writer/reader_property_list_max_length = 0"));
    TestStream tags(propertyListOf(1));
    ASSERT_TRUE(DISCBuiltin_deserializeDataTags(&tags.stream, &list, nullptr, 3, 100, ""));
    EXPECT_TRUE(log.contains("Did not receive the data tag list"));
    /* A pool whose buffers are smaller than the limits say is refused, not overrun. */
    TestPool small(16, 1);
    TestStream third(propertyListOf(1));
    EXPECT_FALSE(DISCBuiltin_deserializePropertyList(&third.stream, &list, small.pool, 3, 100, "T"));
}

} // namespace
