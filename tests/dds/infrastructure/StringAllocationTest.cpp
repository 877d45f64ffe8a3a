#include <gtest/gtest.h>

#include <string.h>

#include "LogCapture.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/String.h"

namespace {

class DDSStringTest : public DDSLogCapture {};

TEST_F(DDSStringTest, AllocGivesZeroFilledCharacters)
{
    char *empty = DDS_String_alloc(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], '\0');
    char *five = DDS_String_alloc(5);
    ASSERT_NE(five, nullptr);
    for (int i = 0; i <= 5; ++i) {
        EXPECT_EQ(five[i], '\0');
    }
    DDS_String_free(empty);
    DDS_String_free(five);
    DDS_String_free(nullptr);
}

TEST_F(DDSStringTest, DupCopiesAndNullGivesNull)
{
    EXPECT_EQ(DDS_String_dup(nullptr), nullptr);
    const char *text = "profile";
    char *copy = DDS_String_dup(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, text);
    DDS_String_free(copy);
}

TEST_F(DDSStringTest, ReplaceResizesFreesAndRefusesNullHolder)
{
    EXPECT_EQ(DDS_String_replace(nullptr, "x"), nullptr);

    char *holder = nullptr;
    EXPECT_EQ(DDS_String_replace(&holder, nullptr), nullptr); /* nothing held, nothing to free */
    EXPECT_EQ(holder, nullptr);

    char *result = DDS_String_replace(&holder, "short");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result, holder);
    EXPECT_STREQ(holder, "short");

    result = DDS_String_replace(&holder, "a much longer value than before");
    EXPECT_EQ(result, holder);
    EXPECT_STREQ(holder, "a much longer value than before");

    EXPECT_EQ(DDS_String_replace(&holder, nullptr), nullptr);
    EXPECT_EQ(holder, nullptr);
}

TEST_F(DDSStringTest, ReplaceWithItsOwnOrAnInnerValueKeepsTheText)
{
    char *holder = DDS_String_dup("domain::library::profile");
    ASSERT_NE(DDS_String_replace(&holder, holder), nullptr);
    EXPECT_STREQ(holder, "domain::library::profile");
    ASSERT_NE(DDS_String_replace(&holder, holder + 8), nullptr);
    EXPECT_STREQ(holder, "library::profile");
    DDS_String_free(holder);
}

TEST_F(DDSStringTest, CopyMemberFillsEmptyHolderAndReusesHeldBuffer)
{
    char *holder = nullptr;
    EXPECT_EQ(DDS_String_copy_memberI(&holder, nullptr, "DDS_Owner", "name"), nullptr);
    EXPECT_EQ(holder, nullptr);

    ASSERT_NE(DDS_String_copy_memberI(&holder, "first", "DDS_Owner", "name"), nullptr);
    EXPECT_STREQ(holder, "first");

    char *held = holder;
    ASSERT_EQ(DDS_String_copy_memberI(&holder, "abc", "DDS_Owner", "name"), held);
    EXPECT_STREQ(holder, "abc");
    DDS_String_free(holder);
}

TEST_F(DDSStringTest, CopyMemberWithNullSourceForgetsBufferAndWarns)
{
    char *buffer = DDS_String_dup("abcd");
    char *holder = buffer;
    EXPECT_EQ(DDS_String_copy_memberI(&holder, nullptr, "DDS_Owner", "role_name"), nullptr);
    EXPECT_EQ(holder, nullptr);
    EXPECT_TRUE(logged("DDS_Owner: potentially leaking role_name (5 bytes)\n")) << text();
    DDS_String_free(buffer); /* the holder let it go without releasing it */
}

TEST_F(DDSStringTest, CopyMemberLeakWarningFollowsTheWarningLevel)
{
    DDSLog_g_masks.verbosityMask = QEL_LOG_VERBOSITY_ERROR;
    char *buffer = DDS_String_dup("abcd");
    char *holder = buffer;
    DDS_String_copy_memberI(&holder, nullptr, "DDS_Owner", "role_name");
    EXPECT_FALSE(logged("potentially leaking"));
    DDS_String_free(buffer);
}

} // namespace
