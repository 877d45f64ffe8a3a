#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "cdr/StreamTestSupport.h"
#include "disc/BuiltinFilterCodec.h"
#include "disc/DISCLog.h"
#include "disc/TestPool.h"
#include "support/ModuleLogCapture.h"

namespace {

using Bytes = std::vector<unsigned char>;
using FilterLogCapture = ModuleLogCapture<&DISCLog_g_masks, DISCLog_setMasks, false>;

/* A content filter property over its own packed buffer. */
struct HeldFilter {
    explicit HeldFilter(const std::vector<std::string> &names, const std::vector<std::string> &parameters)
    {
        std::vector<size_t> offsets;
        for (const std::string &text : names) {
            offsets.push_back(packed.size());
            packed.insert(packed.end(), text.begin(), text.end());
            packed.push_back('\0');
        }
        const size_t parameterStart = packed.size();
        for (const std::string &text : parameters) {
            packed.insert(packed.end(), text.begin(), text.end());
            packed.push_back('\0');
        }
        property = {(DDS_Long)packed.size(),    (DDS_Long)packed.size(),        packed.data(),
                    packed.data() + offsets[0], packed.data() + offsets[1],     packed.data() + offsets[2],
                    packed.data() + offsets[3], packed.data() + parameterStart, (DDS_Long)parameters.size()};
    }
    std::vector<char> packed;
    PRESContentFilterProperty property;
};

TEST(DISCBuiltinFilterCodec, ContentFilterRoundTripsThroughAPoolBuffer)
{
    HeldFilter held({"CFT", "Topic", "DDSSQL", "x > %0"}, {"1", "22", "333"});
    const int32_t maximum = 256;
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        TestStream out(512);
        if (bigEndian)
            out.setBigEndian();
        ASSERT_TRUE(DISCBuiltin_serializeContentFilterProperty((void *)&maximum, &held.property, &out.stream, QEL_FALSE,
                                                               3, QEL_TRUE, nullptr));
        TestPool pool(128, 1);
        TestStream in(out.written());
        if (bigEndian)
            in.setBigEndian();
        PRESContentFilterProperty back = {};
        ASSERT_TRUE(
            DISCBuiltin_deserializeContentFilterProperty(pool.pool, &back, &in.stream, QEL_FALSE, QEL_TRUE, nullptr));
        EXPECT_STREQ(back.contentFilterTopicName, "CFT");
        EXPECT_STREQ(back.relatedTopicName, "Topic");
        EXPECT_STREQ(back.filterClassName, "DDSSQL");
        EXPECT_STREQ(back.filterExpression, "x > %0");
        ASSERT_EQ(back.parameterCount, 3);
        EXPECT_EQ(std::string(back.parameters, back.parameters + 9), std::string("1\00022\000333", 9));
        EXPECT_EQ(back.totalLength, held.property.totalLength);
        REDAFastBufferPool_returnBuffer(pool.pool, back.buffer);
    }
}

TEST(DISCBuiltinFilterCodec, ContentFilterLimitsAndRejections)
{
    FilterLogCapture log;
    /* Absent: five empty strings, 37 octets. */
    PRESContentFilterProperty absent = {};
    const int32_t maximum = 20;
    TestStream out(64);
    ASSERT_TRUE(DISCBuiltin_serializeContentFilterProperty((void *)&maximum, &absent, &out.stream, QEL_FALSE, 3,
                                                           QEL_TRUE, nullptr));
    EXPECT_EQ(out.offset(), 37);

    /* The value may take the maximum plus 64 octets: 20 + 64 = 84 (three names of 8, then 4 + 52 + 4). */
    const std::string fits(51, 'e');
    HeldFilter atLimit({"a", "b", "c", fits}, {});
    TestStream limit(256);
    EXPECT_TRUE(DISCBuiltin_serializeContentFilterProperty((void *)&maximum, &atLimit.property, &limit.stream,
                                                           QEL_FALSE, 3, QEL_TRUE, nullptr));
    EXPECT_EQ(limit.offset(), 84);
    HeldFilter overLimit({"a", "b", "c", fits + "e"}, {});
    TestStream over(256);
    EXPECT_FALSE(DISCBuiltin_serializeContentFilterProperty((void *)&maximum, &overLimit.property, &over.stream,
                                                            QEL_FALSE, 3, QEL_TRUE, nullptr));
    EXPECT_TRUE(log.contains("content filter serialization error"));

    /* An empty class name is refused and the buffer goes back. */
    HeldFilter noClass({"CFT", "Topic", "", "x"}, {});
    const int32_t roomy = 256;
    TestStream noClassOut(256);
    ASSERT_TRUE(DISCBuiltin_serializeContentFilterProperty((void *)&roomy, &noClass.property, &noClassOut.stream,
                                                           QEL_FALSE, 3, QEL_TRUE, nullptr));
    TestPool pool(128, 1);
    TestStream in(noClassOut.written());
    PRESContentFilterProperty back = {};
    EXPECT_FALSE(
        DISCBuiltin_deserializeContentFilterProperty(pool.pool, &back, &in.stream, QEL_FALSE, QEL_TRUE, nullptr));
    EXPECT_EQ(back.buffer, nullptr);
    EXPECT_TRUE(availableBuffers(pool.pool, 1) == 1);
    EXPECT_TRUE(log.contains("content filter de-serialization error"));
    /* No pool: fails cleanly. */
    TestStream again(noClassOut.written());
    EXPECT_FALSE(
        DISCBuiltin_deserializeContentFilterProperty(nullptr, &back, &again.stream, QEL_FALSE, QEL_TRUE, nullptr));
    EXPECT_EQ(DISCBuiltin_getContentFilterPropertyMaxSize(3, 100), 167u);
}

