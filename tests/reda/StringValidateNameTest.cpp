#include <gtest/gtest.h>

#include "reda/String.h"

static const char *const PROPERTY_NAMES[] = {"dds.transport", "dds.domain", "dds.transport.UDPv4", ""};

TEST(StringValidateName, ReportsClosestCandidate)
{
    int32_t index = -1;
    int32_t distance = -1;
    EXPECT_FALSE(REDAString_validateName(&index, &distance, "dds.transprot", PROPERTY_NAMES, 1));
    EXPECT_EQ(0, index);
    EXPECT_EQ(2, distance);
}

TEST(StringValidateName, ExactNameEndsSearch)
{
    int32_t index = -1;
    int32_t distance = -1;
    EXPECT_TRUE(REDAString_validateName(&index, &distance, "dds.domain", PROPERTY_NAMES, 1));
    EXPECT_EQ(1, index);
    EXPECT_EQ(0, distance);
}

TEST(StringValidateName, CaseModes)
{
    int32_t index = -1;
    int32_t distance = -1;
    EXPECT_TRUE(REDAString_validateName(&index, &distance, "DDS.DOMAIN", PROPERTY_NAMES, 0));
    EXPECT_EQ(1, index);
    EXPECT_FALSE(REDAString_validateName(&index, &distance, "DDS.DOMAIN", PROPERTY_NAMES, 1));
    /* Any other mode never finds characters equal: the distance is the longer length. */
    EXPECT_FALSE(REDAString_validateName(&index, &distance, "dds.domain", PROPERTY_NAMES, 2));
    EXPECT_EQ(1, index);
    EXPECT_EQ(10, distance);
}

TEST(StringValidateName, NullOutParametersAllowed)
{
    EXPECT_TRUE(REDAString_validateName(nullptr, nullptr, "dds.transport", PROPERTY_NAMES, 1));
    static const char *const NONE[] = {""};
    EXPECT_FALSE(REDAString_validateName(nullptr, nullptr, "x", NONE, 1));
}
