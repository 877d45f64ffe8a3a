#include <gtest/gtest.h>

#include <random>
#include <string>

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

/* Random byte strings widened, measured and copied, against a std::u16string built unit by unit. */
TEST_F(DDSWstringTest, RandomStringsWidenMeasureAndCopyLikeTheirModel)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 2000 && !HasFailure(); ++round) {
        std::string narrow(rng() % 40, 'x');
        for (char &c : narrow) {
            c = (char)(1 + rng() % 255);
        }
        std::u16string expected;
        for (char c : narrow) {
            const unsigned char byte = (unsigned char)c;
            expected.push_back(byte < 0x80 ? (char16_t)byte : (char16_t)(0xFF00u | byte));
        }
        DDS_Wchar *wide = DDS_Wstring_dup_and_widen(narrow.c_str());
        ASSERT_NE(wide, nullptr);
        ASSERT_EQ(DDS_Wstring_length(wide), (DDS_UnsignedLong)expected.size());
        EXPECT_EQ(std::u16string(wide, expected.size() + 1), expected + u'\0');

        /* A copy into a larger array stops after the terminator. */
        DDS_Wchar *copy = DDS_Wstring_alloc(expected.size() + 4);
        ASSERT_NE(copy, nullptr);
        for (size_t i = 0; i <= expected.size() + 4; ++i) {
            copy[i] = 0x5555;
        }
        EXPECT_EQ(DDS_Wstring_copy(copy, wide), copy);
        EXPECT_EQ(std::u16string(copy, expected.size() + 1), expected + u'\0');
        EXPECT_EQ(copy[expected.size() + 1], 0x5555);
        DDS_Wstring_free(copy);
        DDS_Wstring_free(wide);
    }
}

} // namespace