TEST(DISCBuiltinFilterCodec, CopyPacksNamesAndParameters)
{
    HeldFilter source({"CFT", "Topic", "DDSSQL", "a = %0 or b = %1 or c = %2"}, {"1", "two", "3"});
    std::vector<char> room(128, 'Z');
    PRESContentFilterProperty destination = {};
    destination.buffer = room.data();
    destination.capacity = (DDS_Long)room.size();
    ASSERT_TRUE(DISCBuiltin_copyContentFilterProperty(&destination, &source.property));
    EXPECT_STREQ(destination.filterClassName, "DDSSQL");
    EXPECT_EQ(destination.parameterCount, 3);
    EXPECT_STREQ(destination.parameters, "1");
    EXPECT_STREQ(destination.parameters + 2, "two");
    EXPECT_STREQ(destination.parameters + 6, "3");
    EXPECT_EQ(destination.totalLength, source.property.totalLength);
    destination.capacity = source.property.totalLength - 1;
    EXPECT_FALSE(DISCBuiltin_copyContentFilterProperty(&destination, &source.property));
    EXPECT_FALSE(DISCBuiltin_copyContentFilterProperty(&destination, nullptr));
}

/* A locator filter list on the wire: name, then per filter its locators and expression. */
Bytes locatorFilterWire(int filters, int locatorsPerFilter, const char *expression)
{
    Bytes out = {(unsigned char)filters, 0, 0, 0, 2, 0, 0, 0, 'F', 0, 0, 0};
    for (int f = 0; f < filters; ++f) {
        while (out.size() % 4 != 0)
            out.push_back(0);
        out.insert(out.end(), {(unsigned char)locatorsPerFilter, 0, 0, 0});
        for (int k = 0; k < locatorsPerFilter; ++k) {
            out.insert(out.end(), {1, 0, 0, 0});
            Bytes address(16, 0);
            address[15] = (unsigned char)k;
            out.insert(out.end(), address.begin(), address.end());
            out.insert(out.end(), {(unsigned char)(7400 + k), (unsigned char)((7400 + k) >> 8), 0, 0});
        }
        const size_t length = strlen(expression) + 1;
        out.insert(out.end(), {(unsigned char)length, 0, 0, 0});
        out.insert(out.end(), expression, expression + length);
    }
    return out;
}

TEST(DISCBuiltinFilterCodec, LocatorFilterReadsKeepSixteenLocators)
{
    FilterLogCapture log;
    TestPool pool(DISCBuiltin_getLocatorFilterBufferSize(2, 16), 1);
    TestStream in(locatorFilterWire(2, 20, "x"));
    PRESLocatorFilterQosPolicy policy = {};
    ASSERT_TRUE(DISCBuiltin_deserializeLocatorFilterQosProperty(pool.pool, &policy, &in.stream));
    ASSERT_EQ(policy.count, 2);
    EXPECT_STREQ(policy.filterName, "F");
    for (int f = 0; f < 2; ++f) {
        EXPECT_EQ(policy.filters[f].locators.count, 16);
        EXPECT_EQ(policy.filters[f].locators.locator[15].port, 7415u);
        EXPECT_EQ(policy.filters[f].locators.locator[15].address[15], 15);
        EXPECT_STREQ(policy.filters[f].filterExpression.buffer, "x");
        EXPECT_EQ(policy.filters[f].filterExpression.length, 2);
    }
    EXPECT_TRUE(log.contains("Found 20 locator filter qos locators. This number exceeds the maximum number of "
                             "locators per list allowed in this version of the library (16)."));

    /* Written back: address before port, sixteen locators each. */
    TestStream out(4096);
    ASSERT_TRUE(
        DISCBuiltin_serializeLocatorFilterQosProperty(nullptr, &policy, &out.stream, QEL_FALSE, 3, QEL_TRUE, nullptr));
    EXPECT_EQ(out.written(), locatorFilterWire(2, 16, "x"));
    REDAFastBufferPool_returnBuffer(pool.pool, policy.filters);
}

TEST(DISCBuiltinFilterCodec, LocatorFilterEdgeCases)
{
    TestPool pool(DISCBuiltin_getLocatorFilterBufferSize(1, 8), 1);
    TestStream empty(Bytes{0, 0, 0, 0});
    PRESLocatorFilterQosPolicy policy = {};
    ASSERT_TRUE(DISCBuiltin_deserializeLocatorFilterQosProperty(pool.pool, &policy, &empty.stream));
    EXPECT_EQ(policy.count, 0);
    EXPECT_EQ(policy.filters, nullptr);
    EXPECT_TRUE(availableBuffers(pool.pool, 1) == 1);

    /* Two filters do not fit a buffer sized for one. */
    TestStream two(locatorFilterWire(2, 1, "x"));
    EXPECT_FALSE(DISCBuiltin_deserializeLocatorFilterQosProperty(pool.pool, &policy, &two.stream));
    REDAFastBufferPool_returnBuffer(pool.pool, policy.filters);

    /* An expression longer than its share fails. */
    TestStream longExpression(locatorFilterWire(1, 1, "0123456789"));
    EXPECT_FALSE(DISCBuiltin_deserializeLocatorFilterQosProperty(pool.pool, &policy, &longExpression.stream));
    REDAFastBufferPool_returnBuffer(pool.pool, policy.filters);
    /* the name once, at its longest with its length word */
    EXPECT_EQ(DISCBuiltin_getLocatorFilterQosPropertyMaxSize(2, 2, 10), 2u * 498u + 2u + 4u + 4u + 256u);
}

} // namespace
