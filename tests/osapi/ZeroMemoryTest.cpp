#include <gtest/gtest.h>

#include <vector>

#include "osapi/CpuBitmap.h"
#include "osapi/Osapi.h"
#include "osapi/Process.h"
#include "osapi/Utility.h"

namespace {

TEST(IsZeroMemory, LooksAtExactlyTheGivenLength)
{
    std::vector<unsigned char> bytes(34, 0);
    bytes[33] = 1;
    EXPECT_TRUE(QELOsapiUtility_isZeroMemory(bytes.data(), 33));
    EXPECT_FALSE(QELOsapiUtility_isZeroMemory(bytes.data(), 34));
    EXPECT_TRUE(QELOsapiUtility_isZeroMemory(bytes.data(), 0));
}

TEST(IsZeroMemory, FindsANonZeroByteInEveryStage)
{
    /* Offsets inside the 32-byte blocks, the word tail and the byte tail of 71 bytes. */
    for (size_t offset : {0u, 31u, 32u, 63u, 64u, 67u, 68u, 70u}) {
        std::vector<unsigned char> bytes(71, 0);
        bytes[offset] = 0x80;
        EXPECT_FALSE(QELOsapiUtility_isZeroMemory(bytes.data(), bytes.size())) << offset;
    }
}

TEST(CpuBitmap, EqualsComparesCountBitsAndRotation)
{
    QELOsapiCpuBitmap a = {};
    QELOsapiCpuBitmap b = {};
    a.cpuCount = b.cpuCount = 4;
    a.bits[1] = b.bits[1] = 0x10;
    EXPECT_TRUE(QELOsapiCpuBitmap_equals(&a, &b));
    b.bits[31] = 1;
    EXPECT_FALSE(QELOsapiCpuBitmap_equals(&a, &b));
    b.bits[31] = 0;
    b.rotate = 1;
    EXPECT_FALSE(QELOsapiCpuBitmap_equals(&a, &b));
    b.rotate = 0;
    b.cpuCount = 5;
    EXPECT_FALSE(QELOsapiCpuBitmap_equals(&a, &b));
}

TEST(Process, IdAndExistence)
{
    EXPECT_TRUE(QELOsapiProcess_exists(QELOsapiProcess_getId()));
    EXPECT_FALSE(QELOsapiProcess_exists(0));
    EXPECT_FALSE(QELOsapiProcess_exists(0x7FFFFFF0u));
}

TEST(Trivial, DefaultSlotsAndBuildString)
{
    EXPECT_EQ(QELOsapi_returnTrue(), QEL_TRUE);
    EXPECT_EQ(QELOsapi_returnFalse(), QEL_FALSE);
    QELOsapi_noOp();
    EXPECT_NE(QELOsapi_getCoreBuildString(), nullptr);
    EXPECT_EQ(QELOsapiUtility_ntohl(0x01000000u), 1u);
}

} // namespace
