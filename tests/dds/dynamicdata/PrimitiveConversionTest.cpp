#include <gtest/gtest.h>
#include <string.h>

#include "../../support/ModuleLogCapture.h"
#include "dds/dynamicdata/DynamicDataLog.h"
#include "dds/dynamicdata/TypeCodeSupport2.h"

namespace {

using Capture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false>;

/* One accepted conversion: the source bytes (little-endian pattern of the kind's size) and the result. */
struct Accepted {
    DDS_TCKind destination;
    DDS_TCKind source;
    uint64_t sourceBits;
    uint64_t expected;
};

const Accepted kAccepted[] = {
    {DDS_TK_LONG, DDS_TK_ULONGLONG, 0x100000005ull, 5},
    {DDS_TK_LONG, DDS_TK_SHORT, 0xFFFE, 0xFFFFFFFEull},
    {DDS_TK_LONG, DDS_TK_USHORT, 0xFFFE, 0xFFFE},
    {DDS_TK_LONG, DDS_TK_BOOLEAN, 1, 1},
    {DDS_TK_LONG, DDS_TK_ENUM, 7, 7},
    {DDS_TK_SHORT, DDS_TK_LONG, 0x12345678, 0x5678},
    {DDS_TK_SHORT, DDS_TK_CHAR, 0x80, 0xFF80},
    {DDS_TK_SHORT, DDS_TK_OCTET, 0x80, 0x0080},
    {DDS_TK_USHORT, DDS_TK_CHAR, 0xFF, 0xFFFF},
    {DDS_TK_ULONG, DDS_TK_CHAR, 0xFF, 0xFFFFFFFFull},
    {DDS_TK_ULONG, DDS_TK_WCHAR, 0x8000, 0x8000},
    {DDS_TK_OCTET, DDS_TK_LONG, 0x1FF, 0xFF},
    {DDS_TK_LONGLONG, DDS_TK_LONG, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFFull},
    {DDS_TK_LONGLONG, DDS_TK_ULONG, 0xFFFFFFFF, 0xFFFFFFFFull},
    {DDS_TK_ULONGLONG, DDS_TK_SHORT, 0x8000, 0xFFFFFFFFFFFF8000ull},
    {DDS_TK_WCHAR, DDS_TK_LONG, 0x10041, 0x41},
    {DDS_TK_ENUM, DDS_TK_OCTET, 3, 3},
};

TEST(PrimitiveConversion, AcceptedSourcesConvertByTheTable)
{
    for (const Accepted &c : kAccepted) {
        unsigned char source[16] = {0};
        memcpy(source, &c.sourceBits, sizeof(c.sourceBits));
        unsigned char destination[16];
        memset(destination, 0xAB, sizeof(destination));
        ASSERT_TRUE(DDS_TypeCodeSupport2_copyPrimitive(destination, source, c.destination, c.source))
            << c.destination << " <- " << c.source;
        DDS_TCKind kind = c.destination == DDS_TK_ENUM ? DDS_TK_LONG : c.destination;
        uint32_t size = DDS_TypeCodeSupport2_getKindSize(kind);
        uint64_t result = 0;
        memcpy(&result, destination, size);
        EXPECT_EQ(result, c.expected) << c.destination << " <- " << c.source;
        EXPECT_EQ(destination[size], 0xAB) << "wrote past the destination";
    }
}

TEST(PrimitiveConversion, FloatingPointWidensOnly)
{
    float f = 1.5f;
    double d = 0;
    ASSERT_TRUE(DDS_TypeCodeSupport2_copyPrimitive(&d, &f, DDS_TK_DOUBLE, DDS_TK_FLOAT));
    EXPECT_EQ(d, 1.5);
    unsigned char ld[16], source[16];
    for (int i = 0; i < 16; ++i)
        source[i] = (unsigned char)i;
    ASSERT_TRUE(DDS_TypeCodeSupport2_copyPrimitive(ld, source, DDS_TK_LONGDOUBLE, DDS_TK_LONGDOUBLE));
    EXPECT_EQ(memcmp(ld, source, 16), 0);
}

TEST(PrimitiveConversion, RefusedSourcesLeaveTheDestination)
{
    struct Refused {
        DDS_TCKind destination;
        DDS_TCKind source;
        const char *message;
    };
    const Refused cases[] = {
        {DDS_TK_DOUBLE, DDS_TK_LONG, " Casting (DDS_TK_LONG) into (DDS_TK_DOUBLE) is not allowed\n"},
        {DDS_TK_FLOAT, DDS_TK_FLOAT, " Casting (DDS_TK_FLOAT) into (DDS_TK_FLOAT) is not allowed\n"},
        {DDS_TK_USHORT, DDS_TK_SHORT, " Casting (DDS_TK_SHORT) into (DDS_TK_USHORT) is not allowed\n"},
        {DDS_TK_ULONG, DDS_TK_BOOLEAN, " Casting (DDS_TK_BOOLEAN) into (DDS_TK_ULONG) is not allowed\n"},
        {DDS_TK_ULONG, DDS_TK_LONGLONG, " Casting (DDS_TK_LONGLONG) into (DDS_TK_ULONG) is not allowed\n"},
        {DDS_TK_ULONGLONG, DDS_TK_LONGLONG, " Casting (DDS_TK_LONGLONG) into (DDS_TK_ULONGLONG) is not allowed\n"},
        {DDS_TK_STRING, DDS_TK_ENUM, " Casting (DDS_TK_LONG) into (DDS_TK_STRING) is not allowed\n"},
    };
    for (const Refused &c : cases) {
        Capture capture;
        uint64_t source = 3, destination = 0x1122334455667788ull;
        EXPECT_FALSE(DDS_TypeCodeSupport2_copyPrimitive(&destination, &source, c.destination, c.source));
        EXPECT_EQ(destination, 0x1122334455667788ull);
        EXPECT_TRUE(capture.contains(c.message)) << capture.output();
    }
}

} // namespace
