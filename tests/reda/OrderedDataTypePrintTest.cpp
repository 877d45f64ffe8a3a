#include <gtest/gtest.h>

#include "LogCapture.h"
#include "reda/OrderedDataType.h"
#include "reda/WeakReference.h"

TEST(OrderedDataTypePrint, Formats)
{
    static const uint32_t WORDS[] = {1, 2, 3, 4, 0x1F};
    struct Case {
        REDAOrderedDataTypePrintFunction print;
        const char *name;
        int indent;
        const char *expected;
    };
    static const Case CASES[] = {
        {REDAOrderedDataType_printTripleInt, "key", 1, "   key: 0x1, 0X2, 0X3\n"},
        {REDAOrderedDataType_printInt, nullptr, 0, "0X1\n"},
        {REDAOrderedDataType_printDoubleInt, "k", 2, "      k: 0X1,0X2\n"},
        {REDAOrderedDataType_printQuadInt, nullptr, 0, "0x1, 0X2, 0X3, 0X4\n"},
        {REDAOrderedDataType_printQuintInt, nullptr, 0, "0x1, 0X2, 0X3, 0X4, 0X1F\n"},
    };
    for (const Case &c : CASES) {
        LogCapture log;
        c.print(WORDS, c.name, c.indent);
        EXPECT_EQ(c.expected, log.output());
    }
}

TEST(OrderedDataTypePrint, WeakReferenceEndsItsOwnLine)
{
    REDAWeakReference reference = {reinterpret_cast<REDAWeakReferenceManager *>(0x10), 0x2A, 3};
    LogCapture log;
    REDAWeakReference_print(&reference, "wr", 0);
    EXPECT_EQ("wr: (0x10,2A,3)\n", log.output());
}

TEST(OrderedDataTypePrint, ToText)
{
    const uint32_t value = 31;
    char characters[64];
    REDABuffer text = {10, characters};
    EXPECT_EQ(nullptr, REDAOrderedDataType_toStringInt(&value, &text));
    EXPECT_EQ(10, text.length);
    text.length = 11;
    EXPECT_STREQ("0X1F", REDAOrderedDataType_toStringInt(&value, &text));
    EXPECT_EQ(11, text.length);

    static const uint32_t WORDS[] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    text.length = 43;
    EXPECT_EQ(nullptr, REDAOrderedDataType_toStringQuadInt(WORDS, &text));
    text.length = 44;
    EXPECT_STREQ("0XFFFFFFFF,0XFFFFFFFF,0XFFFFFFFF,0XFFFFFFFF", REDAOrderedDataType_toStringQuadInt(WORDS, &text));
    EXPECT_EQ(44, text.length);
    text.length = 54;
    EXPECT_EQ(nullptr, REDAOrderedDataType_toStringQuintInt(WORDS, &text));
    text.length = 60;
    EXPECT_NE(nullptr, REDAOrderedDataType_toStringQuintInt(WORDS, &text));
    EXPECT_EQ(55, text.length);
    EXPECT_EQ(54u, strlen(characters));
}

TEST(OrderedDataTypePrint, QuadIntTextIsTheQuadTextOrEmpty)
{
    static const uint32_t MIXED[] = {0, 0x1F, 0xFFFFFFFF, 0x80000000};
    char text[REDA_ORDERED_DATA_TYPE_QUAD_INT_TEXT_LENGTH];
    const char *printed = REDAOrderedDataType_quadIntText(MIXED, text, sizeof(text));
    EXPECT_EQ(text, printed);
    EXPECT_STREQ("0,0X1F,0XFFFFFFFF,0X80000000", printed);

    /* A buffer that could not hold the longest text is left empty, never cut. */
    char small[REDA_ORDERED_DATA_TYPE_QUAD_INT_TEXT_LENGTH - 1];
    memset(small, 'x', sizeof(small));
    EXPECT_STREQ("", REDAOrderedDataType_quadIntText(MIXED, small, sizeof(small)));
    EXPECT_EQ('\0', small[0]);
}
