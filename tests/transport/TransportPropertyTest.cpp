#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "log/LogCapture.h"
#include "transport/Transport.h"
#include "transport/TransportLog.h"

namespace {

TEST(TransportPropertyTest, CopyGivesTheDestinationItsOwnLists)
{
    char a[] = "eth*";
    char b[] = "10.0.0.1";
    char *allow[] = {a, b};
    HUVA_Transport_Property_t source;
    memset(&source, 0, sizeof(source));
    source.classid = 1;
    source.allow_interfaces_list = allow;
    source.allow_interfaces_list_length = 2;
    HUVA_Transport_Property_t copy;
    ASSERT_TRUE(HUVA_Transport_Property_copy(&copy, &source));
    ASSERT_NE(allow, copy.allow_interfaces_list);
    ASSERT_EQ(2, copy.allow_interfaces_list_length);
    EXPECT_NE(a, copy.allow_interfaces_list[0]);
    EXPECT_STREQ("10.0.0.1", copy.allow_interfaces_list[1]);
    EXPECT_EQ(nullptr, copy.deny_interfaces_list);
    HUVA_Transport_Property_finalizeLists(&copy);
    EXPECT_EQ(nullptr, copy.allow_interfaces_list);
    EXPECT_EQ(0, copy.allow_interfaces_list_length);
}

TEST(TransportPropertyTest, CopyFailsOnANullEntry)
{
    LogCapture capture;
    char a[] = "lo";
    char *deny[] = {a, nullptr};
    HUVA_Transport_Property_t source;
    memset(&source, 0, sizeof(source));
    source.deny_interfaces_list = deny;
    source.deny_interfaces_list_length = 2;
    HUVA_Transport_Property_t copy;
    EXPECT_FALSE(HUVA_Transport_Property_copy(&copy, &source));
    HUVA_Transport_Property_finalizeLists(&copy); /* frees what was copied */
}

TEST(TransportPropertyTest, VerifyReportsEveryBrokenRule)
{
    LogCapture capture;
    QELLogModuleMasks saved = HUVA_Transport_Log_g_masks;
    HUVA_Transport_Log_setMasks(0xFFFFFFFFu, 0xFFu);
    HUVA_Transport_Property_t property;
    memset(&property, 0, sizeof(property));
    property.classid = -1;
    property.gather_send_buffer_count_max = 2;
    property.address_bit_count = 32;
    EXPECT_FALSE(HUVA_Transport_Property_verify(&property));
    std::string all = LogCapture::joined();
    EXPECT_NE(std::string::npos, all.find("invalid classid"));
    EXPECT_NE(std::string::npos, all.find("gather_send_buffer_count_max 2 < min 3"));
    property.classid = 1;
    property.gather_send_buffer_count_max = 3;
    property.address_bit_count = 129;
    EXPECT_FALSE(HUVA_Transport_Property_verify(&property));
    property.address_bit_count = -128;
    EXPECT_TRUE(HUVA_Transport_Property_verify(&property));
    HUVA_Transport_Log_g_masks = saved;
}

TEST(TransportPropertyTest, ParentPropertyNamesEndWithAnEmptyString)
{
    const char *const *names = HUVA_Transport_getParentPropertyNames();
    int count = 0;
    while (names[count][0] != '\0') ++count;
    EXPECT_EQ(24, count);
    EXPECT_STREQ("parent.classid", names[0]);
    EXPECT_STREQ("prefix", names[23]);
}

} // namespace
