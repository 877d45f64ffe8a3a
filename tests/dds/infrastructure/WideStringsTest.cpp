#include <gtest/gtest.h>

#include "LogCapture.h"
#include "dds/infrastructure/String.h"

namespace {

class DDSWstringTest : public DDSLogCapture {};

TEST_F(DDSWstringTest, AllocGivesZeroUnitsAndLengthCountsToTerminator)
{
    DDS_Wchar *wide = DDS_Wstring_alloc(3);
    ASSERT_NE(wide, nullptr);
    for (int i = 0; i <= 3; ++i) {
        EXPECT_EQ(wide[i], 0);
    }
    EXPECT_EQ(DDS_Wstring_length(wide), 0u);
    wide[0] = u'a';
    wide[1] = u'b';
    EXPECT_EQ(DDS_Wstring_length(wide), 2u);
    DDS_Wstring_free(wide);
}

TEST_F(DDSWstringTest, LengthOfNullIsLoggedAndZero)
{
    EXPECT_EQ(DDS_Wstring_length(nullptr), 0u);
    EXPECT_TRUE(logged("DDS_Wstring_length:ERROR: Bad parameter: string\n")) << text();
}

TEST_F(DDSWstringTest, CopyIncludesTheTerminator)
{
    const DDS_Wchar empty[] = {0};
    DDS_Wchar target[4] = {9, 9, 9, 9};
    EXPECT_EQ(DDS_Wstring_copy(target, empty), target);
    EXPECT_EQ(target[0], 0);
    EXPECT_EQ(target[1], 9);

    const DDS_Wchar two[] = {u'x', u'y', 0};
    EXPECT_EQ(DDS_Wstring_copy(target, two), target);
    EXPECT_EQ(target[0], u'x');
    EXPECT_EQ(target[1], u'y');
    EXPECT_EQ(target[2], 0);
    EXPECT_EQ(target[3], 9);
}

TEST_F(DDSWstringTest, NullArgumentsAreNamed)
{
    DDS_Wchar target[2] = {0, 0};
    EXPECT_EQ(DDS_Wstring_copy(nullptr, target), nullptr);
    EXPECT_TRUE(logged("Bad parameter: dst"));
    EXPECT_EQ(DDS_Wstring_copy(target, nullptr), nullptr);
    EXPECT_TRUE(logged("Bad parameter: src"));
    EXPECT_EQ(DDS_Wstring_copy_and_widen(target, nullptr), nullptr);
    EXPECT_EQ(DDS_Wstring_dup_and_widen(nullptr), nullptr);
}

TEST_F(DDSWstringTest, WideningSignExtendsEachByte)
{
    const char bytes[] = {'A', (char)0xE9, (char)0x80, 0};
    DDS_Wchar *wide = DDS_Wstring_dup_and_widen(bytes);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide[0], 0x41);
    EXPECT_EQ(wide[1], 0xFFE9);
    EXPECT_EQ(wide[2], 0xFF80);
    EXPECT_EQ(wide[3], 0);
    EXPECT_EQ(DDS_Wstring_length(wide), 3u);
    DDS_Wstring_free(wide);
}

} // namespace
